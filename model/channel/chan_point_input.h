// Dated discharges (and constituent values) entering chosen channel nodes.
#pragma once

class gFILE;
struct err_struct;
struct main_var_struct;

// The run's chan_point_conc rows when it holds one per constituent (channel constituent
// transport), else null: the file's constituent values are then read and dropped.
double** chan_point_conc_rows(main_var_struct& s);

// Where the point inputs' values go: point p's discharge to chan_point_Q at the flat slot
// chan_point_address[p] = link * node_dim + node, its constituent values to the same slot of
// chan_point_conc [constituent][slot] (null drops them).
struct chan_point_arrays {
  long constituents = 0;
  long node_dim = 0;  // maxnodes + 1
  double* chan_point_Q = nullptr;
  double** chan_point_conc = nullptr;
  long* chan_point_address = nullptr;
  // The network the points must lie in.
  long nlinks = 0;
  const long* nx = nullptr;
};

// The file's counts and the date of the pending record.
struct chan_point_schedule {
  long* num_points = nullptr;
  long* num_records = nullptr;
  long* year = nullptr;
  long* month = nullptr;
  long* day = nullptr;
  long* hour = nullptr;
  long* minute = nullptr;
};

// Reads the points and the date of the first record. 1 when that date was read, 0 without
// timed records, -1 at an early end of the file. A point outside links 1 .. nlinks or nodes
// 1 .. nx[link], a point count beyond the network's node slots, a value that is not a number
// and a first record that is not an INPUT line throw 400 with the text in err; too many words
// before a keyword throw 143, 141 or 142.
long read_chan_point_input_data(gFILE& file, const chan_point_arrays& points,
                                const chan_point_schedule& schedule, err_struct* err);

// Applies the pending record (`applied` counts it) and reads the date of the next. 1 when a
// date was read, 0 after the last record, -1 at an early end of the file; a record line that
// is not an INPUT line throws 400 naming the file and the record.
long update_chan_point_input(gFILE& file, const chan_point_arrays& points,
                             const chan_point_schedule& schedule, long applied, err_struct* err);
