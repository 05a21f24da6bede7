#pragma once

// The weighted least-squares pieces that the upgrade, its length, the bounds test, the
// sensitivities and the covariance share: the adjustable values, the prior values at them,
// the residual vector, JᵀWJ and the descent vector. Vectors are 1-based (element 0 unused);
// the weight matrix is diagonal, so only its diagonal is read.

#include <cstdint>
#include <vector>

#include "calibration_core.h"

// A library matrix owned for the length of one routine.
class owned_dmatrix {
 public:
  owned_dmatrix(int64_t rows, int64_t cols);
  ~owned_dmatrix();
  owned_dmatrix(const owned_dmatrix&) = delete;
  owned_dmatrix& operator=(const owned_dmatrix&) = delete;

  double** get() const { return m_; }
  double* operator[](int64_t row) const { return m_[row]; }
  void fill(double value);

 private:
  int64_t rows_;
  int64_t cols_;
  double** m_;
};

// Parameter numbers of the adjustable parameters in parameter order (entries 1 to nadj).
std::vector<int64_t> adjustable_map(KALDControlFile& kcf);

// Current stored values of the adjustable parameters in adjustable order.
std::vector<double> adjustable_values(const KALDControlFile& kcf, const std::vector<int64_t>& map);

// Prior-information values A·p (nprior entries).
std::vector<double> prior_values(double** prior_matrix, int64_t nprior, int64_t cols,
                                 const std::vector<double>& p);

// Observed minus base-run simulated values (rows 1 to nobs), then prior values minus A·p.
std::vector<double> residual_vector(const KALDControlFile& kcf, const double* prior_at_p);

// n = JᵀWJ over the first `rows` rows and `cols` columns.
void normal_matrix(double** jacobian, int64_t rows, int64_t cols, double** weights, double** n);

// g = 2·JᵀW·r, the negative gradient of the objective.
std::vector<double> descent_vector(double** jacobian, int64_t rows, int64_t cols, double** weights,
                                   const std::vector<double>& r);
