#include "xy_output_steps.h"

#include "model_state.h"

void init_xy_output(main_var_struct& s) {
  if (s.options.xybdyoutput == 0 || s.cell_count < 1) return;
  // The grid's edges from a cell centre: the header of the map read last need not be the mask.
  const double size = s.grid_size;
  const double north = s.cell_y[1] + (static_cast<double>(s.cell_row[1]) - 0.5) * size;
  const double west = s.cell_x[1] - (static_cast<double>(s.cell_col[1]) - 0.5) * size;
  double* head = s.gw_simulation != 0 ? s.elevgw : nullptr;
  xy_output& out = s.options.xyoutput;
  out.init(north, west, s.grid_rows, s.grid_cols, size, s.mask, s.h, head, s.rio);
  out.init_streams(s.channel_input_file, s.chan_explicit != 0 ? s.qp : nullptr, s.rio);
}

void do_xy_output(main_var_struct& s) {
  if (s.options.xybdyoutput == 0) return;
  s.options.xyoutput.write(s.current_time);
}
