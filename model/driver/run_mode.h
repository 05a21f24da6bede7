#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "model_function.h"

// The global run-mode object: it fixes the worker-thread count at program start, answers the
// process and partition questions of messages and readers, and makes the runs of the batch,
// Monte Carlo, sensitivity and SCE modes. The model runs in one process, so there is always one
// partition of one member and the process number is 0; the partition operations that would
// divide the grid among processes act only with two or more members and so never do.
class mpi_setup {
 public:
  // Takes the parallel run time's maximum thread count and fixes the run time's thread count
  // at it.
  mpi_setup();
  ~mpi_setup();
  mpi_setup(const mpi_setup&) = delete;
  mpi_setup& operator=(const mpi_setup&) = delete;

  int32_t GetMyId() const { return process_id; }
  int32_t GetNPes() const { return thread_count; }
  int32_t GetMyPartitionRank() const { return partition_rank; }
  int32_t GetNPartitions() const { return partition_count; }
  int32_t GetMyPartition() const { return partition_index; }

  // One partition whatever the thread count; returns 1.
  int64_t SetupPartitions(int64_t threads);

  // Numbered runs of the project, one simulation object each; returns the error code of the
  // first run that failed, 0 when every run succeeded.
  int64_t main_batch(int64_t runs, const char* project_file, const char* mode);
  // 1 when the Monte Carlo runs were made, 0 when their set-up failed.
  int64_t main_montecarlo(int64_t runs, const char* input_file);
  int64_t main_sensitivity(const char* input_file);
  // 1 when the search ran and its best values were reported, 0 on a failure path.
  int64_t main_sce(const char* input_file);

  // --- partition operations ---
  void init_mask(int64_t cells, int64_t rows, int64_t cols, int64_t** map);
  void MPI_SetupMasks();
  void count_cells_by_row();
  void count_cells_by_col();
  void distribute_rowscols();
  // `rows` true for the row masks, false for the column masks; sizes[1..partition_size].
  void set_rowcol_mask(bool rows, const int64_t* sizes);
  void merge_in_x(double* values) const;
  void merge_in_y(double* values) const;
  void communicate_across_partition(int64_t count, int64_t* values) const;
  // count * partition_count values, the given ones first.
  std::vector<double> communicate_through_partitions(int64_t count, const double* values) const;

  int64_t** cell_index = nullptr;  // not owned
  int64_t* cell_col_mask = nullptr;
  int64_t* cell_row_mask = nullptr;
  int64_t* row_mask = nullptr;
  int64_t* col_mask = nullptr;
  int64_t mask_rows = 0;
  int64_t mask_cols = 0;
  int64_t mask_cells = 0;
  int64_t* cells_per_row = nullptr;
  int64_t* cells_per_col = nullptr;
  int32_t process_id = 0;
  int32_t thread_count = 1;
  int32_t partition_rank = 0;
  int32_t partition_size = 1;
  int32_t partition_count = 1;
  int32_t partition_index = 0;

 private:
  // Splits `count` lines holding `cells[1..count]` watershed cells into partition_size blocks.
  void split_into_blocks(bool rows, const int64_t* cells, int64_t count);
};

extern mpi_setup mpidata;

// Balances consecutive blocks: the split of m lines with c(1..m) cells into n blocks whose cell
// counts differ least, among candidates aimed at T / n + t for t within twice the spread.
class count_opt {
 public:
  explicit count_opt(int64_t blocks) : n_(blocks) {}

  // `counts` holds c(1..lines).
  void init(int64_t total_cells, const int64_t* counts, int64_t lines);
  void do_opt();
  // Runs the search and copies the n block sizes of the best candidate to out[1..n].
  void get_best(int64_t* out);

  int64_t spread() const { return spread_; }
  int64_t candidates() const { return candidates_; }

 private:
  void build_candidate(int64_t k, int64_t target);
  int64_t score_of(int64_t k) const;

  int64_t n_;
  int64_t total_ = 0;
  int64_t lines_ = 0;
  int64_t spread_ = 0;
  int64_t candidates_ = 0;
  std::vector<int64_t> counts_;  // 1..lines
  std::vector<int64_t> sizes_;   // candidate k (1..K), block i (1..n) at k * (n + 1) + i
  std::vector<int64_t> scores_;  // 1..K
};

void PrintArray(int64_t number, int64_t count, const double* values);
void MPI_SetupRichardsVars();
void Wstuffdummyfunction();

// --- the run modes, for any simulation and optimiser types with the members used here ---

// Run k of a batch reads value line k and writes its outputs under the "%04d_" prefix of k.
// Returns the error code of the first run that failed, 0 when none did.
template <class Simulation>
int64_t batch_runs(int64_t runs, const char* project_file, const char* mode) {
  c_printf("VESKA is running in batch mode, and is running %ld runs...\n", runs);
  int64_t first_failure = 0;
  for (int64_t k = 0; k < runs; ++k) {
    // A fresh object per run, so no run sees what an earlier one read or sized.
    auto sim = std::make_unique<Simulation>();
    sim->replace.SetLinenum(k);
    sim->replace.SetBatchMode(1);
    sim->replace.SetBatchNum(k);
    // A failed run reports itself and does not stop the later runs.
    const int64_t code = sim->main_veska(project_file, nullptr, mode);
    if (first_failure == 0) first_failure = code;
  }
  return first_failure;
}

// Issues a code thrown while a calibration mode set up; -1 means it was issued before the throw.
void issue_mode_failure(int64_t code);

// Runs the set-up and runs of a calibration mode; a failure thrown while the mode sets up (a
// malformed observed-event file, a project file that cannot be opened, a parameter list that
// cannot be read) is issued and ends the mode. False when something was thrown.
template <class Body>
bool run_calibration_mode(Body&& body) {
  try {
    body();
    return true;
  } catch (int code) {
    issue_mode_failure(code);
  } catch (long code) {
    issue_mode_failure(code);
  } catch (err_struct& thrown) {
    if (thrown.code == 0) thrown.code = 400;
    thrown.main_err();
  }
  return false;
}

template <class MonteCarlo>
int64_t montecarlo_runs(mpi_setup& layout, int64_t runs, const char* input_file,
                        const calibration_model& model) {
  int64_t made = 0;
  run_calibration_mode([&] {
    MonteCarlo runner(runs / layout.GetNPartitions(), input_file, &layout);
    runner.setmodel(&model);
    if (!runner.go()) return;
    runner.find_best();
    made = 1;
  });
  return made;
}

constexpr int64_t kSensitivityRuns = 500;

template <class MonteCarlo>
int64_t sensitivity_runs(mpi_setup& layout, const char* input_file,
                         const calibration_model& model) {
  return montecarlo_runs<MonteCarlo>(layout, kSensitivityRuns, input_file, model);
}

// True when the search ran.
template <class Optimiser>
bool sce_calibration(const char* input_file, const calibration_model& model) {
  bool searched = false;
  run_calibration_mode([&] {
    auto sce = std::make_unique<Optimiser>();
    sce->init_sce(input_file, "sce_output.out", 1, 1);
    if (sce->read_obs() == -1) {
      c_printf(
          "Error: unable to open the observation file for reading or problem while reading "
          "it.\nAttempted to read file: %s\n",
          sce->get_obs_file_name());
      return;
    }
    sce->set_veska_model(&model);
    sce->Set_log(1);
    const int64_t made = sce->run_sceua();
    if (made < 1) {
      c_printf("Error: unable to successfully run the SCE method");
      return;
    }
    searched = true;
    const int64_t n = sce->get_num_params();
    std::vector<double> best(static_cast<std::size_t>(n > 0 ? n + 1 : 1), 0.0);
    sce->get_best(best.data());

    gFILE out;  // no layer: the name is used as it stands
    if (!out.open("sce_best.out", "w")) {
      c_printf("Error: unable to open sce_best.out for writing.\n");
    }
    c_printf("The best results of the SCE calibration after %ld runs:\n", made);
    if (out != nullptr) {
      c_fprintf(out, "The best results of the SCE calibration %ld runs:\n", made);
    }
    for (int64_t i = 1; i <= n; ++i) {
      if (out != nullptr) c_fprintf(out, "%le\n", best[static_cast<std::size_t>(i)]);
      c_printf("%le\n", best[static_cast<std::size_t>(i)]);
    }
    out.close();
  });
  return searched;
}
