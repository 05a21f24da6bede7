// Totals and un-ionised ammonia of the nutrient states against the equilibrium they model.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "nutrient_states.h"

namespace {

constexpr double kPh = 7.2;
constexpr double kCelsius = 20.0;

// NH3 mass in equilibrium with `nh4` grams of ammonium: Ka/[H+] x 17.031/18.039 x NH4.
double expected_nh3(double nh4) {
  return ammonia_ka(kCelsius) / hydrogen_ion_activity(kPh) * 17.031 / 18.039 * nh4;
}

void quiet() { testing::internal::CaptureStdout(); }
void loud() { testing::internal::GetCapturedStdout(); }

// Three cells of 10 m: one with 0.1 m of water, one dry, one with 0.5 m.
struct overland_fixture {
  std::vector<double> depth{0.0, 0.1, 0.0, 0.5};
  nutr_ov ov;

  overland_fixture() {
    quiet();
    ov.Malloc(3, depth.data(), 10.0, kCelsius, nullptr);
    loud();
    ov.Init(1, nullptr, 10.0, nullptr, kPh);
  }
  void set(int species, double c1, double c2, double c3) {
    double* m = ov.species[static_cast<std::size_t>(species)].mass.cells;
    m[1] = c1;
    m[2] = c2;
    m[3] = c3;
  }
};

TEST(NutrientTotalsTest, OverlandAmmoniaAndTotalsFollowTheEquilibrium) {
  overland_fixture f;
  f.set(kNO2, 1.0, 1.0, 0.5);
  f.set(kNO3, 2.0, 2.0, 0.0);
  f.set(kNH4, 20.0, 20.0, 7.0);
  f.set(kON, 4.0, 4.0, 0.0);
  f.set(kOP, 5.0, 5.0, 1.0);
  f.set(kDP, 6.0, 6.0, 2.0);
  f.set(kAlgae, 100.0, 100.0, 100.0);  // neither nitrogen nor phosphorus of the totals
  f.ov.compute_nh3();
  // The worked example: 20 g of ammonium in 10 m3 of water at 20 degrees C and pH 7.2.
  EXPECT_NEAR(f.ov.nh3[1], 0.118444, 2e-6);
  EXPECT_NEAR(f.ov.nh3[1], expected_nh3(20.0), 1e-12);
  EXPECT_EQ(f.ov.nh3[2], 0.0) << "a dry cell holds no ammonia";
  // The un-ionised share does not depend on the water volume, only on the ammonium mass.
  EXPECT_NEAR(f.ov.nh3[3], expected_nh3(7.0), 1e-12);

  const double* tn = f.ov.compute_total_n();
  EXPECT_NEAR(tn[1], 27.0 + expected_nh3(20.0), 1e-12);
  EXPECT_DOUBLE_EQ(tn[2], 27.0);
  EXPECT_NEAR(tn[3], 7.5 + expected_nh3(7.0), 1e-12);
  const double* tp = f.ov.compute_total_p();
  EXPECT_DOUBLE_EQ(tp[1], 11.0);
  EXPECT_DOUBLE_EQ(tp[3], 3.0);
  // The datasets bound at start-up keep reading the array every later call refreshes.
  f.set(kNH4, 0.0, 0.0, 0.0);
  f.ov.compute_nh3();
  EXPECT_EQ(f.ov.compute_total_n(), tn);
  EXPECT_DOUBLE_EQ(tn[1], 7.0);
  EXPECT_EQ(f.ov.compute_total_p(), tp);
}

TEST(NutrientTotalsTest, AmmoniaNeedsAVolumeOfAtLeastOneTenThousandthCubicMetre) {
  const struct {
    double depth;  // over a 10 m cell
    bool some;
  } cases[] = {{0.0, false}, {0.9e-6, false}, {1.1e-6, true}};
  for (const auto& c : cases) {
    overland_fixture f;
    f.depth[1] = c.depth;
    f.set(kNH4, 1e-3, 0.0, 0.0);
    f.ov.compute_nh3();
    EXPECT_EQ(f.ov.nh3[1] > 0.0, c.some) << c.depth;
  }
}

// One lake and a stream of two links of two nodes each, all holding 5e-8 mol/m3 of ammonium.
TEST(NutrientTotalsTest, DiluteAmmoniumCountsInStreamsButNotInCellsOrLakes) {
  const double molar = 5e-8;
  const double volume = 2.0;  // m3 of every element
  const double nh4 = molar * 18.039 * volume;

  overland_fixture f;
  f.depth[1] = volume / 100.0;
  f.set(kNH4, nh4, 0.0, 0.0);
  f.ov.compute_nh3();
  EXPECT_EQ(f.ov.nh3[1], 0.0);

  // The last lake holds twenty times as much: above the floor.
  std::vector<double> lake_volume{0.0, volume, volume};
  nutr_lk lk;
  quiet();
  lk.malloc(2, lake_volume.data(), kCelsius, nullptr);
  loud();
  lk.init(nullptr, 1, nullptr, kPh, 0, nullptr, nullptr);
  lk.species[kNH4].mass[1] = nh4;
  lk.species[kNH4].mass[2] = 20.0 * nh4;
  lk.compute_nh3();
  EXPECT_EQ(lk.nh3[1], 0.0);
  EXPECT_NEAR(lk.nh3[2], expected_nh3(20.0 * nh4), 1e-20);

  // Node area 1 m2 over 2 m spacing; node capacity 3 (two nodes per link and the spare).
  std::vector<double> area_rows(3 * 3, 1.0);
  std::vector<double*> area{nullptr, &area_rows[3], &area_rows[6]};
  std::vector<double> spacing{0.0, 2.0, 2.0};
  std::vector<long> nodes{0, 2, 2};
  nutr_st st;
  quiet();
  st.Malloc(2, 2, area.data(), spacing.data(), kCelsius, nullptr, nullptr, nullptr, nullptr);
  loud();
  st.Init(3, 3, nodes.data(), nullptr, 1, nullptr, nullptr, kPh);
  for (long i = 1; i <= 2; ++i) {
    for (long j = 1; j <= 2; ++j) st.species[kNH4].mass[j + i * 3] = nh4;
  }
  st.compute_nh3();
  EXPECT_GT(st.nh3[2][1], 0.0);
  EXPECT_NEAR(st.nh3[2][1], expected_nh3(nh4), 1e-20);
  // The stream nitrogen totals carry the ammonia of their node.
  EXPECT_NEAR(st.compute_total_n()[2][1], nh4 + expected_nh3(nh4), 1e-20);
  EXPECT_NEAR(st.compute_total_kn()[2][1], nh4 + expected_nh3(nh4), 1e-20);
}

// Ammonium exactly at its floor (1e-7 mol/m3 in cells and lakes, 1e-8 in streams) gives
// ammonia; one step below it gives none. Every element holds 1 m3 of water.
TEST(NutrientTotalsTest, AmmoniaCountsFromItsFloorUpward) {
  for (const double floor : {1e-7, 1e-8}) {
    SCOPED_TRACE(floor);
    const double at_floor = floor * 18.039;  // grams in 1 m3: exactly the floor again
    ASSERT_EQ(at_floor / 18.039 / 1.0, floor);
    for (const double nh4 : {at_floor, std::nextafter(at_floor, 0.0)}) {
      const bool some = nh4 == at_floor;
      std::vector<double> depth{0.0, 1.0};
      nutr_ov ov;
      std::vector<double> lake_volume{0.0, 1.0};
      nutr_lk lk;
      std::vector<double> area_rows(2 * 2, 1.0);
      std::vector<double*> area{nullptr, &area_rows[2]};
      std::vector<double> spacing{0.0, 1.0};
      std::vector<long> nodes{0, 1};
      nutr_st st;
      quiet();
      ov.Malloc(1, depth.data(), 1.0, kCelsius, nullptr);
      lk.malloc(1, lake_volume.data(), kCelsius, nullptr);
      st.Malloc(1, 1, area.data(), spacing.data(), kCelsius, nullptr, nullptr, nullptr, nullptr);
      loud();
      ov.Init(1, nullptr, 1.0, nullptr, kPh);
      lk.init(nullptr, 1, nullptr, kPh, 0, nullptr, nullptr);
      st.Init(2, 2, nodes.data(), nullptr, 1, nullptr, nullptr, kPh);
      ov.species[kNH4].mass[1] = nh4;
      lk.species[kNH4].mass[1] = nh4;
      st.species[kNH4].mass[1 + 1 * 2] = nh4;
      ov.compute_nh3();
      lk.compute_nh3();
      st.compute_nh3();
      const double expected = expected_nh3(nh4);
      const double cell = floor == 1e-7 && some ? expected : 0.0;
      const double node = floor == 1e-7 || some ? expected : 0.0;  // streams count from 1e-8
      EXPECT_NEAR(ov.nh3[1], cell, expected * 1e-12);
      EXPECT_NEAR(lk.nh3[1], cell, expected * 1e-12);
      EXPECT_NEAR(st.nh3[1][1], node, expected * 1e-12);
    }
  }
}

// The node volume is its flow area times the link's node spacing: 1e-2 m2 over 5e-3 m is
// 5e-5 m3, too little for ammonia.
TEST(NutrientTotalsTest, StreamNodeVolumeIsFlowAreaTimesSpacing) {
  std::vector<double> area_rows(2 * 2, 1e-2);
  std::vector<double*> area{nullptr, &area_rows[2]};
  std::vector<double> spacing{0.0, 5e-3};
  std::vector<long> nodes{0, 1};
  nutr_st st;
  quiet();
  st.Malloc(1, 1, area.data(), spacing.data(), kCelsius, nullptr, nullptr, nullptr, nullptr);
  loud();
  st.Init(2, 2, nodes.data(), nullptr, 1, nullptr, nullptr, kPh);
  st.species[kNH4].mass[1 + 1 * 2] = 1.0;
  st.compute_nh3();
  EXPECT_EQ(st.nh3[1][1], 0.0);
  spacing[1] = 2e-2;  // 2e-4 m3
  st.compute_nh3();
  EXPECT_NEAR(st.nh3[1][1], expected_nh3(1.0), 1e-15);
}

// The totals table [node][link] takes node j of link i from species element j + i x capacity.
TEST(NutrientTotalsTest, StreamTotalsAddressEachNodeOfEachLink) {
  std::vector<double> area_rows(4 * 3, 0.0);  // dry: no ammonia
  std::vector<double*> area{nullptr, &area_rows[3], &area_rows[6], &area_rows[9]};
  std::vector<double> spacing{0.0, 1.0, 1.0};
  std::vector<long> nodes{0, 3, 1};
  nutr_st st;
  quiet();
  st.Malloc(2, 3, area.data(), spacing.data(), kCelsius, nullptr, nullptr, nullptr, nullptr);
  loud();
  st.Init(3, 4, nodes.data(), nullptr, 1, nullptr, nullptr, kPh);
  for (int k : {kNO2, kNO3, kNH4, kON, kOP, kDP}) {
    for (long i = 1; i <= 2; ++i) {
      for (long j = 1; j <= nodes[static_cast<std::size_t>(i)]; ++j) {
        st.species[static_cast<std::size_t>(k)].mass[j + i * 4] = 10.0 * i + j;
      }
    }
  }
  double** tn = st.compute_total_n();
  double** kn = st.compute_total_kn();
  double** tp = st.compute_total_p();
  for (long i = 1; i <= 2; ++i) {
    for (long j = 1; j <= nodes[static_cast<std::size_t>(i)]; ++j) {
      const double m = 10.0 * i + j;
      EXPECT_DOUBLE_EQ(tn[j][i], 4.0 * m) << j << " " << i;
      EXPECT_DOUBLE_EQ(kn[j][i], 2.0 * m);
      EXPECT_DOUBLE_EQ(tp[j][i], 2.0 * m);
    }
  }
  EXPECT_EQ(tn[2][2], 0.0) << "link 2 has one node";
}

TEST(NutrientTotalsTest, LakeKjeldahlNitrogenLeavesTheLakeTotalNitrogen) {
  std::vector<double> lake_volume{0.0, 50.0, 0.0};
  nutr_lk lk;
  quiet();
  lk.malloc(2, lake_volume.data(), kCelsius, nullptr);
  loud();
  lk.init(nullptr, 1, nullptr, kPh, 0, nullptr, nullptr);
  for (int k : {kNO2, kNO3, kNH4, kON, kOP, kDP})
    lk.species[static_cast<std::size_t>(k)].mass[1] = 3.0;
  lk.compute_nh3();
  const double nh3 = lk.nh3[1];
  EXPECT_NEAR(nh3, expected_nh3(3.0), 1e-12);
  const double* tn = lk.compute_total_n();
  const double before = tn[1];
  EXPECT_NEAR(before, 12.0 + nh3, 1e-12);
  const double* kn = lk.compute_total_kn();
  EXPECT_NE(kn, tn);
  EXPECT_DOUBLE_EQ(tn[1], before);
  EXPECT_NEAR(kn[1], 6.0 + nh3, 1e-12);
  EXPECT_DOUBLE_EQ(lk.compute_total_p()[1], 6.0);
  EXPECT_EQ(lk.nh3[2], 0.0) << "an empty lake";
}

}  // namespace
