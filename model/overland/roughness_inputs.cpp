/*
 * Prepares two optional inputs of the overland cells from card settings already held in the state
 * record. Each function tests its own setting first and returns early when that feature is off.
 * Cells count from 1, so the loops here never touch slot 0.
 */
#include "roughness_inputs.h"

#include <cstdio>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "mapping_table.h"
#include "model_state.h"
#include "startup_readers.h"

namespace {

constexpr int64_t kFlowBlockTable = 34;

}  // namespace

void Copy_Overland_Roughness_Values(main_var_struct& s) {
  if (s.snow_roughness == 0) return;
  if (s.snow_darcy_on != 0) {
    s.snow_roughness = 0;
    std::puts("Both manning and darcy flow are turned on for when snow is present ");
    std::puts("Turning off manning flow for when snow is present.  Darcy still turned on. ");
    return;
  }
  // Reached only with Darcy flow off; the conflict above returns before the snow value or the copy
  // is set.
  s.snow_roughness_n = s.options.snow_roughness_value;
  // The snow-free roughness, which cells get back once their snow has gone.
  d_free(&s.dist_rough_copy);
  d_alloc(&s.dist_rough_copy, s.cell_count, "dist_rough_copy");
  for (int64_t i = 1; i <= s.cell_count; ++i) s.dist_rough_copy[i] = s.dist_rough[i];
}

void Read_Ovr_Flow_Block(main_var_struct& s, err_struct& err, GISMTable& table) {
  if (s.ovr_flow_block == 0 || !startup_readers::table_present(s, s.mtable_flags.ovr_flow_block)) {
    return;
  }
  const int64_t n = s.cell_count;
  std::vector<double> faces[4];
  // One extra value, so that cell n is a valid index.
  for (std::vector<double>& face : faces) face.assign(static_cast<size_t>(n + 1), 0.0);
  startup_readers::announce_plain(s,
                                  "reading overland blockage table and map from master table file");
  startup_readers::read_table(s, table, err, kFlowBlockTable, s.ovr_flow_block_area_frac,
                              faces[0].data(), faces[1].data(), faces[2].data(), faces[3].data());
  for (int64_t i = 1; i <= n; ++i) {
    // Turns four per-face columns into one row per cell: face 1 comes from `faces[0]`, face 4 from
    // `faces[3]`.
    for (int64_t k = 1; k <= 4; ++k) s.ovr_flow_block_frac[i][k] = faces[k - 1][i];
  }
}
