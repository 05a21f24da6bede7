#pragma once

// The pieces of the global calibration drivers: uniform sampling within the bounds, the
// sample-seed generator, the trajectory store shared with their local searches, the repulsion
// stop test and the two local searches that record their trajectories.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "calibration_core.h"
#include "gml_normal_equations.h"

// Draws every adjustable parameter uniformly between its bounds (untransformed values uniform
// for "log" parameters); fixed and tied parameters are left alone.
int16_t URS(KALDControlFile& kcf, int64_t* seed);

// The seed sequence of the samples: state x 1664525 + 1013904223 modulo 2^64, and the draw seed
// derived from each state.
class sample_seed_generator {
 public:
  explicit sample_seed_generator(uint64_t seed) : state_(seed) {}
  int64_t next();

 private:
  uint64_t state_;
};

// Parameter values (stored form) of the points of all local searches of one global run, one
// column per point, with the objective of each point in row 1 of `objectives`.
struct trajectory_store {
  trajectory_store(int64_t npar, int64_t capacity);
  // Stores every parameter's current value as a new column; false when the store is full.
  bool append(const KALDControlFile& kcf);

  const int64_t npar;
  const int64_t capacity;
  int64_t count = 0;
  owned_dmatrix points;
  owned_dmatrix objectives;
};

// Sets `stop` when the current parameter set lies within the repulsion distance of one of the
// trajectory columns 1 to `nprev` (but not on it). Parameters with equal bounds add nothing.
int16_t StopCheck2(int64_t nprev, double** traj, int64_t count, KALDControlFile& kcf,
                   int64_t& stop);

// The squared normalised distance between parameter values a and column `col` of `traj`;
// parameters with equal bounds add nothing. `a` is 1-based over the parameters.
double squared_normalised_distance(const KALDControlFile& kcf, const double* a, double** traj,
                                   int64_t col);

// The start of a later local search of the trajectory-repulsion driver: among the candidates
// (the best samples in rank order, each 1-based over the parameters) not yet used, the one with
// the largest single distance to any stored point; the first unused one when none lies at a
// positive distance; -1 when all are used.
int64_t farthest_candidate(const KALDControlFile& kcf,
                           const std::vector<std::vector<double>>& candidates,
                           const std::vector<bool>& used, const trajectory_store& traj);

// The local search of the trajectory-repulsion driver: `GML` appending every accepted point to
// the trajectory and stopping near a point stored before it began; no "jac.txt".
int16_t GML_MS2(int argc, char** argv, KALDControlFile& kcf, FileWrite fw, std::FILE* rec,
                std::FILE* sen, std::FILE* mtt, std::FILE* par, FileWrite2& tpl, FileWrite2& ins,
                trajectory_store& traj, int64_t& runs);

// The local search of the MLSL driver: as GML_MS2, also recording each point's objective and
// measuring the relative parameter change on the stored values.
int16_t GML_MLSL(int argc, char** argv, KALDControlFile& kcf, FileWrite fw, std::FILE* rec,
                 std::FILE* sen, std::FILE* mtt, std::FILE* par, FileWrite2& tpl, FileWrite2& ins,
                 trajectory_store& traj, int64_t& runs);
