// The contaminant blocks of the CONTAMINANT_TRANSPORT section, each with an index map of its
// own, and the soil sections whose rows the subsurface soil-table readers take.
#include <cstring>
#include <string>
#include <vector>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "grass_map.h"
#include "mapping_table.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

// Codes compared with the result of IdentifyCard to recognise the line just read.
constexpr int64_t kIndexMapCard = 138;
constexpr int64_t kPrecipConcCard = 50000;
constexpr int64_t kPartitionCard = 60000;
constexpr int64_t kBrooksCode = 7;
constexpr int64_t kHavercampCode = 6;
constexpr int64_t kMultiLayerCode = 201;
constexpr int64_t kPermafrostCode = 203;
constexpr int64_t kContaminantColumns = 8;
// Texts of 300 bytes: 299 characters and the terminator.
constexpr int64_t kFieldLength = 299;
constexpr std::size_t kCheckingWidth = 35;

// Frees the INDEX_MAP list however the read ends.
struct index_map_list {
  indexmapname* head = nullptr;
  ~index_map_list() { GISMTable::FreeIndexMapNames(head); }
  // The match is exact and the first entry of that name wins; null means the name was not listed.
  // The entry belongs to the list, so the caller copies the file name out of it.
  const indexmapname* find(const std::string& map_name) const {
    for (const indexmapname* entry = head; entry != nullptr; entry = entry->next) {
      if (map_name == entry->map_name) return entry;
    }
    return nullptr;
  }
};

// Shared by ReadRichardsData and GetSoilFileNameFromMappingTable, so one option leads both to the
// same card.
int64_t soil_code(int64_t option) { return option == 2 ? kHavercampCode : kBrooksCode; }

// Checks no length itself: `out` needs room for the text and its terminator. A text of 299
// characters fills a 300-byte field exactly.
void copy_field(char* out, const std::string& text) {
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
}

}  // namespace

// ---- contaminants ---------------------------------------------------------------------------

int64_t GISMTable::ReadContaminantMasterTable(
    const char* mtable_file, int64_t code, const std::array<flex_array_2d<double>*, 8>& columns,
    flex_array_1d<double>* precip_conc, flex_array_1d<double>* partition, double& north,
    double& south, double& east, double& west, int64_t& rows, int64_t& cols, int64_t* const* mask,
    int64_t grid_rows, int64_t grid_cols, int64_t cell_count, int64_t& num_contaminants,
    char**& descriptions, char**& output_files, gFILE* summary, int64_t quiet) {
  // Returns 1 only after the contaminant loop has run to its end; the early exits return 0. The
  // output arguments may already have been changed or grown by then.
  gFILE file(rio);
  if (!open_mapping_table(file, mtable_file)) return 0;
  if (!read_header(file)) return 0;

  // The maps are listed ahead of the table because each contaminant block names its map instead of
  // giving a file. The loop stops with the first other line still in `line_`, so the search that
  // follows tests that line before reading on.
  index_map_list maps;
  bool at_end = !next_line(file);
  while (!at_end && IdentifyCard(line_.get()) == kIndexMapCard) {
    ReadIndexMapNames(line_.get(), maps.head);
    at_end = !next_line(file);
  }
  while (IdentifyCard(line_.get()) != code && !at_end) at_end = !next_line(file);
  c_printf("\nReading contaminant table...  ");
  if (at_end) {
    report(69);
    return 0;
  }

  const int64_t m = ReadNumContam(file);
  // Stored before the test for an empty table, so the caller sees the count even when 0 is
  // returned.
  num_contaminants = m;
  c_printf("%ld contaminants found\n", m);
  if (m <= 0) return 0;

  // The two text lists are replaced, whereas the concentration lists and column tables below are
  // extended behind what they already hold.
  T_2_free(&descriptions);
  T_2_free(&output_files);
  c2_alloc(m, kFieldLength, &descriptions, "contamdescriptions");
  c2_alloc(m, kFieldLength, &output_files, "contamoutputfilenames");
  std::vector<std::string> index_files(static_cast<std::size_t>(m) + 1);  // "indexmapfilenames"
  if (precip_conc != nullptr) precip_conc->add_cells(m);
  if (partition != nullptr) partition->add_cells(m);
  long first_row[kContaminantColumns] = {};
  for (int64_t j = 0; j < kContaminantColumns; ++j) {
    if (columns[j] == nullptr) continue;
    // The row count has to be taken before the table grows, as it is the offset of this read's
    // rows.
    first_row[j] = columns[j]->row_count;
    columns[j]->add_arrays(m, 0.0, cell_count);
  }

  // A block that does not read leaves the position of the next block unknown, so the read ends
  // there.
  bool failed = false;
  for (int64_t c = 1; c <= m && !failed; ++c) {
    next_line(file);
    std::string description;
    std::string map_name;
    std::string output_name;
    // The order on the line is description, index map name, output file.
    ReadOffQuotedString(line_.get(), description);
    ReadOffQuotedString(line_.get(), map_name);
    ReadOffQuotedString(line_.get(), output_name);
    // RemoveQuotes edits the characters in place and cannot change the string's size, so each
    // string is cut back to its terminator afterwards. The map name keeps the form in which it was
    // read.
    RemoveQuotes(description.data());
    description.resize(std::strlen(description.c_str()));
    RemoveQuotes(output_name.data());
    output_name.resize(std::strlen(output_name.c_str()));
    // Must come before the copies, since copy_field would write past the end of a longer name's
    // field.
    if (static_cast<int64_t>(description.size()) > kFieldLength ||
        static_cast<int64_t>(map_name.size()) > kFieldLength ||
        static_cast<int64_t>(output_name.size()) > kFieldLength) {
      c_printf("Error: a name of contaminant #%ld is longer than %ld characters\n", c,
               kFieldLength);
      failed = true;
      break;
    }
    copy_field(descriptions[c], description);
    copy_field(output_files[c], output_name);

    next_line(file);
    // The block has a fixed order: the names, the precipitation concentration, the partition
    // coefficient, then the id count and the rows.
    if (IdentifyCard(line_.get()) != kPrecipConcCard) {
      c_printf("Error in reading the precip concentration of constituent #%ld\n", c);
      failed = true;
      break;
    }
    double value = 0.0;
    // Parsing starts behind the keyword. The line is required even when the caller passes no list
    // for the value.
    daReadDouble(line_.get() + std::strlen("PRECIP_CONC"), value);
    if (precip_conc != nullptr) precip_conc->add_value(value);

    next_line(file);
    if (IdentifyCard(line_.get()) != kPartitionCard) {
      c_printf("Error in reading the partition coefficient of constituent #%ld\n", c);
      failed = true;
      break;
    }
    value = 0.0;
    daReadDouble(line_.get() + std::strlen("PARTITION"), value);
    if (partition != nullptr) partition->add_value(value);

    std::string checking = "  Checking " + description;
    const std::size_t shown = description.size();
    // Pads the description with dots so the outcomes line up: 10 characters get 25 dots, while 35
    // or more get none.
    if (shown < kCheckingWidth) checking.append(kCheckingWidth - shown, '.');
    c_printf("%s", checking.c_str());

    const indexmapname* entry = maps.find(map_name);
    if (entry == nullptr) {
      c_printf("unable to match index map");
      failed = true;
      break;
    }
    index_files[c] = entry->index_file;

    const int64_t n = ReadNumIds(file);
    // Without ids there are no rows or map to read, so this contaminant's column rows stay as
    // add_arrays left them.
    if (n <= 0) continue;
    ReadDummyLine(file);
    mtable_rows table;
    ReadTableRows(file, n, kContaminantColumns, table);
    gFILE map(rio);
    // This exit reports 65 along with the file name and returns at once, so the general report of
    // 69 is not made as well.
    if (!map.open(index_files[c].c_str(), "r")) {
      c_printf("unable to open index map file.");
      if (err != nullptr) err->set_file_name(index_files[c].c_str());
      report(65);
      return 0;
    }
    index_file_data index;
    index.allocate(grid_rows, grid_cols);
    // The table rows must be read first, because their largest id is passed on to the map reader.
    read_index_map(map, index_files[c].c_str(), north, south, east, west, rows, cols, mask, index,
                   table.largest_id, grid_rows, grid_cols, summary, quiet);
    std::vector<double> column_data;
    for (int64_t j = 0; j < kContaminantColumns; ++j) {
      if (columns[j] == nullptr) continue;
      // Contaminants count from 1: with 3 rows already in the table, the first one of this read
      // goes to row 4.
      double* row = (*columns[j])[first_row[j] + c];
      ExtractArray(table, j, column_data);
      spread_by_active_cell(column_data, index, mask, grid_rows, grid_cols,
                            [row, cell_count](int64_t k, double v) {
                              // The row holds `cell_count` cells, so values for active cells
                              // numbered beyond that are dropped.
                              if (k <= cell_count) row[k] = v;
                            });
    }
    c_printf("found and read index map");
  }

  if (failed) {
    report(69);
    return 0;
  }
  return 1;
}

// ---- soil tables ----------------------------------------------------------------------------

bool GISMTable::read_soil_index_map(gFILE& file, const char* mtable_file, int64_t code,
                                    int64_t missing_code, int64_t* soiltype,
                                    const index_map_frame& frame) {
  // `file` belongs to the caller and stays open on success, because the soil-table reader goes on
  // from it.
  file.open(mtable_file, "r");
  std::string index_file;
  const bool found = SearchToCard(file, code, index_file) != 0;
  gFILE map(rio);
  // A missing card and a map that does not open end the same way: the caller's code and the file
  // name are recorded, and false is returned.
  if (!found || !map.open(index_file.c_str(), "r")) {
    if (err != nullptr) {
      err->code = missing_code;
      err->set_file_name(index_file.c_str());
    }
    return false;
  }
  read_grass_map(map, index_file.c_str(), 4, *frame.north, *frame.south, *frame.east, *frame.west,
                 *frame.rows, *frame.cols, frame.mask, nullptr, nullptr, soiltype, frame.grid_rows,
                 frame.grid_cols, frame.quiet, rio);
  return true;
}

int64_t GISMTable::ReadRichardsData(const char* mtable_file, int64_t option,
                                    richards_soil_table_args& args, soil_table_readers& readers,
                                    const index_map_frame& frame) {
  gFILE file(rio);
  if (!read_soil_index_map(file, mtable_file, soil_code(option), 132, args.soiltype, frame)) {
    return -1;
  }
  // Option and layout travel in `args`, so they are set before the reader is called.
  args.option = option;
  args.layout = 1;
  return readers.read_soil_table(file, args, rio);
}

int64_t GISMTable::Read_multi_layered_soil_data(const char* mtable_file, int64_t* soiltype,
                                                layered_soil_table& layered_soils,
                                                soil_table_readers& readers,
                                                const index_map_frame& frame) {
  gFILE file(rio);
  if (!read_soil_index_map(file, mtable_file, kMultiLayerCode, 136, soiltype, frame)) {
    return -1;
  }
  const int64_t count = readers.read_multi_layered_soil_table(file, soiltype, layered_soils, rio);
  // A count of zero is a failure too, so the caller gets either a positive count or -1.
  if (count > 0) return count;
  c_printf("\nProblems in your multi layer G&A table \nVESKA termanating \n");
  return -1;
}

int64_t GISMTable::Read_permafrost_soil_data(const char* mtable_file, permalayered& record,
                                             int64_t cell_count, int64_t* soiltype,
                                             soil_table_readers& readers,
                                             const index_map_frame& frame) {
  gFILE file(rio);
  // Unlike the two readers above, which return -1, a failed index map here throws 132.
  if (!read_soil_index_map(file, mtable_file, kPermafrostCode, 132, soiltype, frame)) {
    file.close();
    throw 132;
  }
  return readers.read_permafrost_layered_soil_table(file, record, cell_count, rio);
}

void GISMTable::GetSoilFileNameFromMappingTable(const char* mtable_file, int64_t option,
                                                std::string& index_file) {
  // Only looks up the name; the index map itself is not opened.
  gFILE file(rio);
  file.open(mtable_file, "r");
  SearchToCard(file, soil_code(option), index_file);
}
