/*
 * Fills the Jacobian of model outputs by finite differences, rerunning the model for perturbed
 * parameter values. The main routine chooses the columns due in this iteration, announces the
 * number of runs, and hands each parameter to a two-point or three-point routine according to its
 * group's settings. Those routines write perturbed values into the parameter table, refresh the
 * tied parameters, run the model and divide the change in outputs by the change in the parameter.
 * Both share the control data and one run counter, and the base outputs in sim0 must be present
 * before the first column.
 */
#include "jacobian.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "c_format.h"
#include "gml_normal_equations.h"

namespace {

bool secant_method(const KALDControlFile& kcf) { return kcf.method == 1; }

// Every adjustable column is refreshed: the LM method, the first iteration, or a poor
// iteration under the secant method with full updating on.
bool full_refresh(const KALDControlFile& kcf, int64_t iteration) {
  return !secant_method(kcf) || iteration == 1 ||
         (kcf.full_update == 1 && kcf.phi_ratio > kcf.full_update_threshold);
}

bool adjustable(KALDControlFile& kcf, int64_t i) {
  int64_t kind = 0;
  AdjustableYesNo(kcf, i, kind);
  return kind == 0;
}

const ParameterGroupEntry* group_of(const KALDControlFile& kcf, const ParameterEntry& p) {
  for (int64_t g = 1; g <= kcf.npargp; ++g) {
    // The first group with a matching name wins; without one, forcing_word returns an empty word,
    // which matches none of the settings tested below.
    if (kcf.groups[g].pargpnme == p.pargp) return &kcf.groups[g];
  }
  return nullptr;
}

std::string forcing_word(const KALDControlFile& kcf, const ParameterEntry& p) {
  const ParameterGroupEntry* g = group_of(kcf, p);
  return g != nullptr ? g->forcen : std::string();
}

// A relative step of the current value (+-1 % or +-2 %); a value of 0 steps by the fraction
// itself. A "log" parameter steps its natural value; an upward step from a natural value
// below 1e-8 goes to the fraction itself.
double step_value(const ParameterEntry& p, double fraction) {
  const double x0 = p.parval;
  // The absolute value keeps the sign of the fraction as the direction: from -50 a fraction of
  // 0.01 gives -49.5, which is upward.
  if (p.partrans != "log") return x0 == 0.0 ? fraction : x0 + fraction * std::fabs(x0);
  const double y0 = std::pow(10.0, x0);
  if (fraction > 0.0 && std::fabs(y0) < 1e-8) return std::log10(fraction);
  // A log parameter is stored as its base-10 logarithm: 2 stands for 100, and one percent more
  // gives log10(101), about 2.0043. The fractions used lie above -1, so the argument stays
  // positive.
  return std::log10(y0 + fraction * std::fabs(y0));
}

void print_progress(int64_t runs) {
  if (runs >= 10000) return;
  const std::string text = c_format("%ld runs completed.", runs);
  std::fputs(text.c_str(), stdout);
  // Backspaces return the cursor to the start of the text, and since the count only grows, the
  // next text covers the old one completely.
  std::fputs(std::string(text.size(), '\b').c_str(), stdout);
  std::fflush(stdout);
}

// A difference quotient that is not finite (a failed run) is stored as 0.
double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

struct perturbation_context {
  KALDControlFile& kcf;
  double** jacobian;
  int64_t& model_calls;
  const FileWrite& fw;
  FileWrite2& ins;
  char** argv;
  int64_t runs = 0;

  // The progress line of a run comes before its outputs are read and the stop file is tested.
  int16_t run(int64_t slot) {
    // The slot goes in twice; callers fill perturbed1 before slot 1 and perturbed2 before slot 2,
    // then read sim1 or sim2.
    return run_model_once(kcf, argv, slot, slot, fw, ins, model_calls, true,
                          [this] { print_progress(++runs); });
  }
};

int16_t two_point(perturbation_context& c, int64_t i, int64_t column) {
  KALDControlFile& kcf = c.kcf;
  // Every parameter is reset to its base value, so the perturbation of the previous column does
  // not leak into this run.
  for (int64_t j = 1; j <= kcf.npar; ++j) kcf.params[j].perturbed1 = kcf.params[j].parval;
  ParameterEntry& p = kcf.params[i];
  const double x0 = p.parval;
  double x1 = 0.0;
  if (p.at_upper == 0) {
    x1 = step_value(p, 0.01);
    if (x1 > p.parubnd) {
      x1 = p.partrans == "log" ? step_value(p, -0.01) : x0 - 0.01 * std::fabs(x0);
    }
  } else {
    x1 = step_value(p, -0.01);
    // At the upper bound the step goes down and may be shortened to the lower bound. Dividing by
    // the actual x1 - x0 below keeps the quotient right for the shortened step.
    if (x1 < p.parlbnd) x1 = p.parlbnd;
  }
  p.perturbed1 = x1;
  // Must follow the assignment of perturbed1 and precede the run, so that tied parameters move
  // with this one.
  refresh_tied_parameters(kcf, 1);
  const int16_t status = c.run(1);
  for (int64_t r = 1; r <= kcf.nobs; ++r) {
    c.jacobian[r][column] =
        x1 == x0 ? 0.0 : finite_or_zero((kcf.obs[r].sim1 - kcf.obs[r].sim0) / (x1 - x0));
  }
  return status;
}

void refuse_best_fit() {
  std::puts("");
  std::puts("The toolbox does not support the 'best_fit' method");
  std::puts("of three point derivatives calculation.\n");
  std::puts("The toolbox does support the 'outside_pts' and");
  std::puts("'parabolic' methods of three point derivatives calculation.\n");
  std::puts("If you are using three point derivatives calculation,");
  std::puts("please alter DERMTHD in the control file accordingly.");
}

// Derivative at x0 of the parabola through the three points, per observation row.
void parabolic_column(perturbation_context& c, int64_t column, double x0, double x1, double x2) {
  KALDControlFile& kcf = c.kcf;
  if (kcf.nobs <= 0) return;
  // Two equal points would make the matrix singular, so the column is set to 0 without a solve.
  if (x0 == x1 || x0 == x2 || x1 == x2) {
    for (int64_t r = 1; r <= kcf.nobs; ++r) c.jacobian[r][column] = 0.0;
    return;
  }
  owned_dmatrix a(3, 3);
  owned_dmatrix b(3, kcf.nobs);
  owned_dmatrix coefficients(3, kcf.nobs);
  // The order x2, x0, x1 has to match the rows of b, which hold sim2, sim0 and sim1.
  const double xs[4] = {0.0, x2, x0, x1};
  for (int64_t row = 1; row <= 3; ++row) {
    a[row][1] = xs[row] * xs[row];
    a[row][2] = xs[row];
    a[row][3] = 1.0;
  }
  for (int64_t r = 1; r <= kcf.nobs; ++r) {
    b[1][r] = kcf.obs[r].sim2;
    b[2][r] = kcf.obs[r].sim0;
    b[3][r] = kcf.obs[r].sim1;
  }
  // A coefficient the solver leaves unwritten stays NaN, and the derivative taken from it is then
  // stored as 0.
  coefficients.fill(std::nan(""));
  dinverse_mult(a.get(), 3, b.get(), kcf.nobs, coefficients.get());
  for (int64_t r = 1; r <= kcf.nobs; ++r) {
    // For a parabola a*x*x + b*x + c the slope at x0 is 2*a*x0 + b. Points 0, 1, 2 with outputs 0,
    // 1, 4 give a = 1 and b = 0, hence a slope of 2 at x0 = 1.
    c.jacobian[r][column] = finite_or_zero(2.0 * coefficients[1][r] * x0 + coefficients[2][r]);
  }
}

int16_t three_point(perturbation_context& c, int64_t i, int64_t column, bool& failed) {
  KALDControlFile& kcf = c.kcf;
  ParameterEntry& p = kcf.params[i];
  const ParameterGroupEntry* group = group_of(kcf, p);
  const std::string method = group != nullptr ? group->dermthd : std::string();
  if (method == "best_fit") {
    refuse_best_fit();
    failed = true;
    return 1;
  }
  if (method != "outside_pts" && method != "parabolic") return 0;

  for (int64_t j = 1; j <= kcf.npar; ++j) {
    kcf.params[j].perturbed1 = kcf.params[j].parval;
    kcf.params[j].perturbed2 = kcf.params[j].parval;
  }
  const double x0 = p.parval;
  double x1 = 0.0;
  double x2 = 0.0;
  // A parameter at a bound takes both points on the inner side: from 100 at the upper bound these
  // are 99 and 98.
  if (p.at_upper != 0) {
    x1 = step_value(p, -0.01);
    x2 = step_value(p, -0.02);
  } else if (p.at_lower != 0) {
    x1 = step_value(p, 0.01);
    x2 = step_value(p, 0.02);
  } else {
    x1 = step_value(p, 0.01);
    x2 = step_value(p, -0.01);
    // If the upper point does not fit, both move below: with x0 = 100 and an upper bound of 100.5,
    // the points 101 and 99 become 99 and 98.
    if (x1 > p.parubnd) {
      x1 = step_value(p, -0.01);
      x2 = step_value(p, -0.02);
    }
    if (x2 < p.parlbnd) {
      x2 = step_value(p, 0.01);
      x1 = step_value(p, 0.02);
    }
  }
  p.perturbed1 = x1;
  p.perturbed2 = x2;
  refresh_tied_parameters(kcf, 1);
  refresh_tied_parameters(kcf, 2);
  int16_t status = c.run(1);
  if (status == 0) status = c.run(2);
  // If either run fails, the column keeps its earlier values, because the quotient needs both
  // outputs.
  if (status != 0) return status;
  if (method == "outside_pts") {
    for (int64_t r = 1; r <= kcf.nobs; ++r) {
      // The base run is not used here: outputs of 12 at 101 and 8 at 99 give (12 - 8) / 2 = 2.
      c.jacobian[r][column] =
          x1 == x2 ? 0.0 : finite_or_zero((kcf.obs[r].sim1 - kcf.obs[r].sim2) / (x1 - x2));
    }
  } else {
    parabolic_column(c, column, x0, x1, x2);
  }
  return 0;
}

}  // namespace

std::vector<int64_t> cyclic_refresh_list(KALDControlFile& kcf, int64_t iteration,
                                         int64_t& position) {
  std::vector<int64_t> list;
  const int64_t c = kcf.cyclic_columns;
  const bool cyclic = secant_method(kcf) && iteration > 1 && c > 0 &&
                      (kcf.full_update == 0 ||
                       (kcf.full_update == 1 && kcf.phi_ratio <= kcf.full_update_threshold));
  // Without an adjustable parameter the walk below would not end, so the empty list is returned
  // first.
  if (!cyclic || kcf.nadj <= 0 || kcf.npar <= 0) return list;
  list.push_back(0);
  int64_t i = position;
  while (static_cast<int64_t>(list.size()) <= c) {
    // The walk resumes behind the last parameter refreshed and wraps at npar. With 5 adjustable
    // parameters, 2 columns and position 4, it lists 5 and 1 and leaves position at 1 for the next
    // iteration.
    i = i >= kcf.npar || i < 0 ? 1 : i + 1;
    if (adjustable(kcf, i)) list.push_back(i);
  }
  position = list.back();
  return list;
}

int16_t NumberPerturbations(KALDControlFile& kcf, int64_t three_point, const int64_t* cyclic,
                            int64_t iteration, int64_t& count) {
  auto runs_for = [&](const ParameterEntry& p) -> int64_t {
    const std::string word = forcing_word(kcf, p);
    if (word == "always_2") return 1;
    if (word == "always_3") return 2;
    if (word == "switch") return three_point != 0 ? 2 : 1;
    return 2;
  };
  count = 0;
  if (full_refresh(kcf, iteration)) {
    for (int64_t i = 1; i <= kcf.npar; ++i) {
      if (adjustable(kcf, i) && kcf.params[i].is_iw == 0) count += runs_for(kcf.params[i]);
    }
  } else if (cyclic != nullptr) {
    // Entry 0 of the list is a placeholder, so the array must hold cyclic_columns + 1 entries.
    for (int64_t e = 1; e <= kcf.cyclic_columns; ++e) count += runs_for(kcf.params[cyclic[e]]);
  }
  return 0;
}

int16_t ModelSensitivityMatrix(KALDControlFile& kcf, int64_t* map, double** jacobian,
                               int64_t& model_calls, int64_t three_point_in_use, FileWrite2&,
                               FileWrite fw, FileWrite2& ins, int64_t iteration,
                               int64_t& cyclic_state, char** argv) {
  // This call advances cyclic_state, so it may run only once per iteration; a second call would
  // pass over columns.
  const std::vector<int64_t> cyclic = cyclic_refresh_list(kcf, iteration, cyclic_state);
  int64_t count = 0;
  const bool nothing_due =
      secant_method(kcf) && kcf.phi_ratio <= kcf.full_update_threshold && kcf.cyclic_columns == 0;
  if (!nothing_due) {
    NumberPerturbations(kcf, three_point_in_use, cyclic.empty() ? nullptr : cyclic.data(),
                        iteration, count);
  }
  c_printf("Calculating Jacobian matrix: running model %ld times ...\n", count);
  // Returns before the loop, so the Jacobian stays untouched, including the columns that would be
  // zeroed below.
  if (count == 0) return 0;

  // NumberPerturbations uses the same test for its count, so a change to the selection has to be
  // made in both places.
  const bool full = full_refresh(kcf, iteration);
  perturbation_context context{kcf, jacobian, model_calls, fw, ins, argv};
  int16_t status = 0;
  bool failed = false;
  // The first failing run ends the loop, and the columns of later parameters keep their earlier
  // values.
  for (int64_t i = 1; i <= kcf.npar && status == 0; ++i) {
    if (!adjustable(kcf, i)) continue;
    int64_t column = 0;
    FindInIndexes(kcf, i, map, column);
    if (column < 1) continue;
    const ParameterEntry& p = kcf.params[i];
    if (kcf.niw > 0 && p.is_iw != 0) {
      // These parameters need no model run; their observation rows are set to 0 whether or not the
      // cyclic list names them.
      for (int64_t r = 1; r <= kcf.nobs; ++r) jacobian[r][column] = 0.0;
      continue;
    }
    bool listed = false;
    for (size_t e = 1; e < cyclic.size(); ++e) listed = listed || cyclic[e] == i;
    if (!full && !listed) continue;
    const std::string word = forcing_word(kcf, p);
    // "switch" follows the flag given by the caller, so a group can change from one run per column
    // to two between calls.
    if (word == "always_2" || (word == "switch" && three_point_in_use == 0)) {
      status = two_point(context, i, column);
    } else if (word == "always_3" || (word == "switch" && three_point_in_use != 0)) {
      status = three_point(context, i, column, failed);
    }
  }
  if (!failed) std::fputs("\n\n", stdout);
  return status;
}
