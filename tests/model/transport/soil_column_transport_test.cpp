#include "soil_column_transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "soil_erosion_fixture.h"
#include "sorbed_contaminants.h"

namespace {

// Three cells of 10 m over three redistribution layers (1, 38 and 61 cm) holding water at
// 0.3, one constituent.
struct soil_columns {
  static constexpr long kCells = 3;
  static constexpr long kLayers = 3;
  sct column;
  table mass{kCells, kLayers}, conc{kCells, kLayers}, dfrac{kCells, kLayers};
  table theta{kCells, kLayers}, infil{1, kCells}, uptake{1, kCells}, exfil{1, kCells};
  table bed{1, kCells}, gw{1, kCells}, decay_coef{1, kCells};
  std::vector<double> bottomfav{0.0, 1.0, 1.0, 1.0}, l1l2{0.0, 2.0, 2.0, 2.0};
  std::vector<double> phi{0.0, 0.45, 0.45, 0.45}, theta_all{0.0, 0.3, 0.3, 0.3};
  std::vector<double> exfil_volume{0.0, 0.0, 0.0, 0.0};
  std::vector<double> depth{0.0, 0.01, 0.38, 0.61};
  std::vector<double> seep_down{0.0, 0.0}, seep_up{0.0, 0.0}, decayed{0.0, 0.0};
  std::vector<long> yes_exfil{0, 0, 0, 0};

  soil_columns() {
    const double start[kCells + 1][kLayers + 1] = {
        {}, {0, 5.0, 20.0, 30.0}, {0, 0.1, 1.0, 2.0}, {0, 0.5, 4.0, 3.0}};
    for (long i = 1; i <= kCells; ++i) {
      for (long j = 1; j <= kLayers; ++j) {
        mass.get()[i][j] = start[i][j];
        theta.get()[i][j] = 0.3;
        dfrac.get()[i][j] = dissolved_fraction(0.5, 0.3, 0.45);
      }
      infil.get()[1][i] = 1.5;
      decay_coef.get()[1][i] = 1e-5;
    }
    uptake.get()[1][2] = 3.0;  // more than layer 1 holds
    bed.get()[1][1] = 0.7;     // deposition
    bed.get()[1][3] = -2.0;    // erosion of more than layer 1 holds
    column.update_theta(kCells, kLayers, 1, theta.get());
  }

  // The column's records on these arrays.
  struct records {
    soil_column_state st;
    soil_column_options o;
  };

  records args() {
    records a;
    a.o.c = 1;
    a.o.cells = kCells;
    a.st.bottomfav = bottomfav.data();
    a.o.soil_moist_depth = 100.0;
    a.st.phi_map = phi.data();
    a.o.top_layer_depth = 39.0;
    a.st.L1L2_Flux = l1l2.data();
    a.o.mixing_depth = 1.0;
    a.st.soil_mass = mass.get();
    a.st.soil_conc = conc.get();
    a.st.dissolved_fraction = dfrac.get();
    a.st.soil_uptake_mass = uptake.get();
    a.st.soil_layer_depth = depth.data();
    a.o.layers = kLayers;
    a.o.redistribution = 1;
    a.st.soil_infil_mass = infil.get();
    a.st.soil_seep_down_mass = seep_down.data();
    a.st.soil_seep_up_mass = seep_up.data();
    a.st.soil_exfil_mass = exfil.get();
    a.o.dx = 10.0;
    a.st.soil_exfil_volume = exfil_volume.data();
    a.st.theta_all = theta_all.data();
    a.st.yes_exfil = yes_exfil.data();
    a.st.gw_conc = gw.get();
    a.o.gw_rows = 1;
    a.o.sediment_contam = 1;
    a.st.ov_bed_exchange_mass = bed.get();
    return a;
  }

  void transport() {
    const records a = args();
    column.soil_contaminant_transport(a.st, a.o);
  }

  void decay(double dt, long static_conc = 0) {
    soil_decay_args d;
    d.static_conc = static_conc;
    d.c = 1;
    d.soil_decay_mass = decayed.data();
    d.soil_decay_coef = decay_coef.get();
    d.soil_mass = mass.get();
    d.dt = dt;
    d.dissolved_fraction = dfrac.get();
    d.soil_conc = conc.get();
    d.phi_map = phi.data();
    d.soil_layer_depth = depth.data();
    d.dx = 10.0;
    d.layers = kLayers;
    for (long i = 1; i <= kCells; ++i) {
      for (long j = 1; j <= kLayers; ++j) {
        d.cell = i;
        d.layer = j;
        soil_first_order_decay(d);
      }
    }
  }

  double held() {
    return mass.sum_column(1, 1, kCells) + mass.sum_column(2, 1, kCells) +
           mass.sum_column(3, 1, kCells);
  }
  double row_sum(table& t) { return t.get()[1][1] + t.get()[1][2] + t.get()[1][3]; }
};

struct balance_case {
  const char* kind;
  bool wholly_dissolved;  // nutrient species: no partitioning, no decay
  // Groundwater rises through cell 2, whose top layer the surface water empties by uptake: the
  // surface gets less by what the layer could not give.
  bool exfiltrating = false;
};

class SoilColumnBalance : public ::testing::TestWithParam<balance_case> {};

TEST_P(SoilColumnBalance, LayerMassChangesByExactlyWhatCrossedItsBounds) {
  soil_columns s;
  if (GetParam().wholly_dissolved) {
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 3; ++j) s.dfrac.get()[i][j] = 1.0;
  }
  for (int call = 0; call < 3; ++call) {
    const double before = s.held();
    const double exfil_before = s.row_sum(s.exfil);
    const double down_before = s.seep_down[1], up_before = s.seep_up[1];
    const double decay_before = s.decayed[1];
    if (!GetParam().wholly_dissolved) s.decay(3600.0);
    soil_columns::records a = s.args();
    if (GetParam().exfiltrating) {
      a.o.water_table = 1;
      s.yes_exfil[2] = 1;
      s.exfil_volume[2] = 2.0;
      s.gw.get()[1][2] = 5.0;
      s.infil.get()[1][2] = 0.0;  // nothing infiltrates where groundwater comes up
    }
    s.column.soil_contaminant_transport(a.st, a.o);
    const double expected = s.row_sum(s.infil) + (s.seep_up[1] - up_before) -
                            (s.seep_down[1] - down_before) - (s.row_sum(s.exfil) - exfil_before) -
                            (s.decayed[1] - decay_before) - s.row_sum(s.uptake) + s.row_sum(s.bed);
    EXPECT_NEAR(s.held() - before, expected, 1e-12 * before) << GetParam().kind << " " << call;
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 3; ++j) EXPECT_GE(s.mass.get()[i][j], 0.0);
    for (long i = 1; i <= 3; ++i) s.bed.get()[1][i] = 0.0;  // the step books and clears it
  }
  EXPECT_GT(s.seep_down[1], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SoilColumnBalance,
                         ::testing::Values(balance_case{"contaminant", false},
                                           balance_case{"nutrient", true},
                                           balance_case{"exfiltrating", false, true}),
                         [](const auto& info) { return std::string(info.param.kind); });

TEST(SoilColumnTransport, ExfiltratingCellPassesGroundwaterMassThroughEveryInterface) {
  soil_columns s;
  s.yes_exfil[2] = 1;
  s.exfil_volume[2] = 2.0;
  s.gw.get()[1][2] = 5.0;
  s.uptake.get()[1][2] = 0.0;
  const std::vector<double> layers{s.mass.get()[2][1], s.mass.get()[2][2], s.mass.get()[2][3]};
  soil_columns::records a = s.args();
  a.o.water_table = 1;
  s.column.soil_contaminant_transport(a.st, a.o);
  EXPECT_NEAR(s.exfil.get()[1][2], 10.0, 1e-12);
  EXPECT_NEAR(s.seep_up[1], 10.0, 1e-12);
  for (long j = 1; j <= 3; ++j) EXPECT_NEAR(s.mass.get()[2][j], layers[j - 1], 1e-12);
}

// The groundwater holds the overland species; a soil pool seeps at the concentration of the
// species it maps to, and the first nutrient pool maps to none: it passes nothing up.
TEST(SoilColumnTransport, ExfiltratingPoolWithoutAnOverlandSpeciesPassesNothing) {
  soil_columns s;
  s.yes_exfil[2] = 1;
  s.exfil_volume[2] = 2.0;
  s.gw.get()[1][2] = 5.0;
  s.uptake.get()[1][2] = 0.0;
  const std::vector<double> layers{s.mass.get()[2][1], s.mass.get()[2][2], s.mass.get()[2][3]};
  soil_columns::records a = s.args();
  a.o.water_table = 1;
  a.o.first_nutrient = 1;
  s.column.soil_contaminant_transport(a.st, a.o);
  EXPECT_EQ(s.exfil.get()[1][2], 0.0);
  EXPECT_EQ(s.seep_up[1], 0.0);
  for (long j = 1; j <= 3; ++j) EXPECT_EQ(s.mass.get()[2][j], layers[j - 1]);
}

TEST(SoilColumnTransport, StaticConcentrationsKeepMassesButBookTheSameSeepageAndDecay) {
  soil_columns moving, fixed, decaying;
  for (soil_columns* s : {&moving, &fixed}) {
    s->uptake.get()[1][2] = 0.0;
    s->bed.get()[1][3] = 0.0;
  }
  const double before = fixed.held();
  soil_columns::records a = fixed.args();
  a.o.static_conc = 1;
  fixed.decay(3600.0, 1);
  fixed.column.soil_contaminant_transport(a.st, a.o);
  moving.transport();
  decaying.decay(3600.0, 0);
  EXPECT_DOUBLE_EQ(fixed.held(), before);
  EXPECT_GT(fixed.seep_down[1], 0.0);
  EXPECT_DOUBLE_EQ(fixed.seep_down[1], moving.seep_down[1]);
  EXPECT_DOUBLE_EQ(fixed.decayed[1], decaying.decayed[1]);
}

TEST(SoilColumnTransport, NoFluxLetsOnlyInfiltratedMassIntoTheTopLayer) {
  soil_columns s;
  s.uptake.get()[1][2] = 0.0;
  s.bed.get()[1][1] = s.bed.get()[1][3] = 0.0;
  soil_columns::records a = s.args();
  a.o.soil_noflux = 1;
  a.o.water_table = 1;
  s.yes_exfil[1] = 1;
  s.exfil_volume[1] = 2.0;
  std::vector<double> start;
  for (long i = 1; i <= 3; ++i)
    for (long j = 1; j <= 3; ++j) start.push_back(s.mass.get()[i][j]);
  s.column.soil_contaminant_transport(a.st, a.o);
  for (long i = 1; i <= 3; ++i) {
    EXPECT_NEAR(s.mass.get()[i][1], start[(i - 1) * 3] + 1.5, 1e-12);
    EXPECT_DOUBLE_EQ(s.mass.get()[i][2], start[(i - 1) * 3 + 1]);
    EXPECT_DOUBLE_EQ(s.mass.get()[i][3], start[(i - 1) * 3 + 2]);
  }
  EXPECT_EQ(s.seep_down[1], 0.0);
  EXPECT_EQ(s.seep_up[1], 0.0);
  EXPECT_EQ(s.row_sum(s.exfil), 0.0);
}

TEST(SoilColumnTransport, SingleLayerSoilOnlyReceivesInfiltratedMass) {
  soil_columns s;
  soil_columns::records a = s.args();
  a.o.redistribution = 0;
  a.o.layers = 1;
  a.o.sediment_contam = 0;
  s.uptake.get()[1][2] = 0.0;
  const double top = s.mass.get()[1][1];
  s.column.soil_contaminant_transport(a.st, a.o);
  EXPECT_NEAR(s.mass.get()[1][1], top + 1.5, 1e-12);
  EXPECT_EQ(s.seep_down[1], 0.0);
  // 1 cm of soil at 55 % solids under 100 m2.
  EXPECT_NEAR(s.conc.get()[1][1], (top + 1.5) / (0.55 * 0.01 * 2650.0 * 100.0) * 1000.0, 1e-9);
}

// Cell 1 alone (5, 20 and 30 g, all dissolved): 0.03 cm of water crosses each inner interface
// and 0.06 cm leaves the bottom, carrying the pore water above it, M f / (W A), so the mass
// that crosses is the water depth x M / W with W = theta 0.3 x the layer's thickness; the top
// layer also gets the 1.5 g infiltrated. Thicknesses: redistribution 1, 38 and 61 cm; layered
// soils the mixing depth, the rest of the 20 cm horizon and the 30 cm horizon below, or the
// two horizons when the mixing depth reaches below the first. Concentrations are mass over the
// layer's solids (1 - porosity) x thickness x 2650 kg/m3 x 100 m2, in mg/kg.
TEST(SoilColumnTransport, InterfacesCarryThePoreWaterOfTheLayerAboveThem) {
  struct column_case {
    const char* what;
    bool layered;
    double mixing_cm, moist_depth_cm;
    long layers;
    double mass[3], seep_down, porosity[3], thickness[3];
    double dissolved = 1.0;
  };
  const double redist2 = 0.0003 * 20.0 / 0.114, redist3 = 0.0006 * 30.0 / 0.183;
  const double share = 38.0 / 39.0 * 1.5;  // the infiltrated share below the mixing depth
  const double three2 = 0.0003 * 20.0 / 0.057, three3 = 0.0006 * 30.0 / 0.09;
  const double two1 = 0.0003 * 5.0 / 0.06, two2 = 0.0006 * 20.0 / 0.09;
  const column_case cases[] = {
      {"redistribution",
       false,
       1.0,
       100.0,
       3,
       {5.0 + 1.5 - 0.5, 20.0 + 0.5 - redist2, 30.0 + redist2 - redist3},
       redist3,
       {0.45, 0.45, 0.45},
       {0.01, 0.38, 0.61}},
      // The soil-moisture zone no deeper than the top layer: the top layer passes on the share
      // of the infiltrated mass that lies below the mixing depth, (39 - 1) / 39.
      {"redistribution, moisture zone within the top layer",
       false,
       1.0,
       39.0,
       3,
       {5.0 + 1.5 - share, 20.0 + share - redist2, 30.0 + redist2 - redist3},
       redist3,
       {0.45, 0.45, 0.45},
       {0.01, 0.38, 0.61}},
      // Only the dissolved quarter of each layer's mass is in its pore water.
      {"redistribution, a quarter dissolved",
       false,
       1.0,
       100.0,
       3,
       {5.0 + 1.5 - 0.125, 20.0 + 0.125 - redist2 / 4, 30.0 + (redist2 - redist3) / 4},
       redist3 / 4,
       {0.45, 0.45, 0.45},
       {0.01, 0.38, 0.61},
       0.25},
      {"layered, mixing depth inside the first horizon",
       true,
       1.0,
       100.0,
       3,
       {5.0 + 1.5 - 0.5, 20.0 + 0.5 - three2, 30.0 + three2 - three3},
       three3,
       {0.4, 0.4, 0.5},
       {0.01, 0.19, 0.30}},
      {"layered, mixing depth below the first horizon",
       true,
       25.0,
       100.0,
       2,
       {5.0 + 1.5 - two1, 20.0 + two1 - two2, 30.0},
       two2,
       {0.4, 0.5, 0.0},
       {0.20, 0.30, 0.0}},
  };
  for (const column_case& k : cases) {
    soil_columns s;
    for (long j = 1; j <= 3; ++j) s.dfrac.get()[1][j] = k.dissolved;
    s.l1l2[1] = 0.03;
    s.bottomfav[1] = 0.06;
    layered soils[2];
    soils[1].depth[0] = 20.0;
    soils[1].depth[1] = 30.0;
    soils[1].porosity[0] = 0.4;
    soils[1].porosity[1] = 0.5;
    const long soiltype[2] = {0, 1};
    soil_columns::records a = s.args();
    a.o.cells = 1;
    a.o.sediment_contam = 0;
    a.o.mixing_depth = k.mixing_cm;
    a.o.soil_moist_depth = k.moist_depth_cm;
    if (k.layered) {
      a.o.redistribution = 0;
      a.o.layered_soils = 1;
      a.st.layered_soil = soils;
      a.st.soiltype = soiltype;
    }
    s.column.soil_contaminant_transport(a.st, a.o);
    for (long j = 1; j <= 3; ++j) {
      const double m = s.mass.get()[1][j];
      EXPECT_NEAR(m, k.mass[j - 1], 1e-12) << k.what << ", layer " << j;
      if (j > k.layers) continue;
      EXPECT_NEAR(s.depth[j], k.thickness[j - 1], 1e-15) << k.what << ", layer " << j;
      const double solids = (1.0 - k.porosity[j - 1]) * k.thickness[j - 1] * 2650.0 * 100.0;
      EXPECT_NEAR(s.conc.get()[1][j], m / solids * 1000.0, 1e-12) << k.what << ", layer " << j;
    }
    EXPECT_NEAR(s.seep_down[1], k.seep_down, 1e-15) << k.what;
    EXPECT_EQ(s.seep_up[1], 0.0) << k.what;
  }
}

// The columns under a channel lake, or under a cell the lake has just left (state -1), stay as
// they are; a cell the lake has just flooded (state 1) still drains.
TEST(SoilColumnTransport, LakeCellsKeepTheirColumns) {
  soil_columns s;
  std::vector<long> number{0, 1, 1, 0}, state{0, 0, 1, -1};
  soil_columns::records a = s.args();
  a.o.chan_lakes_present = 1;
  a.st.ov_lake_number = number.data();
  a.st.ov_lake_cell_state = state.data();
  a.o.sediment_contam = 0;
  s.uptake.get()[1][2] = 0.0;
  const double start[4][4] = {{}, {0, 5.0, 20.0, 30.0}, {0, 0.1, 1.0, 2.0}, {0, 0.5, 4.0, 3.0}};
  s.column.soil_contaminant_transport(a.st, a.o);
  for (long i : {1, 3}) {
    for (long j = 1; j <= 3; ++j) EXPECT_EQ(s.mass.get()[i][j], start[i][j]) << i << " " << j;
  }
  EXPECT_NE(s.mass.get()[2][1], start[2][1]);
  EXPECT_GT(s.seep_down[1], 0.0);
}

TEST(SoilFirstOrderDecay, TakesAtMostTheDissolvedMass) {
  soil_columns s;
  s.decay(1.0e9);
  const double f = dissolved_fraction(0.5, 0.3, 0.45);
  EXPECT_NEAR(s.mass.get()[1][2], 20.0 * (1.0 - f), 1e-12);
  EXPECT_NEAR(s.decayed[1], (5.0 + 20.0 + 30.0 + 0.1 + 1.0 + 2.0 + 0.5 + 4.0 + 3.0) * f, 1e-9);
}

TEST(LayeredCellLayers, ThreeLayersOnlyForAMixingDepthInsideTheFirstHorizon) {
  EXPECT_EQ(layered_cell_layers(0.0, 10.0), 2);
  EXPECT_EQ(layered_cell_layers(5.0, 10.0), 3);
  EXPECT_EQ(layered_cell_layers(10.0, 10.0), 2);
}

}  // namespace
