/*
 * Sets up the lake records and the retention depth that overland cells start with. For lakes, the
 * map gives each cell a lake id, the ids size the record array, the lake file fills the records,
 * and a last pass over the cells replaces the volumes. Retention comes from one of three sources
 * and ends in metres whichever is used.
 */
#include "surface_storages.h"

#include <algorithm>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "lake_file.h"
#include "mapping_table.h"
#include "model_state.h"
#include "startup_readers.h"

namespace {

constexpr int64_t kRetentionTable = 3;
constexpr int64_t kOverlandLakeFile = 1;

}  // namespace

void Read_Overland_Lakes(main_var_struct& s, err_struct& err) {
  if (s.overland_lake_map == 0) return;
  const int64_t n = s.cell_count;
  const char* map_name = s.overland_lake_map_file;
  startup_readers::announce(s, c_format("reading overland lake map from file: %s\n", map_name),
                            startup_readers::quiet_rule::super_quiet_only);
  startup_readers::read_map(s, s.overland_lake_map_fp, map_name, 4, nullptr, nullptr,
                            s.oland_lake_mask);
  s.overland_lake_map_fp.close();

  int64_t lakes = 0;
  for (int64_t i = 1; i <= n; ++i) {
    s.oland_lake_new[i] = s.oland_lake_mask[i];
    // The largest id sizes the array, not the number of different ids: a map using only 1 and 3
    // gives three lakes, and lake 2 ends with no cells and zero volume.
    lakes = std::max<int64_t>(lakes, s.oland_lake_mask[i]);
  }
  T_1_free(&s.olakes);
  s.olakes = T_alloc<lk>(lakes);
  s.olake_count = lakes;
  s.lake_file_kind = kOverlandLakeFile;
  read_lake_data(s.overland_lake_file_fp, s.lake_file_kind, lakes, s.olakes, s.rio);
  s.overland_lake_file_fp.close();

  // The card volumes give way to the water above the lake cells at the initial level.
  for (int64_t k = 1; k <= lakes; ++k) {
    s.olakes[k].volume = 0.0;
    s.olakes[k].num_cells = 0;
  }
  const double area = s.grid_size * s.grid_size;
  for (int64_t i = 1; i <= n; ++i) {
    const long k = s.oland_lake_mask[i];
    // An id of 0 or less means the cell lies in no lake.
    if (k <= 0) continue;
    lk& lake = s.olakes[k];
    ++lake.num_cells;
    // A cell exactly at the lake level passes and adds no water; the test also keeps each term
    // summed below from being negative.
    if (s.elev[i] > lake.lake_wse) {
      err.message << "There is a lake cell in lake " << k
                  << " that is above the initial lake water surface\n"
                  << "elevation in that lake, which is specified as " << lake.lake_wse
                  << ".  This situation is not\n"
                  << "physically realistic.  Check your lake map.\n";
      throw 400;
    }
    // With a level of 10.0, ground at 9.5 and a grid size of 30, the cell adds 0.5 * 900 = 450.
    lake.volume += (lake.lake_wse - s.elev[i]) * area;
  }
}

void Read_Retention_Depth(main_var_struct& s, err_struct& err, GISMTable& table) {
  const int64_t n = s.cell_count;
  if (s.reten_depth != 0) {
    if (startup_readers::is_open(s.reten_depth_fp)) {
      startup_readers::announce(
          s, c_format("reading retention storage map from file: %s\n", s.reten_depth_file));
      startup_readers::read_map(s, s.reten_depth_fp, s.reten_depth_file, 1, s.retent_dep);
      s.reten_depth_fp.close();
    } else {
      startup_readers::announce_plain(
          s, "reading retention storage table and map from master table file");
      if (startup_readers::table_present(s, s.mtable_flags.retention)) {
        startup_readers::read_table(s, table, err, kRetentionTable, s.retent_dep);
      }
    }
    // Map and table values share this one conversion, so 2.5 mm becomes 0.0025 m.
    for (int64_t i = 1; i <= n; ++i) s.retent_dep[i] /= 1000.0;
    return;
  }
  const double depth = s.retention != 0 ? s.uniform_retention / 1000.0 : 0.0;
  for (int64_t i = 1; i <= n; ++i) s.retent_dep[i] = depth;
}
