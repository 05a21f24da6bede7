/*
 * Starts an infiltration method from a soil-moisture map and, for plain Green-Ampt, copies the
 * initial content back into theta_all. The read first checks that a method can take the values,
 * then loads the map and hands it over cell by cell.
 */
#include "soil_moisture_hotstart.h"

#include "c_format.h"
#include "err_struct.h"
#include "model_state.h"
#include "startup_readers.h"

void read_sm_hotstart(main_var_struct& s, err_struct& err) {
  if (s.options.read_sm_hotstart == 0) return;
  const bool richards = s.inf_richards != 0;
  if (!richards && s.inf_green_ampt == 0 && s.inf_redistribution == 0 && s.inf_multi_layer == 0) {
    // theta_all exists only with an infiltration method, and nothing would take the values.
    err.message << "Error: READ_SM_HOTSTART needs an infiltration method (GREEN_AMPT, "
                   "INF_REDIST, INF_LAYERED_SOIL or INF_RICHARDS) to take the soil moisture.\n";
    throw 400;
  }
  if (richards && s.THETA == nullptr) {
    err.message << "Error: READ_SM_HOTSTART: the Richards soil columns were not set up.\n";
    throw 400;
  }
  const char* name = s.options.read_sm_hotstart_file;
  startup_readers::announce(
      s, c_format<const char*>("reading soil moisture hotstart map from file: %s\n", name),
      startup_readers::quiet_rule::super_quiet_only);
  startup_readers::read_map(s, s.read_sm_hotstart_fp, name, 1, s.theta_all);

  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const double theta = s.theta_all[i];
    // The first method that matches in this order takes the value, so with Richards on, the arrays
    // of the other methods are left alone.
    if (richards) {
      s.THETA[i][1] = theta;
    } else if (s.inf_green_ampt != 0) {
      s.thi[i] = theta;
    } else if (s.inf_redistribution != 0) {
      s.thi[i] = theta;
      s.teta_n[i] = theta;
      s.surf[i] = theta;
    } else {
      s.THETA_ML[i][1] = theta;
    }
  }
}

void theta_all_from_green_ampt(main_var_struct& s) {
  // Without the method or its arrays there is nothing to copy, so callers need not check which
  // method is active.
  if (s.inf_green_ampt == 0 || s.thi == nullptr || s.theta_all == nullptr) return;
  for (int64_t i = 1; i <= s.cell_count; ++i) s.theta_all[i] = s.thi[i];
}
