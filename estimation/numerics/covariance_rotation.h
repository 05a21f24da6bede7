// Rotation of covariance groups into the frame of their eigenvectors, and the values of the
// prior-information equations.
#pragma once

#include <span>

#include "kald_array.h"

namespace kald {

// T (order n, leading dimension ldt, column by column) acts on the members of group g.
// Mode 1: v := T'v; -1: v := Tv; 2: each column of X (leading dimension ldx, ncolx columns)
// has its member rows replaced by T' times them; -2: by T times them. Member k is the k-th
// row from `first_row` on whose group (`group_of_row`, row i at index i-1) is g. `work`
// holds n values.
void rotate_(int mode, int ldt, int n, int ldx, int ncolx, int first_row, std::span<const double> t,
             std::span<double> v, std::span<double> x, std::span<double> work, int g,
             std::span<const int> group_of_row);

// Values of the prior-information equations for rows first+1..last into `output` (row r at
// index r-1): coefficients from the prior rows of the full Jacobian `x`, or from the sparse list
// of `kalddata` when `pr_index` is 1; log10 of the value for log-transformed parameters. An
// inverse-weight parameter (scale below -1.0e35) counts only in the `listed` rows. Message 4
// and flag 1 for the log of a value of 0 or less.
void prrclc_(int& ifail, int npar, int first, int last, int nespar, std::span<const double> pval,
             std::span<const int> itrans, std::span<double> output, const KaldMatrix<double>& x,
             std::span<char> cline, std::span<const double> scale, int nlisted,
             std::span<const int> listed);

// Rotates the covariance groups' rows of a vector of model outputs (1..nxrow) into the frame of
// their eigenvectors, as the initial and trial runs need; `back` undoes it.
void rotate_covariance_outputs(KaldArray<double>& outputs, bool back = false);

// Copies with the covariance groups' rows turned back from the frame of their eigenvectors, for
// the files that other programs read: a vector of rows 1..nxrow, and every column of a
// Jacobian.
KaldArray<double> unrotated_rows(const KaldArray<double>& rows);
KaldMatrix<double> unrotated_jacobian(const KaldMatrix<double>& x);

}  // namespace kald
