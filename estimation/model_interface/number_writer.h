// Writing a parameter value into a template field with as many significant digits as fit.
#pragma once

#include <span>

namespace kald {

// Result codes of `wrtsig_`: 0 success, 1/2 exponent beyond the single/double protocol, 3 field
// too narrow, -1..-3 internal failures (no point, word too long, word unreadable).
//
// Writes `v` into `word` (left-aligned, blank-filled; at most min(nw, 15 or 23) characters) for
// a field of `nw` columns. `precis` 0 single, 1 double; `nopnt` 1 lets the point be left out.
// `tval` is the value the word represents, which the caller keeps in place of `v`.
void wrtsig_(int& code, double v, std::span<char> word, int nw, int precis, double& tval,
             int nopnt);

}  // namespace kald
