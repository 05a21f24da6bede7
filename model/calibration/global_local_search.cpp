/*
 * Supplies the random starts, the shared record of visited points and the two recording local
 * searches of the global drivers. Both searches run the common `gml_search` loop and differ only
 * in the hooks they place in a `gml_variant`. Accepted points go into the `trajectory_store`, and
 * the distance routines read its columns to stop a search near earlier paths or to pick a remote
 * start. Matrices and parameter tables are 1-based throughout, while the candidate list is
 * 0-based.
 */
#include <cmath>
#include <vector>

#include "global_drivers.h"
#include "gml.h"

int16_t URS(KALDControlFile& kcf, int64_t* seed) {
  for (int64_t i = 1; i <= kcf.npar; ++i) {
    ParameterEntry& p = kcf.params[i];
    // The skip comes before the draw, so fixed and tied parameters use up no random number.
    if (p.partrans == "fixed" || p.partrans == "tied") continue;
    const double x = ran1(seed);
    if (p.partrans == "log") {
      // Bounds of "log" parameters are stored as log10. With stored bounds 0 and 2 and x = 0.5,
      // the natural value is 1 + 99 x 0.5 = 50.5, stored as about 1.703.
      const double low = std::pow(10.0, p.parlbnd);
      const double high = std::pow(10.0, p.parubnd);
      p.parval = std::log10(low + (high - low) * x);
    } else {
      p.parval = p.parlbnd + (p.parubnd - p.parlbnd) * x;
    }
  }
  return 0;
}

int64_t sample_seed_generator::next() {
  state_ = state_ * 1664525u + 1013904223u;
  // Halving keeps the result between -2^63 and 0, which fits the signed type. Seed 0 gives state
  // 1013904223 and returns -506952111.
  return static_cast<int64_t>(static_cast<double>(state_) * -0.5);
}

trajectory_store::trajectory_store(int64_t parameters, int64_t columns)
    : npar(parameters > 0 ? parameters : 1),
      capacity(columns > 0 ? columns : 1),
      points(npar, capacity),
      objectives(1, capacity) {
  points.fill(0.0);
  objectives.fill(0.0);
}

bool trajectory_store::append(const KALDControlFile& kcf) {
  if (count >= capacity) return false;
  // Columns are 1-based, so the raised count is also the index of the new column.
  ++count;
  for (int64_t i = 1; i <= kcf.npar && i <= npar; ++i) points[i][count] = kcf.params[i].parval;
  return true;
}

double squared_normalised_distance(const KALDControlFile& kcf, const double* a, double** traj,
                                   int64_t col) {
  double sum = 0.0;
  for (int64_t i = 1; i <= kcf.npar; ++i) {
    const ParameterEntry& p = kcf.params[i];
    const double range = p.parubnd - p.parlbnd;
    if (range == 0.0) continue;  // a parameter that cannot move keeps every distance defined
    const double d = (a[i] - traj[i][col]) / range;
    sum += d * d;
  }
  return sum;
}

int16_t StopCheck2(int64_t nprev, double** traj, int64_t, KALDControlFile& kcf, int64_t& stop) {
  stop = 0;
  if (kcf.repulsion_distance <= 0.0) return 0;
  std::vector<double> current(kcf.npar + 1, 0.0);
  for (int64_t i = 1; i <= kcf.npar; ++i) current[i] = kcf.params[i].parval;
  for (int64_t j = 1; j <= nprev; ++j) {
    const double d = std::sqrt(squared_normalised_distance(kcf, current.data(), traj, j));
    // Shifts of 0.03 and 0.04 of two parameter ranges give a distance of 0.05.
    if (d > 1e-10 && d < kcf.repulsion_distance) {
      stop = 1;
      return 0;
    }
  }
  return 0;
}

int64_t farthest_candidate(const KALDControlFile& kcf,
                           const std::vector<std::vector<double>>& candidates,
                           const std::vector<bool>& used, const trajectory_store& traj) {
  double largest = 0.0;
  int64_t choice = -1;
  int64_t first_unused = -1;
  for (std::size_t c = 0; c < candidates.size() && c < used.size(); ++c) {
    if (used[c]) continue;
    if (first_unused < 0) first_unused = static_cast<int64_t>(c);
    for (int64_t point = 1; point <= traj.count; ++point) {
      const double d =
          squared_normalised_distance(kcf, candidates[c].data(), traj.points.get(), point);
      // The strict comparison leaves ties with the earlier, better ranked candidate.
      if (d > largest) {
        largest = d;
        choice = static_cast<int64_t>(c);
      }
    }
  }
  return choice >= 0 ? choice : first_unused;
}

namespace {

gml_variant trajectory_variant(trajectory_store& traj, int64_t& runs) {
  // Copied by value before the search starts, so points appended during the search never count as
  // neighbours that stop it.
  const int64_t nprev = traj.count;
  gml_variant v;
  v.write_jacobian_file = false;
  v.accepted_point = [&traj](KALDControlFile& kcf) { traj.append(kcf); };
  v.extra_stop = [&traj, nprev](KALDControlFile& kcf) {
    int64_t stop = 0;
    StopCheck2(nprev, traj.points.get(), traj.count, kcf, stop);
    return stop != 0;
  };
  v.model_runs = &runs;
  return v;
}

}  // namespace

int16_t GML_MS2(int argc, char** argv, KALDControlFile& kcf, FileWrite fw, std::FILE* rec,
                std::FILE* sen, std::FILE*, std::FILE* par, FileWrite2& tpl, FileWrite2& ins,
                trajectory_store& traj, int64_t& runs) {
  // `gml_search` can return without setting the count, when it refuses a table or runs out of
  // memory, so it starts at 0.
  runs = 0;
  const gml_variant v = trajectory_variant(traj, runs);
  return gml_search(argc, argv, kcf, fw, rec, sen, par, tpl, ins, v);
}

int16_t GML_MLSL(int argc, char** argv, KALDControlFile& kcf, FileWrite fw, std::FILE* rec,
                 std::FILE* sen, std::FILE*, std::FILE* par, FileWrite2& tpl, FileWrite2& ins,
                 trajectory_store& traj, int64_t& runs) {
  runs = 0;
  gml_variant v = trajectory_variant(traj, runs);
  v.relative_change_on_stored_values = true;
  // A point the full store could not take has no column for its objective either.
  bool stored = true;
  // Replaces the plain append hook. The start point's objective arrives before any append here and
  // so goes to the newest column already in the store.
  v.accepted_point = [&traj, &stored](KALDControlFile& k) { stored = traj.append(k); };
  v.point_objective = [&traj, &stored](double phi) {
    if (stored && traj.count >= 1) traj.objectives[1][traj.count] = phi;
  };
  return gml_search(argc, argv, kcf, fw, rec, sen, par, tpl, ins, v);
}
