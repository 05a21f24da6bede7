// Tridiagonal line solver shared by the soil columns and the aquifer line sweeps.
#pragma once

#include <cstdint>

// Solves A[j]*x[j+1] + B[j]*x[j] + C[j]*x[j-1] = D[j] for j = first..last without pivoting
// (C[first] and A[last] are not read). B is overwritten by the elimination and D by the
// solution. Arrays are indexed by j directly, so they must hold at least last + 1 elements.
void thomas(int64_t first, int64_t last, const double* A, double* B, const double* C, double* D);
