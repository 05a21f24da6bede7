#include "veska_sim.h"

// The constituent-transport and output members of the time loop are not built yet. Each does
// nothing, which is what the real members do while every option is off.

void veska_sim::mainloop_soil_contaminant() {}

void veska_sim::mainloop_ov_sediment_contam() {}

void veska_sim::mainloop_ov_source_term() {}

void veska_sim::mainloop_overland_transport() {}

void veska_sim::mainloop_chan_sediment_contam() {}

void veska_sim::mainloop_chan_source_term() {}

void veska_sim::mainloop_chan_transport() {}

void veska_sim::mainloop_hydrograph_output() {}

void veska_sim::mainloop_do_xwin_graphics() {}

void veska_sim::mainloop_write_maps() {}
