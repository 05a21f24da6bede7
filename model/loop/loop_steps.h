#pragma once

#include <cstdint>
#include <functional>

struct main_var_struct;
struct err_struct;
struct chan_route_work;
struct xsec_update_state;
class timeseries;
class lumo_write_data;
class elevseries;
class hmet_io;
class well_container;
struct gw_work;
struct river_exchange_args;
class superlinks;

// The time-loop members, each a step over the run's model state that reports through the run's
// error record.

// Clock, event and water movement.
// The clock rewrites February's entry of the simulation's month lengths (13 entries).
void mainloop_Do_Time_Step(main_var_struct& state, err_struct& err, int32_t* days_in_month);
void mainloop_do_win_graphics(main_var_struct& state, err_struct& err);
// `do_analyzers` runs the run's analyzers with the given phase when an event starts.
void mainloop_read_rainfall(main_var_struct& state, err_struct& err, int32_t* days_in_month,
                            const std::function<void(int64_t)>& do_analyzers);
void mainloop_event_init(main_var_struct& state, err_struct& err);
void mainloop_distribute_rainfall(main_var_struct& state, err_struct& err);
void mainloop_rain_to_overland(main_var_struct& state, err_struct& err);
void mainloop_ov_contam_pointsource(main_var_struct& state, err_struct& err);
void mainloop_infiltrate(main_var_struct& state, err_struct& err);
// The hourly weather of long-term runs reads through the run's reader; SAMSON records set
// February's entry of the month lengths.
void mainloop_Read_HMET(main_var_struct& state, err_struct& err, hmet_io& hmet,
                        int32_t* days_in_month);
void mainloop_ET(main_var_struct& state, err_struct& err, hmet_io& hmet);
void mainloop_GIPL(main_var_struct& state, err_struct& err);
void mainloop_snowmelt(main_var_struct& state, err_struct& err);
void mainloop_snow_melt_to_ov(main_var_struct& state, err_struct& err);
// Water reached a dry surface: overland, infiltration, constituent and soil-moisture clocks
// restart at the base step with the soil state re-initialised (the BMP clocks are not touched).
void restart_surface_clocks(main_var_struct& state, err_struct& err);
void mainloop_soil_moisture(main_var_struct& state, err_struct& err);
void mainloop_sac_sma(main_var_struct& state, err_struct& err);
void mainloop_conceptual_groundwater(main_var_struct& state, err_struct& err);
// `series` and `elev_series` are the run's time-series and elevation-series stores: the
// boundary values and the rating curves of structure cells, and the overland pumps.
void mainloop_ov_boundary(main_var_struct& state, err_struct& err, const timeseries* series,
                          const elevseries* elev_series);
void mainloop_ov_BMP(main_var_struct& state, err_struct& err);
void mainloop_overland_routing(main_var_struct& state, err_struct& err);
// Whether this pass writes the hydrograph lines.
bool hydrograph_pass(const main_var_struct& state);
// Whether the outlet discharge that the hydrograph reports is the mean since its previous line
// (the "ade" schemes without channel routing) rather than the discharge of the step.
bool outlet_reports_interval_mean(const main_var_struct& state);
void mainloop_drains(main_var_struct& state, err_struct& err);
void mainloop_superlink_routing(main_var_struct& state, err_struct& err, superlinks& network);
// `wells` are the run's pumping wells and `work` the run's solver storage; `series` the run's
// time-series store (null when the wells follow none).
void mainloop_groundwater(main_var_struct& state, err_struct& err, well_container& wells,
                          gw_work& work, const timeseries* series = nullptr);
// While channel routing is idle: the river-aquifer exchange of the groundwater step (dt in s);
// losing channels are updated here, a gaining node starts the channel routing.
void groundwater_stream_exchange(main_var_struct& state, err_struct& err, double dt);
// The record's channel, grid-stream and aquifer arrays as the river-aquifer exchange takes them.
river_exchange_args river_exchange_args_of(main_var_struct& state);
void mainloop_overland_lakes(main_var_struct& state, err_struct& err);
// `work` is the run's routing scratch, sized once and reused by every step; `series` and
// `elev_series` are the run's time-series and elevation-series stores, which hold the outlet
// depth series of a BOUND_TS run and the series of the structures and point sources.
void mainloop_channel_routing(main_var_struct& state, err_struct& err, chan_route_work& work,
                              const timeseries* series = nullptr,
                              const elevseries* elev_series = nullptr);
// The channel sediment sub-step of the channel step over `dt` seconds: the sediment lying on
// the stream cells enters the nodes (fines leave again with lateral outflow on overbank links),
// the sand and wash-load kernels move it, and the channel, outlet and lake books follow. A
// lateral volume that is not a number throws 400. `kernels` replaces the two kernels (tests).
struct channel_sediment_kernels {
  std::function<void(main_var_struct&, double)> sand;
  std::function<void(main_var_struct&, double)> wash;
};
void mainloop_channel_sediment(main_var_struct& state, err_struct& err, double dt);
void mainloop_channel_sediment(main_var_struct& state, err_struct& err, double dt,
                               const channel_sediment_kernels& kernels);
// Seconds the channel step routes: the clock difference, or chan_interval when it is 1e-6 days
// or less.
double channel_step_interval(const main_var_struct& state);
// The channel lakes' volumes exchanged since the last look (lake_in_dv, lake_out_dv) into the
// run and event totals, then cleared; `seen` also sets lake_exchange_seen when a lake moved.
void book_lake_exchange(main_var_struct& state, bool seen = false);
// The outlet depth of the stream head boundary (from its series at the clock when the run has
// one and `series` is given) into the outlet node of the last link.
void write_stream_head_bound(main_var_struct& state, const timeseries* series = nullptr);
// Between events of a long-term run: the next channel interval of a quiet channel, or the
// overland schedule with the channel asleep.
void long_term_channel_schedule(main_var_struct& state);
void mainloop_channel_point_inputs(main_var_struct& state, err_struct& err);
// The peak follows the outlet discharge the hydrograph reports.
void mainloop_trap_hyd_peak(main_var_struct& state, err_struct& err);
void mainloop_screen_output(main_var_struct& state, err_struct& err);
// `do_analyzers` runs the run's analyzers with the given phase when an event ends.
void mainloop_check_end_of_event(main_var_struct& state, err_struct& err,
                                 const std::function<void(int64_t)>& do_analyzers);
void mainloop_event_over(main_var_struct& state, err_struct& err, xsec_update_state& sections);
void mainloop_EoEv_Mass_Balance(main_var_struct& state, err_struct& err);

// Constituent transport and output.
void mainloop_soil_contaminant(main_var_struct& state, err_struct& err);
void mainloop_ov_sediment_contam(main_var_struct& state, err_struct& err);
void mainloop_ov_source_term(main_var_struct& state, err_struct& err);
void mainloop_overland_transport(main_var_struct& state, err_struct& err);
// Refreshes THETA of every cell and constituent soil layer for the nutrient soil exchange.
void update_GAR_soil_moisture_in_layers(main_var_struct& state);
void mainloop_chan_sediment_contam(main_var_struct& state, err_struct& err);
void mainloop_chan_source_term(main_var_struct& state, err_struct& err);
void mainloop_chan_transport(main_var_struct& state, err_struct& err);
// `lumo` is the run's LUMO exchange writer (null: no LUMO lines).
void mainloop_hydrograph_output(main_var_struct& state, err_struct& err,
                                lumo_write_data* lumo = nullptr);
void mainloop_do_xwin_graphics(main_var_struct& state, err_struct& err);
void mainloop_write_maps(main_var_struct& state, err_struct& err);
