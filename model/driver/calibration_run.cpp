/*
 * Runs the model once per calibration trial and scores the result against the observed data. The
 * calibration side works through the model and trial interfaces: each trial holds its own
 * simulation, and with it its own replacement layer, and forwards main_calib to it.
 */
#include "calibration_run.h"

#include <vector>

#include "observed_data.h"
#include "run_results.h"
#include "veska_sim.h"

namespace {

class veska_trial : public calibration_trial {
 public:
  double main_calib(const char* parameter_list_file, const char* project_file, const double* values,
                    observed_data* observed, int64_t count, const char* mode,
                    int64_t run) override {
    return sim_.main_calib(parameter_list_file, project_file, values, observed, count, mode, run);
  }
  replace_io& replacement_layer() override { return sim_.replace; }

 private:
  veska_sim sim_;
};

class veska_model : public calibration_model {
 public:
  std::unique_ptr<calibration_trial> make_simulation() const override {
    return std::make_unique<veska_trial>();
  }
};

}  // namespace

double veska_sim::main_calib(const char* parameter_list_file, const char* project_file,
                             const double* values, observed_data* observed, int64_t count,
                             const char* mode, int64_t run) {
  run_results sink;
  replace.SetBatchMode(1);
  replace.SetBatchNum(run);
  try {
    // The batch settings and parameter list are in place before the model runs with the replaced
    // values.
    replace.SetupParameterList(parameter_list_file);
  } catch (int code) {
    // The list's failure ends the whole series: it is issued here, and the caller only told.
    err.code = code;
    err.main_err();
    throw -1;
  }
  // Copies values[0] to values[count], so the caller's array needs count + 1 entries, and at least
  // one when count is 0.
  replace.CalibReplace_sce(std::vector<double>(values, values + (count > 0 ? count + 1 : 1)));
  main_veska(project_file, &sink, mode);
  // Without observed data the model still runs, but the trial scores as a failure.
  if (observed == nullptr) return observed_data::kFailure;
  const simulated_events simulated{sink.peaks, sink.volumes, sink.event_slots()};
  return observed->compute_results(simulated, run, count, values);
}

double main_calib(const char* parameter_list_file, const char* project_file, const double* values,
                  observed_data* observed, int64_t count, const char* mode, int64_t run) {
  veska_sim sim;
  return sim.main_calib(parameter_list_file, project_file, values, observed, count, mode, run);
}

const calibration_model& veska_calibration_model() {
  // Built on the first call and shared by later callers.
  static const veska_model model;
  return model;
}
