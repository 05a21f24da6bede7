// The Richards soil column of one cell rebuilt to a new water-table elevation after a
// groundwater sub-step: nodes above the table keep or re-derive their water, thin nodes merge,
// over-saturated nodes give up their excess.
#pragma once

#include <cstdint>

struct main_var_struct;
struct err_struct;

// Updates the column of cell i to the water table `head` (m). The release (cm of water given
// to the aquifer, negative when taken from it) goes to release[i]; reset_flag[i] is 1 when the
// column collapsed to one node. Cells of boundary code 2 or 5 release 0 and stay untouched.
// A moisture change of the last unsaturated node is released only below node_limit[i]. The
// work rows THETAOLD and DZOLD belong to the run; a column that would need more nodes than
// they hold stops with 400 naming the cell.
void update_unsat(main_var_struct& s, int64_t i, const double* head, const int64_t* boundary_code,
                  const int64_t* node_limit, double* release, int64_t* reset_flag, err_struct& err);
