#pragma once

// The constituent kernels' records, filled from the model state for one term, one constituent
// or one transport step.

#include "channel_constituent_sources.h"
#include "channel_constituent_transport.h"
#include "channel_sorbed_contaminants.h"
#include "overland_constituent_sources.h"
#include "overland_constituent_transport.h"
#include "soil_column_transport.h"
#include "sorbed_contaminants.h"

struct main_var_struct;

// Overland source terms of constituent k gathered over dt seconds.
precip_source_args precip_source_args_of(main_var_struct& s, double dt, long k);
inf_source_args inf_source_args_of(main_var_struct& s, long k);
uptake_source_args uptake_source_args_of(main_var_struct& s, double dt, long k);
decay_source_args decay_source_args_of(main_var_struct& s, double dt, long k);
// The channel tables' rows and width are those of constituent k.
chan_lat_source_args chan_lat_source_args_of(main_var_struct& s, long k);

// The source application of constituent k over a step of dt seconds: the tables it reads and
// books into and its options.
ov_source_state ov_source_state_of(main_var_struct& s, long k);
ov_source_options ov_source_options_of(const main_var_struct& s, double dt, long k);
// The transporter: the grid for the whole step; the arrays, worked on in place, and the options
// of constituent k.
overland_transport_grid overland_transport_grid_of(const main_var_struct& s);
overland_transporter_state overland_transporter_state_of(main_var_struct& s, long k);
overland_transporter_options overland_transporter_options_of(const main_var_struct& s, double dt,
                                                             long k);

// The channel transporter's network, the routed areas and volumes, the node work arrays and
// constituent c's lake values.
chan_transport_network chan_transport_network_of(const main_var_struct& s);
chan_transport_flow chan_transport_flow_of(const main_var_struct& s);
chan_transport_nodes chan_transport_nodes_of(main_var_struct& s);
chan_transport_lakes chan_transport_lakes_of(main_var_struct& s, long c);

// The channel and lake accumulators of constituent c, gathered over dt seconds.
chan_decay_source_args chan_decay_source_args_of(main_var_struct& s, double dt, long c);
chan_gw_exchange_args chan_gw_exchange_args_of(main_var_struct& s, double dt, long c);
lake_gw_source_args lake_gw_source_args_of(main_var_struct& s, long c);
lake_precip_source_args lake_precip_source_args_of(main_var_struct& s, long c);

// The net node and lake sources of constituent c in a channel transport step of h seconds: its
// options and the node and lake tables; the node, the outlet flag and the lake are the caller's.
chan_source_options chan_source_options_of(main_var_struct& s, double h, long c);
chan_source_state chan_source_state_of(main_var_struct& s, long c);
lake_source_state lake_source_state_of(main_var_struct& s, long c);

// The grid's sediment-bound exchange; the soil rows of the constituent are the caller's.
ov_sediment_contam_args ov_sediment_contam_args_of(main_var_struct& s);

// The channel sediment-bound carriage of constituent c over a transport step of h seconds, and
// its node and lake splits; the lakes take part only when the state holds their tables.
chan_sed_contam_args chan_sed_contam_args_of(main_var_struct& s, const chan_network& net, double h,
                                             long c);
chan_sed_split_args chan_sed_split_args_of(main_var_struct& s, const chan_network& net, long c);
lake_sed_split_args lake_sed_split_args_of(main_var_struct& s, long c);

// The soil column of constituent c with `layers` layers (the cell's own with layered soils), its
// transport and its decay over dt seconds; the decay's cell and layer are the caller's. The
// sediment exchange with the bed takes part only while the state holds c's bed row.
soil_column_state soil_column_state_of(main_var_struct& s, long c);
soil_column_options soil_column_options_of(const main_var_struct& s, long c, long layers);
soil_decay_args soil_decay_args_of(main_var_struct& s, long c, double dt, long layers);
