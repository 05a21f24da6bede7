/*
 * Opens, ends and closes the run's gridded map datasets. One table gives each map kind its request
 * test, file name and handle in the model state. Start-up walks the table in row order and then
 * opens the snow, snow temperature and nutrient outputs, which have no row. At the end of the run,
 * two lists of kinds set the order in which end markers are written and handles are closed, each
 * finding its row by kind number.
 */
#include "map_datasets.h"

#include <cstdio>

#include "binary_writer.h"
#include "err_struct.h"
#include "grid_dataset_openers.h"
#include "model_state.h"
#include "nutrient_outputs.h"
#include "output_files.h"

namespace {

using S = main_var_struct;

// One map kind: when its dataset is requested, the file name and the dataset's handle.
struct map_kind_row {
  // The kind is more than a label: row_of searches by it, and it indexes the id and name arrays
  // when the file is opened. The handle function returns a reference, so opening and closing act
  // on the model state's own handle.
  int kind;
  bool (*requested)(const S&);
  const char* (*file_name)(const S&);
  gFILE& (*handle)(S&);
};

bool erosion(const S& s) { return s.soil_erosion != 0; }

// Row order is the order of opening. The kinds are not in sequence (15 stands third), so a row has
// to be found by its kind and not by its position.
const map_kind_row kRows[] = {
    {0, [](const S& s) { return s.depth != 0; },
     [](const S& s) -> const char* { return s.options.depth_file; },
     [](S& s) -> gFILE& { return s.depth_map_fp; }},
    {1, [](const S& s) { return s.discharge != 0; },
     [](const S& s) -> const char* { return s.options.discharge_file; },
     [](S& s) -> gFILE& { return s.discharge_map_fp; }},
    {15, [](const S& s) { return s.cum_discharge_map != 0; },
     [](const S& s) -> const char* { return s.options.cum_discharge_map_file; },
     [](S& s) -> gFILE& { return s.cum_discharge_map_fp; }},
    {2, [](const S& s) { return s.dis_rain != 0; },
     [](const S& s) -> const char* { return s.options.dis_rain_file; },
     [](S& s) -> gFILE& { return s.rain_map_fp; }},
    {12, [](const S& s) { return s.gw_recharge_cum != 0; },
     [](const S& s) -> const char* { return s.options.gw_recharge_cum_file; },
     [](S& s) -> gFILE& { return s.gw_recharge_cum_map_fp; }},
    {13, [](const S& s) { return s.gw_recharge_inc != 0; },
     [](const S& s) -> const char* { return s.options.gw_recharge_inc_file; },
     [](S& s) -> gFILE& { return s.gw_recharge_inc_map_fp; }},
    {3, [](const S& s) { return s.inf_depth != 0; },
     [](const S& s) -> const char* { return s.options.inf_depth_file; },
     [](S& s) -> gFILE& { return s.infiltrated_depth_map_fp; }},
    {4, [](const S& s) { return s.rate_of_infil != 0; },
     [](const S& s) -> const char* { return s.options.rate_of_infil_file; },
     [](S& s) -> gFILE& { return s.infiltration_rate_map_fp; }},
    {5, [](const S& s) { return s.surf_moist != 0; },
     [](const S& s) -> const char* { return s.options.surf_moist_file; },
     [](S& s) -> gFILE& { return s.surface_moisture_map_fp; }},
    {6, [](const S& s) { return s.gw_output != 0; },
     [](const S& s) -> const char* { return s.gw_output_file; },
     [](S& s) -> gFILE& { return s.groundwater_head_map_fp; }},
    {7, [](const S& s) { return erosion(s) && s.sed_flags.max_sed_flux != 0; },
     [](const S& s) -> const char* { return s.sed_flags.max_sed_flux_file; },
     [](S& s) -> gFILE& { return s.sed_flags.max_sed_flux_fp; }},
    {8, [](const S& s) { return erosion(s) && s.sed_flags.net_sed_volume != 0; },
     [](const S& s) -> const char* { return s.sed_flags.net_sed_volume_file; },
     [](S& s) -> gFILE& { return s.sed_flags.sediment_volume_fp; }},
    {9, [](const S& s) { return erosion(s) && s.sed_flags.vol_sed_susp != 0; },
     [](const S& s) -> const char* { return s.sed_flags.vol_sed_susp_file; },
     [](S& s) -> gFILE& { return s.sed_flags.vol_sed_susp_fp; }},
    {10, [](const S& s) { return s.ov_con_trans != 0 && s.ov_con_map != 0; },
     [](const S& s) -> const char* { return s.options.ov_con_map_file; },
     [](S& s) -> gFILE& { return s.contaminant_conc_map_fp; }},
    {11, [](const S& s) { return s.flood_grid != 0 && s.flood_grid_file[0] != '\0'; },
     [](const S& s) -> const char* { return s.flood_grid_file; },
     [](S& s) -> gFILE& { return s.flood_grid_fp; }},
    {14, [](const S& s) { return s.options.snow_swe_file_flag != 0; },
     [](const S& s) -> const char* { return s.options.snow_swe_file; },
     [](S& s) -> gFILE& { return s.swe_map_fp; }},
};
// The snow depth has no map kind of its own; its dataset takes the id after the last of the
// kind run 1010-1024.
constexpr int64_t kSnowDepthId = 1025;
constexpr char kSnowDepthName[] = "snow_depth";

// A kind without a row falls back to the first row, kind 0. A wrong number in the order lists
// below would therefore act on the depth map without any message.
const map_kind_row& row_of(int kind) {
  for (const map_kind_row& row : kRows) {
    if (row.kind == kind) return row;
  }
  return kRows[0];
}

// The map kinds that the end of the run ends, in its order.
constexpr int kEndOrder[] = {0, 1, 15, 6, 2, 12, 13, 3, 4, 5, 8, 7, 9, 10};
// Like the list above, this may hold only kinds that have a row. The two orders are not the same:
// 7 comes before 8 here and after it there.
constexpr int kCloseOrder[] = {0, 1, 15, 6, 2, 12, 13, 3, 4, 5, 7, 8, 9};

// The kind must be a valid index into both the id and the name array. The TROF id serves only this
// call and is dropped afterwards.
void Mapwrite_OpenAFile(S& s, const map_kind_row& row) {
  int32_t trof_id = 0;
  Mapwrite_OpenAGridFile(write_id_array[row.kind], row.file_name(s), write_names_array[row.kind],
                         row.handle(s), trof_id, s);
}

}  // namespace

void main_mapwrite_startfiles(main_var_struct& s, err_struct& err) {
  for (const map_kind_row& row : kRows) {
    if (row.requested(s)) Mapwrite_OpenAFile(s, row);
  }
  // Snow depth brings its own id and name because there is no kind to look them up by; snow
  // temperature below goes through a dataset object of its own.
  if (s.options.snow_sd_file_flag != 0) {
    int32_t trof_id = 0;
    Mapwrite_OpenAGridFile(kSnowDepthId, s.options.snow_sd_file, kSnowDepthName, s.sd_map_fp,
                           trof_id, s);
  }
  if (s.options.snow_temp != 0) {
    s.snow_temperature.init_data(s.Snowpack_Temp, s.mask, s.map_north, s.map_east, s.map_south,
                                 s.map_west, s.grid_rows, s.grid_cols, -999.99, 1.0, 4,
                                 s.grid_size);
    s.snow_temperature.init_file(get_filetype(&s), s.options.snow_temp_file, "", "", 1060,
                                 "Snow_Temperature", s);
  }
  if (s.nutrients != 0) Mapwrite_OpenTheNutrientFiles(s, err);
}

void end_map_datasets(main_var_struct& s) {
  // With map_dataset at 0 or chan_drain_routing set, no marker is written, even to files that are
  // open.
  if (s.map_dataset == 0 || s.chan_drain_routing != 0) return;
  for (const int kind : kEndOrder) {
    const map_kind_row& row = row_of(kind);
    gFILE& file = row.handle(s);
    // This is the same test that decided the opening, so the request flags must keep their values
    // through the run; a flag cleared in between would leave an open dataset without its marker.
    if (!row.requested(s) || file == nullptr) continue;
    // One flag sets the form for all kinds: a binary dataset ends with the number 210, a text
    // dataset with an ENDDS line.
    if (s.map_dataset_binary != 0) {
      write_le_int64(file, 210);
    } else {
      std::fputs("ENDDS\n", file);
    }
  }
}

void close_map_datasets(main_var_struct& s) {
  // Closes each listed handle without looking at the request flags. This has to follow
  // end_map_datasets, whose markers go into files that are still open.
  for (const int kind : kCloseOrder) row_of(kind).handle(s).close();
}
