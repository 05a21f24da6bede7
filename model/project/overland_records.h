#pragma once

#include <cstdint>
#include <vector>

#include "allocators.h"

// Plain records of the overland subsystem that the model-state record holds. They live here so
// that the state record needs nothing of the overland code; the overland readers and steps
// fill and use them.

struct elv_struct;
struct ts_struct;

// One dike low spot.
struct ls {
  int64_t row = 0;
  int64_t col = 0;
  int64_t direction = 0;      // side of the neighbour cell: 1 top, 2 right, 4 bottom, 8 left
  double crest_length = 0.0;  // fraction of the cell width
  double crest_elev = 0.0;    // m
  double last_flow = 0.0;     // flow of the last overtopping step
};

// One overland lake: nine 8-byte members in the order the lake code expects.
struct lk {
  double lake_wse = 0.0;  // water-surface elevation, m
  double init_wse = 0.0;  // initial water-surface elevation, m
  int64_t work1 = 0;
  double volume = 0.0;   // m3
  double lake_dv = 0.0;  // volume change of a step (exchanges since the last update), m3
  int64_t work2 = 0;
  int64_t work3 = 0;
  int64_t num_cells = 0;  // inundated cells
  int64_t work4 = 0;
};

// The wetland record of one wetland index; record 0 stays cleared.
struct wland {
  double wl_prop1 = 0.0;
  double wl_prop2 = 0.0;
  double wl_prop3 = 0.0;
  double wl_prop4 = 0.0;
  double wl_prop5 = 0.0;
  double wl_prop6 = 0.0;
  double wl_prop7 = 0.0;
  double wl_prop8 = 0.0;
};

// The rating-curve structure of an overland boundary cell; it has the shape of a channel
// structure element, of which the boundary step reads only `series`.
struct ov_hydr_element {
  int64_t first = 0;
  int64_t kind = 0;
  double length = 0.0;
  double up_invert = 0.0;
  double down_invert = 0.0;
  double slope = 0.0;
  double further = 0.0;
  double forward_coeff = 0.0;
  double reverse_coeff = 0.0;
  double orifice_coeff = 0.0;
  double width = 0.0;
  double height = 0.0;
  double crest_low_loc = 0.0;
  double roughness = 0.0;
  elv_struct* series = nullptr;      // rating curve, not owned
  ts_struct* time_series = nullptr;  // not owned
};

// Step control of the "ade" and "ade-pc" overland schemes, kept from call to call. One per run,
// so that batch, calibration and Monte Carlo runs in one process start alike. The work arrays
// are sized at the first call and reused, so a routing call allocates nothing afterwards.
struct ade_step_control {
  double stab_factor = 1.0;  // 1 over a power of two
  int64_t stab_factor_count = 1;
  double dtt_last = 0.0;      // last sub-step length, s
  bool dtt_last_set = false;  // the run's first call sets dtt_last to its step length
  int64_t loopbreak = 0;
  int64_t substep_count = 0;  // sub-steps of the last "ade" call's completed attempt
  grid_vector<double> qx_old;
  grid_vector<double> qy_old;
  std::vector<double> oland_lake_dv;
  // Whether a direction's faces follow the cell numbering (the "ade" sweeps then compute a
  // chunk's discharges and depths in one pass), for the arrays and team size it was found on.
  // With follows_numbering, a sweep's team takes the chunks in turn: chunk k holds the cells
  // chunk_start[k] .. chunk_start[k + 1] - 1. Those of its cells whose upstream cell lies before
  // it (the last of them last_waiting[k]) are updated once the faces of chunks wait_from[k] .. k
  // are computed; wait_from never decreases, and chunks k .. reach[k] wait on chunk k.
  struct face_order {
    const long* downstream = nullptr;
    const long* upstream = nullptr;
    int64_t n = -1;
    int64_t threads = 0;
    bool follows_numbering = false;
    std::vector<int64_t> chunk_start;
    std::vector<int64_t> wait_from;
    std::vector<int64_t> reach;
    std::vector<int64_t> last_waiting;
  };
  face_order y_faces;
  face_order x_faces;
  // The explicit scheme: sub-step control carried from call to call, the depths and channel
  // lakes at the start of a call, and the moved depth of every east and south face of a pass.
  int64_t callnum = 0;     // 1: the sub-step begins with the south faces
  int64_t steps_more = 0;  // further calls that keep the reduced sub-step
  int64_t was_stepped = 0;
  double last_dt = 0.0;  // the reduced sub-step, s
  grid_vector<double> h_old;
  std::vector<double> lakeelev_old;
  std::vector<double> lakevol_old;
  grid_vector<double> face_move;          // per cell: depth moved across its face in a pass, m
  std::vector<unsigned char> face_flags;  // per cell: what its face did in a pass
};
