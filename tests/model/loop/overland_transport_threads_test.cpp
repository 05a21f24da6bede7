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

}  // namespace
