#include "drain_bmp_records.h"

#include <gtest/gtest.h>

#include "allocators.h"

namespace {

TEST(DrainBmpRecords, FreshRecordsHoldNoArraysAndReleaseNothing) {
  auto* drain = new drain_var_struct;
  EXPECT_EQ(drain->leaky_pipes, 0);
  EXPECT_EQ(drain->num_junctions, 0);
  EXPECT_EQ(drain->us_junc, nullptr);
  EXPECT_EQ(drain->sec_type, nullptr);
  EXPECT_EQ(drain->q_to_superlink, nullptr);
  EXPECT_EQ(drain->drain_to_sl_total, 0.0);
  delete drain;

  auto* bmp = new BMP_struct;
  EXPECT_EQ(bmp->num_bmps, 0);
  EXPECT_EQ(bmp->inflow_var, nullptr);
  EXPECT_EQ(bmp->Con_TE, nullptr);
  EXPECT_EQ(bmp->bmp_active, 0);
  delete bmp;
}

// Each kind of array (integer and real, 1-D and 2-D) is filled as the network reader does;
// the sanitizer build reports any array that is not released exactly once.
TEST(DrainBmpRecords, DrainRecordReleasesEveryAllocatedArrayOnce) {
  const long junctions = 4;
  const long links = 3;
  const long nodes = 5;
  auto* drain = new drain_var_struct;
  drain->num_junctions = junctions;
  drain->num_links = links;
  l_alloc(&drain->us_junc, links, "us_junc");
  l_alloc(&drain->nnodes, links, "nnodes");
  l2_alloc(nodes, links, &drain->sec_type, "sec_type");
  i2_alloc(&drain->inlet_type, nodes, junctions, "inlet_type");
  d_alloc(&drain->Q_junc, junctions, "Q_junc");
  d2_alloc(nodes, links, &drain->drain_tile_flow, "drain_tile_flow");
  d2_alloc(2, 3, &drain->gpi_pct, "gpi_pct");
  d_alloc(&drain->q_to_superlink, 2, "drain->q_to_superlink");
  // The tables are one zero-filled block of rows 0..n and columns 0..m.
  EXPECT_EQ(drain->sec_type[1] - drain->sec_type[0], links + 1);
  EXPECT_EQ(drain->inlet_type[nodes][junctions], 0);
  EXPECT_EQ(drain->drain_tile_flow[nodes] - drain->drain_tile_flow[0], nodes * (links + 1));
  EXPECT_EQ(drain->gpi_pct[2][3], 0.0);
  testing::internal::CaptureStdout();
  delete drain;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(DrainBmpRecords, BmpRecordReleasesInflowAndOutflowParametersAndTables) {
  const long bmps = 2;
  const long constituents = 3;
  auto* bmp = new BMP_struct;
  bmp->num_bmps = bmps;
  d_alloc(&bmp->inflow_var, bmps, "BMP->inflow_var");
  d_alloc(&bmp->outflow_var, bmps, "BMP->outflow_var");
  l_alloc(&bmp->inflow_type, bmps, "BMP->inflow_type");
  l_alloc(&bmp->GNUM_num, 10, "BMP->GNUM_num");
  d2_alloc(bmps, constituents, &bmp->Con_TE, "BMP->Con_TE");
  d_alloc(&bmp->step_con_mass, constituents, "step_con_mass");
  d_alloc(&bmp->event_con_work, constituents, "event_con_work");
  EXPECT_EQ(bmp->Con_TE[1] - bmp->Con_TE[0], constituents + 1);
  EXPECT_EQ(bmp->Con_TE[bmps][constituents], 0.0);
  EXPECT_EQ(bmp->GNUM_num[10], 0);
  testing::internal::CaptureStdout();
  delete bmp;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
