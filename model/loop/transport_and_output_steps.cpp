#include "channel_constituent_steps.h"
#include "loop_steps.h"
#include "soil_column_step.h"

// The constituent-transport and output members of the time loop; the ones not built yet do
// nothing, which is what the real members do while every option is off.

void mainloop_soil_contaminant(main_var_struct& s, err_struct& err) { soil_column_step(s, err); }

void mainloop_chan_source_term(main_var_struct& s, err_struct& err) {
  channel_source_term_step(s, err);
}

void mainloop_chan_transport(main_var_struct& s, err_struct& err) {
  channel_transport_step(s, err);
}

void mainloop_do_xwin_graphics(main_var_struct&, err_struct&) {}
