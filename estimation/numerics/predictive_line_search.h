// The line search of predictive analysis along one lambda's upgrade vector: from the phi and
// prediction of each step to the factor of the next step or the end of the search.
#pragma once

#include <cstdint>
#include <vector>

namespace kald {

struct LineSearchStep {
  double phi = 0.0;
  double prediction = 0.0;
  double factor = 0.0;
};

struct LineSearchSettings {
  double pd0 = 0.0;
  double pd1 = 0.0;
  double relpredstp = 0.0;
  double abspredstp = 0.0;
  double mulschfac = 2.0;
  std::int32_t nsearch = 1;
  bool maximise = true;
};

enum class LineSearchExit { go_on, settled, not_settled };

struct LineSearchNext {
  LineSearchExit exit = LineSearchExit::go_on;
  double factor = 0.0;  // of the next step when going on
};

class PredictiveLineSearch {
 public:
  // Step 0 is the current parameter set (factor 0).
  PredictiveLineSearch(const LineSearchSettings& settings, double phi0, double prediction0);

  // The factor of the first step: INITSCHFAC, or after a settled search of the previous lambda
  // whose last factor was positive, that factor divided by the square root of MULSCHFAC.
  static double first_factor(double initschfac, double mulschfac, bool previous_settled,
                             double previous_last_factor);

  // The result of the step just made (its factor included): the next factor or the end.
  LineSearchNext next(const LineSearchStep& step);

  // The step chosen when the search has ended (1..k): the best prediction among the steps with
  // phi at or below PD1, else the lowest phi; the earliest on ties.
  std::size_t chosen() const;

  const std::vector<LineSearchStep>& steps() const { return steps_; }
  double target() const { return target_; }

 private:
  bool better(double a, double b) const { return s_.maximise ? a > b : a < b; }
  LineSearchNext go(double factor) const { return {LineSearchExit::go_on, factor}; }
  LineSearchNext first_step_rule();
  LineSearchNext later_step_rule();
  LineSearchNext bracket_rule();

  LineSearchSettings s_;
  double target_ = 0.0;
  std::vector<LineSearchStep> steps_;
  bool improving_ = false;
  bool backward_ = false;
  bool parabola_ = false;
  std::int32_t no_progress_ = 0;
  bool have_pair_ = false;
  std::size_t pair_[2] = {0, 0};
};

}  // namespace kald
