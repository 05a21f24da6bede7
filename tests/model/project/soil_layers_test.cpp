#include "soil_layers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "allocators.h"

namespace {

TEST(SoilLayers, FreshLayeredRecordIsAllZero) {
  const layered soil;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&soil);
  for (size_t i = 0; i < sizeof soil; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  // 13 groups of reals in storage order: nine triples, two triples, twelve, four.
  EXPECT_EQ(sizeof soil, (11 * 3 + 12 + 4) * sizeof(double));
}

TEST(SoilLayers, FreshPermafrostTablesAreNullWithZeroCounts) {
  const permalayered perma;
  EXPECT_EQ(perma.Thick, nullptr);
  EXPECT_EQ(perma.Dn_init, nullptr);
  EXPECT_EQ(perma.cell_address, nullptr);
  EXPECT_EQ(perma.Q1, nullptr);
  EXPECT_EQ(perma.depth_count, 0);
  EXPECT_EQ(perma.soil_count, 0);
}

// Under the sanitizer build a table released twice or never shows up as an error or a leak.
TEST(SoilLayers, ReleasesEveryAllocatedPermafrostTableOnce) {
  auto* perma = new permalayered;
  d2_alloc(3, 2, &perma->Thick, "Thick");
  d2_alloc(3, 2, &perma->Tfr2, "Tfr");
  d2_alloc(2, 5, &perma->Dn_init, "Dn_init");
  l_alloc(&perma->Dn_init_nums, 2, "Dn_init_nums");
  d_alloc(&perma->Q1, 5, "Q1");
  i2_alloc(&perma->cell_address, 2, 4, "cell_address");
  perma->soil_count = 2;

  perma->release();
  EXPECT_EQ(perma->Thick, nullptr);
  EXPECT_EQ(perma->Dn_init, nullptr);
  EXPECT_EQ(perma->cell_address, nullptr);
  EXPECT_EQ(perma->soil_count, 2);
  delete perma;  // a second release through the destructor passes over the nulled tables
}

}  // namespace
