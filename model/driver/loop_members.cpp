/*
 * Binds the object's own data to free functions that carry the same names as the members. Each
 * call goes straight through with the shared run state, and where a step needs more, with the
 * error record, work areas or time series that the object keeps between calls. The leading :: is
 * essential, because inside a member the bare name would find the member itself and not the
 * library function. The state pointer is dereferenced without a test, so it has to be set before
 * any of these members is called.
 */
#include "loop_steps.h"
#include "model_state.h"
#include "radar_rainfall.h"
#include "veska_sim.h"

// The time-loop members hand the run's records to the loop library's steps.

void veska_sim::mainloop_Do_Time_Step() { ::mainloop_Do_Time_Step(*state, err, days_in_month); }

void veska_sim::mainloop_do_win_graphics() { ::mainloop_do_win_graphics(*state, err); }

// The lambda lets the step start the analyzers for a given phase without knowing this class. It
// captures this, so it must not be kept beyond the life of the object.
void veska_sim::mainloop_read_rainfall() {
  ::mainloop_read_rainfall(*state, err, days_in_month,
                           [this](int64_t phase) { do_analyzers(phase); });
}

void veska_sim::mainloop_event_init() { ::mainloop_event_init(*state, err); }

void veska_sim::mainloop_distribute_rainfall() { ::mainloop_distribute_rainfall(*state, err); }

void veska_sim::mainloop_rain_to_overland() { ::mainloop_rain_to_overland(*state, err); }

void veska_sim::mainloop_ov_contam_pointsource() { ::mainloop_ov_contam_pointsource(*state, err); }

void veska_sim::mainloop_infiltrate() { ::mainloop_infiltrate(*state, err); }

// The weather record hmet belongs to the object, and mainloop_ET is handed the same one.
void veska_sim::mainloop_Read_HMET() {
  ::mainloop_Read_HMET(*state, err, hmet, days_in_month);
}

void veska_sim::mainloop_ET() { ::mainloop_ET(*state, err, hmet); }

void veska_sim::mainloop_GIPL() { ::mainloop_GIPL(*state, err); }

void veska_sim::mainloop_snowmelt() { ::mainloop_snowmelt(*state, err); }

void veska_sim::mainloop_snow_melt_to_ov() { ::mainloop_snow_melt_to_ov(*state, err); }

// The radar record is itself part of the state passed as the second argument, so both arguments
// reach the same data.
void veska_sim::SetupVESKADataForRadar() { ::SetupVESKADataForRadar(state->radar, *state); }

// The result is returned unchanged, so its meaning is set by the library function.
int64_t veska_sim::ReadRadarHeader(const char* file) {
  return ::ReadRadarHeader(state->radar, file, *state->rio, err);
}

void veska_sim::SetupRadarMapping(const char* file) {
  ::SetupRadarMapping(file, state->radar, state->mask, *state->rio, err);
}

// Unlike the header reader, this call is given no error record, so the caller should look at the
// returned number.
int64_t veska_sim::ReadRadarPrecip(const char* file) {
  return ::ReadRadarPrecip(file, state->radar, state->radar_mm, *state->rio);
}

void veska_sim::PutRadarPrecipToGrid() { ::PutRadarPrecipToGrid(state->radar); }

void veska_sim::mainloop_soil_moisture() { ::mainloop_soil_moisture(*state, err); }

void veska_sim::mainloop_sac_sma() { ::mainloop_sac_sma(*state, err); }

void veska_sim::mainloop_conceptual_groundwater() {
  ::mainloop_conceptual_groundwater(*state, err);
}

// The get() calls lend plain pointers while the object keeps ownership; an empty holder yields
// null. The groundwater step borrows the same time_series, and channel routing borrows both
// series.
void veska_sim::mainloop_ov_boundary() {
  ::mainloop_ov_boundary(*state, err, time_series.get(), elev_series.get());
}

void veska_sim::mainloop_ov_BMP() { ::mainloop_ov_BMP(*state, err); }

void veska_sim::mainloop_overland_routing() { ::mainloop_overland_routing(*state, err); }

void veska_sim::mainloop_drains() { ::mainloop_drains(*state, err); }

void veska_sim::mainloop_superlink_routing() {
  ::mainloop_superlink_routing(*state, err, superlink);
}

// The wells and the solver's work area are members, so they outlive the single step.
void veska_sim::mainloop_groundwater() {
  ::mainloop_groundwater(*state, err, wells, gw_solver_work, time_series.get());
}

void veska_sim::mainloop_overland_lakes() { ::mainloop_overland_lakes(*state, err); }

void veska_sim::mainloop_channel_routing() {
  ::mainloop_channel_routing(*state, err, chan_work, time_series.get(), elev_series.get());
}

void veska_sim::mainloop_channel_point_inputs() { ::mainloop_channel_point_inputs(*state, err); }

void veska_sim::mainloop_trap_hyd_peak() { ::mainloop_trap_hyd_peak(*state, err); }

void veska_sim::mainloop_screen_output() { ::mainloop_screen_output(*state, err); }

// Passes the same kind of analyzer callback as mainloop_read_rainfall, with the same limit on its
// lifetime.
void veska_sim::mainloop_check_end_of_event() {
  ::mainloop_check_end_of_event(*state, err, [this](int64_t phase) { do_analyzers(phase); });
}

void veska_sim::mainloop_event_over() { ::mainloop_event_over(*state, err, xsec_state); }

void veska_sim::mainloop_EoEv_Mass_Balance() { ::mainloop_EoEv_Mass_Balance(*state, err); }

void veska_sim::mainloop_soil_contaminant() { ::mainloop_soil_contaminant(*state, err); }

void veska_sim::mainloop_ov_sediment_contam() { ::mainloop_ov_sediment_contam(*state, err); }

void veska_sim::mainloop_ov_source_term() { ::mainloop_ov_source_term(*state, err); }

void veska_sim::mainloop_overland_transport() { ::mainloop_overland_transport(*state, err); }

void veska_sim::update_GAR_soil_moisture_in_layers() {
  ::update_GAR_soil_moisture_in_layers(*state);
}

void veska_sim::mainloop_chan_sediment_contam() { ::mainloop_chan_sediment_contam(*state, err); }

void veska_sim::mainloop_chan_source_term() { ::mainloop_chan_source_term(*state, err); }

void veska_sim::mainloop_chan_transport() { ::mainloop_chan_transport(*state, err); }

// The writer is passed by address, and since it is a member that pointer is never null.
void veska_sim::mainloop_hydrograph_output() {
  ::mainloop_hydrograph_output(*state, err, &lumo_writer);
}

void veska_sim::mainloop_do_xwin_graphics() { ::mainloop_do_xwin_graphics(*state, err); }

void veska_sim::mainloop_write_maps() { ::mainloop_write_maps(*state, err); }
