// A rectangular, all-active overland grid tilted towards row + 1 and column + 1, and one call
// of the routing step on it with every optional input off.
#pragma once

#include <omp.h>

#include <cstdint>
#include <vector>

#include "ade_routing.h"
#include "cell_numbering.h"
#include "err_struct.h"

struct overland_plane {
  overland_plane(int64_t rows, int64_t cols, double cell, double tilt, double depth,
                 double roughness)
      : n(rows * cols), W(cell), mask_rows(rows + 2, std::vector<long>(cols + 2, 0)) {
    const auto cells = static_cast<size_t>(n + 1);
    for (auto* v : {&h, &dh, &retent, &rough, &qx, &qy, &elev, &hdummy, &qdummy, &volx, &voly,
                    &rough_exp, &mann, &hold_ov, &area_frac}) {
      v->assign(cells, 0.0);
    }
    for (auto* v :
         {&right, &below, &above, &left, &zeros, &boundary, &lake_mask, &oland_lake_new}) {
      v->assign(cells, 0);
    }
    long number = 0;
    for (int64_t r = 1; r <= rows; ++r) {
      for (int64_t c = 1; c <= cols; ++c) {
        mask_rows[r][c] = ++number;
        elev[number] = 100.0 - tilt * cell * static_cast<double>((r - 1) + (c - 1));
        h[number] = depth;
        rough[number] = roughness;
      }
    }
    for (auto& row : mask_rows) mask.push_back(row.data());
    face_rows.assign(cells, std::vector<double>(5, 0.0));
    spot_flow_cell.assign(cells, 0);
    o_connect(rows, cols, right.data(), below.data(), above.data(), left.data(), mask.data());
    outlet = n;
  }

  double route(int64_t scheme, double dt, int64_t call_count, int64_t sweep_order,
               ade_step_control& control, err_struct& err) {
    face_frac.clear();  // a copy of the plane must not point into the original's rows
    for (auto& row : face_rows) face_frac.push_back(row.data());
    return route_overland_ADEPC(
        dt, n, right.data(), below.data(), above.data(), left.data(), W, h.data(), dh.data(),
        retent.data(), rough.data(), qx.data(), qy.data(), elev.data(), outlet, outlet_slope,
        hdummy.data(), qdummy.data(), scheme, chan_outlet, sweep_order, mask.data(), 0,
        zeros.data(), lowspot_flag, static_cast<int64_t>(lowspots.size()) - 1, lowspots.data(),
        olake_flag, static_cast<int64_t>(olakes.size()) - 1, zeros.data(), oland_lake_new.data(),
        olakes.data(), clake_flag, static_cast<int64_t>(lake_volume.size()) - 1, nullptr, nullptr,
        lake_mask.data(), lake_elev.data(), lake_volume.data(), lake_in.data(), lake_out.data(), 0,
        zeros.data(), nullptr, boundary_flag, boundary.data(), nullptr, nullptr, &head_gain,
        &head_loss, nullptr, nullptr, volx.data(), voly.data(), 0.0, area_frac.data(), nullptr,
        area_frac.data(), 0, spot_flow_cell.data(), rough_exp.data(), block_flag, area_frac.data(),
        face_frac.data(), mann.data(), hold_ov.data(), call_count, momentum, strict_dt, &err,
        control);
  }

  // Ten calls of dt seconds as the time loop makes them: the call counter advances and the
  // sweep order alternates.
  double route_calls(int64_t scheme, double dt, int64_t calls, ade_step_control& control,
                     err_struct& err) {
    double out = 0.0;
    int64_t order = 1;
    for (int64_t call = 0; call < calls; ++call) {
      out += route(scheme, dt, call, order, control, err);
      order = order == 1 ? 2 : 1;
    }
    return out;
  }

  double volume() const {
    double sum = 0.0;
    for (int64_t i = 1; i <= n; ++i) sum += h[i] * W * W;
    return sum;
  }

  int64_t n;
  double W;
  int64_t outlet = 0;
  double outlet_slope = 0.001;
  int64_t chan_outlet = 1;
  int64_t strict_dt = 0;
  int64_t boundary_flag = 0;
  int64_t clake_flag = 0;
  int64_t olake_flag = 0;
  int64_t momentum = 0;
  // Dike low spots from 1 and the cells they moved water through.
  int64_t lowspot_flag = 0;
  std::vector<ls> lowspots{ls{}};
  std::vector<long> spot_flow_cell;
  // Flow blocks: the blocked share of each cell's area (area_frac) and of its faces 1 to 4.
  int64_t block_flag = 0;
  std::vector<std::vector<double>> face_rows;
  std::vector<const double*> face_frac;
  // Overland lakes from 1 (level and step volume change), and the lake covering each cell.
  std::vector<lk> olakes{lk{}};
  // Channel lakes from 1: level, volume and the step's exchanges.
  std::vector<double> lake_elev{0.0}, lake_volume{0.0}, lake_in{0.0}, lake_out{0.0};
  double head_gain = 0.0;
  double head_loss = 0.0;
  std::vector<std::vector<long>> mask_rows;
  std::vector<long*> mask;
  std::vector<double> h, dh, retent, rough, qx, qy, elev, hdummy, qdummy, volx, voly, rough_exp,
      mann, hold_ov, area_frac;
  std::vector<long> right, below, above, left, zeros, boundary, lake_mask, oland_lake_new;
};

// Restores the thread count a test changed.
struct thread_count_guard {
  int saved = omp_get_max_threads();
  ~thread_count_guard() { omp_set_num_threads(saved); }
};
