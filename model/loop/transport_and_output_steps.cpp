#include "channel_constituent_steps.h"
#include "loop_steps.h"
#include "soil_column_step.h"

// The soil and channel constituent-transport members of the time loop, and its second
// graphics hook, which has nothing to draw.

void mainloop_soil_contaminant(main_var_struct& s, err_struct& err) { soil_column_step(s, err); }

void mainloop_chan_source_term(main_var_struct& s, err_struct& err) {
  channel_source_term_step(s, err);
}

void mainloop_chan_transport(main_var_struct& s, err_struct& err) {
  channel_transport_step(s, err);
}

void mainloop_do_xwin_graphics(main_var_struct&, err_struct&) {}
