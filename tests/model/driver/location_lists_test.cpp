// The output-location lists: channel locations for hydrographs, groundwater fluxes and sediment
// graphs on a network of 8 links of 6 nodes, and cell locations on the small watershed.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "allocators.h"
#include "model_state.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "veska_sim.h"

namespace {

// Checks the readers of output-location lists by calling them directly on a simulation object
// whose network and mask are set by hand. A test sets the reader's switch, opens a list through
// open(), calls the reader and inspects the arrays, which count from 1. Whether the file is still
// open afterwards, tested here through the conversion to FILE*, tells a completed read from one
// skipped or cut short. Bad hydrograph lists throw 400, whereas short groundwater flux and cell
// lists set error code 4000 and return.
bool is_open(gFILE& file) { return static_cast<FILE*>(file) != nullptr; }

class LocationListsTest : public ::testing::Test {
 protected:
  scratch_folder folder_;
  veska_sim sim_;
  // Bound to the state inside sim_, so it must stay declared after sim_: members are constructed
  // in the order of declaration.
  main_var_struct& s_ = *sim_.state;

  void SetUp() override {
    s_.links = 8;
    l_alloc(&s_.nx, 8, "nx");
    for (long link = 1; link <= 8; ++link) s_.nx[link] = 6;
    s_.grid_rows = 3;
    s_.grid_cols = 4;
    l2_alloc(3, 4, &s_.mask, "mask");
    // Four cells are inside the watershed. Counted row by row, (1,2) is 1, (2,1) is 2, (2,4) is 3
    // and (3,3) is 4.
    s_.mask[1][2] = s_.mask[2][1] = s_.mask[2][4] = s_.mask[3][3] = 1;
  }
  // Writes the list to the scratch folder and opens it for reading, but stores only the bare name
  // in the state, which is why the messages show "hyd.loc" without a path. The buffer must have
  // room for that name.
  void open(gFILE& file, char* name, const char* file_name, const std::string& text) {
    program_runner::write_file(folder_.file(file_name), text);
    std::strcpy(name, file_name);
    ASSERT_TRUE(file.open(folder_.file(file_name).c_str(), "r"));
  }
  void hydrograph_file(const std::string& text) {
    s_.in_hyd_location = 1;
    open(s_.in_hyd_location_fp, s_.in_hyd_location_file, "hyd.loc", text);
  }
  // The 400 that reading the hydrograph list throws, and its message.
  std::string hydrograph_refusal() {
    // Zero stands for no exception, so a list that is wrongly accepted fails the comparison with
    // 400.
    int code = 0;
    try {
      sim_.Read_Hydrograph_Locations();
    } catch (int thrown) {
      code = thrown;
    }
    EXPECT_EQ(code, 400);
    return sim_.err.message.str();
  }
};

TEST_F(LocationListsTest, HydrographPairsReadAcrossLineBreaks) {
  // The same two pairs are given on two lines and on one, since line breaks must not matter to the
  // reader.
  for (const char* text : {"2\n3 5\n7 1\n", "2\n3 5 7 1\n"}) {
    SCOPED_TRACE(text);
    hydrograph_file(text);
    sim_.Read_Hydrograph_Locations();
    EXPECT_EQ(s_.n_hyd_locations, 2);
    EXPECT_EQ(s_.hlink[1], 3);
    EXPECT_EQ(s_.hnode[1], 5);
    EXPECT_EQ(s_.hlink[2], 7);
    EXPECT_EQ(s_.hnode[2], 1);
    EXPECT_FALSE(is_open(s_.in_hyd_location_fp));
    // Each pass reads into newly allocated arrays, so those of the last pass are released first.
    l_free(&s_.hlink);
    l_free(&s_.hnode);
  }
}

TEST_F(LocationListsTest, LastNodeOfTheLastLinkIsInTheNetwork) {
  // Link 8 and node 6 are the highest valid numbers, so a check that excluded its upper bound
  // would refuse this list.
  hydrograph_file("2\n8 6\n1 1\n");
  sim_.Read_Hydrograph_Locations();
  EXPECT_EQ(s_.hlink[1], 8);
  EXPECT_EQ(s_.hnode[1], 6);
  EXPECT_EQ(s_.hnode[2], 1);
}

TEST_F(LocationListsTest, SedimentListNeedsChannelSediment) {
  // Only the list's own switch is set, not channel_sediment. The reader must then leave the array
  // unallocated and the file open.
  s_.sed_locations = 1;
  open(s_.in_sed_location_fp, s_.options.in_sed_loc_file, "sed.loc", "1\n3 5\n");
  sim_.Read_Sedograph_Locations();
  EXPECT_EQ(s_.slink, nullptr);
  EXPECT_TRUE(is_open(s_.in_sed_location_fp));
}

TEST_F(LocationListsTest, ShortCellListStopsTheRunWithCode4000) {
  s_.in_celldepdis_location = 1;
  open(s_.in_celldepdis_location_fp, s_.in_celldepdis_location_file, "cell.loc", "2\n2 4\n");
  testing::internal::CaptureStdout();
  sim_.Read_celldepdis_Locations();
  // A search backwards from position 0 can match only at the start, so this is a starts-with test
  // that allows more text to follow.
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(
                "End of file reached in file cell.loc, exiting\n", 0),
            0u);
  EXPECT_EQ(sim_.err.code, 4000);
  EXPECT_EQ(s_.celrowloc[1], 2);
  EXPECT_EQ(s_.celcolloc[1], 4);
  // The list promises two cells and holds one. The pair already read is kept and the missing one
  // stays 0.
  EXPECT_EQ(s_.celrowloc[2], 0);
}

TEST_F(LocationListsTest, ShortHydrographListIsAPrematureEnd) {
  hydrograph_file("3\n3 5\n7 1\n");
  EXPECT_EQ(hydrograph_refusal(),
            "Error: Premature end of file found for hydrograph location input, file [hyd.loc].\n");
}

TEST_F(LocationListsTest, LocationOutsideTheNetworkIsRefused) {
  // One link above 8, one node above 6 and one link below 1; each list breaks a single bound.
  for (const char* text : {"1\n9 1\n", "1\n1 7\n", "1\n0 1\n"}) {
    SCOPED_TRACE(text);
    // The message stream belongs to the simulation object and would otherwise still hold the
    // previous pass's refusal.
    sim_.err.message.str("");
    hydrograph_file(text);
    // Skips the count and its line break: "1\n9 1\n" gives "9 1", hence link 9 and node 1. This
    // works for one-digit numbers only.
    const std::string pair = std::string(text).substr(2, 3);
    const std::string link = pair.substr(0, 1);
    const std::string node = pair.substr(2, 1);
    EXPECT_EQ(hydrograph_refusal(), "Error: location 1 (link " + link + ", node " + node +
                                        ") in file hyd.loc is not in the channel network.\n");
    l_free(&s_.hlink);
    l_free(&s_.hnode);
  }
}

TEST_F(LocationListsTest, CompleteGroundwaterFluxListIsReadAndClosed) {
  s_.in_gwflux_location = 1;
  open(s_.in_gwflux_location_fp, s_.in_gwflux_location_file, "gw.loc", "2\n3 5\n8 6\n");
  sim_.Read_gwflux_Locations();
  EXPECT_EQ(sim_.err.code, 0);
  EXPECT_EQ(s_.n_gwflux_locations, 2);
  EXPECT_EQ(s_.gwflink[2], 8);
  EXPECT_EQ(s_.gwfnode[2], 6);
  EXPECT_FALSE(is_open(s_.in_gwflux_location_fp));
}

// Each reader leaves its open file alone while its card is not given.
TEST_F(LocationListsTest, ReadersWithoutTheirCardReadNothing) {
  // The lists are valid and open, so the null arrays below can only come from the switches being
  // off.
  open(s_.in_hyd_location_fp, s_.in_hyd_location_file, "hyd.loc", "1\n3 5\n");
  open(s_.in_gwflux_location_fp, s_.in_gwflux_location_file, "gw.loc", "1\n3 5\n");
  open(s_.in_celldepdis_location_fp, s_.in_celldepdis_location_file, "cell.loc", "1\n2 4\n");
  sim_.Read_Hydrograph_Locations();
  sim_.Read_gwflux_Locations();
  sim_.Read_celldepdis_Locations();
  EXPECT_EQ(s_.hlink, nullptr);
  EXPECT_EQ(s_.gwflink, nullptr);
  EXPECT_EQ(s_.celrowloc, nullptr);
  EXPECT_TRUE(is_open(s_.in_hyd_location_fp));
  EXPECT_TRUE(is_open(s_.in_gwflux_location_fp));
  EXPECT_TRUE(is_open(s_.in_celldepdis_location_fp));
}

TEST_F(LocationListsTest, ShortGroundwaterFluxListStopsTheRunWithCode4000) {
  s_.in_gwflux_location = 1;
  open(s_.in_gwflux_location_fp, s_.in_gwflux_location_file, "gw.loc", "2\n3 5\n");
  testing::internal::CaptureStdout();
  sim_.Read_gwflux_Locations();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("End of file reached in file gw.loc, exiting\n", 0), 0u) << out;
  EXPECT_EQ(sim_.err.code, 4000);
  EXPECT_EQ(sim_.err.stop, 1);
  EXPECT_EQ(s_.gwflink[1], 3);
  EXPECT_EQ(s_.gwflink[2], 0);
  // A short list leaves its file open, unlike the complete list, which is closed after reading.
  EXPECT_TRUE(is_open(s_.in_gwflux_location_fp));
}

TEST_F(LocationListsTest, CellLocationsGetTheirPackedNumbers) {
  s_.in_celldepdis_location = 1;
  // The first lies outside the watershed and the second outside the grid: neither is a cell.
  open(s_.in_celldepdis_location_fp, s_.in_celldepdis_location_file, "cell.loc",
       "3\n3 1 9 9\n2 4\n");
  testing::internal::CaptureStdout();
  sim_.Read_celldepdis_Locations();
  // Only the location that is a cell is echoed, with its row, column and packed number. The other
  // two are stored with number 0 and do not stop the run.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "2  4   3 \n");
  EXPECT_EQ(s_.n_celldepdis_locations, 3);
  EXPECT_EQ(s_.gnumlocater[1], 0);
  EXPECT_EQ(s_.gnumlocater[2], 0);
  EXPECT_EQ(s_.gnumlocater[3], 3);
  EXPECT_FALSE(is_open(s_.in_celldepdis_location_fp));
}

TEST_F(LocationListsTest, SedimentListWritesTheHeaderOfItsOutput) {
  s_.sed_locations = 1;
  s_.channel_sediment = 1;
  open(s_.in_sed_location_fp, s_.options.in_sed_loc_file, "sed.loc", "2\n3 5\n7 1\n");
  ASSERT_TRUE(s_.out_sed_location_fp.open(folder_.file("sed.out").c_str(), "w"));
  sim_.Read_Sedograph_Locations();
  // Closing flushes the buffered header to disk before the file is read back.
  s_.out_sed_location_fp.close();
  // The header repeats the count and then the pairs, the link in four characters and the node in
  // five.
  EXPECT_EQ(program_runner::read_file(folder_.file("sed.out")), "2\n   3    5\n   7    1\n");
}

}  // namespace
