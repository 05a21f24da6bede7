// The channel constituent state of a hand-built network: link 1 a stream of three nodes (the
// middle one dry), link 2 a lake of 1000 m3, link 3 a structure.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "allocators.h"
#include "constituent_registry.h"
#include "err_struct.h"
#include "link_type.h"
#include "model_state.h"
#include "nutrient_arrays_double.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// Checks what setup_channel_contaminants fills in from the start values, link types and option
// flags. SetUp lays out the network with lakes, sediment and nutrients switched off; a test then
// sets its flags, calls malloc_basic_constituents for its number of constituents, and only then
// set_up(), because the flags decide which arrays exist and who owns their rows.
class ChannelContaminantsTest : public ::testing::Test {
 protected:
  static constexpr long kCells = 4;
  static constexpr long kLinks = 3;
  static constexpr long kNodes = 3;
  // Four slots for each of links 0 to 3 make 16; the last node in use, flat(3, 3), is 15.
  static constexpr long kFlat = (kNodes + 1) * (kLinks + 1);

  void SetUp() override {
    s.cell_count = kCells;
    s.chan_con_trans = 1;
    s.links = kLinks;
    s.maxnodes = kNodes;
    l_alloc(&s.nx, kLinks, "nx");
    l_alloc(&s.ltype, kLinks, "ltype");
    l_alloc(&s.lake2link, kLinks, "lake2link");
    d2_alloc(kNodes, kLinks, &s.area, "area");
    s.nx[1] = 3;
    s.nx[3] = 2;
    s.ltype[2] = kLinkLake;
    s.ltype[3] = kLinkStructure;
    s.lake2link[2] = 1;
    // Indexed [node][link]. Node 2 of link 1 keeps the allocated zero and is the dry one; both
    // structure nodes are wet, so the zeros expected there come from the link type and not from a
    // lack of water.
    s.area[1][1] = s.area[3][1] = 2.0;
    s.area[1][3] = s.area[2][3] = 2.0;
    s.num_lakes = 1;
    s.lake_volume = {0.0, 1000.0};
    s.init_chan_conc = 2.0;
    // 8.64 per day over 86400 s is the 1e-4 per second that the tests expect.
    s.chan_decay_per_day = 8.64;
    s.chan_disp_coef = 0.3;
    std::snprintf(s.con_output_name, sizeof s.con_output_name, "%s",
                  folder.file("con_output").c_str());
  }
  // The set-up reports failure by throwing an int, which is returned here so a test can compare
  // it; 0 means it ran through.
  int set_up() {
    try {
      setup_channel_contaminants(s, err, &module);
    } catch (int code) {
      return code;
    }
    return 0;
  }
  static long flat(long link, long node) { return node + (kNodes + 1) * link; }

  scratch_folder folder;
  // Declared before s so that it is destroyed after it, as rows of s can point into the module's
  // arrays.
  nutrient_arrays_double module{kCells, kFlat};
  replace_io rio;
  main_var_struct s{&rio};
  err_struct err;
};

TEST_F(ChannelContaminantsTest, NodesAndLakesStartFromTheCards) {
  s.chan_lakes = 1;
  s.sediment_contam = 1;
  s.sed_flags.num_classes = 2;
  malloc_basic_constituents(s, err, 2, kCells, 0, nullptr);
  // Set after the allocation, which provides the array, and before set_up(), which copies it to
  // the channel partition.
  s.water_soil_partition_coef[2] = 0.7;
  ASSERT_EQ(set_up(), 0);
  EXPECT_EQ(s.num_flat_nodes, kFlat);
  for (long c = 1; c <= 2; ++c) {
    SCOPED_TRACE(c);
    // 2.0 in 1000 m3 gives 2000; the initial totals below hold a thousandth of that.
    EXPECT_DOUBLE_EQ(s.lake_mass[c][1], 2000.0);
    EXPECT_DOUBLE_EQ(s.lake_conc[c][1], 2.0);
    EXPECT_DOUBLE_EQ(s.LAKE_MASS_INIT[c], 2.0);
    EXPECT_DOUBLE_EQ(s.GLOBAL_MASS_INIT[c], 2.0);
    EXPECT_DOUBLE_EQ(s.lake_decay_coef[c][1], 1e-4);
    for (long j = 1; j <= 3; ++j) {
      EXPECT_DOUBLE_EQ(s.chan_decay_coef[c][flat(1, j)], 1e-4) << j;
      EXPECT_DOUBLE_EQ(s.chan_node_disp[c][flat(1, j)], 0.3) << j;
      EXPECT_DOUBLE_EQ(s.chan_node_conc[c][flat(1, j)], j == 2 ? 0.0 : 2.0) << "dry node " << j;
    }
    for (long j = 1; j <= 2; ++j) {
      EXPECT_EQ(s.chan_node_conc[c][flat(3, j)], 0.0) << "structure node " << j;
      EXPECT_EQ(s.chan_decay_coef[c][flat(3, j)], 0.0);
      EXPECT_EQ(s.chan_node_disp[c][flat(3, j)], 0.0);
    }
  }
  EXPECT_EQ(s.chan_soil_water_partition[2], 0.7);
  EXPECT_EQ(s.chan_sed_fract_attached.plane_count, 2);
  EXPECT_EQ(s.lake_sed_contam_conc.plane_count, 2);
  EXPECT_EQ(s.cstar.size(), static_cast<std::size_t>(kFlat + 1));
  EXPECT_EQ(s.lake_gw_vol, std::vector<double>(kCells + 1, 0.0));
  EXPECT_EQ(s.qriv_mass.row_count, 0) << "only with stream loss or lake mass";
  EXPECT_TRUE(std::filesystem::exists(folder.file("con_output")));
}

// num_lakes is still 1 and the lake link is still there; it is chan_lakes, left at 0, that keeps
// the lake arrays away.
TEST_F(ChannelContaminantsTest, NetworkWithoutLakesHasNoLakeArrays) {
  malloc_basic_constituents(s, err, 1, kCells, 0, nullptr);
  ASSERT_EQ(set_up(), 0);
  EXPECT_EQ(s.lake_conc.row_count, 0);
  EXPECT_EQ(s.lake_mass.row_count, 0);
  EXPECT_TRUE(s.lake_gw_vol.empty());
  EXPECT_EQ(s.LAKE_MASS_INIT.num_cells, 0);
  // Stays zero although link 1 has wet nodes at concentration 2, so the global start mass does not
  // count channel nodes.
  EXPECT_EQ(s.GLOBAL_MASS_INIT[1], 0.0);
  EXPECT_EQ(s.qriv_mass.row_count, 0) << "only with stream loss or lake mass";
  EXPECT_EQ(s.chan_node_conc.row_count, 1);
}

TEST_F(ChannelContaminantsTest, NodesPastTheLastNodeOfAShorterLinkStayUntouched) {
  // As a stream the link now gets start values, and with water in node 3 only its count of two
  // nodes can stop the fill there.
  s.ltype[3] = kLinkTrapezoid;
  s.area[3][3] = 2.0;  // beyond its two nodes
  malloc_basic_constituents(s, err, 1, kCells, 0, nullptr);
  ASSERT_EQ(set_up(), 0);
  EXPECT_DOUBLE_EQ(s.chan_node_conc[1][flat(3, 2)], 2.0);
  EXPECT_EQ(s.chan_node_conc[1][flat(3, 3)], 0.0);
  EXPECT_EQ(s.chan_decay_coef[1][flat(3, 3)], 0.0);
  EXPECT_EQ(s.chan_node_disp[1][flat(3, 3)], 0.0);
}

TEST_F(ChannelContaminantsTest, LakeMassOptionMakesTheRiverExchangeMass) {
  s.chan_lakes = 1;
  s.m_lake = 1;
  malloc_basic_constituents(s, err, 2, kCells, 0, nullptr);
  ASSERT_EQ(set_up(), 0);
  ASSERT_EQ(s.qriv_mass.row_count, 2);
  // Reads the last slot, so a row must hold kFlat + 1 values.
  EXPECT_EQ(s.qriv_mass[2][kFlat], 0.0);
}

TEST_F(ChannelContaminantsTest, SoilPoolCompanionsGetOwnedRowsBehindTheSpecies) {
  s.nutrients = 1;
  s.soil_con_trans = 1;
  // Nine species are asked for and four companions are added, giving 13.
  malloc_basic_constituents(s, err, 9, kCells, 1, &module);
  ASSERT_EQ(s.num_constituents, 13);
  ASSERT_EQ(set_up(), 0);
  for (flex_array_2d<double>* t : {&s.chan_node_conc, &s.chan_node_mass, &s.chan_node_disp}) {
    ASSERT_EQ(t->row_count, 13);
    EXPECT_EQ((*t)[13][kFlat], 0.0);
  }
  // Compares row addresses: row 9 is the module's own array, while row 13 further down must be a
  // different one.
  EXPECT_EQ(s.chan_node_conc[9], module.stream_conc(9));
  EXPECT_DOUBLE_EQ(s.chan_node_conc[13][flat(1, 1)], 2.0);
  EXPECT_NE(s.chan_node_conc[13], module.stream_conc(9));
}

TEST_F(ChannelContaminantsTest, NutrientSpeciesRowsAreTheModulesStreamArrays) {
  s.nutrients = 1;
  malloc_basic_constituents(s, err, 9, kCells, 1, &module);
  ASSERT_EQ(set_up(), 0);
  ASSERT_EQ(s.chan_node_conc.row_count, 9);
  EXPECT_EQ(s.chan_node_conc[1], module.stream_conc(1));
  EXPECT_EQ(s.chan_node_disp[9], module.stream_disp());
  // Reading through the module shows that the start values reached the shared array.
  EXPECT_DOUBLE_EQ(module.stream_conc(1)[flat(1, 1)], 2.0);
}

TEST_F(ChannelContaminantsTest, UnopenableOutputFileEndsStartUp) {
  // A directory already standing at the output path makes opening it as a file fail.
  std::filesystem::create_directory(folder.file("con_output"));
  malloc_basic_constituents(s, err, 1, kCells, 0, nullptr);
  EXPECT_EQ(set_up(), 400);
  EXPECT_EQ(err.message.str(), "Error: Can't open output channel contaminant data file [" +
                                   folder.file("con_output") + "]\n");
}

}  // namespace
