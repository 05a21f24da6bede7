/*
 * Prints the text report of one simulated event to the summary stream, using volumes, dates and
 * switches already held in the state record. The entry point at the end calls one helper per
 * section in printed order; the helpers share only the stream and the state, and none hands a
 * result to the next. Opening stores come first, then the volumes moved, then the closing stores
 * and the balance, so the report reads as a water budget. Water figures are not recomputed beyond
 * small sums, sign changes and conversions to percent, so they must be final before the call.
 * Constituent and sediment sections are passed on to their own report functions.
 */
#include "event_report.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "balance_error.h"
#include "c_format.h"
#include "constituent_report.h"
#include "model_state.h"
#include "sediment_summaries.h"

namespace {

// The station name is the leading run of capitals of the station text.
std::string station_name(const std::string& text) {
  // Copying stops at the first character outside A to Z, so "ABC 12" gives "ABC". A text that is
  // empty, or that starts with a blank, a digit or a small letter, gives an empty name.
  std::string name;
  for (const char c : text) {
    // The length is tested before the append, so the name never grows beyond 215 characters.
    if (c < 'A' || c > 'Z' || name.size() >= 215) break;
    name += c;
  }
  return name;
}

// Reports of a long-term run follow one another in the same stream, so a rule of 78 dashes goes
// before each one from event 2 on. A single-event run and the first event print nothing here.
void separator(FILE* out, const main_var_struct& s) {
  if (s.long_term == 0 || s.event_number <= 1) return;
  c_fprintf(out, "\n\n");
  // A std::string goes straight to %s here and in the station line, which C's own fprintf does not
  // accept, so c_fprintf cannot simply be replaced by it.
  c_fprintf(out, "%s\n", std::string(78, '-'));
}

// There are two forms of heading. A single-event run gets its title and start date and leaves
// early; a long-term run also gets the event number, Julian start and end, the span of the weather
// data and the evaporation and soil moisture options.
void title_block(FILE* out, const main_var_struct& s) {
  // A uniform-rain event starts at its first rain; a precipitation-file event at its block.
  const bool uniform = s.uniform_rain != 0;
  // The five date parts all hang on the same flag, so the printed date never mixes the first rain
  // with the precipitation block. A new part, such as seconds, has to follow the same choice.
  const int64_t year = uniform ? s.first_rain_date.year : s.event_year;
  const int64_t month = uniform ? s.first_rain_date.month : s.event_month;
  const int64_t day = uniform ? s.first_rain_date.day : s.event_day;
  const int64_t hour = uniform ? s.first_rain_date.hour : s.event_hour;
  const int64_t minute = uniform ? s.first_rain_date.minute : s.event_minute;
  if (s.long_term == 0) {
    c_fprintf(out, "         VESKA EVENT RUNOFF SIMULATION SUMMARY\n");
    c_fprintf(out, "            Event began on %2.2d/%2.2d/%4.4d at %2.2d:%2.2d\n", month, day,
              year, hour, minute);
    // Everything below concerns long-term runs only: the hydrometeorological record, its repaired
    // points and the evapotranspiration methods.
    return;
  }
  c_fprintf(out, "       VESKA LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT %ld\n", s.event_number);
  c_fprintf(out, "Event began on strict Julian date:                    %16.8lf\n",
            s.event_start_julian);
  // The end of the event is the model clock at the moment of the call, not a stored event end, so
  // the report must be written before the clock moves on.
  c_fprintf(out, "Event ended on strict Julian date:                    %16.8lf\n", s.current_time);
  c_fprintf(out, "Event began on %2.2ld/%2.2ld/%4.4ld at %2.2ld:%2.2ld  GMT %3.1f hours.\n\n",
            month, day, year, hour, minute, s.gmt_offset);
  if (s.hmet_samson != 0) {
    c_fprintf(out, "VESKA used NCDC/SAMSON hydrometeorological data from the %s station\n",
              station_name(s.hmet_station_text));
  }
  if (s.hmet_surfaways != 0) {
    c_fprintf(out, "VESKA used NCDC/Surface Airways hydrometeorological data.\n");
  }
  c_fprintf(out, "Hydrometeorology data began on: %2.2d/%2.2d/%4d at %2d:00\n", s.hmet_first_month,
            s.hmet_first_day, s.hmet_first_year, s.hmet_first_hour);
  c_fprintf(out, "and ended on:                   %2.2d/%2.2d/%4d at %2d:00\n", s.hmet_end_month,
            s.hmet_end_day, s.hmet_end_year, s.hmet_end_hour);
  c_fprintf(out, "The following number of hydromet. data points were repaired:%ld\n",
            s.hmet_missing_count);
  if (s.et_calc_penman != 0) c_fprintf(out, "Penman-Montieth evapotranspiration was calculated.\n");
  if (s.et_calc_deardorff != 0) c_fprintf(out, "Deardorff bare-soil evaporation was calculated.\n");
  if (s.sacramento != 0) c_fprintf(out, "Sacramento soil moisture accounting was used.\n");
  c_fprintf(out, "\n");
}

// Uniform rain gets a complete sentence of its own. Otherwise the sentence is put together from
// two parts: the data source, printed without a line end, and the interpolation method, which
// closes the line. Raingages with Thiessen polygons give "With raingage data using Thiessen
// polygon interpolation.", so the source has to be printed first.
void rainfall_description(FILE* out, const main_var_struct& s) {
  if (s.uniform_rain != 0) {
    c_fprintf(out, "   With uniform rainfall of %6.1lf mm/h for %6.1lf minutes.\n\n",
              s.rain_intensity, s.rain_duration);
  }
  if (s.rain_from_file != 0) c_fprintf(out, "With raingage data ");
  if (s.radar_event != 0) c_fprintf(out, "With radar-rainfall estimates ");
  if (s.rain_inv_distance != 0) c_fprintf(out, "using inverse-distance squared interpolation.\n\n");
  if (s.rain_thiessen != 0) c_fprintf(out, "using Thiessen polygon interpolation.\n\n");
}

// Gives the units, time step, rain timing and peak flow of the event. The units line only tells
// how the input was treated; no value is converted here.
void run_facts(FILE* out, const main_var_struct& s) {
  if (s.units == 0) {
    c_fprintf(out, "elevation and gridsize are in meters\n");
  } else {
    c_fprintf(out, "elevation and gridsize were converted from feet to meters\n");
  }
  c_fprintf(out, "timestep                                   %5.1lf seconds\n", s.time_step);
  if (s.long_term != 0) {
    // Soil water content is held as a fraction, so 0.25 prints as 25.00 percent. The closing
    // content in the balance section is scaled in the same way.
    c_fprintf(out, "initial basin-averaged soil water content: %5.2lf percent\n",
              100.0 * s.soil_water_start_avg);
  }
  // The cast gives the count the integer type that the %ld conversion stands for.
  c_fprintf(out, "number of timesteps with rain:             %ld\n",
            static_cast<int64_t>(s.rain_step_total));
  // The time step is in seconds and the stored time in minutes, so the step is divided by 60
  // before it is taken off. With 30-second steps and a stored time of 10.0, the line prints 9.50.
  c_fprintf(out, "elapsed time when rain began:              %5.2lf\n \n",
            s.first_rain_minutes - s.time_step / 60.0);
  // The time and date of the peak mean something only if water flowed at all. With a peak of 0
  // both lines are left out, while the discharge line below is still printed as 0.0000.
  if (s.event_peak_q > 0.0) {
    c_fprintf(out, "peak occured on strict Julian date:       %16.8lf\n", s.peak_time);
    const date& p = s.peak_date;
    c_fprintf(out, "date/time of peak discharge:              %ld/%ld/%ld  %ld:%2.2d:%2.2d\n",
              p.month, p.day, p.year, p.hour, p.minute, p.second);
  }
  c_fprintf(out, "Event peak discharge (cubic meters per second):  %12.4lf\n\n", s.event_peak_q);
}

// These are the opening stores of the budget; final_volumes_and_balance prints the closing ones.
// Lakes, channels and sub-surface drains appear only when they are simulated, whereas overland,
// snow and melt water are printed even when they are 0.
void initial_volumes(FILE* out, const main_var_struct& s) {
  c_fprintf(out, "Note: all volumes in cubic meters.\n");
  if (s.chan_lakes != 0) {
    c_fprintf(out, "initial volume in lakes               %16.1lf\n", s.lake_volume_start);
  }
  c_fprintf(out, "initial volume of overland flow:      %16.1lf\n", s.ov_volume_start);
  if (s.chan_explicit == 1) {
    c_fprintf(out, "initial volume in channels:           %16.1lf\n", s.chan_volume_start);
  }
  if (s.storm_sewer == 1) {
    c_fprintf(out, "initial volume in sub-surface drains: %16.1lf\n \n", s.sewer_report_volume);
  }
  c_fprintf(out, "initial liquid-equiv. volume of snow: %16.1lf\n \n", s.snow_volume_start);
  c_fprintf(out, "volume of melt water:                 %16.1lf\n \n", s.melt_volume_start);
}

// Lists the volumes moved during the event, which link the opening stores to the closing ones.
// Lines for optional processes depend on their switches, so a missing line means that the process
// did not apply, while a printed 0.0 means that it applied and moved nothing.
void event_fluxes(FILE* out, const main_var_struct& s) {
  // The rain volume counts only what reached the grid, so the part held by the canopy is added
  // back to give the gross rainfall. With 950 on the grid and 50 intercepted this prints 1000, and
  // the next line shows the 50 by itself.
  c_fprintf(out, "volume of rainfall to overland:      %16.1lf\n",
            s.event_interception_volume + s.rain_volume);
  c_fprintf(out, "volume of interception:              %16.1lf\n", s.event_interception_volume);
  if (s.sacramento != 0) {
    c_fprintf(out, "volume of base flow from Sacramento:   %16.1lf\n", s.event_sac_baseflow_volume);
    c_fprintf(out, "volume of subsurface at event start:   %16.1lf\n", s.sac_storage_start);
    c_fprintf(out, "volume of subsurface at event end:     %16.1lf\n", s.sac_storage_volume);
    c_fprintf(out, "volume of et removed water:            %16.1lf\n", s.event_et_removed_volume);
    c_fprintf(out, "volume of infil water SAC recieves:    %16.1lf\n", s.event_sac_infil_volume);
  }
  c_fprintf(out, "volume of direct evaporation:        %16.1lf\n", s.event_et_removed_volume);
  c_fprintf(out, "volume of infiltrated water:         %16.1lf\n", s.event_infil_volume);
  c_fprintf(out, "volume of water exfiltrated:         %16.1lf\n", s.event_exfiltration_volume);
  c_fprintf(out, "volume of discharge:                 %16.1lf\n", s.event_discharge_volume);
  // Recharge is printed here for the redistribution and multi-layer methods. For a Richards run,
  // richards_summary prints the same field, and groundwater_summary prints it once more when
  // groundwater is simulated.
  if (s.inf_redistribution != 0 || s.inf_multi_layer != 0) {
    c_fprintf(out, "volume of groundwater recharge:      %16.1lf\n", s.event_bottom_flux_volume);
  }
  // Every channel and lake line below needs this flag as well as its own switch, so a run without
  // explicit channel routing lists no lake exchanges here even if lakes are switched on.
  const bool channels = s.chan_explicit == 1;
  if (channels) {
    c_fprintf(out, "net volume of lateral inflow:        %16.1lf\n", s.event_chan_lateral_volume);
    c_fprintf(out, "lateral flow into channel            %16.1lf\n", s.event_chan_lat_in);
    // The sign is turned for printing, so a stored -12.5 appears as an outflow of 12.5. The inflow
    // above it is printed as stored.
    c_fprintf(out, "lateral flow out of channel          %16.1lf\n", -s.event_chan_lat_out);
  }
  // With the Sacramento model, base flow has its own line above, and the exchange between stream
  // and groundwater is left out even if stream loss is on.
  if (channels && s.stream_loss != 0 && s.sacramento == 0) {
    c_fprintf(out, "volume of gw to chan:                %16.1lf\n", s.event_gw_to_chan_volume);
    c_fprintf(out, "volume of water from chan to gw:     %16.1lf\n", s.event_chan_to_gw_volume);
  }
  if (channels && s.chan_lakes != 0) {
    c_fprintf(out, "volume precip to lake:               %16.1lf\n", s.event_lake_rain_volume);
    c_fprintf(out, "volume overland to lake:             %16.1lf\n", s.event_lake_in);
    c_fprintf(out, "volume overland from lake:           %16.1lf\n", s.event_lake_out);
    // Exchange between lakes and groundwater needs a switch of its own in addition to the lake
    // switch.
    if (s.m_lake != 0) {
      c_fprintf(out, "volume of gw to lakes:               %16.1lf\n", s.event_gw_to_lake_volume);
      c_fprintf(out, "volume of water from lakes to gw:    %16.1lf\n", s.event_lake_to_gw_volume);
    }
  }
  if (channels) {
    c_fprintf(out, "volume of stream point sources:      %16.1lf\n", s.event_chan_point_volume);
    c_fprintf(out, "volume of stream point sinks:        %16.1lf\n", s.event_chan_src_out);
    c_fprintf(out, "volume of lake point sources:        %16.1lf\n", s.event_chan_src_in);
    c_fprintf(out, "volume of lake point sinks:          %16.1lf\n", s.event_chan_src_loss);
    c_fprintf(out, "volume of lake evaporation:          %16.1lf\n", s.event_lake_evap);
  }
  // Total evaporation is a separate quantity from the direct evaporation above, and is listed only
  // for long-term runs that use Richards' equation.
  if (s.long_term != 0 && s.inf_richards != 0) {
    c_fprintf(out, "volume of total evaporation:         %16.1lf\n", s.event_et_volume);
  }
  c_fprintf(out, "volume from overland point sources:  %16.1lf\n", s.event_point_source_volume);
}

// Covers water crossing the edges of the overland grid, the BMPs and the two drain networks,
// superlink and non-superlink. The networks have separate switches and may both be on, in which
// case the flow between them appears in both blocks.
void boundary_and_structure_volumes(FILE* out, const main_var_struct& s) {
  // Depth or stage input alone brings up just the two specified-head lines. The slope and
  // discharge lines need the overland boundary switch itself.
  const bool xy_input = s.xy_ov_depth_input != 0 || s.xy_ov_stage_input != 0;
  if (s.ov_boundary != 0 || xy_input) {
    c_fprintf(out, "\n");
    c_fprintf(out, "Volume to specified head (out):      %16.1lf\n", s.event_ov_bdy_head_out);
    c_fprintf(out, "Volume from specified head (in):     %16.1lf\n", s.event_ov_bdy_head_in);
    if (s.ov_boundary != 0) {
      c_fprintf(out, "Volume to specified slope (out):     %16.1lf\n", s.event_ov_bdy_slope_out);
      c_fprintf(out, "Volume from specified discharge (in):%16.1lf\n", s.event_ov_bdy_q_in);
      c_fprintf(out, "Volume to specified discharge (out): %16.1lf\n", s.event_ov_bdy_q_out);
      c_fprintf(out, "Volume of specified discharge unmet: %16.1lf\n", s.event_ov_bdy_q_unmet);
    }
    c_fprintf(out, "\n");
  }
  if (s.ov_BMP != 0) {
    c_fprintf(out, "\n");
    c_fprintf(out, "Volume of precip to the BMPs:        %16.1lf\n", s.event_bmp_out_1);
    c_fprintf(out, "Volume to BMPs from overland:        %16.1lf\n", s.event_bmp_out_2);
    c_fprintf(out, "Volume from BMPs to overland:        %16.1lf\n", s.event_bmp_in);
    // The BMP record can be absent while the switch is on, so the pointer is tested before it is
    // read and 0 is printed instead. The drain record is handled likewise below.
    c_fprintf(out, "Volume from BMPs to groundwater:     %16.1lf\n",
              s.bmp != nullptr ? s.bmp->event_to_gw : 0.0);
  }
  const bool channels = s.chan_explicit != 0;
  if (s.storm_sewer != 0) {
    c_fprintf(out, "overland inputs to superlink:        %16.1lf\n", s.ov_to_sl_event);
    c_fprintf(out, "volume of superlink to overland:     %16.1lf\n", s.sl_to_ov_event);
    if (channels) {
      c_fprintf(out, "volume of superlink to channels:     %16.1lf\n", s.sl_to_chan_event);
    }
    if (s.tile_drains != 0) {
      c_fprintf(out, "volume of gw to SL tile drains:      %16.1lf\n", s.gw_to_sl_tile_event);
    }
    if (s.storm_drain != 0) {
      // This is the same figure that the non-superlink block prints again when both networks run,
      // once as a gain of the superlink and once as a loss of the drains. It must not be counted
      // twice when the lines are added up.
      c_fprintf(out, "volume from non-SL drains:           %16.1lf\n",
                s.drain != nullptr ? s.drain->drain_to_sl_event : 0.0);
    }
  }
  if (s.storm_drain != 0) {
    // The event's own exchanges, the terms its balance sums: event_drain_ov_in holds the
    // network's deliveries, not what its inlets took from the grid.
    const drain_var_struct* d = s.drain.get();
    c_fprintf(out, "overland inputs to non-SL drains:    %16.1lf\n", s.event_drain_out);
    c_fprintf(out, "volume of non-SL drains to overland: %16.1lf\n",
              d != nullptr ? d->drain_to_ov_event : 0.0);
    if (channels) {
      c_fprintf(out, "volume of non-SL drains to channels: %16.1lf\n",
                d != nullptr ? d->drain_to_chan_event : 0.0);
    }
    // The leaky-pipe switch is kept inside the drain record, so the pointer must be tested first
    // in the same condition. Without a record the line is dropped rather than printed as 0.
    if (s.drain != nullptr && s.drain->leaky_pipes != 0) {
      c_fprintf(out, "volume of gw to non-SL tile drains:  %16.1lf\n", s.drain->gw_to_tile_event);
    }
    if (s.storm_sewer != 0) {
      c_fprintf(out, "volume of non-SL drains to superlink:%16.1lf\n",
                d != nullptr ? d->drain_to_sl_event : 0.0);
    }
  }
  c_fprintf(out, "\n");
}

// Prints the closing stores, then the conservation error and the two totals of the balance. The
// error was worked out before the call, so changing which stores are printed here does not change
// it.
void final_volumes_and_balance(FILE* out, const main_var_struct& s) {
  if (s.chan_lakes != 0) {
    c_fprintf(out, "volume remaining in lakes            %16.1lf\n", s.lake_volume_end);
  }
  c_fprintf(out, "volume remaining on surface:         %16.1lf\n", s.ov_volume);
  if (s.chan_explicit == 1) {
    c_fprintf(out, "final volume in channels (cu. m):    %16.1lf\n", s.chan_volume);
  }
  if (s.storm_sewer != 0) {
    c_fprintf(out, "volume remaining in drains:          %16.1lf\n", s.sewer_volume_final);
  }
  c_fprintf(out, "final volume of snow (cu. m):        %16.1lf\n \n", s.snow_volume_end);
  c_fprintf(out, "final volume of melt water (cu. m):  %16.1lf\n \n", s.melt_volume_end);
  // Snow still lying at the end is water that has not yet run off, so a non-zero store is pointed
  // out to the reader.
  if (s.snow_volume_end > 0.0) {
    c_fprintf(out, "********WARNING - YOU HAVE SNOW ACCUMULATION !!!!!!!!!!!!!!!!\n");
  }
  // This is a fraction, so 0.0025 prints as 0.250000 percent. The function warnings reads the same
  // field and scales it in the same way.
  const double error = s.event_balance_fraction;
  c_fprintf(out, "mass conservation error:                         %9.6lf percent\n",
            100.0 * error);
  if (error < 0.0 && error != -1.0) {
    c_fprintf(out, "Note: negative mass conservation error indicates mass was gained.\n");
  } else {
    c_fprintf(out, "Note: positive mass conservation error indicates mass was created.\n");
  }
  c_fprintf(out, "Mass input + original mass:           %16.6lf m3\n", s.event_water_in);
  c_fprintf(out, "Mass output + final mass:             %16.6lf m3\n", s.event_water_out);
  c_fprintf(out, "mass cleanup error from overland:     %16.6lf m3\n", s.event_ov_cleanup_volume);
  c_fprintf(out, "\n");
  if (s.long_term != 0) {
    c_fprintf(out, "final basin-averaged soil water content: %5.2lf percent\n",
              100.0 * s.soil_water_end_avg);
  }
  // Also after an event in which nothing moved, whose error is 0 rather than -1.
  if (s.event_water_in <= kNoBalanceWater) c_fprintf(out, "Note: no rainfall was input.\n");
}

// A budget of the soil columns alone: the water at the start, net infiltration, recharge, exchange
// with groundwater and the water at the end, followed by an error separate from that of the whole
// event.
void richards_summary(FILE* out, const main_var_struct& s) {
  c_fprintf(out, "\n \n Richard's EQ. Computations \n \n");
  c_fprintf(out, "Initial volume in soils (cu. m.):                            %16.1lf\n",
            s.soil_volume_start);
  c_fprintf(out, "net vol infiltrated to soil (cu. m.):                        %16.1lf\n",
            s.event_net_infil_volume);
  c_fprintf(out, "vol groundwater recharge (cu. m):                            %16.1lf\n",
            s.event_bottom_flux_volume);
  c_fprintf(out, "vol exchanged with groundwater for domain changes (cu. m):   %16.1lf\n",
            s.event_gw_to_unsat_volume);
  c_fprintf(out, "Final volume in soils (cu. m.):                              %16.1lf\n",
            s.soil_volume_end);
  // This error is already in percent and is printed as it stands, unlike the event's balance
  // fraction, which is multiplied by 100 first.
  c_fprintf(out, "Richard equation mass balance error         %5.4lf percent\n",
            s.richards_balance_error);
  // Comparing the starting and closing cell counts shows how far the soil domain changed during
  // the event, the change to which the exchange volume above belongs.
  c_fprintf(out, "Number of cells at start of event   %12ld\n", s.soil_cell_count_start);
  c_fprintf(out, "\n");
  c_fprintf(out, "Number of cells at end of event     %12ld\n", s.soil_cell_count_end);
  c_fprintf(out, "net volume of infiltration is infiltration minus evaporation\n");
}

// Shows the exchanges from the groundwater side, so several figures repeat those of the flux and
// Richards sections. They are the same fields and not further volumes.
void groundwater_summary(FILE* out, const main_var_struct& s) {
  c_fprintf(out, "\n \n GROUNDWATER CALCULATION SUMMARIES FOR EVENT \n \n");
  c_fprintf(out, "volume of water directly to surface from groundwater (cu. m): %16.1lf\n",
            s.event_exfiltration_volume);
  // The three exfiltration lines cover different spans: the event's own volume, the value held at
  // its start and the total for the run. They are not parts of one sum.
  c_fprintf(out, "beginning vol of water exfiltrated this event (cu. m):        %16.1lf\n",
            s.exfiltration_start);
  c_fprintf(out, "total vol of water exfiltrated this run (cu. m):              %16.1lf\n",
            s.exfiltration_volume);
  c_fprintf(out, "vol from gw to unsat this event, w/o recharge (cu. m):        %16.1lf\n",
            s.event_gw_to_unsat_volume);
  c_fprintf(out, "vol groundwater recharge (cu. m):                             %16.1lf\n",
            s.event_bottom_flux_volume);
  if (s.chan_explicit != 0) {
    c_fprintf(out, "vol from gw to chan  this event (cu. m):                      %16.1lf\n",
              s.event_gw_to_chan_volume);
    c_fprintf(out, "vol from chan to gw  this event (cu. m):                      %16.1lf\n",
              s.event_chan_to_gw_volume);
    if (s.chan_lakes != 0) {
      c_fprintf(out, "vol from gw to lakes this event (cu. m):                      %16.1lf\n",
                s.event_gw_to_lake_volume);
      c_fprintf(out, "vol from lakes to gw this event (cu. m):                      %16.1lf\n",
                s.event_lake_to_gw_volume);
    }
  }
  if (s.storm_sewer != 0) {
    c_fprintf(out, "vol gw to tile dtrains (cu. m):                               %16.1lf\n",
              s.gw_to_sl_tile_event);
  }
  if (s.xy_gw_input != 0) {
    c_fprintf(out, "vol gain for gw from XY boundaries:                           %16.1lf\n",
              s.event_xy_gw_gain);
    c_fprintf(out, "vol loss for gw from XY boundaries:                           %16.1lf\n",
              s.event_xy_gw_loss);
  }
}

// The two switches are independent: a run with both prints the soil budget before the groundwater
// one, and a run with neither prints nothing.
void richards_and_groundwater_summaries(FILE* out, const main_var_struct& s) {
  if (s.inf_richards != 0) richards_summary(out, s);
  if (s.gw_simulation != 0) groundwater_summary(out, s);
}

// This is the one section that receives the state as non-const, which is why run_report cannot
// take it as const either. The sections after it read the state as this call leaves it.
void constituent_balances(FILE* out, main_var_struct& s) {
  write_event_constituent_balances(out, s);
}
void sediment_summaries(FILE* out, const main_var_struct& s) { write_event_sediment_report(out, s); }

// Lines printed when their condition holds, in order.
struct conditional_line {
  // Conditions are evaluated while the list is being built, before any line is printed. Each must
  // therefore be valid to read on every run, including runs where its process is off.
  bool when;
  // The text carries its own line end and may hold two lines. The pointer is not owned; the lists
  // in this code point it at string literals.
  const char* text;
};

// The text is passed as an argument to "%s" and not as the format, so a percent sign in it would
// be printed as it is. If no condition holds, nothing is printed.
void lines_of(FILE* out, std::initializer_list<conditional_line> lines) {
  for (const conditional_line& line : lines) {
    if (line.when) c_fprintf(out, "%s", line.text);
  }
}

// The count and the texts are tested separately, and the count serves only to decide on "No
// Warnings." A new warning must raise the count as well, or that line would be printed right after
// its text.
void warnings(FILE* out, const main_var_struct& s) {
  const double error_percent = 100.0 * s.event_balance_fraction;
  // The absolute value makes a gain and a loss of water count alike. A fraction of 0.0125 or
  // -0.0125 is 1.25 percent in size and raises the warning, while exactly 1 percent does not.
  const bool high_error = std::fabs(error_percent) > 1.0;
  int64_t count = 0;
  if (s.xsec_table_exceeded != 0) ++count;
  // Against the rain that reached the grid, not the part the canopy held; no text of its own.
  if (s.ov_volume > 0.05 * s.rain_volume) ++count;
  if (high_error) ++count;
  c_fprintf(out, "THE FOLLOWING WARNINGS ARE GIVEN:\n");
  if (high_error) {
    c_fprintf(out, " !!!!!!!!!!!!!!!!!!!!!!!!!!!!!WARNING!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
    c_fprintf(out, " Mass conservation error is larger than typical values (<1 percent).\n");
    c_fprintf(out, " This indicates a problem with your data set, or that you are using the model\n");
    c_fprintf(out, " to simulate an extreme event which violates one or more assumptions made\n");
    c_fprintf(out, " in the development of VESKA.  You should first check for errors in the\n");
    c_fprintf(out, " channel inputs, including cross-sectional data.  A decrease in the model\n");
    c_fprintf(out, " time step may also help alleviate this problem.\n\n");
    // The high balance error is also sent to standard output, so it shows up during the run and
    // not just in the file. The other warning text goes to the summary only.
    c_printf(" !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!WARNING!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
    c_printf(" Mass conservation error is high for this event! %10.6lf percent. \n", error_percent);
    c_printf("Check the Summary File (*.sum) for more detail. \n \n");
  }
  if (s.xsec_table_exceeded != 0) {
    c_fprintf(out, "-Depths exceeded the range of look-up table X-section data.\n");
    c_fprintf(out, " This is usually a source of error, particularly near hydrograph peaks.\n");
  }
  if (count == 0) c_fprintf(out, "No Warnings.\n");
}

// Describes the run by its switches in four lists: inputs, processes, maps and time-series files.
// It opens and writes none of those maps or files, so a new output needs its line added here by
// hand.
void run_description(FILE* out, const main_var_struct& s) {
  const master_table_flags& tables = s.mtable_flags;
  // Flags of the mapping tables count only when a mapping table is in use; without one they are
  // ignored in the lists below.
  const bool table = s.mapping_table != 0;
  c_fprintf(out, "\n THE FOLLOWING INPUTS WERE READ:\n");
  c_fprintf(out, "A VUL Project File was used.\n");
  lines_of(out, {{s.float_maps_read != 0, "Floating point GRASS maps were read.\n"},
                 {s.in_hyd_location != 0,
                  "Locations where discharge hydrographs are to be written.\n"},
                 {s.in_gwflux_location != 0, "Point stream/groundwater fluxes were written.\n"},
                 {s.in_celldepdis_location != 0, "cell depth, discharge were written.\n"}});

  // The backwater initialisation, APFA sections and uniform initial moisture are never run,
  // and Preissmann slots belong to the implicit routing this model refuses.
  c_fprintf(out, "\n THE FOLLOWING PROCESSES WERE SIMULATED:\n");
  // Uniform values take precedence over table values. A roughness table combined with a uniform
  // Manning value lists only the uniform roughness, and the two retention lines exclude each other
  // because the varied one requires both uniform settings to be 0.
  lines_of(out,
           {{s.chan_explicit != 0, "Explicit diffusive-wave channel routing.\n"},
            {s.chan_drain_routing != 0,
             "This was a channel initialation run using the DRAIN method.\n"},
            {s.ntables > 0, "Look-up table data were read.\n"},
            {s.interception_coeff != 0, "Interception losses.\n"},
            {s.roughness != 0 || (table && tables.roughness != 0 && s.manning_n == 0),
             "Distributed overland roughness.\n"},
            {s.manning_n != 0, "Uniform overland roughness.\n"},
            {s.moisture != 0 || (table && tables.ga_soil_moisture != 0),
             "Distributed initial soil moisture.\n"},
            {s.chan_lakes != 0, "Lakes were simulated.\n"},
            {table && tables.retention != 0 && s.retention == 0 && s.reten_depth == 0,
             "Spatially varied retention.\n"},
            {s.retention != 0 || s.reten_depth != 0, "Uniform retention depth.\n"},
            {s.inf_redistribution != 0, "Infiltration with redistribution.\n"},
            {s.inf_green_ampt != 0, "Green & Ampt infiltration.\n"},
            {s.inf_richards != 0, "Infiltration by Richards Eq.\n"},
            {s.inf_multi_layer != 0, "G&A Infiltration through layered soils.\n"},
            {s.soil_erosion != 0, "Overland soil erosion.\n"},
            {s.channel_sediment != 0,
             "Sediment transport in channels using Yang's eqn. for sand.\n"},
            {s.sacramento != 0,
             "Base flow using the Sacramento Soil Moisture Accounting Model.\n"}});

  const int64_t map_type = s.job.map_type;
  // The infiltration-rate map is listed only if one of these four methods ran, since its output
  // switch alone does not show that there was a rate to map.
  const bool infiltration = s.inf_green_ampt != 0 || s.inf_redistribution != 0 ||
                            s.inf_richards != 0 || s.inf_multi_layer != 0;
  c_fprintf(out, "\n THE FOLLOWING OUTPUT MAPS WERE WRITTEN EVERY %ld TIMESTEP(S):\n",
            s.map_interval_steps);
  lines_of(out,
           {{map_type == 0, "Floating point GRASS output maps were written.\n"},
            {s.inf_redistribution != 0,
             "Soil surface moisture maps were output.\nInfiltration rate maps were output.\n"},
            {map_type == 1 || map_type == 2 || map_type == 4, "ASCII VUL maps of:\n"},
            {map_type == 2, "BINARY VUL maps of:\n"},
            {s.depth != 0, "     overland flow depth.\n"},
            {s.discharge != 0, "     discharge.\n"},
            {s.cum_discharge_map != 0, "     cummulative overland discharge.\n"},
            {s.overland_chan_discharge != 0,
             "     channel discharge on overland discharge maps\n"},
            {s.dis_rain != 0, "     distributed rainfall rate.\n"},
            {s.inf_depth != 0, "     distributed infiltration depth.\n"},
            {s.rate_of_infil != 0 && infiltration, "     distributed infiltration rate.\n"},
            {s.surf_moist != 0, "     distributed surface moisture.\n"},
            {s.gw_recharge_cum != 0, "     groundwater recharge cumulative.\n"},
            {s.gw_recharge_inc != 0, "     groundwater recharge incremental.\n"},
            {s.chan_depth_map != 0, "     channel depth.\n"},
            {s.sed_flags.net_sed_volume != 0, "     net volume of erosion/deposition.\n"},
            {s.sed_flags.vol_sed_susp != 0, "     suspended sediment volume.\n"},
            {s.sed_flags.max_sed_flux != 0, "     sediment flux.\n"},
            {s.chan_sed_flux_map != 0, "      channel sediment flux.\n"}});

  // These files have their own interval, separate from that of the maps. The outlet hydrograph has
  // no switch and is listed for every run.
  c_fprintf(out, "\n THE FOLLOWING ASCII OUTPUT FILES WERE WRITTEN TO EVERY %ld TIMESTEP(S):\n",
            s.hyd_interval_steps);
  c_fprintf(out, "     hydrograph at the catchment outlet.\n");
  lines_of(out, {{s.in_hyd_location != 0, "     hydrographs at selected locations.\n"},
                 {s.soil_erosion != 0, "     sediment outflow at the catchment outlet.\n"},
                 {s.sed_locations != 0, "     sediment hydrographs at selected locations.\n"},
                 {s.superlink_junc_flow != 0, "Flows to/from selected superjunctions.\n"},
                 {s.superlink_node_flow != 0, "Flows to/from selected superlink nodes.\n"},
                 {s.in_gwflux_location != 0, "Stream/groundwater exchange fluxes.\n"}});
}

// The warnings go first so that they stand ahead of the long lists of settings.
void warnings_and_run_description(FILE* out, const main_var_struct& s) {
  warnings(out, s);
  run_description(out, s);
}

}  // namespace

// Call this once per event, when the event's volumes and balance are complete. The order of the
// calls is the order of the printed report.
void run_report(main_var_struct& s) {
  FILE* out = s.summary;
  // Without an open summary stream nothing is reported, and the balance warning on standard output
  // is skipped too because it is issued from one of the sections.
  if (out == nullptr) return;
  separator(out, s);
  title_block(out, s);
  rainfall_description(out, s);
  run_facts(out, s);
  initial_volumes(out, s);
  event_fluxes(out, s);
  boundary_and_structure_volumes(out, s);
  final_volumes_and_balance(out, s);
  richards_and_groundwater_summaries(out, s);
  c_fprintf(out, "\n");
  constituent_balances(out, s);
  // The switch for soil erosion is tested here, since the wrapper does not test it. The
  // constituent section above is called for every event.
  if (s.soil_erosion != 0) sediment_summaries(out, s);
  warnings_and_run_description(out, s);
}
