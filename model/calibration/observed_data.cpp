/*
 * Reads the observed events and scores simulated runs against them. compute_results calculates the
 * scores of one run, stores them in the members, appends a run record and writes two text logs;
 * print_results later prints the records and empties them. Peaks and volumes carry separate
 * weights, and a weight near zero takes that value out of the sums. A run that cannot be scored
 * gets the large kFailure instead of an error.
 */
#include "observed_data.h"

#include <cmath>
#include <string>

#include "c_format.h"
#include "g_file.h"
#include "token_readers.h"

namespace {

// A weight of 0 leaves a value out of the scores, and the margin keeps rounding residue from
// counting as a weight.
constexpr double kCountingWeight = 1e-6;
// Lets a zero with tiny rounding error pass, while the -1 of an unreached event still counts as
// negative.
constexpr double kNegative = -1e-16;

bool is_negative(double value) { return value < kNegative; }

// The K counted rows of the weighted HMLE: F the observed peak, E its error, S = ln F / m.
struct hmle_rows {
  std::vector<double> F, E, S;
  double m = 0.0;
};

// At lambda 1 the weight is 1 for any peak. At lambda 0.5 a peak of 100 weighs 100 to the power -1
// = 0.01, so smaller lambdas favour small peaks.
double computeW_t(double F, double lambda) { return std::pow(F, 2.0 * (lambda - 1.0)); }

// The search looks for the lambda where this is nearest 0. When all errors are 0 the quotient is
// NaN, the comparisons in the search are all false, and it returns its first point 0.1, from which
// comp_hmle still gives 0.
double computeR(const hmle_rows& rows, double lambda) {
  double top = 0.0;
  double bottom = 0.0;
  for (std::size_t k = 0; k < rows.F.size(); ++k) {
    const double w = computeW_t(rows.F[k], lambda);
    top += w * rows.E[k] * rows.E[k];
    bottom += rows.S[k] * w * rows.E[k] * rows.E[k];
  }
  return top / bottom - 1.0;
}

// The one of the four points whose |R| is smallest; a later point wins only when strictly
// smaller.
int min4(const double r[4]) {
  int best = 0;
  for (int k = 1; k < 4; ++k) {
    if (std::fabs(r[k]) < std::fabs(r[best])) best = k;
  }
  return best;
}

// Golden section search for the smallest |R| with lambda between 0.1 and 3. The two inner points
// start near 1.208 and 1.892. The two fractions add up to 1, so one inner point can be reused
// after each cut and only one new R is computed per pass.
double HMLEGoldenSectionSearch(const hmle_rows& rows) {
  double a = 0.1;
  double b = 3.0;
  double c = a + 0.381966012 * (b - a);
  double d = a + 0.618033988 * (b - a);
  double rc = computeR(rows, c);
  double rd = computeR(rows, d);
  const double points[4] = {a, c, d, b};
  const double values[4] = {computeR(rows, a), rc, rd, computeR(rows, b)};
  const int first = min4(values);
  double best = points[first];
  double best_r = std::fabs(values[first]);
  // Remembers the best point seen anywhere, end points included, because |R| may dip more than
  // once and the final bracket may close on a poorer dip.
  auto consider = [&](double lambda, double r) {
    if (std::fabs(r) < best_r) {
      best = lambda;
      best_r = std::fabs(r);
    }
  };
  // Each pass keeps about 0.618 of the bracket, so 2.9 shrinks below 1e-6 in 31 passes.
  while (b - a > 1e-6) {
    if (std::fabs(rc) > std::fabs(rd)) {
      a = c;
      c = d;
      rc = rd;
      d = a + 0.618033988 * (b - a);
      rd = computeR(rows, d);
      consider(d, rd);
    } else {
      b = d;
      d = c;
      rd = rc;
      c = a + 0.381966012 * (b - a);
      rc = computeR(rows, c);
      consider(c, rc);
    }
  }
  return best;
}

// Weighted mean square error divided by a power of the geometric mean peak, as m is the mean
// logarithm. At lambda 1 it is the plain mean square: errors 3 and 4 give 12.5.
double comp_hmle(const hmle_rows& rows, double lambda) {
  double sum = 0.0;
  for (std::size_t k = 0; k < rows.F.size(); ++k) {
    const double w = computeW_t(rows.F[k], lambda);
    sum += w * rows.E[k] * rows.E[k];
  }
  const double K = static_cast<double>(rows.F.size());
  return (sum / K) / std::exp(2.0 * (lambda - 1.0) * rows.m);
}

double minimize_hmle(const hmle_rows& rows) {
  return comp_hmle(rows, HMLEGoldenSectionSearch(rows));
}

void write_dashes(FILE* file, int count) {
  for (int k = 0; k < count; ++k) std::fputc('-', file);
}

}  // namespace

// The first line states the number of rows; a row holds peak, peak weight, volume and volume
// weight, in that order. Old rows are dropped before the file is opened, so a failed read cannot
// leave earlier observations in place.
int64_t observed_data::read_observed_weighted_peakvol(const char* file_name) {
  count = 0;
  obs_peak.clear();
  obs_vol.clear();
  peak_weight.clear();
  vol_weight.clear();
  gFILE in;
  if (!in.open(file_name, "r")) return -1;
  std::string line(static_cast<std::size_t>(kLineLength), '\0');
  int64_t stated = 0;
  if (daGetLine_noreplace(line.data(), in)) daReadInt(line.data(), stated);
  if (stated <= 0) {
    in.close();
    return -1;
  }
  const auto size = static_cast<std::size_t>(stated + 1);
  obs_peak.assign(size, 0.0);
  obs_vol.assign(size, 0.0);
  peak_weight.assign(size, 0.0);
  vol_weight.assign(size, 0.0);
  for (int64_t i = 1; i <= stated; ++i) {
    if (!daGetLine_noreplace(line.data(), in)) {
      // Rows never read are not scored.
      in.close();
      return -1;
    }
    const auto row = static_cast<std::size_t>(i);
    char* text = line.data();
    if (!daReadDouble(text, obs_peak[row]) || !daReadDouble(text, peak_weight[row]) ||
        !daReadDouble(text, obs_vol[row]) || !daReadDouble(text, vol_weight[row])) {
      in.close();
      throw 135;
    }
    // Raised only after all four numbers are read, so the scoring loops never reach a partly read
    // row.
    count = i;
  }
  in.close();
  return 1;
}

bool observed_data::peak_counts(int64_t row) const {
  return peak_weight[static_cast<std::size_t>(row)] > kCountingWeight;
}

bool observed_data::vol_counts(int64_t row) const {
  return vol_weight[static_cast<std::size_t>(row)] > kCountingWeight;
}

// Brings volumes to the scale of peaks: a largest peak of 50 and a largest volume of 200 give
// 0.25, and a volume error of 8 then counts as 2. Rows of zero weight take part too. Without rows
// both maxima stay at -1 and the ratio is 1.
void observed_data::compute_ratio() {
  double largest_peak = -1.0;
  double largest_vol = -1.0;
  for (int64_t i = 1; i <= count; ++i) {
    largest_peak = std::fmax(largest_peak, obs_peak[static_cast<std::size_t>(i)]);
    largest_vol = std::fmax(largest_vol, obs_vol[static_cast<std::size_t>(i)]);
  }
  ratio = largest_peak / largest_vol;
}

// Only peaks enter the value; a counted volume can merely fail the run when it is negative. With
// no counted peak the result is -1, which differs from the failure value.
double observed_data::compute_weighted_hmle(const simulated_events& sim) {
  if (sim.missing()) return kFailure;
  compute_ratio();
  int64_t counted = 0;
  hmle_rows rows;
  for (int64_t i = 1; i <= count; ++i) {
    if (peak_counts(i)) {
      if (is_negative(sim.peak(i))) return kFailure;
      ++counted;
      const double F = obs_peak[static_cast<std::size_t>(i)];
      rows.F.push_back(F);
      rows.E.push_back(F - sim.peak(i));
    }
    if (vol_counts(i)) {
      if (is_negative(sim.volume(i))) return kFailure;
      ++counted;
    }
  }
  if (counted == 0 || rows.F.empty()) return -1.0;
  // The logarithms need positive observed peaks, and S = ln F / m a non-zero mean.
  double sum = 0.0;
  for (const double F : rows.F) {
    if (F <= 0.0) return kFailure;
    sum += std::log(F);
  }
  rows.m = sum / static_cast<double>(rows.F.size());
  // A single observed peak of 1 has logarithm 0 and ends here, since S would divide by zero.
  if (rows.m == 0.0) return kFailure;
  for (const double F : rows.F) rows.S.push_back(std::log(F) / rows.m);
  return minimize_hmle(rows);
}

// The result is the root of the summed squares, with no division by the number of rows: a peak
// error of 3 and a scaled volume error of 4 give 5. The sign test comes before the weight test, so
// an unreached event fails the run even at weight 0, unlike in compute_cost.
double observed_data::compute_weighted_rmse(const simulated_events& sim) {
  if (sim.missing()) return kFailure;
  compute_ratio();
  double sum = 0.0;
  for (int64_t i = 1; i <= count; ++i) {
    const auto row = static_cast<std::size_t>(i);
    if (is_negative(sim.peak(i))) return kFailure;
    if (peak_counts(i)) sum += (sim.peak(i) - obs_peak[row]) * (sim.peak(i) - obs_peak[row]);
    if (is_negative(sim.volume(i))) return kFailure;
    if (vol_counts(i)) {
      const double d = (sim.volume(i) - obs_vol[row]) * ratio;
      sum += d * d;
    }
  }
  return std::sqrt(sum);
}

double observed_data::compute_weighted_logerr(const simulated_events& sim) {
  if (sim.missing()) return kFailure;
  compute_ratio();
  log_error = 0.0;
  for (int64_t i = 1; i <= count; ++i) {
    const auto row = static_cast<std::size_t>(i);
    if (is_negative(sim.peak(i))) return kFailure;
    if (peak_counts(i)) log_error += std::fabs(std::log(sim.peak(i)) - std::log(obs_peak[row]));
    if (is_negative(sim.volume(i))) return kFailure;
    if (vol_counts(i)) {
      // A positive ratio cancels out in the difference: a simulated 20 against an observed 10 adds
      // ln 2, about 0.693, at any scale.
      log_error += std::fabs(std::log(ratio * sim.volume(i)) - std::log(ratio * obs_vol[row]));
    }
  }
  return log_error;
}

// Stops at the first unreached event and returns the largest counted peak before it, or kNoLargest
// if there was none. get_max_vol does the same for volumes.
double observed_data::get_max_peak(const simulated_events& sim) const {
  double largest = kNoLargest;
  if (sim.missing()) return largest;
  for (int64_t i = 1; i <= count; ++i) {
    if (is_negative(sim.peak(i))) return largest;
    if (peak_counts(i)) largest = std::fmax(largest, sim.peak(i));
  }
  return largest;
}

double observed_data::get_max_vol(const simulated_events& sim) const {
  double largest = kNoLargest;
  if (sim.missing()) return largest;
  for (int64_t i = 1; i <= count; ++i) {
    if (is_negative(sim.volume(i))) return largest;
    if (vol_counts(i)) largest = std::fmax(largest, sim.volume(i));
  }
  return largest;
}

// Sums weighted relative errors: a simulated 12 against an observed 10 with weight 0.5 adds 0.5 *
// 0.2 = 0.1. An observed value of 0 cannot be a divisor, so the plain difference is used. The log
// shows the difference before this division, and a run that fails midway leaves its earlier rows
// there.
double observed_data::compute_cost(const simulated_events& sim, int64_t run) {
  if (sim.missing()) return kFailure;
  gFILE log;  // no layer: the name is used as it stands
  log.open(c_format("%ld_cost.out", run).c_str(), "a");
  double total = 0.0;
  int64_t points = 0;
  for (int64_t i = 1; i <= count; ++i) {
    const auto row = static_cast<std::size_t>(i);
    if (peak_counts(i)) {
      if (is_negative(sim.peak(i))) return kFailure;
      ++points;
      double d = sim.peak(i) - obs_peak[row];
      c_fprintf(log, "p:%lf, %lf  ", sim.peak(i), d);
      if (obs_peak[row] > 1e-16) d /= obs_peak[row];
      total += std::fabs(peak_weight[row] * d);
    }
    if (vol_counts(i)) {
      if (is_negative(sim.volume(i))) return kFailure;
      ++points;
      double d = sim.volume(i) - obs_vol[row];
      c_fprintf(log, "v:%lf, %lf  \n", sim.volume(i), d);
      if (obs_vol[row] > 0.0) d /= obs_vol[row];
      total += std::fabs(vol_weight[row] * d);
    }
  }
  // With nothing counted the cost is -1, which sets it apart from a perfect fit of 0.
  if (points == 0) return -1.0;
  c_fprintf(log, "Total Points: %ld\ncost: %lf\n", points, total);
  // write_dashes and fputc need an open stream, so both are skipped when the log could not be
  // opened.
  if (log != nullptr) {
    write_dashes(log, 79);
    std::fputc('\n', log);
  }
  return total;
}

// Lists all rows, including those of zero weight, and shows -1 for unreached events. Differences
// are observed minus simulated, the opposite sign to the cost log.
void observed_data::write_comparison_log(const simulated_events& sim, int64_t run) const {
  gFILE log;  // no layer: the name is used as it stands
  if (!log.open(c_format("%ld_obs.log", run).c_str(), "a")) return;
  write_dashes(log, 55);
  c_fprintf(log,
            "Event\tWeight\tObs Peak   \tSim Peak    \tDiff        \tWeight\tObs Vol     \tSim "
            "Vol     \tDiff\n");
  for (int64_t i = 1; i <= count; ++i) {
    const auto row = static_cast<std::size_t>(i);
    const double ps = sim.peak(i);
    const double vs = sim.volume(i);
    c_fprintf(
        log, "%-5d\t%-6.2lf\t%-12.2lf\t%-12.2lf\t%-12.2lf\t%-6.2lf\t%-12.2lf\t%-12.2lf\t%-12.2lf\n",
        i, peak_weight[row], obs_peak[row], ps, obs_peak[row] - ps, vol_weight[row], obs_vol[row],
        vs, obs_vol[row] - vs);
  }
  c_fprintf(log, "\n\n");
}

double observed_data::compute_results(const simulated_events& sim, int64_t run, int64_t n,
                                      const double* values) {
  HMLE = compute_weighted_hmle(sim);
  RMSE = compute_weighted_rmse(sim);
  cost = compute_cost(sim, run);
  max_peak = get_max_peak(sim);
  max_vol = get_max_vol(sim);
  log_error = compute_weighted_logerr(sim);
  // Must follow the scores above, as the record takes their values from the members. Failed runs
  // are recorded as well.
  records.add_log(cost, HMLE, RMSE, log_error, max_peak, max_vol, values, n);
  write_comparison_log(sim, run);
  return cost;
}

void observed_data::print_results(int64_t process, int64_t partition, int64_t partition_rank,
                                  int64_t passed_on, int64_t partition_count, int64_t runs,
                                  int64_t runs_per_partition) {
  if (partition_rank == 0) {
    records.aggregate_across_partitions(partition, partition_rank, passed_on, partition_count, runs,
                                        runs_per_partition);
  }
  if (process == 0) records.print(R_ALL, "results_all.out");
  // Empties the records on any process, even one that printed nothing, so the next call covers
  // only runs scored after this one.
  reset_log();
}
