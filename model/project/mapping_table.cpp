#include "mapping_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "grass_map.h"
#include "replace_io.h"
#include "time_series.h"
#include "token_readers.h"

namespace {

// Reads the next decimal integer as fscanf's "%ld" does (blanks skipped, an optional sign, the
// digits; a value beyond the range of long is held at its limit), one character at a time from
// the stream's buffer: a map of a million cells read through fscanf spends most of its time in
// the format machinery. False when no digit follows the blanks; the character that stopped the
// number is left in the stream.
bool scan_long(FILE* stream, long& value) {
  int c = getc_unlocked(stream);
  while (c == ' ' || (c >= '\t' && c <= '\r')) c = getc_unlocked(stream);
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = getc_unlocked(stream);
  if (c < '0' || c > '9') {
    if (c != EOF) ungetc(c, stream);
    return false;
  }
  const unsigned long limit =
      negative ? static_cast<unsigned long>(LONG_MAX) + 1 : static_cast<unsigned long>(LONG_MAX);
  unsigned long magnitude = 0;
  for (; c >= '0' && c <= '9'; c = getc_unlocked(stream)) {
    const auto digit = static_cast<unsigned long>(c - '0');
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  if (c != EOF) ungetc(c, stream);
  value = negative ? static_cast<long>(0UL - magnitude) : static_cast<long>(magnitude);
  return true;
}

struct card_keyword {
  const char* keyword;
  int64_t code;
};

// Tried in this order: where one keyword begins another, the longer one comes first.
constexpr card_keyword kCards[] = {
    {"ROUGHNESS", 1},
    {"ROUGH_EXP", 33},
    {"OVR_FLOW_BLOCK", 34},
    {"INTERCEPTION", 2},
    {"RETENTION", 3},
    {"GREEN_AMPT_INFILTRATION", 4},
    {"GREEN_AMPT_INITIAL_SOIL_MOISTURE", 5},
    {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", 6},
    {"RICHARDS_EQN_INFILTRATION_BROOKS", 7},
    {"EVAPOTRANSPIRATION", 8},
    {"SNOW_CANOPY_INTERCEPTION", 36},
    {"SEDIMENTS", 9},
    {"SOIL_EROSION_PROPS", 10},
    {"MATERIAL_INDEX", 13},
    {"NUM_IDS", 137},
    {"NUM_CONTAM", 139},
    {"NUM_SED", 140},
    {"BMPS", 35},
    {"NUM_CON", 301},
    {"MULTI_LAYER_SOIL", 201},
    {"PERMAFROST_LAYER_SOIL", 203},
    {"RATINGCURVES", 202},
    {"INDEX_MAP", 138},
    {"CONTAMINANT_TRANSPORT", 11},
    {"WETLAND_PROPERTIES", 12},
    {"OVERLAND_BOUNDARY", 14},
    {"GROUNDWATER_BOUNDARY", 18},
    {"TIME_SERIES_INDEX", 15},
    {"WELL_TABLE", 16},
    {"GROUNDWATER", 17},
    {"AREA_REDUCTION", 19},
    {"DLV_N", 20},
    {"DLV_P", 21},
    {"DLV_C", 22},
    {"DLV_OTH", 23},
    {"DISPERSION", 24},
    {"PRECIP_CONC", 50000},
    {"PARTITION", 60000},
    {"DLV_SOIL_C", 25},
    {"DLV_SOIL_N", 26},
    {"DLV_SOIL_P", 27},
    {"DLV_GW_N", 28},
    {"DLV_GW_P", 29},
    {"DLV_GW_OTH", 30},
    {"DLV_SOIL_KM", 31},
    {"DLV_SOIL_KOC", 32},
};

constexpr const char kHeader[] = "VESKA_INDEX_MAP_TABLES";
constexpr int64_t kIndexMapCard = 138;
constexpr int64_t kNumIdsCard = 137;
constexpr int64_t kNumContamCard = 139;
constexpr int64_t kNumSedCard = 140;
constexpr int64_t kNumConCard = 301;
constexpr int64_t kTimeSeriesIndexCode = 15;
constexpr int64_t kSedimentsCode = 9;
constexpr int64_t kRatingCurvesCode = 202;
constexpr int64_t kPrecipConcCard = 50000;
constexpr int64_t kPartitionCard = 60000;
constexpr std::size_t kValuesColumn = 86;  // values begin at character 87

const char* keyword_of(int64_t code) {
  for (const card_keyword& card : kCards) {
    if (card.code == code) return card.keyword;
  }
  return nullptr;
}

bool is_word_gap(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The text from the first character of the line's second word on; empty without one.
const char* second_word(const char* line) {
  const char* p = line;
  while (*p != '\0' && is_word_gap(*p)) ++p;
  while (*p != '\0' && !is_word_gap(*p)) ++p;
  while (*p != '\0' && is_word_gap(*p)) ++p;
  return p;
}

// The integer at the front of text (blanks allowed before it), 0 when none reads.
int64_t leading_integer(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end == text ? 0 : value;
}

// The id of a row: the integer within characters 1 to 6, 0 when none.
int64_t row_id(const char* line) {
  char field[7] = {};
  std::strncpy(field, line, 6);
  return leading_integer(field);
}

bool is_value_gap(char c) { return c == ' ' || c == '\t'; }

void copy_into(char* out, std::size_t size, const char* text) {
  const std::size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

index_file_data::~index_file_data() { l2_free(reinterpret_cast<long***>(&ids)); }

void index_file_data::allocate(int64_t row_count, int64_t col_count) {
  l2_free(reinterpret_cast<long***>(&ids));
  rows = row_count;
  cols = col_count;
  if (row_count < 1 || col_count < 1) return;
  l2_alloc(row_count, col_count, reinterpret_cast<long***>(&ids), "Index File Data");
}

GISMTable::GISMTable(err_struct* error, elevation_series_lookup* elevations, timeseries* series,
                     replace_io* layer)
    : err(error),
      elev_series(elevations),
      time_series(series),
      rio(layer),
      gsTimeSeriesRead(0),
      line_(new char[kLineLength]()) {}

GISMTable::~GISMTable() = default;

int64_t GISMTable::reset_gsTimeSeriesRead() {
  gsTimeSeriesRead = 0;
  return 0;
}

void GISMTable::report(int64_t code) {
  if (err == nullptr) return;
  err->code = code;
  main_err(err);
}

bool GISMTable::next_line(gFILE& file) {
  const bool read =
      rio != nullptr ? rio->GetLine(line_.get(), file) : daGetLine_noreplace(line_.get(), file);
  if (!read) line_[0] = '\0';
  return read;
}

// ---- cards ----------------------------------------------------------------------------------

int64_t GISMTable::IdentifyCard(const char* line) {
  for (const card_keyword& card : kCards) {
    if (std::strncmp(line, card.keyword, std::strlen(card.keyword)) == 0) return card.code;
  }
  return 0;
}

void GISMTable::NameFromCard(int64_t code, std::string& text) {
  if (const char* keyword = keyword_of(code)) text = keyword;
}

int64_t GISMTable::ReadIndexMapNames(const char* line, indexmapname*& list) {
  if (IdentifyCard(line) != kIndexMapCard) return 0;
  std::string rest(line + std::strlen("INDEX_MAP"));
  char index_file[kTokenLength];
  if (!daReadString(rest.data(), index_file)) return 0;
  const char* map_name = rest.c_str();
  const std::size_t name_length = std::strlen(map_name);
  const std::size_t file_length = std::strlen(index_file);
  // Over-long names are refused rather than cut, so that no table matches a cut name. An
  // empty map name is a name too: a card line without one uses that map.
  if (name_length >= indexmapname::kMapNameSize ||
      file_length >= indexmapname::kIndexFileSize) {
    return 0;
  }
  auto* entry = new indexmapname;
  copy_into(entry->map_name, sizeof entry->map_name, map_name);
  copy_into(entry->index_file, sizeof entry->index_file, index_file);
  entry->next = list;
  list = entry;
  return 1;
}

void GISMTable::FreeIndexMapNames(indexmapname*& list) {
  while (list != nullptr) {
    indexmapname* next = list->next;
    delete list;
    list = next;
  }
}

// ---- searching ------------------------------------------------------------------------------

bool GISMTable::read_header(gFILE& file) {
  if (!next_line(file)) return false;
  return std::strncmp(line_.get(), kHeader, std::strlen(kHeader)) == 0;
}

int64_t GISMTable::SearchToCard(gFILE& file, int64_t code, std::string& index_file) {
  index_file.clear();
  if (file == nullptr) return 0;
  if (!read_header(file)) return 0;

  indexmapname* list = nullptr;
  bool at_end = !next_line(file);
  while (!at_end && IdentifyCard(line_.get()) == kIndexMapCard) {
    ReadIndexMapNames(line_.get(), list);
    at_end = !next_line(file);
  }
  while (IdentifyCard(line_.get()) != code && !at_end) at_end = !next_line(file);

  int64_t found = 0;
  if (code == kTimeSeriesIndexCode) {
    found = 1;
  } else if (!at_end) {
    const char* map_name = second_word(line_.get());
    for (const indexmapname* entry = list; entry != nullptr; entry = entry->next) {
      if (std::strcmp(entry->map_name, map_name) == 0) {
        index_file = entry->index_file;
        found = 1;
        break;
      }
    }
  }
  FreeIndexMapNames(list);
  return found;
}

int64_t GISMTable::search_to_plain_card(gFILE& file, int64_t card) {
  if (file == nullptr) return 0;
  if (!read_header(file)) return 0;
  while (next_line(file)) {
    if (IdentifyCard(line_.get()) == card) return 1;
  }
  return 0;
}

int64_t GISMTable::SearchToCardSed(gFILE& file) {
  return search_to_plain_card(file, kSedimentsCode);
}

int64_t GISMTable::SearchToCardRatingCurve(gFILE& file) {
  return search_to_plain_card(file, kRatingCurvesCode);
}

int64_t GISMTable::read_count_card(gFILE& file, int64_t card) {
  if (!next_line(file)) return 0;
  if (IdentifyCard(line_.get()) != card) return 0;
  return leading_integer(line_.get() + std::strlen(keyword_of(card)));
}

int64_t GISMTable::ReadNumIds(gFILE& file) { return read_count_card(file, kNumIdsCard); }
int64_t GISMTable::ReadNumSed(gFILE& file) { return read_count_card(file, kNumSedCard); }
int64_t GISMTable::ReadNumCon(gFILE& file) { return read_count_card(file, kNumConCard); }
int64_t GISMTable::ReadNumContam(gFILE& file) { return read_count_card(file, kNumContamCard); }

bool GISMTable::ReadDummyLine(gFILE& file) {
  while (next_line(file)) {
    if (IdentifyCard(line_.get()) == 0) return false;
  }
  return true;
}

// ---- rows -----------------------------------------------------------------------------------

int64_t GISMTable::ReadParams(gFILE& file, int64_t& id, int64_t n, double* values) {
  if (!next_line(file)) return 0;
  const char* line = line_.get();
  id = row_id(line);
  // A row without a character 87 has no values.
  if (std::strlen(line) <= kValuesColumn) return n <= 0 ? 1 : 0;
  const char* p = line + kValuesColumn;
  for (int64_t i = 0; i < n; ++i) {
    char* end = nullptr;
    const double value = std::strtod(p, &end);
    if (end == p) return 0;
    values[i] = value;
    // The next value starts at the next word, also when this one began after blanks.
    while (is_value_gap(*p)) ++p;
    while (*p != '\0' && !is_value_gap(*p)) ++p;
    while (is_value_gap(*p)) ++p;
  }
  return 1;
}

void GISMTable::ReadTableRows(gFILE& file, int64_t n, int64_t values_per_row, mtable_rows& table) {
  table.values_per_row = values_per_row < 0 ? 0 : values_per_row;
  table.ids.clear();
  table.values.clear();
  table.largest_id = 0;
  std::vector<double> row(static_cast<std::size_t>(table.values_per_row) + 1, 0.0);
  // Rows are collected as they read rather than sized by the count, so a count beyond the
  // file's rows costs nothing; rows past the end would have had no id anyway.
  FILE* stream = file;
  for (int64_t i = 0; i < n && stream != nullptr && !std::feof(stream); ++i) {
    int64_t id = 0;
    std::fill(row.begin(), row.end(), 0.0);
    ReadParams(file, id, table.values_per_row, row.data());
    if (id < 1) continue;
    table.ids.push_back(id);
    table.values.insert(table.values.end(), row.begin(), row.begin() + table.values_per_row);
    if (id > table.largest_id) table.largest_id = id;
  }
}

bool GISMTable::ReadPrecipConc(gFILE& file, int64_t n, double* values) {
  if (!next_line(file)) return false;
  if (IdentifyCard(line_.get()) != kPrecipConcCard) return true;
  char* rest = line_.get() + std::strlen(keyword_of(kPrecipConcCard));
  for (int64_t i = 1; i <= n; ++i) daReadDouble(rest, values[i]);
  return next_line(file);
}

bool GISMTable::ReadPartition(gFILE& file, int64_t n, double* values) {
  if (!next_line(file)) return false;
  if (IdentifyCard(line_.get()) != kPartitionCard) return true;
  char* rest = line_.get() + std::strlen(keyword_of(kPartitionCard));
  for (int64_t i = 1; i <= n; ++i) daReadDouble(rest, values[i]);
  return next_line(file);
}

// ---- spreading ------------------------------------------------------------------------------

void GISMTable::ExtractArray(const mtable_rows& table, int64_t column,
                             std::vector<double>& column_data) {
  column_data.assign(static_cast<std::size_t>(table.largest_id) + 1, 0.0);
  if (column < 0 || column >= table.values_per_row) return;
  for (int64_t i = 0; i < table.count(); ++i) {
    const int64_t id = table.ids[i];
    if (id < 1 || id > table.largest_id) continue;
    column_data[id - 1] = table.row(i)[column];
  }
}

void GISMTable::FillArrayFromFileData(double* destination, const std::vector<double>& column_data,
                                      const index_file_data& index, int64_t* const* mask,
                                      int64_t rows, int64_t cols) {
  if (destination == nullptr) return;
  spread_by_active_cell(column_data, index, mask, rows, cols,
                        [destination](int64_t k, double value) { destination[k] = value; });
}

// ---- index maps -----------------------------------------------------------------------------

void GISMTable::read_index_map(gFILE& file, const char* name, double& north, double& south,
                               double& east, double& west, int64_t& rows, int64_t& cols,
                               int64_t* const* mask, index_file_data& index, int64_t largest_id,
                               int64_t grid_rows, int64_t grid_cols, gFILE* summary,
                               int64_t quiet) {
  FILE* stream = file;
  if (stream == nullptr || mask == nullptr) return;
  std::vector<int64_t> num(static_cast<std::size_t>(largest_id < 0 ? 0 : largest_id) + 1, 0);

  const grass_header header = read_grass_header(stream, north, south, east, west, rows, cols);

  if (err != nullptr) err->set_file_name(name);
  switch (check_grass_size(header, grid_rows, grid_cols)) {
    case grass_size_fault::rows_and_cols:
      return report(72);
    case grass_size_fault::rows:
      return report(73);
    case grass_size_fault::cols:
      return report(74);
    case grass_size_fault::none:
      break;
  }

  for (int64_t r = 1; r <= rows; ++r) {
    for (int64_t c = 1; c <= cols; ++c) {
      long id = 0;
      if (!scan_long(stream, id)) return report(70);
      if (mask[r][c] == 0) continue;
      if (id < 0 || id > largest_id) {
        if (err != nullptr) {
          err->value1 = r;
          err->value2 = c;
        }
        return report(71);
      }
      if (index.ids != nullptr && r <= index.rows && c <= index.cols) index.ids[r - 1][c - 1] = id;
      if (id > 0) ++num[id];
    }
  }

  if (quiet == 1 || summary == nullptr) return;
  for (int64_t id = 1; id <= largest_id; ++id) {
    if (num[id] > 0) {
      c_fprintf(*summary, "In map %s category %ld has %ld values\n", name, id, num[id]);
    }
  }
}

void GISMTable::read_TROF_index_map(int64_t, const char*, const char*, double&, double&) {}

// ---- table readers --------------------------------------------------------------------------

int64_t GISMTable::ReadMasterTable(int64_t quiet, int64_t trof, int64_t trof_id,
                                   const char* trof_path, const char* mtable_file, int64_t code,
                                   double* d1, double* d2, double* d3, double* d4, double* d5,
                                   double* d6, double* d7, double& north, double& south,
                                   double& east, double& west, int64_t& rows, int64_t& cols,
                                   int64_t* const* mask, int64_t grid_rows, int64_t grid_cols,
                                   gFILE* summary, int64_t precip_count, double* precip_conc) {
  if (gsTimeSeriesRead == 0) ReadTimeSeriesMasterTable(mtable_file);

  gFILE file(rio);
  if (!file.open(mtable_file, "r")) {
    if (err != nullptr) err->set_file_name(mtable_file);
    report(64);
    return 0;
  }
  std::string index_name;
  const int64_t n = SearchToCard(file, code, index_name) ? ReadNumIds(file) : 0;
  if (precip_count > 0 && precip_conc != nullptr) {
    ReadPrecipConc(file, precip_count, precip_conc);
  } else {
    ReadDummyLine(file);
  }
  if (n < 1) {
    std::string keyword;
    NameFromCard(code, keyword);
    if (err != nullptr) err->set_file_kind(keyword.c_str());
    report(66);
    return 0;
  }

  const int64_t values = code >= 1 && code <= 36 ? table_sizes[code - 1] : 0;
  mtable_rows table;
  std::vector<double> column_data;
  index_file_data index;
  try {
    ReadTableRows(file, n, values, table);
    index.allocate(grid_rows, grid_cols);
    if (trof != 0) {
      read_TROF_index_map(trof_id, trof_path, index_name.c_str(), north, south);
    } else {
      gFILE map(rio);
      if (!map.open(index_name.c_str(), "r")) {
        if (err != nullptr) err->set_file_name(index_name.c_str());
        report(65);
        return 0;
      }
      read_index_map(map, index_name.c_str(), north, south, east, west, rows, cols, mask, index,
                     table.largest_id, grid_rows, grid_cols, summary, quiet);
    }
    double* const destinations[7] = {d1, d2, d3, d4, d5, d6, d7};
    for (int64_t column = 0; column < values && column < 7; ++column) {
      if (destinations[column] == nullptr) continue;
      ExtractArray(table, column, column_data);
      FillArrayFromFileData(destinations[column], column_data, index, mask, grid_rows, grid_cols);
    }
  } catch (const std::bad_alloc&) {
    // The largest id sizes the spread column and the category counts: an id too large to hold
    // ends the table as a failed allocation does.
    PrintErr("columndata");
    if (err != nullptr) err->stop = 1;
    return 0;
  } catch (const std::length_error&) {
    PrintErr("columndata");
    if (err != nullptr) err->stop = 1;
    return 0;
  }
  return 1;
}

int64_t GISMTable::ReadTimeSeriesMasterTable(const char* mtable_file) {
  gsTimeSeriesRead = 1;
  gFILE file(rio);
  if (!file.open(mtable_file, "r")) {
    if (err != nullptr) err->set_file_name(mtable_file);
    report(64);
    return 0;
  }
  std::string unused;
  SearchToCard(file, kTimeSeriesIndexCode, unused);
  const int64_t n = ReadNumIds(file);
  if (n <= 0) return 1;
  ReadDummyLine(file);
  for (int64_t i = 0; i < n; ++i) {
    if (!next_line(file)) return 0;
    char field[7] = {};
    std::strncpy(field, line_.get(), 6);
    char* end = nullptr;
    const long id = std::strtol(field, &end, 10);
    if (end == field) return 0;
    std::string rest(std::strlen(line_.get()) > 6 ? line_.get() + 6 : "");
    char name[kTokenLength];
    daReadString(rest.data(), name);
    if (time_series != nullptr) time_series->tsAddTableIndex(id, name);
  }
  return 1;
}

// ---- quoted fields --------------------------------------------------------------------------

void GISMTable::ReadOffQuotedString(char* line, std::string& out) {
  out.clear();
  char* first = std::strchr(line, '"');
  if (first == nullptr) return;
  char* second = std::strchr(first + 1, '"');
  if (second == nullptr) {
    out.assign(first);
    line[0] = '\0';
    return;
  }
  out.assign(first, static_cast<std::size_t>(second - first) + 1);
  char* third = std::strchr(second + 1, '"');
  if (third == nullptr) {
    line[0] = '\0';
    return;
  }
  std::memmove(line, third, std::strlen(third) + 1);
}

void GISMTable::RemoveQuotes(char* text) {
  char* out = text;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '"') *out++ = *p;
  }
  *out = '\0';
}
