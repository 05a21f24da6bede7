// The lake step of the channel input reader: the lake cards of every LAKE link, and each
// lake's initial level, volume, area and inundated cells.
#pragma once

class gFILE;
class replace_io;
struct main_var_struct;

// What the first pass over the channel input file found.
struct chan_lake_counts {
  long lakes = 0;
  long max_numrate = 0;
  long max_numpts = 0;
  long lake_loss_flag = 0;  // an MLAKE card exists
  long max_upstream = 0;    // width of uslinks less one
};

// Reads the lake cards (the file is rewound) into the channel-lake arrays of mv and sets each
// lake's initial state. Failures throw an err_struct with code 400 and their text.
void read_chan_lakes(gFILE& file, main_var_struct& mv, const chan_lake_counts& counts,
                     replace_io* rio);

// The upstream links of a channel lake take the lake's level up to their first node above
// it; a link drowned all through becomes a flooded part of the lake. Links are visited from
// the last down, so a link flooded here reaches on into its own upstream links.
void flood_links_below_lakes(main_var_struct& s);
