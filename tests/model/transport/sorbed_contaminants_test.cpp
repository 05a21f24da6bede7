/*
 * Checks how contaminant bound to suspended sediment is split, moved and booked on a two-cell
 * overland grid. The small tests fix the arithmetic of the equilibrium split; the larger ones run
 * a whole step through ov_sediment_contam and compare cell, bed, lake and outlet masses with
 * hand-worked values. A shared fixture owns the arrays and hands out argument structs that point
 * into them, so a test fills the arrays first, makes the call, then reads the results from the
 * same arrays. Indices for cells, classes and constituents start at 1, and slot 0 of the class
 * index holds the sum over the fine classes.
 */
#include "sorbed_contaminants.h"

#include <gtest/gtest.h>

#include <vector>

#include "soil_erosion_fixture.h"
#include "soil_layers.h"

namespace {

// Two 10 m cells side by side (1 west, 2 east) with 0.1 m of water, one fine and one sand
// class, one constituent; cell 2 is the outlet.
struct sorbed_pair {
  static constexpr long kCells = 2;
  static constexpr long kClasses = 2;
  table susp{kCells, kClasses}, eroded{kCells, kClasses}, deposited{kCells, kClasses};
  table qsx{kCells, kClasses}, qsy{kCells, kClasses}, total{1, kCells}, bed{1, kCells};
  table dissolved{1, kCells}, outlet_mass{1, kCells}, sed_conc{kCells, kClasses};
  table soil_mass{kCells, 1}, soil_dfrac{kCells, 1}, lake_source{1, 1};
  cube sorbed_conc{1, kCells, kClasses + 1}, sorbed_share{1, kCells, kClasses + 1};
  cube sed_fract{kCells, kClasses, 2}, lake_conc{1, 1, kClasses + 1};
  // In the neighbour lists 0 means no neighbour: cell 1 has cell 2 to its right, cell 2 has cell 1
  // to its left. In sand, 1 marks a sand class, so class 1 is fine and class 2 is sand.
  std::vector<long> right{0, 2, 0}, left{0, 0, 1}, none{0, 0, 0}, sand{0, 0, 1};
  std::vector<double> h{0.0, 0.1, 0.1}, phi{0.0, 0.4, 0.4}, kd{0.0, 1.0e6};
  std::vector<double> density{0.0, 2650.0, 2650.0}, outlet_volume{0.0, 0.0, 0.0};

  // The struct returned holds pointers into this fixture, not copies, so the fixture must outlive
  // it and the call's results appear in the fixture's own arrays. North and south neighbours are
  // both none here; a test that needs them replaces the pointers afterwards.
  ov_sediment_contam_args args() {
    ov_sediment_contam_args a;
    a.mixing_depth = 1.0;
    a.width = 10.0;
    a.soil_mass_top = soil_mass.get();
    a.ov_vol_sed_susp = susp.get();
    a.ov_sed_vol_eroded = eroded.get();
    a.ov_sed_vol_deposited = deposited.get();
    a.ov_sed_vol_qsx = qsx.get();
    a.ov_sed_vol_qsy = qsy.get();
    a.ov_total_cell_mass = total.get();
    a.phi_map = phi.data();
    a.soil_dfrac_top = soil_dfrac.get();
    a.ov_sed_contam_conc = sorbed_conc.get();
    a.classes = kClasses;
    a.abovecon = none.data();
    a.belowcon = none.data();
    a.rightcon = right.data();
    a.leftcon = left.data();
    a.h = h.data();
    a.cells = kCells;
    a.k = 1;
    a.ov_bed_exchange_mass = bed.get();
    a.kd = kd.data();
    a.ov_dissolved_fraction = dissolved.get();
    a.outlet_cell = 2;
    a.ov_sed_contam_outlet_mass = outlet_mass.get();
    a.ov_sed_outlet_volume = outlet_volume.data();
    a.sand = sand.data();
    a.sed_fract = sed_fract.get();
    a.lake_sed_contam_conc = lake_conc.get();
    a.ov_lake_sed_source = lake_source.get();
    a.ov_sed_conc = sed_conc.get();
    a.sed_density = density.data();
    a.ov_sorbed_fraction = sorbed_share.get();
    return a;
  }

  // Arguments for the split alone, on the same arrays as args(). The local a may go out of scope
  // because only its pointers, which refer to fixture members, are passed on.
  update_sed_contam_conc_args split() {
    const ov_sediment_contam_args a = args();
    update_sed_contam_conc_args u;
    u.k = 1;
    u.cells = kCells;
    u.kd = kd.data();
    u.h = h.data();
    u.width = 10.0;
    u.susp_volume = susp.get();
    u.classes = kClasses;
    u.ov_sed_contam_conc = a.ov_sed_contam_conc;
    u.ov_total_cell_mass = a.ov_total_cell_mass;
    u.ov_dissolved_fraction = a.ov_dissolved_fraction;
    u.sand = sand.data();
    u.ov_sed_conc = a.ov_sed_conc;
    u.sed_density = density.data();
    u.ov_sorbed_fraction = a.ov_sorbed_fraction;
    return u;
  }

  // Mass of constituent 1 in both cells, the bed and the outlet. Erosion makes the bed entry
  // negative by what the cell gains, so the sum must stay constant through a step. Lake gains are
  // not counted, so it balances only without lakes.
  double held() {
    return total.get()[1][1] + total.get()[1][2] + bed.get()[1][1] + bed.get()[1][2] +
           outlet_mass.get()[1][2];
  }
};

TEST(DissolvedFraction, SharesSoilMassByPartitionCoefficient) {
  // The solids weigh (1 - 0.4) x 2.65 = 1.59 per unit volume, so with a coefficient of 1 and water
  // content 0.3 the dissolved share is 0.3 / 1.89. With a coefficient of 0 the solids term
  // vanishes and the share is 1.
  EXPECT_NEAR(dissolved_fraction(1.0, 0.3, 0.4), 0.3 / (0.6 * 2.65 + 0.3), 1e-15);
  EXPECT_NEAR(dissolved_fraction(1.0, 0.3, 0.4), 0.158730, 1e-6);
  EXPECT_DOUBLE_EQ(dissolved_fraction(0.0, 0.3, 0.4), 1.0);
}

TEST(EquilibriumSplit, SandHoldsNothingAndSharesSumToTheSorbedPart) {
  const double conc[] = {0.0, 2.0, 5.0, 3.0};
  const long sand[] = {0, 0, 1, 0};
  double share[4] = {};
  // The denominator is 1 + 0.5 x (2 + 3) = 3.5; the sand concentration of 5 stays out of it. Class
  // 1 gets 0.5 x 2 / 3.5 and class 3 gets 0.5 x 3 / 3.5, which leaves 1 / 3.5 dissolved.
  const double dissolved = equilibrium_split(0.5, conc, sand, 3, share);
  EXPECT_DOUBLE_EQ(share[2], 0.0);
  EXPECT_DOUBLE_EQ(share[1], 1.0 / 3.5);
  EXPECT_DOUBLE_EQ(share[3], 1.5 / 3.5);
  EXPECT_DOUBLE_EQ(share[0], share[1] + share[3]);
  EXPECT_DOUBLE_EQ(dissolved, 1.0 / 3.5);
}

TEST(UpdateSedContamConc, ZeroPartitionLeavesEverythingDissolvedAndDryCellsKeepTheirSplit) {
  sorbed_pair p;
  p.kd[1] = 0.0;
  // Not exactly zero, so the dry test has to be a threshold and not a comparison with 0.
  p.h[2] = 1e-17;
  p.susp.get()[1][1] = p.susp.get()[2][1] = 0.3;
  p.susp.get()[1][2] = 0.2;
  p.total.get()[1][1] = p.total.get()[1][2] = 80.0;
  // Recognisable starting values in the dry cell: 0.25 must survive the call, while the 9.0 below
  // must be cleared to 0.
  p.dissolved.get()[1][2] = 0.25;
  p.sed_conc.get()[2][0] = 9.0;
  update_sed_contam_conc(p.split());
  EXPECT_DOUBLE_EQ(p.dissolved.get()[1][1], 1.0);
  EXPECT_DOUBLE_EQ(p.sorbed_conc.get()[1][1][0], 0.0);
  EXPECT_DOUBLE_EQ(p.sorbed_share.get()[1][1][0], 0.0);
  EXPECT_DOUBLE_EQ(p.sed_conc.get()[1][0], 2650.0 * 0.3 / 10.0);  // sand left out
  EXPECT_DOUBLE_EQ(p.dissolved.get()[1][2], 0.25);
  EXPECT_DOUBLE_EQ(p.sed_conc.get()[2][0], 0.0);
}

// Sand first, then a fine class: every class gets its concentration, and only the fine one,
// the last, takes part in the split. c1 = 2650 x 0.3 / 10 = 79.5, c2 = 53, Kd' = 1.
TEST(UpdateSedContamConc, LastClassTakesPartInTheSplitAndSandOnlyInItsConcentration) {
  sorbed_pair p;
  p.sand = {0, 1, 0};
  p.susp.get()[1][1] = 0.3;
  p.susp.get()[1][2] = 0.2;
  p.total.get()[1][1] = 80.0;
  update_sed_contam_conc(p.split());
  EXPECT_DOUBLE_EQ(p.sed_conc.get()[1][1], 79.5);
  EXPECT_DOUBLE_EQ(p.sed_conc.get()[1][2], 53.0);
  EXPECT_DOUBLE_EQ(p.sed_conc.get()[1][0], 53.0);
  EXPECT_DOUBLE_EQ(p.sorbed_share.get()[1][1][1], 0.0);
  EXPECT_DOUBLE_EQ(p.sorbed_share.get()[1][1][2], 53.0 / 54.0);
  EXPECT_NEAR(p.dissolved.get()[1][1], 1.0 / 54.0, 1e-15);
  EXPECT_DOUBLE_EQ(p.sorbed_conc.get()[1][1][1], 0.0);
  // The concentration is per volume of sediment, not of water: 80 x 53 / 54 = 78.52 g sorbed on
  // 0.2 m3 gives about 392.6 g/m3.
  EXPECT_DOUBLE_EQ(p.sorbed_conc.get()[1][1][2], 80.0 * 53.0 / 54.0 / 0.2);
}

// Cell 1 erodes 0.02 m3 of its fine class and 0.05 m3 of sand from a top layer of 40 g, 20 %
// dissolved, whose soil is a quarter fine: the fine sediment lifts 0.02 x 40 x 0.8 / (Vs x 0.25),
// Vs the solid volume of the mixing layer, mixing depth (cm) x 100 m2 / 100 x (1 - porosity).
TEST(OvSedimentContam, ErosionLiftsTheSorbedMassOfTheFineSedimentOfTheMixingLayer) {
  // Lifted masses run 4.27, 5.12 and 2.56 g for the first three cases. The last two would put a
  // zero into the divisor, and the expected result is no lift at all.
  struct erosion_case {
    const char* what;
    long layered_soils;
    double mixing_cm, fine_fraction, lifted;
  } const cases[] = {
      {"porosity map 0.4, Vs 0.6 m3", 0, 1.0, 0.25, 0.02 * 40.0 * 0.8 / (0.6 * 0.25)},
      {"top horizon porosity 0.5, Vs 0.5 m3", 1, 1.0, 0.25, 0.02 * 40.0 * 0.8 / (0.5 * 0.25)},
      {"no mixing depth: the horizon's 2 cm, Vs 1 m3", 1, 0.0, 0.25, 0.02 * 40.0 * 0.8 / 0.25},
      {"no fine sediment in the soil", 0, 1.0, 0.0, 0.0},
      {"no mixing layer", 0, 0.0, 0.25, 0.0},
  };
  for (const erosion_case& c : cases) {
    sorbed_pair p;
    p.soil_mass.get()[1][1] = 40.0;
    p.soil_dfrac.get()[1][1] = 0.2;
    p.sed_fract.get()[1][1][1] = c.fine_fraction;
    p.sed_fract.get()[1][2][1] = 1.0 - c.fine_fraction;
    p.eroded.get()[1][1] = 0.02;
    p.eroded.get()[1][2] = 0.05;
    p.total.get()[1][1] = 10.0;
    layered soils[1];
    soils[0].porosity[0] = 0.5;
    soils[0].depth[0] = 2.0;
    // Soil types count from 0, unlike cells: the entry for cell 1 selects soils[0].
    const std::vector<long> soiltype = {0, 0, 0};
    ov_sediment_contam_args a = p.args();
    a.mixing_depth = c.mixing_cm;
    // The soil profile is filled in for every case; this flag decides whether its porosity of 0.5
    // or the map's 0.4 is used.
    a.layered_soils = c.layered_soils;
    a.layered_soil = soils;
    a.layered_soil_types = 1;
    a.soiltype = soiltype.data();
    // The return value is the net gain of the bed, hence negative when sediment is eroded.
    const double net = ov_sediment_contam(a);
    EXPECT_NEAR(p.total.get()[1][1], 10.0 + c.lifted, 1e-12) << c.what;
    EXPECT_NEAR(p.bed.get()[1][1], -c.lifted, 1e-12) << c.what;
    EXPECT_NEAR(net, -c.lifted, 1e-12) << c.what;
    // Sediment volumes enter suspension even in the cases where no contaminant is lifted.
    EXPECT_DOUBLE_EQ(p.susp.get()[1][1], 0.02) << c.what;
    EXPECT_DOUBLE_EQ(p.susp.get()[1][2], 0.05) << c.what;
    EXPECT_DOUBLE_EQ(p.susp.get()[1][0], 0.02) << c.what;  // the fine classes only
  }
}

// Cell 1 above cell 2, 50 g per m3 of suspended sediment in cell 1 after the first split.
// Southward sediment takes cell 1's concentration into cell 2, or into a lake on cell 2, which
// gains it; northward sediment from that lake brings the lake's 30 g/m3.
TEST(OvSedimentContam, NorthSouthAndLakeFacesCarryTheUpwindSorbedConcentration) {
  struct face_case {
    const char* what;
    bool lake;
    double q, cell1_gain, cell2_gain, lake_gain;
  } const cases[] = {
      {"south into cell 2", false, 0.01, -0.5, 0.5, 0.0},
      {"south into the lake", true, 0.01, -0.5, 0.0, 0.5},
      {"north out of the lake", true, -0.01, 0.3, 0.0, -0.3},
  };
  for (const face_case& c : cases) {
    sorbed_pair p;
    p.susp.get()[1][1] = p.susp.get()[1][0] = 0.1;
    // The water is 0.1 m x 100 m2 = 10 m3, so the concentration is 26.5 and, with Kd' = 1, the
    // sorbed share is 26.5 / 27.5. Starting from 5 / 0.9636 = 5.189 g puts 5 g on 0.1 m3 of
    // sediment, which is the 50 g/m3 wanted.
    const double conc = 2650.0 * 0.1 / (0.1 * 100.0);
    const double before = 50.0 * 0.1 / (conc / (1.0 + conc));
    p.total.get()[1][1] = before;
    // The face belongs to the northern cell and is positive southward: 0.01 x 50 moves 0.5 g out
    // of cell 1, and -0.01 x 30 brings 0.3 g in.
    p.qsy.get()[1][1] = c.q;
    p.lake_conc.get()[1][1][1] = 30.0;
    const std::vector<long> above = {0, 0, 1}, below = {0, 2, 0};
    const std::vector<long> lake_number = {0, 0, c.lake ? 1 : 0};
    ov_sediment_contam_args a = p.args();
    a.rightcon = a.leftcon = p.none.data();
    a.abovecon = above.data();
    a.belowcon = below.data();
    // Set in every case, also the one without a lake, so the per-cell lake number alone decides
    // where the mass goes.
    a.lakes_present = 1;
    a.ov_lake_number = lake_number.data();
    a.lake_count = 1;
    ov_sediment_contam(a);
    EXPECT_NEAR(p.total.get()[1][1], before + c.cell1_gain, 1e-12) << c.what;
    EXPECT_NEAR(p.total.get()[1][2], c.cell2_gain, 1e-12) << c.what;
    EXPECT_NEAR(p.lake_source.get()[1][1], c.lake_gain, 1e-12) << c.what;
    EXPECT_NEAR(p.susp.get()[1][1], 0.1 - c.q, 1e-15) << c.what;
  }
}

TEST(OvSedimentContam, EastFaceCarriesFaceVolumeTimesSorbedConcentration) {
  sorbed_pair p;
  p.susp.get()[1][1] = p.susp.get()[1][0] = 0.1;
  // Total mass that gives 50 g per m3 of suspended sediment after the split.
  const double c = 2650.0 * 0.1 / (0.1 * 100.0);
  const double sorbed_share = c / (1.0 + c);
  p.total.get()[1][1] = 50.0 * 0.1 / sorbed_share;
  // The face volume carries 0.01 x 50 = 0.5 g into cell 2, which starts empty. The dissolved part
  // stays behind, or the gain would exceed 0.5.
  p.qsx.get()[1][1] = 0.01;
  const double before = p.held();
  ov_sediment_contam(p.args());
  EXPECT_NEAR(p.total.get()[1][2], 0.5, 1e-12);
  EXPECT_NEAR(p.held(), before, 1e-12 * before);
  EXPECT_NEAR(p.susp.get()[2][1], 0.01, 1e-15);
}

TEST(OvSedimentContam, ErosionDepositionAndOutletConserveSorbedMass) {
  sorbed_pair p;
  for (long i = 1; i <= 2; ++i) {
    p.soil_mass.get()[i][1] = 40.0;
    p.soil_dfrac.get()[i][1] = 0.2;
    p.sed_fract.get()[i][1][1] = 0.5;
    p.sed_fract.get()[i][2][1] = 0.5;
    p.total.get()[1][i] = 10.0;
  }
  p.eroded.get()[1][1] = 0.02;
  p.eroded.get()[1][2] = 0.05;  // sand lifts no sorbed mass
  p.susp.get()[2][1] = p.susp.get()[2][0] = 0.05;
  p.deposited.get()[2][1] = 0.5;  // more than is suspended: cut to what is there
  p.qsx.get()[1][1] = 0.01;
  p.outlet_volume[1] = 0.004;
  const double before = p.held();
  const double net = ov_sediment_contam(p.args());

  EXPECT_NEAR(p.held(), before, 1e-12 * before);
  // The returned net must agree with the bed entries summed over both cells, erosion and
  // deposition together.
  EXPECT_NEAR(net, p.bed.get()[1][1] + p.bed.get()[1][2], 1e-12);
  // Erosion: 40 g in 1 cm over 100 m2 of 60 % solids, half of it fine, 80 % sorbed.
  EXPECT_NEAR(p.bed.get()[1][1], -0.02 * 40.0 / (0.006 * 100.0 * 0.5) * 0.8, 1e-12);
  // Cell 2 had 0.05 and received 0.01 through the face, so the limit applies after transport. The
  // reduced volume is written back into the caller's array in place of the requested 0.5.
  EXPECT_NEAR(p.deposited.get()[2][1], 0.06, 1e-15);
  // The outlet takes what deposition left, never more.
  EXPECT_GT(p.outlet_mass.get()[1][2], 0.0);
  EXPECT_GE(p.total.get()[1][2], 0.0);
}

TEST(OvSedimentContam, DepositionTakesNoMoreThanTheCellHolds) {
  sorbed_pair p;
  // Kd' becomes 1e6, so the dissolved share is about 1 / 2.65e7, or 2e-7 g of the 5 g. That
  // remainder explains the 1e-6 tolerance on the bed mass below.
  p.kd[1] = 1.0e12;  // practically all sorbed
  p.susp.get()[1][1] = p.susp.get()[1][0] = 0.1;
  p.total.get()[1][1] = 5.0;
  p.deposited.get()[1][1] = 0.1;
  ov_sediment_contam(p.args());
  // Settling the entire suspension removes nearly the whole cell mass, where rounding could
  // otherwise leave a small negative total.
  EXPECT_GE(p.total.get()[1][1], 0.0);
  EXPECT_NEAR(p.bed.get()[1][1], 5.0, 1e-6);
  EXPECT_DOUBLE_EQ(p.susp.get()[1][1], 0.0);
}

}  // namespace
