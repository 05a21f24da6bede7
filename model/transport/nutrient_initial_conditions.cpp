/*
 * Fills the starting concentrations and masses of the nutrient module. The overland and stream
 * readers work in two passes: they read the mapping tables that are present straight into the
 * state arrays and mark the species covered, then apply the option of each item, which writes a
 * uniform value or a map over the array or merely checks the mark. Groundwater and soil values
 * come from tables alone. Everything is written through raw pointers, so the state arrays must be
 * allocated first, and depths or channel areas must already be set for the masses computed here.
 * Cells, links and nodes count from 1.
 */
#include "nutrient_initial_conditions.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "link_type.h"
#include "mapping_table.h"
#include "model_state.h"
#include "nutrient_names.h"
#include "nutrient_states.h"
#include "startup_readers.h"

namespace {

using name_buffer = std::array<char, kNutrientPrintNameSize>;

// The buffer comes back by value, so a caller keeps it in a local for as long as its data()
// pointer is used in messages.
name_buffer item_name(int item) {
  name_buffer name{};
  ntr_PrintName(name.data(), item, 0);
  return name;
}

// A grid table of the nutrient module: its code, presence flag, column targets (null: not
// kept), the items it marks and the rain concentrations it gives.
struct grid_table {
  int64_t code;
  int64_t master_table_flags::*flag;
  std::array<double*, 7> targets;
  int first_mark;
  int marks;
  int precip_count;
  int first_precip;
};

// Reads one table, carrying on after a refusal: the table reader has issued it and asked for
// the run to stop, which the start-up's next test honours.
void read_grid_table(main_var_struct& s, GISMTable& table, int64_t code,
                     const std::array<double*, 7>& d, int64_t precip_count, double* precip) {
  // The rain concentrations come back from element 1 of precip, so its buffer needs at least one
  // element more than precip_count.
  table.ReadMasterTable(s.calibration_quiet, 0, 0, "", s.mapping_table_file, code, d[0], d[1], d[2],
                        d[3], d[4], d[5], d[6], s.map_north, s.map_south, s.map_east, s.map_west,
                        s.map_rows, s.map_cols, s.mask, s.grid_rows, s.grid_cols, &s.summary,
                        precip_count, precip);
}

// The row of a per-constituent table, null when the table has no such row.
double* row_of(flex_array_2d<double>& rows, int64_t row) { return rows[static_cast<long>(row)]; }

// An overland item's map into values; false after 80 is left pending.
bool read_overland_map(main_var_struct& s, err_struct& err, const char* open_error,
                       const char* name, const char* file_name, const char* announcement,
                       std::vector<double>& values) {
  gFILE map(s.rio);
  if (!map.open(file_name, "r")) {
    c_printf<const char*, const char*>(c_runtime(open_error), name, file_name);
    err.code = 80;
    err.set_file_name(file_name);
    return false;
  }
  c_printf<const char*>(c_runtime(announcement), name);
  // Element 0 is only padding, since cells count from 1. Starting from zeros means that a cell the
  // map does not set ends up as 0.
  values.assign(static_cast<std::size_t>(s.cell_count + 1), 0.0);
  startup_readers::read_map(s, map, file_name, 1, values.data());
  map.close();
  return true;
}

// The messages of one overland item.
struct overland_texts {
  const char* uniform;
  const char* table;
  const char* map;
  const char* map_open_error;
};
constexpr overland_texts kSpeciesTexts = {
    "Assigning spatially uniform parameters for the %s constituent\n",
    "Assigning parameters for the %s constituent from the mapping table.\n",
    "Assigning parameters from a continuous map for the constituent %s\n",
    "Error opening initial condition continuous map file \nfor the grid %s constituent. \nGiven "
    "filename: %s\n"};
constexpr overland_texts kDispersionTexts = {
    "Assigning spatially uniform parameters for the overland constituent %s\n",
    "Assigning parameters for the overland constituent %s from the mapping table.\n",
    "Assigning parameters from a continuous map for the overland constituent %s\n",
    "Error opening initial condition continuous map file \nfor the overland grid %s constituent. "
    "\nGiven filename: %s\n"};

// One overland item into conc (and mass = conc x depth x cell area when mass is given). False
// when the reader must end.
bool read_overland_item(main_var_struct& s, err_struct& err, const nutr_ov_input& input, int item,
                        const bool* marks, const overland_texts& texts, double* conc,
                        double* mass) {
  const name_buffer name = item_name(item);
  const long cells = static_cast<long>(s.cell_count);
  const double cell_area = s.grid_size * s.grid_size;
  // Called after conc is final, because the mass is derived from it: concentration 2 at depth 0.5
  // in a cell 10 wide gives 2 x 0.5 x 100 = 100. Without a depth array the masses become 0. Items
  // without a mass array pass null and skip this.
  const auto masses = [&] {
    if (mass == nullptr) return;
    for (long i = 1; i <= cells; ++i) {
      mass[i] = s.h != nullptr ? conc[i] * s.h[i] * cell_area : 0.0;
    }
  };
  std::vector<double> values;
  // The three callbacks go in the order uniform, table, map, which is the reverse of their option
  // numbers 3, 2, 1. They have the same shape, so exchanging two of them would still compile.
  return read_initial_condition_source(
      input.option[item],
      [&] {
        c_printf<const char*>(c_runtime(texts.uniform), name.data());
        for (long i = 1; i <= cells; ++i) conc[i] = input.value[item];
        masses();
        return true;
      },
      [&] {
        // The table values are already in conc by now, written in the caller's first pass. The
        // mark only tells whether the table carrying this item was read; without it conc would
        // hold values nobody supplied, so the reader ends with 119.
        if (!marks[item]) {
          err.code = 119;
          err.set_file_kind(name.data());
          return false;
        }
        c_printf<const char*>(c_runtime(texts.table), name.data());
        masses();
        return true;
      },
      [&] {
        // The map goes into a separate vector first, so conc keeps its previous values when the
        // file cannot be opened.
        if (!read_overland_map(s, err, texts.map_open_error, name.data(), input.file_name[item],
                               texts.map, values)) {
          return false;
        }
        for (long i = 1; i <= cells; ++i) conc[i] = values[static_cast<std::size_t>(i)];
        masses();
        return true;
      });
}

}  // namespace

// Needs the overland arrays allocated, since their cell pointers are collected below before
// anything is read. A run without a nutrient module or without nutrient constituents leaves
// everything unchanged.
void ntr_ReadOVNtrInit(main_var_struct& s, err_struct& err, GISMTable& table, nutr_main& module) {
  nutrient_states* m = nutrient_states_of(&module);
  if (m == nullptr || s.first_dlv_constituent < 1) return;
  nutr_ov& ov = m->ov;
  const int64_t first = s.first_dlv_constituent;

  std::array<double, 10> precip_list{};
  bool marks[kOverlandNutrientItems] = {};
  for (int64_t c = first; c <= first + 9 && c <= s.precip_conc.num_cells; ++c) {
    s.precip_conc[static_cast<long>(c)] = 0.0;
  }

  const auto species = [&](int k) { return ov.species[static_cast<std::size_t>(k)].conc.cells; };
  // Each row links a table to a run of item numbers: 0 to 8 are the species, 9 is doc, 10 is foc
  // and 11 is dispersion. Columns and marks are separate settings, so a change to the targets has
  // to be matched by hand in the mark and rain ranges.
  const grid_table tables[] = {
      {20,
       &master_table_flags::dlv_nitrogen,
       {species(kNO2), species(kNO3), species(kNH4), species(kON)},
       0,
       4,
       4,
       0},
      {21, &master_table_flags::dlv_phosphorus, {species(kOP), species(kDP)}, 4, 3, 3, 4},
      {22, &master_table_flags::dlv_carbon, {ov.doc.cells, ov.foc.cells}, 9, 2, 0, 0},
      {23,
       &master_table_flags::dlv_other,
       {species(kAlgae), species(kCBOD), species(kDO)},
       7,
       2,
       3,
       7},
      {24, &master_table_flags::dlv_dispersion, {ov.dispersion.cells}, 11, 1, 0, 0},
  };
  // This pass must come before the items are handled: option 2 reads nothing itself and relies on
  // the values and marks left here. A uniform value or map chosen for an item then replaces what a
  // table wrote.
  for (const grid_table& t : tables) {
    if (!startup_readers::table_present(s, s.mtable_flags.*t.flag)) continue;
    // Fresh for each table, so a value the reader does not give counts as 0 instead of repeating
    // the previous table's rain concentration.
    double precip[8] = {};
    read_grid_table(s, table, t.code, t.targets, t.precip_count,
                    t.precip_count > 0 ? precip : nullptr);
    for (int k = 0; k < t.marks; ++k) marks[t.first_mark + k] = true;
    // The reader's values start at element 1 and the list at 0. For the phosphorus table,
    // precip[1] to precip[3] go to precip_list[4] to precip_list[6].
    for (int k = 0; k < t.precip_count; ++k) precip_list[t.first_precip + k] = precip[k + 1];
  }

  const nutr_ov_input& input = module.ov_input;
  for (int k = 0; k < kNutrientSpecies; ++k) {
    const long c = static_cast<long>(first + k);
    // The rain value is stored before the item is read, so it is set even for the species whose
    // reading then ends the function. A species whose table is absent gets 0.
    if (c <= s.precip_conc.num_cells) s.precip_conc[c] = precip_list[k];
    VESKA_DLV_AQUATIC_SPECIES& sp = ov.species[static_cast<std::size_t>(k)];
    if (!read_overland_item(s, err, input, k, marks, kSpeciesTexts, sp.conc.cells, sp.mass.cells)) {
      return;
    }
  }
  // Items 9 to 11 are concentrations or coefficients without a mass array, hence the null last
  // argument.
  if (!read_overland_item(s, err, input, 9, marks, kSpeciesTexts, ov.doc.cells, nullptr)) return;
  c_printf<const char*>("Opening file: %s\n", input.file_name[10]);
  if (!read_overland_item(s, err, input, 10, marks, kSpeciesTexts, ov.foc.cells, nullptr)) return;
  // The result is not needed after the last item; a failure is still pending in err for the
  // caller.
  read_overland_item(s, err, input, 11, marks, kDispersionTexts, ov.dispersion.cells, nullptr);
}

// The callbacks return true even after an error because the result is not used here: the caller
// learns of a failure from err alone. An option other than 1, 2 or 3 leaves conc and mass as they
// are.
void ntr_do_st_read_constituent(err_struct& err, GISMTable& table, int32_t option, const char* name,
                                long links, long max_nodes, const long* nodes_per_link,
                                double value, const long* link_type, double* conc, double* mass,
                                double* const* area, const double* node_spacing, long table_read,
                                const char* file_name, long conc_only) {
  // Slot 0 is kept for both links and nodes, which makes the row one longer than max_nodes. With
  // max_nodes 4, node 3 of link 2 is at 2 x 5 + 3 = 13.
  const long stride = max_nodes + 1;
  const auto each_stream_node = [&](auto&& visit) {
    for (long l = 1; l <= links; ++l) {
      // Links that are not streams are passed over, so their entries keep their old values. The
      // node loop is also held to max_nodes, since a larger count would run into the next link's
      // entries.
      if (!is_stream(link_type[l])) continue;
      for (long n = 1; n <= nodes_per_link[l] && n <= max_nodes; ++n) visit(l, n, l * stride + n);
    }
  };
  const auto masses = [&] {
    if (conc_only != 0) return;
    // The area table is indexed by node first and link second, the reverse of the flat arrays.
    // Spacing 100, area 2 and concentration 3 give a mass of 600.
    each_stream_node(
        [&](long l, long n, long x) { mass[x] = node_spacing[l] * area[n][l] * conc[x]; });
  };
  read_initial_condition_source(
      option,
      [&] {
        c_printf<const char*>(
            "Assigning spatially uniform parameters for the stream constituent %s\n", name);
        each_stream_node([&](long, long, long x) { conc[x] = value; });
        masses();
        return true;
      },
      [&] {
        // As for the overland items, the table was read by the caller beforehand, and table_read
        // only reports whether that happened.
        if (table_read == 0) {
          err.code = 120;
          err.set_file_kind(name);
          return true;
        }
        c_printf<const char*>(
            "Assigning parameters for the stream constituent %s from the mapping table.\n", name);
        return true;
      },
      [&] {
        // Opened only to find out whether the file can be read, so that a missing file gives 80
        // with its name. It is closed again before read_st_map is given the same name.
        gFILE map(table.rio);
        if (!map.open(file_name, "r")) {
          c_printf<const char*, const char*>(
              "Error opening initial condition continuous map file \nfor the stream %s "
              "constituent. \nGiven filename: %s\n",
              name, file_name);
          err.code = 80;
          err.set_file_name(file_name);
          return true;
        }
        map.close();
        c_printf<const char*>(
            "Assigning parameters from a continuous map for the stream constituent %s\n", name);
        // A map that does not read would leave the concentrations unset unnoticed.
        if (table.read_st_map(file_name, links, max_nodes, nodes_per_link, conc) < 0) {
          err.code = 400;
          err.message << c_format<const char*, const char*>(
              "Error: Unable to read the stream map [%s] for the stream %s constituent.\n",
              file_name, name);
          return true;
        }
        // Reached only after a successful read, so a map that fails leaves the masses as they
        // were.
        masses();
        return true;
      });
}

// Works like the overland reader but returns nothing early for a failed item: all nine species are
// tried and err is left for the caller. Without links or node counts there is nothing to address,
// so it returns at once.
void ntr_ReadSTNtrInit(main_var_struct& s, err_struct& err, GISMTable& table, nutr_main& module) {
  nutrient_states* m = nutrient_states_of(&module);
  if (m == nullptr || s.links < 1 || s.nx == nullptr) return;
  nutr_st& st = m->st;
  const long links = static_cast<long>(s.links);
  const long max_nodes = static_cast<long>(s.maxnodes);

  bool marks[kNutrientSpecies] = {};
  const auto species = [&](int k) { return st.species[static_cast<std::size_t>(k)].conc.cells; };
  // The carbon and dispersion tables fill their arrays but mark nothing, because the item loop
  // below covers the species only and has no use for marks beyond them.
  const struct {
    int64_t code;
    int64_t st_master_table_flags::*flag;
    std::array<double*, 6> targets;
    int first_mark;
    int marks;
  } tables[] = {
      {2,
       &st_master_table_flags::dlv_nitrogen,
       {species(kNO2), species(kNO3), species(kNH4), species(kON)},
       0,
       4},
      {3, &st_master_table_flags::dlv_phosphorus, {species(kOP), species(kDP)}, 4, 3},
      {4, &st_master_table_flags::dlv_carbon, {st.doc.cells, st.foc.cells}, 0, 0},
      {5, &st_master_table_flags::dlv_other, {species(kAlgae), species(kCBOD), species(kDO)}, 7, 2},
      {6, &st_master_table_flags::dispersion, {st.dispersion.cells}, 0, 0},
  };
  for (const auto& t : tables) {
    // Two conditions must hold: the run has a stream mapping-table file, and that file has this
    // table. The marks of a skipped table stay false, so an item with option 2 that depends on it
    // ends in 120.
    if (s.st_mapping_table == 0 || s.st_mtable_flags.*t.flag == 0) continue;
    table.ReadSt1dMasterTable(s.st_mapping_table_file, t.code, t.targets, links, max_nodes, s.nx);
    for (int k = 0; k < t.marks; ++k) marks[t.first_mark + k] = true;
  }

  const nutr_st_input& input = module.st_input;
  for (int k = 0; k < kNutrientSpecies; ++k) {
    const name_buffer name = item_name(k);
    VESKA_DLV_AQUATIC_SPECIES& sp = st.species[static_cast<std::size_t>(k)];
    // The final 0 asks for masses as well as concentrations.
    ntr_do_st_read_constituent(err, table, input.option[k], name.data(), links, max_nodes, s.nx,
                               input.value[k], s.ltype, sp.conc.cells, sp.mass.cells, s.area,
                               s.chan_dx, marks[k] ? 1 : 0, input.file_name[k], 0);
  }
}

// The stream reader runs even when the overland one has left an error, so the caller has to test
// err after both.
void ntr_ReadNtrInit(main_var_struct& s, err_struct& err, GISMTable& table, nutr_main& module) {
  ntr_ReadOVNtrInit(s, err, table, module);
  ntr_ReadSTNtrInit(s, err, table, module);
}

// Takes no error argument: a table refused by its reader is reported there, and the remaining
// tables are still read.
void ntr_ReadGWNtrInit(main_var_struct& s, GISMTable& table) {
  const int64_t f = s.first_dlv_constituent;
  if (f < 1) return;
  const auto row = [&](int64_t k) { return row_of(s.gw_conc, f + k); };
  // The columns go to constituent offsets 0 to 3, 4 to 6, and 8 and 9. No groundwater table
  // supplies offset 7, so that row is left untouched.
  const struct {
    int64_t code;
    int64_t master_table_flags::*flag;
    std::array<double*, 7> targets;
  } tables[] = {
      {28, &master_table_flags::dlv_gw_nitrogen, {row(0), row(1), row(2), row(3)}},
      {29, &master_table_flags::dlv_gw_phosphorus, {row(4), row(5), row(6)}},
      {30, &master_table_flags::dlv_gw_other, {row(8), row(9)}},
  };
  for (const auto& t : tables) {
    if (startup_readers::table_present(s, s.mtable_flags.*t.flag)) {
      read_grid_table(s, table, t.code, t.targets, 0, nullptr);
    }
  }
}

// Moves a flat per-cell array into one layer of a table indexed by cell and then layer. Neither
// pointer is tested, so the caller must rule out null first.
void copy_soil_array(const double* source, double* const* destination, long layer, long cells) {
  for (long i = 1; i <= cells; ++i) destination[i][layer] = source[i];
}

// The steps depend on their order: pools are filled and scaled, then the constants are stored per
// cell, and only then do map_to_dlv and final_nutrient_props_init run on the completed state.
void ntr_ReadDLVSoils(main_var_struct& s, GISMTable& table, nutr_main& module) {
  nutrient_states* m = nutrient_states_of(&module);
  const int64_t f = s.first_dlv_constituent;
  if (m == nullptr || f < 1) return;
  nutr_soil& soil = m->soil;
  const long cells = static_cast<long>(s.cell_count);

  // Pools first_pool .. first_pool + columns - 1 (1-based), each through its land-surface row.
  const struct {
    int64_t code;
    int64_t master_table_flags::*flag;
    int32_t option;
    int first_pool;
    int columns;
  } pool_tables[] = {
      {26, &master_table_flags::dlv_soil_nitrogen, s.options.soils_dlv_n, 3, 5},
      {27, &master_table_flags::dlv_soil_phosphorus, s.options.soils_dlv_p, 8, 6},
      {25, &master_table_flags::dlv_soil_carbon, s.options.soils_dlv_c, 1, 2},
  };
  for (const auto& t : pool_tables) {
    if (!startup_readers::table_present(s, s.mtable_flags.*t.flag)) continue;
    // Only option 2 has an effect here; uniform and map do nothing for soil pools and leave the
    // table unread.
    read_initial_condition_source(
        t.option, [] { return true; },
        [&] {
          std::array<double*, 7> rows{};
          // Pool p belongs to constituent f + p - 1. With f = 10, the phosphorus table's pools 8
          // to 13 are read into rows 17 to 22.
          for (int c = 0; c < t.columns; ++c)
            rows[c] = row_of(s.land_mass, f + t.first_pool + c - 1);
          read_grid_table(s, table, t.code, rows, 0, nullptr);
          for (int c = 0; c < t.columns; ++c) {
            double** pool = soil.pool_list[static_cast<std::size_t>(t.first_pool + c)];
            // The land-surface row keeps the value as read, while the copy in layer 1 is the one
            // scaled below. A pool or row that does not exist is left out without affecting its
            // neighbours.
            if (rows[c] != nullptr && pool != nullptr) copy_soil_array(rows[c], pool, 1, cells);
          }
          return true;
        },
        [] { return true; });
  }
  // The top layer is scaled whether or not a table filled it.
  for (int j = 1; j <= kSoilNutrientPools; ++j) {
    double** pool = soil.pool_list[static_cast<std::size_t>(j)];
    if (pool == nullptr) continue;
    // This multiplies in place, so calling the reader again would scale once more any pool that no
    // table refills. A table value of 0.002 becomes 2.
    for (long c = 1; c <= cells; ++c) pool[c][1] *= 1000.0;
  }

  const auto read_constants = [&](int64_t code, int64_t flag, auto&& hand_over) {
    if (!startup_readers::table_present(s, flag)) return;
    // The columns live only until this lambda returns, so hand_over must copy the values and not
    // keep the pointers; set_props does copy. The seventh target stays null because six constants
    // are read.
    std::array<std::vector<double>, 6> columns;
    std::array<double*, 7> targets{};
    std::array<const double*, 6> given{};
    for (std::size_t k = 0; k < columns.size(); ++k) {
      columns[k].assign(static_cast<std::size_t>(cells + 1), 0.0);
      targets[k] = columns[k].data();
      given[k] = columns[k].data();
    }
    read_grid_table(s, table, code, targets, 0, nullptr);
    hand_over(given);
  };
  read_constants(31, s.mtable_flags.dlv_soil_km,
                 [&](const std::array<const double*, 6>& c) { soil.init_soil_km(c); });
  read_constants(32, s.mtable_flags.dlv_soil_koc,
                 [&](const std::array<const double*, 6>& c) { soil.init_soil_koc(c); });
  soil.map_to_dlv();
  soil.final_nutrient_props_init();
}

// Covers all links whatever their type, unlike the stream reader, which handles stream links only.
// Call it when the concentrations are the values to trust, as the masses are overwritten.
void ntr_put_st_conc_to_mass(nutr_st& st) {
  if (st.nodes == nullptr || st.area == nullptr || st.spacing == nullptr) return;
  const long stride = st.max_nodes + 1;
  for (long l = 1; l <= st.links; ++l) {
    for (long n = 1; n <= st.nodes[l] && n <= st.max_nodes; ++n) {
      const long x = l * stride + n;
      const double volume = st.spacing[l] * st.area[n][l];
      for (VESKA_DLV_AQUATIC_SPECIES& sp : st.species) {
        // Below this volume the node counts as dry. Concentration and rate are cleared together
        // with the mass, so no old concentration reappears as mass when water returns.
        if (volume < 1e-9) {
          sp.dmdt[x] = 0.0;
          sp.conc[x] = 0.0;
          sp.mass[x] = 0.0;
        } else {
          sp.mass[x] = sp.conc[x] * volume;
        }
      }
    }
  }
}
