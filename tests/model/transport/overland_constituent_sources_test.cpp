// The overland source-term kernels on a few cells of 10 m.

#include "overland_constituent_sources.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One constituent over three cells: rows of [constituent][cell] tables and per-cell arrays.
struct cells {
  static constexpr long n = 3;
  std::vector<double> conc = std::vector<double>(n + 1), mass = std::vector<double>(n + 1),
                      acc = std::vector<double>(n + 1), h = std::vector<double>(n + 1, 0.1),
                      h_old = std::vector<double>(n + 1, 0.1);
  double* conc_rows[2] = {nullptr, conc.data()};
  double* mass_rows[2] = {nullptr, mass.data()};
  double* acc_rows[2] = {nullptr, acc.data()};
  void fill(long i, double c) {
    conc[i] = c;
    mass[i] = c * h[i] * 100.0;
  }
};

TEST(PrecipSourceTest, AddsRainMassAtOnceAndKeepsConcentrationOfADryCellWithoutRain) {
  cells g;
  g.h_old[1] = 0.0;
  g.conc[1] = 3.0;  // left over; no water and no rain keeps it
  g.fill(2, 0.0);
  g.acc[2] = 5.0;  // booked earlier, not yet applied
  const double ri[] = {0.0, 0.0, 36.0, 36.0};
  const double conc_rain[] = {0.0, 1000.0};
  precip_source_args a;
  a.k = 1;
  a.cells = g.n;
  a.width = 10.0;
  a.ov_precip_source = g.acc_rows;
  a.ri = a.ri_eff = ri;
  a.precip_conc = conc_rain;
  a.dt = 100.0;
  a.ov_constituent_mass = g.mass_rows;
  a.ov_constituent_conc = g.conc_rows;
  a.h_old = g.h_old.data();
  precip_source(a);
  EXPECT_EQ(g.conc[1], 3.0);
  EXPECT_EQ(g.mass[1], 0.0);
  EXPECT_EQ(g.acc[1], 0.0);
  // 36 mm/h over 100 s is 1 mm: 0.1 m3 at 1000 g/m3 into 10 m3 of clean water.
  EXPECT_NEAR(g.mass[2], 100.0, 1e-9);
  EXPECT_NEAR(g.acc[2], 105.0, 1e-9);
  EXPECT_NEAR(g.conc[2], 100.0 / (0.101 * 100.0), 1e-9);
}

// The rain of a cell with a lake number falls into the lake, whatever the cell's lake state;
// the cell the lake has just left takes its rain and the rain's mass.
TEST(PrecipSourceTest, RainMassFollowsTheRainIntoTheLakeWhileTheCellJoinsOrLeavesIt) {
  cells g;
  const double ri[] = {0.0, 36.0, 36.0, 36.0};
  const double conc_rain[] = {0.0, 1000.0};
  long lake_number[] = {0, 1, 1, 0};
  long lake_state[] = {0, 0, 1, -1};  // in the lake, just flooded, just drained
  precip_source_args a;
  a.k = 1;
  a.cells = g.n;
  a.width = 10.0;
  a.ov_precip_source = g.acc_rows;
  a.ri = a.ri_eff = ri;
  a.precip_conc = conc_rain;
  a.dt = 100.0;
  a.ov_constituent_mass = g.mass_rows;
  a.ov_constituent_conc = g.conc_rows;
  a.h_old = g.h_old.data();
  a.lakes_present = 1;
  a.ov_lake_number = lake_number;
  a.ov_lake_cell_state = lake_state;
  precip_source(a);
  for (long i : {1, 2}) {
    EXPECT_EQ(g.mass[i], 0.0) << "cell " << i;
    EXPECT_EQ(g.acc[i], 0.0) << "cell " << i;
  }
  EXPECT_NEAR(g.mass[3], 100.0, 1e-9);
  EXPECT_NEAR(g.acc[3], 100.0, 1e-9);
}
TEST(InfSourceTest, DryingCellHandsItsMassToTheSoilOnceAndOthersAccumulate) {
  struct row {
    long nutrients, species, first, k;
    long soil_row;  // where the drying cell's mass lands, 0 for the unpooled total
  } const rows[] = {
      {0, 0, 0, 1, 1},  // a contaminant: its own row
      {1, 1, 1, 2, 4},  // nitrate (first 1, k 2) -> nitrate pool, first + 3
      {1, 1, 1, 1, 0},  // nitrite has no pool
  };
  for (const row& r : rows) {
    const long k = r.k;
    std::vector<std::vector<double>> conc(3, std::vector<double>(4)),
        mass(3, std::vector<double>(4)), acc(3, std::vector<double>(4)),
        soil(6, std::vector<double>(4));
    double* conc_rows[3] = {nullptr, conc[1].data(), conc[2].data()};
    double* mass_rows[3] = {nullptr, mass[1].data(), mass[2].data()};
    double* acc_rows[3] = {nullptr, acc[1].data(), acc[2].data()};
    double* soil_rows[6] = {nullptr,        soil[1].data(), soil[2].data(),
                            soil[3].data(), soil[4].data(), soil[5].data()};
    std::vector<double> h = {0.0, 0.0, 0.1, 0.1}, volume = {0.0, 0.5, 0.5, 0.0};
    double unpooled[3] = {}, dmt[3] = {};
    for (long j = 1; j <= 5; ++j) soil[j][1] = 1.0;  // what the soil held before
    mass[k][1] = 7.0;                                // dries while water infiltrates
    conc[k][1] = 2.0;
    conc[k][2] = 2.0;
    mass[k][2] = 20.0;
    inf_source_args a;
    a.k = k;
    a.cells = 3;
    a.ov_infil_source = acc_rows;
    a.infil_volume = volume.data();
    a.ov_constituent_conc = conc_rows;
    a.constituents = 2;
    a.h = h.data();
    a.ov_constituent_mass = mass_rows;
    a.soil_infil_mass = soil_rows;
    a.soil_infil_rows = 5;
    a.nutrients = r.nutrients;
    a.nutrient_species = r.species;
    a.first_nutrient = r.first;
    a.ov_infil_unpooled_mass = unpooled;
    a.ov_infil_dmt = dmt;
    inf_source(a);
    EXPECT_EQ(mass[k][1], 0.0);
    EXPECT_EQ(conc[k][1], 0.0);
    EXPECT_EQ(acc[k][1], 0.0);
    EXPECT_DOUBLE_EQ(dmt[k], 7.0);
    double in_soil = -5.0;
    for (long j = 1; j <= 5; ++j) in_soil += soil[j][1];
    EXPECT_DOUBLE_EQ(in_soil + unpooled[k], 7.0) << "reaches the soil once";
    if (r.soil_row == 0) {
      EXPECT_DOUBLE_EQ(unpooled[k], 7.0);
    } else {
      EXPECT_DOUBLE_EQ(soil[r.soil_row][1], 1.0 + 7.0);
    }
    EXPECT_DOUBLE_EQ(acc[k][2], 1.0);  // 0.5 m3 at 2 g/m3, handed over when applied
    EXPECT_EQ(soil[k][2], 0.0);
    EXPECT_EQ(volume[1], k == 2 ? 0.0 : 0.5) << "cleared after the last constituent only";
  }
}

TEST(DecaySourceTest, AccumulatorNeverExceedsTheMassAtTheSmallerDepth) {
  cells g;
  g.h_old[1] = 0.05;
  g.fill(1, 2.0);
  g.fill(3, 2.0);
  g.h[3] = 0.0;  // dried: what it gathered waits for the source application
  g.acc[3] = 0.7;
  std::vector<double> coef(g.n + 1, 0.01);
  double* coef_rows[2] = {nullptr, coef.data()};
  decay_source_args a;
  a.k = 1;
  a.cells = g.n;
  a.width = 10.0;
  a.ov_decay_source = g.acc_rows;
  a.ov_decay_coef = coef_rows;
  a.ov_constituent_conc = g.conc_rows;
  a.h = g.h.data();
  a.h_old = g.h_old.data();
  a.dt = 10.0;
  ov_first_order_decay_source(a);
  EXPECT_NEAR(g.acc[1], 2.0 * 0.01 * 0.075 * 100.0 * 10.0, 1e-12);
  for (int i = 0; i < 20; ++i) ov_first_order_decay_source(a);
  EXPECT_DOUBLE_EQ(g.acc[1], 2.0 * 0.05 * 100.0);
  EXPECT_EQ(g.acc[2], 0.0);  // clean water decays nothing
  EXPECT_EQ(g.acc[3], 0.7);
}

// A lake cell's infiltration belongs to the lake: its accumulator is dropped, its mass stays.
TEST(InfSourceTest, LakeCellDropsWhatItGathered) {
  cells g;
  g.fill(1, 2.0);
  g.acc[1] = 3.0;
  std::vector<double> volume = {0.0, 0.5, 0.0, 0.0};
  long lake_number[] = {0, 1, 0, 0};
  long lake_state[] = {0, 0, 0, 0};
  double dmt[2] = {};
  inf_source_args a;
  a.k = 1;
  a.cells = g.n;
  a.ov_infil_source = g.acc_rows;
  a.infil_volume = volume.data();
  a.ov_constituent_conc = g.conc_rows;
  a.constituents = 1;
  a.h = g.h.data();
  a.ov_constituent_mass = g.mass_rows;
  a.lakes_present = 1;
  a.ov_lake_number = lake_number;
  a.ov_lake_cell_state = lake_state;
  a.ov_infil_dmt = dmt;
  inf_source(a);
  EXPECT_EQ(g.acc[1], 0.0);
  EXPECT_DOUBLE_EQ(g.mass[1], 20.0);
  EXPECT_EQ(dmt[1], 0.0);
  EXPECT_EQ(volume[1], 0.0);
}

// What an update gathers adds to what the accumulator already held, and a drying cell reaches
// the soil also when its constituent is the last row of the soil table.
TEST(InfSourceTest, AddsToTheAccumulatorAndReachesTheLastSoilRow) {
  cells g;
  g.fill(1, 2.0);
  g.h[1] = 0.0;  // dried while 0.5 m3 infiltrated: its 20 g leave at once
  g.fill(2, 2.0);
  g.acc[2] = 3.0;
  std::vector<double> volume = {0.0, 0.5, 0.5, 0.0};
  std::vector<double> soil(g.n + 1);
  double* soil_rows[2] = {nullptr, soil.data()};
  double dmt[2] = {};
  inf_source_args a;
  a.k = 1;
  a.cells = g.n;
  a.ov_infil_source = g.acc_rows;
  a.infil_volume = volume.data();
  a.ov_constituent_conc = g.conc_rows;
  a.constituents = 1;
  a.h = g.h.data();
  a.ov_constituent_mass = g.mass_rows;
  a.soil_infil_mass = soil_rows;
  a.soil_infil_rows = 1;
  a.ov_infil_dmt = dmt;
  inf_source(a);
  EXPECT_DOUBLE_EQ(soil[1], 20.0);
  EXPECT_DOUBLE_EQ(dmt[1], 20.0);
  EXPECT_DOUBLE_EQ(g.acc[2], 3.0 + 0.5 * 2.0);
}

// The exchange term over one cell; soil-side values per case.
struct uptake_case {
  double h, land, conc, static_conc;
  long soil_transport;
  double soil_mass, theta, expected;
  const char* what;
  double coef = 1.0;        // m/s
  double acc_before = 0.0;  // what the accumulator held from earlier updates
};

TEST(UptakeSourceTest, ExchangesWithinItsLimits) {
  const uptake_case cases[] = {
      {1e-4, 5.0, 0.0, 10.0, 0, 0.0, 0.0, 0.0, "too shallow"},
      {0.1, 0.0, 0.0, 10.0, 0, 0.0, 0.0, 0.0, "no land-surface mass"},
      {0.1, 1e9, 9.0, 10.0, 0, 0.0, 0.0, 10.0, "stops exactly at the static concentration"},
      {0.1, 0.5, 0.0, 10.0, 0, 0.0, 0.0, 0.5, "capped at the land-surface mass"},
      {0.1, 5.0, 12.0, 10.0, 0, 0.0, 0.0, 0.0, "never from water to a static soil"},
      {0.1, 5.0, 0.0, 0.0, 1, 4.0, 0.0, 0.0, "soil layer without water"},
      {0.1, 5.0, 2.0, 0.0, 1, 0.0, 0.3, -20.0, "water to soil at most the dissolved mass"},
      // 1e-5 m/s x (10 - 4) g/m3 x 100 m2 x 100 s, well short of both limits.
      {0.1, 5.0, 4.0, 10.0, 0, 0.0, 0.0, 0.6, "gain by the concentration difference", 1e-5, 0.25},
      // The 4 g layer, wholly dissolved in 0.1 m x 0.3: Cs = 4/3 g/m3 below the water's 2.
      {0.1, 5.0, 2.0, 0.0, 1, 4.0, 0.3, (4.0 / 3.0 - 2.0) * 0.1, "loss by the difference", 1e-5,
       0.25},
  };
  for (const uptake_case& c : cases) {
    double layer_depth[2] = {0.0, 0.1};
    double conc_cells[2] = {0.0, c.conc}, mass_cells[2] = {0.0, c.conc * c.h * 100.0},
           land_cells[2] = {0.0, c.land}, acc_cells[2] = {0.0, c.acc_before},
           coef_cells[2] = {0.0, c.coef}, static_cells[2] = {0.0, c.static_conc},
           h_cells[2] = {0.0, c.h}, theta_cells[2] = {0.0, c.theta};
    double* conc_rows[2] = {nullptr, conc_cells};
    double* mass_rows[2] = {nullptr, mass_cells};
    double* land_rows[2] = {nullptr, land_cells};
    double* acc_rows[2] = {nullptr, acc_cells};
    double* coef_rows[2] = {nullptr, coef_cells};
    double* static_rows[2] = {nullptr, static_cells};
    double soil_layers[2] = {0.0, c.soil_mass}, fd_layers[2] = {0.0, 1.0};
    double* soil_cells[2] = {nullptr, soil_layers};
    double* fd_cells[2] = {nullptr, fd_layers};
    double** soil_rows[2] = {nullptr, soil_cells};
    double** fd_rows[2] = {nullptr, fd_cells};
    uptake_source_args a;
    a.k = 1;
    a.cells = 1;
    a.width = 10.0;
    a.ov_uptake_source = acc_rows;
    a.ov_uptake_coef = coef_rows;
    a.ov_constituent_conc = conc_rows;
    a.h = h_cells;
    a.ov_static_soil_conc = static_rows;
    a.soil_mass = soil_rows;
    a.dt = 100.0;
    a.ov_land_surface_mass = land_rows;
    a.soil_transport = c.soil_transport;
    a.soil_dissolved_fraction = fd_rows;
    a.soil_layer_depth = layer_depth;
    a.theta_all = theta_cells;
    a.mixing_layer_depth = 10.0;  // cm
    a.ov_constituent_mass = mass_rows;
    ov_first_order_uptake_source(a);
    EXPECT_NEAR(acc_cells[1], c.acc_before + c.expected, 1e-9) << c.what;
    EXPECT_NEAR(land_cells[1], c.land - c.expected, 1e-9) << c.what;
  }
}

// With soil transport the clean water (0.1 m over 100 m2) takes from the top layer's pore water,
// half of whose 4 g is dissolved: Cs = 2 g / (W x 100 m2) and I = Cs x 1e-5 /s x 100 m2 x 100 s
// = Cs x 0.1 m3. W, the water per unit area of the top layer: the mixing depth 10 cm x theta_all
// 0.3 = 0.03 m; with redistribution the layer's 0.05 m x THETA 0.4 = 0.02 m; with layered soils
// the mixing depth, or the top horizon's 20 cm when the mixing depth is not above 1e-16 or
// reaches it, x THETA 0.4. The second layer's 40 g never take part.
TEST(UptakeSourceTest, SoilPoreWaterOfTheTopLayerOfEachSoilModel) {
  enum model { mixing, redistribution, layered_soil };
  struct pore_case {
    const char* what;
    model soil;
    double mixing_cm, theta_all, top_mass;
    double expected, top_depth;
  } const cases[] = {
      {"mixing layer", mixing, 10.0, 0.3, 4.0, 2.0 / 3.0 * 0.1, 0.05},
      {"redistribution", redistribution, 10.0, 0.3, 4.0, 1.0 * 0.1, 0.05},
      {"layered, mixing depth above the horizon", layered_soil, 10.0, 0.3, 4.0, 0.5 * 0.1, 0.1},
      {"layered, mixing depth below the horizon", layered_soil, 30.0, 0.3, 4.0, 0.25 * 0.1, 0.2},
      {"layered, no mixing depth", layered_soil, 0.0, 0.3, 4.0, 0.25 * 0.1, 0.2},
      // 0.1 g at half dissolved in 0.00025 m: Cs = 2 g/m3 would take 0.2 g, the layer holds 0.1.
      {"capped at the layer's mass", mixing, 10.0, 0.0025, 0.1, 0.1, 0.05},
  };
  for (const pore_case& c : cases) {
    double layer_depth[3] = {0.0, 0.05, 0.2};
    double conc_cells[2] = {}, mass_cells[2] = {}, land_cells[2] = {0.0, 5.0}, acc_cells[2] = {},
           coef_cells[2] = {0.0, 1e-5}, h_cells[2] = {0.0, 0.1},
           theta_cells[2] = {0.0, c.theta_all};
    double* conc_rows[2] = {nullptr, conc_cells};
    double* mass_rows[2] = {nullptr, mass_cells};
    double* land_rows[2] = {nullptr, land_cells};
    double* acc_rows[2] = {nullptr, acc_cells};
    double* coef_rows[2] = {nullptr, coef_cells};
    double soil_layers[3] = {0.0, c.top_mass, 40.0}, fd_layers[3] = {0.0, 0.5, 1.0};
    double* soil_cells[2] = {nullptr, soil_layers};
    double* fd_cells[2] = {nullptr, fd_layers};
    double** soil_rows[2] = {nullptr, soil_cells};
    double** fd_rows[2] = {nullptr, fd_cells};
    double theta_layers[3] = {0.0, 0.4, 0.1};
    double* THETA[2] = {nullptr, theta_layers};
    layered soils[2];
    soils[1].depth[0] = 20.0;
    const long soiltype[2] = {0, 1};
    uptake_source_args a;
    a.k = 1;
    a.cells = 1;
    a.width = 10.0;
    a.ov_uptake_source = acc_rows;
    a.ov_uptake_coef = coef_rows;
    a.ov_constituent_conc = conc_rows;
    a.h = h_cells;
    a.soil_mass = soil_rows;
    a.dt = 100.0;
    a.ov_land_surface_mass = land_rows;
    a.soil_transport = 1;
    a.soil_dissolved_fraction = fd_rows;
    a.redistribution = c.soil == redistribution ? 1 : 0;
    a.soil_layer_depth = layer_depth;
    a.theta_all = theta_cells;
    a.THETA = THETA;
    a.mixing_layer_depth = c.mixing_cm;
    a.ov_constituent_mass = mass_rows;
    a.layered_soil = c.soil == layered_soil ? 1 : 0;
    a.layered_soils = soils;
    a.soiltype = soiltype;
    a.layered_soil_types = 2;
    ov_first_order_uptake_source(a);
    EXPECT_NEAR(acc_cells[1], c.expected, 1e-12) << c.what;
    EXPECT_NEAR(land_cells[1], 5.0 - c.expected, 1e-12) << c.what;
    EXPECT_NEAR(layer_depth[1], c.top_depth, 1e-15) << c.what;
  }
}

TEST(ChanLatSourceTest, CarriesTheUpwindConcentrationIntoBothAccumulators) {
  // Stream cell 1 with two entries: cell 1 to node 1 of link 1 (2 m3 out of the grid), and
  // node 2 back onto cell 2 (-1 m3); link 2 is a structure and is skipped.
  long n_entries[2] = {0, 3};
  long link_e[4] = {0, 1, 1, 2}, node_e[4] = {0, 1, 2, 1}, cell_e[4] = {0, 1, 2, 2};
  long* gst_link[2] = {nullptr, link_e};
  long* gst_node[2] = {nullptr, node_e};
  long* gst_gnum[2] = {nullptr, cell_e};
  double vol_e[4] = {0.0, 2.0, -1.0, 5.0};
  double* vol[2] = {nullptr, vol_e};
  const long stride = 3;
  std::vector<double> qlat_src(3), chan_qlat(10), ov_conc = {0.0, 4.0, 1.0}, node_conc(10);
  node_conc[1 * stride + 2] = 7.0;
  double* qlat_rows[2] = {nullptr, qlat_src.data()};
  double* chan_rows[2] = {nullptr, chan_qlat.data()};
  double* ov_rows[2] = {nullptr, ov_conc.data()};
  double* node_rows[2] = {nullptr, node_conc.data()};
  const long ltype[3] = {0, 1, 64};
  chan_lat_source_args a;
  a.k = 1;
  a.node_stride = stride;
  a.gst_link = gst_link;
  a.gst_node = gst_node;
  a.stream_cells = 1;
  a.gst_ncellsingrid = n_entries;
  a.gst_gnum = gst_gnum;
  a.exchanged_volume = vol;
  a.ov_qlat_source = qlat_rows;
  a.chan_qlat_mass = chan_rows;
  a.ov_constituent_conc = ov_rows;
  a.chan_node_conc = node_rows;
  a.link_type = ltype;
  a.flat_nodes = 9;
  ov_chan_lat_source(a);
  EXPECT_DOUBLE_EQ(qlat_src[1], 8.0);
  EXPECT_DOUBLE_EQ(chan_qlat[stride + 1], 8.0);
  EXPECT_DOUBLE_EQ(qlat_src[2], -7.0);
  EXPECT_DOUBLE_EQ(chan_qlat[stride + 2], -7.0);
  EXPECT_EQ(chan_qlat[2 * stride + 1], 0.0);
}

}  // namespace
