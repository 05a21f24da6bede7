// Start-up of the overland grid and of infiltration: the overland inputs, roughness, cell
// connectivity and slopes, the initial surface volume, the infiltration state and the
// soil-moisture output locations.
#include <cstdio>
#include <vector>

#include "allocators.h"
#include "c_format.h"
#include "cell_numbering.h"
#include "dikes_and_boundaries.h"
#include "interception_inputs.h"
#include "land_exchange.h"
#include "location_pairs.h"
#include "mapping_table.h"
#include "model_state.h"
#include "water_storage.h"
#include "overland_hotstart.h"
#include "richards_column.h"
#include "roughness_inputs.h"
#include "run_finish.h"
#include "run_mode.h"
#include "soil_moisture_hotstart.h"
#include "startup_readers.h"
#include "surface_storages.h"
#include "token_readers.h"
#include "veska_sim.h"

using startup_readers::announce;
using startup_readers::announce_plain;
using startup_readers::table_present;

namespace {

// Passed to read_table to pick the table: 1 fills dist_rough and 33 fills roughness_exp.
constexpr int64_t kRoughnessTable = 1;
constexpr int64_t kRoughExpTable = 33;

// Cells are numbered from 1, so the array needs n + 1 entries and entry 0 is left untouched.
void fill(double* values, int64_t n, double value) {
  for (int64_t i = 1; i <= n; ++i) values[i] = value;
}

// Any code other than 1, 2 or 4 comes out as "left", so the direction must be validated before
// this is called.
const char* side_name(int64_t direction) {
  switch (direction) {
    case 1:
      return "top";
    case 2:
      return "right";
    case 4:
      return "bottom";
    default:
      return "left";
  }
}

// The neighbour across the given side, and the side code of that neighbour facing back.
long across(const main_var_struct& s, long c, int64_t direction, int64_t& facing) {
  // Leaving through one side means entering the neighbour by the opposite one: going out by the
  // top (1) arrives at the neighbour's bottom (4). The facing code is set even when the result is
  // 0, which stands for no neighbour.
  switch (direction) {
    case 1:
      facing = 4;
      return s.abovecon[c];
    case 2:
      facing = 8;
      return s.rightcon[c];
    case 4:
      facing = 1;
      return s.belowcon[c];
    default:
      facing = 2;
      return s.leftcon[c];
  }
}

// Checks one low spot and throws 400 at the first failure, with the reason in the error record.
// The order matters: the position must hold before the cell is looked up, the direction before the
// neighbour is, and both cells before their elevations and dike masks are compared. The neighbour
// arrays, dike masks and elevations must already be filled.
void check_low_spot(main_var_struct& s, err_struct& err, ls& spot) {
  const int64_t row = spot.row;
  const int64_t col = spot.col;
  spot.last_flow = 0.0;
  // The position comes from the file: it must name an active cell before anything reads it.
  if (row < 1 || row > s.grid_rows || col < 1 || col > s.grid_cols || s.mask[row][col] <= 0) {
    err.message << "\nThe low spot at row " << row << " col " << col << " in the file "
                << s.lowspot_file << "\nis not on an active cell of the watershed.\n";
    throw 400;
  }
  // The mask holds the cell's number, which indexes the one-dimensional cell arrays used below.
  const long c = s.mask[row][col];
  if (spot.crest_length < 0.0 || spot.crest_length > 1.5) {
    err.message << "\nThe fraction of the grid-size specified for the lowspot in the grid at\n"
                << "row " << row << " col " << col << " is unreasonable, with a value of "
                << spot.crest_length << ".  Acceptable\n"
                << " values range from 0.0 to 1.5.  Change the value.\n";
    throw 400;
  }
  const int64_t d = spot.direction;
  // The codes are single bits because they are compared with dike_mask by a bitwise and. A
  // combination such as 3 is refused, since a low spot crosses one side only.
  if (d != 1 && d != 2 && d != 4 && d != 8) {
    err.message << "\nThe low spot flow direction specified in row " << row << " col " << col
                << " in the file " << s.lowspot_file << "\n"
                << "is not valid.  The only possible directions are: 1- top (north) boundary, "
                   "2- right (east)\n"
                << "boundary, 4- bottom (south) boundary, or 8- left (west) boundary.\n"
                << "Edit your lowspot file and try again.\n";
    throw 400;
  }
  int64_t facing = 0;
  const long n = across(s, c, d, facing);
  if (s.dike_mask[c] == 0) {
    err.message << "\nYou have specified an overland flow dike in row " << row << " col " << col
                << " (cell mask " << c << ")\n"
                << "There is no dike adjacent to this grid cell.\n";
    throw 400;
  }
  // The zero test must come first: 0 is not a cell, so its dike mask means nothing.
  if (n == 0 || s.dike_mask[n] == 0) {
    err.message << "\nYou have specified a low spot on the " << side_name(d)
                << " boundary of the grid\n"
                << "cell at row " << row << " col " << col
                << ".  Either the side you have specified is not on\n"
                << "an overland flow dike, or the cell on the other side is out of the\n"
                << "watershed.  Check your low spot file.\n";
    throw 400;
  }
  // Shared by both sides of the dike; it throws, so control does not come back from it.
  const auto too_low = [&](const char* whose, double ground) {
    err.message << "\nThe elevation of the overland flow dike low spot you specified in the grid\n"
                << "cell located at row " << row << " col " << col << " is " << spot.crest_elev
                << " m.  This elevation is lower than the\n"
                << whose << ground << "m.  This situation is impossible.\n"
                << "Please raise the low spot elevation to be greater than the grid cell "
                   "elevation.\n"
                << "Dike / low spot on " << side_name(d) << " side of cell\n";
    throw 400;
  };
  // The crest may be level with the ground but not below it, and this must hold for the cells on
  // both sides of the dike.
  if (s.elev[c] > spot.crest_elev) too_low("elevation of the grid cell, which is ", s.elev[c]);
  if (s.elev[n] > spot.crest_elev) {
    too_low("elevation of the grid cell on the other side of the dike, which is ", s.elev[n]);
  }
  // The neighbour's mask must contain the bit of the side it shares with this cell. With direction
  // 2 the neighbour lies to the right and facing is 8, so a neighbour mask of 8 or 9 passes while
  // 4 is refused.
  if ((s.dike_mask[n] & facing) == 0) {
    const char* label = d == 1 ? "[top]" : d == 2 ? "[right]" : d == 4 ? "[bottom]" : "[left]";
    err.message << "\nThe low spot you have specified in the grid at row " << row << "  col "
                << col << " does not\n"
                << "cross the dike.  Rather, it runs _along_ the dike.  You specified flow\n"
                << "at this low spot across the " << label << " boundary of the cell, while the "
                << "dike\n"
                << "is running in a different direction than along the " << label
                << " of the cell.\n";
    throw 400;
  }
}

}  // namespace

// Fills the roughness of each cell from one of three sources: a map file, the mapping table, or
// one uniform Manning value. The first two end in check_overland_roughness; the uniform value is
// checked here before it is spread.
void veska_sim::Read_Overland_Roughness() {
  main_var_struct& s = *state;
  const int64_t n = s.cell_count;
  if (s.roughness != 0) {
    // An open map file takes precedence, and the mapping table is tried only without one.
    if (startup_readers::is_open(s.roughness_fp)) {
      announce(s, c_format("reading roughness map from file: %s\n", s.roughness_file));
      startup_readers::read_map(s, s.roughness_fp, s.roughness_file, 1, s.dist_rough);
      s.roughness_fp.close();
    } else {
      announce_plain(s, "reading roughness table and map from master table file");
      if (table_present(s, s.mtable_flags.roughness)) {
        startup_readers::read_table(s, *mtable, err, kRoughnessTable, s.dist_rough);
      }
      if (table_present(s, s.mtable_flags.rough_exp)) {
        announce_plain(s, "reading roughness_exp table and map from master table file");
        startup_readers::read_table(s, *mtable, err, kRoughExpTable, s.roughness_exp);
      } else {
        // The exponent table is optional; without it the exponent is zero in every cell.
        fill(s.roughness_exp, n, 0.0);
      }
    }
    check_overland_roughness(s, err);
    return;
  }
  // Written as a negated comparison so that a NaN is refused along with zero, negative and tiny
  // values.
  if (!(s.manning_n_value > 1e-6)) {
    err.message << "\nInvalid spatially uniform overland flow Manning n value=" << s.manning_n_value
                << "\nCheck your overland roughness inputs. If you specified an overland "
                   "roughness mapping\n"
                << "table, you either didn't assign an index map or your index map has invalid "
                   "zero values\n";
    throw 400;
  }
  fill(s.dist_rough, n, s.manning_n_value);
  fill(s.roughness_exp, n, 0.0);
}

// This member and the ones down to ReadOVHotstart only pass the object's records on to free
// functions of the same name. The :: keeps the call from resolving to the member itself.
void veska_sim::Copy_Overland_Roughness_Values() { ::Copy_Overland_Roughness_Values(*state); }

void veska_sim::Read_Ovr_Flow_Block() { ::Read_Ovr_Flow_Block(*state, err, *mtable); }

void veska_sim::Read_Dikes() { ::Read_Dikes(*state, err); }

void veska_sim::Read_Wetlands() { ::Read_Wetlands(*state, err, *mtable); }

void veska_sim::Read_OV_Boundary() { ::Read_OV_Boundary(*state, err, *mtable); }

void veska_sim::Read_Interception() { ::Read_Interception(*state, err, *mtable); }

void veska_sim::Read_Overland_Lakes() { ::Read_Overland_Lakes(*state, err); }

void veska_sim::Read_Retention_Depth() { ::Read_Retention_Depth(*state, err, *mtable); }

void veska_sim::ReadOVHotstart() { ::ReadOVHotstart(*state, err); }

// Builds the neighbour arrays and then checks the low spots, which cannot be done earlier because
// check_low_spot looks up the cell across the dike. The slope routines below read the same
// neighbour arrays, so they have to run after this.
void veska_sim::main_BuildCheckConnectivity() {
  main_var_struct& s = *state;
  // Only process 0 prints, so a parallel run shows the line once.
  if (s.super_quiet == 0 && mpidata.GetMyId() == 0 && s.calibration_quiet != 1) {
    std::puts("building cell to cell connectivity information");
  }
  o_connect(s.grid_rows, s.grid_cols, s.rightcon, s.belowcon, s.abovecon, s.leftcon, s.mask);
  // A low spot is a gap in a dike, so both the dike map and the low spot file are needed for the
  // rest.
  if (s.dike_map == 0 || s.lowspot_file_flag == 0) return;
  // Freed before it is allocated, so that a repeated call replaces the array instead of losing the
  // old one.
  l_free(&s.low_spot_flow_cell);
  l_alloc(&s.low_spot_flow_cell, s.cell_count + 1, "low_spot_flow_cell");
  for (int64_t k = 1; k <= s.lowspot_count; ++k) check_low_spot(s, err, s.lowspots[k]);
}

// Computes one-sided slopes toward the right and the lower neighbour, positive where the ground
// falls that way. With elevations 102 and 101 and a grid size of 10 the slope is 0.1.
void veska_sim::main_calc_slopes() {
  main_var_struct& s = *state;
  const double d = s.grid_size;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const long r = s.rightcon[i];
    // A cell without a right neighbour takes the slope of the cell numbered just before it, so the
    // loop must run upward.
    s.sox[i] = r != 0 ? (s.elev[i] - s.elev[r]) / d : s.sox[i - 1];
  }
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    const long b = s.belowcon[i];
    if (b == 0) continue;
    s.soy[i] = (s.elev[i] - s.elev[b]) / d;
    // The last cell of a column has no cell below to measure against, so it receives the slope of
    // the cell above it. Its own turn in the loop is skipped, so the copied value stays.
    if (s.belowcon[b] == 0) s.soy[b] = s.soy[i];
  }
}

void veska_sim::main_calc_slopes_2_Sides() {
  main_var_struct& s = *state;
  const double d = s.grid_size;
  // Entry 0 is read as the previous slope when cell 1 has no neighbour along an axis, so it must
  // hold a defined value.
  s.sox2[0] = 0.0;
  s.soy2[0] = 0.0;
  // Centred where both neighbours exist, one-sided where one does.
  const auto centred = [&](int64_t i, long before, long after, double previous) {
    if (after != 0 && before != 0) {
      // The mean of the slopes on the two sides. With elevations 103, 102 and 100 in a row and a
      // grid size of 10, the far side gives 0.2, the near side 0.1 and the result is 0.15.
      return ((s.elev[i] - s.elev[after]) / d + (s.elev[before] - s.elev[i]) / d) / 2.0;
    }
    if (after != 0) return (s.elev[i] - s.elev[after]) / d;
    if (before != 0) return (s.elev[before] - s.elev[i]) / d;
    // A cell that stands alone along this axis repeats the slope of the cell numbered before it.
    return previous;
  };
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    s.sox2[i] = centred(i, s.leftcon[i], s.rightcon[i], s.sox2[i - 1]);
  }
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    // The cell below is passed as the one before, so soy2 is positive where the ground falls
    // toward the cell above. That is the opposite sign to soy in main_calc_slopes, so the two
    // cannot be exchanged.
    s.soy2[i] = centred(i, s.belowcon[i], s.abovecon[i], s.soy2[i - 1]);
  }
}

// Records the water present at the start. Surface water is the depth times the cell area summed
// over cells outside lakes: 0.002 m on a 10 m grid adds 0.2 cubic metres.
void veska_sim::compute_OV_VOLSTART() {
  main_var_struct& s = *state;
  const double area = s.grid_size * s.grid_size;
  double volume = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    // With an overland lake map only that mask decides, and the channel lake mask is consulted
    // only without one. Water standing in overland lakes is summed separately by main_infil_init
    // into ov_lake_volume_init, so counting it here would enter it twice.
    if (s.overland_lake_map != 0) {
      if (s.oland_lake_mask[i] != 0) continue;
    } else if (s.chan_lakes != 0 && s.lake_mask[i] != 0) {
      continue;
    }
    volume += s.h[i] * area;
  }
  s.init_surface_volume = volume;
  // A run may start under snow (its initial snow water equivalent): that water is storage
  // at the start as much as the snow left at the end.
  s.init_snow_volume = run_snow_volume(s);
  s.init_melt_volume = run_melt_volume(s);
  s.init_canopy_snow_volume = run_canopy_snow_volume(s);
}

// Turns the row and column pairs of the location file into cell numbers and writes the heading of
// the output series. Richards runs use another file layout, which also lists nodes, and branch off
// at once.
void veska_sim::Read_Theta_Locations() {
  main_var_struct& s = *state;
  if (s.in_theta_location != 1) return;
  if (s.inf_richards != 0) {
    read_richards_theta_locations();
    return;
  }
  // The pair lists are only needed here; they go on every way out, also when a check throws.
  struct pair_lists {
    long* rows = nullptr;
    long* cols = nullptr;
    ~pair_lists() {
      l_free(&rows);
      l_free(&cols);
    }
  } pairs;
  read_location_pairs(s.in_theta_location_fp, s.in_theta_location_file, s.grid_rows, s.grid_cols,
                      "theta location rows", "theta location cols", err, s.n_theta_locations,
                      pairs.rows, pairs.cols);
  // Locations count from 1 like the cells, hence the extra entry.
  s.cell_loc.assign(static_cast<size_t>(s.n_theta_locations + 1), 0);
  for (int64_t k = 1; k <= s.n_theta_locations; ++k) {
    const long row = pairs.rows[k];
    const long col = pairs.cols[k];
    // Pairs are at least row 1: a 0 is a pair the file did not hold.
    if (row == 0) {
      throw_file_premature_EOF_error("Richard's output theta locations",
                                     s.in_theta_location_file);
    }
    s.cell_loc[k] = s.mask[row][col];
    if (s.cell_loc[k] <= 0) {
      err.message << c_format(
          "Error: location %ld (row %ld, column %ld) in file %s is not an active cell.\n", k, row,
          col, s.in_theta_location_file);
      throw 400;
    }
  }
  FILE* out = s.out_theta_location_fp;
  // Without an output file the locations are still stored; only the heading is left out.
  if (out == nullptr) return;
  std::fputs(
      "This file has the time series of soil moisture of the surface and second (if it exist) "
      "soil layers selected in the order of the IN_THETA_LOCATION file \n",
      out);
  std::fputs("     TIME         ", out);
  // In long-term runs that keep a soil moisture state each location gets two columns, one per
  // layer; otherwise it gets one.
  const bool layers = s.inf_moisture_state != 0 && s.long_term != 0;
  for (int64_t k = 1; k <= s.n_theta_locations; ++k) {
    if (layers) {
      // The casts are needed because %d expects an int, while k is 64 bits wide.
      c_fprintf(out, "Theta(Loc%d_L1)  (Loc%d_L2) ", static_cast<int>(k), static_cast<int>(k));
    } else {
      c_fprintf(out, "Surface Theta(Loc %d) ", static_cast<int>(k));
    }
  }
  std::fputs("\n", out);
}

// Whitespace-separated integers of the Richards form, taken across lines.
void veska_sim::read_richards_theta_locations() {
  // The file holds the number of locations and the greatest number of nodes per location, then for
  // each location its row, column, node count and nodes. Each value is checked before it is used
  // as an index or a size.
  main_var_struct& s = *state;
  const char* name = s.in_theta_location_file;
  // Starts as an empty string, so the first call of next goes straight to reading a line.
  std::vector<char> line(kLineLength, '\0');
  // Delivers the next integer, reading on until a line holds something other than separators, and
  // returns false at the end of the file or when the text cannot be read as a number. It keeps no
  // position of its own and relies on daReadLong taking the number out of the line.
  auto next = [&](int64_t& value) {
    for (;;) {
      char* p = line.data();
      while (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r') ++p;
      if (*p != '\0') return daReadLong(line.data(), value);
      line[0] = '\0';
      if (!daGetLine_noreplace(line.data(), s.in_theta_location_fp)) return false;
    }
  };
  int64_t count = 0;
  int64_t width = 0;
  if (!next(count) || !next(width)) {
    throw_file_premature_EOF_error("Richard's Theta Locations", name);
  }
  // These limits must hold before the arrays are sized from them: a negative count would become an
  // enormous size after the cast.
  if (count < 0 || width < 0 || count > s.cell_count || width > s.richards_max_nodes) {
    err.message << c_format(
        "Error: file %s lists %ld locations of up to %ld nodes; at most %ld locations and %ld "
        "nodes can be given.\n",
        name, count, width, s.cell_count, s.richards_max_nodes);
    throw 400;
  }
  s.n_theta_locations = count;
  s.theta_loc_width = width;
  s.cell_loc.assign(static_cast<size_t>(count + 1), 0);
  s.cell_num.assign(static_cast<size_t>(count + 1), 0);
  // One flat table with width + 1 entries per location, where node n of location k sits at k *
  // (width + 1) + n. For a width of 4, the third node of location 2 is entry 13.
  s.theta_loc_nodes.assign(static_cast<size_t>((count + 1) * (width + 1)), 0);
  for (int64_t k = 1; k <= count; ++k) {
    int64_t row = 0;
    int64_t col = 0;
    int64_t nodes = 0;
    if (!next(row) || !next(col) || !next(nodes)) {
      throw_file_premature_EOF_error("Richard's Theta Locations", name);
    }
    const bool inside = row >= 1 && row <= s.grid_rows && col >= 1 && col <= s.grid_cols;
    // The mask is read only for a position inside the grid. A position outside becomes 0 and gets
    // the same refusal as an inactive cell.
    const long cell = inside ? s.mask[row][col] : 0;
    if (cell <= 0) {
      err.message << c_format(
          "Error: location %ld (row %ld, column %ld) in file %s is not an active cell.\n", k, row,
          col, name);
      throw 400;
    }
    // A longer list would run over into the table entries of the next location.
    if (nodes < 0 || nodes > width) {
      err.message << c_format("Error: location %ld in file %s lists %ld nodes, more than the %ld "
                              "declared.\n",
                              k, name, nodes, width);
      throw 400;
    }
    s.cell_loc[k] = cell;
    s.cell_num[k] = nodes;
    for (int64_t n = 1; n <= nodes; ++n) {
      int64_t node = 0;
      if (!next(node)) throw_file_premature_EOF_error("Richard's Theta Locations", name);
      // The node limit differs from cell to cell, so numcells must be filled before this reader
      // runs.
      if (node < 1 || node > s.numcells[cell]) {
        err.message << c_format(
            "Error: location %ld in file %s names node %ld; its soil column has nodes 1 to %ld.\n",
            k, name, node, static_cast<int64_t>(s.numcells[cell]));
        throw 400;
      }
      s.theta_loc_nodes[static_cast<size_t>(k * (width + 1) + n)] = node;
    }
  }
  FILE* out = s.out_theta_location_fp;
  if (out == nullptr) return;
  std::fputs(
      "This file has the time series of soil moisture for every active cell in every soil "
      "column selected in the order of the IN_THETA_LOCATION file\n",
      out);
  std::fputs("     TIME         ", out);
  for (int64_t k = 1; k <= count; ++k) {
    for (int64_t n = 1; n <= s.cell_num[k]; ++n) {
      // The number after "Cell" is the position in the location's list, not the node number. If
      // location 1 lists nodes 5 and 9, its headings say Cell 1 and Cell 2.
      c_fprintf(out, "Theta(Loc %d Cell %d) ", static_cast<int>(k), static_cast<int>(n));
    }
  }
  std::fputs("\n", out);
}

namespace {

// Every cell starts snow-free with the snow model's parameter values of the run.
void snow_state_defaults(main_var_struct& s) {
  // The parameters set here must be in place before the loop, which copies entries 1 to 10 to each
  // cell. Entries that are not assigned keep the values they already had.
  s.snow_model_params[3] = 3.0;
  s.snow_model_params[4] = 0.67;
  // Swi starts at its reset value: the frozen-depth formula of the snow-pack model divides by it.
  s.snow_model_params[7] = 0.07;
  s.snow_model_params[8] = 3600.0;
  s.snow_model_params[10] = 0.077;
  // With an initial snow water equivalent given, the snow depths already hold the starting snow
  // and must not be cleared below.
  const bool swe_given = s.options.init_swe_depth_kind != 0;
  for (int64_t j = 1; j <= s.cell_count; ++j) {
    for (int64_t k = 1; k <= 23; ++k) s.sn_stat[j][k] = 0.0;
    s.sn_stat[j][16] = 3.0;
    s.sn_stat[j][10] = 0.67;
    for (int64_t k = 1; k <= 10; ++k) s.snap_veska_params[j][k] = s.snow_model_params[k];
    s.snap_veska_params[j][11] = s.snow_model_params[10];
    s.Snowpack_Temp[j] = 0.0;
    s.Snowpack_Density[j] = 0.0;
    s.Prev_Timestep_Temp[j] = 0.0;
    for (int64_t k = 1; k <= 51; ++k) {
      for (int64_t l = 1; l <= 5; ++l) s.wave[j][k][l] = 0.0;
    }
    for (int64_t k = 1; k <= 6; ++k) {
      for (int64_t l = 1; l <= 3; ++l) s.Melt_Waves[j][k][l] = 0.0;
    }
    s.CFGI[j] = 0.0;
    if (!swe_given) {
      s.snowdepth[j] = 0.0;
      s.snowdepth_m[j] = 0.0;
    } else if (s.snow_no_infiltrate != 0 && s.snowdepth[j] > 0.0) {
      // Marks only cells that really start with snow, and only when snow is set to block
      // infiltration.
      s.snow_no_infil_cell[j] = 1;
    }
  }
}

// The soil-moisture zone of a cell above the water table; returns its water, cm. A multi-layer
// soil takes its zone from the horizons of its soil type (checked when the table was read).
double soil_moisture_zone(main_var_struct& s, int64_t j) {
  // A single soil zone is used with redistribution and layered horizons otherwise. The soil
  // pointer is null in the first case, so it may be followed only where multi is true.
  const bool multi = s.inf_redistribution == 0;
  const layered* soil = multi ? &s.layered_soils[s.soiltype[j]] : nullptr;
  s.yes_exfil[j] = 0;
  s.L1L2_Flux[j] = 0.0;
  // Begins with the full depth in centimetres: the two upper horizons, or the uniform depth of the
  // run. A high water table shortens it below.
  s.soil_depth[j] = multi ? soil->depth[0] + soil->depth[1] : s.soil_moist_depth;
  if (s.water_table != 0) {
    s.exfiltrate[j] = 0.0;
    // The water table stands at or above the ground, so the moisture is set to the porosity and
    // the zone has no depth left. The water returned for such a cell is therefore 0.
    if (s.elevgw[j] >= s.elev[j]) {
      if (multi) {
        // The moisture layers count from 1 and the porosities from 0.
        for (int layer = 1; layer <= 3; ++layer) s.THETA_ML[j][layer] = soil->porosity[layer - 1];
      } else {
        s.thi[j] = s.phi_map[j];
      }
      s.soil_depth[j] = 0.0;
      // Cells under a channel lake are not marked as sources of exfiltration.
      if (s.chan_lakes == 0 || s.lake_mask[j] == 0) {
        s.yes_exfil[j] = 1;
        s.sat_source_cell[j] = 1;
        s.surface_saturated = 1;
      }
    } else {
      // Sets the run-wide depth to this cell's horizons for the comparison that follows; the value
      // remains after the call.
      if (multi) s.soil_moist_depth = soil->depth[0] + soil->depth[1];
      // Elevations are in metres and soil depths in centimetres. With the ground at 100.0, the
      // water table at 99.7 and a 50 cm zone, 0.3 is less than 0.5 and the zone becomes 30 cm
      // deep.
      if (s.elev[j] - s.elevgw[j] < s.soil_moist_depth / 100.0) {
        s.soil_depth[j] = (s.elev[j] - s.elevgw[j]) * 100.0;
      }
    }
    if (s.gw_simulation != 0) {
      // The moisture assumed between the zone and the water table; main_infil_init uses it for the
      // water stored there.
      s.gw_inf_redist_theta[j] = s.gw_array_porosity[j] * s.single_unsat_sat;
    }
  }
  // Read only now, because the water table may have changed the depth above.
  const double depth = s.soil_depth[j];
  if (multi) {
    const double d1 = soil->depth[0];
    const double d2 = soil->depth[1];
    const double t1 = s.THETA_ML[j][1];
    const double t2 = s.THETA_ML[j][2];
    if (depth <= d1) {
      s.Ws1_L1[j] = t1 * depth;
      s.Ws1_L2[j] = 0.0;
    } else {
      s.Ws1_L1[j] = t1 * d1;
      // Only the part of the second horizon within the zone counts. With horizons of 10 and 30 cm
      // and a zone of 25 cm, the first holds t1 * 10 and the second t2 * 15.
      s.Ws1_L2[j] = t2 * (depth < d1 + d2 ? depth - d1 : d2);
    }
    s.Ws1[j] = s.Ws1_L1[j] + s.Ws1_L2[j];
    return s.Ws1[j];
  }
  s.Ws1[j] = s.thi[j] * depth;
  // The zone is split at top_layer_depth, and the two parts add up to Ws1. A zone thinner than the
  // top layer leaves nothing for the second part.
  const double top = depth > s.top_layer_depth ? s.top_layer_depth : depth;
  s.Ws1_L1[j] = s.thi[j] * top;
  s.Ws1_L2[j] = s.thi[j] * (depth - top);
  return s.Ws1[j];
}

}  // namespace

// Resets the infiltration state of each cell and then adds up the water stored at the start. The
// second loop uses the zone depths and water that soil_moisture_zone left behind in the first, so
// the two cannot be merged or swapped without care.
void veska_sim::main_infil_init() {
  main_var_struct& s = *state;
  const bool any = s.inf_richards != 0 || s.inf_redistribution != 0 || s.inf_multi_layer != 0 ||
                   s.inf_green_ampt != 0;
  if (s.inf_green_ampt != 0 || s.inf_redistribution != 0) {
    // A depth of practically zero counts as not given. The top layer must be settled first because
    // the mixing layer falls back on it, and both come before soil_moisture_zone divides the zone.
    if (s.top_layer_depth < 1e-16) s.top_layer_depth = s.soil_moist_depth;
    if (s.mixing_layer_depth < 1e-16) s.mixing_layer_depth = s.top_layer_depth;
  }
  const int64_t n = s.cell_count;
  const double area = s.grid_size * s.grid_size;
  double zone_volume = 0.0;
  if (any) s.infdep_b.assign(static_cast<size_t>(n + 1), 0.0);
  for (int64_t j = 1; j <= n; ++j) {
    // Stands before the test of any, so recharge is cleared even in a groundwater run without
    // infiltration.
    if (s.gw_simulation != 0 && s.qrecharge != nullptr) s.qrecharge[j] = 0.0;
    if (!any) continue;
    for (double* values : {s.fav, s.infdep, s.bottomfav, s.gwrechage, s.gwrechargecalc,
                           s.bottomfav2, s.infdep_all}) {
      // Some of these arrays may not exist in a given run, so each is tested for null.
      if (values != nullptr) values[j] = 0.0;
    }
    if (s.inf_richards == 1) {
      s.bound_type[j] = 1;
      s.inf_rich[j] = 0.0;
    }
    if (s.inf_redistribution == 1) {
      s.iter_pond_1[j] = 0;
      s.iter_n[j] = 0;
      s.no_wat_prof[j] = 0;
      s.iter_i_less_k[j] = 0;
      s.vinf_n[j] = 0.0;
      // The moisture of the profile and of the surface both start from the cell's initial
      // moisture.
      s.teta_n[j] = s.thi[j];
      s.surf[j] = s.thi[j];
    }
    // Centimetres become metres and then a volume: 6 cm of water on a 10 m grid is 6 cubic metres.
    if (s.inf_moisture_state != 0) zone_volume += soil_moisture_zone(s, j) / 100.0 * area;
    if (s.inf_multi_layer == 1 && s.wetdep != nullptr) s.wetdep[j] = 0.0;
  }
  theta_all_from_green_ampt(s);
  if (s.long_term != 0) snow_state_defaults(s);
  s.init_simple_soil_volume = zone_volume;
  double soil_volume = 0.0;
  double richards_volume = 0.0;
  s.init_gw_volume = groundwater_storage(s);
  for (int64_t j = 1; j <= n; ++j) {
    if (s.inf_moisture_state != 0) {
      const double below = s.gw_simulation != 0 ? s.elev[j] - s.elevgw[j] : 0.0;
      // True when the water table lies at or below the bottom of the zone. The soil between them
      // then adds its water: a table 5 m down under a 50 cm zone leaves 4.5 m at
      // gw_inf_redist_theta. A table above the ground makes below negative and adds nothing.
      const bool deep = s.gw_simulation != 0 && below >= s.soil_depth[j] / 100.0;
      soil_volume += (deep ? (below - s.soil_depth[j] / 100.0) * s.gw_inf_redist_theta[j] : 0.0) *
                         area +
                     s.Ws1[j] / 100.0 * area;
    }
    if (s.inf_richards == 1 && s.THETA != nullptr) {
      richards_volume += richards_column_water(s, j) / 100.0 * area;
    }
    if (s.overland_lake_map == 0 || s.oland_lake_mask[j] < 1) continue;
    const long lake = s.oland_lake_mask[j];
    // A lake number without a lake record is passed over.
    if (lake > s.olake_count || s.olakes == nullptr) continue;
    const double depth = s.olakes[lake].lake_wse - s.elev[j];
    // A lake surface below the ground of one of its cells would give a negative volume, so the run
    // stops.
    if (depth < 0.0) {
      err.message << "\nError: initial water surface elevation in lake " << lake << " is "
                  << s.olakes[lake].lake_wse << " which is\n"
                  << "less than the land surface elevation in grid cell " << j << ", "
                  << s.elev[j] << ".\n"
                  << "You should either raise your initial lake elevation or lower that grid\n"
                  << "cell elevation.\n";
      throw 400;
    }
    s.ov_lake_volume_init += depth * area;
  }
  if (s.inf_richards == 1) s.init_soil_volume += richards_volume;
  // The soil moisture state replaces the total, whereas the Richards volume is added to what the
  // total already holds.
  if (s.inf_moisture_state != 0) s.init_soil_volume = soil_volume;
}
