/*
 * Works on the calibration's control data: sorts parameters into adjustable, fixed and tied, sums
 * the weighted squared errors, and adjusts the Marquardt lambda. Two further functions give a
 * Student's t value and a distance that depends on the parameter ranges. NumAdjustableParams comes
 * first, since the tied ratios, index searches and prior sums use its counts. Tables start at
 * entry 1, and the int16_t results are 0 on each path, so answers come back through references and
 * the control data.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "calibration_core.h"

namespace {

bool valid_param(const KALDControlFile& kcf, int64_t i) {
  return i >= 1 && i <= kcf.npar && i < static_cast<int64_t>(kcf.params.size());
}

// Last usable entry: a count of 10 with a table of size 5 gives 4. An empty table gives -1, so
// loops from 1 do not run.
int64_t table_end(int64_t count, std::size_t size) {
  return std::min<int64_t>(count, static_cast<int64_t>(size) - 1);
}

// Slots 1 and 2 pick the perturbed values; any other number picks parval.
double& slot_value(ParameterEntry& p, int64_t slot) {
  return slot == 1 ? p.perturbed1 : slot == 2 ? p.perturbed2 : p.parval;
}

}  // namespace

// A log parameter is stored as its base-10 logarithm, so a stored 2 stands for 100.
double natural_value(const ParameterEntry& p, double stored) {
  return p.partrans == "log" ? std::pow(10.0, stored) : stored;
}

// Kind 0 means adjustable, 1 fixed and 2 tied. A parameter number outside the table also gives 0,
// so callers must pass valid numbers if they need to tell the two apart.
int16_t AdjustableYesNo(KALDControlFile& kcf, int64_t param, int64_t& kind) {
  kind = 0;
  if (!valid_param(kcf, param)) return 0;
  const std::string& trans = kcf.params[param].partrans;
  if (trans == "fixed") kind = 1;
  if (trans == "tied") kind = 2;
  return 0;
}

// Counts afresh on each call, so it can be repeated after partrans changes. An adjustable
// parameter named iw_flow is also counted in niw and gets the iw_name flow.
int16_t NumAdjustableParams(KALDControlFile& kcf) {
  kcf.nadj = kcf.nfixed = kcf.ntied = kcf.nfrozen = kcf.niw = 0;
  for (int64_t i = 1; i <= table_end(kcf.npar, kcf.params.size()); ++i) {
    ParameterEntry& p = kcf.params[i];
    p.is_iw = 0;
    int64_t kind = 0;
    AdjustableYesNo(kcf, i, kind);
    if (kind == 1) {
      ++kcf.nfixed;
    } else if (kind == 2) {
      ++kcf.ntied;
    } else {
      ++kcf.nadj;
      if (p.parnme.rfind("iw_", 0) == 0) {
        ++kcf.niw;
        p.is_iw = 1;
        p.iw_name = p.parnme.substr(3);
      }
    }
  }
  return 0;
}

int16_t DetermineTiedParamRatios(KALDControlFile& kcf) {
  const int64_t end = table_end(kcf.npar, kcf.params.size());
  for (int64_t i = 1; i <= end; ++i) {
    kcf.params[i].parent = 0;
    kcf.params[i].tied_ratio = 1.0;
  }
  // Relies on ntied from NumAdjustableParams; with a stale 0 no parent would be linked.
  if (kcf.ntied <= 0) return 0;
  for (int64_t i = 1; i <= end; ++i) {
    ParameterEntry& p = kcf.params[i];
    if (p.partrans != "tied") continue;
    for (int64_t j = 1; j <= end; ++j) {
      if (kcf.params[j].parnme != p.partied) continue;
      p.parent = j;
      // The ratio uses the parent's natural value. A tied value of 50 with a log parent stored as
      // 2 gives 50 / 100 = 0.5; when the parent moves to 3, refresh_tied_parameters sets 500. A
      // name without a match leaves parent at 0, and the refresh skips that parameter.
      p.tied_ratio = p.parval / natural_value(kcf.params[j], kcf.params[j].parval);
      break;
    }
  }
  return 0;
}

void refresh_tied_parameters(KALDControlFile& kcf, int64_t slot) {
  for (int64_t i = 1; i <= table_end(kcf.npar, kcf.params.size()); ++i) {
    ParameterEntry& p = kcf.params[i];
    if (p.partrans != "tied" || !valid_param(kcf, p.parent)) continue;
    ParameterEntry& parent = kcf.params[p.parent];
    slot_value(p, slot) = p.tied_ratio * natural_value(parent, slot_value(parent, slot));
  }
}

// Lists the adjustable parameters in table order from map[1]: for fixed, log, tied, log it stores
// 2 and 4. The caller provides room for elements up to the adjustable count.
int16_t IndexMapping(KALDControlFile& kcf, int64_t* map) {
  int64_t position = 0;
  for (int64_t i = 1; i <= table_end(kcf.npar, kcf.params.size()); ++i) {
    int64_t kind = 0;
    AdjustableYesNo(kcf, i, kind);
    if (kind == 0) map[++position] = i;
  }
  return 0;
}

// Inverse of IndexMapping. A parameter that is not in the map leaves position untouched, so the
// caller must preset it to notice this.
int16_t FindInIndexes(KALDControlFile& kcf, int64_t param, const int64_t* map, int64_t& position) {
  for (int64_t k = 1; k <= kcf.nadj; ++k) {
    if (map[k] == param) {
      position = k;
      return 0;
    }
  }
  return 0;
}

// An observation of 10 simulated as 8 with weight 0.5 adds (2 * 0.5) squared = 1 to its group and
// to phi. Observations whose group is not in the table add nothing, and a slot other than 0 or 1
// yields 0.
int16_t ComputeChiSquare(KALDControlFile& kcf, int64_t slot, double& phi) {
  phi = 0.0;
  const int64_t groups = table_end(kcf.nobsgp, kcf.obsgroups.size());
  const int64_t observations = table_end(kcf.nobs, kcf.obs.size());
  for (int64_t g = 1; g <= groups; ++g) {
    ObservationGroupEntry& group = kcf.obsgroups[g];
    group.phi_contribution = 0.0;
    if (slot != 0 && slot != 1) continue;
    for (int64_t i = 1; i <= observations; ++i) {
      const ObservationEntry& o = kcf.obs[i];
      if (o.obgnme != group.obgnme) continue;
      const double r = (o.obsval - (slot == 0 ? o.sim0 : o.sim1)) * o.weight;
      group.phi_contribution += r * r;
    }
    phi += group.phi_contribution;
  }
  return 0;
}

// Adds to the group contributions without clearing them, so ComputeChiSquare has to run before
// each call or earlier prior terms are counted again. The stored values are used, which means
// logarithms for log parameters.
int16_t ComputeRegulObjFunc2(KALDControlFile& kcf, double** prior_matrix, double& prior_phi) {
  prior_phi = 0.0;
  const int64_t items = table_end(kcf.nprior, kcf.prior.size());
  if (items <= 0 || kcf.nadj <= 0 || prior_matrix == nullptr) return 0;
  double* x = dvector(1, kcf.nadj);
  double* y = dvector(1, items);
  int64_t k = 0;
  for (int64_t i = 1; i <= table_end(kcf.npar, kcf.params.size()) && k < kcf.nadj; ++i) {
    int64_t kind = 0;
    AdjustableYesNo(kcf, i, kind);
    if (kind == 0) x[++k] = kcf.params[i].parval;
  }
  // Zeros fill the tail when the table has fewer adjustable entries than nadj, so the product
  // reads no unset element.
  for (; k < kcf.nadj;) x[++k] = 0.0;
  dmvmult(prior_matrix, items, kcf.nadj, x, kcf.nadj, y);
  for (int64_t g = 1; g <= table_end(kcf.nobsgp, kcf.obsgroups.size()); ++g) {
    ObservationGroupEntry& group = kcf.obsgroups[g];
    for (int64_t i = 1; i <= items; ++i) {
      const PriorInfoEntry& item = kcf.prior[i];
      if (item.obgnme != group.obgnme) continue;
      const double r = (item.pival - y[i]) * item.weight;
      group.phi_contribution += r * r;
      prior_phi += r * r;
    }
  }
  free_dvector(y, 1, items);
  free_dvector(x, 1, kcf.nadj);
  return 0;
}

// A single trial lowers lambda by rlamfac. After several, the last trial's phi is compared with
// the latest one. With start 10, previous 10, lambda 1, factor 2 and no improvement, lambda jumps
// to 20 and raised is set. The function never clears raised, so the caller must do so.
int16_t MarquardtLambdaUpdate(double start_lambda, double& previous_lambda, int64_t& raised,
                              double latest_phi, const double* trial_phis, int64_t trials,
                              KALDControlFile& kcf) {
  const double lambda = kcf.rlambda1;
  if (trials != 1) {
    const bool improved = trial_phis[trials - 1] > latest_phi;
    if (!improved && start_lambda >= previous_lambda && start_lambda > lambda) {
      previous_lambda = lambda;
      kcf.rlambda1 = start_lambda * kcf.rlamfac;
      raised = 1;
      return 0;
    }
    // Otherwise lambda keeps its direction: with factor 2, previous 1 and lambda 2 lead to 4,
    // while previous 4 and lambda 2 lead to 1.
    if (previous_lambda <= lambda) {
      previous_lambda = lambda;
      kcf.rlambda1 = lambda * kcf.rlamfac;
      return 0;
    }
  }
  previous_lambda = lambda;
  kcf.rlambda1 = lambda / kcf.rlamfac;
  return 0;
}

int16_t Students_t_95(int64_t dof, double& t) {
  static constexpr double kTable[31] = {0.0,   12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365,
                                        2.306, 2.262,  2.228, 2.201, 2.179, 2.160, 2.145, 2.131,
                                        2.120, 2.110,  2.101, 2.093, 2.086, 2.080, 2.074, 2.069,
                                        2.064, 2.060,  2.056, 2.052, 2.048, 2.045, 2.042};
  struct anchor {
    int64_t dof;
    double t;
  };
  static constexpr anchor kAnchors[5] = {
      {30, 2.042}, {40, 2.021}, {60, 2.000}, {120, 1.980}, {9999999, 1.960}};
  // Outside this range t stays as the caller set it. The last anchor covers the largest accepted
  // value, so the loop below finds an interval for any dof above 30.
  if (dof <= 0 || dof >= 10000000) return 0;
  if (dof <= 30) {
    t = kTable[dof];
    return 0;
  }
  for (int a = 1; a < 5; ++a) {
    if (dof > kAnchors[a].dof) continue;
    const anchor lo = kAnchors[a - 1];
    const anchor hi = kAnchors[a];
    // For 50 degrees of freedom, halfway between 40 and 60, this gives 2.021 - 0.021 * 10 / 20 =
    // 2.0105.
    t = lo.t +
        (hi.t - lo.t) * static_cast<double>(dof - lo.dof) / static_cast<double>(hi.dof - lo.dof);
    return 0;
  }
  return 0;
}

double alphak(KALDControlFile& kcf, int64_t k, double& distance) {
  const double n = static_cast<double>(kcf.nadj);
  double measure = 1.0;
  for (int64_t i = 1; i <= table_end(kcf.npar, kcf.params.size()); ++i) {
    int64_t kind = 0;
    AdjustableYesNo(kcf, i, kind);
    if (kind == 0) measure *= kcf.params[i].parubnd - kcf.params[i].parlbnd;
  }
  const double kd = static_cast<double>(k);
  // gammln gives the logarithm of the gamma function, hence the exp; two adjustable parameters
  // give gamma(2) = 1. At k = 1 the logarithm is 0 and so is the distance, and from k = 3 on it
  // shrinks as k grows.
  const double base =
      std::exp(gammln(1.0 + n / 2.0)) * measure * kcf.mlsl_sigma * std::log(kd) / kd;
  distance = (1.0 / std::sqrt(std::numbers::pi)) * std::pow(base, 1.0 / n);
  return distance;
}
