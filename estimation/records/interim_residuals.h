// The interim residuals file (".rei") that shows the fit after each iteration.
#pragma once

#include <span>

#include "fixed_text.h"

namespace kald {

// Writes the file to the text unit `unit` (opened by the caller) and closes it. Spans hold
// element i at index i-1: per row the squared weight, group number (-1 for ungrouped prior
// information), name, measured value and model output; per group its name; per covariance
// matrix its order and group. The heading names iteration - 1, or `iteration` itself when
// `as_given` is set. With `prediction` set, row `leave_out` is not listed. Flag 1 after a
// failed write (no message); the unit is closed either way.
void reiwrite_(int& ifail, int unit, int iteration, int reg_weights, int nrow, int prediction,
               int leave_out, int nobsgp, int numcov, std::span<const double> owght,
               std::span<const int> nobgnm, std::span<const int> nobscov,
               std::span<const FixedText<20>> aobs, std::span<const double> oval,
               std::span<const double> modval, std::span<const FixedText<12>> obgnme,
               std::span<const int> covgp, int as_given);

}  // namespace kald
