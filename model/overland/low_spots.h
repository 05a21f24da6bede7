// Dike low spots: the low-spot file and the flow over the low spots.
#pragma once

#include <cstdint>

#include "err_struct.h"
#include "overland_scheme_views.h"

class gFILE;
class replace_io;

// 0 when the first word of `line` is "spot" in any case, else 1 (also for a line without a
// word). The word and the white space before it are removed from the front of the line.
int64_t caGetCard(char* line);

// Reads the low-spot file: a LOWSPOT line, then one SPOT line (row, column, side, crest-length
// fraction, crest elevation) per low spot. Stores count + 1 records (element 0 spare) and the
// count. A file of another kind throws a record of code 400 naming `name`; a file without SPOT
// lines throws the integer 147. Positions are checked against the grid by the start-up check.
void read_lowspots(gFILE& file, const char* name, int64_t* count, ls** spots, replace_io* rio);

// What lowspot_q moves into and draws from fixed-level boundary cells (types 2, 3, 8 and 9),
// m3; added to.
struct lowspot_volumes {
  double to_boundary = 0.0;
  double from_boundary = 0.0;
};

// Moves water over the low spots for one step of dt seconds, low spot by low spot: a cell, an
// overland lake, a channel lake or a fixed-level boundary cell on either side, the weir law
// with its submergence factor, and a plain upstream cell never drawn below the crest. The cells
// beside an overtopped low spot get low_spot_flow_cell 1. Of `boundaries` only the flag and the
// types are read.
void lowspot_q(double dt, const overland_grid& grid, double* h, const overland_dikes& spots,
               const overland_lakes& lakes, const overland_boundaries& boundaries,
               lowspot_volumes& volumes);
