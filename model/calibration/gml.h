#pragma once

// The Gauss-Marquardt-Levenberg (or secant) local search. `GML` is the plain search; the
// global drivers' local searches are the same loop with the additions of `gml_variant`.

#include <cstdint>
#include <functional>

#include "calibration_core.h"

struct gml_variant {
  // Replace "jac.txt" with the Jacobian in every iteration.
  bool write_jacobian_file = true;
  // The relative parameter change on stored (log10 for "log") values instead of natural ones.
  bool relative_change_on_stored_values = false;
  // Called between iteration steps 3 and 4 of every iteration past the first, once the
  // accepted parameter set has entered the phi history.
  std::function<void(KALDControlFile&)> accepted_point;
  // Called with the objective of the start point after the initial run, and with that of each
  // accepted point right after `accepted_point`.
  std::function<void(double)> point_objective;
  // Called after the stopping tests, when they did not stop, in iterations past the first;
  // true takes the stop path.
  std::function<bool(KALDControlFile&)> extra_stop;
  // Set on return: the model calls of this search and its final objective.
  int64_t* model_runs = nullptr;
  double* final_objective = nullptr;
};

int16_t gml_search(int argc, char** argv, KALDControlFile& kcf, const FileWrite& fw, std::FILE* rec,
                   std::FILE* sen, std::FILE* par, FileWrite2& tpl, FileWrite2& ins,
                   const gml_variant& variant);
