// Dated discharges (and constituent values) entering chosen channel nodes.
#pragma once

class gFILE;
struct err_struct;
struct main_var_struct;

// The run's chan_point_conc rows when it holds one per constituent (channel constituent
// transport), else null: the file's constituent values are then read and dropped.
double** chan_point_conc_rows(main_var_struct& s);

// Reads the points and the date of the first record. 1 when that date was read, 0 without
// timed records, -1 at an early end of the file. A point outside links 1 .. nlinks or nodes
// 1 .. nx[link], a point count beyond the network's node slots, a value that is not a number
// and a first record that is not an INPUT line throw 400 with the text in err; too many words
// before a keyword throw 143, 141 or 142. Null chan_point_conc drops the constituent values.
long read_chan_point_input_data(gFILE& file, long constituents, long node_dim, long* points,
                                long* records, double* chan_point_Q, double** chan_point_conc,
                                long* year, long* month, long* day, long* hour, long* minute,
                                long* chan_point_address, long nlinks, const long* nx,
                                err_struct* err);

// Applies the pending record and reads the date of the next. 1 when a date was read, 0 after
// the last record, -1 at an early end of the file; a record line that is not an INPUT line
// throws 400 naming the file and the record.
long update_chan_point_input(gFILE& file, long constituents, long node_dim, long points,
                             long records, double* chan_point_Q, double** chan_point_conc,
                             long* year, long* month, long* day, long* hour, long* minute,
                             long* chan_point_address, long applied, err_struct* err);
