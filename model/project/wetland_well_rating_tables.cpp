// Tables that become records rather than packed columns: the numbered wetlands, the wells of
// the well store and the rating curves of overland boundary cells.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "allocators.h"
#include "c_format.h"
#include "elevation_series_lookup.h"
#include "err_struct.h"
#include "g_file.h"
#include "mapping_table.h"
#include "overland_records.h"
#include "replace_io.h"
#include "token_readers.h"
#include "well_table_sink.h"

namespace {

constexpr int64_t kWellTableCode = 16;
// The limit is on the id itself, not on how many wetlands there are, because the record array
// below is sized by the largest id.
constexpr int64_t kLargestWetlandId = 300;

// A table value taken as an integer by truncation; false when it has no 64-bit integer part.
bool truncated_integer(double value, int64_t& out) {
  // The bound lies just under 2^63 (about 9.223e18), so the cast cannot overflow; NaN and
  // infinities fail the first test. 2.9 gives 2 and -0.5 gives 0.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return false;
  out = static_cast<int64_t>(value);
  return true;
}

// The id in characters 1 to 6; false when none reads.
bool read_row_id(const char* line, int64_t& id) {
  // Seven zeroed characters keep the field terminated after six are copied, so digits from column
  // 7 on cannot run into the id: "    12345" reads as 12.
  char field[7] = {};
  std::strncpy(field, line, 6);
  char* end = nullptr;
  const long value = std::strtol(field, &end, 10);
  if (end == field) return false;
  id = value;
  return true;
}

}  // namespace

// ---- wetlands -------------------------------------------------------------------------------

void GISMTable::wland_struct_alloc(int64_t n, wland*& records) { records = T_alloc<wland>(n); }

// Returns 1 on success and 0 after a failure. The old records are freed only once the checks of
// ids and counts have passed, so a rejected table leaves them in place.
int64_t GISMTable::ReadWetlandsMasterTable(int64_t trof, int64_t trof_id, const char* trof_path,
                                           const char* mtable_file, int64_t code,
                                           int64_t& num_wetlands, wland*& wetlands,
                                           int64_t* wetland_mask, double& north, double& south,
                                           double& east, double& west, int64_t& rows, int64_t& cols,
                                           int64_t* const* mask, int64_t grid_rows,
                                           int64_t grid_cols, gFILE* summary, int64_t quiet) {
  int64_t n = 0;
  mtable_rows table;
  index_file_data index;
  std::string index_name;
  // The 7 goes with the values v[0] to v[6] that the fill loop takes from each row.
  if (!read_mapped_table(trof, trof_id, trof_path, mtable_file, code, 7, n, table, index,
                         index_name, north, south, east, west, rows, cols, mask, grid_rows,
                         grid_cols, summary, quiet)) {
    return 0;
  }

  // Wetland numbers in the order in which the ids first appear, row by row.
  std::unordered_map<int64_t, int64_t> number_of;
  int64_t largest_id = 0;
  // Ids 7, 3, 7, 0, 5 met in this order give 7 -> 1, 3 -> 2 and 5 -> 3; zero and negative ids get
  // no number. Without an index map nothing is numbered.
  for (int64_t r = 0; r < index.rows && index.ids != nullptr; ++r) {
    for (int64_t c = 0; c < index.cols; ++c) {
      const int64_t id = index.ids[r][c];
      if (id > largest_id) largest_id = id;
      if (id > 0 && number_of.find(id) == number_of.end()) {
        const int64_t next = static_cast<int64_t>(number_of.size()) + 1;
        number_of.emplace(id, next);
      }
    }
  }
  const int64_t numbered = static_cast<int64_t>(number_of.size());
  // The map must hold as many distinct positive ids as the table reading returned in n; both
  // counts go into err for the message.
  if (numbered != n) {
    if (err != nullptr) {
      err->value1 = numbered;
      err->value2 = n;
    }
    report(67);
    return 0;
  }
  num_wetlands = n;
  if (largest_id > kLargestWetlandId) {
    report(68);
    return 0;
  }
  // A row whose id no cell carries has no record to fill.
  for (int64_t i = 0; i < table.count(); ++i) {
    // This must come before the records are filled: there number_of[...] would insert an unknown
    // id with number 0 and its values would land in record 0.
    if (number_of.count(table.ids[i]) != 0) continue;
    if (err != nullptr) {
      err->message << c_format(
          "Error: wetland id %ld of the WETLAND_PROPERTIES table in file %s does not occur in "
          "the wetland index map %s.\n",
          table.ids[i], mtable_file, index_name.c_str());
    }
    report(400);
    return 0;
  }

  T_1_free(&wetlands);
  // Sized by the largest id although the records are addressed by number. Distinct positive ids
  // can never outnumber the largest of them, so each number fits: ids 7, 3 and 5 ask for 7 records
  // and use 1 to 3.
  wland_struct_alloc(largest_id, wetlands);
  for (int64_t i = 0; i < table.count(); ++i) {
    const double* v = table.row(i);
    wland& record = wetlands[number_of[table.ids[i]]];
    // Four of the values are divided by 1000 and two by 86400, while v[5] is kept as read: 250 in
    // v[0] is stored as 0.25, and 8.64 in v[2] as 0.0001.
    record.wl_prop1 = v[0] / 1000.0;
    record.wl_prop2 = v[1] / 1000.0;
    record.wl_prop3 = v[2] / 86400.0;
    record.wl_prop4 = v[3] / 1000.0;
    record.wl_prop5 = v[4] / 86400.0;
    record.wl_prop7 = v[5];
    record.wl_prop8 = v[6] / 1000.0;
  }

  // The cell mask is optional; without it the records alone are the result.
  if (wetland_mask == nullptr || index.ids == nullptr) return 1;
  int64_t k = 0;
  for (int64_t r = 1; r <= grid_rows && r <= index.rows; ++r) {
    for (int64_t c = 1; c <= grid_cols && c <= index.cols; ++c) {
      if (mask[r][c] <= 0) continue;
      // k counts active cells row by row from 1, so wetland_mask is addressed by active cell
      // number and not by row and column.
      ++k;
      const auto found = number_of.find(index.ids[r - 1][c - 1]);
      // The index map is addressed from 0 and the mask from 1, hence the shift by one. An active
      // cell without a wetland gets 0.
      wetland_mask[k] = found == number_of.end() ? 0 : found->second;
    }
  }
  return 1;
}

// ---- wells ----------------------------------------------------------------------------------

int64_t GISMTable::ReadWellMasterTable(const trof_input& trof, const char* mtable_file,
                                       const index_map_frame& frame, gFILE* summary,
                                       well_table_sink& wells) {
  if (gsTimeSeriesRead == 0) ReadTimeSeriesMasterTable(mtable_file);

  int64_t n = 0;
  mtable_rows table;
  index_file_data index;
  std::string index_name;
  if (!read_mapped_table(trof.flag, trof.file_id, trof.path, mtable_file, kWellTableCode, 3, n,
                         table, index, index_name, *frame.north, *frame.south, *frame.east,
                         *frame.west, *frame.rows, *frame.cols, frame.mask, frame.grid_rows,
                         frame.grid_cols, summary, frame.quiet)) {
    return 0;
  }

  // Rows go into the store one at a time, so when a later row is refused, the wells before it have
  // already been added.
  for (int64_t i = 0; i < table.count(); ++i) {
    const double* v = table.row(i);
    int64_t kind = 0;
    int64_t series_id = 0;
    // The rate follows the kind as stored, its integer part: a kind that truncates to 0 is a
    // constant rate, so that no well has kind 0 with a series in place of its rate.
    if (!truncated_integer(v[0], kind) || (kind != 0 && !truncated_integer(v[1], series_id))) {
      if (err != nullptr) {
        err->message << c_format(
            "Error: well %ld of the WELL_TABLE table in file %s has a kind or time-series id "
            "that is not an integer.\n",
            table.ids[i], mtable_file);
      }
      report(400);
      return 0;
    }
    // The second column has two meanings: with kind 0 a value of -500 is passed as the rate and
    // the series id stays 0; with kind 2 a value of 14 is passed as series 14 and the rate is 0.
    wells.wlAddWellFromTable(table.ids[i], kind, kind == 0 ? v[1] : 0.0, series_id);
  }
  // Runs after the loop, so that the table wells are in the store when the cells refer to them by
  // id.
  wells.wlConvertWellsFromTableToMap(index.ids, frame.mask, frame.grid_rows, frame.grid_cols);
  return 1;
}

// ---- rating curves --------------------------------------------------------------------------

int64_t GISMTable::ReadOvHydroStructMasterTable(const char* mtable_file, ov_hydr_element*& elements,
                                                const int64_t* boundary_type,
                                                const double* boundary_val, int64_t n) {
  // The old array is released with delete[], so elements must be null or come from an earlier
  // new[]. The new one has n + 1 elements because cells count from 1, and at least one element
  // when n is 0 or less.
  delete[] elements;
  elements = new ov_hydr_element[n > 0 ? n + 1 : 1]();
  if (boundary_type == nullptr || boundary_val == nullptr) return 1;

  for (int64_t i = 1; i <= n; ++i) {
    // Types 6 and 7 are the ones that look up a curve, with the curve's id in boundary_val. Other
    // cells keep their freshly initialised element.
    if (boundary_type[i] != 6 && boundary_type[i] != 7) continue;
    int64_t wanted = 0;
    const bool has_id = truncated_integer(boundary_val[i], wanted);

    // Opened anew for each such cell, so that the search for the card starts at the top of the
    // file again.
    gFILE file(rio);
    if (!open_mapping_table(file, mtable_file)) return 0;
    const int64_t rows = SearchToCardRatingCurve(file) ? ReadNumIds(file) : 0;
    ReadDummyLine(file);
    for (int64_t row = 0; row < rows; ++row) {
      if (!next_line(file)) break;
      int64_t id = 0;
      if (!read_row_id(line_.get(), id)) return 0;
      // The search goes on after a match, so with a repeated id the last row decides the series.
      if (!has_id || id != wanted) continue;
      // A line of six characters or fewer gives an empty string instead of a pointer beyond its
      // end.
      std::string rest(std::strlen(line_.get()) > 6 ? line_.get() + 6 : "");
      char name[kTokenLength];
      daReadString(rest.data(), name);
      elements[i].series = elev_series != nullptr ? elev_series->elPointerFromName(name) : nullptr;
      // A missing curve does not stop the loop; the remaining cells are still looked up and the
      // method returns 1.
      if (elements[i].series == nullptr && err != nullptr) {
        // Issued by the driver after the step.
        err->code = 86;
        err->stop = 1;
      }
    }
  }
  return 1;
}
