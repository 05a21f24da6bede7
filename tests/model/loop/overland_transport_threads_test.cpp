// The overland transport step on a plane large enough for the thread pool, with gathered rain
// and infiltration on scattered cells and dry cells that hand their mass to the land surface:
// every booking is complete and nothing depends on the number of threads.

#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "overland_transport_plane.h"

namespace {

struct plane_outcome {
  std::vector<double> mass, land;
  double precip_booked = 0.0, infil_booked = 0.0, neg = 0.0;
  double rain_gathered = 0.0, initial = 0.0;
};

plane_outcome run_plane(int threads) {
  omp_set_num_threads(threads);
  overland_transport_plane plane(160, 160, 1);
  main_var_struct& s = *plane.state;
  plane_outcome out;
  s.ov_precip_src_interval = s.ov_infil_src_interval = plane.kStepSeconds;
  for (long i = 1; i <= s.cell_count; ++i) {
    out.initial += s.ov_contam_mass[1][i];
    if (i % 5 == 0) {
      s.ov_precip_source[1][i] = 0.01 * static_cast<double>(i % 13);
      out.rain_gathered += s.ov_precip_source[1][i];
    }
    if (i % 11 == 0) s.ov_infil_source[1][i] = 0.2;  // more than the eastern cells hold
    if (i % 17 == 0) s.h[i] = 0.0;
  }
  plane.step();
  plane.step();
  for (long i = 1; i <= s.cell_count; ++i) {
    out.mass.push_back(s.ov_contam_mass[1][i]);
    out.land.push_back(s.land_mass[1][i]);
  }
  out.precip_booked = s.OV_PRECIP_MASS[1];
  out.infil_booked = s.OV_INFIL_MASS[1];
  out.neg = s.event_ov_neg_mass[1];
  return out;
}

double sum(const std::vector<double>& v) {
  double t = 0.0;
  for (const double x : v) t += x;
  return t;
}

TEST(OverlandTransportThreadsTest, BooksEveryCellAndMatchesOneThreadBitForBit) {
  const int threads = omp_get_max_threads();
  const plane_outcome one = run_plane(1);
  const plane_outcome many = run_plane(4);
  omp_set_num_threads(threads);
  EXPECT_EQ(one.mass, many.mass);
  EXPECT_EQ(one.land, many.land);
  EXPECT_EQ(one.precip_booked, many.precip_booked);
  EXPECT_EQ(one.infil_booked, many.infil_booked);
  EXPECT_EQ(one.neg, many.neg);

  // Rain is booked once, in kg, and never added to the cells again.
  EXPECT_NEAR(one.precip_booked, one.rain_gathered / 1000.0, 1e-12 * one.rain_gathered);
  EXPECT_GT(sum(one.land), 0.0);
  EXPECT_GT(one.infil_booked, 0.0);
  // The walled plane keeps its mass but for what infiltrated and the cleared deficits.
  const double kept = sum(one.mass) + sum(one.land) + 1000.0 * (one.infil_booked - one.neg);
  EXPECT_NEAR(kept, one.initial, 1e-12 * one.initial);
}

// Constituent 1 drains 0.5 g through the outlet, its only source: one cell, at the grid's
// start. Constituent 2 has no source at all, so it must end exactly as it does when
// constituent 1 has none either; the outlet rate of the first must not reach the second.
TEST(OverlandTransportThreadsTest, OneCellSourceOfOneConstituentLeavesTheNextAlone) {
  const auto second = [](double exit_mass) {
    overland_transport_plane plane(4, 4, 2);
    main_var_struct& s = *plane.state;
    s.outlet_cell = 1;  // western, 1 g/m3 at 0.01 m on 100 m2: 1 g
    s.ov_outlet_src_interval = plane.kStepSeconds;
    s.ov_exit_mass[1] = exit_mass;
    plane.step();
    std::vector<double> mass(s.ov_contam_mass[2] + 1, s.ov_contam_mass[2] + s.cell_count + 1);
    const std::vector<double> first(s.ov_contam_mass[1] + 1,
                                    s.ov_contam_mass[1] + s.cell_count + 1);
    return std::pair{mass, sum(first)};
  };
  const auto [drained, first_drained] = second(0.5);
  const auto [alone, first_alone] = second(0.0);
  EXPECT_EQ(drained, alone);
  // The walled plane of constituent 1 did lose the 0.5 g.
  EXPECT_NEAR(first_alone - first_drained, 0.5, 1e-12);
}

}  // namespace
