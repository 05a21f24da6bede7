/*
 * Starts up overland erosion by copying the options, reading the size classes and erosion
 * properties, and deriving density, fall velocity and class order. read_sediments runs the steps
 * in an order fixed by what they share in main_var_struct: the copied water temperature gives the
 * viscosity, the class count sizes the arrays, the property reader is handed those arrays, and the
 * derived values need both classes and viscosity. Errors leave as thrown integers, which skips the
 * steps that follow.
 */
#include "sediment_inputs.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "mapping_table.h"
#include "model_state.h"
#include "sediment_classes.h"
#include "startup_readers.h"

namespace {

constexpr int64_t kErosionPropsCode = 10;
// Highest index in the last dimension of the sediment volumes; the erosion step uses 1 to 4 for
// soil change, suspended, deposited and exported volume.
constexpr long kSedimentKinds = 4;

template <std::size_t N>
void copy_name(char (&to)[N], const char (&from)[N]) {
  // The template forces both arrays to the same length, so the copy stays inside them. The last
  // byte is then set to zero, which ends a name that fills the whole array at the cost of its last
  // character.
  std::memcpy(to, from, N);
  to[N - 1] = '\0';
}

// Values of 10 and more asked for the classes to travel as constituents, which no step does.
void refuse_constituent_mode(err_struct& err, int64_t value) {
  if (value < 10) return;
  err.message << c_format<int64_t>(
      "Error: SOIL_EROSION %ld is not supported; values of 10 or more (sediment classes as "
      "transported constituents) have no transport step. Use a value from 1 to 9.\n",
      value);
  throw 400;
}

void copy_sediment_options(main_var_struct& s) {
  const tavrinoption_values& o = s.options;
  ov_sed_flags& f = s.sed_flags;
  f.soil_erosion = s.soil_erosion;
  f.adjust_channel_bed = s.adjust_channel_bed;
  f.net_sed_volume = o.net_sed_volume;
  f.vol_sed_susp = o.vol_sed_susp;
  f.max_sed_flux = o.max_sed_flux;
  copy_name(f.vol_sed_susp_file, o.vol_sed_susp_file);
  copy_name(f.max_sed_flux_file, o.max_sed_flux_file);
  copy_name(f.net_sed_volume_file, o.net_sed_volume_file);
  copy_name(f.outlet_sed_flux_file, o.outlet_sed_flux_file);
  copy_name(f.outlet_sed_tss_file, o.outlet_sed_tss_file);
  copy_name(f.out_tss_loc_file, o.out_tss_loc_file);
  s.sed_locations = o.in_sed_loc;
  s.outlet_sed_tss = o.outlet_sed_tss;
  s.out_tss_loc = o.out_tss_loc;
  s.adjust_elev = o.adjust_elev;
  s.sand_size = o.sand_size;
  s.silt_size = o.silt_size;
  s.clay_size = o.clay_size;
  // Limited in the same way as inside kinematic_viscosity, so the stored temperature agrees with
  // the viscosity derived from it: -3 is kept as 0.
  f.water_temp = std::max(0.0, o.water_temp);
  s.ch_sed_porosity = o.sed_porosity;
}

void read_sediment_classes(main_var_struct& s, GISMTable& table) {
  startup_readers::announce_plain(s, "Reading sediments table from mapping table file",
                                  startup_readers::quiet_rule::super_quiet_only);
  ov_sed_var_struct& sed = *s.ov_sed;
  // An alias of sed_flags.num_classes, which sizes the arrays allocated next. Starting from 0 lets
  // the one test at the end catch a missing table as well as a table without classes.
  int64_t& count = s.sed_flags.num_classes;
  count = 0;
  if (startup_readers::table_present(s, s.mtable_flags.sediments)) {
    table.ReadSedimentsTable(s.mapping_table_file, count, sed.spec_grav, sed.part_diam,
                             sed.output_filename, sed.f_bind);
  }
  if (count < 1) throw 92;
}

void allocate_overland_sediment(main_var_struct& s) {
  const long n = static_cast<long>(s.sed_flags.num_classes);
  const long cells = static_cast<long>(s.cell_count);
  ov_sed_var_struct& sed = *s.ov_sed;
  const ov_sed_flags& f = s.sed_flags;
  // The output arrays are allocated here only for the outputs asked for, so code that fills them
  // has to test the same flag first, as soil_erode does for max_sed_flux and vol_sed_susp.
  if (f.max_sed_flux == 1) {
    d2_alloc(cells, n, &sed.ov_qsmax, "ov_qsmax");
    d_alloc(&sed.ov_qsmax_total, cells, "ov_qsmax_total");
  }
  if (f.net_sed_volume == 1) d_alloc(&sed.ov_net_sed, cells, "ov_net_sed");
  if (f.vol_sed_susp == 1) {
    d2_alloc(cells, n, &sed.ov_qsconc, "ov_qsconc");
    d_alloc(&sed.ov_conc, cells, "ov_conc");
  }
  d_alloc(&sed.splash_K, cells, "splash_K");
  d_alloc(&sed.detach_coef, cells, "detach_coef");
  d_alloc(&sed.detach_exp, cells, "detach_exp");
  d_alloc(&sed.detach_crit, cells, "detach_crit");
  d_alloc(&sed.sed_K, cells, "sed_K");
  d3_alloc(cells, n, kSedimentKinds, &sed.sed_fract, "sed_fract");
  // Index 0 is in use as well: the erosion step keeps totals over the classes at class 0 and
  // collects what crosses the outlet's missing face at cell 0.
  d3_alloc(cells, n, kSedimentKinds, &sed.vol_sed, "vol_sed");
  d2_alloc(n, kSedimentKinds, &sed.tot_sed, "tot_sed");
  l_alloc(&sed.sed_class, n, "sed_class");
  d_alloc(&sed.qsx, cells, "qsx");
  d_alloc(&sed.qsy, cells, "qsy");
  d2_alloc(cells, n, &sed.ov_qsvol, "ov_sed->ov_qsvol");

  l_alloc(&s.sand, n, "sand");
  d_alloc(&s.sed_fall, n, "sed_fall");
  d_alloc(&s.sed_density, n, "sed_density");
  d2_alloc(n, kSedimentKinds, &s.GLOBAL_MASS_SED, "GLOBAL_MASS_SED");
  d2_alloc(n, kSedimentKinds, &s.GLOBAL_VOL_SED, "GLOBAL_VOL_SED");
  d2_alloc(cells, n, &s.ov_sed_conc, "ov_sed_conc");
  d2_alloc(cells, n, &s.ov_sed_vol_deposited, "ov_sed_vol_deposited");
  d2_alloc(cells, n, &s.ov_sed_vol_eroded, "ov_sed_vol_eroded");
}

void read_erosion_properties(main_var_struct& s, err_struct& err, GISMTable& table) {
  startup_readers::announce_plain(s,
                                  "Reading soil erosion properties table from mapping table file",
                                  startup_readers::quiet_rule::super_quiet_only);
  if (!startup_readers::table_present(s, s.mtable_flags.sediment_erosion_props)) throw 93;
  ov_sed_var_struct& sed = *s.ov_sed;
  const int64_t read = table.ReadSedErosPropsMasterTable(
      0, 0, "", s.mapping_table_file, kErosionPropsCode, sed.splash_K, sed.detach_coef,
      sed.detach_exp, sed.detach_crit, sed.sed_K, sed.sed_fract, s.map_north, s.map_south,
      s.map_east, s.map_west, s.map_rows, s.map_cols, s.mask, s.grid_rows, s.grid_cols,
      s.sed_flags.num_classes, &s.summary, s.calibration_quiet);
  if (read == 0) {
    // The class-count mismatch is stored unissued; the other refusals were issued already.
    if (err.code == 91) throw 91;
    if (err.stop != 0) throw -1;
    // Nothing was read and no error was raised, so this ends like a missing table.
    throw 93;
  }
  // Splash and detachment look up channel_cells when a cell's loose material does not cover the
  // demand, so the array must exist even if no earlier step made it.
  if (s.channel_cells == nullptr) {
    l_alloc(&s.channel_cells, static_cast<long>(s.cell_count), "channel_cells");
  }
  for (int64_t k = 1; k <= s.sed_flags.num_classes; ++k) sed.tot_sed[k][0] = 0.0;
}

void derive_class_properties(main_var_struct& s) {
  const ov_sed_var_struct& sed = *s.ov_sed;
  const double nu = s.sed_flags.viscosity;
  for (int64_t k = 1; k <= s.sed_flags.num_classes; ++k) {
    // Grams per cubic metre: water at 998.2 kg/m3 times 1000 g/kg, so a specific gravity of 2.65
    // gives 2,645,230.
    s.sed_density[k] = sed.spec_grav[k] * 998.2 * 1000.0;
    s.sed_fall[k] = fall_velocity(sed.spec_grav[k], sed.part_diam[k], nu);
  }
  // Diameters and sand_size are both in mm. The counts stored below are the limits fine_class,
  // sand_class and sand_slot work with.
  const sediment_class_counts counts = order_sediment_classes(
      s.sed_flags.num_classes, sed.part_diam, s.sand_size, s.sand, s.ov_sed->sed_class);
  s.num_fine_classes = counts.fine;
  s.num_sand_classes = counts.sand;
}

void allocate_superlink_sediment(main_var_struct& s) {
  if (s.storm_sewer == 0) return;
  const long n = static_cast<long>(s.sed_flags.num_classes);
  // Class comes first and cell second, the reverse of tables such as ov_sed_conc. The vectors
  // below get n + 1 entries because classes count from 1.
  d2_alloc(n, static_cast<long>(s.cell_count), &s.ov_superlink_sed, "ov_superlink_sed");
  s.event_ov_to_superlink_sed.assign(static_cast<std::size_t>(n) + 1, 0.0);
  s.GLOBAL_OV_TO_SUPERLINK_SED.assign(static_cast<std::size_t>(n) + 1, 0.0);
}

}  // namespace

void read_sediments(main_var_struct& s, err_struct& err, GISMTable& table,
                    const std::function<void()>& open_sediment_files) {
  if (s.soil_erosion == 0) return;
  const int64_t value = s.options.soil_erosion_method;
  // Comes before anything in s is changed, so a refused method leaves the run's state as it was.
  refuse_constituent_mode(err, value);
  s.ov_sed = std::make_unique<ov_sed_var_struct>();
  s.sed_flags.tc_method = value;
  s.sed_transport_mode = 1;
  copy_sediment_options(s);
  s.sed_flags.viscosity = kinematic_viscosity(s.sed_flags.water_temp);
  open_sediment_files();
  read_sediment_classes(s, table);
  allocate_overland_sediment(s);
  read_erosion_properties(s, err, table);
  derive_class_properties(s);
  allocate_superlink_sediment(s);
}
