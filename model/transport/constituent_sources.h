// The constituent source file: point and non-point sources of nutrients and other
// constituents, each a list of locations with time series of mass or concentration.
#pragma once

#include <cstdint>

class gFILE;
class replace_io;
class timeseries;
struct err_struct;
struct ts_struct;

// One time series of one constituent of a source.
struct source_node {
  source_node() = default;
  ~source_node() { delete[] values; }
  source_node(const source_node&) = delete;
  source_node& operator=(const source_node&) = delete;

  int64_t species_flag = 0;     // 1 nutrient species, 0 generic constituent
  int64_t species_index = -1;   // 0..8: NO2, NO3, NH4, ON, OP, DP, ALG, CBOD, DO
  int64_t generic_number = -1;  // -1 for a species
  int64_t mass_flag = 0;        // 1 MASS card, 0 CONC card
  int64_t active = 0;
  ts_struct* series = nullptr;  // the run's series, not owned
  source_node* next = nullptr;
  double* values = nullptr;     // owned
};

struct nutr_pointsource {
  nutr_pointsource() = default;
  ~nutr_pointsource();
  nutr_pointsource(const nutr_pointsource&) = delete;
  nutr_pointsource& operator=(const nutr_pointsource&) = delete;

  int location_kind = 0;  // 0 from a SOURCECELLS file, else 1
  int64_t location_count = 0;
  int64_t* location_a = nullptr;  // owned, location_count entries
  int64_t* location_b = nullptr;
  ts_struct* flow = nullptr;  // null until a FLOW line names a series
  double rate = 0.0;
  source_node* series = nullptr;  // owned list
  nutr_pointsource* next = nullptr;
};

struct nutr_nonpointsource {
  nutr_nonpointsource() = default;
  ~nutr_nonpointsource();
  nutr_nonpointsource(const nutr_nonpointsource&) = delete;
  nutr_nonpointsource& operator=(const nutr_nonpointsource&) = delete;

  int64_t* map = nullptr;  // owned, one category per active cell from index 1
  int64_t instant = 0;
  source_node* series = nullptr;  // owned list
  nutr_nonpointsource* next = nullptr;
};

struct distribution_file_entry {
  static constexpr int kTextSize = 2056;
  char name[kTextSize] = {};
  char file_name[kTextSize] = {};
  int64_t kind = 0;  // card code 2, 3 or 4
  distribution_file_entry* next = nullptr;
};

// Everything read from one source file; the caller owns it. Lists are built at the front.
struct sourcefile_container {
  sourcefile_container() = default;
  ~sourcefile_container();
  sourcefile_container(const sourcefile_container&) = delete;
  sourcefile_container& operator=(const sourcefile_container&) = delete;

  distribution_file_entry* distributions = nullptr;
  nutr_nonpointsource* nonpoint_sources = nullptr;
  nutr_pointsource* point_sources = nullptr;
};

// The map of a grid: header values and the active-cell mask that category maps are read over.
struct source_grid {
  double north = 0.0;
  double south = 0.0;
  double east = 0.0;
  double west = 0.0;
  int64_t rows = 0;
  int64_t cols = 0;
  int64_t** mask = nullptr;
  int64_t cells = 0;
};

class ConstituentSourceReader {
 public:
  explicit ConstituentSourceReader(replace_io* replace);
  ConstituentSourceReader(const ConstituentSourceReader&) = delete;
  ConstituentSourceReader& operator=(const ConstituentSourceReader&) = delete;

  replace_io* replacement_layer() const { return replace_; }

  // Throws 120 (not opened) or 121 (wrong first card) with the name in the error record.
  sourcefile_container* read_sourcefile(const char* file_name, double north, double south,
                                        double east, double west, int64_t rows, int64_t cols,
                                        int64_t** mask, int64_t cells, timeseries* series,
                                        err_struct* err);
  // Throws 400 with its message in the error record when the file does not open.
  int64_t AddConstPointSources(const char* file_name, sourcefile_container* container,
                               int64_t constituents, err_struct* err);

  // The card code (0..30) of the line's first token, which is taken off the line.
  int64_t IdentifySourceFileCard(char* line);
  static bool CompareCards(const char* a, const char* b);

  void AddDistributionFileList(char* rest, sourcefile_container* container, int64_t code);
  int64_t ReadPointSourceFile(char* rest, sourcefile_container* container,
                              nutr_pointsource* source);
  int64_t AddPointSource(char* rest, sourcefile_container* container, gFILE& file,
                         timeseries* series);
  int64_t ReadNonPointSourceMap(char* rest, sourcefile_container* container,
                                nutr_nonpointsource* source, const source_grid& grid,
                                int64_t print_flag);
  int64_t AddNonPointSource(gFILE& file, char* rest, sourcefile_container* container,
                            const source_grid& grid, int64_t print_flag, timeseries* series);

  void AddConstituentTS(int64_t code, nutr_pointsource* source, char* rest, timeseries* series);
  void AddGenericTS(int64_t code, nutr_pointsource* source, char* rest, timeseries* series);
  void AddNPSConstituentTS(int64_t code, nutr_nonpointsource* source, char* rest,
                           timeseries* series);
  void AddNPSGenericTS(int64_t code, nutr_nonpointsource* source, char* rest,
                       timeseries* series);

 private:
  replace_io* replace_;
};
