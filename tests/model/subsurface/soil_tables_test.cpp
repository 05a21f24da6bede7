#include "soil_tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "err_struct.h"
#include "g_file.h"

namespace {

// Each reader that is not built yet ends the run naming its table, never with a count that a
// caller would take for an empty table.
TEST(SoilTables, ReadersNotBuiltYetEndTheRunNamingTheirTable) {
  auto layered = std::make_unique<layered_soil_table>("layered soil");
  permalayered record;
  gFILE file;
  struct reader_case {
    const char* table;
    std::function<void(soil_table_readers&, err_struct&)> call;
  };
  const reader_case cases[] = {
      {"PERMAFROST_LAYER_SOIL table",
       [&](soil_table_readers& r, err_struct&) {
         r.read_permafrost_layered_soil_table(file, record, 4, nullptr);
       }},
  };
  for (const reader_case& c : cases) {
    SCOPED_TRACE(c.table);
    err_struct err;
    subsurface_soil_tables readers(err);
    EXPECT_THROW(
        {
          try {
            c.call(readers, err);
          } catch (int code) {
            EXPECT_EQ(code, 400);
            throw;
          }
        },
        int);
    EXPECT_EQ(err.message.str(), std::string("Error: the ") + c.table +
                                     " is not read yet; this run cannot use it until its reader "
                                     "is built.\n");
  }
}

TEST(SoilTables, PermafrostLinkageRefusesOnlyCellsWithAPermafrostId) {
  auto layered = std::make_unique<layered_soil_table>("layered soil");
  permalayered record;
  err_struct err;
  const int64_t permaf_mask[3] = {0, 0, 2};
  EXPECT_EQ(GIPL_node_linkage_to_multilayeredGA(1, permaf_mask, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, record, nullptr, *layered, 0, err),
            0);
  EXPECT_EQ(err.message.str(), "");
  EXPECT_THROW(
      GIPL_node_linkage_to_multilayeredGA(2, permaf_mask, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, record, nullptr, *layered, 0, err),
      int);
  EXPECT_NE(err.message.str().find("permafrost soil table"), std::string::npos);
}

}  // namespace
