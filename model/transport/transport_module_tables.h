// Index maps and attribute tables of a transport module: the mapping-table file names the
// index map of each table, and every active cell takes its row through the map's ID.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flex_array.h"

class gFILE;
class replace_io;
struct err_struct;
struct main_var_struct;

// Copies the text into a field of `size` bytes, cut to fit.
void copy_module_text(char* target, const char* text, std::size_t size);

// True when the handle has no open stream or its stream is at its end.
bool get_eof_status(const gFILE& file);

struct IndexMap {
  static constexpr int kNameSize = 1024;
  char file_name[kNameSize] = {};
  char map_name[kNameSize] = {};
  IndexMap* next = nullptr;

  // The next two tokens are the file name and the map name.
  void readMapLine(char* line);
  // Map names compare without regard to case.
  bool isMap(const char* name) const;
};

class IndexMapList {
 public:
  static constexpr int kIdentifierSize = 56;

  IndexMapList();
  ~IndexMapList();
  IndexMapList(const IndexMapList&) = delete;
  IndexMapList& operator=(const IndexMapList&) = delete;

  // Every line whose first token is the identifier adds a map at the front; returns 0.
  int64_t readMaps(gFILE& file, replace_io* rio);
  const IndexMap* findMap(const char* name) const;
  void setIndexMapIdentifier(const char* text);

  char identifier[kIdentifierSize] = {};
  IndexMap* first = nullptr;
};

class IndexMapReader {
 public:
  virtual ~IndexMapReader() = default;
  virtual void init(main_var_struct* state, replace_io* rio, err_struct* err) = 0;
  // 1 when the map was read.
  virtual int64_t readFile(const char* file, replace_io* rio) = 0;

  long cell_count = 0;
  flex_array_1d<long> index_ids;  // one per active cell, from 1
};

class GrassAsciiIndexMapReader : public IndexMapReader {
 public:
  void init(main_var_struct* state, replace_io* rio, err_struct* err) override;
  // Throws 400 (text in the error record) when the map's size differs from the grid's or its
  // body ends early.
  int64_t readFile(const char* file, replace_io* rio) override;

  double north = 0.0;
  double south = 0.0;
  double east = 0.0;
  double west = 0.0;
  long rows = 0;
  long cols = 0;
  long active_cells = 0;
  long** mask = nullptr;  // the model state's, not owned
  long grid_rows = 0;
  long grid_cols = 0;
  replace_io* rio_ = nullptr;
  err_struct* err_ = nullptr;
};

// Stream index maps are not read.
class StreamIndexMapReader : public IndexMapReader {
 public:
  StreamIndexMapReader() = default;
  void init(main_var_struct*, replace_io*, err_struct*) override {}
  int64_t readFile(const char*, replace_io*) override { return 0; }
};

enum TABLETYPE { GRID_TABLE = 0, STREAM_TABLE = 1 };

class BasicMappingTable {
 public:
  static constexpr int kIdentifierSize = 50;
  static constexpr int kMapNameSize = 150;
  static constexpr int kMapFileSize = 516;
  // Characters 1 to 86 of a table row hold its ID and description.
  static constexpr int64_t kValueColumn = 86;

  explicit BasicMappingTable(TABLETYPE type) : table_type(type) {}
  ~BasicMappingTable() { delete reader; }
  BasicMappingTable(const BasicMappingTable&) = delete;
  BasicMappingTable& operator=(const BasicMappingTable&) = delete;

  void setTableIdentifier(const char* text);
  void setIndexMapList(IndexMapList* list) { map_list = list; }
  // The table owns the reader from here on.
  void setIndexMapReader(IndexMapReader* map_reader);
  void AddParam(flex_array_1d<double>* array);
  void AddPrecipConc(flex_array_1d<double>* array);

  int64_t SearchToTable(gFILE& file, replace_io* rio);
  int64_t readNumIDs(gFILE& file, replace_io* rio);
  void setupIdInverse();
  int64_t readTable(gFILE& file, replace_io* rio);

  TABLETYPE table_type;
  char table_identifier[kIdentifierSize] = {};
  char index_map_name[kMapNameSize] = {};
  char index_map_file[kMapFileSize] = {};
  long num_ids = 0;
  long param_count = 0;
  flex_array_1d<long> ids;
  flex_array_1d<long> id_inverse;
  flex_array_1d<flex_array_1d<double>*> parameters;
  flex_array_2d<double> table_data;
  flex_array_1d<double>* precip_conc = nullptr;
  int64_t has_precip_conc = 0;
  IndexMapList* map_list = nullptr;  // the container's, not owned
  IndexMapReader* reader = nullptr;
  BasicMappingTable* next = nullptr;
};

class MappingTableContainer {
 public:
  static constexpr int kNameSize = 1024;

  MappingTableContainer() = default;
  ~MappingTableContainer();
  MappingTableContainer(const MappingTableContainer&) = delete;
  MappingTableContainer& operator=(const MappingTableContainer&) = delete;

  // The reader argument is not used: read_tables attaches the readers.
  BasicMappingTable* AddNewMappingTable(IndexMapReader* reader, TABLETYPE type);
  void setMtableFilenames(const char* grid_file, const char* stream_file);
  void read_tables(main_var_struct* state, replace_io* rio, err_struct* err);

  BasicMappingTable* first_table = nullptr;
  char grid_file[kNameSize] = {};
  char stream_file[kNameSize] = {};
  bool grid_flag = false;
  bool stream_flag = false;
  IndexMapList grid_maps;
  IndexMapList stream_maps;
};
