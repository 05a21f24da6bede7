/*
 * Moves the shore of each channel lake to fit its volume. lake_calcs takes the change in volume
 * since its last call and finds the new level, area and count of flooded cells, from a rating
 * curve if the lake has one and otherwise by walking its search list cell by cell. Cells gained
 * hand their overland water, constituents and suspended sediment to the lake, and cells lost go
 * back to overland flow dry. The work runs on a set of pointers built by channel_lakes_of, so
 * results land in the model state directly. GetAllDepths then merges lake and overland depths into
 * one array.
 */
#include "channel_lakes.h"

#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "model_state.h"
#include "overland_sediment.h"
#include "parallel_work.h"

namespace {

// Volumes, volume changes and areas up to this size are treated as zero, which also guards the
// divisions by them.
constexpr double kTiny = 1e-16;
constexpr double kLevelGap = 1e-7;  // a cell floods only when the level stands this far above it
constexpr long kUnderLake = 7;      // groundwater boundary code of a cell under a channel lake
constexpr int kSuspended = 2;       // slots of a cell's sediment volumes
constexpr int kDeposited = 3;

// Turns the point-th search entry of a lake, a row and a column, into a cell number through the
// mask.
long search_cell(const chan_lake_arrays& k, long lake, long point) {
  return k.mask[k.lake_search[lake][1][point]][k.lake_search[lake][2][point]];
}

// The overland water, constituents and suspended sediment of a cell the lake takes over join
// the lake; returns the water volume.
double take_cell(chan_lake_arrays& k, long lake, long c, double depth_floor) {
  const double w2 = k.w * k.w;
  k.lake_mask[c] = lake;
  // new_flooded_grid holds 1 for a cell flooded in this step, -1 for one released and 0 for no
  // change; lake_calcs clears it first.
  k.new_flooded_grid[c] = 1;
  if (k.gw_switch != 0) k.gwbound[c] = kUnderLake;
  double water = 0.0;
  // Water no deeper than depth_floor is not counted for the lake, yet the depth is still set to
  // zero below. The caller must add the returned volume to the lake's own.
  if (k.h[c] > depth_floor) {
    water = k.h[c] * w2;
    k.lake_in_dv[lake] += water;
  }
  // The switch stands in the loop condition, so with constituents off the arrays, which may not be
  // set, are not touched.
  for (long j = 1; k.con_switch != 0 && j <= k.ncon; ++j) {
    k.lake_ov_inflow_mass[j][lake] += k.ov_mass[j][c];
    k.ov_mass[j][c] = 0.0;
    k.ov_conc[j][c] = 0.0;
  }
  for (long j = 1; k.sed_switch != 0 && j <= k.nsed; ++j) {
    double* v = k.vol_sed[c][j];
    k.sed_vol_overland_to_lake[lake][j] += v[kSuspended];
    if (k.sand[j] != 0) v[kDeposited] += v[kSuspended];
    v[kSuspended] = 0.0;
  }
  k.h[c] = 0.0;
  return water;
}

// Gives a cell back to overland flow with no water on it, as the volume stays with the lake, and
// restores the groundwater boundary code it had before flooding.
void release_cell(chan_lake_arrays& k, long c) {
  k.lake_mask[c] = 0;
  k.new_flooded_grid[c] = -1;
  k.h[c] = 0.0;
  if (k.gw_switch != 0) k.gwbound[c] = k.og_gwbound_type[c];
}

// Level and area come from the volume as it stands on entry. Overland water from cells taken here
// raises V only, and shows in the level at the next call.
void stage_table_lake(chan_lake_arrays& k, long l, double& V, double& z, double& A, long& n,
                      double dV) {
  z = lake_rating_curve_interpolator(l, V, k.numrate[l], k.lake_rate_volume, k.lake_rate_elev,
                                     false);
  A = lake_rating_curve_interpolator(l, V, k.numrate[l], k.lake_rate_volume, k.lake_rate_area,
                                     false);
  // A static lake still gets its new level and area from the table; just its set of cells is
  // fixed.
  if (k.yes_static_lake[l] != 0) return;
  for (long p = 1; p <= k.numpts[l]; ++p) {
    const long c = search_cell(k, l, p);
    if (dV < 0.0) {
      // A cell is released when its ground is above the level but taken only when it is more than
      // kLevelGap below, so one right at the level does not switch back and forth. Only cells that
      // belong to no lake are taken.
      if (k.lake_mask[c] == l && k.elev[c] > z) {
        release_cell(k, c);
        --n;
      }
    } else if (k.lake_mask[c] == 0 && k.elev[c] < z - kLevelGap) {
      V += take_cell(k, l, c, kTiny);
      ++n;
    }
  }
}

void falling_lake(chan_lake_arrays& k, long l, double& z, double& A, long& n, double dV) {
  const double w2 = k.w * k.w;
  while (dV < 0.0 && n > 0) {
    const long c = search_cell(k, l, n);
    const double d = z - k.elev[c];
    if (std::fabs(dV / A) < d) {
      z -= std::fabs(dV / A);
      dV = 0.0;
    } else {
      // dV is negative, so adding the drained volume brings it towards zero. A still counts the
      // cell being released, and shrinks only afterwards.
      dV += A * d;
      z = k.elev[c];
      release_cell(k, c);
      --n;
      A = static_cast<double>(n) * w2;
    }
  }
  if (n > 0) return;
  c_printf<long>("Lake %ld has gone completely dry and has no inundated overland flow cells \n", l);
  std::fputs("VESKA will proceed assuming there is one cell inundated \n", stdout);
  std::fputs(
      "Consider increasing the initial water surface elevation, or using the static lake "
      "option \n",
      stdout);
  // One cell is kept so that the area worked out by lake_calcs is not zero, which the next
  // division by it needs. The level stays at the ground of that first cell.
  n = 1;
  k.lake_mask[search_cell(k, l, 1)] = l;
}

// Warns once for all lakes together, since extent_warned points to a single flag in the model
// state; without a flag it warns at each call. The summary file gets the text only if it is open.
void warn_full_extent(chan_lake_arrays& k, long l) {
  if (k.extent_warned != nullptr) {
    if (*k.extent_warned != 0) return;
    *k.extent_warned = 1;
  }
  const long last = k.numpts[l];
  const std::string text =
      c_format<long>("Warning: Lake #%ld has reached your specified maximum areal extent\n", l) +
      "This likely means you should increase the maximum water surface elevation\n" +
      c_format<long, long>(
          "The last grid cell coordinates defined in your input file are: "
          "[%ld][%ld] \n",
          k.lake_search[l][1][last], k.lake_search[l][2][last]);
  std::fputs(text.c_str(), stdout);
  if (k.summary != nullptr && static_cast<FILE*>(*k.summary) != nullptr) {
    std::fprintf(*k.summary, "\n%s\n", text.c_str());
  }
}

// Raises the level cell by cell along the search list. With w = 10, two cells, z = 4.0, dV = 100
// and the next cell at 4.3, the rise of 0.5 passes it: 200 * 0.3 = 60 is used, z becomes 4.3 and
// the area 300. If 0.05 of water stood on that cell, 5 joins the 40 left, and the next rise is 45
// / 300 = 0.15.
void rising_lake(chan_lake_arrays& k, long l, double& V, double& z, double& A, long& n, double dV,
                 err_struct* err) {
  const double w2 = k.w * k.w;
  while (dV > 0.0) {
    // With no area yet, the rise is worked out over a single cell to avoid dividing by zero.
    const double rise = A > kTiny ? dV / A : dV / w2;
    if (n >= k.numpts[l]) {
      // Past the last search cell the level goes on rising over the full extent.
      warn_full_extent(k, l);
      z += rise;
      break;
    }
    const long c = search_cell(k, l, n + 1);
    const double gap = k.elev[c] - z;
    // The margin means a level that would barely reach the next cell stops there without flooding
    // it.
    if (rise < gap + kLevelGap) {
      z += rise;
      break;
    }
    dV -= A * gap;
    z += gap;
    ++n;
    A = static_cast<double>(n) * w2;
    if (k.lake_mask[c] != 0 && k.lake_mask[c] != l) {
      std::fputs("Your lake has potentially merged with another lake.....\n", stdout);
      std::fputs("Current VESKA formulation is not up for this. Will be soon.\n", stdout);
      std::fputs("VESKA Terminating.\n", stdout);
      // err is used without a check, so callers of lake_calcs must pass one.
      err->code = 4000;
      main_err(err);
      continue;
    }
    const double water = take_cell(k, l, c, 0.0);
    // The overland water counts twice on purpose of the balance: in V as the lake's new volume,
    // and in dV because it still has to raise the level.
    V += water;
    dV += water;
  }
}

}  // namespace

// Collects pointers into the model state without copying the lake vectors. The result must be
// built again after any of these vectors is resized. Constituents and sediment are switched on
// only when their arrays are present.
chan_lake_arrays channel_lakes_of(main_var_struct& s) {
  chan_lake_arrays k;
  auto data = [](auto& v) { return v.empty() ? nullptr : v.data(); };
  k.nlakes = static_cast<long>(s.num_lakes);
  k.numpts = data(s.numpts);
  k.lake_search = s.lake_search;
  k.lake_volume = data(s.lake_volume);
  k.lake_elev = data(s.lake_elev);
  k.lake_area = data(s.lake_area);
  k.prevlake_volume = data(s.prevlake_volume);
  k.lake_cells = data(s.lake_cells);
  k.lake_in_dv = data(s.lake_in_dv);
  k.yes_static_lake = data(s.yes_static_lake);
  k.yes_defined_curve_lake = data(s.yes_defined_curve_lake);
  k.numrate = data(s.numrate);
  k.lake_rate_volume = s.lake_rate_volume;
  k.lake_rate_elev = s.lake_rate_elev;
  k.lake_rate_area = s.lake_rate_area;
  k.w = s.grid_size;
  k.ncells = static_cast<long>(s.cell_count);
  k.rows = static_cast<long>(s.grid_rows);
  k.cols = static_cast<long>(s.grid_cols);
  k.elev = s.elev;
  k.mask = s.mask;
  k.h = s.h;
  k.lake_mask = s.lake_mask;
  k.new_flooded_grid = s.new_flooded_grid;
  // Both arrays are needed, because release_cell restores the code from og_gwbound_type.
  k.gw_switch = s.gw_simulation == 1 && s.gwbound != nullptr && s.og_gwbound_type != nullptr;
  k.gwbound = s.gwbound;
  k.og_gwbound_type = s.og_gwbound_type;
  k.summary = &s.summary;
  k.extent_warned = &s.lake_extent_warned;
  // The lake tables exist only with channel transport; a table short of a constituent leaves
  // the cells' constituents where they are rather than index past it.
  const long ncon = static_cast<long>(s.num_constituents);
  if (s.chan_con_trans != 0 && ncon > 0 && s.ov_contam_conc.row_count >= ncon &&
      s.ov_contam_mass.row_count >= ncon && s.lake_mass.row_count >= ncon &&
      s.lake_conc.row_count >= ncon && s.lake_ov_inflow_mass.row_count >= ncon) {
    k.con_switch = 1;
    k.ncon = ncon;
    k.ov_conc = s.ov_contam_conc;
    k.ov_mass = s.ov_contam_mass;
    k.lake_mass = s.lake_mass;
    k.lake_conc = s.lake_conc;
    k.lake_ov_inflow_mass = s.lake_ov_inflow_mass;
  }
  // take_cell uses these arrays without checking them, so one that is absent leaves the whole
  // sediment exchange off.
  if (s.ov_sed != nullptr && s.ov_sed->vol_sed != nullptr && s.sand != nullptr &&
      s.sed_vol_overland_to_lake != nullptr && s.sed_flags.num_classes > 0) {
    k.sed_switch = 1;
    k.nsed = static_cast<long>(s.sed_flags.num_classes);
    k.vol_sed = s.ov_sed->vol_sed;
    k.sand = s.sand;
    k.sed_vol_overland_to_lake = s.sed_vol_overland_to_lake;
  }
  return k;
}

void lake_calcs(chan_lake_arrays& k, err_struct* err) {
#pragma omp parallel for schedule(static) if (team_pays(k.ncells))
  for (long c = 1; c <= k.ncells; ++c) k.new_flooded_grid[c] = 0;
  // Lake by lake in lake order, so a free cell two lakes reach in one step goes to the first.
  for (long l = 1; l <= k.nlakes; ++l) {
    double V = k.lake_volume[l];
    long n = k.lake_cells[l];
    // Holds the inflow and outflow since the last call, as prevlake_volume is set to the final V
    // below.
    const double dV = V - k.prevlake_volume[l];
    double z = 0.0;
    double A = 0.0;
    if (k.yes_defined_curve_lake[l] == 1) {
      stage_table_lake(k, l, V, z, A, n, dV);
    } else {
      z = k.lake_elev[l];
      A = k.lake_area[l];
      if (dV < -kTiny) {
        falling_lake(k, l, z, A, n, dV);
      } else if (dV > kTiny) {
        rising_lake(k, l, V, z, A, n, dV, err);
      }
      // Worked out again from the count, since falling_lake may have set n back to 1 after its
      // area went to zero. Lakes with a rating curve keep the area from the table.
      A = static_cast<double>(n) * k.w * k.w;
    }
    k.lake_volume[l] = V;
    // V already includes overland water taken in this step; storing it here keeps the next call
    // from seeing that water as new inflow.
    k.prevlake_volume[l] = V;
    k.lake_area[l] = A;
    k.lake_elev[l] = z;
    k.lake_cells[l] = n;
    for (long j = 1; k.con_switch != 0 && j <= k.ncon; ++j) {
      // Comes after the shore has moved, so the mass is divided by the volume that includes the
      // cells just taken.
      k.lake_conc[j][l] = V > kTiny ? k.lake_mass[j][l] / V : 0.0;
    }
  }
}

void lake_calcs(main_var_struct& s, err_struct& err) {
  if (s.chan_lakes == 0 || s.num_lakes < 1) return;
  chan_lake_arrays k = channel_lakes_of(s);
  lake_calcs(k, &err);
}

// Interpolates linearly from one column of a lake's curve to another, in whichever direction the
// caller picks. With x points 10 and 12 and y points 0 and 500, x = 11 gives t = 0.5 and 250.
// Outside the table the end value is returned with a warning, not extrapolated.
double lake_rating_curve_interpolator(long lake, double x, long n, double** x_table,
                                      double** y_table, bool zero_based) {
  // The loops count from 1, so for a table that starts at 0 the pointer is moved back by one
  // element.
  const double* xs = x_table[lake] + (zero_based ? -1 : 0);
  const double* ys = y_table[lake] + (zero_based ? -1 : 0);
  if (x < xs[1]) {
    c_printf<long, double>(
        "WARNING!!: Lake level for lake %d below first point in rating curve. Returning first "
        "data value [%lf]",
        lake, ys[1]);
    return ys[1];
  }
  if (x > xs[n]) {
    c_printf<long, double>(
        "WARNING!!: Lake level for lake %d higher than last point in rating curve. Returning max "
        "data value [%lf].",
        lake, ys[n]);
    return ys[n];
  }
  for (long i = 1; i < n; ++i) {
    if (xs[i] <= x && x <= xs[i + 1]) {
      // A repeated table point has no interval of its own.
      if (xs[i + 1] == xs[i]) return ys[i];
      const double t = (x - xs[i]) / (xs[i + 1] - xs[i]);
      return t * ys[i + 1] + (1.0 - t) * ys[i];
    }
  }
  // Serves a table with a single point, for which the loop above has no interval to look at.
  if (n >= 1 && x == xs[n]) return ys[n];
  c_printf<long>(
      "Error: something is really messed up with your lake rating curve for lake [%d].\n", lake);
  // Reached when no interval holds x, for example when x is not a number and the comparisons above
  // all fail.
  return 0.0;
}

// Fills h_dep with the overland depth, then replaces it in lake cells with the lake level less the
// ground.
void GetAllDepths(long nlakes, long*** lake_search, const double* elev, long** mask,
                  const double* lake_elev, const long* /*lake_cells*/, long ncells, const double* h,
                  double* h_dep, long chan_lake_switch, const long* numpts, const long* lake_mask) {
#pragma omp parallel for schedule(static) if (team_pays(ncells))
  for (long c = 1; c <= ncells; ++c) h_dep[c] = h[c];
  // Leaves before the lake pointers are used, since they may be null when there are no channel
  // lakes.
  if (chan_lake_switch == 0) return;
    // A cell belongs to one lake only, so the lakes write disjoint cells.
#pragma omp parallel for schedule(static) if (nlakes > 1 && team_pays(ncells))
  for (long l = 1; l <= nlakes; ++l) {
    // Goes through the full search list and tests lake_mask, because in a lake with a rating curve
    // the flooded cells need not be the first ones listed.
    for (long p = 1; p <= numpts[l]; ++p) {
      const long c = mask[lake_search[l][1][p]][lake_search[l][2][p]];
      if (c >= 1 && c <= ncells && lake_mask[c] == l) h_dep[c] = lake_elev[l] - elev[c];
    }
  }
}

void GetAllDepths(main_var_struct& s) {
  const bool lakes = s.chan_lakes != 0 && s.num_lakes > 0 && s.lake_mask != nullptr;
  GetAllDepths(static_cast<long>(s.num_lakes), s.lake_search, s.elev, s.mask,
               s.lake_elev.empty() ? nullptr : s.lake_elev.data(),
               s.lake_cells.empty() ? nullptr : s.lake_cells.data(),
               static_cast<long>(s.cell_count), s.h, s.h_dep, lakes ? 1 : 0,
               s.numpts.empty() ? nullptr : s.numpts.data(), s.lake_mask);
}
