/*
 * Runs three global searches that combine random samples with local searches. run_global_driver
 * prints the banner, refuses a restart word and calls a driver, which opens its own files and a
 * control_file_session and reads its settings. sample_phase then fills a table of parameter
 * samples and one of their objectives, and the driver starts local searches from chosen columns.
 * Parameters pass in and out of the model runs through kcf.params, and objectives come back in the
 * observation groups, so results must be stored or written before the next run replaces them.
 */
#include "global_drivers.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "c_format.h"
#include "control_file_calibrations.h"
#include "control_file_session.h"

namespace {

// A table of doubles with rows 0..rows and columns 0..cols.
class value_table {
 public:
  // One row and one column more than asked for let callers index from 1. In the objective tables
  // row 0 holds the total; column 0 stays unused.
  value_table(int64_t rows, int64_t cols)
      : cols_(cols + 1), values_((rows + 1) * (cols + 1), 0.0) {}
  // Row by row: with cols 3 the stride is 4, so at(2, 1) is element 9. Indices are not checked.
  double& at(int64_t row, int64_t col) { return values_[row * cols_ + col]; }

 private:
  int64_t cols_;
  std::vector<double> values_;
};

int64_t at_least(int64_t v, int64_t low) { return v > low ? v : low; }

// A fourth word has to be stopped here, because the session would take "/r" as a request to append
// to the earlier output.
bool refuses_extra_words(int argc, char** argv) {
  if (argc <= 3 || argv[3] == nullptr) return false;
  c_printf("\nThe global calibration drivers do not restart: run them without \"%s\".\n", argv[3]);
  return true;
}

// The control file may hold -1, but the trajectory stores are sized by noptmax + 1 points per
// search, which would then be zero.
bool refuses_no_iterations(const KALDControlFile& kcf) {
  if (kcf.noptmax != -1) return false;
  std::fputs("\nNOPTMAX must not be -1 for the global drivers.\n", stdout);
  return true;
}

void print_banner(const char* first, const char* third) {
  std::puts(first);
  std::puts("as implemented directly in VESKA, to calibrate the current VESKA model.");
  std::puts(third);
  std::puts("as implemented directly in VESKA, for local search.\n");
}

void print_seed_notice() {
  std::puts("This program will either generate or read seeds associated with");
  std::puts("random sampling - the ability to read thus precludes having");
  std::puts("to recompute previously computed pre-inversion runs.\n");
}

// Reads the items of a driver's input file in order; the first that is missing or malformed
// names the file.
class input_items {
 public:
  // Borrows the file; the driver that opened it closes it.
  input_items(std::FILE* f, const char* name) : f_(f), name_(name) {}
  template <typename T>
  input_items& operator()(const char* layout, T& out) {
    // After the first failure the later reads do nothing, so a whole chain needs a single ok()
    // test and prints a single message.
    if (ok_ && std::fscanf(f_, layout, &out) != 1) fail();
    return *this;
  }
  input_items& word(std::string& out) {
    // The width 99 leaves room for the terminating null. After a failure the buffer is still blank
    // and out becomes empty.
    char buffer[100] = {};
    if (ok_ && std::fscanf(f_, "%99s", buffer) != 1) fail();
    out = buffer;
    return *this;
  }
  bool ok() const { return ok_; }

 private:
  void fail() {
    ok_ = false;
    c_printf("Error reading %s.\n", name_);
  }
  std::FILE* f_;
  const char* name_;
  bool ok_ = true;
};

// Seed files of the sampling drivers: "Y" writes the draw seeds, "N" reads them back.
class seed_file {
 public:
  ~seed_file() {
    if (f_ != nullptr) std::fclose(f_);
  }
  // A mode other than "Y" or "N" opens no file and still succeeds: the seeds then come from the
  // generator and are not kept.
  bool open(const std::string& mode) {
    mode_ = mode;
    if (mode == "Y") f_ = open_or_report("RandomNumberSeeds.prn", "w");
    if (mode == "N") f_ = open_or_report("RandomNumberSeeds.prn", "r");
    return f_ != nullptr || (mode != "Y" && mode != "N");
  }
  // The seed of the next sample; false when a seed file in mode "N" has run short.
  bool next(sample_seed_generator& gen, int64_t& seed) {
    // The generator advances in mode "N" as well, but its value is then replaced by the one from
    // the file.
    seed = gen.next();
    if (mode_ == "Y") c_fprintf(f_, "%ld\n", seed);
    if (mode_ != "N") return true;
    if (std::fscanf(f_, "%" SCNd64, &seed) == 1) return true;
    c_printf("Error reading %s.\n", "RandomNumberSeeds.prn");
    return false;
  }

 private:
  std::string mode_;
  std::FILE* f_ = nullptr;
};

// Adds up what the latest model run left in the groups, so it has to be called before the next
// run.
double sum_of_contributions(const KALDControlFile& kcf) {
  double total = 0.0;
  for (int64_t g = 1; g <= kcf.nobsgp; ++g) total += kcf.obsgroups[g].phi_contribution;
  return total;
}

bool adjustable(const ParameterEntry& p) { return p.partrans != "fixed" && p.partrans != "tied"; }

// The columns must keep the order of write_sample_line: adjustable parameters, total, groups.
void write_sample_header(std::FILE* f, const KALDControlFile& kcf) {
  for (int64_t i = 1; i <= kcf.npar; ++i) {
    if (adjustable(kcf.params[i])) c_fprintf(f, "%s\t", kcf.params[i].parnme);
  }
  std::fputs("Total\t", f);
  for (int64_t g = 1; g <= kcf.nobsgp; ++g) c_fprintf(f, "%s\t", kcf.obsgroups[g].obgnme);
  std::fputs("\n", f);
}

// One sample line: adjustable values in `value_layout`, then the total and the groups.
void write_sample_line(std::FILE* f, const KALDControlFile& kcf, const char* value_layout,
                       double total) {
  for (int64_t i = 1; i <= kcf.npar; ++i) {
    const ParameterEntry& p = kcf.params[i];
    // The stored value may be a logarithm, so it is converted back for printing.
    if (adjustable(p)) c_fprintf(f, c_runtime(value_layout), natural_value(p, p.parval));
  }
  c_fprintf(f, "%lf\t", total);
  for (int64_t g = 1; g <= kcf.nobsgp; ++g)
    c_fprintf(f, "%lf\t", kcf.obsgroups[g].phi_contribution);
  std::fputs("\n", f);
}

void store_sample(const KALDControlFile& kcf, value_table& samples, value_table& objectives,
                  int64_t j) {
  for (int64_t i = 1; i <= kcf.npar; ++i) samples.at(i, j) = kcf.params[i].parval;
  objectives.at(0, j) = sum_of_contributions(kcf);
  for (int64_t g = 1; g <= kcf.nobsgp; ++g) objectives.at(g, j) = kcf.obsgroups[g].phi_contribution;
}

// Puts column j back as the current parameter values, in the stored units and tied parameters
// included. Bounds and flags stay as they are.
void set_parameters(KALDControlFile& kcf, value_table& samples, int64_t j) {
  for (int64_t i = 1; i <= kcf.npar; ++i) kcf.params[i].parval = samples.at(i, j);
}

// The sampling phase of a global driver: `count` uniform draws into the table columns from
// `first` on, each run once without iteration and written to the record as one line after the
// header lines that `header` writes and the column names. `seed_of` gives each draw's seed
// (false ends the phase and returns false); `drawn` is told the seed as the draw has left it.
template <typename SeedOf, typename Drawn, typename Header>
bool sample_phase(int argc, char** argv, control_file_session& s, std::FILE* rec,
                  value_table& samples, value_table& objectives, int64_t first, int64_t count,
                  const char* value_layout, SeedOf seed_of, Drawn drawn, Header header) {
  KALDControlFile& kcf = s.kcf;
  // With noptmax 0 GML makes its run without iterating. The old value is put back after the loop,
  // which a seed shortage also reaches through break.
  const int64_t noptmax = kcf.noptmax;
  kcf.noptmax = 0;
  bool complete = true;
  for (int64_t j = first; j < first + count; ++j) {
    int64_t draw = 0;
    // On a seed shortage the columns filled so far stay valid, but the callers give up the whole
    // run.
    if (!seed_of(draw)) {
      complete = false;
      break;
    }
    URS(kcf, &draw);
    // The draw changes the adjustable parameters, so the tied ones must follow before the model
    // runs.
    refresh_tied_parameters(kcf, 0);
    drawn(draw);
    for (int64_t p = 1; p <= kcf.npar; ++p) samples.at(p, j) = kcf.params[p].parval;
    GML(argc, argv, kcf, s.fw, s.rec, s.sen, s.mtt, s.par, s.tpl, s.ins);
    store_sample(kcf, samples, objectives, j);
    // The heading waits for the first sample, so a phase with count 0 writes nothing.
    if (j == first) {
      header();
      write_sample_header(rec, kcf);
    }
    // Reloads the stored column so that the printed line and the table agree.
    set_parameters(kcf, samples, j);
    write_sample_line(rec, kcf, value_layout, objectives.at(0, j));
  }
  kcf.noptmax = noptmax;
  return complete;
}

// The "Parameter values" and "Objective function(s)" tables of one local search.
void write_results_block(std::FILE* f, const KALDControlFile& kcf, value_table& samples,
                         value_table& objectives, int64_t j, double optimised,
                         const char* value_row, const char* objective_row) {
  // The starting values come from column j of the tables, the optimised ones from kcf as the last
  // search left it. The block must therefore be written before kcf is changed again. Both row
  // layouts have to take a name and two doubles.
  std::fputs("     Parameter values:-\n\n", f);
  std::fputs("         Parameter           Starting parameter  Optimised parameter\n", f);
  std::fputs("         name                value               value\n", f);
  for (int64_t i = 1; i <= kcf.npar; ++i) {
    const ParameterEntry& p = kcf.params[i];
    if (!adjustable(p)) continue;
    c_fprintf(f, c_runtime(value_row), p.parnme, natural_value(p, samples.at(i, j)),
              natural_value(p, p.parval));
  }
  std::fputs("\n\n     Objective function(s):-\n\n", f);
  std::fputs("         Observation         Starting objective  Optimised objective\n", f);
  std::fputs("         group name          function value      function value\n", f);
  c_fprintf(f, c_runtime(objective_row), "total", objectives.at(0, j), optimised);
  for (int64_t g = 1; g <= kcf.nobsgp; ++g) {
    c_fprintf(f, c_runtime(objective_row), kcf.obsgroups[g].obgnme, objectives.at(g, j),
              kcf.obsgroups[g].phi_contribution);
  }
  std::fputs("\n\n", f);
}

// The best objective of a driver's local searches so far, the search that found it, and how
// many searches in a row have not bettered it by more than the fraction judged negligible.
struct search_tally {
  // A mark for "no search yet", which the final report prints if none was made.
  double best = -999.999;
  int64_t best_search = 0;
  int64_t without_improvement = 0;
  void add(int64_t search, double phi, double fraction) {
    if (search > 1) {
      // Compared with the old best, so it must come before the update below. With best 100 and
      // fraction 0.01 the limit is 99: a result of 98 resets the count, while 99.5 becomes the new
      // best and still counts as no improvement.
      without_improvement = phi < (1.0 - fraction) * best ? 0 : without_improvement + 1;
    }
    // The first search is taken unconditionally, since an ordinary objective is not below the
    // negative mark.
    if (search == 1 || phi < best) {
      best = phi;
      best_search = search;
    }
  }
};

// A driver's own input file and record; both closed at the end.
struct driver_files {
  std::FILE* input = nullptr;
  std::FILE* record = nullptr;
  // Also covers a half-finished open: if the record cannot be opened, the input is still closed.
  ~driver_files() {
    if (input != nullptr) std::fclose(input);
    if (record != nullptr) std::fclose(record);
  }
  bool open(const char* input_name, const char* record_name) {
    input = open_or_report(input_name, "r");
    if (input == nullptr) return false;
    record = open_or_report(record_name, "w");
    return record != nullptr;
  }
};

// Steps shared by the global drivers before their samples: their own input and record files,
// then the control file's preparation with the refusals naming `driver`.
bool open_global_driver(int argc, char** argv, const char* input, const char* record,
                        const char* driver, driver_files& files, control_file_session& s) {
  if (!files.open(input, record)) return false;
  const std::string first =
      c_format("Currently, the %s does not support prediction capabilities.", driver);
  const std::string last = c_format("file to 'estimation' and recommence execution of %s.", driver);
  // The refusal holds bare pointers into first and last, so both strings have to live until the
  // session call returns.
  const prediction_refusal refusal{
      {first.c_str(), "Please change the KALDMODE parameter in the input control", last.c_str()}};
  return open_control_file_session(argc, argv, refusal, s) == 0;
}

// Draws m samples and then starts a local search from every one of them, in the order drawn.
int multistart(int argc, char** argv) {
  driver_files files;
  control_file_session s;
  if (!open_global_driver(argc, argv, "ms.in", "slm_rvq_ms1.rec", "slm_rvq_ms1", files, s))
    return 1;
  KALDControlFile& kcf = s.kcf;
  std::FILE* parameters = open_or_report("parameters.prn", "w");
  if (parameters == nullptr) return 1;
  std::FILE* seeds = open_or_report("RandomNumberSeeds.prn", "w");
  if (seeds == nullptr) {
    std::fclose(parameters);
    return 1;
  }
  // Declared once both files are open, so neither pointer can be null, and from here on the early
  // returns need no close of their own.
  struct closer {
    std::FILE* a;
    std::FILE* b;
    ~closer() {
      std::fclose(a);
      std::fclose(b);
    }
  } close_both{parameters, seeds};

  uint64_t seed = 0;
  int64_t samples_count = 0;
  input_items items(files.input, "ms.in");
  items("%" SCNu64, seed)("%" SCNd64, samples_count);
  if (!items.ok()) return 1;
  // A negative count is treated as zero: the tables are then minimal and no run is made.
  const int64_t m = at_least(samples_count, 0);
  // The row count covers both tables together: 5 parameters and 2 groups need 6 + 3 = 9 rows,
  // which is 5 + 2 + 2. Working in double keeps a huge count from the input file from overflowing
  // before it is refused.
  if (!table_fits(static_cast<double>(kcf.npar + kcf.nobsgp + 2), static_cast<double>(m) + 1)) {
    return 1;
  }
  value_table samples(kcf.npar, m);
  value_table objectives(kcf.nobsgp, m);
  // Kept so that each local search can begin with the lambda of the control file, whatever the run
  // before it left in kcf.
  const double lambda = kcf.rlambda1;
  std::FILE* rec = files.record;
  sample_seed_generator generator(seed);
  sample_phase(
      argc, argv, s, rec, samples, objectives, 1, m, "%lf\t",
      [&](int64_t& draw) {
        draw = generator.next();
        return true;
      },
      [&](int64_t draw) {
        // Writes the seed as URS has left it, not the value that the generator handed out.
        c_fprintf(seeds, "%ld\n", draw);
        for (int64_t p = 1; p <= kcf.npar; ++p) {
          c_fprintf(parameters, "%.12E\t", natural_value(kcf.params[p], kcf.params[p].parval));
        }
        std::fputs("\n", parameters);
      },
      [&] {
        std::fputs("                        CT_MS1 CONTROL INFORMATION\n\n", rec);
        c_fprintf(rec, "Input unsigned long random seed                             : %s\n",
                  std::to_string(seed));
        c_fprintf(rec, "Number of pre-inversion runs to carry out                   : %ld\n", m);
        c_fprintf(rec, "Name of existing control file : %s\n\n", s.fw.case_name);
        std::fputs("                   RESULTS OF PRE-INVERSION SAMPLE RUNS\n\n", rec);
      });
  std::fputs("\n\n                   RESULTS OF CT OPTIMIZATION RUNS\n\n\n", rec);
  for (int64_t i = 1; i <= m; ++i) {
    kcf.rlambda1 = lambda;
    // The previous search left its optimum in kcf, so the sample has to be loaded again before the
    // next one starts.
    set_parameters(kcf, samples, i);
    GML(argc, argv, kcf, s.fw, s.rec, s.sen, s.mtt, s.par, s.tpl, s.ins);
    const double optimised = sum_of_contributions(kcf);
    c_fprintf(rec, " Results of CT inversion run number %ld --->\n\n", i);
    write_results_block(rec, kcf, samples, objectives, i, optimised, "\t%s\t%lf\t%lf\n",
                        "\t%s\t%lf\t%lf\n");
  }
  return 0;
}

// Samples first, then searches from the better samples, choosing each new start by its relation to
// the trajectories already followed. It ends after T searches, when no candidate is left, or after
// K searches in a row without a real improvement.
int trajectory_repulsion(int argc, char** argv) {
  driver_files files;
  control_file_session s;
  if (!open_global_driver(argc, argv, "tr.in", "slm_rvq_ms2.rec", "slm_rvq_ms2", files, s))
    return 1;
  KALDControlFile& kcf = s.kcf;
  if (refuses_no_iterations(kcf)) return 1;
  print_seed_notice();
  input_items items(files.input, "tr.in");
  std::string mode;
  // The mode stands first in tr.in, so the seed file is opened before the remaining settings are
  // read.
  items.word(mode);
  if (!items.ok()) return 1;
  seed_file seeds;
  if (!seeds.open(mode)) return 1;
  uint64_t seed = 0;
  int64_t s_count = 0, t_count = 0, k_limit = 0;
  double fraction = 0.0;
  items("%" SCNu64, seed)("%" SCNd64, s_count)("%" SCNd64, t_count)("%" SCNd64, k_limit)("%lf",
                                                                                         fraction);
  if (!items.ok()) return 1;
  // The number is read as 64 bits and then limited to 32, so a larger one is refused instead of
  // being cut when it is printed as a 32-bit value.
  if (seed > UINT32_MAX) {
    c_printf("Error reading %s.\n", "tr.in");
    return 1;
  }
  // The T candidates are taken from the S samples, so a larger T would read past the sorted order.
  if (t_count > s_count) {
    std::fputs("\nT must not exceed S in tr.in.\n", stdout);
    return 1;
  }
  const int64_t n_samples = at_least(s_count, 0);
  const int64_t n_searches = at_least(t_count, 0);
  // The second test is for the trajectory store, which gets noptmax + 1 points per search: noptmax
  // 30 and 5 searches make 155 points, plus the unused column 0.
  if (!table_fits(static_cast<double>(kcf.npar + kcf.nobsgp + 2),
                  static_cast<double>(n_samples) + 1) ||
      !table_fits(static_cast<double>(kcf.npar + 2),
                  (static_cast<double>(kcf.noptmax) + 1) * static_cast<double>(n_searches) + 1)) {
    return 1;
  }
  value_table samples(kcf.npar, n_samples);
  value_table objectives(kcf.nobsgp, n_samples);
  const double lambda = kcf.rlambda1;
  std::FILE* rec = files.record;
  sample_seed_generator generator(seed);
  const bool sampled = sample_phase(
      argc, argv, s, rec, samples, objectives, 1, n_samples, "%.10E\t",
      [&](int64_t& draw) { return seeds.next(generator, draw); }, [](int64_t) {},
      [&] {
        std::fputs("                        CT_MS2 CONTROL INFORMATION\n\n", rec);
        c_fprintf(rec, "Input unsigned long random seed                             : %u\n",
                  static_cast<uint32_t>(seed));
        c_fprintf(rec, "Number of pre-inversion runs to carry out                   : %ld\n",
                  s_count);
        c_fprintf(rec, "Maximum number of CT inversions to carry out                : %ld\n",
                  t_count);
        c_fprintf(rec, "Number of CT runs with no objective function improvement    : %ld\n",
                  k_limit);
        c_fprintf(rec, "Improvement fraction judged to be negligible                : %lf\n",
                  fraction);
        c_fprintf(rec, "Name of existing control file : %s\n\n", s.fw.case_name);
        std::fputs("                   RESULTS OF PRE-INVERSION SAMPLE RUNS\n\n", rec);
      });
  if (!sampled) return 1;
  std::vector<double> totals(n_samples + 1, 0.0);
  for (int64_t i = 1; i <= n_samples; ++i) totals[i] = objectives.at(0, i);
  std::vector<int64_t> order(n_samples + 1, 0);
  // Leaves the samples as they are and fills order with their numbers by rising total, so order[1]
  // is the best one. It is skipped when there is nothing to sort.
  if (n_samples > 0) indexx(n_samples, totals.data(), order.data());
  // Candidates count from 0 and order from 1, hence the c + 1 below.
  std::vector<std::vector<double>> candidates(n_searches, std::vector<double>(kcf.npar + 1, 0.0));
  for (int64_t c = 0; c < n_searches; ++c) {
    for (int64_t p = 1; p <= kcf.npar; ++p) candidates[c][p] = samples.at(p, order[c + 1]);
  }
  std::vector<bool> used(n_searches, false);
  trajectory_store traj(kcf.npar, (kcf.noptmax + 1) * n_searches);
  std::fputs("\n\n                   RESULTS OF CT OPTIMIZATION RUNS\n\n\n", rec);
  // Each sample has cost one model run.
  int64_t total_calls = n_samples;
  search_tally tally;
  for (int64_t i = 1; i <= n_searches; ++i) {
    kcf.rlambda1 = lambda;
    // The first search starts from the best sample, as there is no trajectory to keep away from
    // yet. A negative rank means that no candidate qualifies, and the search process ends.
    const int64_t rank = i == 1 ? 0 : farthest_candidate(kcf, candidates, used, traj);
    if (rank < 0) break;
    // Goes from the candidate's rank to its column in the sample table: rank 0 is order[1].
    const int64_t start = order[rank + 1];
    set_parameters(kcf, samples, start);
    // The start point goes into the store before the search adds its own points, so later choices
    // take it into account. Marking the rank as used keeps it from being chosen twice.
    traj.append(kcf);
    used[rank] = true;
    int64_t runs = 0;
    GML_MS2(argc, argv, kcf, s.fw, s.rec, s.sen, s.mtt, s.par, s.tpl, s.ins, traj, runs);
    total_calls += runs;
    const double optimised = sum_of_contributions(kcf);
    c_fprintf(rec, " Results of CT inversion run number %ld --->\n\n", i);
    write_results_block(rec, kcf, samples, objectives, start, optimised, "\t%s\t%.10E\t%.10E\n",
                        "\t%s\t%lE\t%lE\n");
    c_fprintf(rec, " Number of model runs for latest CT run   = %ld\n", runs);
    c_fprintf(rec, " Total number of model calls so far       = %ld\n", total_calls);
    std::fputs("\n\n\n\n", rec);
    tally.add(i, optimised, fraction);
    // Tested for equality after each search: a limit of 3 stops at the third search in a row
    // without improvement, 0 stops after the first search, and a negative limit does not stop the
    // loop.
    if (tally.without_improvement == k_limit) break;
  }
  std::fputs("\n\n\n\n                   RESULTS OF GLOBAL SEARCH PROCESS\n\n", rec);
  c_fprintf(rec, "The global search process yielded a total objective function value of %lf\n",
            tally.best);
  c_fprintf(rec, "This value was obtained from inversion run number %ld\n\n", tally.best_search);
  return 0;
}

// Sums over the whole parameter list in stored units, so a log parameter contributes its
// difference in log10 and tied ones contribute too.
double euclidean_distance(const KALDControlFile& kcf, value_table& a, int64_t ca, value_table& b,
                          int64_t cb) {
  double sum = 0.0;
  for (int64_t i = 1; i <= kcf.npar; ++i) {
    const double d = a.at(i, ca) - b.at(i, cb);
    sum += d * d;
  }
  return std::sqrt(sum);
}

struct mlsl_settings {
  int64_t max_steps = 0;
  int64_t max_searches = 0;
  // Local searches in a row without improvement before the run ends; step_limit is the same for
  // whole steps.
  int64_t search_limit = 0;
  int64_t step_limit = 0;
  double fraction = 0.0;
};

// Repeats a step of sampling, reduction and local searches until one of five stop reasons holds.
// Samples, end points and start points pile up over the steps, because each step judges its
// candidates against everything found so far.
class mlsl_run {
 public:
  mlsl_run(int argc, char** argv, control_file_session& s, std::FILE* rec, seed_file& seeds,
           uint64_t seed, const mlsl_settings& settings)
      : argc_(argc),
        argv_(argv),
        s_(s),
        kcf_(s.kcf),
        rec_(rec),
        seeds_(seeds),
        generator_(seed),
        set_(settings),
        n_(at_least(kcf_.mlsl_sample_size, 0)),
        steps_(at_least(settings.max_steps, 1)),
        searches_(at_least(settings.max_searches, 1)),
        samples_(kcf_.npar, n_ * steps_),
        objectives_(kcf_.nobsgp, n_ * steps_),
        minima_(kcf_.npar, searches_),
        starts_(kcf_.npar, searches_),
        minimum_phi_(searches_ + 1, 0.0),
        traj_(kcf_.npar, (kcf_.noptmax + 1) * searches_),
        lambda_(kcf_.rlambda1) {}

  // False when a seed file in mode "N" ran short.
  bool run();

 private:
  bool sample(int64_t k);
  bool searched_from(int64_t k, int64_t r, const std::vector<int64_t>& reduced, double alpha);
  void local_search(int64_t k, int64_t column);
  void final_report(int64_t k);

  int argc_;
  char** argv_;
  control_file_session& s_;
  KALDControlFile& kcf_;
  std::FILE* rec_;
  seed_file& seeds_;
  sample_seed_generator generator_;
  const mlsl_settings set_;
  // These three sizes must stay declared ahead of the tables: members are initialised in order of
  // declaration, and the tables are built from them.
  const int64_t n_;
  const int64_t steps_;
  const int64_t searches_;
  // Columns 1 to drawn_ are in use, across all steps; a sample keeps its column number for the
  // whole run.
  value_table samples_;
  value_table objectives_;
  // Distinct end points, in columns 1 to minima_count_. The starts below run to search_count_,
  // which can be larger because a search may end at a known point.
  value_table minima_;
  value_table starts_;
  std::vector<double> minimum_phi_;
  trajectory_store traj_;
  const double lambda_;

  int64_t drawn_ = 0;
  int64_t minima_count_ = 0;
  int64_t search_count_ = 0;
  int64_t total_calls_ = 0;
  search_tally tally_;
  // Best objective of the current step. The huge value stands for a step without a search.
  double step_best_ = 1e300;
  double previous_best_ = -999.999;
  int64_t steps_without_ = 0;
  // 0 while the run goes on, else the reason that final_report puts into words.
  int64_t stop_ = 0;
};

bool mlsl_run::sample(int64_t k) {
  const bool sampled = sample_phase(
      argc_, argv_, s_, rec_, samples_, objectives_, drawn_ + 1, n_, "%lf\t",
      [&](int64_t& draw) { return seeds_.next(generator_, draw); }, [](int64_t) {},
      [&] { c_fprintf(rec_, "\nSampling Phase: Iteration %ld\n\n", k); });
  if (!sampled) return false;
  // Moved on after the phase is complete, since the phase needs the old value to find its first
  // free column.
  drawn_ += n_;
  std::fputs("\n", rec_);
  total_calls_ += n_;
  return true;
}

// Whether vector r of the reduced sample starts a local search; writes a line for every point
// that rules it out.
bool mlsl_run::searched_from(int64_t, int64_t r, const std::vector<int64_t>& reduced,
                             double alpha) {
  // r is the place in the reduced sample and x the column in the tables; the messages give r.
  const int64_t x = reduced[r];
  const double phi_x = objectives_.at(0, x);
  bool ruled_out = false;
  // Starts at 1 because entry 0 of the reduced list is a placeholder and names no sample.
  for (std::size_t other = 1; other < reduced.size(); ++other) {
    const int64_t y = reduced[other];
    if (static_cast<int64_t>(other) == r) continue;
    // A close neighbour with a strictly lower objective rules the point out; with equal objectives
    // neither point rules out the other.
    if (euclidean_distance(kcf_, samples_, x, samples_, y) <= alpha &&
        objectives_.at(0, y) < phi_x) {
      c_fprintf(rec_,
                "No LS for vector %ld of the reduced sample. It is within an alpha distance of the "
                "vector %ld with a lower obj. function value\n",
                r, static_cast<int64_t>(other));
      ruled_out = true;
    }
  }
  // The later tests are tried only while the point is still open, so the report gives one kind of
  // reason, though possibly several lines of it.
  if (!ruled_out) {
    for (int64_t m = 1; m <= minima_count_; ++m) {
      if (euclidean_distance(kcf_, samples_, x, minima_, m) <= alpha && minimum_phi_[m] < phi_x) {
        c_fprintf(rec_,
                  "No LS for vector %ld of the reduced sample. It is within an alpha distance of "
                  "a previous LS end point\n",
                  r);
        ruled_out = true;
      }
    }
  }
  if (!ruled_out) {
    for (int64_t m = 1; m <= minima_count_; ++m) {
      // Unlike the test before it, this one ignores the objective: a point this near a known end
      // point is passed over even when it is better.
      if (euclidean_distance(kcf_, samples_, x, minima_, m) < kcf_.mlsl_distance) {
        c_fprintf(rec_,
                  "No LS for vector %ld of the reduced sample. It is within a distance %lf of a "
                  "previous LS end point\n",
                  r, kcf_.mlsl_distance);
        ruled_out = true;
      }
    }
  }
  if (!ruled_out) {
    for (int64_t t = 1; t <= search_count_; ++t) {
      // Keeps a sample from being searched again in a later step, since the reduced sample is
      // drawn anew from all samples, old ones included.
      if (euclidean_distance(kcf_, samples_, x, starts_, t) < 1e-8) {
        c_fprintf(rec_,
                  "No LS for vector %ld of the reduced sample. It is too close to a previous LS "
                  "start point\n",
                  r);
        ruled_out = true;
      }
    }
  }
  return !ruled_out;
}

void mlsl_run::local_search(int64_t k, int64_t x) {
  kcf_.rlambda1 = lambda_;
  // Both counts go up in advance. The one for minima is taken back below when the search ends at a
  // known point.
  ++search_count_;
  ++minima_count_;
  set_parameters(kcf_, samples_, x);
  traj_.append(kcf_);
  for (int64_t i = 1; i <= kcf_.npar; ++i) starts_.at(i, search_count_) = samples_.at(i, x);
  // Taken after the start point was appended and before the search adds to the store, so first to
  // last covers this search's own points, start included.
  const int64_t first = traj_.count;
  int64_t runs = 0;
  GML_MLSL(argc_, argv_, kcf_, s_.fw, s_.rec, s_.sen, s_.mtt, s_.par, s_.tpl, s_.ins, traj_, runs);
  total_calls_ += runs;
  const int64_t last = traj_.count;
  bool new_minimum = true;
  if (minima_count_ > 1) {
    // Stops short of minima_count_, whose column is reserved for this result and not filled yet.
    // An end point within 1e-6 of an earlier one counts as the same minimum.
    for (int64_t m = 1; m < minima_count_ && new_minimum; ++m) {
      double sum = 0.0;
      for (int64_t i = 1; i <= kcf_.npar; ++i) {
        const double d = kcf_.params[i].parval - minima_.at(i, m);
        sum += d * d;
      }
      new_minimum = std::sqrt(sum) >= 1e-6;
    }
  }
  const double phi = sum_of_contributions(kcf_);
  if (!new_minimum) {
    --minima_count_;
    std::fputs("\n THIS LOCAL SEARCH DID NOT RESULT IN A NEW LOCAL MINIMUM\n", rec_);
    c_fprintf(rec_, "\n Results of MLSL supervised local search which occured in step %ld --->\n\n",
              k);
  } else {
    // Fills the reserved column. Without a new minimum it stays free for the next search.
    for (int64_t i = 1; i <= kcf_.npar; ++i) minima_.at(i, minima_count_) = kcf_.params[i].parval;
    minimum_phi_[minima_count_] = phi;
    c_fprintf(rec_,
              "\n Results of MLSL supervised local search %ld which occured in step %ld --->\n\n",
              minima_count_, k);
  }
  // Must come while kcf still holds the end point of the search; x supplies the starting values.
  write_results_block(rec_, kcf_, samples_, objectives_, x, phi, "\t%s\t%lf\t%lf\n",
                      "\t%s\t%lf\t%lf\n");
  c_fprintf(rec_, " Number of model runs for latest Local Search   = %ld\n", runs);
  c_fprintf(rec_, " Total number of model calls so far       = %ld\n", total_calls_);
  std::fputs("\n\n\n\n", rec_);
  if (new_minimum) {
    c_fprintf(rec_,
              "Upgrade vectors for Local Search %ld which occured during step %ld of MLSL\n\n",
              minima_count_, k);
    for (int64_t t = first; t <= last; ++t) {
      for (int64_t i = 1; i <= kcf_.npar; ++i) {
        const ParameterEntry& p = kcf_.params[i];
        if (adjustable(p)) c_fprintf(rec_, "%lf\t", natural_value(p, traj_.points[i][t]));
      }
      c_fprintf(rec_, "%lf\t", traj_.objectives[1][t]);
      // Fills the group columns with a fixed mark, so the lines keep the width of the sample
      // lines.
      for (int64_t g = 1; g <= kcf_.nobsgp; ++g) c_fprintf(rec_, "%lf\t", -999.999);
      std::fputs("\n", rec_);
    }
    std::fputs("\n\n", rec_);
  }
  if (phi < step_best_) step_best_ = phi;
  // Counts by searches and not by minima, so a search that ends at a known point also adds to the
  // run without improvement.
  tally_.add(search_count_, phi, set_.fraction);
}

bool mlsl_run::run() {
  int64_t k = 0;
  while (stop_ == 0) {
    ++k;
    if (!sample(k)) return false;
    std::vector<double> totals(drawn_ + 1, 0.0);
    // Takes in the samples of all steps so far, so the reduced sample is the best part of the
    // whole collection and not of the newest draw.
    for (int64_t j = 1; j <= drawn_; ++j) totals[j] = objectives_.at(0, j);
    std::vector<int64_t> order(drawn_ + 1, 0);
    if (drawn_ > 0) indexx(drawn_, totals.data(), order.data());
    // Rounded down: a reduction of 0.25 with 50 samples keeps 12. The next two lines hold the size
    // between 0 and drawn_, whatever fraction the input gave.
    int64_t reduced_size = static_cast<int64_t>(kcf_.mlsl_reduction * static_cast<double>(drawn_));
    if (reduced_size > drawn_) reduced_size = drawn_;
    if (reduced_size < 0) reduced_size = 0;
    // Copies one element more than the size, because the placeholder at index 0 comes along.
    std::vector<int64_t> reduced(order.begin(), order.begin() + reduced_size + 1);
    for (int64_t r = 1; r <= reduced_size; ++r) {
      if (r == 1) {
        c_fprintf(rec_, "Reduced Sample Set: Iteration %ld\n\n", k);
        for (int64_t i = 1; i <= kcf_.npar; ++i) {
          if (adjustable(kcf_.params[i])) c_fprintf(rec_, "%s\t", kcf_.params[i].parnme);
        }
        std::fputs("Total\t\n", rec_);
      }
      for (int64_t i = 1; i <= kcf_.npar; ++i) {
        const ParameterEntry& p = kcf_.params[i];
        if (adjustable(p)) c_fprintf(rec_, "%lf\t", natural_value(p, samples_.at(i, reduced[r])));
      }
      c_fprintf(rec_, "%lf\t\n", objectives_.at(0, reduced[r]));
    }
    double alpha = 0.0;
    // The critical distance for this step, worked out from the number of samples so far and used
    // by searched_from.
    alphak(kcf_, drawn_, alpha);
    c_fprintf(rec_, "\n\nFor iteration %ld, alpha equals %lf\n\n", k, alpha);
    step_best_ = 1e300;
    for (int64_t r = 1; r <= reduced_size; ++r) {
      if (!searched_from(k, r, reduced, alpha)) continue;
      if (search_count_ >= searches_) break;  // the store holds no further search
      c_fprintf(rec_,
                "\nA LS will be performed from vector %ld of the reduced sample in iteration %ld\n",
                r, k);
      local_search(k, reduced[r]);
      // Tested after each search, so a step can end with part of its reduced sample untried.
      if (tally_.without_improvement == set_.search_limit) {
        stop_ = 1;
        break;
      }
      if (search_count_ >= set_.max_searches) {
        stop_ = 2;
        break;
      }
    }
    // The first step only sets the yardstick; steps without improvement are counted from the
    // second on.
    if (k == 1) {
      if (search_count_ > 0 && previous_best_ == -999.999) previous_best_ = tally_.best;
    } else {
      // A step in which no search was started still has its best at 1e300 and so counts as one
      // without improvement.
      steps_without_ = step_best_ < (1.0 - set_.fraction) * previous_best_ ? 0 : steps_without_ + 1;
      if (step_best_ < previous_best_) previous_best_ = step_best_;
    }
    if (steps_without_ == set_.step_limit) {
      stop_ = 5;
      break;
    }
    const double w = kcf_.mlsl_reduction * static_cast<double>(drawn_);
    const double m = static_cast<double>(minima_count_);
    // w is the reduced sample size before rounding and m the number of minima. With m = 3, w = 100
    // gives 99 * 3 / 95 = 3.13, not above 3.5, so the run stops; w = 20 gives 19 * 3 / 15 = 3.8
    // and it goes on. The first condition keeps the divisor positive.
    if (m + 2.0 < w && (w - 1.0) * m / (w - m - 2.0) <= m + 0.5) stop_ = 3;
    // Keeps k within the steps that the sample tables were sized for. A reason set here replaces
    // an earlier one, so the report names the last that held.
    if (k >= set_.max_steps) stop_ = 4;
  }
  final_report(k);
  return true;
}

// Needs the final counts and stop_, so run calls it after the loop. It is not reached when the
// seeds run short.
void mlsl_run::final_report(int64_t k) {
  std::fputs("\n\n\n\n                   RESULTS OF GLOBAL SEARCH PROCESS\n\n", rec_);
  c_fprintf(rec_, "Actual number of local searches performed is: %ld\n", search_count_);
  c_fprintf(rec_, "The number of local searches that yielded distinct local minima: %ld\n",
            minima_count_);
  c_fprintf(rec_, "The number of MLSL iterations is: %ld\n", k);
  c_fprintf(rec_, "The global search process yielded a total objective function value of %lf\n",
            tally_.best);
  c_fprintf(rec_, "This value was obtained from reported inversion run number %ld\n\n",
            tally_.best_search);
  c_fprintf(rec_, "Total model calls    = %ld\n", total_calls_);
  switch (stop_) {
    case 1:
      c_fprintf(rec_,
                "Stopped because there have been %ld actual local searches with no objective "
                "function improvement.\n\n",
                tally_.without_improvement);
      break;
    case 2:
      c_fprintf(rec_,
                "Stopped because there have been %ld local searches, the maximum set with "
                "input.\n\n",
                search_count_);
      break;
    case 3:
      std::fputs("Stopped because Bayesian stopping criteria were satisfied.\n\n", rec_);
      break;
    case 4:
      c_fprintf(rec_,
                "Stopped because the maximum MLSL iterations, %ld, to carry out were carried "
                "out\n\n",
                set_.max_steps);
      break;
    case 5:
      c_fprintf(rec_,
                "Stopped because there have been %ld MLSL iterations with no objective function "
                "improvement.\n\n",
                steps_without_);
      break;
    default:
      break;
  }
}

int multi_level_single_linkage(int argc, char** argv) {
  driver_files files;
  control_file_session s;
  if (!open_global_driver(argc, argv, "mlsl.in", "slm_rvq_mlsl.rec", "slm_rvq_mlsl", files, s))
    return 1;
  KALDControlFile& kcf = s.kcf;
  if (refuses_no_iterations(kcf)) return 1;
  input_items items(files.input, "mlsl.in");
  // These four go straight into kcf, where mlsl_run picks them up. They come before the mode word
  // in mlsl.in, so the order of the reads cannot change.
  items("%" SCNd64, kcf.mlsl_sample_size)("%lf", kcf.mlsl_reduction)("%lf", kcf.mlsl_sigma)(
      "%lf", kcf.mlsl_distance);
  if (!items.ok()) return 1;
  print_seed_notice();
  std::string mode;
  items.word(mode);
  if (!items.ok()) return 1;
  seed_file seeds;
  if (!seeds.open(mode)) return 1;
  uint64_t seed = 0;
  mlsl_settings set;
  items("%" SCNu64, seed)("%" SCNd64, set.max_steps)("%" SCNd64, set.max_searches)(
      "%" SCNd64, set.search_limit)("%" SCNd64, set.step_limit)("%lf", set.fraction);
  if (!items.ok()) return 1;
  if (seed > UINT32_MAX) {
    c_printf("Error reading %s.\n", "mlsl.in");
    return 1;
  }
  // Samples per step times steps, with the same lower limits as in mlsl_run, so the size tested is
  // the size that gets allocated.
  const double columns = static_cast<double>(at_least(kcf.mlsl_sample_size, 0)) *
                         static_cast<double>(at_least(set.max_steps, 1));
  const double searches = static_cast<double>(at_least(set.max_searches, 1));
  if (!table_fits(static_cast<double>(kcf.npar + kcf.nobsgp + 2), columns + 1) ||
      !table_fits(static_cast<double>(kcf.npar + 2),
                  (static_cast<double>(kcf.noptmax) + 1) * searches + 1)) {
    return 1;
  }
  std::FILE* rec = files.record;
  // Written here and not by the heading callback, which this method uses anew in each sampling
  // step.
  std::fputs("                        CT_MLSL CONTROL INFORMATION\n\n", rec);
  c_fprintf(rec, "Input unsigned long random seed                             : %u\n",
            static_cast<uint32_t>(seed));
  c_fprintf(rec, "Uniform random sample size at step k                        : %ld\n",
            kcf.mlsl_sample_size);
  c_fprintf(rec, "Value for reduction of the sample                           : %lf\n",
            kcf.mlsl_reduction);
  c_fprintf(rec, "Value for sigma                                             : %lf\n",
            kcf.mlsl_sigma);
  c_fprintf(rec, "Maximum MLSL iterations to carry out                        : %ld\n",
            set.max_steps);
  c_fprintf(rec, "Maximum number of local search inversions to carry out      : %ld\n",
            set.max_searches);
  c_fprintf(rec, "Maximum number of CT runs with no objective function improvement    : %ld\n",
            set.search_limit);
  c_fprintf(rec,
            "Maximum number of MLSL iterations with no objective function improvement    : %ld\n",
            set.step_limit);
  c_fprintf(rec, "Improvement fraction judged to be negligible                : %lf\n",
            set.fraction);
  c_fprintf(rec, "Name of existing control file : %s\n\n", s.fw.case_name);
  mlsl_run search(argc, argv, s, rec, seeds, seed, set);
  return search.run() ? 0 : 1;
}

}  // namespace

// The banner, the refusal of a restart word, then the driver; an allocation that its tables
// cannot get ends it as a failure.
static int run_global_driver(const char* method, const char* local_search,
                             int (*driver)(int, char**), int argc, char** argv) {
  print_banner(method, local_search);
  // Comes before the driver opens its files, so a refused call leaves existing output untouched.
  if (refuses_extra_words(argc, argv)) return 1;
  try {
    // The driver's locals are destroyed before the handler runs, so its files are closed by the
    // time the failure is reported.
    return driver(argc, argv);
  } catch (const std::bad_alloc&) {
    ErrorMessage();
    return 1;
  }
}

int ms_rvq(int argc, char** argv) {
  return run_global_driver("\nUsing the multistart stochastic global optimization method,",
                           "Multistart uses the (Secant) Levenberg-Marquardt local search method,",
                           multistart, argc, argv);
}

int tr_rvq(int argc, char** argv) {
  return run_global_driver(
      "\nUsing the trajectory repulsion stochastic global optimization method,",
      "Trajectory repulsion uses the (Secant) Levenberg-Marquardt local search method,",
      trajectory_repulsion, argc, argv);
}

int mlsl_rvq(int argc, char** argv) {
  return run_global_driver(
      "\nUsing the Multi Level Single Linkage (MLSL) stochastic global optimization method,",
      "MLSL uses the (Secant) Levenberg-Marquardt local search method,", multi_level_single_linkage,
      argc, argv);
}
