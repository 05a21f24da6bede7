/*
 * Writes the LUMO exchange files: a table of day and discharge, and a table of mean flows across
 * the borders of numbered segments. For the second, lumoFluxInit reads the segment map and node
 * list into the flux record and opens the file, lumoTrackFlux adds one pass of flow to the sums,
 * and lumoWriteFlux prints the sums divided by the passes and clears them. The record carries
 * everything between these calls, so the init call must come first.
 */
#include "lumo_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "grass_map.h"
#include "lumo_flux_record.h"
#include "option_records.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

// Reads the segment map into the record; false when the file does not open.
bool read_segment_map(lumo_data_struct& flux, const char* name, long** mask, int64_t rows,
                      int64_t cols, int64_t cells, int64_t quiet, replace_io* rio) {
  gFILE map(rio);
  if (!map.open(name, "r")) return false;
  l_alloc(&flux.cell_segment, static_cast<long>(cells), "lumo segment map");
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
  int64_t map_rows = rows;
  int64_t map_cols = cols;
  read_grass_map(map, name, 4, north, south, east, west, map_rows, map_cols, mask, nullptr, nullptr,
                 flux.cell_segment, rows, cols, quiet, rio);
  map.close();

  int64_t largest = 0;
  // The largest number in the map sizes the sum and active arrays, which are indexed by segment
  // number. A map without a positive number has no segments and stops with 95.
  for (int64_t i = 1; i <= cells; ++i) largest = std::max<int64_t>(largest, flux.cell_segment[i]);
  if (largest <= 0) throw 95;
  flux.segment_count = largest;
  d_alloc(&flux.flux_sums, static_cast<long>(largest), "lumo flux sums");
  l_alloc(&flux.segment_active, static_cast<long>(largest), "lumo active segments");
  flux.step_count = 0;
  for (int64_t i = 1; i <= cells; ++i) {
    // Numbers may have gaps: with segments 1 and 4 the arrays run to 4, but only 1 and 4 are
    // marked, get a column and may be named in the node list.
    if (flux.cell_segment[i] > 0) flux.segment_active[flux.cell_segment[i]] = 1;
  }
  return true;
}

// Reads the link/node-to-segment list; false when it is missing (no file or a count below 1).
bool read_segment_list(lumo_data_struct& flux, const char* name, int64_t links, const long* nx,
                       replace_io* rio) {
  gFILE list(rio);
  if (!list.open(name, "r")) return false;
  std::vector<char> line(kLineLength);
  int64_t count = 0;
  if (rio->GetLine(line.data(), list)) daReadLong(line.data(), count);
  // A file without a first line leaves the count at 0 and is treated like a missing list.
  if (count <= 0) return false;

  // The count is only the file's claim: entries are kept as their lines come, so a count far
  // beyond the lines the file holds sizes nothing. A missing line refers to segment 0.
  std::vector<int64_t> links_read, nodes_read, segments_read;
  bool bad = false;
  for (int64_t e = 0; e < count && !bad; ++e) {
    int64_t link = 0, node = 0, segment = 0;
    if (rio->GetLine(line.data(), list)) {
      daReadLong(line.data(), link);
      daReadLong(line.data(), node);
      daReadLong(line.data(), segment);
    }
    links_read.push_back(link);
    nodes_read.push_back(node);
    segments_read.push_back(segment);
    // These tests rely on the segment map, so it has to be read before the list.
    const bool segment_known = segment > 0 && segment <= flux.segment_count &&
                               flux.segment_active != nullptr && flux.segment_active[segment] != 0;
    // Link and node index the discharge table at every pass.
    const bool node_known =
        link >= 1 && link <= links && nx != nullptr && node >= 1 && node <= nx[link];
    if (!segment_known || !node_known) bad = true;
  }
  list.close();
  // One bad entry refuses the whole list. Throwing before the fields below are set leaves no
  // partly filled list in the record.
  if (bad) throw 97;
  flux.node_count = count;
  flux.link_list = new int64_t[count]();
  flux.node_list = new int64_t[count]();
  flux.segment_list = new int64_t[count]();
  std::copy(links_read.begin(), links_read.end(), flux.link_list);
  std::copy(nodes_read.begin(), nodes_read.end(), flux.node_list);
  std::copy(segments_read.begin(), segments_read.end(), flux.segment_list);
  return true;
}

}  // namespace

lumo_write_data::lumo_write_data(input_layer* replace) : file(replace) {}

lumo_write_data::~lumo_write_data() = default;

void lumo_write_data::lumoInitializeWrite(const char* file_name, err_struct* err) {
  if (!file.open(file_name, "w")) {
    // Without an error record a failed open passes silently and no header is written.
    if (err == nullptr) return;
    err->stop = 1;
    err->set_file_kind("output LUMO inflow");
    err->set_file_name(file_name);
    throw 4;
  }
  c_fprintf(file, "  output from %s\n", "VESKA");
  c_fprintf(file, "\n");
  c_fprintf(file, "    JDAY     QIN\n");
}

void lumo_write_data::lumoWriteTimeStep(double day, float discharge) {
  c_fprintf(file, "%-8.1lf %-7.1f\n", day, static_cast<double>(discharge));
}

void lumo_write_data::lumoFinalizeWrite() { file.close(); }

void lumo_write_data::lumoInitializeWrite_x(const char*) {}

void lumo_write_data::lumoWriteTimeStep_x(double, float) {}

void lumo_write_data::lumoFinalizeWrite_x() {}

int64_t lumo_write_data::lumoFluxInit(lumo_data_struct* flux, const lumo_options& options,
                                      long** mask, int64_t rows, int64_t cols, int64_t cells,
                                      double, int64_t map_quiet, replace_io* rio, int64_t links,
                                      const long* nx, err_struct* err) {
  flux->first_write = 1;
  if (options.lumo_fluxes == 0) return 0;

  const bool have_map = read_segment_map(*flux, options.lumo_segment_map_file, mask, rows, cols,
                                         cells, map_quiet, rio);
  const bool have_list = read_segment_list(*flux, options.lumo_nodes_to_segs_file, links, nx, rio);
  if (!have_map && !have_list) throw 96;

  if (!flux->flux_file.open(options.lumo_segment_fluxes_file, "w")) {
    if (err != nullptr) err->set_file_name(options.lumo_segment_fluxes_file);
    throw 98;
  }
  c_fprintf(flux->flux_file, "   jday   ");
  // The same order and filter as in lumoWriteFlux; changing only one of the two would put values
  // under the wrong headings.
  for (int64_t g = 1; g <= flux->segment_count; ++g) {
    if (flux->segment_active[g] != 0) c_fprintf(flux->flux_file, "%-8d  ", g);
  }
  c_fprintf(flux->flux_file, "\n");
  return 0;
}

void lumo_write_data::lumoTrackFlux(lumo_data_struct* flux, const double* qx, const double* qy,
                                    int64_t cells, const long* rightcon, const long* belowcon,
                                    int64_t channel_routing, double* const* qp, double cell_size) {
  if (flux == nullptr || flux->segment_count <= 0) return;
  ++flux->step_count;
  const int64_t* segment = flux->cell_segment;
  double* sums = flux->flux_sums;
  // Only faces between a cell of segment 0 and a cell of another number carry flow into the
  // segments; a negative number is no segment of its own, so its flow is booked nowhere.
  auto add_faces = [&](const double* q, const long* neighbour) {
    if (q == nullptr || neighbour == nullptr) return;
    for (int64_t i = 1; i <= cells; ++i) {
      const int64_t k = neighbour[i];
      // A neighbour outside 1..cells is no cell, and must be skipped before it indexes the segment
      // array.
      if (k < 1 || k > cells) continue;
      const int64_t a = segment[i];
      const int64_t b = segment[k];
      // Faces within one segment, between two segments or between two cells of segment 0 are
      // skipped. For segments 0 and 3, a flow of -0.5 and a cell size of 10, sums[3] grows by 5.
      // Because of the absolute value, flows in opposite directions add up and do not cancel.
      if ((a == 0) == (b == 0)) continue;
      const int64_t g = std::max(a, b);
      if (g >= 1) sums[g] += std::fabs(q[i]) * cell_size;
    }
  };
  if (segment != nullptr) {
    add_faces(qx, rightcon);
    add_faces(qy, belowcon);
  }
  if (channel_routing != 0 && qp != nullptr) {
    // Listed discharges are added as they stand, without the cell size. The table is indexed
    // [node][link], and the list's indexes were checked when it was read.
    for (int64_t e = 0; e < flux->node_count; ++e) {
      sums[flux->segment_list[e]] += std::fabs(qp[flux->node_list[e]][flux->link_list[e]]);
    }
  }
}

void lumo_write_data::lumoWriteFlux(lumo_data_struct* flux, double day) {
  // Without a pass since the last row there is nothing to average, and the division below would be
  // by zero, so no row is written.
  if (flux == nullptr || flux->step_count == 0) return;
  // Days are counted from the first row: if that is day 120.5 it prints 1.000, and day 122.0 then
  // prints 2.500.
  if (flux->first_write != 0) {
    flux->first_day = day;
    flux->first_write = 0;
  }
  FILE* out = flux->flux_file;
  c_fprintf(out, "%-8.3lf  ", day - flux->first_day + 1.0);
  const double passes = static_cast<double>(flux->step_count);
  for (int64_t g = 1; g <= flux->segment_count; ++g) {
    if (flux->segment_active[g] == 0) continue;
    // A sum of 30 after 6 passes prints 5.00. Clearing the sum here and the pass count below
    // starts the next mean afresh.
    c_fprintf(out, "%-8.2lf  ", flux->flux_sums[g] / passes);
    flux->flux_sums[g] = 0.0;
  }
  c_fprintf(out, "\n");
  flux->step_count = 0;
}
