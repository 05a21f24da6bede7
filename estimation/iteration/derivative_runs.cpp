/*
 * Forms one parameter's derivative column in two phases: phase 1 stores the varied parameter sets
 * in a register, and the later phase reads them back with their model outputs and takes the
 * differences. The entry function chooses the method and the increment, while a small call object
 * forms, rounds and stores or retrieves each point. Both phases must visit the same points in the
 * same order and start from the same run number, because that number alone links a set to its
 * outputs. The column array receives the outputs of each run in turn, so earlier outputs are moved
 * to work arrays first. A failure sets ifail, and done becomes 1 only once a column is complete.
 */
#include "derivative_runs.h"

#include <algorithm>
#include <cmath>

#include "increment_rounding.h"
#include "numbered_messages.h"
#include "run_manager_state.h"

namespace kald {

namespace {

// Constants of the increment limits, held at single precision.
const double range_divisor = static_cast<double>(3.21f);
// Slightly smaller than the divisor above, so enlargement may go just past the first cap: a range
// of 32.1 gives a cap of about 10 and room of about 10.03. Both exceed 3, which leaves space for a
// central point two increments away on one side.
const double enlarge_divisor = static_cast<double>(3.2f);
constexpr double ln10 = 2.302585092994046;
// Outputs below this value mark a failed run.
constexpr double failed_output = -1e300;
constexpr int max_enlargements = 6;

enum class method { forward, central, five_point };
// The values are those of INCTYP, which is compared with them directly.
enum increment_type { relative = 1, absolute = 2, rel_to_max = 3 };

// One call's view of the arguments that every point needs.
struct derivative_call {
  // The members are mostly references to the caller's arguments, so the object must not outlive
  // the call, and setting ifail here sets the caller's.
  int& ifail;
  int last_only;
  int ipar;
  int npar;
  int nobs;
  int precis;
  int nopnt;
  const KaldArray<double>& pval;
  const KaldArray<std::int32_t>& itrans;
  const KaldArray<double>& scale;
  const KaldArray<double>& offset;
  KaldArray<double>& parset;
  const KaldArray<std::int32_t>& tplwidth;
  KaldArray<Text23>& tplword;
  const KaldArray<Text12>& apar;
  KaldArray<double>& column;
  std::span<char> cline;
  int& run_counter;
  int phase;
  KaldArray<std::int32_t>& run_codes;
  run_register& parameter_register;
  run_register& observation_register;

  // Returns false so that a helper can report and leave in one statement.
  bool fail(int message) {
    stperr_(message, 1, apar(ipar).trimmed(), 0, "", cline);
    ifail = 1;
    return false;
  }

  // The set of a point: `ipar` moved to x, its tied parameters in proportion.
  void form_set(double x) {
    const double p0 = pval(ipar);
    // Each point starts again from the unvaried values, so rounding done to the previous point's
    // set does not carry over.
    for (int j = 1; j <= npar; ++j) parset(j) = pval(j);
    parset(ipar) = x;
    // A tie to a parameter of value 0 has no proportion to keep.
    if (p0 == 0.0) return;
    for (int j = 1; j <= npar; ++j) {
      // A tie is stored as the negated number of the parent parameter. With the parent moved from
      // 2 to 2.2, a tied value of 6 becomes 6.6.
      if (itrans(j) == -ipar) parset(j) = pval(j) * x / p0;
    }
  }

  // Rounds the set through the template fields; `vanished` when the point's change is lost.
  bool round_set(int point, double comparison, bool& vanished) {
    int izero = 0;
    zinctest_(ifail, izero, npar, precis, nopnt, tplwidth, ipar, parset, pval, scale, offset,
              tplword, apar, cline, point, comparison);
    if (ifail != 0) return false;
    vanished = izero == 1;
    return true;
  }

  // Stores (phase 1) or reads back (phase 2) the set under the next run number; in phase 2 the
  // point becomes the retrieved value and `column` receives the run's outputs.
  bool handle_run(int code, double& point) {
    // Advances in both phases, also for runs that then fail, which keeps the numbering in step
    // with the points.
    ++run_counter;
    const int run = run_counter;
    if (phase == 1) {
      store_parallel_register_(ifail, npar, parameter_register, run, parset,
                               kalddata.parregfile.view());
      if (ifail != 0) return false;
      set_run_attributes(run);
      // Run numbers outside the table's bounds are skipped, not treated as errors.
      if (run_codes.contains(run)) run_codes(run) = code;
      return true;
    }
    retrieve_parallel_register_(ifail, npar, parameter_register, run, parset,
                                kalddata.parregfile.view());
    if (ifail != 0) return false;
    retrieve_parallel_register_(ifail, nobs, observation_register, run, column,
                                kalddata.obsregfile.view());
    if (ifail != 0) return false;
    // The difference must use the value held in the register, which may differ from the one
    // computed again in this phase.
    point = parset(ipar);
    return true;
  }

  // A derivative command of 0 counts as command 1. The reference flag is raised only when IREFOBS
  // is on and there are fewer than two commands. The run reason records which parameter the run is
  // for.
  void set_run_attributes(int run) const {
    const std::int32_t command = kalddata.dercom.contains(ipar) ? kalddata.dercom(ipar) : 0;
    std::int32_t reref = 0;
    if (kalddata.irefobs != 0) reref = kalddata.numcom < 2 ? 1 : 0;
    if (qorkald.runcom.contains(run)) qorkald.runcom(run) = command == 0 ? 1 : command;
    if (qorkald.irefobs_runcom.contains(run)) qorkald.irefobs_runcom(run) = reref;
    if (qorkald.run_reason.contains(run)) qorkald.run_reason(run) = ipar;
  }

  // Rows that a forward or central column is formed for.
  int first_row() const { return last_only == 1 ? nobs : 1; }
};

// Codes 1 and 4 start with forward differences and change to central or five-point once
// current_method is 3. Codes 3 and 5 fix the method, and other codes mean forward.
method choose_method(int forcen, int current_method) {
  switch (forcen) {
    case 1:
      return current_method == 3 ? method::central : method::forward;
    case 3:
      return method::central;
    case 4:
      return current_method == 3 ? method::five_point : method::forward;
    case 5:
      return method::five_point;
    default:
      return method::forward;
  }
}

// Largest magnitude among the values of the group's parameters.
double group_maximum(const KaldArray<double>& pval, const KaldArray<std::int32_t>& ipargp, int npar,
                     int group) {
  double m = 0.0;
  for (int j = 1; j <= npar; ++j) {
    // Membership alone counts, so fixed and tied parameters of the group contribute as well.
    if (ipargp(j) == group) m = std::max(m, std::abs(pval(j)));
  }
  return m;
}

// The increment h from the factor f and the lower limit L; 0 when a failure message is due
// (`message` set).
double increment(int type, double f, double p0, double m, bool has_lower, double lower,
                 bool log_transformed, int& message) {
  message = 0;
  // A logarithm needs a positive value, so this is tested before a lower limit could hide the
  // problem.
  if (type == relative && log_transformed && p0 <= 0.0) {
    message = 102;
    return 0.0;
  }
  double h = 0.0;
  if (type == relative) {
    h = std::abs(f * p0);
  } else if (type == absolute) {
    h = f;
  } else {
    h = std::abs(f * m);
  }
  // The lower limit can only raise the increment: a factor of 0.01 on a value of 50 gives 0.5, and
  // a lower limit of 1 makes it 1.
  if (has_lower) h = std::max(h, lower);
  // A relative increment of a zero value would be zero, so the lower limit is the only usable
  // increment; without one the call fails. The group maximum below is treated alike.
  if (type == relative && p0 == 0.0) {
    if (has_lower) return lower;
    message = 103;
    return 0.0;
  }
  if (type == rel_to_max && m == 0.0) {
    if (has_lower) return lower;
    message = 101;
    return 0.0;
  }
  return h;
}

bool outside(double x, double lower, double upper) { return x > upper || x < lower; }

// Slope at x0 of the least-squares straight line through three points.
double best_fit_slope(double xa, double ya, double xb, double yb, double xc, double yc) {
  // Centring on the means gives the slope without the intercept: the points (0,0), (1,1) and (2,4)
  // give 4 / 2 = 2. The divisor is zero only when the three x values coincide.
  const double xm = (xa + xb + xc) / 3.0;
  const double ym = (ya + yb + yc) / 3.0;
  const double sxy = (xa - xm) * (ya - ym) + (xb - xm) * (yb - ym) + (xc - xm) * (yc - ym);
  const double sxx = (xa - xm) * (xa - xm) + (xb - xm) * (xb - xm) + (xc - xm) * (xc - xm);
  return sxy / sxx;
}

}  // namespace

void derclc_(int& ifail, int last_only, int current_method, int ipar, int npar, int nobs,
             int precis, int nopnt, const KaldArray<double>& pval, const KaldArray<double>& parlbnd,
             const KaldArray<double>& parubnd, const KaldArray<std::int32_t>& itrans,
             const KaldArray<double>& scale, const KaldArray<double>& offset,
             const KaldArray<std::int32_t>& ipargp, KaldArray<double>& parset,
             const KaldArray<std::int32_t>& tplwidth, KaldArray<Text23>& tplword,
             const KaldArray<Text12>& apar, const KaldArray<std::int32_t>& lower_limit_flags,
             const KaldArray<double>& base_outputs, KaldArray<double>& column,
             KaldArray<double>& work, std::span<char> cline, int& run_counter, int phase,
             KaldArray<std::int32_t>& run_codes, int& done, KaldArray<double>& previous_column,
             std::int32_t& split_switch, run_register& parameter_register,
             run_register& observation_register) {
  ifail = 0;
  // The values are matched to the members by position, so a new member must be added at the same
  // place in both lists.
  derivative_call call{ifail,
                       last_only,
                       ipar,
                       npar,
                       nobs,
                       precis,
                       nopnt,
                       pval,
                       itrans,
                       scale,
                       offset,
                       parset,
                       tplwidth,
                       tplword,
                       apar,
                       column,
                       cline,
                       run_counter,
                       phase,
                       run_codes,
                       parameter_register,
                       observation_register};
  const KaldData& d = kalddata;
  const int g = ipargp(ipar);
  const method how = choose_method(d.forcen(g), current_method);
  // The switch is the caller's variable, so splitting is turned off there too.
  if (how == method::five_point) split_switch = 0;
  const bool splitting = split_switch > 0 && d.splitthresh(g) > 0.0;
  if (splitting && d.splitaction(g) == 3) {
    // The column on entry is kept before any run overwrites it, because split action 3 puts it
    // back.
    for (int j = 1; j <= nobs; ++j) previous_column(j) = column(j);
  }

  const double p0 = pval(ipar);
  const double lb = parlbnd(ipar);
  const double ub = parubnd(ipar);
  const bool log_transformed = itrans(ipar) == 1;
  // Turns a slope in the value into a slope in its base-10 logarithm: at a value of 2 the factor
  // is about 4.605.
  const double log_factor = log_transformed ? p0 * ln10 : 1.0;
  const int type = d.inctyp(g);
  const bool has_lower = lower_limit_flags(g) == 1;
  const double m = type == rel_to_max ? group_maximum(pval, ipargp, npar, g) : 0.0;
  const double range = ub - lb;
  int message = 0;

  if (how == method::five_point) {
    const double h =
        increment(type, d.derinc(g), p0, m, has_lower, d.derinclb(g), log_transformed, message);
    if (message != 0) return (void)call.fail(message);
    const double mul = d.derincmul(g);
    // The points lie half and one and a half steps either side: a value of 10 with a step of 2
    // gives 11, 9, 13 and 7.
    double x[5] = {0.0, p0 + mul * h / 2.0, p0 - mul * h / 2.0, p0 + 3.0 * mul * h / 2.0,
                   p0 - 3.0 * mul * h / 2.0};
    bool respace = false;
    if (x[3] > ub) {
      x[3] = ub;
      x[4] = std::max(x[4], lb);
      respace = true;
    } else if (x[4] < lb) {
      x[4] = lb;
      respace = true;
    }
    if (respace) {
      // When an outer point meets a bound, the four points are spread evenly again. With an upper
      // bound of 12 in the example above, 12 and 7 stay as the outer points and the inner ones
      // become about 10.33 and 8.67.
      const double third = (x[3] - x[4]) / 3.0;
      x[2] = x[4] + third;
      x[1] = x[2] + third;
    }
    // Sign and offset tell the four runs apart: parameter 7 gives 7, -7, 10007 and -10007.
    const int codes[5] = {0, ipar, -ipar, ipar + 10000, -(10000 + ipar)};
    const bool forgive = d.derforgive != 0;
    for (int point = 1; point <= 4; ++point) {
      call.form_set(x[point]);
      if (!call.handle_run(codes[point], x[point])) return;
      if (phase == 1) continue;
      // Three arrays serve four runs: the inner pair is reduced to its difference at point 2, the
      // third run is set aside, and the fourth stays in the column.
      for (int j = 1; j <= nobs; ++j) {
        if (point == 1) {
          work(j) = column(j);
        } else if (point == 2) {
          const bool lost = forgive && (work(j) < failed_output || column(j) < failed_output);
          // The marker lies below the failure limit, so the final loop still recognises the lost
          // pair after the subtraction.
          work(j) = lost ? -1.1e300 : work(j) - column(j);
        } else if (point == 3) {
          previous_column(j) = column(j);
        }
      }
    }
    if (phase == 1) return;
    const double e = x[1] - x[2];
    if (e == 0.0) return (void)call.fail(105);
    // Ratio of outer to inner spacing, 3 for evenly spaced points.
    const double r = (x[3] - x[4]) / e;
    if (r == 0.0) return (void)call.fail(105);
    double a = 0.0;
    double b = 0.0;
    if (d.dermthd(g) == 4) {
      // Weights of a least-squares line through the four points: a ratio of 3 and an inner spacing
      // of 2 give 0.15 for the outer difference and 0.05 for the inner.
      a = r / (e * (r * r + 1.0));
      b = 1.0 / (e * (r * r + 1.0));
    } else {
      // Weights that cancel the cubic term about the midpoint. With a ratio of 3 and an inner
      // spacing of 2 they are -1/48 and 9/16; a straight line of slope 1 then gives 1.125 - 0.125
      // = 1.
      a = -1.0 / (e * r * (r * r - 1.0));
      b = r * r / ((r * r - 1.0) * e);
    }
    for (int j = 1; j <= nobs; ++j) {
      const double y3 = previous_column(j);
      const double y4 = column(j);
      if (forgive && (work(j) < failed_output || y3 < failed_output || y4 < failed_output)) {
        column(j) = 0.0;
        continue;
      }
      column(j) = (work(j) * b + (y3 - y4) * a) * log_factor;
    }
    done = 1;
    return;
  }

  // Forward and central differences.
  const bool central = how == method::central;
  const double cap = range / range_divisor;
  const double room = range / enlarge_divisor;
  const double step = d.derinc(g) * (central ? d.derincmul(g) : 1.0);
  double f = step;
  if (type == relative) {
    // The factor is reduced, not the increment, because the loop below computes the increment anew
    // from it. A step of 0.5 on a value of 100 with a cap of 10 becomes a factor of 0.1.
    if (std::abs(step * p0) > cap) f = std::abs(cap / p0);
  } else if (type == absolute) {
    f = std::min(step, cap);
  } else if (std::abs(step * m) > cap) {
    f = std::abs(cap / m);
  }
  // The lower limit is capped too, otherwise it would raise the increment past the cap again.
  double lower = has_lower ? std::min(d.derinclb(g), cap) : 0.0;

  // Shared by both points of a central difference, so six enlargements are the total for the
  // parameter.
  int enlargements = 0;
  double h = 0.0;
  double x1 = 0.0;
  bool reversed = false;
  while (true) {
    h = increment(type, f, p0, m, has_lower, lower, log_transformed, message);
    if (message != 0) return (void)call.fail(message);
    x1 = p0 + h;
    reversed = x1 > ub;
    // The first point goes upwards unless that crosses the upper bound: with a bound of 10, a
    // value of 9.8 and an increment of 0.5, the point is 9.3 instead of 10.3.
    if (reversed) x1 = p0 - h;
    if (outside(x1, lb, ub)) return (void)call.fail(106);
    call.form_set(x1);
    bool vanished = x1 == p0;
    bool rounded_away = false;
    // A narrow template field can round the change away, and the model would then see no
    // difference. The loop enlarges the increment until the written value changes.
    if (!call.round_set(1, x1, rounded_away)) return;
    if (!vanished && !rounded_away) break;
    if (++enlargements > max_enlargements) return (void)call.fail(105);
    if (2.0 * h <= room) {
      f *= 2.0;
      // Where the lower limit governs the increment, doubling the factor alone might change
      // nothing, so both grow while there is room.
      if (2.0 * lower <= room) lower *= 2.0;
    } else if (has_lower && 2.0 * lower <= room) {
      lower *= 2.0;
    } else {
      return (void)call.fail(105);
    }
  }
  // Takes the value after rounding, since that is what the model run receives.
  x1 = parset(ipar);
  if (!call.handle_run(ipar, x1)) return;
  if (phase == 2) {
    // The second run will overwrite the column, so the first run's outputs move to the work array;
    // with last_only just the last row is needed.
    if (last_only == 1) {
      work(nobs) = column(nobs);
    } else {
      for (int j = 1; j <= nobs; ++j) work(j) = column(j);
    }
  }

  double x2 = 0.0;
  if (central) {
    const double rounded_first = parset(ipar);
    // In phase 2 `parset` now holds the retrieved set; the comparison uses the rounded point.
    while (true) {
      // The second point goes to the other side if the bounds allow. Otherwise both lie on one
      // side, at one and two increments: 9.3 and 8.8 for a value of 9.8 and an increment of 0.5
      // reversed at the upper bound.
      if (reversed) {
        x2 = p0 - 2.0 * h;
      } else {
        x2 = p0 - h;
        if (x2 < lb) x2 = p0 + 2.0 * h;
      }
      if (outside(x2, lb, ub)) return (void)call.fail(106);
      call.form_set(x2);
      bool vanished = x2 == p0;
      bool rounded_away = false;
      if (!call.round_set(2, rounded_first, rounded_away)) return;
      if (!vanished && !rounded_away) break;
      if (++enlargements > max_enlargements) return (void)call.fail(105);
      if (2.0 * h > room) return (void)call.fail(107);
      // Only the second point moves, because the first is already stored. The spacing may become
      // uneven, which the signed distances below allow for.
      h *= 2.0;
    }
    x2 = parset(ipar);
    if (!call.handle_run(-ipar, x2)) return;
  }
  if (phase == 1) return;

  const bool forgive = d.derforgive != 0;
  if (!central) {
    // Negative when the point was reversed; the output difference is taken in the same direction,
    // so the slope keeps its sign.
    const double dx = x1 - p0;
    if (dx == 0.0) return (void)call.fail(107);
    for (int j = call.first_row(); j <= nobs; ++j) {
      if (forgive && column(j) < failed_output) {
        column(j) = 0.0;
        continue;
      }
      column(j) = (column(j) - base_outputs(j)) / dx * log_factor;
    }
    done = 1;
    return;
  }

  // The distances are signed and d12 is their sum. With the first point above the value, all three
  // are negative and the signs cancel in the quotients.
  const double d1 = p0 - x1;
  const double d2 = x2 - p0;
  const double d12 = x2 - x1;
  if (d1 == 0.0 || d2 == 0.0 || d12 == 0.0) return (void)call.fail(107);
  const bool between = (x1 < p0 && p0 < x2) || (x2 < p0 && p0 < x1);
  const int dermthd = d.dermthd(g);
  for (int j = call.first_row(); j <= nobs; ++j) {
    const double y0 = base_outputs(j);
    const double y1 = work(j);
    const double y2 = column(j);
    if (y1 < failed_output || y2 < failed_output) {
      column(j) = 0.0;
      continue;
    }
    if (splitting) {
      const double s1 = (y0 - y1) / d1 * log_factor;
      // With the value between the points this is the slope on its second side; otherwise it is
      // the slope of the outer segment between the two points.
      const double s2 = (between ? (y2 - y0) / d2 : (y2 - y1) / d12) * log_factor;
      const double t = d.splitthresh(g);
      if (std::abs(s1) >= t || std::abs(s2) >= t) {
        const double a = std::min(std::abs(s1), std::abs(s2));
        // The difference is judged against the smaller slope: 2 and 3 differ by 0.5, which exceeds
        // a limit of 0.4. A slope near zero counts as a split at once, which avoids the division.
        if (a <= 1e-35 || std::abs(s2 - s1) / a > d.splitreldiff(g)) {
          const int action = d.splitaction(g);
          // Action 1 takes the flatter slope, 2 a zero derivative, and 3 the value the column had
          // on entry.
          if (action == 1) column(j) = std::abs(s1) <= std::abs(s2) ? s1 : s2;
          if (action == 2) column(j) = 0.0;
          if (action == 3) column(j) = previous_column(j);
          continue;
        }
      }
    }
    double slope = 0.0;
    // Slope at the current value of the parabola through the three points. Method 3 needs it when
    // both points lie on one side: for y = x*x + x at 0 with points -1 and -2 it gives the true
    // slope 1, where the chord below would give -2.
    if (dermthd == 1 || (dermthd == 3 && !between)) {
      slope = y2 * d1 / (d2 * d12) - (2.0 * p0 - x1 - x2) * y0 / (d1 * d2) - y1 * d2 / (d1 * d12);
    } else if (dermthd == 2) {
      slope = best_fit_slope(x1, y1, p0, y0, x2, y2);
    } else {
      slope = (y2 - y1) / d12;
    }
    column(j) = slope * log_factor;
  }
  done = 1;
}

}  // namespace kald
