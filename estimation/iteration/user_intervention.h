// The user-intervention file (case + ".hld"), read before each iteration's parameter upgrades.
#pragma once

#include <span>

#include "fixed_text.h"

namespace kald {

// Reads the file if it exists and records each accepted directive in the run record (`irec`).
// Settings not set are 0 (lambda, relparmax, facparmax) or -1 (the others); hold flags
// (npar), group thresholds (npargp) and eigenvector holds (nespar) are 0 unless set. Spans
// hold element i at index i-1. Flag 1 and message 26 when the run record cannot be written.
void hldread_(int& ifail, int npar, int npargp, int nespar, double& lambda, double& relparmax,
              double& facparmax, std::span<const FixedText<12>> apar,
              std::span<const FixedText<12>> pargnme, std::span<int> hold_flags,
              std::span<double> group_thresholds, std::span<int> eigen_holds, std::span<char> cline,
              int& upvecbend, int irec, double& relpredstp, double& abspredstp, double& initschfac,
              double& mulschfac, int& nsearch, int predictive);

}  // namespace kald
