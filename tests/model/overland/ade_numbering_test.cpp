#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "overland_plane.h"
#include "parallel_work.h"

namespace {

// The plane with its cells renumbered: the same cells, neighbours and water, cell c of the plane
// becoming cell renamed(c).
template <class Rename>
overland_plane renumbered(const overland_plane& plane, Rename rename) {
  overland_plane back = plane;
  const int64_t n = plane.n;
  auto renamed = [&](long cell) { return cell == 0 ? 0L : rename(cell); };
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

// Numbered from the last row and column back to the first: every downstream neighbour now has
// the smaller number.
overland_plane numbered_backwards(const overland_plane& plane) {
  const auto n = static_cast<long>(plane.n);
  return renumbered(plane, [n](long cell) { return n + 1 - cell; });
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

// Numbered column by column on a plane of long columns: the faces still follow the numbering,
// but a cell's left neighbour lies a whole column back, so the cells a chunk of a sweep leaves
// waiting read the faces of chunks well before the one just ahead of it. Every team size gives
// one thread's depths, discharges and volumes, bit for bit.
TEST(AdeNumbering, ColumnNumberedPlaneWaitsOnChunksFarBackAndRoutesAlike) {
  thread_count_guard guard;
  const int64_t rows = 9000;
  const int64_t cols = 3;
  overland_plane by_rows(rows, cols, 10.0, 0.001, 0.0, 0.05);
  by_rows.chan_outlet = 0;
  for (int64_t i = 1; i <= by_rows.n; ++i) {
    by_rows.h[i] = 0.02 + 0.01 * std::sin(0.37 * static_cast<double>(i));
  }
  const overland_plane start = renumbered(by_rows, [&](long cell) {
    const long r = (cell - 1) / cols;
    const long c = (cell - 1) % cols;
    return c * rows + r + 1;
  });
  std::vector<double> first;
  for (const int threads : {1, 4, 7}) {
    omp_set_num_threads(threads);
    overland_plane plane = start;
    ade_step_control control;
    err_struct err;
    const double out = plane.route_calls(ade_options::ade, 10.0, 6, control, err);
    EXPECT_EQ(err.message.str(), "");
    ASSERT_TRUE(control.x_faces.follows_numbering);
    const std::vector<int64_t>& from = control.x_faces.wait_from;
    int64_t far = 0;
    for (size_t k = 0; k < from.size(); ++k) far = std::max<int64_t>(far, int64_t(k) - from[k]);
    if (threads > 1) {
      EXPECT_GE(far, 3) << threads;
    }
    std::vector<double> state = plane.h;
    for (const std::vector<double>* v : {&plane.qx, &plane.qy, &plane.volx, &plane.voly}) {
      state.insert(state.end(), v->begin(), v->end());
    }
    state.push_back(out);
    if (threads == 1) {
      EXPECT_GT(out, 0.0);
      first = state;
    } else {
      ASSERT_EQ(state.size(), first.size());
      EXPECT_EQ(std::memcmp(state.data(), first.data(), state.size() * sizeof(double)), 0)
          << threads;
    }
  }
}

}  // namespace
