// The BMP laws, one structure's step and the set-up of the BMP record from a mapping table.

#include "bmp_structures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "startup_reader_test.h"

namespace {

TEST(BmpFlowTest, LawsMoveTheirVolumeAndNeverMoreThanIsThere) {
  struct row {
    long law;
    double p, d, va, expected;
  };
  const double manning =
      std::pow(0.2, 5.0 / 3.0) * std::pow(0.0009 + 0.0016, 0.25) / 0.05 * 2.0 * 10;
  const row rows[] = {
      {1, 100.0, 0.1, 5.0, 5.0},                                 // all of it
      {1, 40.0, 0.1, 5.0, 2.0},                                  // a share
      {2, 0.01, 0.1, 5.0, 0.1},                                  // a rate
      {2, 10.0, 0.1, 5.0, 5.0},                                  // a rate above what is there
      {3, 2.0, 0.03, 5.0, 0.1771779},                            // critical depth over a width
      {4, 2.0, 0.2, 50.0, manning},   {7, 2.0, 0.2, 50.0, 0.0},  // no such law
      {1, 100.0, 0.0, 0.0, 0.0},                                 // dry
  };
  for (const row& r : rows) {
    EXPECT_NEAR(bmp_flow(r.law, r.p, r.d, r.va, 10.0, 0.03, 0.04, 0.05), r.expected, 1e-7)
        << "law " << r.law << " p " << r.p;
  }
}

TEST(BmpFlowTest, EvaporationRateFollowsTheWeatherAndStopsAtFreezing) {
  EXPECT_NEAR(bmp_evaporation_rate(20.0, 50.0, 2.0), 3.35936e-8, 1e-12);
  EXPECT_EQ(bmp_evaporation_rate(0.0, 50.0, 2.0), 0.0);
  EXPECT_EQ(bmp_evaporation_rate(-5.0, 50.0, 2.0), 0.0);
}

// One structure in cell 1 of a 10 m grid.
struct one_bmp {
  double h[2] = {0.0, 0.05};
  double rough[2] = {0.0, 0.05}, sox[2] = {0.0, 0.01}, soy[2] = {0.0, 0.0};
  double area[2] = {0.0, 50.0}, det[2] = {0.0, 0.1}, ksat[2] = {0.0, 0.0};
  double in_var[2] = {0.0, 100.0}, out_var[2] = {0.0, 0.001};
  double vol[2] = {0.0, 0.0}, soil_depth[2] = {0.0, 0.0}, soil_vol[2] = {0.0, 0.0};
  int64_t in_law[2] = {0, 1}, out_law[2] = {0, 2};
  int64_t active = 0;
  bmp_volumes v{.v_infil = -1.0, .v_to_gw = -1.0};

  void step(double evap = 0.0) {
    const bmp_cells cells{.h = h, .w = 10.0, .dist_rough = rough, .sox = sox, .soy = soy};
    const bmp_store store{.area = area,
                          .det = det,
                          .Ksat = ksat,
                          .inflow_var = in_var,
                          .outflow_var = out_var,
                          .vol = vol,
                          .inflow_type = in_law,
                          .outflow_type = out_law,
                          .outflow_active = &active,
                          .soil_depth = soil_depth,
                          .soil_vol = soil_vol};
    BMP_structure(1, 1, 10.0, cells, store, evap, v);
  }
};

TEST(BmpStructureTest, CapturesTheCellAndReleasesOnlyAboveItsDetention) {
  one_bmp b;
  b.step();
  EXPECT_DOUBLE_EQ(b.v.v_in, 5.0);  // law 1 at 100 % takes the cell's 0.05 m over 100 m2
  EXPECT_DOUBLE_EQ(b.h[1], 0.0);
  EXPECT_DOUBLE_EQ(b.vol[1], 5.0);  // = area x detention: nothing released
  EXPECT_EQ(b.v.v_out, 0.0);
  EXPECT_EQ(b.active, 0);
  EXPECT_EQ(b.v.v_infil, 0.0);
  EXPECT_EQ(b.v.v_to_gw, 0.0);

  b.h[1] = 0.01;
  b.step();
  EXPECT_DOUBLE_EQ(b.v.v_out, 0.01);  // 0.001 m3/s for 10 s back to the cell
  EXPECT_EQ(b.active, 1);
  EXPECT_NEAR(b.h[1], 0.01 / 100.0, 1e-15);
  // Water is kept: what the cell lost is in the structure.
  EXPECT_NEAR(b.vol[1] + b.h[1] * 100.0, 6.0, 1e-12);
}

TEST(BmpStructureTest, InfiltrationDrainsThroughTheSoilStoreAndEvaporationTakesItsShare) {
  one_bmp b;
  b.ksat[1] = 3.6;  // 1e-5 m/s
  b.soil_depth[1] = 0.4;
  b.step();
  EXPECT_NEAR(b.v.v_infil, 1e-5 * 50.0 * 10.0, 1e-15);
  EXPECT_LE(b.v.v_to_gw, b.v.v_infil);
  EXPECT_NEAR(b.soil_vol[1] + b.v.v_to_gw, b.v.v_infil, 1e-15);

  // More floor loss than storage takes the storage and releases nothing.
  one_bmp dry;
  dry.h[1] = 0.0;
  dry.vol[1] = 0.001;
  dry.ksat[1] = 3600.0;
  dry.step();
  EXPECT_DOUBLE_EQ(dry.v.v_infil, 0.001);
  EXPECT_EQ(dry.vol[1], 0.0);
  EXPECT_DOUBLE_EQ(dry.v.v_to_gw, 0.001);  // no soil store: straight on

  one_bmp wet;
  wet.h[1] = 0.0;
  wet.vol[1] = 1.0;
  wet.step(1e-6);
  EXPECT_NEAR(wet.vol[1], 1.0 - std::sqrt(50.0 / 1e6) * 1e-6 * 50.0 * 10.0, 1e-15);
}

TEST(BmpStructureTest, SoilStoreDrainsByItsSaturationAndNoMoreThanItHolds) {
  // 5 m3 captured; the floor passes 0.005 m3 (3.6 cm/h over 50 m2 for 10 s), or all 5 m3 at
  // 3600 cm/h. The 20 m3 soil store drains Ksat (s / 0.45)^(3 + 2 / 0.7) over its area.
  struct row {
    double soil_before, ksat, to_gw, soil_after, stored;
  };
  for (const row& r : {row{4.0, 3.6, 4.3587740270e-05, 4.004956412260, 4.995},  // s = 0.20025
                       row{19.0, 3600.0, 24.0, 0.0, 0.0}}) {  // more than it holds
    SCOPED_TRACE(r.ksat);
    one_bmp b;
    b.ksat[1] = r.ksat;
    b.soil_depth[1] = 0.4;
    b.soil_vol[1] = r.soil_before;
    b.step();
    EXPECT_NEAR(b.v.v_infil, r.ksat / 3.6 * 0.005, 1e-12);
    EXPECT_NEAR(b.v.v_to_gw, r.to_gw, 1e-12);
    EXPECT_NEAR(b.soil_vol[1], r.soil_after, 1e-11);
    // The floor's loss leaves the structure below its detention: nothing is released.
    EXPECT_NEAR(b.vol[1], r.stored, 1e-12);
    EXPECT_EQ(b.v.v_out, 0.0);
  }
}

class ReadBmpsTest : public startup_reader_test {
 protected:
  // Cells of a 12-cell row carry ids; id 2 is a structure row, id 1 none.
  void bmp_table(const std::string& ids, const std::string& bmp_row) {
    program_runner::write_file("bmp.asc", map(ids));
    program_runner::write_file(
        "mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"bmp.asc\" \"BMP\"\nBMPS \"BMP\"\nNUM_IDS 2\n"
        "NUM_CON 0\nheader\n" +
            table_row("1", "0 0 0 0 0 0 0 0 0 0") + table_row("2", bmp_row));
    s.mapping_table = 1;
    std::snprintf(s.mapping_table_file, sizeof s.mapping_table_file, "mt.cmt");
    s.mtable_flags.bmp_point_models = 1;
    s.ov_BMP = 1;
  }
};

TEST_F(ReadBmpsTest, NumbersStructuresInCellOrderAndConvertsUnits) {
  grid(12);
  bmp_table("1 1 2 1 1 1 2 1 1 1 1 2", "2.9 2 3 50 250 1.5 0.1 0.2 40 0.7");
  ASSERT_EQ(call([&] { read_bmps(s, err, table); }), 0) << err.message.str();
  const BMP_struct& b = *s.bmp;
  ASSERT_EQ(b.num_bmps, 3);
  const long cells[] = {0, 3, 7, 12};
  for (long j = 1; j <= 3; ++j) {
    EXPECT_EQ(b.GNUM[j], cells[j]);
    EXPECT_EQ(b.GNUM_num[cells[j]], j);
    EXPECT_EQ(b.bmp_type[j], 2);
    EXPECT_EQ(b.inflow_type[j], 2);
    EXPECT_EQ(b.outflow_type[j], 3);
    EXPECT_DOUBLE_EQ(b.area[j], 50.0);
    EXPECT_DOUBLE_EQ(b.det[j], 0.25);
    EXPECT_DOUBLE_EQ(b.Ksat[j], 1.5);
    EXPECT_DOUBLE_EQ(b.inflow_var[j], 0.1);
    EXPECT_DOUBLE_EQ(b.outflow_var[j], 0.2);
    EXPECT_DOUBLE_EQ(b.soil_depth[j], 0.4);
    EXPECT_EQ(b.vol[j], 0.0);
    EXPECT_EQ(b.TSS_TE[j], 0.0);  // only with soil erosion
  }
  EXPECT_EQ(b.GNUM_num[1], 0);
  EXPECT_NE(summary_text().find("Reading BMP properties table from mapping table file\n"),
            std::string::npos);
}

TEST_F(ReadBmpsTest, TrapEfficienciesComeWithErosionAndConstituentTransport) {
  grid(3);
  // The first cell holds a structure; the middle one has laws but no structure type.
  const auto write_table = [&](int constituents) {
    program_runner::write_file("bmp.asc", map("2 1 2"));
    program_runner::write_file(
        "mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"bmp.asc\" \"BMP\"\nBMPS \"BMP\"\nNUM_IDS 2\n"
        "NUM_CON " +
            std::to_string(constituents) + "\nheader\n" +
            table_row("1", "0 1 1 5 5 1 0 0 0 0.5 0.5") +
            table_row("2", "1 1 1 20 100 1 0 0 0 0.6 0.3"));
  };
  write_table(1);
  s.mapping_table = 1;
  std::snprintf(s.mapping_table_file, sizeof s.mapping_table_file, "mt.cmt");
  s.mtable_flags.bmp_point_models = 1;
  s.ov_BMP = 1;
  s.num_contam = 1;
  s.num_constituents = 1;
  s.soil_erosion = 1;
  s.ov_con_trans = 1;
  ASSERT_EQ(call([&] { read_bmps(s, err, table); }), 0) << err.message.str();
  ASSERT_EQ(s.bmp->num_bmps, 2);
  EXPECT_EQ(s.bmp->GNUM[1], 1);
  EXPECT_EQ(s.bmp->GNUM[2], 3);
  EXPECT_EQ(s.bmp->GNUM_num[2], 0);
  ASSERT_NE(s.bmp->Con_TE, nullptr);
  for (long j = 1; j <= 2; ++j) {
    EXPECT_DOUBLE_EQ(s.bmp->TSS_TE[j], 0.6);
    EXPECT_DOUBLE_EQ(s.bmp->Con_TE[j][1], 0.3);
  }

  s.ov_con_trans = 0;
  s.soil_erosion = 0;
  ASSERT_EQ(call([&] { read_bmps(s, err, table); }), 0) << err.message.str();
  EXPECT_EQ(s.bmp->Con_TE, nullptr);
  EXPECT_EQ(s.bmp->TSS_TE[1], 0.0);

  // A table whose constituent count is not the run's stops start-up.
  write_table(2);
  EXPECT_EQ(call([&] { read_bmps(s, err, table); }), -1);
  EXPECT_EQ(err.code, 91);
  EXPECT_EQ(err.stop, 1);
}

TEST_F(ReadBmpsTest, MapWithoutStructuresGivesNone) {
  grid(3);
  bmp_table("1 1 1", "1 1 1 10 10 0 0 0 0 0");
  ASSERT_EQ(call([&] { read_bmps(s, err, table); }), 0) << err.message.str();
  EXPECT_EQ(s.bmp->num_bmps, 0);
  for (long i = 1; i <= 3; ++i) EXPECT_EQ(s.bmp->GNUM_num[i], 0);
}

TEST_F(ReadBmpsTest, RefusesAMissingTableAndAStructureWithoutArea) {
  grid(3);
  bmp_table("1 2 1", "1 1 1 0 10 0 0 0 0 0");
  EXPECT_EQ(call([&] { read_bmps(s, err, table); }), 400);
  EXPECT_EQ(err.message.str(), "Error: BMP 1 (cell 2) has no positive area.\n");

  s.mtable_flags.bmp_point_models = 0;
  EXPECT_EQ(call([&] { read_bmps(s, err, table); }), 400);
  EXPECT_EQ(err.message.str(),
            "Error: OV_BMP is given but the mapping table holds no BMPS table.\n");
  s.ov_BMP = 0;
  s.bmp.reset();
  EXPECT_EQ(call([&] { read_bmps(s, err, table); }), 0);
  EXPECT_EQ(s.bmp, nullptr);
}

}  // namespace
