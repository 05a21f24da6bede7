// The lumped conceptual groundwater model: a slow and a fast linear store, its parameter file
// and the upslope areas that weight its outflow among the channel cells.
#pragma once

#include <cstdint>

#include "lumped_model_params.h"

class gFILE;
class input_layer;
struct err_struct;

// Card code of the line's first word (8 for any other word or an empty line); the word is
// removed from `line`.
int64_t caGetCGWCard(char* line);

// Reads the parameter file into `p` (contents become depths), corrects out-of-range values
// with a warning line on stderr, then computes the upslope areas (and "upslope.out").
void read_conceptual_gw_params(gFILE& file, int64_t& basins, congw_params& p, int64_t flag,
                               double* upslope_area, long** mask, const double* elev, long rows,
                               long cols, double g, input_layer& rio, err_struct& err);

// Upslope area (m2) of every cell; writes "upslope.out" (139 when it cannot be created) and
// throws 140 after 1000 passes.
void calc_upslope_area(const double* elev, long** mask, double* upslope_area, long rows,
                       long cols, double g);

// One update with recharge R (mm): the two outflows (mm) and the new contents.
void conceptual_groundwater(double recharge, congw_params& p, double* slow_out, double* fast_out);
