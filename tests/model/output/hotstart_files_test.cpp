// The channel hotstart pair written at the end of a run: which links and nodes it holds, and the
// nodes it leaves dry when the network has lakes.

#include "hotstart_files.h"

#include <gtest/gtest.h>

#include <string>

#include "allocators.h"
#include "link_type.h"
#include "model_state.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "scratch_folder.h"

namespace {

class ChannelHotstartFilesTest : public ModelStateTest {
 protected:
  working_folder folder_;
};

// Four links of up to three nodes: water-surface elevation 100 + 10 link + node, bed half a metre
// below it, discharge link + node / 10. Link 1 is read with two nodes but written with three;
// link 3 is a flooded stream, link 4 a structure.
TEST_F(ChannelHotstartFilesTest, WritesTheNodesOfEachLinkAndDriesThoseALakeFloodedOrAdded) {
  struct network_case {
    const char* name;
    int64_t lakes;
    long links;  // 3 leaves the structure out, so the flooded link is the last
    long link2_type;
    const char* depth;
    const char* flow;
  };
  const network_case cases[] = {
      {"with lakes the lake is skipped, the flooded link and the added node lie dry", 1, 4,
       kLinkLake,
       "1 1 111.000000 \n2 1 112.000000 \n3 1 112.500000 \n1 3 130.500000 \n2 3 131.500000 \n",
       "1 1 1.100000\n2 1 1.200000\n3 1 0.000000\n1 3 0.000000\n2 3 0.000000\n"},
      {"with lakes the last link is written too", 1, 3, kLinkLake,
       "1 1 111.000000 \n2 1 112.000000 \n3 1 112.500000 \n1 3 130.500000 \n2 3 131.500000 \n",
       "1 1 1.100000\n2 1 1.200000\n3 1 0.000000\n1 3 0.000000\n2 3 0.000000\n"},
      {"without lakes every node read is written as it is", 0, 4, kLinkTrapezoid,
       "1 1 111.000000 \n2 1 112.000000 \n1 2 121.000000 \n1 3 131.000000 \n2 3 132.000000 \n",
       "1 1 1.100000\n2 1 1.200000\n1 2 2.100000\n1 3 3.100000\n2 3 3.200000\n"},
  };
  for (const network_case& c : cases) {
    SCOPED_TRACE(c.name);
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& s = *s_;
    s.write_chan_hotstart = 1;
    s.chan_lakes = c.lakes;
    s.links = c.links;
    l_alloc(&s.nx, 4, "nx");
    l_alloc(&s.og_nx1, 4, "og_nx1");
    l_alloc(&s.ltype, 4, "ltype");
    d2_alloc(3, 4, &s.yp, "yp");
    d2_alloc(3, 4, &s.qp, "qp");
    d2_alloc(3, 4, &s.bel, "bel");
    const long types[] = {0, kLinkTrapezoid, c.link2_type, kLinkTrapezoid | kLinkFlooded,
                          kLinkStructure};
    const long read[] = {0, 2, 1, 2, 2};
    const long written[] = {0, 3, 1, 2, 2};
    for (long k = 1; k <= 4; ++k) {
      s.ltype[k] = types[k];
      s.nx[k] = read[k];
      s.og_nx1[k] = written[k];
      for (long i = 1; i <= 3; ++i) {
        s.yp[i][k] = 100.0 + 10.0 * k + i;
        s.bel[i][k] = s.yp[i][k] - 0.5;
        s.qp[i][k] = k + 0.1 * i;
      }
    }
    const std::string depth = folder_.file("ch.dht"), flow = folder_.file("ch.qht");
    ASSERT_TRUE(s.chan_hotstart_depth_out_fp.open(depth.c_str(), "w"));
    ASSERT_TRUE(s.chan_hotstart_flow_out_fp.open(flow.c_str(), "w"));
    write_channel_hotstart(s);
    s.chan_hotstart_depth_out_fp.close();
    s.chan_hotstart_flow_out_fp.close();
    EXPECT_EQ(program_runner::read_file(depth), c.depth);
    EXPECT_EQ(program_runner::read_file(flow), c.flow);
    // The nodes written dry stay dry in the run's state.
    if (c.lakes != 0) {
      EXPECT_DOUBLE_EQ(s.yp[3][1], 112.5);
      EXPECT_DOUBLE_EQ(s.qp[3][1], 0.0);
      EXPECT_DOUBLE_EQ(s.yp[2][3], 131.5);
      EXPECT_DOUBLE_EQ(s.qp[1][3], 0.0);
    } else {
      EXPECT_DOUBLE_EQ(s.qp[1][3], 3.1);
    }
  }
}

}  // namespace
