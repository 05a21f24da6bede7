#include <cstdio>

#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"

// The water-movement members below are not built yet. Each does nothing, which is what the
// real members do while every option is off.

void mainloop_do_win_graphics(main_var_struct&, err_struct&) {}

void mainloop_ov_contam_pointsource(main_var_struct&, err_struct&) {}

void mainloop_GIPL(main_var_struct&, err_struct&) {}

void mainloop_snowmelt(main_var_struct&, err_struct&) {}

void mainloop_snow_melt_to_ov(main_var_struct&, err_struct&) {}

void mainloop_sac_sma(main_var_struct&, err_struct&) {}

void mainloop_conceptual_groundwater(main_var_struct&, err_struct&) {}

// Running on without the boundary conditions would move the wrong water: stop instead.
void mainloop_ov_boundary(main_var_struct& s, err_struct& err) {
  if (s.ov_boundary == 0) return;
  err.message << "The overland boundary conditions (mainloop_ov_boundary) are not built yet.\n";
  throw 400;
}

void mainloop_ov_BMP(main_var_struct&, err_struct&) {}

void mainloop_drains(main_var_struct&, err_struct&) {}

void mainloop_superlink_routing(main_var_struct&, err_struct&) {}

// The actions at an event's end (the land-management exchange and the channel bed update) come
// with their subsystems; the event cycle needs only the end flag cleared.
void mainloop_event_over(main_var_struct& state, err_struct&) { state.event_over = 0; }

