// Automatic user intervention: at the end of a lambda search the least (DOAUI "auid": most)
// sensitive parameter is held and the upgrade process repeated, while the objective function
// improves enough and none of the stopping reasons applies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver_state.h"
#include "lambda_search.h"
#include "optimisation_state.h"

namespace kald {

// What the test reads of a finished lambda search.
struct AuiFacts {
  std::int32_t iteration = 0;
  double start_phi = 0.0;      // at the start of the iteration
  double best_phi = 0.0;       // best of the search
  double best_meas_phi = 0.0;  // its measurement part (regularisation mode)
  bool ended_without_upgrade = false;
  bool measurement_ratio = false;     // regularisation mode without REGCONTINUE
  std::vector<bool> free;             // per parameter (p - 1): adjustable and not frozen
  std::int32_t factor_limited = 0;    // parameter whose change reached FACPARMAX (0 none)
  std::int32_t relative_limited = 0;  // parameter whose change reached RELPARMAX (0 none)
};

// State of the test within one iteration; the pass counter is `HoldState::pass`.
struct AuiLoop {
  double reference_phi = 0.0;
  double accepted_ratio = 1.0;
  std::int32_t rejections = 0;
  std::int32_t no_improvement = 0;
};

enum class AuiAction { none, end, repeat };

struct AuiDecision {
  AuiAction action = AuiAction::none;
  std::int32_t reason = 0;         // 1..11, 0 when the test ended without one
  std::int32_t hold = 0;           // parameter held for the repeated pass
  bool save = false;               // this pass becomes the accepted one
  bool restore = false;            // the accepted pass is to be restored
  std::vector<std::string> lines;  // for the screen and the run record
};

// The text of a reason (1..11).
std::string_view aui_reason_text(std::int32_t reason);

// One test: the pass counter raised, the chosen parameter marked with it.
AuiDecision aui_test(HoldState& holds, AuiLoop& loop, const AuiFacts& facts);

// After the lambda search of an iteration: tests and repeated passes until the test ends; the
// accepted pass is current on return. 0, or a failure flag.
std::int32_t automatic_user_intervention(DriverState& state, OptimisationState& opt,
                                         LambdaSearchResult& result);

}  // namespace kald
