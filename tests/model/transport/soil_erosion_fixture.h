// A small grid of erosion state for the kernel tests: rows x cols cells of 10 m numbered row by
// row, every array 1-based with element 0 spare (cell 0 is the outlet's sink), the parent soil
// split evenly over the classes, no water and no rain until a test sets them.
#pragma once

#include <cstdint>
#include <vector>

#include "cell_numbering.h"
#include "soil_erosion.h"

// [n + 1][m + 1][depth] doubles in one block with the pointer tables of the kernel's layout.
class cube {
 public:
  // Cell [i][k] starts at (i * (m + 1) + k) * depth in the block: with m = 3 and depth = 5, [1][2]
  // starts at 30. The pointer tables aim into the member vectors, so these must not be resized. A
  // move hands the buffers over and keeps the pointers good, which lets tests return a fixture by
  // value; a copy's tables would still aim at the source.
  cube(int64_t n, int64_t m, int64_t depth)
      : data_(static_cast<size_t>((n + 1) * (m + 1) * depth), 0.0),
        rows_(static_cast<size_t>((n + 1) * (m + 1))),
        top_(static_cast<size_t>(n + 1)) {
    for (int64_t i = 0; i <= n; ++i) {
      top_[i] = &rows_[i * (m + 1)];
      for (int64_t k = 0; k <= m; ++k) rows_[i * (m + 1) + k] = &data_[(i * (m + 1) + k) * depth];
    }
  }
  double*** get() { return top_.data(); }

 private:
  std::vector<double> data_;
  std::vector<double*> rows_;
  std::vector<double**> top_;
};

// [n + 1][m + 1] doubles.
class table {
 public:
  // Row i starts at i * (m + 1). With n = 0, as for a grid without lakes, row 0 still exists, so
  // get() yields a usable table.
  table(int64_t n, int64_t m)
      : data_(static_cast<size_t>((n + 1) * (m + 1)), 0.0), rows_(static_cast<size_t>(n + 1)) {
    for (int64_t i = 0; i <= n; ++i) rows_[i] = &data_[i * (m + 1)];
  }
  double** get() { return rows_.data(); }
  double sum_column(int64_t column, int64_t from, int64_t to) const {
    double sum = 0.0;
    for (int64_t i = from; i <= to; ++i) sum += rows_[i][column];
    return sum;
  }

 private:
  std::vector<double> data_;
  std::vector<double*> rows_;
};

struct erosion_fixture {
  erosion_fixture(int64_t rows, int64_t cols, int64_t classes, int64_t lakes = 0)
      : n(rows * cols),
        k(classes),
        vol_sed(n, k, 5),
        sed_fract(n, k, 4),
        qsmax(n, k),
        qsconc(n, k),
        deposited(n, k),
        eroded(n, k),
        vol_qsx(n, k),
        vol_qsy(n, k),
        block_frac(n, 4),
        lake_conc(lakes, k),
        lake_to_land(lakes, k),
        land_to_lake(lakes, k) {
    const auto cells = static_cast<size_t>(n + 1);
    // The arrays need their n + 1 elements here, before o_connect below receives the raw pointers
    // of the neighbour arrays.
    for (auto* v : {&h, &elev, &qx, &qy, &rain, &sed_K, &splash_K, &detach_coef, &detach_crit,
                    &detach_exp, &qsx, &qsy, &block_area}) {
      v->assign(cells, 0.0);
    }
    for (auto* v : {&east, &south, &north, &west, &channel, &lake_number}) v->assign(cells, 0);
    std::vector<long> mask_rows(static_cast<size_t>((rows + 1) * (cols + 1)), 0);
    std::vector<long*> mask(static_cast<size_t>(rows + 1));
    long number = 0;
    // Row 0 and column 0 of the mask stay 0 as a border; the cells inside count from 1. On a 2 x 3
    // grid mask[2][1] is 4.
    for (int64_t r = 0; r <= rows; ++r) mask[r] = &mask_rows[r * (cols + 1)];
    for (int64_t r = 1; r <= rows; ++r) {
      for (int64_t c = 1; c <= cols; ++c) mask[r][c] = ++number;
    }
    o_connect(rows, cols, east.data(), south.data(), north.data(), west.data(), mask.data());
    const auto per_class = static_cast<size_t>(k + 1);
    // Diameters are in millimetres, so 0.01 is 10 micrometres; the median that Search_D50 gives is
    // in micrometres.
    diameter.assign(per_class, 0.01);
    spec_grav.assign(per_class, 2.65);
    fall.assign(per_class, 1e-4);
    sed_class.assign(per_class, 0);
    sand.assign(per_class, 0);
    // Each class maps to itself, so class numbers in a test are also the kernel's.
    for (int64_t c = 1; c <= k; ++c) sed_class[c] = c;
    std::fill(sed_K.begin(), sed_K.end(), 1.0);
    for (int64_t i = 1; i <= n; ++i) {
      // Only slot 1, the parent soil, is filled: two classes get 0.5 each. Slot 2, the suspended
      // shares, is left for the kernel to work out.
      for (int64_t c = 1; c <= k; ++c) sed_fract.get()[i][c][1] = 1.0 / static_cast<double>(k);
    }
    surface.assign(static_cast<size_t>(lakes + 1), 0.0);
    outlet_books.assign(per_class, 0.0);
  }

  // Slots 1 to 4 hold parent soil, suspended, deposited and exported volume. Class 0 is the
  // kernel's sum over the classes, so a test sets classes from 1 up. Parent soil starts at 0 and
  // goes negative as it erodes.
  double& v(int64_t cell, int64_t c, int slot) { return vol_sed.get()[cell][c][slot]; }
  // Starts at cell 0 so that volume passed to the sink still counts in a balance.
  double sum_slot(int64_t c, int slot) {
    double sum = 0.0;
    for (int64_t i = 0; i <= n; ++i) sum += v(i, c, slot);
    return sum;
  }

  // The views borrow the fixture's arrays and copy its scalars, so they are built anew for each
  // call: a test may change a setting or assign a whole vector between runs.
  erosion_grid grid(double dt = 10.0) {
    erosion_grid g;
    g.cells = n;
    g.dt = dt;
    g.dx = 10.0;
    g.rightcon = east.data();
    g.belowcon = south.data();
    g.leftcon = west.data();
    g.abovecon = north.data();
    g.h = h.data();
    g.elev = elev.data();
    g.qx = qx.data();
    g.qy = qy.data();
    g.rain = rain.data();
    g.channel_cells = channel.data();
    g.outlet_cell = outlet;
    g.outlet_slope = 0.01;
    g.outlet_discharge = outlet_q;
    g.channel_routing = channel_routing;
    g.ovr_flow_block = flow_block;
    g.ovr_flow_block_area_frac = block_area.data();
    g.ovr_flow_block_frac = block_frac.get();
    return g;
  }
  erosion_sediment sediment() {
    erosion_sediment s;
    s.classes = k;
    s.fine_classes = fine;
    s.formula = formula;
    s.diameter = diameter.data();
    s.spec_grav = spec_grav.data();
    s.sed_fall = fall.data();
    s.sed_class = sed_class.data();
    s.sand = sand.data();
    s.sed_K = sed_K.data();
    s.splash_K = splash_K.data();
    s.detach_coef = detach_coef.data();
    s.detach_crit = detach_crit.data();
    s.detach_exp = detach_exp.data();
    s.sed_fract = sed_fract.get();
    s.vol_sed = vol_sed.get();
    s.qsx = qsx.data();
    s.qsy = qsy.data();
    s.ov_qsmax = qsmax.get();
    s.ov_qsconc = qsconc.get();
    // The kernel writes the exported volume straight back into the fixture, where the test reads
    // it after the run.
    s.outlet_export = &outlet_export;
    return s;
  }
  erosion_lakes lakes() {
    erosion_lakes l;
    l.lake_release = release;
    l.chan_lakes_present = lakes_present;
    l.ov_lake_number = lake_number.data();
    l.lake_surface = surface.data();
    l.SS_conc_vol_lake = lake_conc.get();
    l.SS_vol_lake_to_overland = lake_to_land.get();
    l.sed_vol_overland_to_lake = land_to_lake.get();
    return l;
  }
  erosion_books books() {
    erosion_books b;
    // All books are switched on, so every run fills the tables that tests compare.
    b.max_sed_flux = true;
    b.vol_sed_susp = true;
    b.sediment_contam = true;
    b.ov_sed_vol_deposited = deposited.get();
    b.ov_sed_vol_eroded = eroded.get();
    b.ov_sed_vol_qsx = vol_qsx.get();
    b.ov_sed_vol_qsy = vol_qsy.get();
    b.ov_sed_outlet_volume = outlet_books.data();
    return b;
  }

  // Volumes, books and scratch carry over from run to run; repeated calls act as successive time
  // steps.
  void run(double dt = 10.0) { soil_erode(scratch, grid(dt), sediment(), lakes(), books()); }

  // n and k must stay declared ahead of the cubes and tables: members are initialised in
  // declaration order, and those sizes are taken from them.
  int64_t n;
  int64_t k;
  int64_t fine = 0;
  int64_t formula = 2;
  // Cells count from 1, so 0 means that no cell is the outlet and the grid is closed.
  int64_t outlet = 0;
  int64_t release = 1;
  double outlet_q = 0.0;
  // Starts at a value no export can have, so a test expecting 0 proves that the kernel wrote it.
  double outlet_export = -1.0;
  bool channel_routing = false;
  bool flow_block = false;
  bool lakes_present = false;
  std::vector<double> h, elev, qx, qy, rain, sed_K, splash_K, detach_coef, detach_crit, detach_exp,
      qsx, qsy, block_area, diameter, spec_grav, fall, surface;
  std::vector<long> east, south, north, west, channel, lake_number, sed_class, sand;
  std::vector<double> outlet_books;
  cube vol_sed, sed_fract;
  table qsmax, qsconc, deposited, eroded, vol_qsx, vol_qsy, block_frac, lake_conc, lake_to_land,
      land_to_lake;
  sediment_scratch scratch;
};
