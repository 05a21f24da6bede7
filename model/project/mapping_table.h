// The mapping-table reader: index maps plus attribute tables of the mapping-table file, spread
// onto the active cells of the watershed mask, and the presence flags of the grid tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct err_struct;
class elevseries;
class timeseries;
class replace_io;
class gFILE;
struct master_table_flags;

// Values per row of the tables of codes 1 to 36, indexed by code - 1.
inline constexpr int64_t table_sizes[36] = {1, 2, 1, 7, 1, 9, 11, 4, 0, 5, 8, 7, 0, 2, 1, 3, 2,  1,
                                            1, 4, 3, 2, 3, 1, 2,  5, 6, 4, 4, 2, 6, 6, 1, 5, 10, 3};

// One INDEX_MAP line; the list of a search keeps the latest line at its head.
struct indexmapname {
  static constexpr int kMapNameSize = 40;     // 39 characters and the terminator
  static constexpr int kIndexFileSize = 304;  // 303 characters and the terminator

  char map_name[kMapNameSize] = {};
  char index_file[kIndexFileSize] = {};
  indexmapname* next = nullptr;
};

// The rows of one attribute table in file order. Rows whose id is below 1 are not kept: ids
// address the spread column.
struct mtable_rows {
  int64_t values_per_row = 0;
  std::vector<int64_t> ids;    // "Table IDs"
  std::vector<double> values;  // "Table Data", values_per_row per row
  int64_t largest_id = 0;

  int64_t count() const { return static_cast<int64_t>(ids.size()); }
  const double* row(int64_t i) const { return values.data() + i * values_per_row; }
};

// "Index File Data": the ids of an index map by row - 1 and column - 1; 0 where no id was read.
class index_file_data {
 public:
  index_file_data() = default;
  ~index_file_data();
  index_file_data(const index_file_data&) = delete;
  index_file_data& operator=(const index_file_data&) = delete;

  // Zero-filled rows 0..rows, columns 0..cols; null when a dimension is below 1.
  void allocate(int64_t rows, int64_t cols);

  int64_t** ids = nullptr;
  int64_t rows = 0;
  int64_t cols = 0;
};

class GISMTable {
 public:
  GISMTable(err_struct* err, elevseries* elev_series, timeseries* time_series, replace_io* rio);
  ~GISMTable();
  GISMTable(const GISMTable&) = delete;
  GISMTable& operator=(const GISMTable&) = delete;

  // Lets the next model run of the same process read the time-series index table again.
  int64_t reset_gsTimeSeriesRead();

  // --- cards ---
  // The code of the first keyword that the line begins with, 0 for none.
  static int64_t IdentifyCard(const char* line);
  // The keyword of a code; text is left unchanged for a code without one.
  static void NameFromCard(int64_t code, std::string& text);

  // 1 when the line is an INDEX_MAP card whose entry went to the head of the list. A line
  // without a file name or map name, or with a map name over 39 or a file name over 303
  // characters, is not collected.
  static int64_t ReadIndexMapNames(const char* line, indexmapname*& list);
  static void FreeIndexMapNames(indexmapname*& list);

  // --- searching the open file from its first line ---
  // 1 when the card of the code was found and its map name is in the INDEX_MAP list; the
  // index-map file then goes into index_file. Code 15 always gives 1.
  int64_t SearchToCard(gFILE& file, int64_t code, std::string& index_file);
  int64_t SearchToCardSed(gFILE& file);
  int64_t SearchToCardRatingCurve(gFILE& file);

  // The count of the next line when it is the named card, else 0.
  int64_t ReadNumIds(gFILE& file);
  int64_t ReadNumSed(gFILE& file);
  int64_t ReadNumCon(gFILE& file);
  int64_t ReadNumContam(gFILE& file);
  // Consumes lines up to and including the first that is not a card; true at end of file.
  bool ReadDummyLine(gFILE& file);
  // Reads one row: the id from characters 1 to 6, then n values from character 87 on. 1 when
  // all n values read; values not read keep what they held.
  int64_t ReadParams(gFILE& file, int64_t& id, int64_t n, double* values);
  // n rows of values_per_row values each; rows with an id below 1 are skipped.
  void ReadTableRows(gFILE& file, int64_t n, int64_t values_per_row, mtable_rows& table);
  // Reads the next line; a PRECIP_CONC (PARTITION) card gives n values into positions 1..n and
  // the column-header line is read after it. False when the last line read was missing.
  bool ReadPrecipConc(gFILE& file, int64_t n, double* values);
  bool ReadPartition(gFILE& file, int64_t n, double* values);

  // --- spreading a column onto the cells ---
  // column_data[id - 1] = the column's value of each row, later rows winning; other ids 0.
  static void ExtractArray(const mtable_rows& table, int64_t column,
                           std::vector<double>& column_data);
  // k counts the active cells of the mask in row order; the k-th active cell receives the
  // value of its id, and a cell whose id is 0 is left unwritten.
  static void FillArrayFromFileData(double* destination, const std::vector<double>& column_data,
                                    const index_file_data& index, int64_t* const* mask,
                                    int64_t rows, int64_t cols);

  // --- index maps ---
  // Reads a GRASS map of ids straight from the stream into index (active cells only). Size
  // errors (72-74), an early end (70) and an active id outside 0..largest_id (71) are issued
  // and end the reading.
  void read_index_map(gFILE& file, const char* name, double& north, double& south, double& east,
                      double& west, int64_t& rows, int64_t& cols, int64_t* const* mask,
                      index_file_data& index, int64_t largest_id, int64_t grid_rows,
                      int64_t grid_cols, gFILE* summary, int64_t quiet);
  // The TROF format stores no index maps that this program reads: no id and no bound is set.
  void read_TROF_index_map(int64_t trof_id, const char* trof_path, const char* map_name,
                           double& north, double& south);

  // --- table readers ---
  // Spreads each column of the table of `code` into the given destination (null: skipped).
  // 1 on success, 0 after reporting 64, 65 or 66.
  int64_t ReadMasterTable(int64_t quiet, int64_t trof, int64_t trof_id, const char* trof_path,
                          const char* mtable_file, int64_t code, double* d1, double* d2, double* d3,
                          double* d4, double* d5, double* d6, double* d7, double& north,
                          double& south, double& east, double& west, int64_t& rows, int64_t& cols,
                          int64_t* const* mask, int64_t grid_rows, int64_t grid_cols,
                          gFILE* summary, int64_t precip_count, double* precip_conc);
  // Registers the TIME_SERIES_INDEX rows with the time-series store; once per run.
  int64_t ReadTimeSeriesMasterTable(const char* mtable_file);

  // --- quoted fields ---
  // Moves the first double-quoted string (quotes included) into out and leaves in line only
  // the text from its third double quote on.
  static void ReadOffQuotedString(char* line, std::string& out);
  static void RemoveQuotes(char* text);

  // --- presence flags ---
  // Fills all grid-table flags and prints the presence list unless quiet.
  void SetupMTableFlags(const char* mtable_file, master_table_flags& flags, int64_t trof,
                        int64_t trof_id, const char* trof_path, int64_t quiet);
  void do_mtable_check(int64_t& flag, int64_t code, const char* mtable_file, int64_t trof,
                       int64_t trof_id, const char* trof_path, const char* label, int64_t quiet);

  err_struct* err;
  elevseries* elev_series;
  timeseries* time_series;
  replace_io* rio;
  int64_t gsTimeSeriesRead;

 private:
  // Reads the next line into line_ through the replacement layer; false (line_ empty) at end.
  bool next_line(gFILE& file);
  // Checks the header line; true when it is the mapping-table header.
  bool read_header(gFILE& file);
  int64_t read_count_card(gFILE& file, int64_t card);
  int64_t search_to_plain_card(gFILE& file, int64_t card);
  void report(int64_t code);

  std::unique_ptr<char[]> line_;  // kLineLength bytes
};

// "  <label><dots to 35>Y\n": one line of a presence list.
std::string mtable_presence_line(const char* label, int64_t present);
