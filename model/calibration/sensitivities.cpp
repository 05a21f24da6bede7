/*
 * Measures how strongly each adjustable parameter acts on the weighted results and reports it. One
 * function computes the figure for a Jacobian column; the insensitivity check and the closing
 * report blocks call it, store the result in the parameter's sensitivity field and print from
 * there. The per-iteration block computes nothing and prints the stored values, so a computation
 * has to come before it. Columns count adjustable parameters only, and adjustable_map turns a
 * column number into an index of kcf.params.
 */
#include "sensitivities.h"

#include <cmath>
#include <string>
#include <vector>

#include "c_format.h"
#include "gml_normal_equations.h"

namespace {

// Both spellings are accepted, but the comparison is case-sensitive.
bool regularisation_mode(const KALDControlFile& kcf) {
  return kcf.kaldmode == "regularisation" || kcf.kaldmode == "regularization";
}

// Observations plus prior items with positive weight, optionally within one group.
int64_t positively_weighted(const KALDControlFile& kcf, const std::string* group) {
  int64_t count = 0;
  for (int64_t i = 1; i <= kcf.nobs; ++i) {
    const ObservationEntry& o = kcf.obs[i];
    if (o.weight > 0.0 && (group == nullptr || o.obgnme == *group)) ++count;
  }
  for (int64_t l = 1; l <= kcf.nprior; ++l) {
    const PriorInfoEntry& p = kcf.prior[l];
    if (p.weight > 0.0 && (group == nullptr || p.obgnme == *group)) ++count;
  }
  return count;
}

void write_table_header(std::FILE* sen) {
  std::fputs(" Parameter name    Group          Current value    Sensitivity       \n", sen);
}

// The sensitivity is printed as last stored, so callers set it first when they need a fresh value.
void write_parameter_line(std::FILE* sen, const ParameterEntry& p) {
  c_fprintf(sen, "%s\t%s\t%lf\t%lf\n", p.parnme, p.pargp, natural_value(p, p.parval),
            p.sensitivity);
}

}  // namespace

double composite_sensitivity(const KALDControlFile& kcf, double** jacobian, double** prior_matrix,
                             int64_t column, const std::string* group) {
  double sum = 0.0;
  int64_t terms = 0;
  for (int64_t i = 1; i <= kcf.nobs; ++i) {
    const ObservationEntry& o = kcf.obs[i];
    // The negated test also skips a NaN weight, which a plain <= 0 test would let through.
    if (!(o.weight > 0.0) || (group != nullptr && o.obgnme != *group)) continue;
    const double t = o.weight * jacobian[i][column];
    sum += t * t;
    ++terms;
  }
  // The mode decides where prior derivatives come from. In estimation mode they are Jacobian rows
  // below the observations, so with 10 observations prior item 2 is row 12. In regularisation mode
  // they come from prior_matrix and are also scaled by wfcurrent. In other modes prior items add
  // nothing.
  const bool estimation_prior = kcf.kaldmode == "estimation" && kcf.nprior > 0;
  const bool regularisation = regularisation_mode(kcf);
  for (int64_t l = 1; l <= kcf.nprior && (estimation_prior || regularisation); ++l) {
    const PriorInfoEntry& p = kcf.prior[l];
    if (!(p.weight > 0.0) || (group != nullptr && p.obgnme != *group)) continue;
    const double t = estimation_prior ? p.weight * jacobian[kcf.nobs + l][column]
                                      : kcf.wfcurrent * prior_matrix[l][column] * p.weight;
    sum += t * t;
    ++terms;
  }
  // The root is divided by the number of terms, not by its root: terms of 3 and 4 give 5 / 2 =
  // 2.5.
  return terms > 0 ? std::sqrt(sum) / static_cast<double>(terms) : 0.0;
}

int16_t CheckForInsensitiveParameters(KALDControlFile& kcf, double** jacobian,
                                      double** prior_matrix, std::FILE* rec) {
  const std::vector<int64_t> map = adjustable_map(kcf);
  for (int64_t k = 1; k <= kcf.nadj; ++k) {
    ParameterEntry& p = kcf.params[map[k]];
    p.sensitivity = composite_sensitivity(kcf, jacobian, prior_matrix, k, nullptr);
    // A parameter without a single weighted term has sensitivity 0 and is held too. nheld is added
    // to, not reset, so it builds on the count the caller left.
    if (std::fabs(p.sensitivity) < 1e-8) {
      p.held = 1;
      ++kcf.nheld;
      c_printf("   Parameter \"%s\" has no effect on observations.\n", p.parnme);
      c_fprintf(rec, "   Parameter \"%s\" has no effect on observations.\n", p.parnme);
    }
  }
  return 0;
}

int16_t WriteSenFile(KALDControlFile& kcf, double** jacobian, double** prior_matrix,
                     int64_t iteration, std::FILE* sen, int64_t final_block, FileWrite fw) {
  const std::vector<int64_t> map = adjustable_map(kcf);
  // The case title appears in iteration 1 only; this branch returns before the closing blocks.
  if (final_block == 0) {
    if (iteration == 1) {
      c_fprintf(sen, "                        PARAMETER SENSITIVITIES: CASE %s\n", fw.case_name);
      std::fputs("\n\n", sen);
    }
    c_fprintf(sen, " OPTIMISATION ITERATION NO.\t%ld ----->\n", iteration);
    write_table_header(sen);
    for (int64_t k = 1; k <= kcf.nadj; ++k) write_parameter_line(sen, kcf.params[map[k]]);
    std::fputs("\n\n", sen);
    return 0;
  }

  std::fputs("\n                        COMPLETION OF OPTIMISATION PROCESS\n\n", sen);
  for (int64_t g = 1; g <= kcf.nobsgp; ++g) {
    const std::string& name = kcf.obsgroups[g].obgnme;
    c_fprintf(sen, " Composite sensitivities for observation group \"%s\" ----->\n\n", name);
    const int64_t count = positively_weighted(kcf, &name);
    if (count == 0) {
      std::fputs("\n No observations/prior_info with non-zero weight belong to this group.\n\n",
                 sen);
    } else {
      c_fprintf(sen, " Number of observations with non-zero weight =\t%ld\n", count);
      write_table_header(sen);
      for (int64_t k = 1; k <= kcf.nadj; ++k) {
        ParameterEntry& p = kcf.params[map[k]];
        // The group value overwrites the stored one. The pass over all groups therefore runs last
        // and leaves the overall sensitivity in each parameter.
        p.sensitivity = composite_sensitivity(kcf, jacobian, prior_matrix, k, &name);
        write_parameter_line(sen, p);
      }
    }
    std::fputs("\n\n", sen);
  }
  std::fputs(" Composite sensitivities for all observations/prior info ----->\n\n", sen);
  c_fprintf(sen, " Number of observations with non-zero weight =\t%ld\n",
            positively_weighted(kcf, nullptr));
  write_table_header(sen);
  for (int64_t k = 1; k <= kcf.nadj; ++k) {
    ParameterEntry& p = kcf.params[map[k]];
    p.sensitivity = composite_sensitivity(kcf, jacobian, prior_matrix, k, nullptr);
    write_parameter_line(sen, p);
  }
  return 0;
}

int16_t ComputeSensitivities(KALDControlFile& kcf, double** jacobian, double** weights) {
  if (kcf.nadj <= 0) return 0;
  const std::vector<int64_t> map = adjustable_map(kcf);
  int64_t weighted = 0;
  for (int64_t i = 1; i <= kcf.nobs; ++i) {
    if (kcf.obs[i].weight > 0.0) ++weighted;
  }
  // Only the diagonal of this nadj by nadj matrix is used.
  owned_dmatrix n(kcf.nadj, kcf.nadj);
  normal_matrix(jacobian, kcf.nobs, kcf.nadj, weights, n.get());
  for (int64_t k = 1; k <= kcf.nadj; ++k) {
    // A diagonal element of 36 with 3 weighted observations gives 6 / 3 = 2; without weighted
    // observations the result is 0 instead of a division by zero.
    kcf.params[map[k]].sensitivity =
        weighted > 0 ? std::sqrt(n[k][k]) / static_cast<double>(weighted) : 0.0;
  }
  return 0;
}
