// The channel input file (first word VESKA_CHAN) and its grid-stream file: the network's
// links, nodes, cross sections, structures, point sources and pumps.
#pragma once

#include <cstdint>

class gFILE;
class elevseries;
class timeseries;
class replace_io;
struct main_var_struct;
struct pump_struct;

// Card codes of the channel input and grid-stream files.
int caGetChannelCard(char* line);

struct chan_input_options {
  long extra_tables = 0;  // also build xi1 and xdkda
  double default_bed_thickness = 0.0;
  double default_bed_conductivity = 0.0;
  long always_bed_arrays = 0;  // Krb and Mrb even without a bed conductivity card
  long quiet = 0;
  long super_quiet = 0;
  gFILE* grid_stream = nullptr;  // read when set
};

// What the reader finds besides the model-state arrays.
struct chan_input_result {
  double alpha = 0.0;
  double beta = 0.0;
  double theta = 0.0;
  long maxhts = 0;    // largest NUM_INTERP
  long maxpairs = 0;  // largest NPAIRS
  long lake_flag = 0;
  long overbank_flag = 0;
  long scheduled_release_flag = 0;
  long lake_loss_flag = 0;
  long groundwater_links = 0;
  pump_struct*** stream_pumps = nullptr;  // [node][link], when a PUMPTO card exists

  chan_input_result() = default;
  chan_input_result(const chan_input_result&) = delete;
  chan_input_result& operator=(const chan_input_result&) = delete;
  ~chan_input_result();
};

// The reader's options for a run: its quietness, and the project's river-bed thickness and
// conductivity for the links that give none of their own.
chan_input_options run_chan_input_options(const main_var_struct& mv);

// Reads the whole network into the channel arrays of `mv` (links, maxnodes, nx, ltype, ...,
// stream_pointsource when a POINTSOURCE card exists).
// Failures throw an err_struct with code 400 (200 for a header cut short) and their text.
void read_chan_input(gFILE& file, main_var_struct& mv, const chan_input_options& options,
                     chan_input_result& result, elevseries* elev_series, timeseries* time_series,
                     replace_io* rio);
