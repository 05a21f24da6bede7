// The sediment start-up on small inputs: class properties and order, the reader on a small
// mapping table, and the channel sediment state of hand-built networks.

#include "sediment_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "allocators.h"
#include "link_type.h"
#include "sediment_classes.h"
#include "startup_reader_test.h"

namespace {

// The tolerance is a fraction of the expected value, so 1e-6 means about six matching digits at
// any magnitude. An expected value of zero would leave no tolerance and demand an exact match.
void expect_relative(double actual, double expected, double tolerance) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * tolerance);
}

TEST(SedimentClassProperties, ViscosityAndFallVelocitiesMatchTheirReferenceValues) {
  expect_relative(kinematic_viscosity(0.0), 1.784696e-06, 1e-6);
  expect_relative(kinematic_viscosity(20.0), 9.988210e-07, 1e-6);
  // Exact equality holds because a temperature below freezing is treated as 0 °C, not
  // extrapolated.
  EXPECT_EQ(kinematic_viscosity(-5.0), kinematic_viscosity(0.0));

  const double nu = kinematic_viscosity(20.0);
  // 0.1 mm is still Stokes' law; just above it the dimensionless-diameter form takes over.
  expect_relative(fall_velocity(2.65, 0.1, nu), 9.003115e-03, 1e-6);
  // The diameter goes in here in metres, hence the division by 1000, while fall_velocity takes
  // millimetres. The two formulas do not meet at the switch: the slightly larger particle falls
  // about 5 % slower, 8.57e-03 against 9.00e-03.
  expect_relative(dimensionless_diameter(2.65, 0.1001 / 1000.0, nu), 2.534114, 1e-6);
  expect_relative(fall_velocity(2.65, 0.1001, nu), 8.568453e-03, 1e-6);
  // Stokes' law: a particle of half the diameter falls a quarter as fast.
  expect_relative(fall_velocity(2.65, 0.05, nu), fall_velocity(2.65, 0.1, nu) / 4.0, 1e-12);
}

TEST(SedimentClassOrder, ListsFineClassesFirstThenSandsInClassOrder) {
  // In the mixed case only class 2 (0.01) lies below the sand size 0.0625, so it moves to the
  // front and classes 1 and 3 follow in their own order, giving 2, 1, 3 with one fine class.
  const struct {
    const char* name;
    std::vector<double> diameters;  // from class 1
    double sand_size;
    std::vector<long> sand;
    std::vector<int64_t> order;
    int64_t fine;
  } cases[] = {
      {"mixed", {0.5, 0.01, 2.0}, 0.0625, {1, 0, 1}, {2, 1, 3}, 1},
      {"a class of exactly the sand size is sand", {0.0625, 0.01}, 0.0625, {1, 0}, {2, 1}, 1},
      {"no sand size makes every class sand", {0.01, 0.002}, 0.0, {1, 1}, {1, 2}, 0},
      {"all fine", {0.01, 0.002}, 0.0625, {0, 0}, {1, 2}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t n = static_cast<int64_t>(c.diameters.size());
    // Classes count from 1, so entry 0 is padding and the comparisons below skip it.
    std::vector<double> diam(1, 0.0);
    diam.insert(diam.end(), c.diameters.begin(), c.diameters.end());
    // The outputs start at -1, which is neither a valid flag nor a class number, so an entry the
    // function leaves unwritten fails the comparison.
    std::vector<long> sand(n + 1, -1);
    std::vector<int64_t> order(n + 1, -1);
    const sediment_class_counts counts =
        order_sediment_classes(n, diam.data(), c.sand_size, sand.data(), order.data());
    EXPECT_EQ(std::vector<long>(sand.begin() + 1, sand.end()), c.sand);
    EXPECT_EQ(std::vector<int64_t>(order.begin() + 1, order.end()), c.order);
    EXPECT_EQ(counts.fine, c.fine);
    EXPECT_EQ(counts.sand, n - c.fine);
  }
}

class SedimentReaderTest : public startup_reader_test {
 protected:
  void SetUp() override {
    grid(3);
    s.soil_erosion = 1;
    s.options.soil_erosion_method = 2;
    s.options.sand_size = 0.0625;
    s.options.water_temp = 20.0;
    s.mapping_table = 1;
    std::snprintf(s.mapping_table_file, sizeof s.mapping_table_file, "mt.cmt");
    s.mtable_flags.sediments = 1;
    s.mtable_flags.sediment_erosion_props = 1;
    // The map gives cells 1 and 3 soil 1 and cell 2 soil 2. The per-cell expectations below depend
    // on this assignment.
    program_runner::write_file("ids.asc", map("1 2 1"));
    // Each sediment row starts with specific gravity and diameter in mm; against the sand size of
    // 0.0625, class 2 is fine and classes 1 and 3 are sand. The last three numbers of each soil
    // row are the class fractions, which add up to 1.
    program_runner::write_file(
        "mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"ids.asc\" \"IDS\"\nSEDIMENTS\nNUM_SED 3\nheader\n"
        "2.65 0.5 0.1 \"c1.out\"\n2.65 0.01 0.2 \"c2.out\"\n2.0 2 0.3 \"c3.out\"\n"
        "SOIL_EROSION_PROPS \"IDS\"\nNUM_IDS 2\nNUM_SED 3\nheader\n" +
            table_row("1", "60 0.00002 1.0 0.0 1.0 0.2 0.3 0.5") +
            table_row("2", "70 0.00003 2.0 0.1 2.0 0.6 0.3 0.1"));
  }
  // Runs the reader; `opened` records what the summary held when the files were opened.
  int read() {
    return call([&] {
      read_sediments(s, err, table, [&] {
        ++opens;
        summary_at_open = summary_text();
      });
    });
  }
  int opens = 0;
  // The starting text differs from an empty summary, so a callback that never ran cannot pass for
  // one that ran before anything was written.
  std::string summary_at_open = "unset";
};

TEST_F(SedimentReaderTest, ReadsClassesAndPropertiesAndDerivesTheClassOrder) {
  // This has to be a fatal check, since the lines below dereference ov_sed.
  ASSERT_EQ(read(), 0) << err.message.str();
  ASSERT_NE(s.ov_sed, nullptr);
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(summary_at_open, "");  // the files open before any table is read
  // Searching backwards from position 0 can match only at the start, so the summary must begin
  // with these two lines while anything may follow them.
  EXPECT_EQ(summary_text().rfind("Reading sediments table from mapping table file\n"
                                 "Reading soil erosion properties table from mapping table "
                                 "file\n",
                                 0),
            0u);
  EXPECT_EQ(s.sed_flags.num_classes, 3);
  EXPECT_EQ(s.sed_flags.tc_method, 2);
  EXPECT_EQ(s.sed_transport_mode, 1);
  EXPECT_DOUBLE_EQ(s.sed_flags.viscosity, kinematic_viscosity(20.0));
  // Densities are kept in g/m3: 2.65 x 998.2 kg/m3 x 1000 = 2645230.
  EXPECT_DOUBLE_EQ(s.sed_density[1], 2645230.0);
  EXPECT_DOUBLE_EQ(s.sed_density[3], 2.0 * 998.2 * 1000.0);
  EXPECT_DOUBLE_EQ(s.sed_fall[2], fall_velocity(2.65, 0.01, s.sed_flags.viscosity));
  EXPECT_STREQ(s.ov_sed->output_filename[3], "c3.out");
  EXPECT_EQ(s.num_fine_classes, 1);
  EXPECT_EQ(s.num_sand_classes, 2);
  EXPECT_EQ(fine_class(s, 1), 2);
  EXPECT_EQ(sand_class(s, 1), 1);
  EXPECT_EQ(sand_class(s, 2), 3);
  // Asking for a sand class past the last one yields 0, which is no valid class number. The sand
  // slot is one more than the number of sand classes, here 2 + 1.
  EXPECT_EQ(sand_class(s, 3), 0);
  EXPECT_EQ(sand_slot(s), 3);
  // Cell 2 carries soil 2; the class fractions sit in entry 1 of each class.
  EXPECT_DOUBLE_EQ(s.ov_sed->splash_K[2], 70.0);
  EXPECT_DOUBLE_EQ(s.ov_sed->sed_K[3], 1.0);
  EXPECT_DOUBLE_EQ(s.ov_sed->sed_fract[2][1][1], 0.6);
  EXPECT_DOUBLE_EQ(s.ov_sed->sed_fract[3][3][1], 0.5);
  EXPECT_NE(s.channel_cells, nullptr);
  for (long k = 1; k <= 3; ++k) EXPECT_EQ(s.ov_sed->tot_sed[k][0], 0.0);
  // No storm sewer: no sediment passes to it.
  EXPECT_EQ(s.ov_superlink_sed, nullptr);
}

TEST_F(SedimentReaderTest, StormSewerGetsItsSedimentTotalsPerClass) {
  s.storm_sewer = 1;
  ASSERT_EQ(read(), 0) << err.message.str();
  ASSERT_NE(s.ov_superlink_sed, nullptr);
  EXPECT_EQ(s.ov_superlink_sed[3][3], 0.0);
  // Four entries: the unused or total entry 0 and one for each of the three classes.
  const std::vector<double> zeros(4, 0.0);
  EXPECT_EQ(s.event_ov_to_superlink_sed, zeros);
  EXPECT_EQ(s.GLOBAL_OV_TO_SUPERLINK_SED, zeros);
}

TEST_F(SedimentReaderTest, ErosionPropertiesWhoseIndexMapIsMissingStopWithTheReadersError) {
  const std::string text = program_runner::read_file("mt.cmt");
  std::string changed = text;
  // Only the first occurrence changes, the file name on the INDEX_MAP line; the map's name IDS
  // stays, so the properties table still refers to it.
  changed.replace(changed.find("ids.asc"), 7, "gone.asc");
  program_runner::write_file("mt.cmt", changed);
  EXPECT_EQ(read(), -1);
  EXPECT_EQ(err.stop, 1);
  // The reader's own error must stand alone, without a second, more general message added on top
  // of it.
  EXPECT_EQ(err.message.str().find("Unable to read the soil erosion properties"),
            std::string::npos);
}

TEST_F(SedimentReaderTest, NegativeWaterTemperatureIsTakenAsFreezing) {
  s.options.water_temp = -5.0;
  ASSERT_EQ(read(), 0) << err.message.str();
  // The stored temperature itself is raised to 0, not just the value used for the viscosity.
  EXPECT_EQ(s.sed_flags.water_temp, 0.0);
  EXPECT_DOUBLE_EQ(s.sed_flags.viscosity, kinematic_viscosity(0.0));
}

TEST_F(SedimentReaderTest, WithoutErosionMakesNothingAndSaysNothing) {
  s.soil_erosion = 0;
  ASSERT_EQ(read(), 0);
  EXPECT_EQ(s.ov_sed, nullptr);
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(summary_text(), "");
}

TEST_F(SedimentReaderTest, RefusesTheConstituentModeBeforeOpeningAnything) {
  s.options.soil_erosion_method = 12;
  EXPECT_EQ(read(), 400);
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(s.ov_sed, nullptr);
  EXPECT_NE(err.message.str().find("SOIL_EROSION 12 is not supported"), std::string::npos);
  s.options.soil_erosion_method = 10;
  EXPECT_EQ(read(), 400);
  EXPECT_NE(err.message.str().find("SOIL_EROSION 10 is not supported"), std::string::npos);
  // Methods 10 and 12 are refused, 9 is accepted. This last read uses the same state as the two
  // refused ones, so a refusal must leave nothing behind that blocks a later read.
  s.options.soil_erosion_method = 9;
  EXPECT_EQ(read(), 0) << err.message.str();
  EXPECT_EQ(s.sed_flags.tc_method, 9);
}

// A hand-built network: link 1 an erodible trapezoid, link 2 a plain trapezoid, link 3 an
// erodible breakpoint link, two nodes each, and `classes` sediment classes.
class ChannelSedimentSetupTest : public ::testing::Test {
 protected:
  // One class is always sand and the rest are fine, so passing 1 gives a network without fine
  // classes.
  explicit ChannelSedimentSetupTest(long classes = 2) {
    const long links = 3;
    const long nodes = 2;
    s.channel_sediment = 1;
    s.ov_sed = std::make_unique<ov_sed_var_struct>();
    s.sed_flags.num_classes = classes;
    s.num_sand_classes = 1;
    s.num_fine_classes = classes - 1;
    s.ch_sed_porosity = 0.4;
    s.links = links;
    s.maxnodes = nodes;
    const long nd = nodes + 1;
    const long ld = links + 1;
    l_alloc(&s.nx, ld, "nx");
    l_alloc(&s.ltype, ld, "ltype");
    l_alloc(&s.ldex, ld, "ldex");
    l_alloc(&s.bplink, ld, "bplink");
    d_alloc(&s.chan_dx, ld, "chan_dx");
    // Node tables are indexed by node first, then link.
    for (double*** t : {&s.bel, &s.max_eros, &s.bottom}) d2_alloc(nd, ld, t, "node table");
    l2_alloc(nd, ld, &s.table_num, "table_num");
    s.ltype[1] = kLinkTrapezoid | kLinkErodible;
    s.ltype[2] = kLinkTrapezoid;
    s.ltype[3] = kLinkBreakpoint | kLinkErodible;
    for (long k = 1; k <= links; ++k) {
      s.nx[k] = nodes;
      s.ldex[k] = k;
      s.chan_dx[k] = 50.0;
      for (long j = 1; j <= nodes; ++j) {
        s.bel[j][k] = 100.0 - j;
        s.max_eros[j][k] = 0.1;
        s.bottom[j][k] = 2.0;
        s.table_num[j][k] = 1;
      }
    }
    // One section table: three pairs from x = 0 to 4, two heights of 0.5 m, full area 3 m2.
    s.bplink[3] = 1;
    s.ntables = 1;
    l_alloc(&s.numpairs, 1, "numpairs");
    l_alloc(&s.numhts, 1, "numhts");
    d_alloc(&s.ht_spc, 1, "ht_spc");
    s.numpairs[1] = 3;
    s.numhts[1] = 2;
    s.ht_spc[1] = 0.5;
    d2_alloc(2, 1, &s.xarea, "xarea");
    // The first index is the height and the second the table, so this is the area at the top
    // height, 2 x 0.5 m.
    s.xarea[2][1] = 3.0;
    d3_alloc(1, nd, 3, &s.xbp_lnn, "xbp_lnn");
    for (long j = 1; j <= nodes; ++j) {
      s.xbp_lnn[1][j][1] = 0.0;
      s.xbp_lnn[1][j][2] = 2.0;
      s.xbp_lnn[1][j][3] = 4.0;
    }
  }
  err_struct err;
  replace_io rio;
  // The state is built from a pointer to rio, so rio must stay declared before it: members are
  // constructed in this order and destroyed in reverse.
  main_var_struct s{&rio};
};

TEST_F(ChannelSedimentSetupTest, ErodibleNodesStartWithTheirBedSandInEntryZeroAndTheLastSlot) {
  setup_channel_sediment(s, err);
  const long slot = static_cast<long>(sand_slot(s));
  ASSERT_EQ(slot, 2);
  // Trapezoid: (1 - 0.4) x 0.1 m x 2 m x 50 m.
  // Breakpoint: 0.6 x (4 m x 50 m x (2 x 0.5 m + 0.1 m) - 50 m x 3 m2).
  const double trapezoid = 6.0;
  // 0.6 x (220 - 150) = 42 m3 per node.
  const double breakpoint = 0.6 * (4.0 * 50.0 * 1.1 - 150.0);
  for (long j = 1; j <= 2; ++j) {
    SCOPED_TRACE(j);
    EXPECT_NEAR(s.ch_sand_vol[j][1][0], trapezoid, 1e-12);
    EXPECT_NEAR(s.ch_sand_vol[j][1][slot], trapezoid, 1e-12);
    EXPECT_EQ(s.ch_sand_vol[j][1][1], 0.0);
    EXPECT_EQ(s.ch_sand_vol[j][2][0], 0.0);
    EXPECT_EQ(s.ch_sand_vol[j][2][slot], 0.0);
    EXPECT_NEAR(s.ch_sand_vol[j][3][0], breakpoint, 1e-12);
    // This array is indexed by breakpoint link number and then node; link 3 is breakpoint link 1
    // through bplink.
    EXPECT_NEAR(s.ch_sand_vol0[1][j], breakpoint, 1e-12);
    EXPECT_EQ(s.new_bel[j][1], s.bel[j][1]);
    EXPECT_EQ(s.org_bel[j][3], s.bel[j][3]);
    // Link 2 has bed elevations of 99 and 98 m, yet its entries stay 0 because elevations are
    // copied for erodible links alone.
    EXPECT_EQ(s.new_bel[j][2], 0.0);
    EXPECT_EQ(s.org_bel[j][2], 0.0);
  }
  // Two nodes each on links 1 and 3: 2 x (6 + 42) = 96 m3. Link 2 adds nothing.
  EXPECT_NEAR(s.chan_sand_init_vol, 2.0 * (trapezoid + breakpoint), 1e-9);
  EXPECT_EQ(s.erodible_bp_links, 1);
  EXPECT_EQ(s.num_flat_nodes, 3 * 4) << "(nodes + 1) x (links + 1) flat addresses";
  // No channel lakes, no lake arrays.
  EXPECT_EQ(s.lake_depo_vol, nullptr);
  EXPECT_EQ(s.SS_vol_lake, nullptr);
  EXPECT_EQ(s.tot_lake_depo_in, nullptr);
  EXPECT_EQ(s.ov_sed->lakebank_sand, nullptr);
}

TEST_F(ChannelSedimentSetupTest, WithoutChannelSedimentMakesNothing) {
  s.channel_sediment = 0;
  setup_channel_sediment(s, err);
  EXPECT_EQ(s.ch_sand_vol, nullptr);
  EXPECT_EQ(s.qsmax, nullptr);
  EXPECT_EQ(s.chan_sand_init_vol, 0.0);
}

TEST_F(ChannelSedimentSetupTest, BreakpointNodeWithoutItsTableEndsStartUp) {
  // There is just one section table, so number 7 matches none.
  s.table_num[2][3] = 7;
  int code = 0;
  try {
    setup_channel_sediment(s, err);
  } catch (int thrown) {
    // Set-up reports the failure by throwing an int. If nothing is thrown, code stays 0 and the
    // check below fails.
    code = thrown;
  }
  EXPECT_EQ(code, 400);
  EXPECT_NE(err.message.str().find("node 2 of erodible link 3"), std::string::npos);
}

// One class, all sand: every sand array reaches the slot after it (checked by the sanitizers
// when these writes land outside an array).
class AllSandSetupTest : public ChannelSedimentSetupTest {
 protected:
  AllSandSetupTest() : ChannelSedimentSetupTest(1) {}
};

TEST_F(AllSandSetupTest, SandArraysHoldTheSlotAfterTheLastSandClass) {
  s.chan_lakes = 1;
  s.num_lakes = 2;
  setup_channel_sediment(s, err);
  const long slot = static_cast<long>(sand_slot(s));
  ASSERT_EQ(slot, 2);
  // The flat address is link x (nodes + 1) + node: 3 x 3 + 2 = 11, the last of the 12 addresses,
  // so the write to qsmax tests the far end of the array.
  const long outlet = s.links * (s.maxnodes + 1) + s.nx[s.links];
  s.qs_out_chan_sand[slot] = 1.0;
  s.qsmax[outlet][slot] = 1.0;
  s.lake_depo_vol[2][slot] = 1.0;
  s.ch_sand_vol[2][3][slot] += 1.0;
  EXPECT_EQ(s.qs_out_chan_sand[slot] + s.qsmax[outlet][slot] + s.lake_depo_vol[2][slot], 3.0);
  ASSERT_NE(s.SS_vol_lake_to_chan, nullptr);
  // Lake arrays are written at lake 2, the last one, to show that they reach the full lake count.
  s.SS_vol_lake_to_chan[2][1] = 1.0;
  s.tot_lake_depo_in[2] = 1.0;
  s.ov_sed->lakebank_sand[2][1] = 1.0;
}

}  // namespace
