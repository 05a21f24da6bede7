#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "overland_plane.h"
#include "parallel_work.h"

namespace {

// The plane with its cells numbered from the last row and column back to the first: the same
// cells, neighbours and water, but every downstream neighbour now has the smaller number.
overland_plane numbered_backwards(const overland_plane& plane) {
  overland_plane back = plane;
  const int64_t n = plane.n;
  auto renamed = [n](long cell) { return cell == 0 ? 0L : static_cast<long>(n + 1) - cell; };
  for (int64_t i = 1; i <= n; ++i) {
    const auto j = static_cast<size_t>(renamed(static_cast<long>(i)));
    back.h[j] = plane.h[i];
    back.elev[j] = plane.elev[i];
    back.rough[j] = plane.rough[i];
    back.right[j] = renamed(plane.right[i]);
    back.left[j] = renamed(plane.left[i]);
    back.below[j] = renamed(plane.below[i]);
    back.above[j] = renamed(plane.above[i]);
  }
  for (auto& row : back.mask_rows) {
    for (long& cell : row) cell = renamed(cell);
  }
  back.mask.clear();
  for (auto& row : back.mask_rows) back.mask.push_back(row.data());
  back.outlet = renamed(static_cast<long>(plane.outlet));
  return back;
}

// A team computes the faces and depths of a sweep block by block in one pass where the faces
// follow the cell numbering, and in two passes where they do not; both give the depths of one
// thread's separate passes, cell for cell.
TEST(AdeNumbering, BackwardNumberedPlaneRoutesToTheSameDepthsOnATeam) {
  thread_count_guard guard;
  const auto side = static_cast<int64_t>(std::sqrt(static_cast<double>(kParallelWork))) + 1;
  overland_plane forward(side, side, 10.0, 0.001, 0.0, 0.05);
  ASSERT_TRUE(team_pays(forward.n));
  forward.chan_outlet = 0;
  for (int64_t i = 1; i <= forward.n; ++i) {
    forward.h[i] = 0.02 + 0.01 * std::sin(0.37 * static_cast<double>(i));
  }
  overland_plane backward = numbered_backwards(forward);
  overland_plane serial = forward;
  double out[3] = {};
  int index = 0;
  for (overland_plane* plane : {&serial, &forward, &backward}) {
    omp_set_num_threads(plane == &serial ? 1 : 4);
    ade_step_control control;
    err_struct err;
    out[index++] = plane->route_calls(ade_options::ade, 10.0, 6, control, err);
    EXPECT_EQ(err.message.str(), "");
    // Each plane takes the pass it is meant to take.
    EXPECT_EQ(control.x_faces.follows_numbering, plane != &backward);
    EXPECT_EQ(control.y_faces.follows_numbering, plane != &backward);
  }
  EXPECT_GT(out[0], 0.0);
  EXPECT_EQ(std::memcmp(&out[0], &out[1], sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(&out[0], &out[2], sizeof(double)), 0);
  int64_t differing = 0;
  for (int64_t i = 1; i <= forward.n; ++i) {
    const auto j = static_cast<size_t>(forward.n + 1 - i);
    if (std::memcmp(&serial.h[i], &forward.h[i], sizeof(double)) != 0) ++differing;
    if (std::memcmp(&serial.h[i], &backward.h[j], sizeof(double)) != 0) ++differing;
    if (std::memcmp(&serial.voly[i], &backward.voly[j], sizeof(double)) != 0) ++differing;
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
