// A small linear estimation case in the shared data for the upgrade-solution, lambda-search and
// Jacobian-step tests: model outputs m = J p + c over weighted observations, a dense Jacobian,
// the driver state with the current outputs and the record units open in the working folder.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "driver_state.h"
#include "estimation_fixture.h"
#include "optimisation_state.h"

namespace kald::testing {

class UpgradeCaseTest : public WorkingFolderTest {
 protected:
  // Columns of J (row by row in `rows`), observations and weights (not squared).
  void set_case(const std::vector<std::vector<double>>& rows, const std::vector<double>& obs,
                const std::vector<double>& weights, const std::vector<double>& start) {
    KaldData& d = kalddata;
    const int nobs = static_cast<int>(obs.size());
    const int npar = static_cast<int>(start.size());
    d.nobs = d.nxrow = nobs;
    d.npar = d.nespar = npar;
    d.nobsgp = 1;
    d.xdim1 = nobs;
    d.xdim2 = npar;
    ASSERT_TRUE(d.x.allocate(nobs, npar, 0.0));
    for (KaldArray<double>* a : {&d.oval, &d.owght, &d.modval_o})
      ASSERT_TRUE(a->allocate(1, nobs, 0.0));
    ASSERT_TRUE(d.nobgnm.allocate(1, nobs, 1));
    ASSERT_TRUE(d.aobs.allocate(1, nobs));
    for (KaldArray<double>* a : {&d.pval, &d.parlbnd, &d.parubnd, &d.scale, &d.offset}) {
      ASSERT_TRUE(a->allocate(1, npar, 0.0));
    }
    for (KaldArray<std::int32_t>* a : {&d.itrans, &d.parchglim})
      ASSERT_TRUE(a->allocate(1, npar, 0));
    ASSERT_TRUE(d.ipargp.allocate(1, npar, 1));
    ASSERT_TRUE(d.apar.allocate(1, npar));
    ASSERT_TRUE(d.obgnme.allocate(1, 1, Text12("obsgp")));
    for (int p = 1; p <= npar; ++p) {
      d.pval(p) = start[static_cast<std::size_t>(p - 1)];
      d.parlbnd(p) = -1.0e10;
      d.parubnd(p) = 1.0e10;
      d.scale(p) = 1.0;
      d.apar(p) = Text12(std::string(1, static_cast<char>('a' + p - 1)));
    }
    for (int k = 1; k <= nobs; ++k) {
      d.oval(k) = obs[static_cast<std::size_t>(k - 1)];
      const double w = weights[static_cast<std::size_t>(k - 1)];
      d.owght(k) = w * w;
      for (int p = 1; p <= npar; ++p)
        d.x(k, p) = rows[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(p - 1)];
    }
    ASSERT_TRUE(state_.modval.allocate(1, nobs, 0.0));
    model_outputs(state_.modval);
    ASSERT_EQ(kald_units().open(d.irec, "case.rec", FileAction::write), 0);
    ASSERT_EQ(kald_units().open(d.icnd, "case.cnd", FileAction::write), 0);
    ASSERT_EQ(kald_units().open(d.isns, "case.sen", FileAction::write), 0);
  }

  // Outputs of the linear model at the current values.
  void model_outputs(KaldArray<double>& out) const {
    const KaldData& d = kalddata;
    for (int k = 1; k <= d.nobs; ++k) {
      double m = 0.0;
      for (int p = 1; p <= d.npar; ++p) m += d.x(k, p) * d.pval(p);
      out(k) = m;
    }
  }

  // The weighted least-squares solution by the normal equations, solved by Gaussian elimination.
  std::vector<double> least_squares() const {
    const KaldData& d = kalddata;
    const int n = d.npar;
    std::vector<std::vector<double>> a(static_cast<std::size_t>(n),
                                       std::vector<double>(static_cast<std::size_t>(n + 1), 0.0));
    for (int i = 0; i < n; ++i) {
      for (int k = 1; k <= d.nobs; ++k) {
        for (int j = 0; j < n; ++j) a[i][j] += d.owght(k) * d.x(k, i + 1) * d.x(k, j + 1);
        a[i][n] += d.owght(k) * d.x(k, i + 1) * d.oval(k);
      }
    }
    for (int c = 0; c < n; ++c) {
      for (int r = c + 1; r < n; ++r) {
        const double f = a[r][c] / a[c][c];
        for (int j = c; j <= n; ++j) a[r][j] -= f * a[c][j];
      }
    }
    std::vector<double> p(static_cast<std::size_t>(n));
    for (int r = n - 1; r >= 0; --r) {
      double s = a[r][n];
      for (int j = r + 1; j < n; ++j) s -= a[r][j] * p[j];
      p[r] = s / a[r][r];
    }
    return p;
  }

  DriverState state_;
  OptimisationState opt_;
};

}  // namespace kald::testing
