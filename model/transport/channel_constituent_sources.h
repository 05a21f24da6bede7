// Source terms of the channel nodes and channel lakes: the accumulators that the channel
// source-term step fills on their own schedules, and the net source rates that the transport
// step takes out of them, prorated to its step and limited so that no node goes below zero.
// Node tables are [constituent][flat node], lake tables [constituent][lake].
#pragma once

struct main_var_struct;

// Share of an amount gathered over T seconds that belongs to a step of h seconds: all of it
// unless h is shorter than T by more than eps.
double chan_time_check(double h, double T, double eps, double amount);
double lake_time_check(double h, double T, double eps, double amount);

// First-order decay of constituent c over dt seconds into chan_mass and lake_decay_mass.
void chan_first_order_decay_source(main_var_struct& s, double dt, long c);

// Stream-groundwater exchange of constituent c over dt seconds into chan_gw_mass.
void chan_gw_contam_exchange(main_var_struct& s, double dt, long c);

// Lake-groundwater exchange of constituent c into lake_gw_mass; the cells' lake_gw_vol is
// cleared with the last constituent.
void lake_gw_source(main_var_struct& s, long c);

// Rain on lakes of constituent c into lake_precip_mass; lake_precip_vol is cleared with the
// last constituent.
void lake_precip_source(main_var_struct& s, long c);

// The step's intervals and switches that the net source rates read.
struct chan_source_context {
  double h = 0.0;    // transport step, s
  double eps = 0.0;  // update-time tolerance, taken as seconds
  double clock = 0.0;
  bool decay_on = false;
  bool stream_loss = false;
  bool sediment_contam = false;
  bool point_sources = false;
  bool mlake = false;
  double decay_interval = 0.0;     // s
  double outlet_interval = 0.0;    // s
  double lateral_interval = 0.0;   // s
  double gw_interval = 0.0;        // s
  double kinetics_interval = 0.0;  // days
  // Last update times (days) of the lake terms.
  double chan_trans_last = 0.0;
  double gw_last = 0.0;
  double ov_trans_last = 0.0;
  double decay_last = 0.0;
  double kinetics_last = 0.0;
};

// The context of the current transport step from the record.
chan_source_context chan_source_context_of(const main_var_struct& s, double h);

// Net source rate (mass/s) of the node at flat index `node` for constituent c.
double chan_source_dmdt(main_var_struct& s, const chan_source_context& x, long c, long node,
                        bool outlet_node);

// Net source rate (mass/s) of lake `lake` for constituent c.
double lake_source_dmdt(main_var_struct& s, const chan_source_context& x, long c, long lake);
