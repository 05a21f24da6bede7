#pragma once

// A model-state record of the small watershed (4 cells of 10 m) at the start of an event on
// 1 June 2005, with an optional channel network of 8 links of 6 nodes, for the tests of the
// event cycle's members.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "allocators.h"
#include "dates.h"
#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"
#include "model_state_test.h"
#include "replace_io.h"
#include "simulation_clock.h"

class EventCycleTest : public ModelStateTest {
 protected:
  static constexpr long kCells = 4;
  static constexpr long kLinks = 8;
  static constexpr long kNodes = 6;

  err_struct err_;
  std::vector<int64_t> phases_;
  const double start_ = greg_2_jul(2005, 6, 1, 0, 0, 0.0);

  void SetUp() override {
    main_var_struct& s = *s_;
    s.cell_count = kCells;
    s.grid_size = 10.0;
    s.update_tolerance = kUpdateTolerance;
    s.current_time = start_;
    s.run_start_time = start_;
    s.event_start_julian = start_;
    s.ov_interval = 10.0;
    s.ov_interval_days = 10.0 / 86400.0;
    s.time_step_days = s.ov_interval_days;
    s.pass_count = 1;
    s.event_number = 1;
    s.event_count = 1;
    s.event_in_progress = 1;
    s.run_flag = 1;
    s.current_year = 2005;
    s.current_month = 6;
    s.current_day = 1;
    d_alloc(&s.h, kCells, "h");
    d_alloc(&s.dh, kCells, "dh");
  }

  // Links 1..8 of 6 nodes each, rectangles 2 m wide with 2 m2 of flow over 10 m node spacing;
  // each link has its own section column. The levels are left at the bed.
  void add_network() {
    main_var_struct& s = *s_;
    s.chan_explicit = 1;
    s.links = kLinks;
    s.maxnodes = kNodes;
    l_alloc(&s.nx, kLinks, "nx");
    l_alloc(&s.ltype, kLinks, "ltype");
    l_alloc(&s.ldex, kLinks, "ldex");
    d_alloc(&s.chan_dx, kLinks, "chan_dx");
    d_alloc(&s.strick, kLinks, "strick");
    for (double*** table : {&s.qp, &s.yp, &s.bel, &s.area, &s.bottom, &s.sslope, &s.conv, &s.dconv,
                            &s.topw, &s.chan_node_depth}) {
      d2_alloc(kNodes, kLinks, table, "node");
    }
    for (long link = 1; link <= kLinks; ++link) {
      s.nx[link] = kNodes;
      s.ltype[link] = 4;
      s.ldex[link] = link;
      s.chan_dx[link] = 10.0;
      s.strick[link] = 30.0;
      for (long node = 1; node <= kNodes; ++node) {
        s.bottom[node][link] = 2.0;
        s.area[node][link] = 2.0;
      }
    }
  }

  // A Sacramento basin of 400 m2 whose five storages hold 40 mm (16 m3).
  void add_sacramento_storages() {
    main_var_struct& s = *s_;
    s.sacramento = 1;
    s.watershed_area = 400.0;
    fland_params& p = s.sac_params;
    p.uztwc = 10.0;
    p.uzfwc = 5.0;
    p.lztwc = 20.0;
    p.lzfsc = 3.0;
    p.lzfpc = 2.0;
  }

  std::string end_tests() {
    testing::internal::CaptureStdout();
    mainloop_check_end_of_event(*s_, err_, [this](int64_t phase) { phases_.push_back(phase); });
    return testing::internal::GetCapturedStdout();
  }
  std::string event_init() {
    testing::internal::CaptureStdout();
    mainloop_event_init(*s_, err_);
    return testing::internal::GetCapturedStdout();
  }
  std::string screen_line() {
    testing::internal::CaptureStdout();
    mainloop_screen_output(*s_, err_);
    return testing::internal::GetCapturedStdout();
  }
  std::string balance() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    mainloop_EoEv_Mass_Balance(*s_, err_);
    testing::internal::GetCapturedStderr();
    return testing::internal::GetCapturedStdout();
  }
};
