// The mapping-table reader: index maps plus attribute tables of the mapping-table file, spread
// onto the active cells of the watershed mask, and the presence flags of the grid tables.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flex_array.h"
#include "soil_table_readers.h"
#include "trof_input.h"

struct err_struct;
class elevation_series_lookup;
class well_table_sink;
struct wland;
struct ov_hydr_element;
class timeseries;
class replace_io;
class gFILE;
struct master_table_flags;

// Values per row of the tables of codes 1 to 36, indexed by code - 1.
inline constexpr int64_t table_sizes[36] = {1, 2, 1, 7, 1, 9, 11, 4, 0, 5, 8, 7, 0, 2, 1, 3, 2,  1,
                                            1, 4, 3, 2, 3, 1, 2,  5, 6, 4, 4, 2, 6, 6, 1, 5, 10, 3};

// One INDEX_MAP line; the list of a search keeps the latest line at its head.
// The header of the index map a table reader reads, and the grid it lays the map on: the
// bounds, rows and columns go out; the mask (1-based [row][col], non-zero = active), the grid's
// size and the quiet flag come in.
struct index_map_frame {
  double* north = nullptr;
  double* south = nullptr;
  double* east = nullptr;
  double* west = nullptr;
  int64_t* rows = nullptr;
  int64_t* cols = nullptr;
  int64_t** mask = nullptr;
  int64_t grid_rows = 0;
  int64_t grid_cols = 0;
  int64_t quiet = 0;
};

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

struct st_master_table_flags;

// Values per row of the stream tables of codes 1 to 6, indexed by code - 1.
inline constexpr int64_t st_table_sizes[6] = {1, 4, 3, 2, 3, 1};

// One ST_INDEX_MAP line of the stream mapping-table file.
struct stindexmapname {
  static constexpr int kMapNameSize = 40;
  static constexpr int kIndexFileSize = 304;

  char map_name[kMapNameSize] = {};
  char index_file[kIndexFileSize] = {};
  stindexmapname* next = nullptr;
};

class GISMTable {
 public:
  GISMTable(err_struct* err, elevation_series_lookup* elev_series, timeseries* time_series,
            replace_io* rio);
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
  // without a file name, or with a map name over 39 or a file name over 303 characters, is not
  // collected; a line without a map name gives an entry whose map name is empty.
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

  // --- sediments, erosion properties and best-management practices ---
  // The SEDIMENTS classes: the count, and when it is above 0 the four class arrays, allocated
  // here (1-based; output_filename m + 1 texts of 1,024 bytes, released with T_2_free).
  // Always 0.
  int64_t ReadSedimentsTable(const char* mtable_file, int64_t& count, double*& spec_grav,
                             double*& part_diam, char**& output_filename, double*& f_bind);
  // SOIL_EROSION_PROPS: five packed columns and sed_fract[k][c][1] per class c. A NUM_SED
  // other than num_classes stores 91 (expected, read) unissued. 1 on success.
  int64_t ReadSedErosPropsMasterTable(int64_t trof, int64_t trof_id, const char* trof_path,
                                      const char* mtable_file, int64_t code, double* splash_K,
                                      double* detach_coef, double* detach_exp, double* detach_crit,
                                      double* sed_K, double*** sed_fract, double& north,
                                      double& south, double& east, double& west, int64_t& rows,
                                      int64_t& cols, int64_t* const* mask, int64_t grid_rows,
                                      int64_t grid_cols, int64_t num_classes, gFILE* summary,
                                      int64_t quiet);
  // BMPS: ten packed columns (null: skipped) and per_constituent[k][c] per constituent c. A
  // NUM_CON other than num_con stores 91 unissued. 1 on success.
  int64_t ReadBMPMasterTable(int64_t trof, int64_t trof_id, const char* trof_path,
                             const char* mtable_file, int64_t code,
                             const std::array<double*, 10>& destinations, double& north,
                             double& south, double& east, double& west, int64_t& rows,
                             int64_t& cols, int64_t* const* mask, int64_t grid_rows,
                             int64_t grid_cols, int64_t num_con, double** per_constituent,
                             gFILE* summary, int64_t quiet);

  // --- wetlands, wells and rating curves ---
  // n + 1 cleared wetland records (T_alloc; released with T_1_free).
  static void wland_struct_alloc(int64_t n, wland*& records);
  // WETLAND_PROPERTIES: numbers the map's ids in order of appearance, fills the records of the
  // numbers and wetland_mask per active cell. 1 on success; 0 after 64-68, or after 400 for a
  // table id that no cell of the map carries.
  int64_t ReadWetlandsMasterTable(int64_t trof, int64_t trof_id, const char* trof_path,
                                  const char* mtable_file, int64_t code, int64_t& num_wetlands,
                                  wland*& wetlands, int64_t* wetland_mask, double& north,
                                  double& south, double& east, double& west, int64_t& rows,
                                  int64_t& cols, int64_t* const* mask, int64_t grid_rows,
                                  int64_t grid_cols, gFILE* summary, int64_t quiet);
  // WELL_TABLE: hands each row and then the index map to the well store. 1 on success.
  int64_t ReadWellMasterTable(const trof_input& trof, const char* mtable_file,
                              const index_map_frame& frame, gFILE* summary, well_table_sink& wells);
  // RATINGCURVES: n + 1 constructed elements (new[]; released with delete[]); each cell of
  // boundary type 6 or 7 gets the series that its value names. 1, or 0 after 64.
  int64_t ReadOvHydroStructMasterTable(const char* mtable_file, ov_hydr_element*& elements,
                                       const int64_t* boundary_type, const double* boundary_val,
                                       int64_t n);

  // --- contaminants and soils ---
  // CONTAMINANT_TRANSPORT: one block per contaminant; its eight columns (null: skipped) go
  // into a new row of one value per active cell of each given array. Descriptions and
  // output file names: m texts of 300 bytes (c2_alloc; released with T_2_free). 1 on
  // success; 0 after 64, 65 or 69.
  int64_t ReadContaminantMasterTable(
      const char* mtable_file, int64_t code, const std::array<flex_array_2d<double>*, 8>& columns,
      flex_array_1d<double>* precip_conc, flex_array_1d<double>* partition, double& north,
      double& south, double& east, double& west, int64_t& rows, int64_t& cols, int64_t* const* mask,
      int64_t grid_rows, int64_t grid_cols, int64_t cell_count, int64_t& num_contaminants,
      char**& descriptions, char**& output_files, gFILE* summary, int64_t quiet);
  // The Richards soil index map into args.soiltype, then the soil table of option 1 (Brooks)
  // or 2 (Havercamp). The reader's result, or -1 after storing 132.
  int64_t ReadRichardsData(const char* mtable_file, int64_t option, richards_soil_table_args& args,
                           soil_table_readers& readers, const index_map_frame& frame);
  // MULTI_LAYER_SOIL: the number of soils read, or -1 (136 stored when the map is missing).
  int64_t Read_multi_layered_soil_data(const char* mtable_file, int64_t* soiltype,
                                       layered_soil_table& layered_soils,
                                       soil_table_readers& readers, const index_map_frame& frame);
  // PERMAFROST_LAYER_SOIL: the reader's result; a missing map stores 132 and throws 132.
  int64_t Read_permafrost_soil_data(const char* mtable_file, permalayered& record,
                                    int64_t cell_count, int64_t* soiltype,
                                    soil_table_readers& readers, const index_map_frame& frame);
  // The index-map file of the Brooks (1) or Havercamp (2) table; empty when there is none.
  void GetSoilFileNameFromMappingTable(const char* mtable_file, int64_t option,
                                       std::string& index_file);

  // --- the stream mapping-table file: a stream map gives one id per channel link ---
  static int64_t Readstindexmapnames(const char* line, stindexmapname*& list);
  static void Freestindexmapnames(stindexmapname*& list);
  static int64_t StIdentifyCard(const char* line);
  static void StNameFromCard(int64_t code, std::string& text);
  // 1 when the stream card of the code was found and its map is listed; the stream map file
  // then goes into st_map_file.
  int64_t StSearchToCard(gFILE& file, int64_t code, std::string& st_map_file);
  int64_t StReadNumIds(gFILE& file);
  int64_t StReadParams(gFILE& file, int64_t& id, int64_t n, double* values) {
    return ReadParams(file, id, n, values);
  }
  static void StExtractArray(const mtable_rows& table, int64_t column,
                             std::vector<double>& column_data) {
    ExtractArray(table, column, column_data);
  }
  // The stream map into ids[node][link], values[node][link] or the flat slots
  // (maxnodes + 1) * link + node, for nodes 1 to nnodes[link]. 0, or -1 (no file), -2 (no
  // STREAM_MAP header), -3 (another link count), -4 (a value that does not read). A link with
  // more nodes than maxnodes throws 400.
  int64_t read_st_map(const char* name, int64_t nlinks, int64_t maxnodes, const long* nnodes,
                      long** ids);
  int64_t read_st_map(const char* name, int64_t nlinks, int64_t maxnodes, const long* nnodes,
                      double** values);
  int64_t read_st_map(const char* name, int64_t nlinks, int64_t maxnodes, const long* nnodes,
                      double* flat);
  // The columns of the stream table of code onto the nodes of each link's id (null: skipped).
  // 1; failures throw 64, 66, 115 to 118, or 400 for an id outside the table.
  int64_t ReadSt1dMasterTable(const char* st_file, int64_t code,
                              const std::array<double*, 6>& destinations, int64_t nlinks,
                              int64_t maxnodes, const long* nnodes);
  int64_t ReadStMasterTable(const char* st_file, int64_t code,
                            const std::array<double**, 6>& destinations, int64_t nlinks,
                            int64_t maxnodes, const long* nnodes);
  void check_st_mtable(int64_t& flag, gFILE& file, int64_t code, const char* label, int64_t quiet);
  // Fills the stream-table flags and prints their presence list unless quiet is 1.
  void StSetupMTableFlags(const char* st_file, st_master_table_flags& flags, int64_t quiet);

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
  elevation_series_lookup* elev_series;  // the channel subsystem's elevseries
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

  // Shared by the readers of tables with layouts of their own.
  // 66 with the code's keyword as file_kind.
  void report_no_entries(int64_t code);
  // The table's index map into index: the TROF reader, or the GRASS map index_name. False
  // after reporting 65.
  bool read_table_index_map(int64_t trof, int64_t trof_id, const char* trof_path,
                            const std::string& index_name, double& north, double& south,
                            double& east, double& west, int64_t& rows, int64_t& cols,
                            int64_t* const* mask, index_file_data& index, int64_t largest_id,
                            int64_t grid_rows, int64_t grid_cols, gFILE* summary, int64_t quiet);
  // Opens the mapping-table file; false after reporting 64.
  bool open_mapping_table(gFILE& file, const char* mtable_file);
  // Opens the file, finds the table of code and reads its NUM_IDS count n. False after
  // reporting 64, or 66 when the card, its index map or its rows are missing.
  bool find_table(gFILE& file, const char* mtable_file, int64_t code, std::string& index_name,
                  int64_t& n);
  // find_table, then the column-header line, the n rows of values_per_row values and the
  // index map. False after a report.
  bool read_mapped_table(int64_t trof, int64_t trof_id, const char* trof_path,
                         const char* mtable_file, int64_t code, int64_t values_per_row, int64_t& n,
                         mtable_rows& table, index_file_data& index, std::string& index_name,
                         double& north, double& south, double& east, double& west, int64_t& rows,
                         int64_t& cols, int64_t* const* mask, int64_t grid_rows, int64_t grid_cols,
                         gFILE* summary, int64_t quiet);
  // Opens the file (untested: an unopened file finds nothing), finds the soil card of code and
  // reads its index map in mode 4 into soiltype, leaving the file after the card line. False
  // after storing missing_code with the map's name when the card or the map is missing.
  bool read_soil_index_map(gFILE& file, const char* mtable_file, int64_t code, int64_t missing_code,
                           int64_t* soiltype, const index_map_frame& frame);
  // k counting the active cells from 1: store(k, value of the cell's id) for every active cell
  // whose id is 1 or above.
  static void spread_by_active_cell(const std::vector<double>& column_data,
                                    const index_file_data& index, int64_t* const* mask,
                                    int64_t grid_rows, int64_t grid_cols,
                                    const std::function<void(int64_t, double)>& store);
  // A table of fixed_count packed columns and a second count card (count_card) of further
  // columns, which must equal expected_extra (else 91 is stored unissued); store_extra(k, c,
  // value) receives extra column c of active cell k.
  int64_t read_extra_column_table(int64_t trof, int64_t trof_id, const char* trof_path,
                                  const char* mtable_file, int64_t code, int64_t count_card,
                                  double* const* fixed, int64_t fixed_count, int64_t expected_extra,
                                  double& north, double& south, double& east, double& west,
                                  int64_t& rows, int64_t& cols, int64_t* const* mask,
                                  int64_t grid_rows, int64_t grid_cols, gFILE* summary,
                                  int64_t quiet,
                                  const std::function<void(int64_t, int64_t, double)>& store_extra);

  // The stream table of code spread by each node's id: store(column, link, node, value).
  void read_stream_table(const char* st_file, int64_t code, int64_t nlinks, int64_t maxnodes,
                         const long* nnodes, const std::array<bool, 6>& wanted,
                         const std::function<void(int64_t, int64_t, int64_t, double)>& store);
  template <class Store>
  int64_t read_st_map_into(const char* name, int64_t nlinks, int64_t maxnodes, const long* nnodes,
                           const char* format, Store&& store);

  std::unique_ptr<char[]> line_;  // kLineLength bytes
};

// "  <label><dots to 35>Y\n": one line of a presence list.
std::string mtable_presence_line(const char* label, int64_t present);
