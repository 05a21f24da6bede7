// The channel kernels' views of the channel arrays: of the model-state record, or of the arrays
// that the positional call forms pass one by one.
#pragma once

#include "channel_network.h"

struct main_var_struct;

chan_network channel_network_of(main_var_struct& mv);
chan_node_state channel_node_state_of(main_var_struct& mv);
chan_grid_stream channel_grid_stream_of(main_var_struct& mv);

// Views over arrays passed one by one; an array a caller does not pass is null.
chan_network network_of(long nlinks, long maxnodes, long* nx, long* ltype, long* ldex,
                        double* chan_dx, double* strick, double** bel, double** bottom,
                        double** sslope, double** sslope2, double** bankfull_dep, double** xarea,
                        double** xtw, double** xk, long* numhts, double* ht_spc, long ntables,
                        long** table_num);
chan_node_state node_state_of(double** yp, double** qp, double** area, double** conv,
                              double** dconv, double** topw, double** chan_depth, double** qlat,
                              double** qriv);
