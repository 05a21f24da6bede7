// How the basin-wide base flow of the Sacramento and conceptual groundwater models is shared
// among the grid-stream pairs: one weight per pair, read by the channel lateral inflow.
#pragma once

struct err_struct;
struct main_var_struct;

// gst_sac_weight from the channel length of each pair and the topographic index of its cell;
// stops with 400 when an index sum or a weight is not positive or the sum is not 1.
void setup_sacramento_links(main_var_struct& s, err_struct& err);

// gst_cgw_weight from the upslope areas of the channel cells and the strip each link drains;
// a sum other than 1 only warns.
void setup_conceptual_gw_links(main_var_struct& s, err_struct& err);
