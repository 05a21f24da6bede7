// Node fluxes (diffusive-wave law) and continuity of the explicit channel routing.
#pragma once

#include <functional>

#include "channel_network.h"

struct err_struct;
class elevseries;
class timeseries;

// Switches and inputs of a channel step that the flux and continuity laws read.
struct chan_step_inputs {
  long head_boundary_flag = 0;
  // Discharge the head boundary itself releases at the outlet node over the step (m3/s): the
  // volume its level change took out of the node, spread over the step.
  double head_boundary_q = 0.0;
  long gw_chan_flag = 0;
  // With gw_chan_flag: the river-aquifer exchange, run at the start of every sub-step; it sets
  // qriv and the pairs' rates gst_qriv and returns its status. The routed volumes go to the
  // pairs' cells in river_source (and gst_qriv_vol when it is given).
  std::function<long()> gw_exchange;
  double** gst_qriv = nullptr;
  double* river_source = nullptr;
  double** gst_qriv_vol = nullptr;
  long chan_point_flag = 0;
  double* chan_point_Q = nullptr;  // flat slots, chan_node_slot
  double headwater_inflow = 0.0;   // m3/s into node 1 of every link without upstream links
  double clock_jd = 0.0;
  double dt_chan = 0.0;
  ts_struct*** stream_pointsource = nullptr;  // [node][link], null where none (time_series)
  // Pipe-network and drain deliveries into channel nodes, connections 1 .. n: the volume each
  // connection delivered since the last channel step (m3), spread over dt_chan.
  long superlink_flag = 0;
  long n_superlink_chan_con = 0;
  long* superlink_chan_con_node = nullptr;
  long* superlink_chan_con_link = nullptr;
  double* superlink_q_to_channel = nullptr;
  long storm_drain_flag = 0;
  long n_drain_chan_con = 0;
  long* drain_chan_con_node = nullptr;
  long* drain_chan_con_link = nullptr;
  double* drain_q_to_channel = nullptr;
  // The run's series stores: scheduled releases and point sources read time_series, rating
  // and rule curves elev_series.
  const timeseries* time_series = nullptr;
  const elevseries* elev_series = nullptr;
};

// The mean of two flux tables that update_flux may give with its fluxes.
struct chan_flux_mean {
  double** other = nullptr;
  double** mean = nullptr;
};

// Fills flux[node][link] for every routed link from the section state (`chan_depth`,
// `conv`), then the outlet of link nlinks. Errors put their text in err and throw 400. With
// `mean`, mean->mean = (flux + mean->other) / 2 follows at every node of every link that is no
// lake or flooded stream, from the final fluxes.
void update_flux(const chan_network& net, const chan_node_state& state, const chan_step_inputs& in,
                 double** flux, double dt_sub, double* release_total, err_struct* err,
                 const chan_flux_mean* mean = nullptr);

// Whether update_flux gives every node of every routed link its flux, so that none keeps what
// the table held before: every routed link ends in a stream, structure or lake.
bool update_flux_covers_routed_nodes(const chan_network& net);

// What the point-source series of the routed nodes moved over dt_sub (m3, both >= 0): a series
// value above 0 is an inflow, one below 0 a withdrawal, which takes at most the water its node
// holds.
struct point_source_volumes {
  double inflow = 0.0;
  double withdrawal = 0.0;
};

struct chan_area_totals {
  double positive_lateral = 0.0;
  double negative_lateral = 0.0;
  double pipe_network = 0.0;
  point_source_volumes point_sources;
};

// What an area update may do beside the areas. With `predicted`, the corrector's check against
// the predicted areas over the same nodes: the largest |area - predicted| and whether any area
// came below -1e-8 m2, both taken before the clamp. With `sections` (and the clamp, on a
// network whose nodes all lie on routed trapezoid links) each node's section from its area
// follows at once, as ex_section's mode 1 would give it.
struct chan_area_extras {
  double** predicted = nullptr;
  bool sections = false;
  double change = 0.0;    // set with predicted
  bool rejected = false;  // set with predicted
};

// area[node][link] over dt_sub from the fluxes and the node inputs; may limit `qriv`. The
// lateral totals are gathered only when `link_lateral` (2 · (nlinks + 1) doubles of scratch)
// is given: each link sums its own nodes, then the links are summed in order, so the totals
// do not depend on the thread count. With `area_from` the update starts from those areas
// instead of `area`'s own; `clamp` sets negative results to 0.
chan_area_totals update_areas(const chan_network& net, chan_node_state& state,
                              const chan_step_inputs& in, double** flux, double** area,
                              double dt_sub, double* link_lateral = nullptr,
                              double** area_from = nullptr, bool clamp = false,
                              chan_area_extras* extras = nullptr);
