/*
 * Loads the parameter records of the aquatic environments and the maps that assign them to
 * overland cells and stream nodes. ntraq_Read_contents makes several passes over one open file:
 * header, map names and id count, the latter two each from the first line, then the id blocks from
 * where the count was found. The count sizes the record table, so it has to be known before a
 * block is stored. The maps are opened under the names found in the file, which is why the
 * overland map is read after the contents. Failures travel in err as codes, except for a main file
 * that does not open, which throws.
 */
#include "aquatic_environment.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "input_layer.h"
#include "mapping_table.h"
#include "model_state.h"
#include "startup_readers.h"
#include "token_readers.h"

namespace {

constexpr char kHeader[] = "AQUATIC_ENV_DLV10";
// Leaves out the terminating zero, so the comparison accepts a first line with more text after the
// header.
constexpr std::size_t kHeaderLength = sizeof kHeader - 1;

// One line of the file in a reader-owned buffer; false at the end of the file.
class line_source {
 public:
  line_source(gFILE& file, input_layer* layer) : file_(file), layer_(layer), line_(kLineLength) {}

  bool next() {
    // Emptied first so that the text of the previous line is not left standing when the read finds
    // nothing.
    line_[0] = '\0';
    return layer_ != nullptr ? layer_->GetLine(line_.data(), file_)
                             : daGetLine_noreplace(line_.data(), file_);
  }
  void rewind() { std::rewind(static_cast<FILE*>(file_)); }
  char* text() { return line_.data(); }
  bool begins(const char* keyword) const {
    return std::strncmp(line_.data(), keyword, std::strlen(keyword)) == 0;
  }
  // The second token of the line, the line itself left as it was.
  std::string second_word() {
    // Reading a token uses up the buffer it is read from, so the two reads work on a copy.
    std::vector<char> copy(line_.begin(), line_.end());
    char token[kTokenLength] = {};
    if (!daReadString(copy.data(), token)) return {};
    // Cleared so that the keyword of the first read cannot pass for the second word.
    token[0] = '\0';
    daReadString(copy.data(), token);
    return token;
  }

 private:
  gFILE& file_;
  input_layer* layer_;
  std::vector<char> line_;
};

template <std::size_t N>
void copy_text(char (&field)[N], const std::string& text) {
  // Longer text is cut to fit the terminating zero: a field of 8 characters keeps the first 7.
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// The number of the line last read: the line ends counted up to the file position, and one
// more when the last line has no line end. The position is kept.
long line_number(gFILE& file) {
  FILE* stream = file;
  const long position = std::ftell(stream);
  // Covers both the start of the file and a failed ftell, which returns -1.
  if (position <= 0) return 0;
  std::rewind(stream);
  long lines = 0;
  int c = '\n';
  for (long k = 0; k < position && (c = std::fgetc(stream)) != EOF; ++k) lines += c == '\n';
  std::fseek(stream, position, SEEK_SET);
  // With "a", a line end and "b" read, one line end is counted and the last character is not one,
  // so the result is 2; a line end after "b" gives 2 as well.
  return c == '\n' ? lines : lines + 1;
}

// An empty line counts as blank, and so does one holding nothing but commas, spaces, tabs or
// carriage returns.
bool is_blank(const char* line) {
  for (; *line != '\0'; ++line) {
    if (*line != ' ' && *line != '\t' && *line != '\r' && *line != ',') return false;
  }
  return true;
}

// Value lines 1 to 10 of a block: their value count and the record index of their first value
// (pairs take every second index).
struct value_line {
  int count;
  int first;
  int stride;
};
constexpr std::array<value_line, 10> kValueLines = {{
    {7, 0, 2},
    {7, 1, 2},
    {4, 14, 2},
    {4, 15, 2},
    {4, 22, 2},
    {4, 23, 2},
    {7, 30, 2},
    {7, 31, 2},
    {4, 44, 1},
    {4, 48, 1},
}};

void read_values(char* line, const value_line& layout, DLV_AQUATIC_ENVIRONMENT& record) {
  for (int k = 0; k < layout.count; ++k) {
    double value = 0.0;
    // A short line ends the reading here, and the remaining values of the record keep what they
    // held, which is zero unless an earlier block had the same id.
    if (!daReadDouble(line, value)) return;
    record.values[layout.first + k * layout.stride] = value;
  }
}

void refuse_num_ids(gFILE& file, const nutr_aqenv& aqenv, err_struct& err) {
  err.code = 400;
  err.message << c_format<long, long, const char*>(
      "Error: NUM_IDS %ld on line %ld of the aquatic environment file %s is more ids than memory "
      "can hold\n",
      aqenv.num_ids, line_number(file), aqenv.file_name);
}

}  // namespace

// Reads the next line from the current position without rewinding, so the file has to stand at its
// start.
bool ntraq_IsAqEnvFile(gFILE& file, input_layer* layer) {
  line_source lines(file, layer);
  return lines.next() && std::strncmp(lines.text(), kHeader, kHeaderLength) == 0;
}

int64_t ntraq_Read_mapnames(gFILE& file, nutr_aqenv& aqenv, input_layer* layer) {
  line_source lines(file, layer);
  lines.rewind();
  int64_t found = 0;
  // Lines are counted, not distinct names; a name whose line is not met keeps its earlier value.
  while (found < 2 && lines.next()) {
    if (lines.begins("OV_MAP")) {
      copy_text(aqenv.ov_map_name, lines.second_word());
      ++found;
    } else if (lines.begins("ST_MAP")) {
      copy_text(aqenv.st_map_name, lines.second_word());
      ++found;
    }
  }
  return found;
}

int64_t ntraq_Read_num_ids(gFILE& file, nutr_aqenv& aqenv, input_layer* layer) {
  line_source lines(file, layer);
  lines.rewind();
  aqenv.num_ids = 0;
  while (lines.next()) {
    if (!lines.begins("NUM_IDS")) continue;
    char* line = lines.text();
    char token[kTokenLength] = {};
    // Takes the keyword off the line so that the count is the next token.
    daReadString(line, token);
    int64_t count = 0;
    // A count that cannot be read leaves num_ids at 0, yet the line still counts as found.
    if (daReadLong(line, count)) aqenv.num_ids = static_cast<long>(count);
    return 1;
  }
  return 0;
}

// A block is an id line followed by either a DEFAULT line or ten value lines; blank lines are
// skipped before an id line but not inside a block.
bool ntraq_Read_ids(gFILE& file, nutr_aqenv& aqenv, err_struct& err, input_layer* layer) {
  line_source lines(file, layer);
  while (lines.next()) {
    if (is_blank(lines.text())) continue;
    int64_t id = 0;
    daReadLong(lines.text(), id);
    // Ids index the table directly, so this bound has to hold before a record is touched: with
    // num_ids 3, id 4 ends the reading.
    if (id > aqenv.num_ids) {
      err.code = 78;
      err.value1 = id;
      err.value2 = aqenv.num_ids;
      return false;
    }
    // An id below 1 has no record to go into.
    if (id < 1) {
      err.code = 400;
      err.message << c_format<int64_t, long, const char*>(
          "Error: An index [%ld] on line %ld of the aquatic environment file %s is below 1\n", id,
          line_number(file), aqenv.file_name);
      return false;
    }
    if (!lines.next()) return true;
    // A DEFAULT block has no value lines, and its record is left as it is.
    if (lines.begins("DEFAULT")) continue;
    DLV_AQUATIC_ENVIRONMENT& record = aqenv.id_table[static_cast<std::size_t>(id)];
    for (std::size_t k = 0; k < kValueLines.size(); ++k) {
      // The first value line is already in the buffer from the DEFAULT test, so a new line is
      // fetched from the second on. A file that ends inside a block keeps the values read so far.
      if (k > 0 && !lines.next()) return true;
      read_values(lines.text(), kValueLines[k], record);
    }
  }
  return true;
}

bool ntraq_Read_contents(gFILE& file, nutr_aqenv& aqenv, err_struct& err, input_layer* layer) {
  if (!ntraq_IsAqEnvFile(file, layer)) {
    err.code = 77;
    err.set_file_name(aqenv.file_name);
    err.set_file_kind(kHeader);
    return false;
  }
  ntraq_Read_mapnames(file, aqenv, layer);
  // Has to come last of the two searches: it leaves the file just after the NUM_IDS line, where
  // the id blocks are looked for.
  ntraq_Read_num_ids(file, aqenv, layer);
  // NUM_IDS sizes the id table: a count that no memory holds is refused, not a crash.
  try {
    // One record more than the count, so that ids from 1 index it directly: 3 ids give 4 records,
    // with record 0 unused. A negative count is sized as 0.
    aqenv.id_table.assign(static_cast<std::size_t>(std::max<long>(aqenv.num_ids, 0)) + 1,
                          DLV_AQUATIC_ENVIRONMENT{});
  } catch (const std::length_error&) {
    refuse_num_ids(file, aqenv, err);
    return false;
  } catch (const std::bad_alloc&) {
    refuse_num_ids(file, aqenv, err);
    return false;
  }
  // The line after NUM_IDS is a heading.
  line_source lines(file, layer);
  // A refused id does not change the return value; it shows in err alone.
  if (lines.next()) ntraq_Read_ids(file, aqenv, err, layer);
  return true;
}

void ntraq_Read_OV_Map(main_var_struct& s, err_struct& err, nutr_aqenv& aqenv) {
  aqenv.grid_cells = static_cast<long>(s.cell_count);
  // Sized and zeroed before the map is opened, so the array exists even when the open fails. Entry
  // 0 is spare, as cells count from 1.
  aqenv.ov_ids.assign(static_cast<std::size_t>(std::max<int64_t>(s.cell_count, 0) + 1), 0);
  gFILE map(s.rio);
  if (!map.open(aqenv.ov_map_name, "r")) {
    err.code = 81;
    return;
  }
  startup_readers::read_map(s, map, aqenv.ov_map_name, 4, nullptr, nullptr, aqenv.ov_ids.data());
  map.close();
}

void ntraq_Read_ST_Map(main_var_struct& s, GISMTable& table, nutr_aqenv& aqenv) {
  const std::size_t rows = static_cast<std::size_t>(std::max<int64_t>(s.maxnodes, 0) + 1);
  const std::size_t cols = static_cast<std::size_t>(std::max<int64_t>(s.links, 0) + 1);
  aqenv.st_id_cells.assign(rows * cols, 1);
  aqenv.st_ids.resize(rows);
  // The row pointers point into the flat block, so they are set after its allocation and hold
  // until it is resized. With maxnodes 4 and links 3 there are 5 rows of 4, and row 2 starts at
  // element 8.
  for (std::size_t r = 0; r < rows; ++r) aqenv.st_ids[r] = aqenv.st_id_cells.data() + r * cols;
  if (s.links < 1 || s.nx == nullptr) return;
  // Nothing reads the stream ids, so a map that does not read leaves them at 1.
  table.read_st_map(aqenv.st_map_name, s.links, s.maxnodes, s.nx, aqenv.st_ids.data());
}

void ntraq_ReadAqEnv_ov(main_var_struct& s, err_struct& err, nutr_aqenv& aqenv) {
  c_printf<const char*>("Reading the aquatic environment file %s.\n", aqenv.file_name);
  gFILE file(s.rio);
  if (!file.open(aqenv.file_name, "r")) {
    err.code = 76;
    err.set_file_name(aqenv.file_name);
    throw err;
  }
  // Without usable contents the overland map is not tried, and the reason stays in err.
  if (!ntraq_Read_contents(file, aqenv, err, s.rio)) return;
  ntraq_Read_OV_Map(s, err, aqenv);
  file.close();
}

void ntraq_ReadAqEnv_st(main_var_struct& s, GISMTable& table, nutr_aqenv& aqenv) {
  ntraq_Read_ST_Map(s, table, aqenv);
}
