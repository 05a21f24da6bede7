/*
 * Sizes, fills and advances one vertical soil column per cell under the Richards equation, in
 * centimetres and hours. The tables must be allocated first, because the initial fill checks each
 * column against their width and then sets moisture, head and conductivity. The solver carries
 * that state through adaptive sub-steps: it solves for head, turns the heads into fluxes, updates
 * moisture from the fluxes, and derives the conductivities for the next pass. Node 0 is a ghost
 * node above the surface, and the last node holds the bottom boundary, so the solved nodes lie
 * between them. State passes between the steps through the tables of main_var_struct.
 */
#include "richards_column.h"

#include <algorithm>
#include <cmath>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "frozen_soil.h"
#include "model_state.h"
#include "permafrost_model.h"
#include "permafrost_profile.h"
#include "richards_records.h"
#include "richards_soil.h"
#include "tridiagonal.h"

namespace {

constexpr double kTiny = 1e-16;
// A sub-step never shrinks below this (h), so a zero proposal cannot stall an interval.
constexpr double kSmallestStep = 1e-7;

bool permafrost_coupled(const main_var_struct& s) {
  return s.options.permafrost_gipl != 0 || s.options.multi_layer_infil_gipl != 0;
}

// The tables indexed by Richards node come from the permafrost start-up, which sized them by the
// permafrost nodes before the Richards columns were known: widen them to the Richards columns.
void widen_richards_node_tables(main_var_struct& s) {
  const permalayered& soil = s.permafrost_soil;
  long width = std::max<long>(3, static_cast<long>(s.richards_max_nodes));
  width = std::max<long>(width, static_cast<long>(soil.depth_count));
  for (int64_t c = 1; c <= soil.soil_count; ++c) {
    width = std::max<long>(width, static_cast<long>(soil.Dn_nums[c]));
  }
  const long cells = static_cast<long>(s.cell_count);
  // What these three tables held is dropped, so the widening has to come before they are filled.
  // The temperatures and node_toGIPL keep their size and contents.
  d2_free(&s.fr_lq_wat);
  d2_free(&s.K_init);
  l2_free(&s.node_fromGIPL);
  d2_alloc(cells, width, &s.fr_lq_wat, "fr_lq_wat");
  d2_alloc(cells, width, &s.K_init, "K_init");
  l2_alloc(cells, width, &s.node_fromGIPL, "node_fromGIPL");
}

void permafrost_conductivity(main_var_struct& s, int64_t i) {
  GIPLthermal_hydroconductivity_linkage(static_cast<long>(i), permafrost_links_of(s), s.KHEAD,
                                        s.K_init, static_cast<long>(s.numcells[i]));
}

// The earlier table is freed first, so columns can be allocated again with another node count.
void make_table(double*** table, int64_t n, int64_t m, const char* name) {
  d2_free(table);
  d2_alloc(n, m, table, name);
}

// Rows are indexed from 0 to n inclusive, and all n + 1 entries are cleared.
void make_row(double** row, int64_t n, const char* name) {
  d_free(row);
  d_alloc(row, n, name);
  for (int64_t j = 0; j <= n; ++j) (*row)[j] = 0.0;
}

double hydraulic_functions(main_var_struct& s, int64_t i) {
  if (s.richards_c_option == 2) return havercamp(i, richards_column_views_of(s));
  return brooks(i, richards_column_views_of(s));
}

double head_of(main_var_struct& s, int64_t i, int64_t j) {
  return unsat_head(richards_column_views_of(s), i, j, s.richards_c_option);
}

// The direction opposite to head_of: the node's head must be set before the call, and its moisture
// follows from it.
void theta_of(main_var_struct& s, int64_t i, int64_t j) {
  unsat_theta(richards_column_views_of(s), i, j, s.richards_c_option);
}

// The ice of the permafrost nodes replaces the frozen-soil reduction of the top node.
void frozen_top(main_var_struct& s, int64_t i) {
  if (permafrost_coupled(s)) {
    permafrost_conductivity(s, i);
    return;
  }
  // This changes the conductivity in place, so it has to follow a fresh hydraulic_functions call;
  // a second call without one would apply the reduction twice.
  if (s.gtfsm != 0 && s.SE != nullptr) s.KHEAD[i][1] = K_frozen_soil(s.KHEAD[i][1], s.SE[i]);
}

// Node j of cell i takes the values of horizon h of its soil.
void take_horizon(main_var_struct& s, int64_t i, int64_t j, const layered& soil, int64_t h) {
  s.THETA[i][j] = soil.init_moisture[h];
  s.KS[i][j] = soil.hyd_cond[h];
  s.THETAS[i][j] = soil.porosity[h];
  s.THETAR[i][j] = soil.residual_sat[h];
  s.THETAWP[i][j] = soil.wilting_point[h];
  s.THETAFC[i][j] = soil.field_capacity[h];
  s.DZ[i][j] = soil.rich_last_col[h];
  if (s.richards_c_option == 2) {
    s.ALPHA[i][j] = soil.rich_col8_11[0][h];
    s.BETA[i][j] = soil.rich_col8_11[1][h];
    s.AHAV[i][j] = soil.rich_col8_11[2][h];
    s.BHAV[i][j] = soil.rich_col8_11[3][h];
  } else {
    s.LAM[i][j] = soil.pore_index[h];
    s.BP[i][j] = soil.rich_col9[h];
  }
}

void set_junctions(main_var_struct& s, int64_t i, int64_t j) {
  if (s.richards_c_option == 2) return;
  s.thehac[i][j] = brooks_thehac(s.THETAS[i][j], s.LAM[i][j]);
  s.BChc[i][j] = brooks_BChc(s.BP[i][j], s.LAM[i][j]);
}

// Walks the column down to the water table and rewrites the node count.
void place_water_table(main_var_struct& s, int64_t i, int64_t n3, err_struct& err) {
  const double wt = s.elevgw[i];
  const double ground = s.elev[i];
  if (wt >= ground) {
    s.numcells[i] = 1;
    s.PHEAD[i][1] = s.DZ[i][1] / 2.0 + 100.0 * (wt - ground);
    s.THETA[i][1] = s.THETAS[i][1];
    s.yes_exfil[i] = 1;
    return;
  }
  s.yes_exfil[i] = 0;
  const int64_t limit = s.richards_max_nodes - 1;
  double bottom = ground;
  int64_t table_node = 0;
  for (int64_t j = 1; j <= s.numcells[i] && table_node == 0; ++j) {
    bottom -= s.DZ[i][j] / 100.0;
    if (bottom > wt) {
      // With gw_assign_theta set, soil nodes down to n3 keep their initial moisture and head,
      // while nodes below n3 still get the hydrostatic values.
      if (s.gw_assign_theta == 0 || j > n3) {
        // Hydrostatic head at the node centre. With ground at 10 m, the table at 9.75 m and 10 cm
        // nodes, node 2 ends at 9.8 m and gets -5 - 5 = -10 cm, which is its centre's height above
        // the table.
        s.PHEAD[i][j] = (wt - bottom) * 100.0 - s.DZ[i][j] / 2.0;
        theta_of(s, i, j);
      }
      continue;
    }
    // d is the part of the node lying below the table. In the case of 10 cm nodes and a table at
    // 9.75 m, node 3 ends at 9.7 m, so d is 5 cm: the node shrinks to 5 cm and the next one
    // becomes the table node. If d equals the whole thickness, the table lies at the node's top
    // and the node itself becomes the table node.
    const double d = (wt - bottom) * 100.0;
    if (std::fabs(s.DZ[i][j] - d) > 1e-5) {
      s.DZ[i][j] -= d;
      s.PHEAD[i][j] = -s.DZ[i][j] / 2.0;
      theta_of(s, i, j);
      table_node = j + 1;
    } else {
      table_node = j;
    }
  }
  // A zero means that the nodes ran out before their bottoms reached the water table.
  if (table_node == 0 || table_node > limit) {
    err.message << c_format(
        "Error: the Richards soil column of cell %ld needs more than its %ld nodes to reach the "
        "water table.\n",
        i, s.numcells[i]);
    throw 400;
  }
  s.PHEAD[i][table_node] = s.DZ[i][table_node] / 2.0;
  s.THETA[i][table_node] = s.THETAS[i][table_node];
  s.numcells[i] = table_node;
}

// Conductivity of two layers in series, which the tighter layer dominates: 10 cm at 1 and 10 cm at
// 4 give 20 / (10 + 2.5) = 1.6, not the mean of 2.5.
double harmonic_K(double dz_upper, double k_upper, double dz_lower, double k_lower) {
  return (dz_upper + dz_lower) / (dz_upper / k_upper + dz_lower / k_lower);
}

}  // namespace

double richards_column_water(const main_var_struct& s, int64_t i) {
  double water = 0.0;
  // The last node is left out because it only carries the bottom boundary. The sum is in
  // centimetres of water.
  for (int64_t j = 1; j < s.numcells[i]; ++j) water += s.DZ[i][j] * s.THETA[i][j];
  return water;
}

double richards_relative_saturation(const main_var_struct& s, int64_t i) {
  if (s.numcells[i] < 2) return 0.0;
  double water = 0.0;
  double depth = 0.0;
  // The node that crosses soil_moist_depth counts in full, and the mean is taken over the depth
  // actually covered: with a limit of 10 and nodes of 4, three nodes are averaged over 12.
  for (int64_t j = 1; j <= s.numcells[i] && depth < s.soil_moist_depth; ++j) {
    water += s.THETA[i][j] / s.THETAS[i][j] * s.DZ[i][j];
    depth += s.DZ[i][j];
  }
  return depth > 0.0 ? water / depth : 0.0;
}

void allocate_richards_columns(main_var_struct& s, int64_t m) {
  const int64_t n = s.cell_count;
  s.richards_max_nodes = m;
  struct named {
    double*** table;
    const char* name;
  };
  const named tables[] = {{&s.PHEAD, "PHEAD"},   {&s.KHEAD, "KHEAD"},     {&s.THETA, "THETA"},
                          {&s.WATCAP, "WATCAP"}, {&s.WATFLUX, "WATFLUX"}, {&s.SOURCE, "SOURCE"},
                          {&s.DZ, "DZ"},         {&s.KS, "KS"},           {&s.THETAS, "THETAS"},
                          {&s.THETAR, "THETAR"}, {&s.THETAWP, "THETAWP"}, {&s.THETAFC, "THETAFC"},
                          {&s.LAM, "LAM"},       {&s.BP, "BP"},           {&s.thehac, "thehac"},
                          {&s.BChc, "BChc"}};
  for (const named& t : tables) make_table(t.table, n, m, t.name);
  if (s.richards_c_option == 2) {
    for (const named& t : {named{&s.AHAV, "AHAV"}, named{&s.BHAV, "BHAV"}, named{&s.ALPHA, "ALPHA"},
                           named{&s.BETA, "BETA"}}) {
      make_table(t.table, n, m, t.name);
    }
  }
  // The aquifer line solver shares the tridiagonal rows, so they cover the larger need.
  const int64_t rows = (s.gw_simulation != 0 && m <= n) ? n : m;
  make_row(&s.A, rows, "A");
  make_row(&s.B, rows, "B");
  make_row(&s.C, rows, "C");
  make_row(&s.D, rows, "D");
  make_row(&s.KRINTER, m, "KRINTER");
  make_row(&s.PHEADITER, m, "PHEADITER");
  make_row(&s.THETAOLD, m, "THETAOLD");
  make_row(&s.DZOLD, m, "DZOLD");
  // The head backup is sized again by the start-up after the readers; here it covers the
  // columns for callers that build them alone.
  make_row(&s.PHEADOLD, std::max(m, n), "PHEADOLD");
}

// Fills each column in a fixed order: horizon values, water table, interface conductivities,
// hydraulic functions, and then frost. The water table step may change the node count, so the
// later steps read it again.
void initialize_rich(main_var_struct& s, err_struct& err) {
  if (permafrost_coupled(s)) widen_richards_node_tables(s);
  const bool table = s.water_table != 0;
  const bool gw = s.gw_simulation != 0;
  const double dzg = 100.0 * s.aquifer_delta_z;
  // Turns a sum of water depths in centimetres over the cells into a volume: the cell area times
  // depth / 100.
  const double area_factor = s.grid_size * s.grid_size / 100.0;
  double root_volume = 0.0;
  double column_volume = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const layered& soil = s.layered_soils.at(s.soiltype[i], "Richards soil table", err);
    const int64_t n1 = s.num1[s.soiltype[i]];
    const int64_t n2 = s.num2[s.soiltype[i]];
    const int64_t n3 = s.num3[s.soiltype[i]];
    const int64_t count = s.numcells[i];
    // Two entries of each row stay spare beyond the initial node count.
    if (count < 0 || count > s.richards_max_nodes - 2) {
      err.message << c_format(
          "Error: the Richards soil column of cell %ld has %ld nodes, more "
          "than its allocation.\n",
          i, count);
      throw 400;
    }
    const double depth = soil.depth[0] + soil.depth[1] + soil.depth[2];
    s.totaldz[i] = depth;
    s.avgks[i] = depth > 0.0
                     ? (soil.hyd_cond[0] * soil.depth[0] + soil.hyd_cond[1] * soil.depth[1] +
                        soil.hyd_cond[2] * soil.depth[2]) /
                           depth
                     : 0.0;
    for (int64_t j = 0; j <= count; ++j) {
      // n1, n2 and n3 are the last node numbers of the three horizons. Nodes deeper than n3 still
      // take the third horizon's values before the aquifer settings below replace some of them.
      const int64_t h = j <= n1 ? 0 : (j <= n2 ? 1 : 2);
      take_horizon(s, i, j, soil, h);
      if (j > n3) {
        s.DZ[i][j] = dzg;
        // The lowest nodes grade from soil into aquifer. With 40 nodes, node 40 gets a porosity of
        // 1.0, node 39 gets 0.8, and nodes 30 to 38 get 0.75 with a hundredth of their
        // conductivity. The tests run from the bottom up, so each node matches one case.
        if (gw && j == count) {
          s.KS[i][j] = 1e-6;
          s.THETAS[i][j] = 1.0;
        } else if (gw && j == count - 1) {
          s.KS[i][j] = 1e-5;
          s.THETAS[i][j] = 0.8;
        } else if (gw && j >= count - 10 && j <= count - 2) {
          s.KS[i][j] /= 100.0;
          s.THETAS[i][j] = 0.75;
        }
      }
      set_junctions(s, i, j);
      head_of(s, i, j);
    }
    // The bottom elevation is lowered in place, so a repeated call on the same state would lower
    // it again.
    if (gw) s.bottom_elev[i] -= 10.0 * s.aquifer_delta_z;
    if (table) place_water_table(s, i, n3, err);
    const int64_t nodes = s.numcells[i];
    if (n1 + 1 <= nodes) {
      // The solver uses KS[j] for the face between nodes j - 1 and j, so the first node of a new
      // horizon carries the interface value instead of its own. The horizons' nominal node
      // thicknesses are used, even where the water table has shortened a node.
      s.KS[i][n1 + 1] = harmonic_K(soil.rich_last_col[0], soil.hyd_cond[0], soil.rich_last_col[1],
                                   soil.hyd_cond[1]);
    }
    if (n2 + 1 <= nodes) {
      s.KS[i][n2 + 1] = harmonic_K(soil.rich_last_col[1], soil.hyd_cond[1], soil.rich_last_col[2],
                                   soil.hyd_cond[2]);
    }
    // A ghost node as thick as node 1 makes the distance between their centres one full node
    // thickness.
    s.DZ[i][0] = s.DZ[i][1];
    s.THETAS[i][0] = s.THETAS[i][1];
    s.WATFLUX[i][0] = 0.0;
    hydraulic_functions(s, i);
    if (permafrost_coupled(s)) {
      // The node link has to exist before frozen_top, which uses it to apply the permafrost state
      // to this column.
      GIPL_node_linkage_to_richards(static_cast<long>(i), s.permaf_mask, s.GIPL_soiltype,
                                    static_cast<long>(s.numcells[i]), s.DZ[i], s.node_toGIPL,
                                    s.node_fromGIPL, s.permafrost_soil);
    }
    frozen_top(s, i);

    double remaining = 100.0 * (s.root_depth != nullptr ? s.root_depth[i] : 0.0);
    double water = 0.0;
    double taken = 0.0;
    // Whole nodes are counted until the root depth is used up, so the last one may reach below the
    // roots. The bottom boundary node is never included.
    for (int64_t j = 1; j < nodes && remaining >= kTiny; ++j) {
      water += s.DZ[i][j] * s.THETA[i][j];
      taken += s.DZ[i][j];
      remaining -= s.DZ[i][j];
    }
    root_volume += water;
    if (s.long_term != 0 && s.thi != nullptr) {
      const double mean = taken > 0.0 ? water / taken : 0.0;
      s.thi[i] = mean < 0.0 ? 0.0 : mean;
    }
    column_volume += richards_column_water(s, i);
  }
  c_fprintf(s.summary, "Inital volume of water in root zone= %lf \n \n", root_volume * area_factor);
  c_fprintf(s.summary, "Inital volume of water in soil column= %lf \n \n",
            column_volume * area_factor);
}

// Advances every column over the interval and returns a sum over cells, in metres of water: the
// pond evaporation plus each upward surface rate or root uptake times its sub-step. Rates are in
// cm/h, while pond depths h are in metres.
double richards_solver(main_var_struct& s, double interval_seconds, err_struct&) {
  const double T = interval_seconds / 3600.0;
  const double area = s.grid_size * s.grid_size;
  const bool table = s.water_table != 0;
  const double w = s.richards_weight;
  double total = 0.0;
  double* A = s.A;
  double* B = s.B;
  double* C = s.C;
  double* D = s.D;
  double* K = s.KRINTER;
  double* head_old = s.PHEADOLD;
  double* theta_old = s.THETAOLD;
  double* head_prev = s.PHEADITER;

  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (s.long_term != 0) {
      const bool snow = s.snow_no_infil_cell != nullptr && s.snow_no_infil_cell[i] == 1;
      const bool frozen = s.cfgi != 0 && s.CFGI != nullptr && s.CFGI[i] > s.cfgi_index;
      // A skipped cell reports no infiltration, and its column and step size stay as they were.
      if (snow || frozen) {
        s.fav[i] = 0.0;
        continue;
      }
    }
    if (s.chan_lakes != 0 && s.lake_mask != nullptr && s.lake_mask[i] >= 1) {
      s.fav[i] = 0.0;
      continue;
    }
    // The solver does not change the pond depth of these boundary cells; what leaves their pond is
    // added to ov_bdy_head_in as a volume instead.
    const bool boundary =
        s.ov_boundary != 0 && s.boundary_type != nullptr &&
        (s.boundary_type[i] == 2 || s.boundary_type[i] == 3 || s.boundary_type[i] == 9);
    const bool raining = s.ri != nullptr && s.ri[i] > 0.0;
    const double E =
        (s.long_term != 0 && !raining && s.pot_et != nullptr) ? s.pot_et[i] * 3600.0 : 0.0;
    const double Lr = 100.0 * (s.root_depth != nullptr ? s.root_depth[i] : 0.0);
    const int64_t n = s.numcells[i];
    double** P = s.PHEAD;
    double** TH = s.THETA;
    double** Z = s.DZ;
    double** S = s.SOURCE;
    double** F = s.WATFLUX;
    double evaporated = 0.0;  // cm

    // Saturated from below, or too short to solve: only the pond evaporates.
    if ((table && s.yes_exfil[i] == 1) || n < 2) {
      // The loss is capped by the pond. With 0.1 cm of water and a demand of 0.3 cm, q is -0.2 and
      // the loss is 0.1 cm.
      const double q = 100.0 * s.h[i] - E * T;
      const double lost = q >= 0.0 ? E * T : E * T + q;
      evaporated += lost;
      if (boundary) {
        s.ov_bdy_head_in += lost / 100.0 * area;
      } else {
        s.h[i] = q >= 0.0 ? q / 100.0 : 0.0;
      }
      s.fav[i] = 0.0;
      if (s.DIRECT_EVAP != nullptr) s.DIRECT_EVAP[i] += lost;
      total += evaporated / 100.0;
      continue;
    }

    double dt = std::min(s.dtr[i], T);
    // A column that starts with positive head in its top node begins with a step of at most 5
    // seconds.
    if (dt > 0.001 && P[i][1] >= kTiny) dt = 1.0 / 720.0;
    // The negated test also catches a NaN step, which would pass a plain less-than comparison
    // unnoticed.
    if (!(dt >= kSmallestStep)) dt = std::min(T, kSmallestStep);
    double R = T;
    double proposed = dt;
    while (R > kTiny) {
      // The start of the sub-step is saved because each further iteration solves the same step
      // again from these values.
      for (int64_t j = 0; j <= n; ++j) {
        head_old[j] = P[i][j];
        theta_old[j] = TH[i][j];
        head_prev[j] = P[i][j];
        S[i][j] = 0.0;
      }
      P[i][0] = 0.0;
      TH[i][0] = TH[i][1];
      // The floor keeps the step formula from dividing by zero and limits how far a step can grow
      // when moisture hardly changes.
      double largest = 1e-4;
      double residual = 1.0;
      int64_t limit =
          std::max<int64_t>(s.richards_iter_max, 1);  // the system is solved at least once
      bool head_mode = false;
      int64_t state = s.bound_type[i];

      double q = 100.0 * s.h[i] - E * dt;
      if (s.long_term != 0) {
        if (q >= 0.0) {
          evaporated += E * dt;
        } else {
          evaporated += E * dt + q;
          // Once the pond runs dry, the soil has to meet the demand for the rest of the sub-step
          // at its own rate. A pond of 0.1 cm against a demand of 0.4 cm lasts a quarter of the
          // step, so the soil rate applies to the other three quarters.
          const double lasted = 100.0 * s.h[i] / (E * dt);
          const double soil_rate = s.pot_aet != nullptr ? s.pot_aet[i] * 3600.0 : 0.0;
          q = (dt - lasted * dt) * (-soil_rate);
        }
      }

      double extraction = 0.0;
      // The surface takes one of four forms: ponded with a given head (state 2), saturated with no
      // pond depth (state 3), drying with root uptake, or a supply entering node 1 as a source.
      // The ghost node's centre lies half a node above the surface, which is why Z / 2 is
      // subtracted from the pond depth.
      if (state == 2 && (q > kTiny || P[i][1] >= 0.0)) {
        head_mode = true;
        P[i][0] = (q > kTiny ? q : 0.0) - Z[i][0] / 2.0;
        S[i][1] = 0.0;
      } else if (state == 3) {
        head_mode = true;
        P[i][0] = -Z[i][0] / 2.0;
      } else if (q < 0.0) {
        double remaining = Lr;
        for (int64_t j = 1; j < n && remaining > kTiny; ++j) {
          // Uptake falls linearly from field capacity to none at the wilting point: with limits of
          // 0.1 and 0.3, a moisture of 0.15 gives a factor of 0.25. The sources are negative here
          // because q is.
          double stress = 1.0;
          if (TH[i][j] <= s.THETAWP[i][j]) {
            stress = 0.0;
          } else if (TH[i][j] < s.THETAFC[i][j]) {
            stress = (TH[i][j] - s.THETAWP[i][j]) / (s.THETAFC[i][j] - s.THETAWP[i][j]);
          }
          S[i][j] = q / (Lr * dt) * stress;
          extraction += Z[i][j] * S[i][j];
          remaining -= Z[i][j];
        }
      } else {
        // The pond is spread over the remaining interval R and not just this sub-step, so it
        // enters as a steady supply.
        S[i][1] = q / (R * Z[i][1]);
        state = 1;
      }
      // A ponded surface keeps five iterations also while roots draw on it through a flux face.
      if (state == 2 || state == 3) limit = 5;

      bool supply_limited = false;
      int64_t iteration = 0;
      // Every iteration solves the same sub-step, so node 1 gets its supply back each time.
      const double top_source = S[i][1];
      while (iteration < limit && residual > 0.1) {
        ++iteration;
        if (!head_mode) S[i][1] = top_source;
        // The upper option decides the conductivity of the surface face: 2 sets K[1] itself to 1
        // without the KS factor, 3 gives the ghost node a relative conductivity of 1, and any
        // other value copies it from node 1.
        double k1_fixed = -1.0;
        if (state == 2) {
          if (s.richards_upper_option == 2) {
            k1_fixed = 1.0;
          } else if (s.richards_upper_option == 3) {
            s.KHEAD[i][0] = 1.0;
          } else {
            s.KHEAD[i][0] = s.KHEAD[i][1];
          }
        }
        // K[j] belongs to the face between nodes j - 1 and j, so the weight w favours the upper
        // node: 1 takes only the upper value, 0 only the lower.
        for (int64_t j = 1; j <= n; ++j) {
          const double kr0 = s.KHEAD[i][j - 1];
          const double kr1 = s.KHEAD[i][j];
          K[j] = s.richards_k_option == 2 ? std::sqrt(kr0 * kr1) * s.KS[i][j]
                                          : ((1.0 - w) * kr1 + w * kr0) * s.KS[i][j];
        }
        if (k1_fixed >= 0.0) K[1] = k1_fixed;
        // In flux mode the surface face is closed for the solve, since the water already enters as
        // a source. The true value is kept to work out afterwards how much the surface could have
        // taken.
        const double k1 = K[1];
        if (!head_mode) K[1] = 0.0;

        // Implicit balance of node j: A couples it to the node below and C to the one above, while
        // B holds both with opposite sign plus the storage term. The K / Z terms in D are gravity
        // flow.
        for (int64_t j = 1; j <= n - 1; ++j) {
          const double up = (Z[i][j] + Z[i][j + 1]) / 2.0;
          const double down = (Z[i][j] + Z[i][j - 1]) / 2.0;
          const double cap = s.WATCAP[i][j] / dt;
          A[j] = -K[j + 1] / (Z[i][j] * up);
          C[j] = -K[j] / (Z[i][j] * down);
          B[j] = K[j] / (Z[i][j] * down) + cap + K[j + 1] / (Z[i][j] * up);
          D[j] = K[j] / Z[i][j] + cap * P[i][j] - K[j + 1] / Z[i][j] + S[i][j];
        }
        // Known heads move to the right-hand side. With a water table the bottom head is fixed;
        // without one, the last node copies the head above it, so A folds into the diagonal and
        // water drains by gravity alone.
        D[1] -= P[i][0] * C[1];
        if (table) {
          D[n - 1] -= P[i][n] * A[n - 1];
        } else {
          B[n - 1] += A[n - 1];
          A[n - 1] = 0.0;
        }
        thomas(1, n - 1, A, B, C, D);
        bool failed = false;
        for (int64_t j = 1; j <= n - 1; ++j) {
          // A NaN never overwrites a head. In flux mode it marks the solve as failed, as does an
          // extremely low head in a nearly saturated node, and both lead to the switch to a head
          // boundary below.
          if (std::isnan(D[j])) {
            if (!head_mode) failed = true;
            continue;
          }
          P[i][j] = D[j];
          if (!head_mode && D[j] < -1e7 && TH[i][j] > 0.95 * s.THETAS[i][j]) failed = true;
        }
        if (!table) P[i][n] = P[i][n - 1];
        K[1] = k1;

        for (int64_t j = 1; j <= n; ++j) {
          // Darcy flux through the upper face of node j, positive downward: gravity flow minus the
          // part driven by the head difference.
          F[i][j] = K[j] - (P[i][j] - P[i][j - 1]) * K[j] / ((Z[i][j] + Z[i][j - 1]) / 2.0);
          if (std::isnan(F[i][j])) c_printf("three");
        }
        if (!head_mode) {
          // If the surface can take the supply, the supply becomes the surface flux and the source
          // is cleared, so the moisture update does not count it twice.
          if (Z[i][1] * S[i][1] <= F[i][1] && !failed) {
            F[i][1] = Z[i][1] * S[i][1];
            S[i][1] = 0.0;
          } else {
            head_mode = true;
            // Otherwise the surface ponds: the heads return to the start of the sub-step and the
            // system is solved again with a given head. Raising the limit guarantees at least one
            // such solve, even if this was the last iteration allowed.
            P[i][0] = q - Z[i][0] / 2.0;
            S[i][1] = 0.0;
            for (int64_t j = 1; j <= n; ++j) P[i][j] = head_old[j];
            state = 2;
            limit = std::max<int64_t>(5, iteration + 1);  // the head system is solved
            residual = 1.0;
            continue;
          }
        }
        // No more water can enter than the pond holds: with q at 0.02 cm and a step of 0.01 h, the
        // flux is cut to 2 cm/h.
        if (F[i][1] > 0.0 && q < F[i][1] * dt) {
          F[i][1] = std::max(q / dt, 0.0);
          supply_limited = true;
        }
        for (int64_t j = 1; j <= n - 1; ++j) {
          const double before = TH[i][j];
          // Moisture comes from the flux balance and not directly from the solved head, so water
          // leaving one node enters the next. The result is held at or above the residual content.
          TH[i][j] += ((F[i][j] - F[i][j + 1]) / Z[i][j] + S[i][j]) * dt;
          if (std::isnan(TH[i][j])) c_printf("two");
          if (TH[i][j] < s.THETAR[i][j]) TH[i][j] = s.THETAR[i][j];
          largest = std::max(largest, std::fabs(TH[i][j] - before));
        }
        TH[i][0] = TH[i][1];
        if (!table) TH[i][n] = TH[i][n - 1];
        // The next step is scaled to the allowed moisture change. If 0.025 is allowed and this
        // step of 0.01 h changed a node by 0.05, 0.005 h is proposed.
        proposed = dt * s.richards_dtheta_max / largest;
        if (supply_limited) proposed = std::min(proposed, 0.02);

        for (int64_t j = 1; j <= n - 1; ++j) {
          // Head follows from moisture only where the node and both neighbours are unsaturated. At
          // or beside saturation, moisture no longer determines head, so the solved head is kept
          // and moisture follows from it.
          const bool dry = TH[i][j] < s.THETAS[i][j] && TH[i][j - 1] < s.THETAS[i][j - 1] &&
                           TH[i][j + 1] < s.THETAS[i][j + 1];
          // A top node that the limited supply did not fill cannot keep a positive head, so its
          // head is derived from its moisture instead.
          if (j == 1 && supply_limited && TH[i][1] < 0.999999 * s.THETAS[i][1] && P[i][1] >= 0.0) {
            head_of(s, i, 1);
            supply_limited = false;
          } else if (dry) {
            head_of(s, i, j);
          } else {
            theta_of(s, i, j);
          }
        }
        if (!table) {
          TH[i][n] = TH[i][n - 1];
          P[i][n] = P[i][n - 1];
        }
        // The conductivities are rebuilt from the new state before frost is applied, and they
        // carry over into the next iteration or sub-step.
        hydraulic_functions(s, i);
        frozen_top(s, i);

        residual = 0.0;
        for (int64_t j = 1; j <= n - 1; ++j) {
          if (P[i][j] != 0.0)
            residual = std::max(residual, 100.0 * (P[i][j] - head_prev[j]) / P[i][j]);
          head_prev[j] = P[i][j];
        }
        // Heads and moisture go back to the start of the sub-step, while the new conductivities
        // and capacities stay for the next solve. The last permitted iteration is not undone, so
        // its result stands even if it has not converged.
        if (iteration < limit && residual > 0.1) {
          for (int64_t j = 1; j <= n - 1; ++j) {
            P[i][j] = head_old[j];
            TH[i][j] = theta_old[j];
          }
        }
      }

      double rate = F[i][1];
      if (q > 0.0) {
        const double hn = s.h[i] - (rate + E) * dt / 100.0;
        // When the pond is used up, a saturated top node under a head boundary goes to state 3,
        // and any other cell returns to a flux surface. Boundary cells keep both their state and
        // their depth.
        if (hn <= kTiny) {
          if (TH[i][1] == s.THETAS[i][1] && state == 2 && !boundary) {
            state = 3;
            proposed = std::min(proposed, 0.02);
            s.h[i] = 0.0;
          } else if (!boundary) {
            s.h[i] = 0.0;
            state = 1;
          }
        } else {
          if (boundary) {
            s.ov_bdy_head_in += (s.h[i] - hn) * area;
          } else {
            s.h[i] = hn;
          }
          // The next step is no longer than the remaining pond lasts at the present infiltration
          // and evaporation rates.
          if (rate + E > 0.0) proposed = std::min(proposed, 100.0 * hn / (rate + E));
        }
      } else {
        if (boundary) {
          s.ov_bdy_head_in += s.h[i] * area;
        } else {
          s.h[i] = 0.0;
        }
        state = 1;
        // The surface flux holds only node 1's share of the uptake, so the sum over the root zone
        // replaces it.
        if (rate < 0.0) rate = extraction;
      }
      s.bound_type[i] = state;
      s.fav[i] = rate;

      if (rate < 0.0) total += -rate * dt / 100.0;
      if (rate > 0.0) s.infdep[i] += rate * dt / 100.0;
      s.inf_rich[i] += rate * dt / 100.0;
      if (s.bottomfav != nullptr) s.bottomfav[i] += F[i][n] * dt;
      if (s.gwrechage != nullptr) s.gwrechage[i] += F[i][n] * dt;

      // The time just solved is subtracted before the next step is chosen, so the new step cannot
      // run past the interval. A remainder below 1e-8 h is merged into the step, which avoids a
      // sliver at the end.
      R -= dt;
      dt = std::min(std::max(proposed, kSmallestStep), T);
      dt = std::min(dt, R);
      if (R - dt < 1e-8) dt = R;
    }
    // The proposed size is stored, not the one cut to fit the end of the interval, so the next
    // call resumes at the pace the column had reached.
    s.dtr[i] = proposed;
    if (s.DIRECT_EVAP != nullptr) s.DIRECT_EVAP[i] += evaporated;
    total += evaporated / 100.0;
  }
  return total;
}
