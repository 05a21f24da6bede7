// LU decomposition of a dense matrix indexed from 1 (rows and columns 1 .. n, element 0 spare),
// by Crout's method with partial pivoting and implicit row scaling, and the solution of a
// linear system with its factors.
#pragma once

#include <cstdint>

// Replaces a by the L (unit diagonal, not stored) and U factors of a row-wise permutation of
// itself, writes the interchanges into indx and +1 or -1 into d. A later row of equal scaled
// magnitude wins the pivot search; a zero pivot becomes 1e-20. Returns 0, or the first row
// whose largest magnitude is 0, found before any elimination.
int64_t lu_decompose(double** a, int64_t n, int64_t* indx, double& d);

// Solves a·x = b with the factors and interchanges of lu_decompose; b holds x on return.
void lu_back_substitute(double** a, int64_t n, const int64_t* indx, double* b);
