// Tables whose rows carry one column per sediment class or per constituent beyond their fixed
// columns (SOIL_EROSION_PROPS, BMPS), the SEDIMENTS classes, and the steps that every reader
// of a table with a layout of its own shares.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "g_file.h"
#include "mapping_table.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

constexpr int64_t kOutputNameSize = 1024;
constexpr int64_t kNumSedCard = 140;
constexpr int64_t kNumConCard = 301;

// One SEDIMENTS class line: three values and the output-file name, each missing one left 0
// or empty.
void read_sediment_class(char* line, double& spec_grav, double& part_diam, double& f_bind,
                         char* output_filename) {
  daReadDouble(line, spec_grav);
  daReadDouble(line, part_diam);
  daReadDouble(line, f_bind);
  char name[kTokenLength];
  if (!daReadString(line, name)) return;
  const std::size_t length = strnlen(name, kOutputNameSize - 1);
  std::memcpy(output_filename, name, length);
  output_filename[length] = '\0';
}

}  // namespace

// ---- shared steps ---------------------------------------------------------------------------

void GISMTable::report_no_entries(int64_t code) {
  std::string keyword;
  NameFromCard(code, keyword);
  if (err != nullptr) err->set_file_kind(keyword.c_str());
  report(66);
}

bool GISMTable::open_mapping_table(gFILE& file, const char* mtable_file) {
  if (file.open(mtable_file, "r")) return true;
  if (err != nullptr) err->set_file_name(mtable_file);
  report(64);
  return false;
}

bool GISMTable::find_table(gFILE& file, const char* mtable_file, int64_t code,
                           std::string& index_name, int64_t& n) {
  if (!open_mapping_table(file, mtable_file)) return false;
  n = SearchToCard(file, code, index_name) ? ReadNumIds(file) : 0;
  if (n >= 1) return true;
  report_no_entries(code);
  return false;
}

bool GISMTable::read_table_index_map(int64_t trof, int64_t trof_id, const char* trof_path,
                                     const std::string& index_name, double& north, double& south,
                                     double& east, double& west, int64_t& rows, int64_t& cols,
                                     int64_t* const* mask, index_file_data& index,
                                     int64_t largest_id, int64_t grid_rows, int64_t grid_cols,
                                     gFILE* summary, int64_t quiet) {
  index.allocate(grid_rows, grid_cols);
  if (trof != 0) {
    read_TROF_index_map(trof_id, trof_path, index_name.c_str(), north, south);
    return true;
  }
  gFILE map(rio);
  if (!map.open(index_name.c_str(), "r")) {
    if (err != nullptr) err->set_file_name(index_name.c_str());
    report(65);
    return false;
  }
  read_index_map(map, index_name.c_str(), north, south, east, west, rows, cols, mask, index,
                 largest_id, grid_rows, grid_cols, summary, quiet);
  return true;
}

bool GISMTable::read_mapped_table(int64_t trof, int64_t trof_id, const char* trof_path,
                                  const char* mtable_file, int64_t code, int64_t values_per_row,
                                  int64_t& n, mtable_rows& table, index_file_data& index,
                                  std::string& index_name, double& north, double& south,
                                  double& east, double& west, int64_t& rows, int64_t& cols,
                                  int64_t* const* mask, int64_t grid_rows, int64_t grid_cols,
                                  gFILE* summary, int64_t quiet) {
  gFILE file(rio);
  if (!find_table(file, mtable_file, code, index_name, n)) return false;
  ReadDummyLine(file);
  ReadTableRows(file, n, values_per_row, table);
  return read_table_index_map(trof, trof_id, trof_path, index_name, north, south, east, west, rows,
                              cols, mask, index, table.largest_id, grid_rows, grid_cols, summary,
                              quiet);
}

void GISMTable::spread_by_active_cell(const std::vector<double>& column_data,
                                      const index_file_data& index, int64_t* const* mask,
                                      int64_t grid_rows, int64_t grid_cols,
                                      const std::function<void(int64_t, double)>& store) {
  if (index.ids == nullptr || mask == nullptr) return;
  const int64_t last_row = grid_rows < index.rows ? grid_rows : index.rows;
  const int64_t last_col = grid_cols < index.cols ? grid_cols : index.cols;
  int64_t k = 0;
  for (int64_t r = 1; r <= last_row; ++r) {
    for (int64_t c = 1; c <= last_col; ++c) {
      if (mask[r][c] == 0) continue;
      ++k;
      // Cells of id 0 or below belong to no row and are left as they are.
      const int64_t id = index.ids[r - 1][c - 1];
      if (id < 1 || static_cast<std::size_t>(id) > column_data.size()) continue;
      store(k, column_data[id - 1]);
    }
  }
}

int64_t GISMTable::read_extra_column_table(
    int64_t trof, int64_t trof_id, const char* trof_path, const char* mtable_file, int64_t code,
    int64_t count_card, double* const* fixed, int64_t fixed_count, int64_t expected_extra,
    double& north, double& south, double& east, double& west, int64_t& rows, int64_t& cols,
    int64_t* const* mask, int64_t grid_rows, int64_t grid_cols, gFILE* summary, int64_t quiet,
    const std::function<void(int64_t, int64_t, double)>& store_extra) {
  if (gsTimeSeriesRead == 0) ReadTimeSeriesMasterTable(mtable_file);

  gFILE file(rio);
  std::string index_name;
  int64_t n = 0;
  if (!find_table(file, mtable_file, code, index_name, n)) return 0;
  const int64_t m = read_count_card(file, count_card);
  if (m != expected_extra) {
    // Stored for the driver's check after the step.
    if (err != nullptr) {
      err->code = 91;
      err->value1 = expected_extra;
      err->value2 = m;
    }
    return 0;
  }
  ReadDummyLine(file);

  mtable_rows table;
  ReadTableRows(file, n, fixed_count + m, table);
  index_file_data index;
  if (!read_table_index_map(trof, trof_id, trof_path, index_name, north, south, east, west, rows,
                            cols, mask, index, table.largest_id, grid_rows, grid_cols, summary,
                            quiet)) {
    return 0;
  }
  std::vector<double> column_data;
  for (int64_t column = 0; column < fixed_count; ++column) {
    if (fixed[column] == nullptr) continue;
    ExtractArray(table, column, column_data);
    FillArrayFromFileData(fixed[column], column_data, index, mask, grid_rows, grid_cols);
  }
  for (int64_t c = 1; c <= m; ++c) {
    ExtractArray(table, fixed_count + c - 1, column_data);
    spread_by_active_cell(column_data, index, mask, grid_rows, grid_cols,
                          [&store_extra, c](int64_t k, double value) { store_extra(k, c, value); });
  }
  return 1;
}

// ---- SEDIMENTS ------------------------------------------------------------------------------

int64_t GISMTable::ReadSedimentsTable(const char* mtable_file, int64_t& count, double*& spec_grav,
                                      double*& part_diam, char**& output_filename,
                                      double*& f_bind) {
  gFILE file(rio);
  if (!open_mapping_table(file, mtable_file)) return 0;
  const int64_t m = SearchToCardSed(file) ? ReadNumSed(file) : 0;
  count = m > 0 ? m : 0;
  if (count == 0) return 0;

  d_free(&spec_grav);
  d_free(&part_diam);
  d_free(&f_bind);
  T_2_free(&output_filename);
  d_alloc(&spec_grav, count, "spec_grav");
  d_alloc(&part_diam, count, "part_diam");
  d_alloc(&f_bind, count, "f_bind");
  c2_alloc(count, kOutputNameSize - 1, &output_filename, "output_filename");

  next_line(file);  // the column-header line
  for (int64_t c = 1; c <= count && next_line(file); ++c) {
    read_sediment_class(line_.get(), spec_grav[c], part_diam[c], f_bind[c], output_filename[c]);
  }
  return 0;
}

// ---- SOIL_EROSION_PROPS and BMPS ------------------------------------------------------------

int64_t GISMTable::ReadSedErosPropsMasterTable(
    int64_t trof, int64_t trof_id, const char* trof_path, const char* mtable_file, int64_t code,
    double* splash_K, double* detach_coef, double* detach_exp, double* detach_crit, double* sed_K,
    double*** sed_fract, double& north, double& south, double& east, double& west, int64_t& rows,
    int64_t& cols, int64_t* const* mask, int64_t grid_rows, int64_t grid_cols, int64_t num_classes,
    gFILE* summary, int64_t quiet) {
  double* const fixed[5] = {splash_K, detach_coef, detach_exp, detach_crit, sed_K};
  return read_extra_column_table(trof, trof_id, trof_path, mtable_file, code, kNumSedCard, fixed, 5,
                                 num_classes, north, south, east, west, rows, cols, mask, grid_rows,
                                 grid_cols, summary, quiet,
                                 [sed_fract](int64_t k, int64_t c, double value) {
                                   if (sed_fract != nullptr) sed_fract[k][c][1] = value;
                                 });
}

int64_t GISMTable::ReadBMPMasterTable(int64_t trof, int64_t trof_id, const char* trof_path,
                                      const char* mtable_file, int64_t code,
                                      const std::array<double*, 10>& destinations, double& north,
                                      double& south, double& east, double& west, int64_t& rows,
                                      int64_t& cols, int64_t* const* mask, int64_t grid_rows,
                                      int64_t grid_cols, int64_t num_con, double** per_constituent,
                                      gFILE* summary, int64_t quiet) {
  return read_extra_column_table(trof, trof_id, trof_path, mtable_file, code, kNumConCard,
                                 destinations.data(), 10, num_con, north, south, east, west, rows,
                                 cols, mask, grid_rows, grid_cols, summary, quiet,
                                 [per_constituent](int64_t k, int64_t c, double value) {
                                   if (per_constituent != nullptr) per_constituent[k][c] = value;
                                 });
}
