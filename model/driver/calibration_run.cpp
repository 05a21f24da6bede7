#include "calibration_run.h"

#include <cstdio>

namespace {

// The cost of a run that could not be scored.
constexpr double kUnscoredCost = 999999.99;

}  // namespace

// Stand-in until the calibration runs are built: the optimisers that would call it make no
// runs yet, so no trial is ever scored.
double main_calib(const char*, const char*, double*, observed_data*, int64_t, const char*,
                  int64_t) {
  std::fputs("veska: the calibration run is not built yet.\n", stderr);
  return kUnscoredCost;
}
