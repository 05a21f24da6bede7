#include "veska_sim.h"

// The clock, event and water-movement members of the time loop are not built yet. Each does
// nothing, which is what the real members do while every option is off.

void veska_sim::mainloop_Do_Time_Step() {}

void veska_sim::mainloop_do_win_graphics() {}

void veska_sim::mainloop_read_rainfall() {}

void veska_sim::mainloop_event_init() {}

void veska_sim::mainloop_distribute_rainfall() {}

void veska_sim::mainloop_rain_to_overland() {}

void veska_sim::mainloop_ov_contam_pointsource() {}

void veska_sim::mainloop_infiltrate() {}

void veska_sim::mainloop_Read_HMET() {}

void veska_sim::mainloop_ET() {}

void veska_sim::mainloop_GIPL() {}

void veska_sim::mainloop_snowmelt() {}

void veska_sim::mainloop_snow_melt_to_ov() {}

void veska_sim::mainloop_soil_moisture() {}

void veska_sim::mainloop_sac_sma() {}

void veska_sim::mainloop_conceptual_groundwater() {}

void veska_sim::mainloop_ov_boundary() {}

void veska_sim::mainloop_ov_BMP() {}

void veska_sim::mainloop_overland_routing() {}

void veska_sim::mainloop_drains() {}

void veska_sim::mainloop_superlink_routing() {}

void veska_sim::mainloop_groundwater() {}

void veska_sim::mainloop_overland_lakes() {}

void veska_sim::mainloop_channel_routing() {}

void veska_sim::mainloop_channel_point_inputs() {}

void veska_sim::mainloop_trap_hyd_peak() {}

void veska_sim::mainloop_screen_output() {}

void veska_sim::mainloop_check_end_of_event() {}

void veska_sim::mainloop_event_over() {}

void veska_sim::mainloop_EoEv_Mass_Balance() {}
