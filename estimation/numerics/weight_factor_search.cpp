/*
 * Looks for the weight factor whose trial brings phim within tolerance of phimlim, stepping by
 * wffac until the target lies between two trials and then interpolating linearly. Search::run
 * calls the trial, stores its outcome in c_ and asks singular or judge for the next factor or the
 * result. move_on shifts c_ to p1_ and p1_ to p2_, so the rules see up to three points.
 * search_weight_factor starts a new Search with damping while the result sits at the upper bound.
 */
#include "weight_factor_search.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "program_stop.h"

namespace kald {

namespace {

constexpr double unset_phi = 1.0e300;
// Stored in phi of a singular trial, so that later rules can tell it from a point with real
// values.
constexpr double failure_marker = -1.0e300;

struct Point {
  double mu = 0.0;
  double phim = unset_phi;
  double phir = unset_phi;
  double phi = unset_phi;
  bool marked() const { return phi == failure_marker; }
};

// One search from mu0 with a fixed damping; the state of the rules of the bracketing and
// interpolation phases.
class Search {
 public:
  Search(const WeightSearchSettings& s, const weight_trial& trial, double lambda)
      : s_(s), trial_(trial), lambda_(lambda), tau_(s.wftol), h_(s.wftol / 2.0) {}

  WeightSearchResult run() {
    reset();
    double mu = s_.mu0;
    for (;;) {
      const WeightTrialResult t = trial_(mu, lambda_);
      ++result_.trials;
      std::optional<double> next;
      switch (t.outcome) {
        case WeightTrialOutcome::failure:
          return end(WeightSearchEnd::failed, mu);
        case WeightTrialOutcome::stop:
          return end(WeightSearchEnd::stopped, mu);
        case WeightTrialOutcome::previous_and_return:
          // Until a trial has moved the search on, p1_ still holds mu0, so a return at the first
          // trial gives the start factor.
          return end(WeightSearchEnd::returned, p1_.mu);
        case WeightTrialOutcome::previous_and_end:
          return end(WeightSearchEnd::found, p1_.mu);
        case WeightTrialOutcome::singular:
          c_ = Point{mu, unset_phi, unset_phi, failure_marker};
          ++result_.nsing;
          if (!singular(mu, next)) return end(WeightSearchEnd::found, final_);
          break;
        case WeightTrialOutcome::point:
          c_ = Point{mu, t.phim, t.phir, t.phi};
          if (!judge(mu, next)) return end(WeightSearchEnd::found, final_);
          break;
      }
      mu = *next;
    }
  }

 private:
  // restarted_ and the trial count survive a reset, so that the restart happens once and the
  // trials are counted in full.
  void reset() {
    p1_ = p2_ = Point{s_.mu0};
    j_ = 1;
    d_ = 0;
    interpolating_ = false;
    lookback_ = false;
    result_.nsing = 0;
    result_.instability = 0;
  }

  WeightSearchResult end(WeightSearchEnd how, double mu) {
    result_.end = how;
    result_.mu = mu;
    return result_;
  }

  // The helpers below return false when the search has its result in final_, else true with
  // the next factor to try in `next`.
  bool result(double mu) {
    final_ = mu;
    return false;
  }
  bool move_on(double mu, std::optional<double>& next) {
    p2_ = p1_;
    p1_ = c_;
    ++j_;
    next = mu;
    return true;
  }
  bool step_up(double mu, std::optional<double>& next) {
    const double up = mu * s_.wffac;
    // With wffac 1.3 a step from 8e9 gives 1.04e10. Past a wfmax of 1e10 the bound itself is the
    // result, without a trial there.
    if (up > s_.wfmax) return result(s_.wfmax);
    return move_on(up, next);
  }
  bool step_down(double mu, std::optional<double>& next) {
    const double down = mu / s_.wffac;
    d_ = -1;
    if (down < s_.wfmin) return result(s_.wfmin);
    return move_on(down, next);
  }
  double start() const { return restarted_ ? s_.wfmin : s_.mu0; }

  // Rule F: a trial whose matrix cannot be solved.
  bool singular(double mu, std::optional<double>& next) {
    if (j_ == 1) {
      // A singular first trial starts the search over from wfmin. If that is singular too, the
      // factor climbs from wfmin until a trial can be solved.
      if (!restarted_) {
        restarted_ = true;
        reset();
        next = s_.wfmin;
        return true;
      }
      d_ = 1;
      return step_up(s_.wfmin, next);
    }
    if (j_ >= 3 && lookback_) {
      p1_ = p2_;
      lookback_ = false;
    }
    if (interpolating_) return result(p1_.mu);
    if (d_ == -1 || !p1_.marked()) return result(p1_.mu);
    return step_up(mu, next);
  }

  bool judge(double mu, std::optional<double>& next) {
    const double target = s_.phimlim;
    const Point& c = c_;
    // With target 100 and tolerance 0.01, a phim between 99 and 101 ends the search.
    if (std::fabs(c.phim - target) < tau_ * target) return result(mu);
    if (interpolating_) return interpolate(next);
    if (j_ > 1 && d_ == 0) {
      // No rule leads here: a trial after the first always has a direction.
      std::printf("\n *** Programming error - contact programmer ***\n\n");
      end_program();
    }
    if (p1_.marked()) {
      // The trial before was singular, so a smaller factor is no option even if phim is above the
      // target.
      if (c.phim >= target) return result(mu);
      d_ = 1;
      return step_up(mu, next);
    }
    if (j_ == 1) {
      if (c.phim > target) return step_down(mu, next);
      d_ = 1;
      return step_up(mu, next);
    }
    if (j_ == 2 && d_ == 1) {
      if (c.phim < p1_.phim) return result(mu);
      // Still below the target: climbing goes on while phir falls, otherwise the search turns and
      // steps down from its start factor.
      if (c.phim < target) {
        if (c.phir < p1_.phir) return step_up(mu, next);
        return step_down(start(), next);
      }
      if (p1_.phim > target) return result(p1_.mu);
      return enter_interpolation(next);
    }
    if (j_ == 2) {  // d = -1
      if (c.phim > target) {
        if (c.phim < p1_.phim * (1.0 - tau_)) return step_down(mu, next);
        return result(mu);
      }
      if (c.phim >= p1_.phim) return result(p1_.mu);
      if (p1_.phim >= target) {
        if (c.phir < p1_.phir * (1.0 - tau_)) return step_down(mu, next);
        return enter_interpolation(next);
      }
      if (std::fabs(c.phir - p1_.phir) < h_ * (p1_.phir + c.phir))
        return result(c.phir <= p1_.phir ? mu : p1_.mu);
      if (c.phir < p1_.phir) return step_down(mu, next);
      // Both points are below the target and phir rose on the way down, so the search jumps to one
      // step above the start. lookback_ makes the next round compare with the start point, which
      // is in p2_ by then.
      const double up = start() * s_.wffac;
      lookback_ = true;
      if (up > s_.wfmax) return result(s_.wfmax);
      return move_on(up, next);
    }
    // j >= 3.
    if (lookback_) {
      std::swap(p1_, p2_);
      lookback_ = false;
    }
    const Point& p = p1_;
    if (d_ == 1) {
      // With h_ 0.005 and phim near 100, a change below 0.2 counts as no movement.
      if (0.2 * h_ * (p.phim + c.phim) > std::fabs(c.phim - p.phim)) {
        result_.instability = 1;
        return result(mu);
      }
      if (c.phim < p.phim) return result(mu);
      if (c.phim >= target) {
        if (p.phim <= target) return enter_interpolation(next);
        return result(p.mu);
      }
      if (c.phir < p.phir) return step_up(mu, next);
      return result(p.mu);
    }
    // h_ leaves room for small changes: after 100, a phim of 99.5 counts as not falling, as the
    // limit is about 99.0.
    if (c.phim > p.phim - h_ * (p.phim + c.phim)) {
      if (c.phir <= p.phir - h_ * (p.phir + c.phir)) return step_down(mu, next);
      return result(c.phir <= p.phir ? mu : p.mu);
    }
    if (c.phim > target) return step_down(mu, next);
    if (p.phim >= target) return enter_interpolation(next);
    if (c.phir < p.phir - h_ * (p.phir + c.phir)) return step_down(mu, next);
    return result(c.phir < p.phir ? mu : p.mu);
  }

  bool enter_interpolation(std::optional<double>& next) {
    interpolating_ = true;
    return interpolate(next);
  }

  // Rule C: linear interpolation between the nearest points on either side of the target.
  bool interpolate(std::optional<double>& next) {
    const double target = s_.phimlim;
    const Point* points[3] = {&c_, &p1_, &p2_};
    const Point* lower = nullptr;
    const Point* upper = nullptr;
    for (const Point* p : points) {
      if (p->phim < target) {
        if (lower == nullptr || p->phim > lower->phim) lower = p;
      } else if (upper == nullptr || p->phim < upper->phim) {
        upper = p;
      }
    }
    // Without a usable bracket the point nearest the target stands.
    if (upper == nullptr || upper->phim > 1e299 || lower == nullptr || lower->phim < -1e299) {
      const Point* nearest = points[0];
      for (const Point* p : points) {
        if (std::fabs(p->phim - target) < std::fabs(nearest->phim - target)) nearest = p;
      }
      return result(nearest->mu);
    }
    if (upper->phim == lower->phim) return result(upper->mu);
    // Points at mu 1 with phim 80 and mu 2 with phim 120 give 1 + 10 / 40 = 1.25 for target 90.
    const double mu =
        lower->mu + (target - lower->phim) / (upper->phim - lower->phim) * (upper->mu - lower->mu);
    if (std::fabs(upper->phim - lower->phim) < h_ * (lower->phim + upper->phim) || j_ > s_.maxtrial)
      return result(mu);
    // Copied first, because lower and upper may point to p1_ or p2_, which are overwritten next.
    const Point l = *lower;
    const Point u = *upper;
    p1_ = l;
    p2_ = u;
    ++j_;
    next = mu;
    return true;
  }

  // Only references are kept, so the settings and the trial function must outlive the search.
  const WeightSearchSettings& s_;
  const weight_trial& trial_;
  const double lambda_;
  const double tau_;
  const double h_;
  Point c_, p1_, p2_;
  std::int32_t j_ = 1;
  int d_ = 0;
  bool interpolating_ = false;
  bool restarted_ = false;
  bool lookback_ = false;
  double final_ = 0.0;
  WeightSearchResult result_;
};

}  // namespace

bool at_upper_factor(double mu, double wfmax) { return std::fabs(mu - wfmax) < 1e-5 * wfmax; }

WeightSearchResult search_weight_factor(const WeightSearchSettings& settings,
                                        const weight_trial& trial) {
  double lambda = 0.0;
  std::int32_t trials = 0;
  for (int retry = 0;; ++retry) {
    WeightSearchResult r = Search(settings, trial, lambda).run();
    trials += r.trials;
    r.trials = trials;
    if (r.end != WeightSearchEnd::found || !at_upper_factor(r.mu, settings.wfmax) ||
        settings.lambda0 == 0.0 || retry >= 5)
      return r;
    // With lambda0 1 and rlamfac 2 the dampings run 0, 1, 2, 4, 8, 16, which makes six searches at
    // most.
    lambda = retry == 0 ? settings.lambda0 : lambda * settings.rlamfac;
  }
}

}  // namespace kald
