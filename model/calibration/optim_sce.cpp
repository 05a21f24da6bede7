/*
 * Searches for the parameter set with the lowest cost by shuffled complex evolution. init_sce must
 * succeed first: it reads and corrects the settings and raises ready_, which run_sceua tests. The
 * search fills x_ and xf_ with points and costs, sorts them, evolves each complex on the copies
 * cx_ and cf_, writes it back, and repeats until a limit or convergence test ends it. Trials pass
 * through evaluate, which gets the cost from functn, logs it and advances the counter. Points and
 * parameters start at index 1.
 */
#include "optim_sce.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "c_format.h"
#include "one_based_library.h"
#include "project_reader.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

// Start of the running minimum shown in the trial log; the search result itself is taken from the
// sorted population.
constexpr double kUnevaluated = 99999999.0;
// kstop must stay below this, because run_sceua reads history entry kCriterionHistory - kstop and
// the entries start at 1.
constexpr int64_t kCriterionHistory = 20;
const char* const kTrialLog = "sce_log_file.txt";

// The generator of ran1b and the cached deviate of gasdevb are shared by every search of the
// process; each search re-seeds the generator with a negative seed.
ran1_generator& sce_generator() {
  static ran1_generator generator;
  return generator;
}

struct cached_deviate {
  bool held = false;
  double value = 0.0;
};

cached_deviate& gasdev_cache() {
  static cached_deviate cache;
  return cache;
}

// Heap sort of v[1..n] into the ascending order of `less`.
template <class Less>
void heap_sort(int64_t n, int64_t* v, Less less) {
  // The loop below ends when ir drops to exactly 1, so it must not start with fewer than two
  // elements.
  if (n < 2) return;
  int64_t l = n / 2 + 1;
  int64_t ir = n;
  // While l > 1 the passes build a heap with the largest element on top; later passes move the top
  // to the end and sift the displaced element in. For 3, 1, 2 the heap has 3 on top, which goes to
  // place 3, then 2 goes to place 2 and 1 remains.
  for (;;) {
    int64_t held;
    if (l > 1) {
      held = v[--l];
    } else {
      held = v[ir];
      v[ir] = v[1];
      if (--ir == 1) {
        v[1] = held;
        return;
      }
    }
    int64_t i = l;
    int64_t j = l + l;
    while (j <= ir) {
      if (j < ir && less(v[j], v[j + 1])) ++j;
      if (less(held, v[j])) {
        v[i] = v[j];
        i = j;
        j += j;
      } else {
        j = ir + 1;
      }
    }
    v[i] = held;
  }
}

// The first token of the next line, cut to the name field; empty when the file has ended.
void read_name_line(gFILE& in, char* name) {
  std::vector<char> line(static_cast<std::size_t>(kLineLength), '\0');
  char token[kTokenLength] = {};
  name[0] = '\0';
  if (!daGetLine_noreplace(line.data(), in)) return;
  if (!daReadString(line.data(), token)) return;
  std::snprintf(name, static_cast<std::size_t>(optim_sce::kNameSize), "%s", token);
}

}  // namespace

optim_sce::optim_sce() : replace_(std::make_unique<replace_io>()) {}

optim_sce::~optim_sce() { output_.close(); }

void optim_sce::init_sce(const char* input_file, const char* output_file, int64_t logging,
                         int64_t model_flag) {
  model_flag_ = model_flag;
  gFILE in;  // no layer: the name is used as it stands
  if (!in.open(input_file, "r")) {
    c_printf("Can't open SCE input file %s\n", input_file);
    ready_ = false;
    return;
  }
  // check_input relies on values that read_sce has tested, such as nopt >= 1, so it runs only
  // after a successful read.
  ready_ = read_sce(in) && check_input();
  in.close();
  logging_ = logging;
  // A report file that cannot be opened clears ready_, so run_sceua refuses to start instead of
  // searching without its report.
  if (logging_ == 1 && !output_.open(output_file, "w")) {
    c_printf("Can't open output file %s\n", output_file);
    ready_ = false;
  }
}

bool optim_sce::read_sce(gFILE& in) {
  c_printf(" ENTER THE SCEIN SUBROUTINE --- ");
  read_name_line(in, project_file_);
  // A project file that cannot be opened throws the lookup's error record to the run mode.
  caReadTAVRINProjectPath(project_file_, *replace_);
  read_name_line(in, param_file_);
  read_name_line(in, obs_file_);

  if (std::fscanf(in, "%ld %ld %lf %ld %ld %ld %ld", &maxn, &kstop, &pcento, &ngs, &iseed, &ideflt,
                  &nopt) != 7) {
    c_printf("Error in your input file. The first line must have 7 parameters.");
    return false;
  }
  // The file gives a percentage and the stopping test uses a fraction: 0.1 becomes 0.001.
  pcento /= 100.0;
  if (iseed == 0) iseed = 3737;
  if (nopt < 1) {
    c_printf("Error in your input file. The number of parameters %ld must be at least 1.\n", nopt);
    return false;
  }
  // Parameter j is stored at index j, so one element more is needed. nopt is tested before this
  // because a negative value would convert to a huge size.
  const auto size = static_cast<std::size_t>(nopt + 1);
  a.assign(size, 0.0);
  bl.assign(size, 0.0);
  bu.assign(size, 0.0);
  bestx.assign(size, 0.0);

  int64_t read[6] = {};
  if (std::fscanf(in, "%ld %ld %ld %ld %ld %ld", &read[0], &read[1], &read[2], &read[3], &read[4],
                  &read[5]) != 6) {
    c_printf("Error in your input file. The second line must have 6 parameters.\n");
    return false;
  }
  // The six numbers are read in either case, to move the file position on to the parameter rows,
  // but they count only when ideflt is 1. Otherwise check_input sets them.
  if (ideflt == 1) {
    npg = read[0];
    nps = read[1];
    nspl = read[2];
    mings = read[3];
    iniflg = read[4];
    iprint = read[5];
  }
  for (int64_t i = 1; i <= nopt; ++i) {
    const auto j = static_cast<std::size_t>(i);
    if (std::fscanf(in, "%lf %lf %lf", &a[j], &bl[j], &bu[j]) != 3) {
      c_printf(
          "Error in your input file. The initial value and bounds of variable %ld are "
          "missing.\n",
          i);
      return false;
    }
    // Equal bounds are refused too, since parstt divides by the width of the range.
    if (bl[j] >= bu[j]) {
      c_printf("ERROR:  Lower bound is greater than upper bound for varialbe %ld\n", i);
      return false;
    }
  }
  return true;
}

// Fails only for an unusable ngs; other settings it finds out of range are replaced. nps is
// compared with npg, so npg has to be settled first. The defaults for nopt = 2 are npg = 5, nps =
// 3 and nspl = 5.
bool optim_sce::check_input() {
  if (ideflt != 1) {
    npg = 2 * nopt + 1;
    nps = nopt + 1;
    nspl = 2 * nopt + 1;
    mings = ngs;
    iniflg = 0;
    iprint = 0;
  }
  if (ngs < 1 || ngs >= kPopulationLimit) {
    c_printf(" **ERROR** NUMBER OF COMPLEXES IN INITIAL POPULATION %ld IS NOT A VALID CHOICE\n",
             ngs);
    return false;
  }
  int64_t warnings = 0;
  if (kstop < 0 || kstop >= kCriterionHistory) {
    c_printf(" **WARNING** THE NUMBER OF SHUFFLING LOOPS IN WHICH THE CRITERION VALUE");
    c_printf(" MUST CHANGE SHOULD BE GREATER THAN 0 AND LESS THAN 10. kstop = %ld WAS\n", kstop);
    c_printf(" WAS SPECIFIED.  BUT kstop = 5 WILL BE USED INSTEAD.");
    kstop = 5;
    ++warnings;
  }
  if (mings < 1 || mings > ngs) {
    c_printf(" **WARNING** THE MINIMUM NUMBER OF COMPLEXES %ld IS NOT A VALID CHOICE.\n", mings);
    c_printf(" SET IT TO DEFAULT");
    mings = ngs;
    ++warnings;
  }
  if (npg < 2 || npg > kPopulationLimit / std::max<int64_t>(ngs, 1)) {
    c_printf(" **WARNING** THE NUMBER OF POINTS IN A COMPLEX %ld IS NOT\n", npg);
    c_printf(" A VALID CHOICE, SET IT TO DEFAULT");
    npg = 2 * nopt + 1;
    ++warnings;
  }
  // The lower limit is 2 because cce averages nps - 1 points and would otherwise divide by zero.
  if (nps < 2 || nps > npg || nps > 50) {
    c_printf(" **WARNING** THE NUMBER OF POINTS IN A SUB-COMPLEX %ld IS NOT\n", nps);
    c_printf(" A VALID CHOICE, SET IT TO DEFAULT");
    nps = nopt + 1;
    ++warnings;
  }
  if (nspl < 1) nspl = npg;
  // Still needed after the test on npg, because the default put in there can itself push the
  // product over the limit.
  if (ngs * npg > kPopulationLimit) {
    c_printf(" **WARNING** THE NUMBER OF POINTS IN INITIAL POPULATION %ld EXCEED\n", ngs * npg);
    c_printf(" THE POPULATION LIMIT.  SET NGS TO 2, AND NPG, NPS AND NSPL TO DEFAULTS");
    ngs = 2;
    npg = 2 * nopt + 1;
    nps = nopt + 1;
    nspl = 2 * nopt + 1;
    ++warnings;
  }
  if (warnings > 0) c_printf(" *** TOTAL NUMBER OF WARNING MESSAGES IS %ld\n", warnings);
  return true;
}

// Must follow init_sce, which supplies obs_file_. Until this has run, functn passes a null pointer
// to the simulation in place of observations.
int64_t optim_sce::read_obs() {
  observed_ = std::make_unique<observed_data>();
  return observed_->read_observed_weighted_peakvol(obs_file_);
}

// Fills best[1] to best[nopt] and leaves best[0] alone, so the caller must supply nopt + 1
// elements.
void optim_sce::get_best(double* best) const {
  for (int64_t i = 1; i <= nopt && i < static_cast<int64_t>(bestx.size()); ++i) {
    best[i] = bestx[static_cast<std::size_t>(i)];
  }
}

// A criterion function takes precedence over the model; without either, the failure value is
// returned. Each model trial asks model_ for a new simulation object. The absolute value is what
// gets minimised, so a cost of -3 ranks like 3.
double optim_sce::functn(const double* x) {
  if (criterion_) return criterion_(x, nopt);
  if (model_ == nullptr) return observed_data::kFailure;
  std::unique_ptr<calibration_trial> sim = model_->make_simulation();
  const double cost = sim->main_calib(param_file_, project_file_, x, observed_.get(), nopt, "temp",
                                      kCalibrationProcess);
  if (observed_ != nullptr) {
    observed_->print_results(kCalibrationProcess, kCalibrationPartition, 0, 0,
                             kCalibrationPartitionCount, 1, 1);
  }
  return std::fabs(cost);
}

// Closing the log after each line keeps earlier trials on file if a later one ends the process.
// The counter advances even when the log cannot be opened, because run_sceua measures its trial
// limit with it.
void optim_sce::log_one_run(int64_t& counter, double value, const double* x, double best) {
  gFILE log;  // no layer: the name is used as it stands
  if (log.open(kTrialLog, "a")) {
    c_fprintf(log, "%-5d  %9.4lf %9.4lf  : ", counter, value, best);
    for (int64_t j = 1; j <= nopt; ++j) c_fprintf(log, " %le", x[j]);
    c_fprintf(log, "\n");
    log.close();
  }
  ++counter;
}

// True means that a parameter is out of bounds; a value exactly on a bound is accepted. The limit
// last lets getpnt test a point that is only partly filled.
bool optim_sce::chkcst(const double* x, int64_t last) const {
  for (int64_t j = 1; j <= last; ++j) {
    const auto k = static_cast<std::size_t>(j);
    if (x[j] < bl[k] || x[j] > bu[k]) return true;
  }
  return false;
}

// Redraws each coordinate until it lies within its bounds. Kind 1 is called with bl as centre and
// a spread of 1, so bounds 10 and 20 with r = 0.25 give 12.5. Kind 2 draws normally around centre,
// with spread as the standard deviation in fractions of the range.
void optim_sce::getpnt(int64_t kind, double* x, const double* spread, const double* centre) {
  do {
    for (int64_t j = 1; j <= nopt; ++j) {
      const auto k = static_cast<std::size_t>(j);
      do {
        const double r = kind == 2 ? gasdevb() : ran1b();
        x[j] = centre[j] + spread[j] * r * (bu[k] - bl[k]);
      } while (chkcst(x, j));
    }
  } while (chkcst(x, nopt));
}

// Refreshes xnstd, the mutation width used by cce, and gnrng, the geometric mean of the parameter
// spans relative to their bounds. Relative spans of 0.01 and 0.00001 give about 0.00032, which
// counts as converged although the first span alone would not.
bool optim_sce::parstt(int64_t npt, const point_set& x) {
  const auto size = static_cast<std::size_t>(nopt + 1);
  for (std::vector<double>* work : {&xmax_, &xmin_, &xmean_, &xnstd}) {
    if (work->size() != size) work->assign(size, 0.0);
  }
  double gsum = 0.0;
  for (int64_t j = 1; j <= nopt; ++j) {
    const auto k = static_cast<std::size_t>(j);
    double high = -1e20;
    double low = 1e20;
    double sum = 0.0;
    double sum2 = 0.0;
    for (int64_t i = 1; i <= npt; ++i) {
      const double v = x.point(i)[j];
      high = std::max(high, v);
      low = std::min(low, v);
      sum += v;
      sum2 += v * v;
    }
    xmax_[k] = high;
    xmin_[k] = low;
    xmean_[k] = sum / static_cast<double>(npt);
    double variance = sum2 / static_cast<double>(npt) - xmean_[k] * xmean_[k];
    // Rounding can make the variance slightly negative; the floor keeps the root valid and leaves
    // a tiny mutation width when the points coincide.
    if (variance <= 1e-20) variance = 1e-20;
    xnstd[k] = std::sqrt(variance) / bound[k];
    // The small addend keeps the logarithm finite when all points share one value.
    gsum += std::log((high - low) / bound[k] + 1e-20);
  }
  gnrng = std::exp(gsum / static_cast<double>(nopt));
  return gnrng <= 0.001;
}

void optim_sce::indexx(int64_t n, const double* f, int64_t* index) {
  for (int64_t i = 1; i <= n; ++i) index[i] = i;
  heap_sort(n, index, [f](int64_t p, int64_t q) { return f[p] < f[q]; });
}

void optim_sce::sort1(int64_t n, int64_t* v) {
  heap_sort(n, v, [](int64_t p, int64_t q) { return p < q; });
}

// Moves points and costs together, lowest cost first, from copies because the targets still hold
// points to be placed. Entries beyond n are left alone, which matters once the population has
// shrunk.
void optim_sce::sort(int64_t n, point_set& x, std::vector<double>& f) {
  std::vector<int64_t> iwk(static_cast<std::size_t>(n + 1), 0);
  indexx(n, f.data(), iwk.data());
  const point_set before = x;
  const std::vector<double> wk(f.begin(), f.begin() + n + 1);
  for (int64_t i = 1; i <= n; ++i) {
    const int64_t from = iwk[static_cast<std::size_t>(i)];
    f[static_cast<std::size_t>(i)] = wk[static_cast<std::size_t>(from)];
    std::copy(before.point(from) + 1, before.point(from) + nopt + 1, x.point(i) + 1);
  }
}

// Repacks the population after ngs has been lowered from g, dropping the last complexes. From 3 to
// 2 complexes, point 7 moves to place 5 and old point 5 to place 4; the first move would destroy
// the second point's source without the copy. The ascending cost order is kept.
void optim_sce::comp(int64_t g, point_set& x, std::vector<double>& f) const {
  const point_set before = x;
  const std::vector<double> values = f;
  for (int64_t k = 1; k <= ngs; ++k) {
    for (int64_t m = 1; m <= npg; ++m) {
      const int64_t to = k + ngs * (m - 1);
      const int64_t from = k + g * (m - 1);
      std::copy(before.point(from) + 1, before.point(from) + nopt + 1, x.point(to) + 1);
      f[static_cast<std::size_t>(to)] = values[static_cast<std::size_t>(from)];
    }
  }
}

// Turns a uniform u into a position that favours low numbers, which are the better points of a
// sorted complex. For npg = 5, u = 0.5 gives 5.5 - sqrt(30.25 - 15) = 1.59 and so position 2;
// position 1 has a chance of 1/3 and position 5 of 1/15.
int64_t optim_sce::triangular_position(int64_t npg, double u) {
  const double span = static_cast<double>(npg) + 0.5;
  const double weight = static_cast<double>(npg) * static_cast<double>(npg + 1);
  const auto position =
      1 + static_cast<int64_t>(std::trunc(span - std::sqrt(span * span - weight * u)));
  // For u close to 1 rounding can produce npg + 1, which the clamp brings back into the complex.
  return std::clamp<int64_t>(position, 1, npg);
}

// seed_ belongs to this object but the shuffle table is shared. The negative seed_ set by
// run_sceua makes the first draw of a run rebuild that table.
double optim_sce::ran1b() { return sce_generator().next(&seed_); }

double optim_sce::gasdevb() {
  cached_deviate& cache = gasdev_cache();
  if (cache.held) {
    cache.held = false;
    return cache.value;
  }
  double v1 = 0.0;
  double v2 = 0.0;
  double r = 0.0;
  // The polar Box-Muller method needs a point inside the unit circle; zero is rejected because of
  // the logarithm and the division by r.
  do {
    v1 = 2.0 * ran1b() - 1.0;
    v2 = 2.0 * ran1b() - 1.0;
    r = v1 * v1 + v2 * v2;
  } while (r >= 1.0 || r == 0.0);
  const double factor = std::sqrt(-2.0 * std::log(r) / r);
  // One accepted pair yields two normal deviates, so the second is kept and the next call makes no
  // draws.
  cache.value = v1 * factor;
  cache.held = true;
  return v2 * factor;
}

double optim_sce::evaluate(const double* x, int64_t& counter, double& best) {
  const double value = functn(x);
  // Lowered before logging, so the log line already includes this trial in its minimum.
  best = std::min(best, value);
  log_one_run(counter, value, x, best);
  return value;
}

// Replaces the worst point of a sub-complex sorted by ascending cost, at the price of one to three
// trials. Slot 1 is not written, so the best point survives. ce is the centre of all points but
// the worst.
void optim_sce::cce(point_set& s, std::vector<double>& sf, int64_t& counter, double& best) {
  const double* sb = s.point(1);
  const double* sw = s.point(nps);
  const double fw = sf[static_cast<std::size_t>(nps)];
  std::vector<double> ce(static_cast<std::size_t>(nopt + 1), 0.0);
  std::vector<double> snew(static_cast<std::size_t>(nopt + 1), 0.0);
  for (int64_t j = 1; j <= nopt; ++j) {
    double sum = 0.0;
    for (int64_t i = 1; i < nps; ++i) sum += s.point(i)[j];
    ce[static_cast<std::size_t>(j)] = sum / static_cast<double>(nps - 1);
  }
  for (int64_t j = 1; j <= nopt; ++j) {
    const auto k = static_cast<std::size_t>(j);
    // Reflects the worst point through the centre: with ce = 4 and sw = 1 the new value is 7. The
    // contraction further down gives 2.5, halfway between the two.
    snew[k] = ce[k] + (ce[k] - sw[j]);
  }
  if (chkcst(snew.data(), nopt)) getpnt(2, snew.data(), xnstd.data(), sb);
  double fnew = evaluate(snew.data(), counter, best);
  if (fnew > fw) {
    for (int64_t j = 1; j <= nopt; ++j) {
      const auto k = static_cast<std::size_t>(j);
      snew[k] = ce[k] - 0.5 * (ce[k] - sw[j]);
    }
    fnew = evaluate(snew.data(), counter, best);
    if (fnew > fw) {
      // When reflection and contraction both fail, a random point near the best one is taken
      // whatever its cost, which keeps the search from stalling.
      getpnt(2, snew.data(), xnstd.data(), sb);
      fnew = evaluate(snew.data(), counter, best);
    }
  }
  std::copy(snew.begin() + 1, snew.end(), s.point(nps) + 1);
  sf[static_cast<std::size_t>(nps)] = fnew;
}

// Deals complex k out of the sorted population in strides: with ngs = 2, complex 1 takes places 1,
// 3, 5 and complex 2 takes 2, 4, 6, so good and bad points are shared out. The same places receive
// the evolved points at the end.
void optim_sce::do_complex_step(int64_t k, int64_t& counter, double& best) {
  for (int64_t m = 1; m <= npg; ++m) {
    const int64_t from = k + ngs * (m - 1);
    std::copy(x_.point(from) + 1, x_.point(from) + nopt + 1, cx_.point(m) + 1);
    cf_[static_cast<std::size_t>(m)] = xf_[static_cast<std::size_t>(from)];
  }
  for (int64_t step = 1; step <= nspl; ++step) {
    if (nps == npg) {
      for (int64_t j = 1; j <= nps; ++j) lcs_[static_cast<std::size_t>(j)] = j;
    } else {
      for (int64_t j = 1; j <= nps; ++j) {
        int64_t position = 0;
        bool taken = true;
        while (taken) {
          position = triangular_position(npg, ran1b());
          taken = false;
          for (int64_t i = 1; i < j; ++i)
            taken = taken || lcs_[static_cast<std::size_t>(i)] == position;
        }
        lcs_[static_cast<std::size_t>(j)] = position;
      }
      // In a sorted complex ascending positions mean ascending costs, and cce relies on that to
      // find the worst point in slot nps.
      sort1(nps, lcs_.data());
    }
    for (int64_t j = 1; j <= nps; ++j) {
      const int64_t from = lcs_[static_cast<std::size_t>(j)];
      std::copy(cx_.point(from) + 1, cx_.point(from) + nopt + 1, s_.point(j) + 1);
      sf_[static_cast<std::size_t>(j)] = cf_[static_cast<std::size_t>(from)];
    }
    cce(s_, sf_, counter, best);
    for (int64_t j = 1; j <= nps; ++j) {
      const int64_t to = lcs_[static_cast<std::size_t>(j)];
      std::copy(s_.point(j) + 1, s_.point(j) + nopt + 1, cx_.point(to) + 1);
      cf_[static_cast<std::size_t>(to)] = sf_[static_cast<std::size_t>(j)];
    }
    // Restores the cost order before the next selection, whose weights depend on position.
    sort(npg, cx_, cf_);
  }
  for (int64_t m = 1; m <= npg; ++m) {
    const int64_t to = k + ngs * (m - 1);
    std::copy(cx_.point(m) + 1, cx_.point(m) + nopt + 1, x_.point(to) + 1);
    xf_[static_cast<std::size_t>(to)] = cf_[static_cast<std::size_t>(m)];
  }
}

void optim_sce::write_loop_report(int64_t loop, int64_t counter, double worst) {
  if (logging_ != 1) return;
  c_fprintf(output_, "%5d %5d   %5d %10.3lf %10.3lf %10.3lf\n", loop, counter, ngs, bestf_, worst,
            gnrng);
  const int64_t first = std::min<int64_t>(nopt, 8);
  for (int64_t j = 1; j <= first; ++j) {
    c_fprintf(output_, "%10.3lf ", bestx[static_cast<std::size_t>(j)]);
  }
  c_fprintf(output_, "\n");
  if (nopt > 8) {
    for (int64_t j = 9; j <= nopt; ++j) {
      c_fprintf(output_, "%10.3lf ", bestx[static_cast<std::size_t>(j)]);
    }
    c_fprintf(output_, "\n");
  }
  if (iprint == 1) {
    c_fprintf(output_, " POPULATION AT LOOP %ld\n", loop);
    for (int64_t i = 1; i <= ngs * npg; ++i) {
      c_fprintf(output_, "%10.5lf ", xf_[static_cast<std::size_t>(i)]);
      for (int64_t j = 1; j <= first; ++j) c_fprintf(output_, "%10.5lf ", x_.point(i)[j]);
      c_fprintf(output_, "\n");
      for (int64_t j = 9; j <= nopt; ++j) c_fprintf(output_, "%10.3lf ", x_.point(i)[j]);
    }
  }
  if (output_ != nullptr) std::fflush(output_);
}

int64_t optim_sce::run_sceua() {
  if (!ready_) {
    c_printf("Error: unable to successufully setup SCE-UA. Unable to run.");
    return -1;
  }
  c_printf(" ENTER THE SCEUA SUBROUTINE --- ");
  if (logging_ == 1) c_fprintf(output_, "ENTER THE SHUFFLED COMPLEX EVOLUTION GLOBAL SEARCH\n");
  double best = kUnevaluated;
  int64_t loop = 0;
  seed_ = -std::abs(iseed);
  c_printf(" ***  Evolution Loop Number %ld\n", loop);

  int64_t npt = ngs * npg;
  if (maxn < npt) {
    c_printf(
        "Error: maximum number of function calls is less than the number of points in the "
        "initial population");
    c_printf("Increase the number of function calls to at least %ld\n", npt);
    return -1;
  }
  const auto size = static_cast<std::size_t>(nopt + 1);
  bound.assign(size, 0.0);
  unit.assign(size, 1.0);
  xnstd.assign(size, 0.0);
  for (int64_t j = 1; j <= nopt; ++j) {
    const auto k = static_cast<std::size_t>(j);
    bound[k] = bu[k] - bl[k];
  }
  // Sized for the initial number of complexes. When ngs drops later, only the first npt points
  // remain in use.
  x_.resize(npt, nopt);
  xf_.assign(static_cast<std::size_t>(npt + 1), 0.0);
  cx_.resize(npg, nopt);
  cf_.assign(static_cast<std::size_t>(npg + 1), 0.0);
  s_.resize(nps, nopt);
  sf_.assign(static_cast<std::size_t>(nps + 1), 0.0);
  lcs_.assign(static_cast<std::size_t>(nps + 1), 0);
  criter_.assign(kCriterionHistory + 1, 0.0);

  int64_t counter = 1;
  if (!log_failed_) {
    gFILE log;  // no layer: the name is used as it stands
    if (log.open(kTrialLog, "w")) {
      c_fprintf(log, "Sim No.   Cost     Minimum Cost:  Parameter Values\n");
      log.close();
    } else {
      c_printf("Error: unable to open the log file.");
      log_failed_ = true;
    }
  }

  for (int64_t i = 1; i <= npt; ++i) {
    double* point = x_.point(i);
    if (i == 1 && iniflg == 1) {
      std::copy(a.begin() + 1, a.end(), point + 1);
    } else {
      getpnt(1, point, unit.data(), bl.data());
    }
    // evaluate moves the counter on, so it holds the number of the next trial: npt + 1 after this
    // loop.
    counter = i;
    xf_[static_cast<std::size_t>(i)] = evaluate(point, counter, best);
  }

  // npt is captured by reference and follows a shrinking population. Sorting comes first, because
  // the best point is then read from place 1 and the worst cost from place npt.
  auto take_extremes = [&](double& worst) {
    sort(npt, x_, xf_);
    std::copy(x_.point(1) + 1, x_.point(1) + nopt + 1, bestx.begin() + 1);
    bestf_ = xf_[1];
    worst = xf_[static_cast<std::size_t>(npt)];
    return parstt(npt, x_);
  };
  double worst = 0.0;
  bool converged = take_extremes(worst);
  bool stopped = counter >= maxn || converged;

  while (!stopped) {
    ++loop;
    c_printf(" ***  Evolution Loop Number %ld\n", loop);
    // The trial limit is tested only after all complexes are done. A loop uses between ngs * nspl
    // and three times as many trials, so the count can pass maxn.
    for (int64_t k = 1; k <= ngs; ++k) do_complex_step(k, counter, best);
    converged = take_extremes(worst);
    write_loop_report(loop, counter, worst);

    if (counter >= maxn) {
      c_printf(" *** OPTIMIZATION SEARCH TERMINATED BECAUSE THE LIMIT ON THE");
      c_printf(" MAXIMUM NUMBER OF TRIALS %ld EXCEEDED.  SEARCH WAS STOPPED AT\n", maxn);
      c_printf(" SUB-COMPLEX %ld OF COMPLEX %ld IN SHUFFLING LOOP %ld ***\n", nspl, ngs, loop);
      break;
    }
    // The newest best cost enters at the end and the history shifts down once per loop. With kstop
    // = 5, entry 15 holds the best of loop 1 when loop 6 is tested, so the test has to wait until
    // loop kstop + 1.
    criter_[kCriterionHistory] = bestf_;
    if (loop >= kstop + 1) {
      const double earlier = criter_[static_cast<std::size_t>(kCriterionHistory - kstop)];
      // The change is relative to the mean of both costs: 10.2 against 10.0 gives 0.2 / 10.1,
      // about 0.0198, which ends the search when pcento is 0.02.
      const double change = std::fabs(earlier - bestf_) / (std::fabs(earlier + bestf_) / 2.0);
      if (change < pcento) {
        if (logging_ == 1) {
          c_fprintf(output_, " *** OPTIMIZATION TERMINATED BECAUSE THE CRITERION VALUE HAS NOT\n");
          c_fprintf(output_, " CHANGED %5.2lf PERCENT IN %5d SHUFFLING LOOPS ***\n", pcento * 100.0,
                    kstop);
        }
        break;
      }
    }
    for (int64_t l = 1; l < kCriterionHistory; ++l) {
      criter_[static_cast<std::size_t>(l)] = criter_[static_cast<std::size_t>(l + 1)];
    }
    if (converged) {
      if (logging_ == 1) {
        c_fprintf(output_,
                  " *** OPTIMIZATION TERMINATED BECAUSE THE POPULATION HAS CONVERGED INTO\n");
        c_fprintf(output_, "    %5.2lf PERCENT OF THE FEASIBLE SPACE ***\n", gnrng * 100.0);
      }
      break;
    }
    if (ngs > mings) {
      const int64_t previous = ngs;
      // ngs is lowered before the call because comp takes the new count from the member and the
      // old one from its argument.
      ngs = ngs - 1;
      npt = ngs * npg;
      comp(previous, x_, xf_);
    }
  }

  if (logging_ == 1) {
    c_fprintf(output_, " *** PRINT THE FINAL PARAMETER ESTIMATE AND ITS CRITERION VALUE ***\n");
    c_fprintf(output_, "%lf ", bestf_);
    for (int64_t j = 1; j <= nopt; ++j) {
      c_fprintf(output_, "%le ", bestx[static_cast<std::size_t>(j)]);
    }
    c_fprintf(output_, "\n");
  }
  return counter;
}
