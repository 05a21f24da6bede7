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

  double route(int64_t scheme_number, double dt, int64_t call_count, int64_t sweep_order,
               ade_step_control& control, err_struct& err) {
    face_frac.clear();  // a copy of the plane must not point into the original's rows
    for (auto& row : face_rows) face_frac.push_back(row.data());
    const ade_state state{.hdummy = hdummy.data(),
                          .qdummy = qdummy.data(),
                          .volx = volx.data(),
                          .voly = voly.data(),
                          .roughness_exp = rough_exp.data(),
                          .ov_mann_exp = mann.data(),
                          .hold_ov = hold_ov.data()};
    const overland_snow snow{.snowdepth = area_frac.data()};  // no snow: lateral_snow is off
    const overland_flow_blocks blocks{.block_flag = block_flag,
                                      .ovr_flow_block_area_frac = area_frac.data(),
                                      .ovr_flow_block_frac = face_frac.data()};
    const ade_options opt{.scheme = scheme_number,
                          .sweep_order = sweep_order,
                          .call_count = call_count,
                          .momentum = momentum,
                          .strict_dt = strict_dt};
    return route_overland_ADEPC(dt, scheme(), state, snow, blocks, opt, &err, control);
  }

  // The shared views of the plane's arrays.
  overland_scheme scheme() {
    overland_scheme scheme;
    scheme.grid = {.n = n,
                   .rightcon = right.data(),
                   .belowcon = below.data(),
                   .abovecon = above.data(),
                   .leftcon = left.data(),
                   .W = W,
                   .elev = elev.data(),
                   .mask = mask.data()};
    scheme.depths = {.h = h.data(),
                     .dh = dh.data(),
                     .retent_dep = retent.data(),
                     .dist_rough = rough.data(),
                     .qx = qx.data(),
                     .qy = qy.data()};
    scheme.outlet = {.outlet = outlet, .outlet_slope = outlet_slope, .chan_outlet = chan_outlet};
    scheme.dikes = {.dike_flag = 0,
                    .dike_mask = zeros.data(),
                    .lowspot_flag = lowspot_flag,
                    .lowspot_count = static_cast<int64_t>(lowspots.size()) - 1,
                    .lowspots = lowspots.data(),
                    .low_spot_flow_cell = spot_flow_cell.data()};
    scheme.lakes = {.olake_flag = olake_flag,
                    .olake_count = static_cast<int64_t>(olakes.size()) - 1,
                    .oland_lake_mask = zeros.data(),
                    .oland_lake_new = oland_lake_new.data(),
                    .olakes = olakes.data(),
                    .clake_flag = clake_flag,
                    .clake_count = static_cast<int64_t>(lake_volume.size()) - 1,
                    .lake_mask = lake_mask.data(),
                    .lake_elev = lake_elev.data(),
                    .lake_volume = lake_volume.data(),
                    .lake_in_dv = lake_in.data(),
                    .lake_out_dv = lake_out.data()};
    scheme.wetlands = {.wetland_flag = 0, .wetland_mask = zeros.data(), .wetlands = nullptr};
    scheme.boundaries = {.boundary_flag = boundary_flag,
                         .boundary_type = boundary.data(),
                         .head_gain = &head_gain,
                         .head_loss = &head_loss};
    return scheme;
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
