// Start-up reports on the channel network as read: links with a single computational node and
// nodes whose bed lies above the ground of their grid cell. Neither stops the run; a report
// that cannot be created is skipped.
#pragma once

class input_layer;

// Always writes "short_links.out": its header, then every link whose nx is 1.
void check_short_links(long nlinks, const long* nx, input_layer* rio);

// Writes "check_thalweg.out" only when some grid-stream pair's node bed lies above its cell's
// ground. Pairs naming a link, node or cell outside [1, nlinks], [1, maxnodes], [1, ncells]
// are left out.
void check_bad_thalweg(long streamcells, const long* gst_ncellsingrid, long** gst_gnum,
                       long** gst_link, long** gst_node, const double* elev, double** bel,
                       long nlinks, long maxnodes, long ncells, input_layer* rio);
