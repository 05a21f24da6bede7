// The lumped Sacramento soil-moisture accounting of the basin: its update, its parameter
// file and the topographic index that shares its base flow among the channel cells.
#pragma once

#include <cstdint>

#include "lumped_model_params.h"

class gFILE;
class input_layer;
struct err_struct;

// One update: `et` is the demand in (mm) and the actual evapotranspiration out; `input` the
// water input (mm); `deep` is always set to 0. Contents, step outflow and the running balance
// residual are written into `p`.
void sac_sma(fland_params& p, double* et, double input, double* deep);

// Card code of the line's first word (20 for any other word or an empty line); the word and
// the separators before it are removed from `line`.
int64_t caGetSACCard(char* line);

// Reads the parameter file into `p`, corrects out-of-range values with a warning line on
// stderr, and with `topo_flag` computes `topo_dex` through calc_topo_dex.
void read_sacramento_params(gFILE& file, int64_t& basins, fland_params& p, int64_t topo_flag,
                            double* topo_dex, long** mask, const double* elev, long rows,
                            long cols, double g, input_layer& rio, err_struct& err);

// ln(a / tan b) of every cell (element 0 takes positions outside the watershed); throws 138
// after 1000 passes and 146 for a negative index of a watershed cell.
void calc_topo_dex(const double* elev, long** mask, double* topo_dex, long rows, long cols,
                   double g);
