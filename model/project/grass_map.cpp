/*
 * Turns a GRASS ASCII map into grid arrays. The header is read from the stream first, which leaves
 * the stream at the body, and its size is checked against the grid before a value is stored. Each
 * body line is then split into tokens, one per column, and the mode decides where the values go.
 * Size faults and a short body are thrown as err_struct, while warnings wait until the whole body
 * is stored.
 */
#include "grass_map.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

// The values of one body line, taken in turn as the token readers take them (blank, tab,
// comma and newline separate; a value that does not read is 0), but walking the line instead
// of consuming its front, which would make long rows quadratic to read.
class row_values {
 public:
  // Keeps the pointer without copying the text, so the line buffer must stay unchanged while the
  // row is read.
  explicit row_values(const char* line) : p_(line) {}

  // A short row is filled with zeros: "5 7" read for four columns gives 5, 7, 0, 0.
  double next_real() {
    if (!next_token()) return 0.0;
    double value = 0.0;
    return plain(std::from_chars(token_, token_ + length_, value)) ? value
                                                                    : std::strtod(token_, nullptr);
  }
  int64_t next_integer() {
    if (!next_token()) return 0;
    long value = 0;
    return plain(std::from_chars(token_, token_ + length_, value, 10))
               ? value
               : std::strtol(token_, nullptr, 10);
  }

 private:
  static bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n'; }
  // Keeps files with CRLF line ends on the fast path: in "5 7\r\n" the last token is "7\r", which
  // still reads as 7.
  static bool is_number_blank(char c) { return c == '\r' || c == '\v' || c == '\f'; }

  // from_chars read the whole token, up to blanks at its end, in range: then the value is the
  // one strtod and strtol give, found several times faster. Anything else (a sign '+', leading
  // blanks, hexadecimal, a value out of range, text after the number) is left to them.
  bool plain(std::from_chars_result read) const {
    if (read.ec != std::errc()) return false;
    for (const char* p = read.ptr; p != token_ + length_; ++p) {
      if (!is_number_blank(*p)) return false;
    }
    return true;
  }

  bool next_token() {
    if (spent_) return false;
    while (is_separator(*p_)) ++p_;
    const char* end = p_;
    std::size_t n = 0;
    bool only_blanks = true;
    for (; *end != '\0' && !is_separator(*end); ++end) {
      if (!is_number_blank(*end)) only_blanks = false;
      // An overlong token is cut to fit the buffer, but end still moves past all of it, so the
      // next value stays in its own column.
      if (n < sizeof token_ - 1) token_[n++] = *end;
    }
    // The strtod and strtol fallbacks need this terminator.
    token_[n] = '\0';
    length_ = n;
    // The token readers leave a token of only such blanks in place, so no later value of the
    // line reads either.
    if (n == 0 || only_blanks) {
      spent_ = true;
      return false;
    }
    p_ = end;
    return true;
  }

  const char* p_;
  bool spent_ = false;
  std::size_t length_ = 0;
  char token_[kTokenLength] = {};
};

// The text of a size fault, without the map name.
const char* size_fault_text(grass_size_fault fault) {
  switch (fault) {
    case grass_size_fault::rows_and_cols:
      return "Incorrect number of rows and columns in map: ";
    case grass_size_fault::rows:
      return "Incorrect number of rows in map: ";
    case grass_size_fault::cols:
      return "Incorrect number of columns in map: ";
    case grass_size_fault::none:
      break;
  }
  return "";
}

[[noreturn]] void throw_record(err_struct& err, const char* text, const char* name) {
  err.message << text << name << "\n";
  err.code = 400;
  throw err;
}

// Replaces the code 400 that the reader set at its start, so the record goes to main_err as a
// warning.
void issue_warning(err_struct& err, const std::string& text) {
  err.message << text;
  err.code = 301;
  err.main_err();
}

bool read_body_line(char* line, gFILE& file, replace_io* rio) {
  return rio != nullptr ? rio->GetLine(line, file) : daGetLine_noreplace(line, file);
}

}  // namespace

void read_grass_header(FILE* stream, grass_header& header) {
  header.rows = 0;
  header.cols = 0;
  if (stream == nullptr) return;
  char label[8];
  // Numbers land in a temporary and are copied only when both label and number were read, so a
  // failed item cannot disturb the header field.
  double bound = 0.0;
  if (std::fscanf(stream, "%6s %lf\n", label, &bound) == 2) header.north = bound;
  if (std::fscanf(stream, "%6s %lf\n", label, &bound) == 2) header.south = bound;
  if (std::fscanf(stream, "%5s %lf\n", label, &bound) == 2) header.east = bound;
  if (std::fscanf(stream, "%5s %lf\n", label, &bound) == 2) header.west = bound;
  long count = 0;
  if (std::fscanf(stream, "%5s %ld\n", label, &count) == 2) header.rows = count;
  if (std::fscanf(stream, "%5s %ld\n", label, &count) == 2) header.cols = count;
}

grass_header read_grass_header(FILE* stream, double& north, double& south, double& east,
                               double& west, int64_t& rows, int64_t& cols) {
  // The caller's bounds seed the header and survive an unreadable item; the caller's rows and cols
  // are not used as input.
  grass_header header{north, south, east, west, 0, 0};
  read_grass_header(stream, header);
  north = header.north;
  south = header.south;
  east = header.east;
  west = header.west;
  rows = header.rows;
  cols = header.cols;
  return header;
}

grass_size_fault check_grass_size(const grass_header& header, int64_t grid_rows,
                                  int64_t grid_cols) {
  const bool rows_differ = header.rows != grid_rows;
  const bool cols_differ = header.cols != grid_cols;
  if (rows_differ && cols_differ) return grass_size_fault::rows_and_cols;
  if (rows_differ) return grass_size_fault::rows;
  if (cols_differ) return grass_size_fault::cols;
  return grass_size_fault::none;
}

void read_grass_map(gFILE& file, const char* name, int64_t mode, double& north, double& south,
                    double& east, double& west, int64_t& rows, int64_t& cols, int64_t** mask,
                    double* values, double* second_values, int64_t* ids, int64_t grid_rows,
                    int64_t grid_cols, int64_t quiet, replace_io* rio) {
  if (name == nullptr) name = "";
  err_struct err;
  err.code = 400;

  // The caller's header variables are overwritten here, before the size check, so they hold the
  // map's values even when that check throws.
  const grass_header header = read_grass_header(file, north, south, east, west, rows, cols);

  // Once this passes, rows and cols equal the grid's, which keeps the loops below inside the mask
  // and the destinations.
  const grass_size_fault fault = check_grass_size(header, grid_rows, grid_cols);
  if (fault != grass_size_fault::none) throw_record(err, size_fault_text(fault), name);

  std::vector<int64_t> categories(mode == 4 ? kGrassCategories : 0, 0);
  std::vector<char> line(kLineLength);
  // Stays null when the caller passed no array; the values are then still tested for zeros.
  double* const real_destination = mode == 1 ? values : mode == 3 ? second_values : nullptr;
  bool non_zero = false;
  int64_t zero_cells = 0;
  int64_t k = 0;

  for (int64_t r = 1; r <= rows; ++r) {
    if (!read_body_line(line.data(), file, rio)) {
      throw_record(err, "Unexpected end of file in file: ", name);
    }
    // Each grid row takes exactly one line. Values beyond cols are dropped, and a row wrapped onto
    // a second line would be taken as two rows.
    row_values row(line.data());
    for (int64_t c = 1; c <= cols; ++c) {
      const bool active = mask != nullptr && mask[r][c] != 0;
      if (mode == 1 || mode == 3) {
        // The value is taken before the mask test, since skipping the read for an inactive cell
        // would shift the rest of the row.
        const double value = row.next_real();
        if (!active) continue;
        // Only active cells advance k: mask 1 0 1 with values 4 5 6 stores 4 at index 1 and 6 at
        // index 2.
        ++k;
        if (real_destination != nullptr) real_destination[k] = value;
        // A value such as 5e-8 counts as zero here but is stored as read.
        if (std::fabs(value) < 1e-7) {
          ++zero_cells;
        } else {
          non_zero = true;
        }
      } else if (mode == 2) {
        const int64_t value = row.next_integer();
        if (mask != nullptr) mask[r][c] = value;
        if (value != 0) non_zero = true;
      } else if (mode == 4) {
        const int64_t id = row.next_integer();
        // Tested before the mask, so a non-zero id in an inactive cell also prevents the all-zero
        // warning, unlike in modes 1 and 3.
        if (id != 0) non_zero = true;
        if (!active) continue;
        ++k;
        if (ids != nullptr) ids[k] = id;
        if (id >= 0 && id < kGrassCategories) ++categories[id];
      }
    }
  }

  if (mode == 4 && quiet != 1) {
    for (int64_t id = 1; id < kGrassCategories; ++id) {
      if (categories[id] > 0) {
        c_printf("In map %s category %ld has %ld values\n", name, id, categories[id]);
      }
    }
  }

  // Issued even when quiet is 1. In modes 1 and 3 it also appears when the mask has no active
  // cell.
  if (!non_zero) {
    issue_warning(err, std::string("Warning: Map contains only zero values. Map: ") + name + "\n");
  }
  if (zero_cells > 0 && quiet != 1) {
    issue_warning(err, c_format("Warning: Map contains %ld cells with zero values. Map: %s\n",
                                zero_cells, name));
  }
}
