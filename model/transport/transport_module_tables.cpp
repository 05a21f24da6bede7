/*
 * Gives the active grid cells their parameter values by a chain of lookups: a table names an index
 * map, the map gives a cell its ID, the ID selects a table row, and the row's columns go to the
 * registered parameter arrays. read_tables drives this, loading the index-map lists first, then
 * attaching a reader to each table and calling readTable. Tables, identifiers and parameters must
 * be registered before that call. Arrays count from 1, and an ID or row of 0 means none, which
 * leaves the cell at zero.
 */
#include "transport_module_tables.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "model_state.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

// Rewinding also clears the end-of-file mark, so one handle can be searched from the top again for
// the next table.
void rewind_file(gFILE& file) {
  FILE* stream = file;
  if (stream != nullptr) std::rewind(stream);
}

// Sizes a fresh array to n cells, all zero (cell 0 included).
template <typename T>
void size_zeroed(flex_array_1d<T>& array, long n) {
  // The array only grows: with 5 cells present and n = 3 it keeps 5, all cleared, so num_cells may
  // exceed n. The null test covers n = 0 on an array that was never allocated.
  if (n > array.num_cells) array.add_cells(n - array.num_cells);
  for (long i = 0; i <= array.num_cells && array.cells != nullptr; ++i) array.cells[i] = T{};
}

[[noreturn]] void fail(err_struct* err, const char* text, const char* name) {
  // Without an error record the text is lost but the throw still happens. The thrown value is a
  // plain int, so a handler has to catch int.
  if (err != nullptr) err->message << text << name << "\n";
  throw 400;
}

}  // namespace

void copy_module_text(char* target, const char* text, std::size_t size) {
  const char* source = text != nullptr ? text : "";
  // size must be at least 1: one byte is kept for the terminator, so a 50-byte field holds up to
  // 49 characters.
  const std::size_t n = strnlen(source, size - 1);
  std::memcpy(target, source, n);
  target[n] = '\0';
}

bool get_eof_status(const gFILE& file) {
  FILE* stream = file;
  return stream == nullptr || std::feof(stream) != 0;
}

// ---- index maps ------------------------------------------------------------------------------

void IndexMap::readMapLine(char* line) {
  char token[kTokenLength] = {};
  daReadString(line, token);
  copy_module_text(file_name, token, kNameSize);
  daReadString(line, token);
  copy_module_text(map_name, token, kNameSize);
}

bool IndexMap::isMap(const char* name) const { return cmp(map_name, name, false); }

IndexMapList::IndexMapList() { setIndexMapIdentifier("INDEX_MAP"); }

IndexMapList::~IndexMapList() {
  while (first != nullptr) {
    IndexMap* next = first->next;
    delete first;
    first = next;
  }
}

void IndexMapList::setIndexMapIdentifier(const char* text) {
  copy_module_text(identifier, text, kIdentifierSize);
}

int64_t IndexMapList::readMaps(gFILE& file, replace_io* rio) {
  rewind_file(file);
  std::vector<char> line(kLineLength);
  char card[kTokenLength] = {};
  while (rio->GetLine(line.data(), file)) {
    if (!daReadString(line.data(), card) || !cmp(card, identifier, false)) continue;
    auto* map = new IndexMap;
    map->readMapLine(line.data());
    // Front insertion makes findMap return the last of several maps in the file that share a name.
    map->next = first;
    first = map;
  }
  return 0;
}

const IndexMap* IndexMapList::findMap(const char* name) const {
  for (const IndexMap* m = first; m != nullptr; m = m->next) {
    if (m->isMap(name)) return m;
  }
  return nullptr;
}

// ---- readers ---------------------------------------------------------------------------------

void GrassAsciiIndexMapReader::init(main_var_struct* state, replace_io* rio, err_struct* err) {
  // Has to run before readFile, which checks the map against the grid size and mask taken here and
  // fills index_ids only up to cell_count. The IDs start at zero, so a map that is not read leaves
  // its cells without a row.
  active_cells = static_cast<long>(state->cell_count);
  cell_count = active_cells;
  mask = state->mask;
  grid_rows = static_cast<long>(state->grid_rows);
  grid_cols = static_cast<long>(state->grid_cols);
  size_zeroed(index_ids, cell_count);
  rio_ = rio;
  err_ = err;
}

int64_t GrassAsciiIndexMapReader::readFile(const char* file, replace_io* rio) {
  gFILE map(rio);
  if (!map.open(file, "r")) return 0;
  std::vector<char> line(kLineLength);
  // A file that does not begin with north counts as not read and returns 0, with no error text.
  // The line tested here is parsed again by fscanf, hence the rewind below.
  if (!rio->GetLine(line.data(), map) || std::strncmp(line.data(), "north", 5) != 0) {
    map.close();
    return 0;
  }
  FILE* stream = map;
  std::rewind(stream);
  char label[8] = {};
  const bool header =
      std::fscanf(stream, "%6s %lf\n", label, &north) == 2 &&
      std::fscanf(stream, "%6s %lf\n", label, &south) == 2 &&
      std::fscanf(stream, "%5s %lf\n", label, &east) == 2 &&
      std::fscanf(stream, "%5s %lf\n", label, &west) == 2 &&
      std::fscanf(stream, "%5s %ld\n", label, &rows) == 2 &&
      std::fscanf(stream, "%5s %ld\n", label, &cols) == 2;
  // The header never indexes the mask: a map of another size is refused.
  if (!header || rows != grid_rows || cols != grid_cols || mask == nullptr) {
    // Closed first, because fail does not return.
    map.close();
    fail(err_, "Incorrect number of rows and columns in map: ", file);
  }
  long k = 0;
  for (long r = 1; r <= rows; ++r) {
    for (long c = 1; c <= cols; ++c) {
      double value = 0.0;
      if (std::fscanf(stream, "%lf", &value) != 1) {
        map.close();
        fail(err_, "Unexpected end of file in file: ", file);
      }
      // A value is read even where the mask is 0, to keep the stream in step with the grid. Active
      // cells are numbered row by row: mask rows 0 1 1 and 1 0 1 with map rows 9 4 7 and 2 9 5
      // give index_ids 4, 7, 2, 5.
      if (mask[r][c] == 0 || k >= cell_count) continue;
      index_ids[++k] = static_cast<long>(value);
    }
  }
  map.close();
  return 1;
}

// ---- tables ----------------------------------------------------------------------------------

void BasicMappingTable::setTableIdentifier(const char* text) {
  copy_module_text(table_identifier, text, kIdentifierSize);
}

void BasicMappingTable::setIndexMapReader(IndexMapReader* map_reader) {
  // The former reader is freed unless it is the one passed in, which would otherwise be left
  // dangling.
  if (reader != map_reader) delete reader;
  reader = map_reader;
}

void BasicMappingTable::AddParam(flex_array_1d<double>* array) {
  parameters.add_cells(1);
  // The order of registration sets the column: the third array added takes the third value of each
  // row. Only the pointer is kept, so the array must stay alive until readTable is done.
  parameters[parameters.num_cells] = array;
  param_count = parameters.num_cells;
}

void BasicMappingTable::AddPrecipConc(flex_array_1d<double>* array) {
  precip_conc = array;
  // Makes readNumIDs expect one more line after the count, with one value for each registered
  // parameter.
  has_precip_conc = 1;
}

// On success the file stands just after the identifier line, where readNumIDs goes on, so nothing
// else may read from the handle between the two calls.
int64_t BasicMappingTable::SearchToTable(gFILE& file, replace_io* rio) {
  rewind_file(file);
  std::vector<char> line(kLineLength);
  char token[kTokenLength] = {};
  while (rio->GetLine(line.data(), file)) {
    if (!daReadString(line.data(), token) || !cmp(token, table_identifier, false)) continue;
    daReadString(line.data(), token);
    copy_module_text(index_map_name, token, kMapNameSize);
    const IndexMap* map = map_list != nullptr ? map_list->findMap(index_map_name) : nullptr;
    if (map == nullptr) {
      c_printf("Error: index map file name not found from index map name (%s) for table %s\n",
               index_map_name, table_identifier);
      return 0;
    }
    copy_module_text(index_map_file, map->file_name, kMapFileSize);
    return 1;
  }
  c_printf("Error: mapping table not found.");
  return 0;
}

int64_t BasicMappingTable::readNumIDs(gFILE& file, replace_io* rio) {
  std::vector<char> line(kLineLength);
  char card[kTokenLength] = {};
  int64_t count = 0;
  rio->GetLine(line.data(), file);
  daReadString(line.data(), card);
  daReadLong(line.data(), count);
  if (count < 1 || count > 999) {
    c_printf("Error: bad NUM_IDS in table %s\n", table_identifier);
    return 0;
  }
  num_ids = static_cast<long>(count);
  size_zeroed(ids, num_ids);
  if (has_precip_conc && precip_conc != nullptr) {
    rio->GetLine(line.data(), file);
    char skipped[kTokenLength] = {};
    daReadString(line.data(), skipped);
    size_zeroed(*precip_conc, param_count);
    for (long p = 1; p <= param_count; ++p) daReadDouble(line.data(), (*precip_conc)[p]);
  }
  // Passes over the one line that stands before the first data row.
  rio->GetLine(line.data(), file);
  // The card name is tested last, so num_ids and ids are already set when a wrong name returns 0.
  return cmp(card, "NUM_IDS", false) ? 1 : 0;
}

// Turns the row-to-ID list around so that a cell's ID finds its row without a search. IDs 3, 7, 5
// give [3] = 1, [7] = 2, [5] = 3 and 0 elsewhere, meaning no row. When an ID is repeated, the
// later row wins.
void BasicMappingTable::setupIdInverse() {
  long largest = 0;
  for (long r = 1; r <= num_ids; ++r) largest = std::max(largest, ids[r]);
  size_zeroed(id_inverse, largest);
  // A row ID below 1 has no place in the inverse.
  for (long r = 1; r <= num_ids; ++r) {
    if (ids[r] >= 1) id_inverse[ids[r]] = r;
  }
}

// A table that is not found returns 1 and leaves the parameter arrays untouched; 0 stands for a
// rejected count or card name.
int64_t BasicMappingTable::readTable(gFILE& file, replace_io* rio) {
  if (SearchToTable(file, rio) == 0) return 1;
  if (readNumIDs(file, rio) == 0 || num_ids == 0) return 0;

  if (table_data.row_count == 0) table_data.add_arrays(num_ids, 0.0, param_count);
  std::vector<char> line(kLineLength);
  for (long r = 1; r <= num_ids; ++r) {
    if (!rio->GetLine(line.data(), file)) line[0] = '\0';
    // Values start at offset 86, so a line of 86 characters has none and one of 87 is parsed.
    const bool has_values = static_cast<int64_t>(std::strlen(line.data())) > kValueColumn;
    int64_t id = 0;
    // The ID is read from a copy, since the token readers consume their buffer and would upset the
    // fixed column offset in line.
    std::vector<char> head(line.begin(), line.end());
    daReadLong(head.data(), id);
    ids[r] = static_cast<long>(id);
    // A row too short to reach the value columns keeps zero values.
    if (!has_values) continue;
    char* values = line.data() + kValueColumn;
    for (long p = 1; p <= param_count; ++p) daReadDouble(values, table_data[r][p]);
  }
  setupIdInverse();

  // When the map is not read, index_ids keeps its zeros from init and the cells end at zero. A
  // stream reader has a cell_count of 0, so no cell is filled.
  if (reader != nullptr) reader->readFile(index_map_file, rio);
  const long cells = reader != nullptr ? reader->cell_count : 0;
  const long largest = id_inverse.num_cells;
  for (long p = 1; p <= param_count; ++p) {
    flex_array_1d<double>* out = parameters[p];
    if (out == nullptr) continue;
    size_zeroed(*out, cells);
    for (long c = 1; c <= cells; ++c) {
      const long id = reader->index_ids[c];
      // IDs outside the table, or without a row, leave the cell at zero.
      if (id < 1 || id > largest) continue;
      // With row IDs 3, 7, 5, a cell of ID 7 takes row 2, while ID 4 gives row 0 and is passed
      // over.
      const long row = id_inverse[id];
      if (row < 1 || row > num_ids) continue;
      (*out)[c] = table_data[row][p];
    }
  }
  return 1;
}

// ---- container -------------------------------------------------------------------------------

MappingTableContainer::~MappingTableContainer() {
  while (first_table != nullptr) {
    BasicMappingTable* next = first_table->next;
    delete first_table;
    first_table = next;
  }
}

BasicMappingTable* MappingTableContainer::AddNewMappingTable(IndexMapReader*, TABLETYPE type) {
  auto* table = new BasicMappingTable(type);
  // The container owns the table; the returned pointer serves to set its identifier and parameters
  // before read_tables.
  table->next = first_table;
  first_table = table;
  return table;
}

void MappingTableContainer::setMtableFilenames(const char* grid, const char* stream) {
  copy_module_text(grid_file, grid, kNameSize);
  copy_module_text(stream_file, stream, kNameSize);
}

void MappingTableContainer::read_tables(main_var_struct* state, replace_io* rio,
                                        err_struct* err) {
  gFILE grid(rio);
  gFILE stream(rio);
  // Index maps are loaded before any table is read, because SearchToTable looks up the table's map
  // name in these lists.
  if (grid_flag && grid.open(grid_file, "r")) grid_maps.readMaps(grid, rio);
  if (stream_flag && stream.open(stream_file, "r")) {
    // The list starts out with INDEX_MAP as its identifier, so the stream file's own card name
    // must be set before readMaps.
    stream_maps.setIndexMapIdentifier("st_index_map");
    stream_maps.readMaps(stream, rio);
  }
  for (BasicMappingTable* t = first_table; t != nullptr; t = t->next) {
    if (t->table_type == GRID_TABLE) {
      t->setIndexMapList(&grid_maps);
      auto* map_reader = new GrassAsciiIndexMapReader;
      // The table owns the reader before readFile can throw, so the reader is still freed with the
      // table.
      t->setIndexMapReader(map_reader);
      map_reader->init(state, rio, err);
      t->readTable(grid, rio);
    } else {
      t->setIndexMapList(&stream_maps);
      auto* map_reader = new StreamIndexMapReader;
      t->setIndexMapReader(map_reader);
      map_reader->init(state, rio, err);
      t->readTable(stream, rio);
    }
  }
  grid.close();
  stream.close();
}
