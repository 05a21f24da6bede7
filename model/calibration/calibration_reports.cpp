/*
 * Prints the progress and final results of a calibration to the screen and to the record and
 * parameter files. The exported writers draw on the control record and on matrices computed
 * elsewhere, and share helpers so that screen and file show the same text. Matrices hold
 * adjustable parameters only, while the record lists all parameters, so the writers walk the full
 * list and advance a separate matrix index. Stored values pass through `natural_value` before
 * parameters are listed. The streams must be open on entry and are left open.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "calibration_core.h"

namespace {

// Both spellings select the same mode; the comparison is case-sensitive.
bool regularisation_mode(const KALDControlFile& kcf) {
  return kcf.kaldmode == "regularization" || kcf.kaldmode == "regularisation";
}

// Entry 0 is unused, so the last valid index is size - 1. A count of 5 with a vector of 4 entries
// gives 3, and an empty vector gives -1, so a loop starting at 1 does not run.
int64_t last_of(int64_t count, std::size_t size) {
  return std::min<int64_t>(count, static_cast<int64_t>(size) - 1);
}

// The status of `AdjustableYesNo` is dropped; if it leaves `kind` unset, the parameter counts as
// adjustable (0).
int64_t kind_of(KALDControlFile& kcf, int64_t i) {
  int64_t kind = 0;
  AdjustableYesNo(kcf, i, kind);
  return kind;
}

// The weight factor shown here is the initial one, `wfinit`; the iteration report prints
// `wfcurrent` instead.
void write_regularisation_lines(std::FILE* out, const KALDControlFile& kcf, double measured,
                                double regul, const char* indent) {
  c_fprintf(out, "%sCurrent regularization weight factor                      =  %E\n", indent,
            kcf.wfinit);
  c_fprintf(out, "%sCurrent value of measurement objective function           =  %E\n", indent,
            measured);
  c_fprintf(out, "%sCurrent value of regularisation objective function        =  %E\n\n", indent,
            regul);
}

// The meaning of `a`, `b` and `c` depends on the mode. In estimation `a` is the starting objective
// function and the other two are ignored. In regularisation `a` is the measurement part, `b` the
// regularisation part and `c` the starting value. In other modes nothing is written.
void write_iteration_start(std::FILE* out, const KALDControlFile& kcf, int64_t iteration,
                           int64_t model_calls, double a, double b, double c) {
  const bool estimation = kcf.kaldmode == "estimation";
  if (!estimation && !regularisation_mode(kcf)) return;
  c_fprintf(out, "\n");
  c_fprintf(out, "OPTIMIZATION ITERATION NO.\t\t\t\t: %ld\n", iteration);
  c_fprintf(out, "Model Calls so far\t\t\t\t\t: %ld\n", model_calls);
  double start = a;
  if (!estimation) {
    c_fprintf(out, "Current regularization weight factor                      =  %E\n",
              kcf.wfcurrent);
    c_fprintf(out, "Current value of measurement objective function           =  %E\n", a);
    c_fprintf(out, "Current value of regularisation objective function        =  %E\n\n", b);
    start = c;
  }
  c_fprintf(out, "Starting objective function value for this iteration\t: %E\n", start);
  for (int64_t g = 1; g <= last_of(kcf.nobsgp, kcf.obsgroups.size()); ++g) {
    c_fprintf(out, "Contribution to phi from observation group '%s'\t= %E\n",
              kcf.obsgroups[g].obgnme, kcf.obsgroups[g].phi_contribution);
  }
  c_fprintf(out, "\n");
}

void write_value(std::FILE* rec, double v, bool last, bool small_as_exponent) {
  // Fixed notation has six decimals, so 0.00000005 would show as 0.000000; the exponent form keeps
  // it as 5.0000E-08. Zero also takes this branch when the flag is set.
  if (small_as_exponent && std::fabs(v) <= 1.0e-4) {
    c_fprintf(rec, "%.4E", v);
  } else {
    c_fprintf(rec, "%lf", v);
  }
  // The separator is written here, so a caller must pass `last` correctly for a row to end.
  std::fputc(last ? '\n' : '\t', rec);
}

// One matrix over the adjustable parameters, walking all parameter numbers.
void write_table(std::FILE* rec, double** m, KALDControlFile& kcf, bool small_as_exponent) {
  const int64_t npar = last_of(kcf.npar, kcf.params.size());
  c_fprintf(rec, "\t\t");
  for (int64_t p = 1; p <= npar; ++p) {
    const bool adjustable = kind_of(kcf, p) == 0;
    // The line break belongs to the last parameter, adjustable or not, so the heading line is
    // ended exactly once.
    if (p < npar) {
      if (adjustable) c_fprintf(rec, "%s\t", kcf.params[p].parnme);
    } else if (adjustable) {
      c_fprintf(rec, "%s\n", kcf.params[p].parnme);
    } else {
      c_fprintf(rec, "\n");
    }
  }
  // `row` and `col` count adjustable parameters only, from 1. With kinds 0, 2, 0 the third
  // parameter is row 2 of the matrix, not row 3.
  int64_t row = 0;
  for (int64_t p = 1; p <= npar; ++p) {
    if (kind_of(kcf, p) != 0) continue;
    ++row;
    c_fprintf(rec, "%s\t", kcf.params[p].parnme);
    int64_t col = 0;
    for (int64_t q = 1; q <= npar; ++q) {
      if (kind_of(kcf, q) != 0) {
        // A last parameter that is not adjustable has no value to carry the line break, so the row
        // is ended here.
        if (q == npar) c_fprintf(rec, "\n");
        continue;
      }
      ++col;
      write_value(rec, m[row][col], q == npar, small_as_exponent);
    }
  }
}

// `wanted_kind` uses the codes of `AdjustableYesNo`: 0 adjustable, 1 fixed, 2 tied. Nothing is
// printed when no parameter matches, so headings are left to the caller.
void write_parameter_list(std::FILE* rec, KALDControlFile& kcf, int64_t wanted_kind) {
  for (int64_t p = 1; p <= last_of(kcf.npar, kcf.params.size()); ++p) {
    if (kind_of(kcf, p) != wanted_kind) continue;
    const ParameterEntry& e = kcf.params[p];
    c_fprintf(rec, "%s              %10lf\n", e.parnme, natural_value(e, e.parval));
  }
}

}  // namespace

int16_t WriteDataToScreen(double phi_measured, double phi_regul, double phi, KALDControlFile& kcf,
                          const FileWrite& fw) {
  c_printf("\n");
  c_printf("Run record: case %s\n", fw.case_name);
  c_printf("\n");
  c_printf("Model command line:\n");
  c_printf("pre VESKA batch file : %s\n", kcf.prerun_command);
  c_printf("post VESKA batch file : %s\n", kcf.postrun_command);
  c_printf("\n");
  c_printf("Running model ...\n");
  c_printf("\n");
  if (regularisation_mode(kcf))
    write_regularisation_lines(stdout, kcf, phi_measured, phi_regul, "  ");
  c_printf("Sum of squared weighted residuals = %E\n", phi);
  // The contributions are printed as stored in the groups, so they must have been computed before
  // this call.
  for (int64_t g = 1; g <= last_of(kcf.nobsgp, kcf.obsgroups.size()); ++g) {
    c_printf("Contribution to phi from observation group '%s' = %E\n", kcf.obsgroups[g].obgnme,
             kcf.obsgroups[g].phi_contribution);
  }
  c_printf("\n");
  return 0;
}

int16_t WriteDataToFiles(std::FILE* rec, std::FILE* par, double phi_measured, double phi_regul,
                         double phi, KALDControlFile& kcf) {
  c_fprintf(rec, "                            OPTIMIZATION RECORD\n\n");
  c_fprintf(rec, "INITIAL CONDITIONS:\n");
  if (regularisation_mode(kcf)) write_regularisation_lines(rec, kcf, phi_measured, phi_regul, "  ");
  c_fprintf(rec, "   Sum of squared weighted residuals = %E\n", phi);
  for (int64_t g = 1; g <= last_of(kcf.nobsgp, kcf.obsgroups.size()); ++g) {
    c_fprintf(rec, "   Contribution to phi from observation group '%s' = %E\n",
              kcf.obsgroups[g].obgnme, kcf.obsgroups[g].phi_contribution);
  }
  c_fprintf(rec, "\n");
  c_fprintf(rec, "      Current parameter values\n");
  for (int64_t p = 1; p <= last_of(kcf.npar, kcf.params.size()); ++p) {
    const ParameterEntry& e = kcf.params[p];
    c_fprintf(rec, "      %s               %lf\n", e.parnme, natural_value(e, e.parval));
  }
  // The parameter file gets bare values, one per line in parameter order, so a reader must match
  // them by position. Writing starts at the stream's current position; nothing is rewound here.
  for (int64_t p = 1; p <= last_of(kcf.npar, kcf.params.size()); ++p) {
    const ParameterEntry& e = kcf.params[p];
    c_fprintf(par, "%lf\n", natural_value(e, e.parval));
  }
  return 0;
}

// Shares `write_iteration_start` with `WriteDataToFiles2`, so a change to the layout reaches both
// the screen and the record.
int16_t WriteDataToScreen2(KALDControlFile& kcf, int64_t iteration, int64_t model_calls, double a,
                           double b, double c) {
  write_iteration_start(stdout, kcf, iteration, model_calls, a, b, c);
  return 0;
}

int16_t WriteDataToFiles2(KALDControlFile& kcf, std::FILE* rec, int64_t iteration,
                          int64_t model_calls, double a, double b, double c) {
  write_iteration_start(rec, kcf, iteration, model_calls, a, b, c);
  return 0;
}

int16_t WriteDataToFiles3(std::FILE* rec, double phi, double** cov, double** cor, double** eigvec,
                          const double* eigval, KALDControlFile& kcf, int16_t singular,
                          double** prior_matrix) {
  const bool no_iterations = kcf.noptmax == 0;
  // This flag guards each use of `cov`, `cor`, `eigvec` and `eigval`. They may therefore be null
  // when `singular` is non-zero or `noptmax` is 0, but must be filled otherwise.
  const bool no_matrices = singular != 0 || no_iterations;
  constexpr const char* kTooFew =
      "Too few observations with non-zero weight: degrees of freedom not positive.";
  c_fprintf(rec, "\n\n");
  c_fprintf(rec, "                            OPTIMISATION RESULTS\n");
  c_fprintf(rec, "\n\n");
  if (no_matrices) {
    c_fprintf(rec, "Covariance matrix and parameter confidence intervals cannot be determined:\n");
    // The reasons are tested separately: with `singular` 1 and `noptmax` 0 both texts appear.
    if (singular == 1) c_fprintf(rec, "Normal matrix nearly singular; cannot be inverted.\n\n");
    if (singular == kTooFewDegreesOfFreedom) c_fprintf(rec, "%s\n\n", kTooFew);
    if (no_iterations) {
      c_fprintf(rec, "No optimisation iterations carried out so Jacobian never calculated..\n\n");
    }
  }
  const int64_t npar = last_of(kcf.npar, kcf.params.size());
  c_fprintf(rec, "Adjustable Parameters ----->\n");
  c_fprintf(rec, "\n");
  if (no_matrices) {
    c_fprintf(rec, "Parameter        Estimated\n");
    c_fprintf(rec, "                 value\n");
    write_parameter_list(rec, kcf, 0);
    c_fprintf(rec, "\n\n\n");
  } else {
    double t = 0.0;
    // Prior information items count as extra observations: 20 observations, 2 items and 4
    // adjustable parameters give 18 degrees of freedom.
    Students_t_95(kcf.nobs + kcf.nprior - kcf.nadj, t);
    c_fprintf(rec, "Parameter        Estimated         95 percent confidence limits\n");
    c_fprintf(rec, "                 value             lower limit       upper limit\n");
    // `i` is the position in `cov` and moves only for adjustable parameters, so it must advance
    // after the kind test and not with `p`.
    int64_t i = 0;
    for (int64_t p = 1; p <= npar; ++p) {
      if (kind_of(kcf, p) != 0) continue;
      ++i;
      const ParameterEntry& e = kcf.params[p];
      // The diagonal holds variances, so a variance of 0.04 and t = 2.1 give a half width of 0.42.
      // The limits are formed on the stored value and converted afterwards. For a "log" parameter
      // stored as 2 with half width 0.5 the estimate is 100 and the limits are about 31.6 and 316,
      // so they are not symmetric.
      const double half = t * std::sqrt(cov[i][i]);
      c_fprintf(rec, "%s              %10lf         %10lf        %10lf\n", e.parnme,
                natural_value(e, e.parval), natural_value(e, e.parval - half),
                natural_value(e, e.parval + half));
    }
    c_fprintf(rec, "\n");
    c_fprintf(rec,
              "Note: confidence limits provide only an indication of parameter uncertainty.\n");
    c_fprintf(rec, "      They rely on a linearity assumption which  may not extend as far in\n");
    c_fprintf(rec, "      parameter space as the confidence limits themselves.\n\n\n");
  }
  // The record's counters decide whether this heading appears, while the lines below it come from
  // testing each parameter's kind.
  if (kcf.ntied > 0) {
    c_fprintf(rec, "Tied parameters ----->\n\n");
    write_parameter_list(rec, kcf, 2);
    c_fprintf(rec, "\n\n");
  }
  if (kcf.nfixed > 0) {
    c_fprintf(rec, "Fixed parameters ----->\n\n");
    c_fprintf(rec, "Parameter        Fixed value\n");
    write_parameter_list(rec, kcf, 1);
    c_fprintf(rec, "\n\n");
  }
  c_fprintf(rec, "Observations ----->\n");
  c_fprintf(rec, "\n");
  c_fprintf(
      rec,
      "Observation            Measured       Calculated     Residual       Weight     Group\n");
  c_fprintf(rec, "                       value          value\n");
  // Calculated values come from slot 0, so `sim0` must hold the outputs that belong to the
  // reported `parval`. The residual is measured minus calculated: 3.0 against 2.5 gives 0.5.
  for (int64_t o = 1; o <= last_of(kcf.nobs, kcf.obs.size()); ++o) {
    const ObservationEntry& e = kcf.obs[o];
    c_fprintf(rec, "%s\t\t%.20lf\t%.20lf\t%.20lf\t%lf\t%s\n", e.obsnme, e.obsval, e.sim0,
              e.obsval - e.sim0, e.weight, e.obgnme);
  }
  c_fprintf(rec, "\n\n");
  const int64_t items = last_of(kcf.nprior, kcf.prior.size());
  if (items > 0) {
    c_fprintf(rec, "Prior information ----->\n");
    c_fprintf(rec, "\n");
    c_fprintf(
        rec,
        "Prior                  Provided       Calculated     Residual       Weight     Group\n");
    c_fprintf(rec, "information            value          value\n");
    for (int64_t i = 1; i <= items; ++i) {
      // The calculated value is the sum of factor times stored value, so a "log" parameter enters
      // as its base-10 logarithm. Factors 1 and -1 on stored values 2.0 and 0.5 give 1.5.
      double calculated = 0.0;
      int64_t col = 0;
      // Without a prior matrix the loop is skipped and the calculated value stays 0.
      for (int64_t p = 1; p <= npar && prior_matrix != nullptr; ++p) {
        // `col` follows the adjustable parameters, as in the other matrices; the test against
        // `nadj` keeps the column index within 1 to `nadj`.
        if (kind_of(kcf, p) == 0 && col < kcf.nadj) {
          calculated += prior_matrix[i][++col] * kcf.params[p].parval;
        }
      }
      const PriorInfoEntry& e = kcf.prior[i];
      c_fprintf(rec, "%s\t\t%.20lf\t%.20lf\t%.20lf\t%lf\t%s\n", e.pilbl, e.pival, calculated,
                e.pival - calculated, e.weight, e.obgnme);
    }
    c_fprintf(rec, "\n\n");
  }
  c_fprintf(rec, "\n");
  c_fprintf(rec, "Objective function ----->\n");
  c_fprintf(rec, "\n");
  c_fprintf(rec, "Sum of squared weighted residuals (ie phi)\t\t: %E\n", phi);
  for (int64_t g = 1; g <= last_of(kcf.nobsgp, kcf.obsgroups.size()); ++g) {
    c_fprintf(rec, "Contribution to phi from observation group '%s'\t= %E\n",
              kcf.obsgroups[g].obgnme, kcf.obsgroups[g].phi_contribution);
  }
  c_fprintf(rec, "\n\n");
  // The report ends here with success when there are no matrices, because the tables below would
  // read them. The missing results are reported only in the text.
  if (no_matrices) {
    c_fprintf(rec, "Covariance and other statistical matricies cannot be determined:\n");
    if (singular == 1) c_fprintf(rec, "Normal matrix nearly singular; cannot be inverted.\n");
    if (singular == kTooFewDegreesOfFreedom) c_fprintf(rec, "%s\n", kTooFew);
    if (no_iterations) {
      c_fprintf(rec, "No optimisation iterations carried out so Jacobian never calculated.\n");
    }
    return 0;
  }
  c_fprintf(rec, "Parameter covariance matrix ----->\n");
  // Covariances can be very small, so this table uses the exponent form for them; the correlation
  // and eigenvector tables stay in fixed notation.
  write_table(rec, cov, kcf, true);
  c_fprintf(rec, "\n\n");
  c_fprintf(rec, "Parameter correlation coefficient matrix ----->\n");
  write_table(rec, cor, kcf, false);
  c_fprintf(rec, "\n\n");
  c_fprintf(rec, "Normalized eigenvectors of covariance matrix ----->\n");
  write_table(rec, eigvec, kcf, false);
  c_fprintf(rec, "\n\n");
  c_fprintf(rec, "Eigenvalues ----->\n");
  c_fprintf(rec, "\n");
  c_fprintf(rec, "\t");
  // The loop runs to `nadj` with no other bound, so `eigval` needs entries 1 to `nadj`. Since
  // `last` is false, each value is followed by a tab and the line is left open.
  for (int64_t i = 1; i <= kcf.nadj; ++i) write_value(rec, eigval[i], false, true);
  return 0;
}
