// The superlink network's start-up after its file: the output location lists and the checks
// that tie them and the channel outlets to the network.

#include "superlink_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "model_state.h"
#include "model_state_test.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// Puts the network sizes straight into the model record instead of reading a network file, so the
// location readers and Setup_Superlink_Info can be run on their own.
class SuperlinkSetupTest : public ModelStateTest {
 protected:
  // A network of nine superjunctions (all interior) and two superlinks of one pipe each.
  void SetUp() override {
    s.storm_sewer = 1;
    s.cell_count = 4;
    s.num_superjunctions = 9;
    s.num_superlinks = 2;
    // Row 0 is for the superjunctions, with columns 1 to 9 in use.
    l2_alloc(2, 10, &s.inlet_type, "inlet_type");
    l_alloc(&s.superlink_cnodes, 3, "superlink_cnodes");
    // One pipe means two nodes, so node locations 1 and 2 are valid on either superlink.
    s.superlink_cnodes[1] = s.superlink_cnodes[2] = 1;
    l_alloc(&s.superjunct_i, 10, "superjunct_i");
    l_alloc(&s.superjunct_j, 10, "superjunct_j");
    std::snprintf(s.superlink_junc_location_file, sizeof s.superlink_junc_location_file, "sj.loc");
    std::snprintf(s.superlink_node_location_file, sizeof s.superlink_node_location_file, "sn.loc");
  }

  // Reads the location file of the given kind from `text`; returns the thrown code or 0.
  int read_locations(bool junctions, const std::string& text) {
    const std::string name = folder.file(junctions ? "sj.loc" : "sn.loc");
    std::ofstream(name) << text;
    // The reader takes its input from a handle in the record, so the handle is opened here and the
    // matching location flag is switched on before the call.
    gFILE& handle = junctions ? s.superlink_junc_location_fp : s.superlink_node_location_fp;
    handle.open(name.c_str(), "r");
    (junctions ? s.superlink_junc_location : s.superlink_node_location) = 1;
    try {
      junctions ? Read_Superlink_Junc_Locations(s, err) : Read_Superlink_Node_Locations(s, err);
    } catch (int code) {
      return code;
    }
    return 0;
  }

  int setup() {
    try {
      Setup_Superlink_Info(s, err);
    } catch (int code) {
      return code;
    }
    return 0;
  }

  scratch_folder folder;
  // Bound while the fixture is built, so s_ must already hold a record by then and must not be
  // replaced during a test.
  main_var_struct& s = *s_;
  err_struct err;
};

TEST_F(SuperlinkSetupTest, JunctionLocationsAreReadAfterTheirCount) {
  ASSERT_EQ(read_locations(true, "2\n5\n9\n"), 0);
  EXPECT_EQ(s.n_sl_junc_locations, 2);
  // Entries are stored from slot 1. Junction 9 is the highest one in the network and still passes
  // setup().
  EXPECT_EQ(s.sjunc[1], 5);
  EXPECT_EQ(s.sjunc[2], 9);
  EXPECT_EQ(setup(), 0);
}

TEST_F(SuperlinkSetupTest, AShortLocationFileStopsStartUp) {
  EXPECT_EQ(read_locations(true, "3\n5\n9\n"), 400);
  EXPECT_EQ(err.message.str(),
            "Error: Premature end of file found for superlink junction location, file [sj.loc].\n");
  // Both reads write to the same err, so it is emptied before the second. That file promises two
  // link and node pairs but holds one.
  err.message.str("");
  EXPECT_EQ(read_locations(false, "2\n1 1\n"), 400);
  EXPECT_EQ(err.message.str(),
            "Error: Premature end of file found for superlink node location, file [sn.loc].\n");
}

TEST_F(SuperlinkSetupTest, LocationsOutsideTheNetworkAreRefusedOnceItIsKnown) {
  // Reading succeeds in each case and only setup() refuses, because the ranges depend on the
  // network: nine superjunctions, two superlinks and two nodes per superlink.
  const struct {
    bool junctions;
    std::string text;
    std::string message;
  } cases[] = {
      {true, "1\n10\n",
       "card superlink junction location number 10 in the pipe network file "
       "sj.loc lies outside 1 to 9"},
      {false, "1\n3 1\n",
       "card superlink node location number 3 in the pipe network file sn.loc "
       "lies outside 1 to 2"},
      {false, "1\n2 3\n",
       "card superlink node location number 3 in the pipe network file sn.loc "
       "lies outside 1 to 2"},
  };
  for (const auto& c : cases) {
    err.message.str("");
    // Drops the locations of the previous case; otherwise junction 10 of the first case could be
    // refused again in place of the entry under test.
    s.n_sl_junc_locations = s.n_sl_node_locations = 0;
    ASSERT_EQ(read_locations(c.junctions, c.text), 0);
    EXPECT_EQ(setup(), 400) << c.text;
    EXPECT_NE(err.message.str().find(c.message), std::string::npos) << err.message.str();
  }
}

TEST_F(SuperlinkSetupTest, ChannelOutletsTakeTheirLinkAndNodeFromTheJunctionCard) {
  s.chan_explicit = 1;
  s.links = 2;
  s.maxnodes = 5;
  // Type 999 marks superjunction 3 as an outlet into the channel. For such a junction superjunct_i
  // and superjunct_j are taken as channel link and node, here link 2 and node 4.
  s.inlet_type[0][3] = 999;
  s.superjunct_i[3] = 2;  // link
  s.superjunct_j[3] = 4;  // node
  ASSERT_EQ(setup(), 0) << err.message.str();
  EXPECT_EQ(s.superlink_chan_con_link[3], 2);
  EXPECT_EQ(s.superlink_chan_con_node[3], 4);
  // Channel nodes count from 1, so node 0 means that no stream node was found, and the second
  // setup() stops.
  s.superjunct_j[3] = 0;
  EXPECT_EQ(setup(), 400);
  EXPECT_EQ(err.message.str(),
            "Superlink outlet channel node not found, at superjunction 3.\n"
            "Check your superlink input file to insure that superlink outlets\n"
            "terminate on stream arcs.\n");
}

}  // namespace
