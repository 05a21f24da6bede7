/*
 * Searches along an upgrade direction for the factor at which phi meets a target midway between
 * two limits, while the prediction is kept as good as possible. next() takes one finished step,
 * stores it, and answers with another factor or a reason to stop. It first expands or reverses the
 * step by the first-step and later-step rules; once bracket_rule has proposed a factor, that rule
 * handles all further steps. The flags and the remembered pair carry over between calls, so an
 * object serves one search, with its steps given in order. chosen() then picks the step to keep.
 */
#include "predictive_line_search.h"

#include <cmath>
#include <limits>

namespace kald {

namespace {

// The single-precision 0.1 widened to double is slightly above 0.1, so writing 0.1 here would
// shift the settling limits.
constexpr double single_tenth = static_cast<double>(0.1f);

LineSearchNext ended(LineSearchExit exit) { return {exit, 0.0}; }

}  // namespace

// The starting point is stored as step 0 with factor 0, so next() can count on a previous step
// from its first call.
PredictiveLineSearch::PredictiveLineSearch(const LineSearchSettings& settings, double phi0,
                                           double prediction0)
    : s_(settings), target_((settings.pd0 + settings.pd1) / 2.0) {
  steps_.push_back({phi0, prediction0, 0.0});
}

// Puts the previous search's last factor midway, in ratio, between the first two trials: for 2 and
// a multiplier of 4 the search starts at 1, and one multiplication gives 4. Without a usable
// previous factor the configured one is used.
double PredictiveLineSearch::first_factor(double initschfac, double mulschfac,
                                          bool previous_settled, double previous_last_factor) {
  if (previous_settled && previous_last_factor > 0.0 && mulschfac > 1.0)
    return previous_last_factor / std::sqrt(mulschfac);
  return initschfac;
}

// The references are taken after the push, since growing the vector may move its elements. k is
// also the number of steps tried, as index 0 is the start.
LineSearchNext PredictiveLineSearch::next(const LineSearchStep& step) {
  steps_.push_back(step);
  const std::size_t k = steps_.size() - 1;
  const LineSearchStep& now = steps_[k];
  const LineSearchStep& before = steps_[k - 1];
  if (parabola_) {
    // Counts, over the whole parabola phase and not only in a row, the steps that came no nearer
    // to the target; the sixth ends the search.
    if (std::abs(target_ - now.phi) >= std::abs(target_ - before.phi)) ++no_progress_;
    if (no_progress_ > 5) return ended(LineSearchExit::not_settled);
  }
  const double change = std::abs(now.prediction - before.prediction);
  const double mean = std::abs(now.prediction + before.prediction) / 2.0;
  // With relpredstp 0.05 and predictions 100 and 100.4, the change 0.4 is under 0.1 * 0.05 * 100.2
  // = 0.501, so the search has settled. A mean of 0 makes the relative test useless and leaves the
  // absolute one. From the third step on, a phi just above the target but within pd1 is enough.
  if ((mean != 0.0 && change <= single_tenth * s_.relpredstp * mean) ||
      change <= single_tenth * s_.abspredstp ||
      (k >= 3 && target_ < now.phi && now.phi <= s_.pd1)) {
    return ended(LineSearchExit::settled);
  }
  LineSearchNext out =
      parabola_ ? bracket_rule() : (k == 1 ? first_step_rule() : later_step_rule());
  if (out.exit == LineSearchExit::go_on && !std::isfinite(out.factor))
    out = ended(LineSearchExit::not_settled);
  // Checked after the settling test, so the last permitted step can still count as settled.
  if (out.exit == LineSearchExit::go_on && static_cast<std::int32_t>(k) >= s_.nsearch)
    out = ended(LineSearchExit::not_settled);
  return out;
}

LineSearchNext PredictiveLineSearch::first_step_rule() {
  const LineSearchStep& s0 = steps_[0];
  const LineSearchStep& s1 = steps_[1];
  const double t = target_;
  if (s0.phi > t) {
    // Phi rises along the direction, so the line through both points is followed backwards. With
    // phi 10 at factor 0, 12 at factor 1 and target 8, the next factor is 1 * (8 - 10) / (12 - 10)
    // = -1.
    if (s1.phi > s0.phi) {
      backward_ = true;
      return go(s1.factor * (t - s0.phi) / (s1.phi - s0.phi));
    }
    if (s1.phi == s0.phi) return ended(LineSearchExit::not_settled);
    if (s1.phi > t) return go(s1.factor * s_.mulschfac);
    // The target has been passed, but while the prediction still improves the search goes on
    // before it brackets.
    if (better(s1.prediction, s0.prediction)) {
      improving_ = true;
      return go(s1.factor * s_.mulschfac);
    }
    return bracket_rule();
  }
  // From a start at or below the target, phi may grow until it crosses; a prediction that gets
  // worse before that ends the search.
  if (s1.phi > s0.phi && s1.phi >= t) return bracket_rule();
  if (better(s0.prediction, s1.prediction)) return ended(LineSearchExit::not_settled);
  return go(s1.factor * s_.mulschfac);
}

LineSearchNext PredictiveLineSearch::later_step_rule() {
  const std::size_t k = steps_.size() - 1;
  const LineSearchStep& now = steps_[k];
  const LineSearchStep& before = steps_[k - 1];
  const double t = target_;
  if (backward_) {
    if (now.phi <= t) return bracket_rule();
    // Equal phis leave the secant undefined.
    if (before.phi == now.phi) return ended(LineSearchExit::not_settled);
    // Secant through the last two steps: with phi 12 at factor 1, 9 at factor -1 and target 8, the
    // next factor is -1 - 2/3, about -1.67.
    return go(now.factor + (t - now.phi) / (before.phi - now.phi) * (before.factor - now.factor));
  }
  if (steps_[0].phi <= t) {
    if (better(before.prediction, now.prediction)) return ended(LineSearchExit::not_settled);
    if (now.phi >= t) return bracket_rule();
    return go(now.factor * s_.mulschfac);
  }
  if (!improving_) {
    if (now.phi <= t && better(now.prediction, before.prediction)) {
      improving_ = true;
      return go(now.factor * s_.mulschfac);
    }
    if (now.phi <= t) return bracket_rule();
    // Still above the target and rising again: larger factors lead away from it.
    if (now.phi > before.phi) return ended(LineSearchExit::not_settled);
    return go(now.factor * s_.mulschfac);
  }
  if (now.phi > t || !better(now.prediction, before.prediction)) return bracket_rule();
  return go(now.factor * s_.mulschfac);
}

// Picks two steps on either side of the target and solves for phi = target, by a straight line
// after one step and by a parabola after more. Every way of failing to get a new factor ends the
// search as not settled.
LineSearchNext PredictiveLineSearch::bracket_rule() {
  const std::size_t k = steps_.size() - 1;
  const double t = target_;
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  // The pair: a step at or above T next (in factor order) to one at or below it.
  std::size_t high = none, low = none;
  for (std::size_t i = 0; i <= k; ++i) {
    if (steps_[i].phi < t) continue;
    std::size_t lower = none, upper = none;
    for (std::size_t j = 0; j <= k; ++j) {
      if (j == i) continue;
      const double f = steps_[j].factor;
      // Finds the nearest neighbours in factor order, since steps are stored in the order they
      // were run. The lower neighbour is preferred as partner when both qualify.
      if (f <= steps_[i].factor && (lower == none || f > steps_[lower].factor)) lower = j;
      if (f > steps_[i].factor && (upper == none || f < steps_[upper].factor)) upper = j;
    }
    std::size_t partner = none;
    if (lower != none && steps_[lower].phi <= t) {
      partner = lower;
    } else if (upper != none && steps_[upper].phi <= t) {
      partner = upper;
    }
    if (partner == none) continue;
    // Among several crossings, the one whose upper step has the best prediction is kept; on a tie
    // the later step wins.
    if (high == none || !better(steps_[high].prediction, steps_[i].prediction)) {
      high = i;
      low = partner;
    }
  }
  // With no adjacent crossing, falls back to the first step at or above the target and the last
  // one at or below it.
  if (high == none) {
    for (std::size_t i = 0; i <= k && high == none; ++i) {
      if (steps_[i].phi >= t) high = i;
    }
    for (std::size_t j = 0; j <= k; ++j) {
      if (j != high && steps_[j].phi <= t) low = j;
    }
    if (high == none || low == none) return ended(LineSearchExit::not_settled);
  }
  // The same pair again, in either order, means the last step did not narrow the bracket.
  if (have_pair_ &&
      ((pair_[0] == high && pair_[1] == low) || (pair_[0] == low && pair_[1] == high)))
    return ended(LineSearchExit::not_settled);
  const LineSearchStep& hi = steps_[high];
  const LineSearchStep& lo = steps_[low];
  double factor = 0.0;
  std::size_t third = none;
  if (k == 1) {
    if (hi.phi == lo.phi) return ended(LineSearchExit::not_settled);
    // With phi 8 at factor 0, 12 at factor 2 and target 9, this gives 2 * (9 - 8) / (12 - 8) =
    // 0.5.
    factor = lo.factor + (hi.factor - lo.factor) * (t - lo.phi) / (hi.phi - lo.phi);
  } else {
    double nearest = 0.0;
    for (std::size_t j = 0; j <= k; ++j) {
      if (j == high || j == low) continue;
      const double dist =
          std::min(std::abs(steps_[j].factor - hi.factor), std::abs(steps_[j].factor - lo.factor));
      if (third == none || dist < nearest) {
        third = j;
        nearest = dist;
      }
    }
    if (third == none) return ended(LineSearchExit::not_settled);
    // The parabola phi = a f^2 + b f + c through the three points.
    const double x1 = hi.factor, x2 = lo.factor, x3 = steps_[third].factor;
    const double y1 = hi.phi, y2 = lo.phi, y3 = steps_[third].phi;
    const double den = (x1 - x2) * (x1 - x3) * (x2 - x3);
    // Two equal factors leave the parabola undefined.
    if (den == 0.0) return ended(LineSearchExit::not_settled);
    const double a = (x3 * (y2 - y1) + x2 * (y1 - y3) + x1 * (y3 - y2)) / den;
    const double b = (x3 * x3 * (y1 - y2) + x2 * x2 * (y3 - y1) + x1 * x1 * (y2 - y3)) / den;
    const double c =
        (x2 * x3 * (x2 - x3) * y1 + x3 * x1 * (x3 - x1) * y2 + x1 * x2 * (x1 - x2) * y3) / den;
    const double disc = b * b - 4.0 * a * (c - t);
    // Must come before the roots: a = 0 would divide by zero, and a negative discriminant means
    // the parabola never reaches the target. For phi 4, 1, 0 at factors 0, 1, 2 and target 2.25, a
    // = 1, b = -4 and c = 4 give the roots 3.5 and 0.5, and only 0.5 lies in the range tried.
    if (a == 0.0 || disc < 0.0) return ended(LineSearchExit::not_settled);
    const double r1 = (-b + std::sqrt(disc)) / (2.0 * a);
    const double r2 = (-b - std::sqrt(disc)) / (2.0 * a);
    double fmin = steps_[0].factor, fmax = steps_[0].factor;
    for (const LineSearchStep& st : steps_) {
      fmin = std::min(fmin, st.factor);
      fmax = std::max(fmax, st.factor);
    }
    const bool in1 = r1 >= fmin && r1 <= fmax;
    const bool in2 = r2 >= fmin && r2 <= fmax;
    if (in1 != in2) {
      factor = in1 ? r1 : r2;
    } else if (in1) {
      // Both roots lie in the tried range, so the one towards the pair's step with the better
      // prediction is taken.
      const LineSearchStep* side = nullptr;
      if (better(hi.prediction, lo.prediction)) {
        side = &hi;
      } else if (better(lo.prediction, hi.prediction)) {
        side = &lo;
      } else {
        side = s_.maximise ? &hi : &lo;
      }
      const LineSearchStep* other = side == &hi ? &lo : &hi;
      factor = side->factor < other->factor ? std::min(r1, r2) : std::max(r1, r2);
    } else {
      // Neither root lies in the tried range: the one nearer to the latest factor means the
      // smaller move.
      const double fk = steps_[k].factor;
      factor = std::abs(r1 - fk) < std::abs(r2 - fk) ? r1 : r2;
    }
  }
  // Running one of these factors again would give no new point.
  if (factor == hi.factor || factor == lo.factor ||
      (third != none && factor == steps_[third].factor))
    return ended(LineSearchExit::not_settled);
  have_pair_ = true;
  pair_[0] = high;
  pair_[1] = low;
  parabola_ = true;
  return go(factor);
}

// The limit here is pd1, not the target, so steps slightly above the target still qualify. Index 0
// doubles as "none found yet": the start is returned only if no step was tried. When every step
// exceeds pd1, the one with the lowest phi is taken, whatever its prediction.
std::size_t PredictiveLineSearch::chosen() const {
  std::size_t best = 0;
  for (std::size_t i = 1; i < steps_.size(); ++i) {
    if (steps_[i].phi > s_.pd1) continue;
    if (best == 0 || better(steps_[i].prediction, steps_[best].prediction)) best = i;
  }
  if (best != 0) return best;
  best = steps_.size() > 1 ? 1 : 0;
  for (std::size_t i = 2; i < steps_.size(); ++i) {
    if (steps_[i].phi < steps_[best].phi) best = i;
  }
  return best;
}

}  // namespace kald
