#include "loop_steps.h"

// The constituent-transport and output members of the time loop are not built yet. Each does
// nothing, which is what the real members do while every option is off.

void mainloop_soil_contaminant(main_var_struct&, err_struct&) {}

void mainloop_ov_sediment_contam(main_var_struct&, err_struct&) {}

void mainloop_ov_source_term(main_var_struct&, err_struct&) {}

void mainloop_overland_transport(main_var_struct&, err_struct&) {}

void mainloop_chan_sediment_contam(main_var_struct&, err_struct&) {}

void mainloop_chan_source_term(main_var_struct&, err_struct&) {}

void mainloop_chan_transport(main_var_struct&, err_struct&) {}

void mainloop_do_xwin_graphics(main_var_struct&, err_struct&) {}
