// The initial temperature profile of permafrost cells, interpolated between the profile
// points of their soil class.

#include "permafrost_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "soil_layers.h"

namespace {

// One soil class with the given profile points (depth, temperature) and node depths.
void one_class(permalayered& soil, const std::vector<std::pair<double, double>>& points,
               const std::vector<double>& depths) {
  // Classes, points and nodes count from 1 in the record, so the loops below shift each vector
  // index up by one.
  soil.soil_count = 1;
  soil.depth_count = static_cast<int64_t>(depths.size());
  l_alloc(&soil.Dn_init_nums, 1, "Dn_init_nums");
  l_alloc(&soil.Dn_nums, 1, "Dn_nums");
  soil.Dn_init_nums[1] = static_cast<int64_t>(points.size());
  soil.Dn_nums[1] = static_cast<int64_t>(depths.size());
  // One width serves the point tables and the node table, so it must fit the longer list: three
  // points and two nodes give 3.
  const long width = static_cast<long>(std::max(points.size(), depths.size()));
  d2_alloc(1, width, &soil.Dn_init, "Dn_init");
  d2_alloc(1, width, &soil.T_init, "T_init");
  d2_alloc(1, width, &soil.Depth, "Depth");
  for (std::size_t p = 0; p < points.size(); ++p) {
    soil.Dn_init[1][p + 1] = points[p].first;
    soil.T_init[1][p + 1] = points[p].second;
  }
  for (std::size_t k = 0; k < depths.size(); ++k) soil.Depth[1][k + 1] = depths[k];
}

// Node temperatures of the two cells, copied out so that the tables can be freed. Index 0 holds
// node 1.
struct column_result {
  std::vector<double> cell1;
  std::vector<double> cell2;
};

// Two cells of class 1; only cell 1 lies in the permafrost mask.
column_result profile(const std::vector<std::pair<double, double>>& points,
                      const std::vector<double>& depths) {
  permalayered soil;
  one_class(soil, points, depths);
  const long nodes = static_cast<long>(depths.size());
  // Entry 0 is unused. Both cells have class 1, so the mask alone decides which of them gets a
  // profile.
  const long mask[] = {0, 1, 0};
  const long classes[] = {0, 1, 1};
  double** tem = nullptr;
  double* u1 = nullptr;
  d2_alloc(2, nodes, &tem, "perma_tem");
  d_alloc(&u1, nodes, "U1");
  err_struct err;
  init_permafrost_temperatures(soil, 2, mask, classes, tem, u1, err);
  column_result r;
  for (long k = 1; k <= nodes; ++k) {
    r.cell1.push_back(tem[1][k]);
    r.cell2.push_back(tem[2][k]);
    // The work row must still hold cell 1's profile, as the masked-out cell 2 may not overwrite
    // it.
    EXPECT_EQ(u1[k], tem[1][k]);
  }
  d2_free(&tem);
  d_free(&u1);
  return r;
}

TEST(PermafrostProfile, NodesOnProfilePointsTakeTheLinearProfile) {
  // Depth 1 falls on the second point and takes its -1; depth 2 lies halfway between -1 at 1 and 1
  // at 3, which gives 0.
  const column_result r = profile({{0, -2}, {1, -1}, {3, 1}}, {1, 2});
  EXPECT_DOUBLE_EQ(r.cell1[0], -1.0);
  EXPECT_DOUBLE_EQ(r.cell1[1], 0.0);
  EXPECT_EQ(r.cell2, std::vector<double>(2, 0.0)) << "outside the permafrost mask";
}

TEST(PermafrostProfile, NodesBetweenPointsUseTheirOwnSegmentAndTheLastExtends) {
  // Advancing only on exact matches would keep node 2 on the first segment (0 at depth 2).
  const column_result r = profile({{0, -2}, {1, -1}, {3, 3}}, {0.5, 2, 4});
  // Halfway along the first segment: -2 + 0.5 * 1 = -1.5.
  EXPECT_DOUBLE_EQ(r.cell1[0], -1.5);
  // Halfway along the second segment, from -1 at depth 1 to 3 at depth 3.
  EXPECT_DOUBLE_EQ(r.cell1[1], 1.0);
  // One unit below the last point, the last slope of 2 continues: 3 + 2 = 5.
  EXPECT_DOUBLE_EQ(r.cell1[2], 5.0);
}

TEST(PermafrostProfile, ClassOutsideTheTableOrProfileOfOnePointIsRefused) {
  permalayered soil;
  // A single point gives no segment to interpolate on, so class 1 itself is refused first.
  one_class(soil, {{0, -2}}, {1});
  double** tem = nullptr;
  double* u1 = nullptr;
  d2_alloc(1, 1, &tem, "perma_tem");
  d_alloc(&u1, 1, "U1");
  const long mask[] = {0, 1};
  err_struct err;
  const long one[] = {0, 1};
  EXPECT_THROW(init_permafrost_temperatures(soil, 1, mask, one, tem, u1, err), int);
  EXPECT_NE(err.message.str().find("at least two"), std::string::npos) << err.message.str();
  // The tables have a row for class 1 only, so class 2 has to be refused before any of its entries
  // is read.
  const long two[] = {0, 2};
  EXPECT_THROW(init_permafrost_temperatures(soil, 1, mask, two, tem, u1, err), int);
  // A substring search is enough here, even if the record still holds the text of the first
  // refusal.
  EXPECT_NE(err.message.str().find("soil class 2"), std::string::npos) << err.message.str();
  d2_free(&tem);
  d_free(&u1);
}

}  // namespace
