// The weighted least-squares objective function (phi) of the estimation programs.
#pragma once

#include <span>

#include "kald_array.h"

namespace kald {

// Mode-selected phi over the items 1..n (observations, then prior information). Spans hold
// item i at index i-1: computed values `a`, observed values `b`, squared weights `w`, group
// indices `g` (-1 for ungrouped prior information); `flags` holds group k's flag at index k-1
// and is read by mode 888888 only. A failed model run gives 1e299.
void objclc_(int mode, double& phi, int n, int nprior, int nobs, std::span<const double> a,
             std::span<const double> b, std::span<const double> w, std::span<const int> g,
             int ngroups, std::span<const int> flags, double& phi2);

// Sum of the squares of v(1..n); 1e299 when an element marks a failed run.
void objclc1_(double& result, int n, std::span<const double> v);

// The objective function of `outputs` (rows 1..nxrow) against the
// control file's observations and weights, in an `objclc_` mode: 1 all rows, -g
// group g, -999 ungrouped prior information, 4 all prior information.
double outputs_objective(const KaldArray<double>& outputs, int mode);

}  // namespace kald
