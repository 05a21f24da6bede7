// The map output step: at map-output passes, one ESRI ASCII grid file per requested quantity
// (per-step form) or one step of each requested VUL grid dataset.

#include <string>
#include <vector>

#include "c_format.h"
#include "channel_lakes.h"
#include "constituent_datasets.h"
#include "err_struct.h"
#include "grid_map_writers.h"
#include "loop_steps.h"
#include "model_state.h"
#include "nutrient_outputs.h"
#include "parallel_work.h"

namespace {

using S = main_var_struct;

// The recharge since the previous incremental map, computed in place over the previous
// cumulative values; restore_recharge_base makes them the cumulative values again.
void recharge_since_last_map(S& s) {
#pragma omp parallel for schedule(static) if (team_pays(s.cell_count))
  // With 5 at the previous map and 8 now, the array holds 3 while the map is written.
  for (int64_t i = 1; i <= s.cell_count; ++i)
    s.gwrechargecalc[i] = s.gwrechage[i] - s.gwrechargecalc[i];
}
// Must follow each call of recharge_since_last_map before the next one, which would otherwise
// subtract an increment instead of a cumulative value.
void restore_recharge_base(S& s) {
#pragma omp parallel for schedule(static) if (team_pays(s.cell_count))
  for (int64_t i = 1; i <= s.cell_count; ++i) s.gwrechargecalc[i] = s.gwrechage[i];
}

// Names the array behind a map row: values_of turns it into a pointer, and with_values picks the
// preparation a quantity needs first.
enum class map_values {
  depth,
  swe,
  snow_depth,
  discharge,
  cum_discharge,
  rain,
  infdep,
  infrate,
  moisture,
  gw_head,
  recharge_cum,
  recharge_inc,
  sed_flux,
  net_sed,
  susp_sed
};

// One per-step quantity: its switch, folder card, base name, kind text and dataset handle.
struct map_row {
  // Plain function pointers, so the lambdas in the table must not capture anything. For the
  // sediment rows this test also guards the ov_sed pointer that is dereferenced later.
  bool (*on)(const S&);
  const char* (*folder)(const S&);
  const char* base;  // null: written as a dataset step only
  const char* kind;
  gFILE& (*dataset)(S&);
  map_values values;
};

// Makes an accessor function out of a pointer to a gFILE member of the state. Handles nested in
// sed_flags cannot be named this way and use a lambda instead.
template <gFILE S::*handle>
gFILE& member(S& s) {
  return s.*handle;
}

bool erosion(const S& s) { return s.soil_erosion != 0 && s.ov_sed != nullptr; }

// The sediment maps are filled from the erosion state when they are written: the flux in
// cm3/s, the net volume as a depth in mm and the suspended volume in m3.
void fill_sediment_values(S& s, map_values which) {
  // Needs ov_sed to exist, which the erosion test in the row's switch ensures before with_values
  // is called.
  ov_sed_var_struct& sed = *s.ov_sed;
  const int64_t classes = s.sed_flags.num_classes;
  const double area = s.grid_size * s.grid_size;
#pragma omp parallel for schedule(static) if (team_pays(s.cell_count))
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (which == map_values::sed_flux) {
      double sum = 0.0;
      // The flux is summed over the size classes from 1 and scaled from m3/s to cm3/s: two classes
      // of 0.000002 and 0.000003 give 5. The other two quantities read entry 0 of the cell.
      for (int64_t k = 1; k <= classes; ++k) sum += 1000000.0 * sed.ov_qsmax[i][k];
      sed.ov_qsmax_total[i] = sum;
    } else if (which == map_values::net_sed) {
      // Volume over cell area in mm: 0.09 m3 on a 30 m cell is 1000 * 0.09 / 900 = 0.1 mm.
      sed.ov_net_sed[i] = 1000.0 * sed.ov_qsvol[i][0] / area;
    } else {
      sed.ov_conc[i] = sed.ov_qsconc[i][0];
    }
  }
}

// Returns the state's own array, which may be null when the run keeps none. The recharge increment
// and the sediment arrays hold map values only after with_values has prepared them.
const double* values_of(const S& s, map_values which) {
  switch (which) {
    case map_values::depth:
      return s.h_dep;
    case map_values::swe:
      return s.snowdepth;
    case map_values::snow_depth:
      return s.snowdepth_m;
    case map_values::discharge:
      return s.qmap;
    case map_values::cum_discharge:
      return s.qmap_cum;
    case map_values::rain:
      return s.ri;
    case map_values::infdep:
      return s.infdep_all;
    case map_values::infrate:
      return s.fav;
    case map_values::moisture:
      return s.theta_all;
    case map_values::gw_head:
      return s.elevgw;
    case map_values::recharge_cum:
      return s.gwrechage;
    case map_values::recharge_inc:
      return s.gwrechargecalc;
    case map_values::sed_flux:
      return s.ov_sed->ov_qsmax_total;
    case map_values::net_sed:
      return s.ov_sed->ov_net_sed;
    case map_values::susp_sed:
      return s.ov_sed->ov_conc;
  }
  return nullptr;
}

// Per-step files in table order.
const map_row kFileRows[] = {
    {[](const S& s) { return s.depth != 0; },
     [](const S& s) -> const char* { return s.options.depth_file; }, "depth", "output depth map",
     member<&S::depth_map_fp>, map_values::depth},
    {[](const S& s) { return s.options.snow_swe_file_flag != 0; },
     [](const S& s) -> const char* { return s.options.snow_swe_file; }, "swe", "output depth map",
     member<&S::swe_map_fp>, map_values::swe},
    {[](const S& s) { return s.options.snow_sd_file_flag != 0; },
     [](const S& s) -> const char* { return s.options.snow_sd_file; }, "sd", "output snow depth",
     member<&S::sd_map_fp>, map_values::snow_depth},
    {[](const S& s) { return s.discharge != 0; },
     [](const S& s) -> const char* { return s.options.discharge_file; }, "discharge",
     "output discharge map", member<&S::discharge_map_fp>, map_values::discharge},
    {[](const S& s) { return s.cum_discharge_map != 0; },
     [](const S& s) -> const char* { return s.options.cum_discharge_map_file; },
     " cumulative discharge", "output summary discharge map", member<&S::cum_discharge_map_fp>,
     map_values::cum_discharge},
    {[](const S& s) { return s.dis_rain != 0; },
     [](const S& s) -> const char* { return s.options.dis_rain_file; }, "rain",
     "output rainfall map", member<&S::rain_map_fp>, map_values::rain},
    {[](const S& s) { return s.inf_depth != 0; },
     [](const S& s) -> const char* { return s.options.inf_depth_file; }, "infdep",
     "output cumulative infilatration depth map", member<&S::infiltrated_depth_map_fp>,
     map_values::infdep},
    {[](const S& s) { return s.rate_of_infil != 0; },
     [](const S& s) -> const char* { return s.options.rate_of_infil_file; }, "infrate",
     "output infilatration rate map", member<&S::infiltration_rate_map_fp>,
     map_values::infrate},
    {[](const S& s) { return s.surf_moist != 0; },
     [](const S& s) -> const char* { return s.options.surf_moist_file; }, "smoist",
     "output surface moisture content", member<&S::surface_moisture_map_fp>,
     map_values::moisture},
    {[](const S& s) { return erosion(s) && s.sed_flags.max_sed_flux != 0; },
     [](const S& s) -> const char* { return s.sed_flags.max_sed_flux_file; }, "max_sed_flux",
     "output sediment flux map", [](S& s) -> gFILE& { return s.sed_flags.max_sed_flux_fp; },
     map_values::sed_flux},
    {[](const S& s) { return s.gw_output != 0; },
     [](const S& s) -> const char* { return s.gw_output_file; }, "gw_head",
     "output groundwater head map", member<&S::groundwater_head_map_fp>, map_values::gw_head},
    {[](const S& s) { return s.gw_recharge_cum != 0; },
     [](const S& s) -> const char* { return s.options.gw_recharge_cum_file; }, "gwrechargecum",
     "output cumulative groundwater recharge map", member<&S::gw_recharge_cum_map_fp>,
     map_values::recharge_cum},
    {[](const S& s) { return s.gw_recharge_inc != 0; },
     [](const S& s) -> const char* { return s.options.gw_recharge_inc_file; }, "gwrechargeinc",
     "output incremental groundwater recharge map", member<&S::gw_recharge_inc_map_fp>,
     map_values::recharge_inc},
    {[](const S& s) { return erosion(s) && s.sed_flags.net_sed_volume != 0; },
     [](const S& s) -> const char* { return s.sed_flags.net_sed_volume_file; }, "net_sed_volume",
     "output depth map", [](S& s) -> gFILE& { return s.sed_flags.sediment_volume_fp; },
     map_values::net_sed},
    {[](const S& s) { return erosion(s) && s.sed_flags.vol_sed_susp != 0; },
     [](const S& s) -> const char* { return s.sed_flags.vol_sed_susp_file; }, nullptr, nullptr,
     [](S& s) -> gFILE& { return s.sed_flags.vol_sed_susp_fp; }, map_values::susp_sed},
};

// Dataset steps in their own order: groundwater head comes before the rainfall.
constexpr int kDatasetOrder[] = {0, 1, 2, 3, 4, 10, 5, 11, 12, 6, 7, 8, 9, 13, 14};

// The snow datasets get steps only while a long-term run keeps a snowpack; the per-step snow
// files are written in any run.
bool dataset_step_on(const S& s, const map_row& row) {
  // Only these two rows have the extra condition; the others follow their own switch.
  const bool snow = row.values == map_values::swe || row.values == map_values::snow_depth;
  return row.on(s) && (!snow || s.long_term != 0);
}

// The first step writes, then one step in every interval: with an interval of 10, steps 1, 11 and
// 21.
bool map_pass(const S& s) {
  // An interval below one step writes at every pass.
  const int64_t interval = s.map_interval_steps < 1 ? 1 : s.map_interval_steps;
  return (s.step_count - 1) % interval == 0;
}

// Prepares the values of one row, hands them to the writer and undoes temporary changes
// afterwards. Both output forms go through here, so a quantity is computed the same way for a file
// and for a dataset step. The writer must use the pointer during the call only, since the array
// may be local or restored right after it.
template <typename Write>
void with_values(S& s, const map_row& row, Write write) {
  if (values_of(s, row.values) == nullptr &&
      (row.values == map_values::swe || row.values == map_values::snow_depth)) {
    // An event run keeps no snowpack arrays: its snow maps hold no snow.
    const std::vector<double> none(static_cast<std::size_t>(s.cell_count) + 1, 0.0);
    // One entry more than there are cells, because active cells count from 1.
    write(none.data());
    return;
  }
  if (row.values == map_values::recharge_inc && s.gwrechargecalc != nullptr &&
      s.gwrechage != nullptr) {
    // The difference is taken between maps that were really written: the base moves only when this
    // row is output, so a pass without it adds its recharge to the next increment.
    recharge_since_last_map(s);
    write(values_of(s, row.values));
    restore_recharge_base(s);
    return;
  }
  if (row.values == map_values::sed_flux || row.values == map_values::net_sed ||
      row.values == map_values::susp_sed) {
    // Filled on demand, just before writing, so a run without these maps spends no time on them.
    fill_sediment_values(s, row.values);
  }
  write(values_of(s, row.values));
}

void write_map_files(S& s, err_struct& err) {
  // Raised once per pass, before the loop, so the files of one pass share a number. Number 7 gives
  // the suffix 0007.asc.
  ++s.map_file_number;
  const std::string suffix = c_format("%04d.asc", s.map_file_number);
  for (const map_row& row : kFileRows) {
    // A row without a base name has no per-step file, even when its switch is on; it is output as
    // a dataset step only.
    if (row.base == nullptr || !row.on(s)) continue;
    const std::string folder = row.folder(s);
    // Avoids a doubled separator: both maps and maps/ lead to maps/depth.0007.asc.
    const bool slash = !folder.empty() && folder.back() == '/';
    const std::string name = slash ? c_format("%s%s.%s", folder, row.base, suffix)
                                   : c_format("%s%c%s.%s", folder, '/', row.base, suffix);
    c_printf("opening file %s\n", name);
    gFILE file(s.rio);
    // A file that will not open ends the run, and the files written earlier in this pass stay on
    // disk.
    if (!file.open(name.c_str(), "w")) {
      err.message << "Error: Can't open " << row.kind << " file [" << name << "]\n";
      throw 400;
    }
    with_values(s, row, [&](const double* values) {
      write_grass_map(file, 4, s.mask, s.map_north, s.map_south, s.map_east, s.map_west,
                      s.grid_rows, s.grid_cols, values, s.grid_size);
    });
    file.close();
  }
}

void write_dataset_steps(S& s) {
  // The entries are positions in kFileRows, so inserting or moving a row there means renumbering
  // kDatasetOrder as well.
  for (const int index : kDatasetOrder) {
    const map_row& row = kFileRows[index];
    gFILE& file = row.dataset(s);
    // A quantity whose dataset has no open file is passed over without an error, unlike a per-step
    // file that will not open.
    if (!dataset_step_on(s, row) || file == nullptr) continue;
    with_values(s, row, [&](const double* values) {
      write_VUL_map(file, s.elapsed_minutes, s.grid_rows, s.grid_cols, s.mask, values,
                    s.map_dataset_binary);
    });
  }
}

}  // namespace

// Writes nothing between map passes, and that holds for the nutrient, constituent and snow
// temperature output at the end too.
void mainloop_write_maps(main_var_struct& s, err_struct& err) {
  if (!map_pass(s)) return;
  // Comes before both writers because the depth map reads h_dep.
  if (s.h_dep != nullptr && s.h != nullptr) GetAllDepths(s);
  // The per-step form wins when both forms are requested, so a pass never writes the grid
  // quantities twice, and the recharge base moves at most once.
  if (s.maps_per_step != 0) {
    write_map_files(s, err);
  } else if (s.map_dataset != 0) {
    write_dataset_steps(s);
  }
  // From here on the output does not depend on the form chosen above and is written even when
  // neither is on.
  if (s.nutrients != 0) ntr_WriteNutrients(s);
  write_constituent_map_steps(s);
  if (s.options.snow_temp != 0) s.snow_temperature.write_ts(s.elapsed_minutes);
}
