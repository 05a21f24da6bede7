// The saturated zone at start-up: water table and aquifer bottom, boundary codes, wells, the
// aquifer's conductivity and porosity, the solver's per-cell constants and the well-level list.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "allocators.h"
#include "c_format.h"
#include "location_pairs.h"
#include "mapping_table.h"
#include "mapping_table_records.h"
#include "model_state.h"
#include "startup_readers.h"
#include "veska_sim.h"

using startup_readers::announce;
using startup_readers::announce_plain;
using startup_readers::read_map;
using startup_readers::require_input;
using startup_readers::table_present;

namespace {

constexpr int64_t kGroundwaterTable = 17;
constexpr int64_t kGroundwaterBoundaryTable = 18;
// Read_GW2 throws this code when no source gives the conductivity or the porosity.
constexpr int64_t kGroundwaterSetupFault = 126;
// These two codes are looked for in the boundary array when the wells do not come from the mapping
// table.
constexpr int64_t kStaticFluxCode = 6;
constexpr int64_t kDynamicWellCode = 3;

// One aquifer map in mode 3 (onto the second destination), announced with its texts for
// standard output and the summary; the map is closed after reading.
struct aquifer_map {
  // The struct only borrows: the file, the texts and the destination array must outlive the call
  // to read_aquifer_map.
  gFILE& file;
  const char* name;
  const char* kind;
  const char* out_text;      // before the name
  const char* summary_text;  // before the name
  double* values;
};

void read_aquifer_map(main_var_struct& s, err_struct& err, const aquifer_map& map) {
  announce(s, std::string(map.out_text) + map.name + "\n",
           std::string(map.summary_text) + map.name + "\n");
  require_input(err, map.file, map.name, map.kind);
  read_map(s, map.file, map.name, 3, nullptr, map.values);
  map.file.close();
}

}  // namespace

// This needs the ground elevations from Read_Elevation_Map and the arrays from Alloc_memory.
// Without a water table it does nothing.
void veska_sim::Read_GW1() {
  main_var_struct& s = *state;
  if (s.water_table == 0) return;
  const char* water_table_text = "reading water table map from file: ";
  read_aquifer_map(s, err,
                   {s.water_table_fp, s.water_table_file, "water table", water_table_text,
                    water_table_text, s.elevgw});
  // The soil-moisture allocation may have made it already.
  if (s.exfiltrate == nullptr) d_alloc(&s.exfiltrate, s.cell_count, "exfiltrate");

  if (s.gw_simulation != 0) {
    const char* bottom_text = "reading aquifer bottom map from file: ";
    read_aquifer_map(s, err,
                     {s.aquifer_bottom_fp, s.aquifer_bottom_file, "aquifer bottom", bottom_text,
                      bottom_text, s.bottom_elev});
  } else if (s.inf_richards != 0) {
    s.aquifer_delta_z = 0.1;
    // Richards columns without a groundwater simulation get a thin layer below the water table: a
    // table at 12.4 gives a bottom at 12.3.
    for (int64_t i = 1; i <= s.cell_count; ++i) s.bottom_elev[i] = s.elevgw[i] - 0.1;
  } else {
    // Neither case holds, so there is no aquifer bottom to compare, and Alloc_memory has made no
    // array for it.
    return;
  }
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    // Written as a negated comparison, the test passes over a bottom that is not a number. A
    // bottom level with the ground is reported too.
    if (!(s.bottom_elev[i] >= s.elev[i])) continue;
    c_printf(
        "Aquifer bottom elevation %lf for cell %ld is at or above ground surface elevation %lf \n",
        s.bottom_elev[i], i, s.elev[i]);
    std::puts("Aquifer bottom elevation set to ground elevation ");
    // A bottom of 105 under ground at 100 becomes 100, which leaves the aquifer no thickness below
    // the surface there.
    s.bottom_elev[i] = s.elev[i];
  }
}

namespace {

// Boundary codes from the one value of the boundary table; the codes are small integers, so a
// value beyond them is a fault of the table.
void codes_from_table(main_var_struct& s, err_struct& err, const std::vector<double>& values) {
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const double value = values[static_cast<std::size_t>(i)];
    // The negated form also refuses a value that is not a number. The limit keeps the conversion
    // below within the range of a long, outside which its result would be undefined.
    if (!(std::fabs(value) < 1e9)) {
      err.message << c_format(
          "Error: groundwater boundary value %g of cell %ld in mapping table file %s is not a "
          "boundary code.\n",
          value, i, s.mapping_table_file);
      throw 400;
    }
    // The conversion drops any fraction, so 6.0 gives code 6 and 2.7 gives code 2.
    s.gwbound[i] = static_cast<long>(value);
  }
}

// The static flux well table: a count, then row, column and rate (volume per day) per line.
void read_static_flux_wells(main_var_struct& s, err_struct& err, FILE* table, const char* name) {
  long wells = 0;
  // A count that cannot be read is taken as zero wells, without an error.
  if (std::fscanf(table, "%ld", &wells) != 1) wells = 0;
  // The count from the file replaces the number of static flux cells that Read_GW2 found in the
  // boundary codes.
  s.static_flux_count = wells;
  for (long k = 1; k <= wells; ++k) {
    long row = 0;
    long col = 0;
    double rate = 0.0;
    if (std::fscanf(table, "%ld %ld %lf", &row, &col, &rate) != 3) {
      err.message << c_format(
          "Error: static flux well table file %s: well %ld of %ld on line %ld is missing or "
          "cannot be read.\n",
          name, k, wells, k + 1);
      throw 400;
    }
    // The row and column are checked before they index the mask.
    if (row < 1 || row > s.grid_rows || col < 1 || col > s.grid_cols) {
      err.message << c_format(
          "Error: location %ld (row %ld, column %ld) in file %s lies outside the grid of %ld rows "
          "and %ld columns.\n",
          k, row, col, name, s.grid_rows, s.grid_cols);
      throw 400;
    }
    const long cell = s.mask[row][col];
    if (cell == 0) continue;  // a well outside the watershed has no cell to draw from
    // Volume per day becomes a rate per second over the cell area: 864 on a grid size of 10 gives
    // 864 / 86400 / 100 = 0.0001.
    s.qwell_static[cell] = rate / 86400.0 / (s.grid_size * s.grid_size);
  }
}

}  // namespace

// The boundary codes come first because the well count is taken from them. Conductivity and
// porosity follow, and only then the solver constants derived from them. The arrays must already
// be allocated for a groundwater run.
void veska_sim::Read_GW2() {
  main_var_struct& s = *state;
  if (s.gw_simulation == 0) return;
  const int64_t n = s.cell_count;

  // A named boundary file wins over the mapping table: the table is used only when the file name
  // is empty.
  if (table_present(s, s.mtable_flags.groundwater_boundary) && s.gw_boundfile_file[0] == '\0') {
    announce_plain(s, "reading the groundwater boundary file from the mapping table",
                   "reading groundwater boundary file from the mapping table");
    // The codes have scratch of their own: the porosity array is filled later.
    std::vector<double> values(static_cast<std::size_t>(n) + 1, 0.0);
    startup_readers::read_table(s, *mtable, err, kGroundwaterBoundaryTable, values.data());
    codes_from_table(s, err, values);
  } else {
    announce(s, c_format("reading the groundwater boundary file: %s\n", s.gw_boundfile_file),
             c_format("reading groundwater boundary file: %s\n", s.gw_boundfile_file));
    require_input(err, s.gw_boundfile_fp, s.gw_boundfile_file, "groundwater boundary");
    read_map(s, s.gw_boundfile_fp, s.gw_boundfile_file, 4, nullptr, nullptr, s.gwbound);
    s.gw_boundfile_fp.close();
  }

  // The interpolation is given the codes just read, so it has to follow both branches above.
  s.options.xyinput.InitGwInterpBdy(s.gwbound, n, s.cell_x, s.cell_y, err);
  s.xy_gw_input = s.options.xyinput.do_gw() ? 1 : 0;

  if (s.options.use_wells != 0) {
    s.wells_from_table = 1;
    announce_plain(s, "reading well map from the master table file");
    const int64_t read = mtable->ReadWellMasterTable(trof_input{}, s.mapping_table_file,
                                                     index_map_frame_of(s), &s.summary, wells);
    // A result of 0 alone is not treated as a failure; the run ends only if a stop has been
    // requested as well.
    if (read == 0 && err.stop != 0) throw -1;
  } else {
    // Both counts start from zero and are taken from the boundary codes, 6 for a static flux and 3
    // for a dynamic well.
    s.static_flux_count = 0;
    s.dynamic_well_count = 0;
    for (int64_t i = 1; i <= n; ++i) {
      if (s.gwbound[i] == kStaticFluxCode) ++s.static_flux_count;
      if (s.gwbound[i] == kDynamicWellCode) ++s.dynamic_well_count;
    }
    const char* table_name = s.gw_fluxboundtable_file;
    // The flux table is opened when the codes contain static flux cells or when the project asks
    // for it; in either case a file that cannot be opened ends the run.
    if (s.static_flux_count > 0 || s.gw_fluxboundtable != 0) {
      if (!s.gw_fluxboundtable_fp.open(table_name, "r")) {
        throw_file_open_error("static flux well table", table_name);
      }
      read_static_flux_wells(s, err, s.gw_fluxboundtable_fp, table_name);
    }
    // Code 3 in the boundary data is refused, because dynamic wells are accepted only through the
    // mapping table.
    if (s.dynamic_well_count > 0) {
      err.message
          << "You can't have a dynamic wells in the groundwater boundary map. You must use the\n"
          << "WELL_TABLE table in the mapping table file\n";
      throw 400;
    }
    s.gw_fluxboundtable_fp.close();
  }

  const bool groundwater_table = table_present(s, s.mtable_flags.groundwater);
  bool porosity_from_table = false;
  // Without other aquifer inputs the bottom node of each Richards column stands for the aquifer.
  const bool richards_columns = s.inf_richards != 0 && s.KS != nullptr && s.THETAS != nullptr;
  // The sources are tried in a fixed order: map, mapping table, uniform value, then the Richards
  // columns. The first one present is used, and with none the set-up fault is thrown.
  if (s.gw_hycond_map == 1) {
    read_aquifer_map(s, err,
                     {s.gw_hycond_map_fp, s.gw_hycond_map_file, "groundwater hycond",
                      "reading ground water hydraulic conductivity map from file: ",
                      "reading hyd. cond. map from file: ", s.gw_Kx_hycond});
  } else if (groundwater_table) {
    announce_plain(s, "reading ground water hydraulic conductivity map from the master table file",
                   "reading ground water hydraulic conductivity from the master table file");
    // One read of the table fills conductivity and porosity together; the flag set below saves a
    // second read.
    startup_readers::read_table(s, *mtable, err, kGroundwaterTable, s.gw_Kx_hycond,
                                s.gw_array_porosity);
    porosity_from_table = true;
  } else if (s.gw_unif_hycond != 0) {
    for (int64_t i = 1; i <= n; ++i) s.gw_Kx_hycond[i] = s.gw_unif_hycond_value;
  } else if (richards_columns) {
    for (int64_t i = 1; i <= n; ++i) s.gw_Kx_hycond[i] = s.KS[i][s.numcells[i]];
  } else {
    throw kGroundwaterSetupFault;
  }

  // Porosity follows the same order of sources but chooses independently. When the table has
  // already filled it, a porosity map read here overwrites those values.
  if (s.gw_porosity_map == 1) {
    read_aquifer_map(s, err,
                     {s.gw_porosity_map_fp, s.gw_porosity_map_file, "groundwater porosity",
                      "reading ground water porosity map from file: ",
                      "reading groundwater porosity map from file: ", s.gw_array_porosity});
  } else if (groundwater_table) {
    announce_plain(s, "reading ground water porosity map from the master table file",
                   "reading porosity map from the master table file");
    if (!porosity_from_table) {
      // This read happens when conductivity came from a map, so the null first destination asks
      // for porosity alone.
      startup_readers::read_table(s, *mtable, err, kGroundwaterTable, nullptr, s.gw_array_porosity);
    }
  } else if (s.gw_unif_porosity != 0) {
    for (int64_t i = 1; i <= n; ++i) s.gw_array_porosity[i] = s.gw_unif_porosity_value;
  } else if (richards_columns) {
    for (int64_t i = 1; i <= n; ++i) s.gw_array_porosity[i] = s.THETAS[i][s.numcells[i]];
  } else {
    throw kGroundwaterSetupFault;
  }

  for (int64_t i = 1; i <= n; ++i) {
    // Each source above, the Richards values included, delivers cm/h, so the conversion waits
    // until one has been chosen: 36 cm/h becomes 36 / 100 / 3600 = 0.0001 m/s.
    s.gw_Kx_hycond[i] = s.gw_Kx_hycond[i] / 100.0 / 3600.0;  // cm/h to m/s
    // The y direction copies the converted value, so conductivity is the same both ways and this
    // line must stay below the conversion.
    s.gw_Ky_hycond[i] = s.gw_Kx_hycond[i];
    s.DELX[i] = s.grid_size;
    s.DELY[i] = s.grid_size;
    // Storage is set to the porosity, so the porosity must be final by now.
    s.STOR[i] = s.gw_array_porosity[i];
  }

  if (s.gw_well_level != 0) {
    require_input(err, s.out_well_location_fp, s.out_well_location_file, "well location");
    // The count and the two arrays are filled in the run state by this call; without the option
    // they stay as they were.
    read_location_pairs(s.out_well_location_fp, s.out_well_location_file, s.grid_rows, s.grid_cols,
                        "well_row", "well_column", err, s.well_location_count, s.well_row,
                        s.well_column);
  }
}
