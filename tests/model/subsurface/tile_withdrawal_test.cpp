// The aquifer gives the tile drains their water cell by cell, down to its bottom and no further,
// and what it cannot give yet it owes.

#include "tile_withdrawal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr double kArea = 100.0;  // 10 m cells

struct tile_aquifer {
  std::vector<double> head, bottom, porosity, tile;
  double stored() const {
    double v = 0.0;
    for (std::size_t c = 1; c < head.size(); ++c) v += (head[c] - bottom[c]) * porosity[c] * kArea;
    return v;
  }
  double owed() const {
    double v = 0.0;
    for (std::size_t c = 1; c < tile.size(); ++c) v += tile[c];
    return v;
  }
  double withdraw() {
    return withdraw_tile_volume(static_cast<int64_t>(head.size()) - 1, kArea, bottom.data(),
                                porosity.data(), head.data(), tile.data());
  }
};

TEST(TileWithdrawalTest, EachCellFallsByItsVolumeOverPorosityDownToItsBottom) {
  const struct {
    double head, bottom, porosity, volume;
    double new_head, debt;
  } cases[] = {
      {95.0, 90.0, 0.3, 3.0, 94.9, 0.0},    // 3 m3 over 0.3 x 100 m2
      {95.0, 90.0, 0.3, 0.0, 95.0, 0.0},    // no tile water, no change
      {90.5, 90.0, 0.2, 10.0, 90.0, 0.0},   // exactly what the cell holds
      {90.5, 90.0, 0.2, 25.0, 90.0, 15.0},  // more than it holds: empty, the rest owed
      {90.0, 90.0, 0.2, 4.0, 90.0, 4.0},    // already at its bottom
      {89.0, 90.0, 0.2, 4.0, 89.0, 4.0},    // below its bottom: not touched
      {95.0, 90.0, 0.0, 4.0, 95.0, 4.0},    // no porosity: nothing can be taken
      {95.0, 90.0, 0.3, 1.0, 95.0 - 1.0 / 30.0, 0.0},
      {95.0, 90.0, 0.005, 0.1, 94.8, 0.0},  // under a square metre per metre of head
      {90.01, 90.0, 0.2, 5.0, 90.0, 4.8},   // less than a cubic metre held: empty all the same
  };
  for (const auto& k : cases) {
    tile_aquifer a{{0, k.head}, {0, k.bottom}, {0, k.porosity}, {0, k.volume}};
    const double before = a.stored();
    const double taken = a.withdraw();
    EXPECT_NEAR(a.head[1], k.new_head, 1e-12) << k.head << " " << k.volume;
    EXPECT_NEAR(a.tile[1], k.debt, 1e-12) << k.head << " " << k.volume;
    EXPECT_GE(a.head[1], std::min(k.head, k.bottom));
    EXPECT_NEAR(taken, k.volume - k.debt, 1e-12);
    EXPECT_NEAR(before - a.stored(), taken, 1e-9);
  }
}

TEST(TileWithdrawalTest, ADebtIsPaidOnceWaterReachesTheCellAndNothingIsLost) {
  // Cell 1 plenty, cell 2 nearly dry, cell 3 without tiles; cell 0 is never read.
  tile_aquifer a{
      {-1, 95.0, 90.1, 93.0}, {-1, 90.0, 90.0, 90.0}, {-1, 0.25, 0.25, 0.25}, {-1, 5.0, 6.0, 0.0}};
  const double before = a.stored();
  double taken = a.withdraw();
  EXPECT_DOUBLE_EQ(a.head[2], 90.0);
  EXPECT_NEAR(a.tile[2], 3.5, 1e-12);  // 0.1 m x 0.25 x 100 m2 = 2.5 m3 given
  EXPECT_DOUBLE_EQ(a.head[3], 93.0);
  EXPECT_DOUBLE_EQ(a.head[0], -1.0);
  EXPECT_NEAR(taken + a.owed(), 11.0, 1e-12);

  a.head[2] = 91.0;  // recharge of 25 m3 reaches cell 2
  taken += a.withdraw();
  EXPECT_NEAR(a.head[2], 91.0 - 3.5 / 25.0, 1e-12);
  EXPECT_EQ(a.owed(), 0.0);
  EXPECT_NEAR(taken, 11.0, 1e-12);
  EXPECT_NEAR(before + 25.0 - a.stored(), 11.0, 1e-9);
}

}  // namespace
