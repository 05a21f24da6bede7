// A small run of Richards columns built through the soil-table reader: cells of soil 1 on
// ground 100 m with their column arrays, for the tests of the columns and of the steps that run
// them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "err_struct.h"
#include "g_file.h"
#include "model_state.h"
#include "program_runner.h"
#include "replace_io.h"
#include "richards_column.h"
#include "richards_records.h"
#include "richards_soil.h"
#include "scratch_folder.h"
#include "unsaturated_update.h"

// One horizon line: Ks, θs, θr, θi, θwp, θfc, thickness, then λ, hb (Brooks-Corey) or
// α, β, A, B (Haverkamp), then the node spacing.
inline std::string horizon(double thickness, double spacing, double theta_i = 0.2,
                           bool haverkamp = false, double ks = 10.0, double theta_s = 0.45) {
  char text[200];
  if (haverkamp) {
    std::snprintf(text, sizeof text, "%g %g 0.05 %g 0.1 0.3 %g 40 2 1.2e6 4.7 %g\n", ks, theta_s,
                  theta_i, thickness, spacing);
  } else {
    std::snprintf(text, sizeof text, "%g %g 0.05 %g 0.1 0.3 %g 0.3 20 %g\n", ks, theta_s, theta_i,
                  thickness, spacing);
  }
  return text;
}

// The mapping-table layout of one soil whose three horizons are given.
inline std::string table_of(const std::string& h1, const std::string& h2, const std::string& h3,
                            const std::string& id = "1") {
  return "NUM_IDS 1\nMAX_LAYERS 3\nID NAME KS THS THR THI THWP THFC DEPTH LAM HB DZ\n" + id +
         " Loam " + h1 + h2 + h3;
}

// What moving a water table gives: the water released to the aquifer (cm) and the reset flag.
struct table_move {
  double release;
  int64_t reset;
};

// A run of `cells` cells of soil 1 on ground 100 m with its column arrays.
class richards_run {
 public:
  explicit richards_run(int64_t cells, int64_t option = 1) {
    s.cell_count = cells;
    s.grid_size = 10.0;
    s.richards_c_option = option;
    s.richards_iter_max = 10;
    s.richards_weight = 0.5;
    s.richards_k_option = 1;
    s.richards_dtheta_max = 0.0025;
    s.richards_upper_option = 1;
    s.aquifer_delta_z = 0.1;
    for (double** a : {&s.elev, &s.bottom_elev, &s.elevgw, &s.totaldz, &s.avgks, &s.thi,
                       &s.root_depth, &s.h, &s.fav, &s.infdep, &s.inf_rich, &s.bottomfav,
                       &s.gwrechage, &s.dtr, &s.DIRECT_EVAP, &s.pot_et, &s.pot_aet, &s.ri}) {
      zeroed(a, cells);
    }
    for (int64_t** a : {&s.soiltype, &s.numcells, &s.numtot, &s.yes_exfil, &s.bound_type}) {
      zeroed(a, cells);
    }
    for (int64_t** a : {&s.num1, &s.num2, &s.num3}) zeroed(a, kRichardsMaxSoilId);
    for (int64_t i = 1; i <= cells; ++i) {
      s.soiltype[i] = 1;
      s.elev[i] = 100.0;
      s.bottom_elev[i] = 90.0;
      s.bound_type[i] = 1;
      s.dtr[i] = 10.0 / 3600.0;
      s.root_depth[i] = 0.2;
    }
  }

  // Reads `text` as a soil table; returns the node count or the thrown code (as a negative).
  int64_t read(const std::string& text, int64_t layout = 1) {
    const std::string name = folder.file("soil.tab");
    program_runner::write_file(name, text);
    gFILE file;
    file.open(name.c_str(), "r");
    richards_soil_table_args args;
    args.num1 = s.num1;
    args.num2 = s.num2;
    args.num3 = s.num3;
    args.option = s.richards_c_option;
    args.cell_count = s.cell_count;
    args.numcells = s.numcells;
    args.elev = s.elev;
    args.bottom_elev = s.bottom_elev;
    args.aquifer_delta_z = s.aquifer_delta_z;
    args.water_table = s.water_table;
    args.soiltype = s.soiltype;
    args.long_term = s.long_term;
    args.veg = s.root_depth;
    args.layout = layout;
    args.numtot = s.numtot;
    args.layered_soils = &s.layered_soils;
    err.message.str("");
    try {
      return read_richards_soil_table(file, args, nullptr, err);
    } catch (int code) {
      return -code;
    }
  }

  // Reads the table and builds the columns.
  void build(const std::string& text) {
    const int64_t nodes = read(text);
    ASSERT_GT(nodes, 0) << err.message.str();
    allocate_richards_columns(s, nodes);
    initialize_rich(s, err);
  }

  double water(int64_t i) const { return richards_column_water(s, i); }

  // Moves cell 1's water table to `table` m and updates its column (no boundary code, the
  // column's own node limit).
  table_move move_table(double table) {
    int64_t code[2] = {0, 1};
    double release[2] = {};
    int64_t reset[2] = {};
    s.elevgw[1] = table;
    update_unsat(s, 1, s.elevgw, code, s.numtot, release, reset, err);
    return {release[1], reset[1]};
  }

  scratch_folder folder;
  replace_io rio;
  main_var_struct s{&rio};
  err_struct err;

 private:
  template <typename T>
  static void zeroed(T** a, int64_t n) {
    T_1_free(a);
    *a = new T[n + 1]();
  }
};
