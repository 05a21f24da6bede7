// Long names of the nutrient items and soil pools as messages and headers print them.

#include "nutrient_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The soil argument picks the list: index 4 is an aquatic item with soil 0, and index 2 prints the
// same name from either list.
TEST(NutrientNamesTest, PrintNameWritesThePoolOrTheAquaticItem) {
  const struct {
    long index;
    long soil;
    const char* name;
  } cases[] = {
      {8, 1, "Mineral Solution Phosphorus"},
      {4, 0, "Organic Phosphorous (Organic P)"},
      {2, 1, "Ammonium (NH4+)"},
      {2, 0, "Ammonium (NH4+)"},
      {0, 1, "Organic Active Carbon"},
      {12, 1, "Organic Stable Phosphorus"},
      {11, 0, "Dispersion coefficient"},
      {5, 0, "Dissolved Phosphorous (Dissolved P)"},
  };
  for (const auto& c : cases) {
    char buffer[kNutrientPrintNameSize];
    // With no zero byte left in the buffer, the comparison passes only if ntr_PrintName writes the
    // terminator itself.
    std::memset(buffer, 'x', sizeof buffer);
    ntr_PrintName(buffer, c.index, c.soil);
    EXPECT_STREQ(buffer, c.name) << c.index << " " << c.soil;
  }
}

// The accepted range depends on soil: index 12 names a pool with soil 1 but lies past the end with
// soil 0, where 11 is the last item.
TEST(NutrientNamesTest, IndexOutsideItsListLeavesTheBufferAsItWas) {
  const struct {
    long index;
    long soil;
  } cases[] = {{13, 1}, {12, 0}, {-1, 0}, {-1, 1}};
  for (const auto& c : cases) {
    char buffer[kNutrientPrintNameSize] = "unchanged";
    ntr_PrintName(buffer, c.index, c.soil);
    EXPECT_STREQ(buffer, "unchanged") << c.index << " " << c.soil;
  }
}

// Every name, terminator included, fits the buffer the callers give.
TEST(NutrientNamesTest, EveryNameFitsTheFortyCharacterBuffer) {
  std::size_t longest = 0;
  for (const char* name : ntr_soil_pool_names) longest = std::max(longest, std::strlen(name));
  for (const char* name : ntr_aquatic_item_names) longest = std::max(longest, std::strlen(name));
  // strlen leaves out the terminator, so the strict comparison keeps one byte for it.
  EXPECT_LT(longest, kNutrientPrintNameSize);
}

}  // namespace
