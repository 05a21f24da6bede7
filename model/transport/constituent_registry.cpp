/*
 * Registers constituents in the model state and keeps the arrays indexed by constituent number in
 * step with the count. malloc_basic_constituents appends either contaminants or the nutrient set,
 * raises num_constituents, records the kinds and grows the overland, soil and sediment families
 * that the run's options switch on. Nutrient rows are adopted from the module's storage, so they
 * are appended before the growth helpers fill the rest with zeros. setup_channel_contaminants has
 * to follow the registrations, since it sizes the channel and lake tables from the registered
 * count and kinds.
 */
#include "constituent_registry.h"

#include <array>

#include "allocators.h"
#include "err_struct.h"
#include "link_type.h"
#include "model_state.h"
#include "startup_readers.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kDryArea = 1e-16;
constexpr int64_t kSoilCompanions = 4;

using row_list = std::array<double*, nutrient_constituent_arrays::kSoilPools + 1>;

// Every per-constituent array is brought to one entry per constituent: rows a table reader
// appended before the call keep their values, so no array is ever longer or shorter than the
// registry.
void cells_to(flex_array_1d<double>& a, int64_t count) {
  if (a.num_cells < count) a.add_cells(static_cast<long>(count - a.num_cells), 0.0);
}

// Only missing rows are appended, and width applies to those alone: a table with 2 rows and a
// count of 5 gains 3 zero rows. Asking again for the same size changes nothing.
void rows_to(flex_array_2d<double>& t, int64_t count, int64_t width) {
  if (t.row_count < count) {
    t.add_arrays(static_cast<long>(count - t.row_count), 0.0, static_cast<long>(width));
  }
}

void planes_to(flex_array_3d& t, int64_t count, int64_t rows, int64_t cols) {
  if (t.plane_count < count) {
    t.add_arrays(static_cast<long>(count - t.plane_count), 0.0, static_cast<long>(rows),
                 static_cast<long>(cols));
  }
}

[[noreturn]] void nutrient_module_missing(err_struct& err) {
  err.message << "\nError: NUTRIENTS is given, but the run holds no nutrient module; the "
                 "nutrient constituents cannot be set up.\n";
  throw 400;
}

// Meant for the first registration only: add_arrays appends, so a second pass would put another
// set of rows behind the first in the soil work tables. Three soil layers give 4 columns.
void make_cell_arrays(main_var_struct& s, int64_t cells) {
  const long n = static_cast<long>(cells);
#define VESKA_MAKE_CELLS(name) d_alloc(&s.name, n, #name);
  VESKA_CONSTITUENT_CELL_ARRAYS(VESKA_MAKE_CELLS)
#undef VESKA_MAKE_CELLS
  if (s.contam_map != 0) d_alloc(&s.contam_load_map, n, "contam_map");
  if (s.soil_con_trans == 0) return;
  const int64_t columns = s.soil_con_layers + 1;
  cells_to(s.soil_layer_thickness, columns);
  cells_to(s.soil_layer_bottom, columns);
  s.soil_mass_work.add_arrays(n, 0.0, static_cast<long>(columns));
  s.soil_conc_work.add_arrays(n, 0.0, static_cast<long>(columns));
}

void grow_totals(main_var_struct& s, int64_t count) {
#define VESKA_GROW_TOTAL(name) cells_to(s.name, count);
  VESKA_CONSTITUENT_ARRAYS(VESKA_GROW_TOTAL)
#undef VESKA_GROW_TOTAL
}

void grow_soil_family(main_var_struct& s, int64_t count, int64_t cells, int64_t added) {
  const int64_t columns = s.soil_con_layers + 1;
#define VESKA_GROW_TOTAL(name) cells_to(s.name, count);
#define VESKA_GROW_TABLE(name) rows_to(s.name, count, cells);
  VESKA_SOIL_CONSTITUENT_TOTALS(VESKA_GROW_TOTAL)
  VESKA_SOIL_CONSTITUENT_TABLES(VESKA_GROW_TABLE)
#undef VESKA_GROW_TOTAL
#undef VESKA_GROW_TABLE
  planes_to(s.soil_mass, count, cells, columns);
  planes_to(s.soil_conc, count, cells, columns);
  planes_to(s.soil_diss_fraction, count, cells, columns);
  if (added > 0) s.soil_exfil_vol.add_cells(static_cast<long>(cells), 0.0);
}

void grow_sediment_family(main_var_struct& s, int64_t count, int64_t cells) {
  const int64_t classes = s.sed_flags.num_classes;
#define VESKA_GROW_TOTAL(name) cells_to(s.name, count);
#define VESKA_GROW_TABLE(name) rows_to(s.name, count, cells);
  VESKA_SED_CONSTITUENT_TOTALS(VESKA_GROW_TOTAL)
  VESKA_SED_CONSTITUENT_TABLES(VESKA_GROW_TABLE)
#undef VESKA_GROW_TOTAL
#undef VESKA_GROW_TABLE
  planes_to(s.sed_sorbed_conc, count, cells, classes);
  planes_to(s.sed_contam_work4, count, cells, classes);
}

void grow_overland_tables(main_var_struct& s, int64_t count, int64_t cells) {
#define VESKA_GROW_TABLE(name) rows_to(s.name, count, cells);
  VESKA_OV_CONSTITUENT_TABLES(VESKA_GROW_TABLE)
#undef VESKA_GROW_TABLE
}

// num_constituents grows by n, but num_contaminants is set to the n of this call. With n at 0
// nothing is registered, yet the tables are still brought up to the present count.
void contaminant_call(main_var_struct& s, int64_t n, int64_t cells) {
  const int64_t count = s.num_constituents + n;
  grow_totals(s, count);
  s.num_constituents = count;
  s.num_contaminants = n;
  s.constituent_type.add_cells(static_cast<long>(n), kContaminant);
  grow_overland_tables(s, count, cells);
  if (s.soil_con_trans != 0) {
    grow_soil_family(s, count, cells, n);
    if (n > 0)
      s.soil_dissolved_fraction.add_arrays(static_cast<long>(cells), 0.0,
                                           static_cast<long>(s.soil_con_layers + 1));
  }
  if (s.sediment_contam != 0) grow_sediment_family(s, count, cells);
}

// New entries go behind those present. With 2 contaminants registered and both soil transport and
// nutrients on, extra is 4, n is 13 and count becomes 15: species take numbers 3 to 11, companions
// 12 to 15.
void nutrient_call(main_var_struct& s, err_struct& err, int64_t cells,
                   nutrient_constituent_arrays* module) {
  if (module == nullptr) nutrient_module_missing(err);
  const int64_t extra = (s.soil_con_trans != 0 && s.nutrients != 0) ? kSoilCompanions : 0;
  const int64_t n = nutrient_constituent_arrays::kSpecies + extra;
  const int64_t count = s.num_constituents + n;
  grow_totals(s, count);
  s.num_constituents = count;
  s.num_dlv_constituents = n;
  s.constituent_type.add_cells(static_cast<long>(n), kNutrientConstituent);
  s.first_dlv_constituent = -1;
  for (long c = 1; c <= count; ++c) {
    if (s.constituent_type[c] == kNutrientConstituent) {
      s.first_dlv_constituent = c;
      break;
    }
  }
  // The companions were typed as nutrients above and are retyped here. From a first number of 3, 4
  // extras cover 12 to 15; with no extras the range 12 to 11 is empty.
  for (int64_t c = s.first_dlv_constituent + 9; c <= s.first_dlv_constituent + 8 + extra; ++c) {
    s.constituent_type[static_cast<long>(c)] = kTransportModuleConstituent;
  }

  // The species rows are the module's own storage; the companions' rows are owned zeros.
  flex_array_2d<double>* shared[] = {&s.ov_contam_conc, &s.ov_contam_max_conc, &s.ov_contam_mass,
                                     &s.ov_disp_coef_grid};
  // This has to precede grow_overland_tables. add_arrays appends, so the adopted rows land on the
  // species' own numbers only while the table holds just the earlier constituents' rows; zero rows
  // added first would push them past the count.
  for (int64_t kind = 0; kind < 4; ++kind) {
    row_list rows{};
    if (kind < 3) {
      module->species_rows(kind, rows.data());
    } else {
      module->overland_dispersion_rows(rows.data());
    }
    flex_array_2d<double>& table = *shared[kind];
    table.add_arrays(nutrient_constituent_arrays::kSpecies, rows.data(), static_cast<long>(cells));
    rows_to(table, count, cells);
  }
  grow_overland_tables(s, count, cells);

  if (s.soil_con_trans != 0) {
    // The soil state must exist before soil_pools hands out its tables, and the 13 pools must be
    // in soil_mass before grow_soil_family, which would otherwise fill those planes with owned
    // zeros.
    module->make_soil_state(cells, s.soil_con_layers, s.inf_richards, s);
    std::array<double**, nutrient_constituent_arrays::kSoilPools + 1> pools{};
    module->soil_pools(pools.data());
    s.soil_mass.add_arrays(nutrient_constituent_arrays::kSoilPools, pools.data(),
                           static_cast<long>(cells), static_cast<long>(s.soil_con_layers + 1));
    grow_soil_family(s, count, cells, n);
  }
  if (s.sediment_contam != 0) grow_sediment_family(s, count, cells);
}

// A missing link map, or a lake number outside 1 to num_lakes or beyond lake_volume, leaves the
// tables untouched. A thousandth of the lake's mass goes into both initial totals: volume 5000 at
// concentration 2 gives mass 10000 and adds 10.
void lake_initial_values(main_var_struct& s, long link, int64_t n) {
  const long lake = s.lake2link != nullptr ? s.lake2link[link] : 0;
  if (lake < 1 || lake > s.num_lakes || static_cast<std::size_t>(lake) >= s.lake_volume.size()) {
    return;
  }
  for (long c = 1; c <= n; ++c) {
    s.lake_conc[c][lake] = s.init_chan_conc;
    s.lake_mass[c][lake] = s.lake_volume[lake] * s.lake_conc[c][lake];
    s.LAKE_MASS_INIT[c] += s.lake_mass[c][lake] / 1000.0;
    s.GLOBAL_MASS_INIT[c] += s.lake_mass[c][lake] / 1000.0;
    s.lake_decay_coef[c][lake] = s.chan_decay_per_day / kSecondsPerDay;
  }
}

void node_initial_values(main_var_struct& s, long link, int64_t n) {
  const long node_dim = static_cast<long>(s.maxnodes + 1);
  for (long j = 1; j <= s.nx[link] && j <= s.maxnodes; ++j) {
    // The nodes of all links share one row, with maxnodes + 1 slots per link: for maxnodes 10,
    // node 3 of link 2 sits at 3 + 11 * 2 = 25.
    const long f = j + node_dim * link;
    if (f > s.num_flat_nodes) continue;
    // Decay and dispersion are set for dry nodes as well; only wet ones get the starting
    // concentration. Without an area array no node counts as wet.
    const bool wet = s.area != nullptr && s.area[j][link] > kDryArea;
    for (long c = 1; c <= n; ++c) {
      s.chan_decay_coef[c][f] = s.chan_decay_per_day / kSecondsPerDay;
      s.chan_node_disp[c][f] = s.chan_disp_coef;
      if (wet) s.chan_node_conc[c][f] = s.init_chan_conc;
    }
  }
}

// An empty name means no output was asked for. A file already open is kept, since opening it again
// with "w" would truncate it.
void open_channel_output(main_var_struct& s, err_struct& err) {
  if (s.con_output_name[0] == '\0' || startup_readers::is_open(s.con_output_fp)) return;
  if (!s.con_output_fp.open(s.con_output_name, "w")) {
    startup_readers::throw_file_open_error(err, "output channel contaminant data",
                                           s.con_output_name);
  }
}

}  // namespace

void malloc_basic_constituents(main_var_struct& s, err_struct& err, int64_t n, int64_t cells,
                               int64_t nutrient, nutrient_constituent_arrays* module) {
  // Checked before anything is allocated, so a nutrient call without a module stops with the model
  // state unchanged.
  if (nutrient != 0 && module == nullptr) nutrient_module_missing(err);
  if (s.q_cell_point == nullptr) make_cell_arrays(s, cells);
  if (nutrient != 0) {
    nutrient_call(s, err, cells, module);
  } else {
    contaminant_call(s, n < 0 ? 0 : n, cells);
  }
}

// The module is asked for rows only for kinds 0 to 2 of a nutrient run; in other cases just the
// extra rows are appended.
void add_chan_arrays(main_var_struct& s, err_struct& err, nutrient_constituent_arrays* module,
                     int64_t kind, flex_array_2d<double>& array, int64_t extra_rows,
                     int64_t width) {
  if (kind >= 0 && kind <= 2 && s.nutrients != 0) {
    if (module == nullptr) {
      err.message << "\nThe channel constituent tables cannot take the stream nutrient items: "
                     "the run holds no nutrient module.\n";
      throw 400;
    }
    row_list rows{};
    module->stream_rows(kind, rows.data());
    array.add_arrays(nutrient_constituent_arrays::kSpecies, rows.data(), static_cast<long>(width));
  }
  if (extra_rows > 0) {
    array.add_arrays(static_cast<long>(extra_rows), 0.0, static_cast<long>(width));
  }
}

void setup_channel_contaminants(main_var_struct& s, err_struct& err,
                                nutrient_constituent_arrays* module) {
  if (s.chan_con_trans == 0) return;
  int64_t kinds[4] = {};
  for (long c = 1; c <= s.num_constituents; ++c) {
    const con_type k = s.constituent_type[c];
    if (k >= kContaminant && k <= kTransportModuleConstituent) ++kinds[k];
  }
  // A value set earlier is kept. The computed one leaves room for index 0: maxnodes 10 and 4 links
  // give 11 * 5 = 55, while the highest node index is 10 + 11 * 4 = 54.
  if (s.num_flat_nodes == 0) s.num_flat_nodes = (s.maxnodes + 1) * (s.links + 1);
  const int64_t flat = s.num_flat_nodes;
  const int64_t n = s.num_constituents;

  flex_array_2d<double>* node_tables[] = {&s.chan_node_conc, &s.chan_node_mass, &s.chan_node_disp};
  // Contaminant rows go in first, then the nine stream rows, then the companions. With 2
  // contaminants and soil transport these are rows 1 to 2, 3 to 11 and 12 to 15, matching a
  // registry where the contaminants came first.
  if (kinds[kContaminant] > 0) {
    for (flex_array_2d<double>* t : node_tables) {
      t->add_arrays(static_cast<long>(kinds[kContaminant]), 0.0, static_cast<long>(flat));
    }
  }
  if (kinds[kNutrientConstituent] > 0) {
    for (int64_t kind = 0; kind < 3; ++kind) {
      add_chan_arrays(s, err, module, kind, *node_tables[kind], kinds[kTransportModuleConstituent],
                      flat);
    }
  }

// Growth follows the appends above because it fills only what is still missing; zero rows made
// earlier would shift the adopted ones.
#define VESKA_GROW_TOTAL(name) cells_to(s.name, n);
#define VESKA_GROW_NODE_TABLE(name) rows_to(s.name, n, flat);
#define VESKA_MAKE_NODE_WORK(name) s.name.assign(static_cast<std::size_t>(flat + 1), 0.0);
  VESKA_CHAN_CONSTITUENT_TABLES(VESKA_GROW_NODE_TABLE)
  VESKA_CHAN_NODE_WORK(VESKA_MAKE_NODE_WORK)
  VESKA_CHAN_CONSTITUENT_TOTALS(VESKA_GROW_TOTAL)
  if (s.stream_loss != 0) rows_to(s.qriv_mass, n, flat);

  open_channel_output(s, err);

  const int64_t lakes = s.num_lakes;
  const int64_t classes = s.sed_flags.num_classes;
#define VESKA_GROW_LAKE_TABLE(name) rows_to(s.name, n, lakes);
#define VESKA_MAKE_LAKE_WORK(name) s.name.assign(static_cast<std::size_t>(lakes + 1), 0.0);
  if (s.chan_lakes != 0) {
    VESKA_LAKE_CONSTITUENT_TABLES(VESKA_GROW_LAKE_TABLE)
    VESKA_LAKE_WORK(VESKA_MAKE_LAKE_WORK)
    VESKA_LAKE_CONSTITUENT_TOTALS(VESKA_GROW_TOTAL)
    s.lake_gw_vol.assign(static_cast<std::size_t>(s.cell_count + 1), 0.0);
    if (s.m_lake == 1 && s.qriv_mass.row_count == 0) rows_to(s.qriv_mass, n, flat);
  }
  if (s.sediment_contam != 0) {
    VESKA_CHAN_SED_CONSTITUENT_TOTALS(VESKA_GROW_TOTAL)
    VESKA_CHAN_SED_CONSTITUENT_TABLES(VESKA_GROW_NODE_TABLE)
#define VESKA_GROW_NODE_CUBE(name) planes_to(s.name, n, flat, classes);
    VESKA_CHAN_SED_CONSTITUENT_CUBES(VESKA_GROW_NODE_CUBE)
#undef VESKA_GROW_NODE_CUBE
    if (s.chan_lakes != 0) {
      VESKA_LAKE_SED_CONSTITUENT_TOTALS(VESKA_GROW_TOTAL)
      VESKA_LAKE_SED_CONSTITUENT_TABLES(VESKA_GROW_LAKE_TABLE)
#define VESKA_GROW_LAKE_CUBE(name) planes_to(s.name, n, lakes, classes);
      VESKA_LAKE_SED_CONSTITUENT_CUBES(VESKA_GROW_LAKE_CUBE)
#undef VESKA_GROW_LAKE_CUBE
    }
  }
#undef VESKA_GROW_TOTAL
#undef VESKA_GROW_NODE_TABLE
#undef VESKA_MAKE_NODE_WORK
#undef VESKA_GROW_LAKE_TABLE
#undef VESKA_MAKE_LAKE_WORK

  // Structure links get no initial values. A lake link is passed over when chan_lakes is off, not
  // treated as a channel.
  for (long link = 1; link <= s.links; ++link) {
    if (is_structure(s.ltype[link])) continue;
    if (is_lake(s.ltype[link])) {
      if (s.chan_lakes != 0) lake_initial_values(s, link, n);
    } else {
      node_initial_values(s, link, n);
    }
  }
  if (s.sediment_contam != 0) {
    for (long c = 1; c <= n; ++c) s.chan_soil_water_partition[c] = s.water_soil_partition_coef[c];
  }
}
