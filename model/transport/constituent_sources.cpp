/*
 * Parses a card-based source file into linked lists held by one container. Distribution cards tie
 * a name to a file, and the point and non-point blocks look up their locations or map through
 * those names, so a distribution card has to stand before the block that uses it. Inside a block,
 * each constituent card adds a node that points at one of the run's time series. A block that
 * cannot be completed is dropped and reading goes on. AddConstPointSources fills the same
 * container from a plain table of constant values.
 */
#include "constituent_sources.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "err_struct.h"
#include "g_file.h"
#include "grass_map.h"
#include "replace_io.h"
#include "time_series.h"
#include "token_readers.h"

namespace {

// The numbers are the positions in kCards, so both must change together. From 6 to 25 an even code
// is a MASS card and the odd code after it the CONC card of the same constituent.
enum source_card : int64_t {
  kHeader = 1,
  kSourceCells = 2,
  kSourceNodes = 3,
  kSourceGrid = 4,
  kFlow = 5,
  kFirstSpecies = 6,
  kLastSpecies = 23,
  kGenericMass = 24,
  kGenericConc = 25,
  kPointSource = 26,
  kEndPointSource = 27,
  kNonPointSource = 28,
  kEndNonPointSource = 29,
  kIsInstant = 30,
};

// Card texts by code; index 0 is no card.
constexpr const char* kCards[] = {
    "",          "CONSTITUENT_SOURCEFILE", "SOURCECELLS",    "SOURCENODES",        "SOURCEGRID",
    "FLOW",      "NO2_MASS",               "NO2_CONC",       "NO3_MASS",           "NO3_CONC",
    "NH4_MASS",  "NH4_CONC",               "ON_MASS",        "ON_CONC",            "OP_MASS",
    "OP_CONC",   "DP_MASS",                "DP_CONC",        "ALG_MASS",           "ALG_CONC",
    "CBOD_MASS", "CBOD_CONC",              "DO_MASS",        "DO_CONC",            "GENERIC_MASS",
    "GENERIC_CONC", "POINTSOURCE",         "END_POINTSOURCE", "NONPOINTSOURCE",
    "END_NONPOINTSOURCE", "IS_INSTANT"};

constexpr int64_t kCardCount = static_cast<int64_t>(sizeof(kCards) / sizeof(kCards[0]));

// The series name of a card line is its rest without the blanks around it.
std::string series_name(const char* rest) {
  // Blanks inside the name are kept, so a series name may hold several words. A rest of blanks
  // alone gives an empty name.
  std::string name(rest);
  const auto first = name.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = name.find_last_not_of(" \t\r\n");
  return name.substr(first, last - first + 1);
}

ts_struct* find_series(timeseries* series, const char* rest) {
  if (series == nullptr) return nullptr;
  return series->tsPointerFromName(series_name(rest).c_str());
}

source_node* new_species_node(int64_t code, source_node* next) {
  auto* node = new source_node;
  node->species_flag = 1;
  // Two codes share one species: NO3_MASS is 8 and NO3_CONC is 9, and both give (code - 6) / 2 =
  // 1. The flag below separates them, as 3 % 2 = 1 for the first and 4 % 2 = 0 for the second.
  node->species_index = (code - kFirstSpecies) / 2;
  node->generic_number = -1;
  node->mass_flag = (code - 5) % 2;
  node->next = next;
  return node;
}

source_node* new_generic_node(int64_t code, char* rest, source_node* next) {
  auto* node = new source_node;
  node->species_flag = 0;
  node->species_index = -1;
  int64_t number = -1;
  daReadLong(rest, number);
  node->generic_number = number;
  node->mass_flag = (code - 5) % 2;
  node->next = next;
  return node;
}

void delete_nodes(source_node* node) {
  while (node != nullptr) {
    source_node* next = node->next;
    delete node;
    node = next;
  }
}

// The distribution entry of that name and (when kind > 0) that kind which came first in the
// file; the list is built at the front, so the last match of the walk wins.
const distribution_file_entry* find_distribution(const sourcefile_container* container,
                                                 const char* name, int64_t kind) {
  const distribution_file_entry* found = nullptr;
  for (const auto* e = container->distributions; e != nullptr; e = e->next) {
    if (std::strcmp(e->name, name) == 0 && (kind == 0 || e->kind == kind)) found = e;
  }
  return found;
}

}  // namespace

nutr_pointsource::~nutr_pointsource() {
  delete[] location_a;
  delete[] location_b;
  delete_nodes(series);
}

nutr_nonpointsource::~nutr_nonpointsource() {
  delete[] map;
  delete_nodes(series);
}

// The elements' destructors do not follow their own next pointer, so each list is walked here,
// saving next before the element goes. The time series stay with the run.
sourcefile_container::~sourcefile_container() {
  while (distributions != nullptr) {
    auto* next = distributions->next;
    delete distributions;
    distributions = next;
  }
  while (nonpoint_sources != nullptr) {
    auto* next = nonpoint_sources->next;
    delete nonpoint_sources;
    nonpoint_sources = next;
  }
  while (point_sources != nullptr) {
    auto* next = point_sources->next;
    delete point_sources;
    point_sources = next;
  }
}

ConstituentSourceReader::ConstituentSourceReader(replace_io* replace) : replace_(replace) {}

bool ConstituentSourceReader::CompareCards(const char* a, const char* b) {
  return std::strcmp(a, b) == 0;
}

// Returns 0 for an empty line, a token of one character or an unknown card. The match is exact,
// including case. The token is taken off the buffer, so callers pass the same buffer on as the
// rest of the card.
int64_t ConstituentSourceReader::IdentifySourceFileCard(char* line) {
  char card[kTokenLength] = {};
  if (!daReadString(line, card)) return 0;
  if (std::strlen(card) <= 1) return 0;
  for (int64_t code = 1; code < kCardCount; ++code) {
    if (CompareCards(card, kCards[code])) return code;
  }
  return 0;
}

void ConstituentSourceReader::AddDistributionFileList(char* rest, sourcefile_container* container,
                                                      int64_t code) {
  char name[kTokenLength] = {};
  char file_name[kTokenLength] = {};
  daReadString(rest, name);
  daReadString(rest, file_name);
  auto* entry = new distribution_file_entry;
  // The target arrays start zeroed and at most 2055 characters are copied, so a longer name is cut
  // but still terminated.
  std::strncpy(entry->name, name, distribution_file_entry::kTextSize - 1);
  std::strncpy(entry->file_name, file_name, distribution_file_entry::kTextSize - 1);
  entry->kind = code;
  entry->next = container->distributions;
  container->distributions = entry;
}

// The file holds a count, then one line with two integers per location. An unknown name, a file
// that does not open, a bad count or a missing or unreadable line returns -1, and the source's
// location arrays are replaced only after the last line has been read.
int64_t ConstituentSourceReader::ReadPointSourceFile(char* rest, sourcefile_container* container,
                                                     nutr_pointsource* source) {
  char name[kTokenLength] = {};
  daReadString(rest, name);
  const distribution_file_entry* entry = find_distribution(container, name, 0);
  if (entry == nullptr) return -1;
  source->location_kind = entry->kind == kSourceCells ? 0 : 1;

  gFILE file(replace_);
  if (!file.open(entry->file_name, "r")) return -1;
  std::vector<char> line(kLineLength);
  int64_t n = -1;
  // A negative count would size the location arrays: the block is dropped instead.
  if (!replace_->GetLine(line.data(), file) || !daReadLong(line.data(), n) || n < 0) {
    file.close();
    return -1;
  }
  // The locations are kept as their lines arrive, so a count beyond the file's lines sizes
  // nothing before the block is dropped.
  std::vector<int64_t> first;
  std::vector<int64_t> second;
  for (int64_t i = 0; i < n; ++i) {
    int64_t a = 0;
    int64_t b = 0;
    if (!replace_->GetLine(line.data(), file) || !daReadLong(line.data(), a) ||
        !daReadLong(line.data(), b)) {
      file.close();
      return -1;
    }
    first.push_back(a);
    second.push_back(b);
  }
  file.close();
  delete[] source->location_a;
  delete[] source->location_b;
  source->location_count = n;
  // A count of 0 is valid: one zeroed entry is allocated, while location_count stays 0.
  source->location_a = new int64_t[n > 0 ? n : 1]();
  source->location_b = new int64_t[n > 0 ? n : 1]();
  std::copy(first.begin(), first.end(), source->location_a);
  std::copy(second.begin(), second.end(), source->location_b);
  return 0;
}

// When the locations fail, this returns before the block's own lines are read. They then reach the
// main loop of read_sourcefile, where FLOW, constituent and end cards match no branch and are
// skipped.
int64_t ConstituentSourceReader::AddPointSource(char* rest, sourcefile_container* container,
                                                gFILE& file, timeseries* series) {
  auto source = std::make_unique<nutr_pointsource>();
  if (ReadPointSourceFile(rest, container, source.get()) == -1) return -1;
  source->flow = nullptr;
  std::vector<char> line(kLineLength);
  for (;;) {
    // Without its end card the block is not linked, and the unique_ptr frees it.
    if (!replace_->GetLine(line.data(), file)) return -1;
    const int64_t code = IdentifySourceFileCard(line.data());
    if (code == kEndPointSource) break;
    if (code == kFlow) {
      source->flow = find_series(series, line.data());
    } else if (code >= kFirstSpecies && code <= kLastSpecies) {
      AddConstituentTS(code, source.get(), line.data(), series);
    } else if (code == kGenericMass || code == kGenericConc) {
      AddGenericTS(code, source.get(), line.data(), series);
    }
  }
  source->next = container->point_sources;
  container->point_sources = source.release();
  return 0;
}

int64_t ConstituentSourceReader::ReadNonPointSourceMap(char* rest,
                                                       sourcefile_container* container,
                                                       nutr_nonpointsource* source,
                                                       const source_grid& grid,
                                                       int64_t print_flag) {
  char name[kTokenLength] = {};
  replace_->ReadString(rest, name);
  const distribution_file_entry* entry = find_distribution(container, name, kSourceGrid);
  if (entry == nullptr) return -1;
  gFILE file(replace_);
  if (!file.open(entry->file_name, "r")) return -1;
  delete[] source->map;
  // Categories are stored from index 1, hence the extra entry.
  source->map = new int64_t[grid.cells + 1]();
  // The grid is const, so the map reader gets local copies of the header values and the block's
  // grid stays the same for later maps.
  double north = grid.north;
  double south = grid.south;
  double east = grid.east;
  double west = grid.west;
  int64_t rows = grid.rows;
  int64_t cols = grid.cols;
  read_grass_map(file, entry->file_name, 4, north, south, east, west, rows, cols, grid.mask,
                 nullptr, nullptr, source->map, grid.rows, grid.cols, print_flag == 1 ? 1 : 0,
                 replace_);
  file.close();
  return 0;
}

int64_t ConstituentSourceReader::AddNonPointSource(gFILE& file, char* rest,
                                                   sourcefile_container* container,
                                                   const source_grid& grid, int64_t print_flag,
                                                   timeseries* series) {
  auto source = std::make_unique<nutr_nonpointsource>();
  if (ReadNonPointSourceMap(rest, container, source.get(), grid, print_flag) == -1) return -1;
  source->instant = 0;
  std::vector<char> line(kLineLength);
  for (;;) {
    if (!replace_->GetLine(line.data(), file)) return -1;
    const int64_t code = IdentifySourceFileCard(line.data());
    if (code == kEndNonPointSource) break;
    if (code == kIsInstant) {
      source->instant = 1;
    } else if (code >= kFirstSpecies && code <= kLastSpecies && (code - kFirstSpecies) % 2 == 0) {
      // Non-point sources take MASS cards only: code 8 passes because (8 - 6) % 2 is 0, while code
      // 9 is skipped, as are FLOW and GENERIC_CONC.
      AddNPSConstituentTS(code, source.get(), line.data(), series);
    } else if (code == kGenericMass) {
      AddNPSGenericTS(code, source.get(), line.data(), series);
    }
  }
  source->next = container->nonpoint_sources;
  container->nonpoint_sources = source.release();
  return 0;
}

void ConstituentSourceReader::AddConstituentTS(int64_t code, nutr_pointsource* source,
                                               char* rest, timeseries* series) {
  source->series = new_species_node(code, source->series);
  source->series->series = find_series(series, rest);
}

void ConstituentSourceReader::AddGenericTS(int64_t code, nutr_pointsource* source, char* rest,
                                           timeseries* series) {
  // The node has to be made first, because that takes the constituent number off the line. For
  // "GENERIC_MASS 3 inflow" the card is already gone, 3 becomes generic_number and "inflow" is
  // left as the series name.
  source->series = new_generic_node(code, rest, source->series);
  source->series->series = find_series(series, rest);
}

void ConstituentSourceReader::AddNPSConstituentTS(int64_t code, nutr_nonpointsource* source,
                                                  char* rest, timeseries* series) {
  source->series = new_species_node(code, source->series);
  source->series->series = find_series(series, rest);
}

void ConstituentSourceReader::AddNPSGenericTS(int64_t code, nutr_nonpointsource* source,
                                              char* rest, timeseries* series) {
  source->series = new_generic_node(code, rest, source->series);
  source->series->series = find_series(series, rest);
}

sourcefile_container* ConstituentSourceReader::read_sourcefile(
    const char* file_name, double north, double south, double east, double west, int64_t rows,
    int64_t cols, int64_t** mask, int64_t cells, timeseries* series, err_struct* err) {
  gFILE file(replace_);
  if (!file.open(file_name, "r")) {
    err->set_file_name(file_name);
    throw 120;
  }
  std::vector<char> line(kLineLength);
  // The header card must be on the very first line; an empty file ends the same way as a wrong
  // card.
  if (!replace_->GetLine(line.data(), file) || IdentifySourceFileCard(line.data()) != kHeader) {
    file.close();
    err->set_file_name(file_name);
    throw 121;
  }
  const source_grid grid{north, south, east, west, rows, cols, mask, cells};
  // Held by a unique_ptr until the end, so an exception during reading frees the lists built so
  // far.
  auto container = std::make_unique<sourcefile_container>();
  while (replace_->GetLine(line.data(), file)) {
    const int64_t code = IdentifySourceFileCard(line.data());
    if (code >= kSourceCells && code <= kSourceGrid) {
      AddDistributionFileList(line.data(), container.get(), code);
    } else if (code == kPointSource) {
      // The result is ignored on purpose of the format's block rule: a block returning -1 has
      // added nothing to the container, and the next card is read.
      AddPointSource(line.data(), container.get(), file, series);
    } else if (code == kNonPointSource) {
      // Only a print flag of 1 is handed to the map reader as 1, so 9999 arrives there as 0.
      AddNonPointSource(file, line.data(), container.get(), grid, 9999, series);
    }
  }
  file.close();
  return container.release();
}

// After the count, each line holds two location numbers, the kind, a skipped value, the rate and
// then one value per constituent. With 2 constituents, "12 4 1 0 2.5 0.1 0.3" gives location 12
// and 4, kind 1, rate 2.5 and values 0.1 and 0.3.
int64_t ConstituentSourceReader::AddConstPointSources(const char* file_name,
                                                      sourcefile_container* container,
                                                      int64_t constituents, err_struct* err) {
  gFILE file(replace_);
  if (!file.open(file_name, "r")) {
    err->message << "Error: unable to read constant point sources [file: " << file_name
                 << "].\n";
    throw 400;
  }
  std::vector<char> line(kLineLength);
  int64_t count = 0;
  if (replace_->GetLine(line.data(), file)) daReadLong(line.data(), count);
  const int64_t n_values = constituents > 0 ? constituents : 0;
  // A negative count reads no source.
  for (int64_t i = 0; i < count; ++i) {
    // A file shorter than its count keeps the sources read so far.
    if (!replace_->GetLine(line.data(), file)) break;
    auto* source = new nutr_pointsource;
    // Linked before it is filled, so the container already owns it if a later allocation throws.
    source->next = container->point_sources;
    container->point_sources = source;
    source->location_count = 1;
    source->location_a = new int64_t[1]();
    source->location_b = new int64_t[1]();
    char* text = line.data();
    daReadLong(text, source->location_a[0]);
    daReadLong(text, source->location_b[0]);
    int64_t kind = 0;
    daReadLong(text, kind);
    source->location_kind = kind == 1 ? 1 : 0;
    // Read only to step past its column; the rate comes next on the line.
    double first = 0.0;
    daReadDouble(text, first);
    daReadDouble(text, source->rate);
    // One node carries the values of all constituents, indexed from 0, and is marked active. Its
    // series stays null, so the numbers come from values and not from a time series.
    auto* node = new source_node;
    node->active = 1;
    node->values = new double[n_values > 0 ? n_values : 1]();
    for (int64_t v = 0; v < n_values; ++v) daReadDouble(text, node->values[v]);
    source->series = node;
  }
  file.close();
  return 0;
}
