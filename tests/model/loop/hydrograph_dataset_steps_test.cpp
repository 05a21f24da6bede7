// The link/node dataset steps and the permafrost profile of the hydrograph step.

#include "hydrograph_dataset_steps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "allocators.h"
#include "link_type.h"
#include "model_state.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "soil_layers.h"

namespace {

// A record whose tables the test allocates and the record frees, and a folder for its files.
class RecordTest : public ModelStateTest {
 protected:
  scratch_folder folder_;
};

// One trapezoid link of two computational nodes (three in the channel file).
class ChannelDatasetTest : public RecordTest {
 protected:
  void SetUp() override {
    main_var_struct& s = *s_;
    s.links = 1;
    s.maxnodes = 3;
    l_alloc(&s.nx, 1, "nx");
    l_alloc(&s.nx1, 1, "nx1");
    l_alloc(&s.ltype, 1, "ltype");
    s.nx[1] = 2;
    s.nx1[1] = 3;
    s.ltype[1] = kLinkTrapezoid;
    for (double*** table : {&s.yp, &s.bel, &s.qp, &s.area}) d2_alloc(4, 2, table, "node table");
    s.yp[1][1] = 100.5;
    s.yp[2][1] = 100.25;
    s.bel[1][1] = 100.0;
    s.bel[2][1] = 100.0;
    s.qp[1][1] = 1.0;
    s.qp[2][1] = 0.75;
    s.area[1][1] = 2.0;
    s.area[2][1] = 1e-7;  // not above the threshold: no velocity
  }

  void open(gFILE& file, int64_t& flag, const char* name) {
    flag = 1;
    ASSERT_TRUE(file.open(folder_.file(name).c_str(), "w"));
  }
  std::string read(gFILE& file, const char* name) {
    file.close();
    return program_runner::read_file(folder_.file(name));
  }
};

TEST_F(ChannelDatasetTest, EachFileNumbersItsOwnStepsAndVelocityIsDischargeOverArea) {
  main_var_struct& s = *s_;
  s.chan_explicit = 1;
  open(s.chan_depth_fp, s.chan_depth, "d.lnd");
  write_channel_link_node_steps(s);
  write_channel_link_node_steps(s);
  open(s.chan_velocity_fp, s.chan_velocity, "v.lnd");
  write_channel_link_node_steps(s);

  // The third node of the file lies beyond the computational nodes: the filler.
  const std::string depth = "3   1  0.50000   1  0.25000   0  -999.999   \n\n";
  EXPECT_EQ(read(s.chan_depth_fp, "d.lnd"),
            "TS    0\n" + depth + "TS    1\n" + depth + "TS    2\n" + depth);
  EXPECT_EQ(read(s.chan_velocity_fp, "v.lnd"),
            "TS    0\n3   1  0.50000   1  0.00000   0  -999.999   \n\n");
  EXPECT_EQ(s.chan_depth_step, 3);
  EXPECT_EQ(s.chan_velocity_step, 1);
}

TEST_F(ChannelDatasetTest, SedimentFluxIsWrittenWithoutRoutingAndItsTotalsAreClearedAfter) {
  main_var_struct& s = *s_;
  s.chan_explicit = 0;
  s.channel_sediment = 1;
  s.sed_flags.num_classes = 2;
  s.num_flat_nodes = (s.maxnodes + 1) * (s.links + 1);
  d2_alloc(s.num_flat_nodes, 4, &s.qsmax, "qsmax");
  d2_alloc(4, 2, &s.qsmax_total, "qsmax_total");
  // Node 1 of link 1 at flat address 4 * 1 + 1 carries 1 and 2 cm3/s; the spare column 3 is
  // not a class.
  s.qsmax[5][1] = 1e-6;
  s.qsmax[5][2] = 2e-6;
  s.qsmax[5][3] = 5.0;
  s.qsmax[6][1] = 0.25e-6;
  open(s.chan_sed_flux_fp, s.chan_sed_flux, "s.lnd");
  // The other channel datasets need the routing: they stay empty.
  open(s.chan_depth_fp, s.chan_depth, "d.lnd");
  open(s.chan_discharge_fp, s.chan_discharge, "q.lnd");
  open(s.chan_velocity_fp, s.chan_velocity, "v.lnd");
  open(s.chan_stage_fp, s.chan_stage, "h.lnd");
  write_channel_link_node_steps(s);

  EXPECT_EQ(read(s.chan_sed_flux_fp, "s.lnd"),
            "TS    0\n3   1  3.00000   1  0.25000   0  -999.999   \n\n");
  EXPECT_EQ(read(s.chan_depth_fp, "d.lnd"), "");
  EXPECT_EQ(read(s.chan_discharge_fp, "q.lnd"), "");
  EXPECT_EQ(read(s.chan_velocity_fp, "v.lnd"), "");
  EXPECT_EQ(read(s.chan_stage_fp, "h.lnd"), "");
  for (int node = 0; node <= 3; ++node) {
    EXPECT_EQ(s.qsmax_total[node][1], 0.0) << node;
  }
}

// One superlink of two pipes: flow and tile flow per pipe, the head at every node (three); the
// second head array is not added. Each file numbers its own steps.
TEST_F(RecordTest, SuperlinkDatasetsWriteFlowHeadAndTileFlowPerSuperlink) {
  main_var_struct& s = *s_;
  s.storm_sewer = 1;
  s.num_superlinks = 1;
  l_alloc(&s.superlink_cnodes, 1, "superlink_cnodes");
  s.superlink_cnodes[1] = 2;
  for (double*** table :
       {&s.Q_node, &s.slink_node_depth, &s.slink_node_Zinv, &s.superlink_tile_flow}) {
    d2_alloc(4, 1, table, "superlink table");
  }
  for (int j = 1; j <= 3; ++j) {
    s.Q_node[j][1] = 0.25 * j;
    s.slink_node_depth[j][1] = 1.5 + j;
    s.slink_node_Zinv[j][1] = 100.0;
    s.superlink_tile_flow[j][1] = 0.125 * j;
  }
  const struct {
    gFILE& file;
    int64_t& option;
    const char* name;
  } files[] = {{s.pipe_flow_fp, s.options.pipe_flow, "flow.lnd"},
               {s.pipe_head_fp, s.options.pipe_head, "head.lnd"},
               {s.pipe_tile_fp, s.options.pipe_tile, "tile.lnd"}};
  for (const auto& f : files) {
    f.option = 1;
    ASSERT_TRUE(f.file.open(folder_.file(f.name).c_str(), "w"));
  }
  s.tile_drains = 1;
  write_superlink_link_node_steps(s);
  write_superlink_link_node_steps(s);
  s.tile_drains = 0;  // no tile drains: no tile step
  write_superlink_link_node_steps(s);
  for (const auto& f : files) f.file.close();

  const std::string flow = "3   1  0.25000   1  0.50000   \n\n";
  const std::string head = "3   1  2.50000   1  3.50000   1  4.50000   \n\n";
  const std::string tile = "3   1  0.12500   1  0.25000   \n\n";
  EXPECT_EQ(program_runner::read_file(folder_.file("flow.lnd")),
            "TS    0\n" + flow + "TS    1\n" + flow + "TS    2\n" + flow);
  EXPECT_EQ(program_runner::read_file(folder_.file("head.lnd")),
            "TS    0\n" + head + "TS    1\n" + head + "TS    2\n" + head);
  EXPECT_EQ(program_runner::read_file(folder_.file("tile.lnd")),
            "TS    0\n" + tile + "TS    1\n" + tile);
  EXPECT_EQ(s.pipe_tile_step, 2);
  s.storm_sewer = 0;  // without the storm sewer nothing is written
  write_superlink_link_node_steps(s);
  EXPECT_EQ(s.pipe_flow_step, 3);
}

// 45 cells of permafrost, soil class 1 with nodes at 0, 0.5 and 1 m and the output depths
// 0.5 and 1 m.
class PermafrostProfileTest : public RecordTest {
 protected:
  void SetUp() override {
    main_var_struct& s = *s_;
    s.options.permafrost_gipl = 1;
    s.cell_count = 45;
    permalayered& soil = s.permafrost_soil;
    soil.soil_count = 1;
    d2_alloc(1, 3, &soil.Depth, "Depth");
    d2_alloc(1, 3, &soil.Dn_out, "Dn_out");
    l_alloc(&soil.Dn_nums, 1, "Dn_nums");
    l_alloc(&soil.Dn_out_nums, 1, "Dn_out_nums");
    soil.Dn_nums[1] = 3;
    soil.Dn_out_nums[1] = 2;
    soil.Depth[1][2] = 0.5;
    soil.Depth[1][3] = 1.0;
    soil.Dn_out[1][1] = 0.5;
    soil.Dn_out[1][2] = 1.0;
    d2_alloc(45, 3, &s.perma_tem, "perma_tem");
    d2_alloc(45, 3, &s.fr_lq_wat, "fr_lq_wat");
    // A frozen surface over a node just below 0 C.
    s.perma_tem[45][1] = -3.0;
    s.perma_tem[45][2] = -0.2;
    s.perma_tem[45][3] = 1.25;
    s.perma_tem[44][2] = 99.0;
    s.fr_lq_wat[45][2] = 0.75;
    s.hmet_temperature = -4.5;
    ASSERT_TRUE(s.out_gipl_temp_fp.open(folder_.file("gipl.txt").c_str(), "w"));
  }
  void passes(int count) {
    for (int n = 0; n < count; ++n) {
      s_->elapsed_minutes = 10.0 * n;
      write_permafrost_profile(*s_);
    }
  }
  std::string text() {
    s_->out_gipl_temp_fp.close();
    return program_runner::read_file(folder_.file("gipl.txt"));
  }
};

TEST_F(PermafrostProfileTest, HeaderOnceThenCell45AtTheOutputDepths) {
  passes(2);
  const std::string soil = "  0.5000      -0.2000  1.0000       1.2500 \n";
  EXPECT_EQ(text(),
            "Time             Air Temp(C) Depth(m) Soil Temp(C)Depth(m) Soil Temp(C)\n"
            "      0.00000000   -4.500 " + soil +
            "     10.00000000   -4.500 " + soil);
  // The output step changes no state that the soil steps read.
  EXPECT_EQ(s_->fr_lq_wat[45][2], 0.75);
}

TEST_F(PermafrostProfileTest, FewerThan45CellsGiveTimeAndAirTemperatureOnly) {
  s_->cell_count = 44;
  passes(2);
  EXPECT_EQ(text(),
            "Time             Air Temp(C) Depth(m) Soil Temp(C)Depth(m) Soil Temp(C)\n"
            "      0.00000000   -4.500  \n     10.00000000   -4.500  \n");
}

// The surface node is reported when it is an output depth; a long-term run prints the clock.
TEST_F(PermafrostProfileTest, SurfaceNodeAndLongTermClock) {
  s_->permafrost_soil.Dn_out[1][1] = 0.0;
  s_->long_term = 1;
  s_->current_time = 2453000.25;
  s_->elapsed_minutes = 30.0;
  write_permafrost_profile(*s_);
  EXPECT_EQ(text(), "2453000.25000000   -4.500   0.0000      -3.0000  1.0000       1.2500 \n");
}

}  // namespace
