/*
 * Sets the initial snow cover and overland depth of a run from its options. Snow comes first, then
 * the depth map, then the uniform water level, which needs the map's depths already in place
 * because it changes only cells with lower ground. Each depth source refreshes both copies of the
 * depth. In long-term runs a last scan raises the wet and snow flags from the resulting arrays.
 */
#include "overland_hotstart.h"

#include "c_format.h"
#include "err_struct.h"
#include "model_state.h"
#include "startup_readers.h"

namespace {

constexpr int32_t kSweMap = 1;
constexpr int32_t kSweValue = 3;

void keep_depth_copies(main_var_struct& s) {
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    s.h_old[i] = s.h[i];
    s.hold_ov[i] = s.h[i];
  }
}

void read_initial_snow(main_var_struct& s, err_struct& err) {
  const int32_t kind = s.options.init_swe_depth_kind;
  // Tested before the run type, so a run that is not long-term passes when no initial snow is
  // asked for.
  if (kind <= 0) return;
  // The snow arrays exist in long-term runs only.
  if (s.long_term == 0) {
    err.message << "\nError: the INIT_SWE_DEPTH card gives an initial snow cover, which needs a "
                   "long-term run.\nAdd the LONG_TERM card or remove INIT_SWE_DEPTH.\n";
    throw 400;
  }
  if (kind == kSweMap) {
    const char* name = s.options.init_swe_depth_file;
    startup_readers::announce(s, c_format("reading initial snow swe map from file: %s\n", name),
                              startup_readers::quiet_rule::super_quiet_only);
    startup_readers::read_map(s, s.init_swe_depth_fp, name, 1, s.snowdepth);
    s.init_swe_depth_fp.close();
    for (int64_t i = 1; i <= s.cell_count; ++i) s.snowdepth_m[i] = 10.0 * s.snowdepth[i];
  } else if (kind == kSweValue) {
    const double value = s.options.init_swe_depth_value;
    for (int64_t i = 1; i <= s.cell_count; ++i) {
      s.snowdepth[i] = value;
      s.snowdepth_m[i] = 10.0 * value;
    }
  }
  // Set for any positive kind, whatever depths were stored.
  s.snow_fell = 1;
}

}  // namespace

void ReadOVHotstart(main_var_struct& s, err_struct& err) {
  s.ov_route_count = 0;
  read_initial_snow(s, err);
  if (s.options.ov_init_depth != 0) {
    const char* name = s.options.ov_init_depth_file;
    startup_readers::announce(s, c_format("reading overland hotstart map from file: %s\n", name),
                              startup_readers::quiet_rule::super_quiet_only);
    // The handle stays open until the files of the run are closed.
    startup_readers::read_map(s, s.read_ov_hotstart_fp, name, 1, s.h);
    keep_depth_copies(s);
  }
  if (s.options.init_elev_head != 0) {
    // A depth hotstart is raised to the level where the level lies above the ground.
    const double level = s.options.init_elev_head_value;
    for (int64_t i = 1; i <= s.cell_count; ++i) {
      // The level replaces the mapped depth and is not added to it: at level 102, ground at 100
      // gets a depth of 2, while ground at 103 keeps what it had.
      if (s.elev[i] < level) s.h[i] = level - s.elev[i];
    }
    keep_depth_copies(s);
  }
  if (s.long_term == 0) return;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (s.h[i] > 1e-16) s.ov_wet = 1;
    if (s.snowdepth[i] > 1e-16) s.snow_fell = 1;
  }
}
