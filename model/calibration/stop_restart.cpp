/*
 * Decides when the optimisation and its lambda trials end, and saves or reloads the state from
 * which a halted run continues. StopCheck judges the whole run and CheckToEndCurrentIteration the
 * trials of one iteration; both answer through an output argument and explain themselves on the
 * screen and in the record file. The restart file is a bare sequence of numbers without labels, so
 * WriteRSTFile and ReadRSTFile must handle the same items in the same order and number.
 * CheckSTPFile looks for a stop file and may end the process.
 */
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "c_format.h"
#include "calibration_core.h"

namespace {

// Writes one layout to the screen and, when it is open, the record file.
template <class... Args>
void both(std::FILE* rec, c_layout<Args...> layout, const Args&... args) {
  c_printf<Args...>(layout, args...);
  if (rec != nullptr) c_fprintf<Args...>(rec, layout, args...);
}

// Called after the reason has been printed, so the model call count closes the message.
void stop(std::FILE* rec, int64_t& flag, int64_t model_calls) {
  both(rec, "Total Model Calls:\t%ld\n", model_calls);
  flag = 1;
}

// The lowest trial objective, the last of equal ones; objectives above 1e30 and NaN are never
// chosen, which leaves 0.
int64_t lowest_trial(int64_t trials, const double* phis) {
  int64_t best = 0;
  double lowest = 1.0e30;
  for (int64_t i = 1; i <= trials; ++i) {
    // With <= a later equal value replaces an earlier one: 5, 3, 3 returns 3. A comparison with
    // NaN is false, so NaN is passed over.
    if (phis[i] <= lowest) {
      lowest = phis[i];
      best = i;
    }
  }
  return best;
}

// Matrix rows hold the observations first and the prior items after them.
int64_t rows_of(const KALDControlFile& k) { return k.nobs + k.nprior; }

// Limits a 1-based count to the elements that exist: count 10 with size 8 gives 7. An empty vector
// gives -1, so loops from 1 do not run.
int64_t last_index(int64_t count, std::size_t size) {
  return std::min<int64_t>(count, static_cast<int64_t>(size) - 1);
}

// A missing element counts as 0, which lets the writer put out the full number of values and keeps
// the later items in their places.
double element(const std::vector<double>& v, int64_t i) {
  return i >= 0 && i < static_cast<int64_t>(v.size()) ? v[i] : 0.0;
}

void write_int(std::FILE* f, int64_t v) { c_fprintf(f, "%ld\n", v); }
void write_real(std::FILE* f, double v) { c_fprintf(f, "%.18lf\n", v); }

void write_matrix(std::FILE* f, double** m, const KALDControlFile& k) {
  for (int64_t i = 1; i <= rows_of(k); ++i) {
    // An absent matrix is written as zeros of the same shape, so the layout does not depend on
    // which matrices are in use.
    for (int64_t j = 1; j <= k.nadj; ++j) c_fprintf(f, "%.18lf\t", m != nullptr ? m[i][j] : 0.0);
    std::fputs("\n", f);
  }
}

// Reads items in order; once one is missing every later item keeps its value.
class restart_reader {
 public:
  explicit restart_reader(std::FILE* f) : f_(f) {}
  void integer(int64_t& v) {
    // Reading into a local leaves v untouched when the scan fails.
    int64_t read = 0;
    if (ok_ && std::fscanf(f_, "%" SCNd64, &read) == 1) {
      v = read;
    } else {
      ok_ = false;
    }
  }
  void real(double& v) {
    double read = 0.0;
    if (ok_ && std::fscanf(f_, "%lf", &read) == 1) {
      v = read;
    } else {
      ok_ = false;
    }
  }
  void matrix(double** m, const KALDControlFile& k) {
    double ignored = 0.0;
    for (int64_t i = 1; i <= rows_of(k); ++i) {
      // An absent matrix still consumes its numbers, otherwise the next item would be read from
      // the middle of it.
      for (int64_t j = 1; j <= k.nadj; ++j) real(m != nullptr ? m[i][j] : ignored);
    }
  }
  // A 1-based vector of `count` values, grown only as far as values are actually read.
  void vector(std::vector<double>& v, int64_t count) {
    for (int64_t i = 1; i <= count && ok_; ++i) {
      double value = 0.0;
      real(value);
      if (!ok_) break;
      // The vector grows after a successful read, so a wrong large count cannot allocate more than
      // the file supports. It is not shortened: elements beyond count keep their values.
      if (static_cast<int64_t>(v.size()) <= i) v.resize(static_cast<std::size_t>(i) + 1, 0.0);
      v[i] = value;
    }
  }

 private:
  std::FILE* f_;
  bool ok_ = true;
};

}  // namespace

int16_t StopCheck(std::FILE* rec, int64_t iteration, int64_t lowest_iteration,
                  int64_t small_change_count, const double* phi_history, double lowest_phi,
                  double phi, KALDControlFile& kcf, int64_t& stop_flag, int64_t model_calls) {
  stop_flag = 0;
  // This test comes first and returns, so a phi of zero does not reach the relative tests, which
  // divide by history values.
  if (std::fabs(phi) <= 1.0e-30) {
    both(rec, "Optimization complete: the objective function equals zero\n");
    stop(rec, stop_flag, model_calls);
    return 0;
  }
  int64_t close = 0;
  for (int64_t i = 1; i <= iteration; ++i) {
    // With a lowest phi of 100 and phiredstp 0.01, a phi of 100.5 counts (0.5 / 100.5 is about
    // 0.005) and one of 102 does not (about 0.02). The lowest iteration itself counts as well.
    if ((phi_history[i] - lowest_phi) / phi_history[i] <= kcf.phiredstp) ++close;
  }
  if (close >= kcf.nphistp) {
    both(rec, "Optimization complete: the  %ld lowest phi's are within a relative distance\n",
         kcf.nphistp);
    both(rec, "                       of each other of %lf\n", kcf.phiredstp);
    stop(rec, stop_flag, model_calls);
  } else if (iteration - lowest_iteration > kcf.nphinored) {
    // With nphinored 3 and the lowest phi at iteration 5, this is reached at iteration 9, since 8
    // - 5 is not greater than 3.
    both(rec, "Optimization complete:   %ld optimization iterations have elapsed since lowest\n",
         kcf.nphinored);
    both(rec, "                       phi was achieved.\n");
    stop(rec, stop_flag, model_calls);
  } else if (small_change_count >= kcf.nrelpar) {
    both(rec, "Optimization complete: relative parameter change less than %lf\n", kcf.relparstp);
    both(rec, "                       over %ld successive iterations.\n", kcf.nrelpar);
    stop(rec, stop_flag, model_calls);
  }
  return 0;
}

int16_t CheckToEndCurrentIteration(std::FILE* rec, double start_phi, int64_t trials,
                                   const double* trial_phis, KALDControlFile& kcf, int64_t& best) {
  // 0 tells the caller that no trial has been chosen yet.
  best = 0;
  if (trials == kcf.numlam) {
    both(rec, "No more lambdas: allowed lambdas per iteration =  %ld\n\n", kcf.numlam);
    best = lowest_trial(trials, trial_phis);
    return 0;
  }
  for (int64_t i = 1; i <= trials; ++i) {
    // The first trial that is good enough wins, even if a later one is lower. With a starting phi
    // of 200 and phiratsuf 0.3 the limit is 60, so trials of 70 and 55 choose trial 2.
    if (trial_phis[i] <= kcf.phiratsuf * start_phi) {
      both(rec, "No more lambdas: phi is less than %lf of starting phi\n\n", kcf.phiratsuf);
      best = i;
      return 0;
    }
  }
  // The tests below compare the last trial with the one before it, so they need two.
  if (trials <= 1) return 0;
  if (trial_phis[trials] > trial_phis[trials - 1]) {
    // A rise at the second trial does not end the iteration; at least three trials are needed.
    if (trials > 2) {
      both(rec, "No more lambdas: phi rising\n\n");
      best = lowest_trial(trials, trial_phis);
    }
  } else if (1.0 - trial_phis[trials] / trial_phis[trials - 1] <= kcf.phiredlam) {
    // With phiredlam 0.03, a step from 50 to 49 reduces phi by 0.02 and ends the trials. Unlike
    // the rising case, this can happen at the second trial.
    both(rec, "No more lambdas: relative phi reduction between lambdas less than %lf\n\n",
         kcf.phiredlam);
    best = lowest_trial(trials, trial_phis);
  }
  return 0;
}

int16_t WriteRSTFile(const restart_values& v, KALDControlFile& kcf, const FileWrite& fw) {
  std::remove(fw.rst_name.c_str());
  std::FILE* f = std::fopen(fw.rst_name.c_str(), "wb");
  if (f == nullptr) {
    // Failure is only announced; the return value stays 0 and the run goes on without a restart
    // file.
    std::fputs("\n\nError opening the restart file for writing.\n", stdout);
    return 0;
  }
  write_int(f, kcf.method);
  write_int(f, kcf.full_update);
  write_real(f, kcf.full_update_threshold);
  write_int(f, kcf.cyclic_columns);
  write_real(f, kcf.phi_ratio);
  write_matrix(f, v.jacobian, kcf);
  write_matrix(f, v.jacobian_perturbed, kcf);
  write_int(f, v.iteration);
  write_real(f, v.phi);
  write_real(f, v.phi_start);
  // The iteration number is written before the history because the reader takes the history's
  // length from it.
  for (int64_t i = 1; i <= v.iteration; ++i) write_real(f, element(v.phi_history, i));
  for (int64_t i = 1; i <= kcf.npar; ++i) write_real(f, element(v.best_params, i));
  for (int64_t i = 1; i <= kcf.nobs; ++i) write_real(f, element(v.best_sims, i));
  write_real(f, v.lowest_phi);
  write_int(f, v.lowest_iteration);
  write_int(f, v.three_point);
  // The reader applies the same limits, so both sides agree on the number of values.
  const int64_t nobs = last_index(kcf.nobs, kcf.obs.size());
  const int64_t npar = last_index(kcf.npar, kcf.params.size());
  for (int64_t i = 1; i <= nobs; ++i) write_real(f, kcf.obs[i].sim0);
  for (int64_t i = 1; i <= nobs; ++i) write_real(f, kcf.obs[i].sim1);
  for (int64_t i = 1; i <= npar; ++i) write_real(f, kcf.params[i].parval);
  for (int64_t i = 1; i <= last_index(kcf.nobsgp, kcf.obsgroups.size()); ++i) {
    write_real(f, kcf.obsgroups[i].phi_contribution);
  }
  write_real(f, kcf.rlambda1);
  write_real(f, v.max_relative_change);
  write_int(f, v.small_change_count);
  write_real(f, v.last_relative_change);
  for (int64_t i = 1; i <= kcf.nadj; ++i) write_real(f, element(v.previous_adjustable, i));
  write_int(f, v.model_calls);
  write_int(f, v.cyclic_position);
  std::fclose(f);
  return 0;
}

int16_t ReadRSTFile(restart_values& v, KALDControlFile& kcf, const FileWrite& fw) {
  std::FILE* f = std::fopen(fw.rst_name.c_str(), "rb");
  if (f == nullptr) {
    std::puts("\n\nError opening the restart file.");
    std::puts("Possibly previous run was not halted prematurely.\n");
    std::fflush(stdout);
    // Without the file there is no state to continue from, so the process ends here with a failure
    // status.
    std::exit(1);
  }
  restart_reader in(f);
  in.integer(kcf.method);
  in.integer(kcf.full_update);
  in.real(kcf.full_update_threshold);
  in.integer(kcf.cyclic_columns);
  in.real(kcf.phi_ratio);
  // The matrix shape comes from kcf and is not in the file, so the control data must be loaded
  // first, with the counts used when writing.
  in.matrix(v.jacobian, kcf);
  in.matrix(v.jacobian_perturbed, kcf);
  in.integer(v.iteration);
  in.real(v.phi);
  in.real(v.phi_start);
  in.vector(v.phi_history, v.iteration);
  in.vector(v.best_params, kcf.npar);
  in.vector(v.best_sims, kcf.nobs);
  in.real(v.lowest_phi);
  in.integer(v.lowest_iteration);
  in.integer(v.three_point);
  const int64_t nobs = last_index(kcf.nobs, kcf.obs.size());
  const int64_t npar = last_index(kcf.npar, kcf.params.size());
  for (int64_t i = 1; i <= nobs; ++i) in.real(kcf.obs[i].sim0);
  for (int64_t i = 1; i <= nobs; ++i) in.real(kcf.obs[i].sim1);
  for (int64_t i = 1; i <= npar; ++i) in.real(kcf.params[i].parval);
  for (int64_t i = 1; i <= last_index(kcf.nobsgp, kcf.obsgroups.size()); ++i) {
    in.real(kcf.obsgroups[i].phi_contribution);
  }
  in.real(kcf.rlambda1);
  in.real(v.max_relative_change);
  in.integer(v.small_change_count);
  in.real(v.last_relative_change);
  in.vector(v.previous_adjustable, kcf.nadj);
  in.integer(v.model_calls);
  in.integer(v.cyclic_position);
  std::fclose(f);
  // Replaces the phi_ratio read near the top of the file: a phi of 30 and a phi_start of 120 give
  // 0.25.
  kcf.phi_ratio = v.phi / v.phi_start;
  return 0;
}

int16_t CheckSTPFile() {
  std::FILE* f = std::fopen("kald.stp", "r");
  if (f == nullptr) return 0;
  // 999 matches none of the codes below, so an empty or non-numeric file does not end the run.
  int64_t code = 999;
  if (std::fscanf(f, "%" SCNd64, &code) != 1) code = 999;
  // Stopping is the user's choice, so these end with success.
  if (code == 1) std::exit(0);
  // Codes 2 and 3 end the process as well, after a message. The exits leave kald.stp in place;
  // only the path below removes it.
  if (code == 2) {
    std::puts("\n\nThe toolbox does not currently support");
    std::puts("ceasing execution with a full parameter statistics printout.\n");
    std::exit(0);
  }
  if (code == 3) {
    std::puts("\n\nThe toolbox does not currently support pausing execution.\n");
    std::exit(0);
  }
  // Closed before removal, because some platforms refuse to delete an open file.
  std::fclose(f);
  std::remove("kald.stp");
  return 0;
}
