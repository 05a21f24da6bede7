/*
 * Checks how the permafrost nodes of a cell are tied to the soil horizons of the layered
 * infiltration table. One soil column of six nodes is linked for two cells that differ only in the
 * permafrost mask, and the call fills a horizon code per node and a representative node per
 * horizon.
 */
#include "soil_tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "g_file.h"
#include "soil_layers.h"

namespace {

TEST(SoilTables, PermafrostLinkageTakesTheHorizonsOfTheCellsOwnSoil) {
  // Thicknesses, not bottoms: 20 and 20 cm put the horizon bottoms at 0.2 and 0.4 m.
  auto layered = std::make_unique<layered_soil_table>("layered soil");
  (*layered)[7].depth[0] = 20.0;
  (*layered)[7].depth[1] = 20.0;
  (*layered)[7].depth[2] = 100.0;
  permalayered record;
  d2_alloc(1, 6, &record.Depth, "Depth");
  l_alloc(&record.Dn_nums, 1, "Dn_nums");
  record.soil_count = 1;
  record.Dn_nums[1] = 6;
  for (long k = 1; k <= 6; ++k) record.Depth[1][k] = 0.1 * static_cast<double>(k) - 0.05;
  long** code = nullptr;
  long** rep = nullptr;
  l2_alloc(2, 6, &code, "code");
  l2_alloc(2, 6, &rep, "rep");
  err_struct err;
  const int64_t permaf_mask[3] = {0, 0, 1};
  const int64_t gipl_class[3] = {0, 1, 1};
  // Soil type 7 differs from permafrost class 1, so mixing up the two indices would miss the
  // filled table entry.
  const int64_t soiltype[3] = {0, 7, 7};
  for (int64_t cell = 1; cell <= 2; ++cell) {
    EXPECT_EQ(GIPL_node_linkage_to_multilayeredGA(cell, permaf_mask, gipl_class, nullptr, nullptr,
                                                  code, rep, record, soiltype, *layered, 0, err),
              0);
  }
  EXPECT_EQ(err.message.str(), "");
  // Nodes at 0.05 .. 0.55 m against horizon bottoms at 0.2 and 0.4 m.
  const long codes[7] = {0, 1, 1, 2, 2, 3, 3};
  for (long k = 1; k <= 6; ++k) {
    EXPECT_EQ(code[2][k], codes[k]) << k;
    EXPECT_EQ(code[1][k], 0) << "a cell without permafrost is not linked";
  }
  // Columns are horizons and values are node numbers; node 5, at 0.45 m, lies in horizon 3.
  EXPECT_EQ(rep[2][1], 2);
  EXPECT_EQ(rep[2][2], 3);
  EXPECT_EQ(rep[2][3], 5);
  l2_free(&code);
  l2_free(&rep);
}

}  // namespace
