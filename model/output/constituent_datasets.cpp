/*
 * Opens, writes and ends the output datasets of the contaminants, held on the model state as rows
 * indexed from 1 with concentration in element 1 and mass in element 2. OpenOvContamOutput counts
 * the contaminants and stores the number; OpenStContamOutput sizes its rows by that stored number
 * and so has to come after it. The map step function writes the grids alone, while the end
 * function closes off both the grids and the channel sets.
 */
#include "constituent_datasets.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "c_format.h"
#include "model_state.h"
#include "output_datasets.h"
#include "output_files.h"

namespace {

using S = main_var_struct;

// Link/node kinds of the channel constituent datasets.
constexpr int64_t kLinkNodeMass = 26;
constexpr int64_t kLinkNodeConcentration = 27;

// The output base name the contaminant table gave constituent j.
const char* base_name_of(const S& s, int64_t j) {
  // An empty name is given when there is no name table or j lies outside 1 to num_contam.
  if (s.contam_output_files == nullptr || j < 1 || j > s.num_contam) return "";
  return s.contam_output_files[j];
}

int64_t contaminant_count(S& s) {
  int64_t count = 0;
  // The type array may hold fewer cells than there are constituents; the smaller number keeps the
  // reads within both.
  const int64_t kinds = std::min<int64_t>(s.num_constituents, s.constituent_type.get_num_cells());
  for (int64_t j = 1; j <= kinds; ++j) {
    if (s.constituent_type[j] == kContaminant) ++count;
  }
  return count;
}

// A table row of constituent j, or null when the registry made none.
double* row_of(flex_array_2d<double>& table, int64_t j) {
  return j >= 1 && j <= table.row_count ? table[j] : nullptr;
}

// Finds element e of row j, or null when the row number is out of range, the row is short or
// nothing was made there. The callers can thus loop over both elements without knowing what was
// opened.
template <typename Dataset>
Dataset* element(std::vector<std::vector<std::unique_ptr<Dataset>>>& rows, int64_t count, int64_t j,
                 std::size_t e) {
  if (j < 1 || j > count || static_cast<std::size_t>(j) >= rows.size()) return nullptr;
  auto& row = rows[static_cast<std::size_t>(j)];
  return e < row.size() ? row[e].get() : nullptr;
}

// values may be null when the registry made no row for j; the dataset is opened all the same, and
// write_constituent_map_steps passes over those with no source.
void open_grid(S& s, output_2dg_dataset& d, double* values, int64_t j, const char* suffix,
               int64_t object_id, const std::string& name) {
  d.init_data(values, s.mask, s.map_north, s.map_east, s.map_south, s.map_west, s.grid_rows,
              s.grid_cols, -999.99, 1000.0, 6, s.grid_size);
  d.init_file(get_filetype(&s), base_name_of(s, j), suffix, ".asc", object_id, name.c_str(), s);
}

void open_link_node(S& s, output_ln_dataset& d, int64_t kind, double* values, double* lake_values,
                    int64_t j, const char* suffix) {
  // Without lake values the dataset is given no lakes, so it never reads a missing row.
  const bool lakes = s.chan_lakes != 0 && lake_values != nullptr;
  d.init_1D_data(kind, values, s.nx, s.nx1, s.ltype, s.bel, s.lake2link,
                 lakes ? lake_values : nullptr, lakes ? s.num_lakes : 0, s.links, s.maxnodes + 1,
                 nullptr, 0, 0);
  d.init_file(base_name_of(s, j), ".chan", suffix, 1.0);
}

}  // namespace

void main_write_open_constituentdatasets(main_var_struct& s, err_struct&) {
  if (s.all_contam_output == 0) return;
  if (s.ov_con_trans != 0) OpenOvContamOutput(s);
  if (s.chan_con_trans != 0) OpenStContamOutput(s);
  if (s.soil_con_trans != 0) OpenSoilContamOutput(s);
}

void OpenOvContamOutput(main_var_struct& s) {
  const int64_t count = contaminant_count(s);
  // Stored even when it is 0, so the channel opener and the map loops find nothing to do.
  s.con_map_dataset_count = count;
  if (count < 1) return;
  // Clearing first destroys the datasets of an earlier opening.
  s.con_map_datasets.clear();
  s.con_map_datasets.resize(static_cast<std::size_t>(count + 1));
  for (int64_t j = 1; j <= count; ++j) {
    auto& row = s.con_map_datasets[static_cast<std::size_t>(j)];
    row.resize(3);
    row[1] = std::make_unique<output_2dg_dataset>(s.rio);
    row[2] = std::make_unique<output_2dg_dataset>(s.rio);
    // Identifiers step by the number of constituents: with 4 of them, j = 2 gives 5004 for
    // concentration and 5005 for mass.
    const int64_t first_id = 5000 + (j - 1) * s.num_constituents;
    const int number = static_cast<int>(j);
    open_grid(s, *row[1], row_of(s.ov_contam_conc, j), j, ".conc", first_id,
              c_format("conc_%02d", number));
    open_grid(s, *row[2], row_of(s.ov_contam_mass, j), j, ".mass", first_id + 1,
              c_format("mass_%02d", number));
  }
}

void OpenStContamOutput(main_var_struct& s) {
  const int64_t count = s.con_map_dataset_count;
  if (count < 1 || s.chan_con_trans == 0) return;
  s.con_ln_datasets.clear();
  s.con_ln_datasets.resize(static_cast<std::size_t>(count + 1));
  s.con_ln_dataset_count = count;
  for (int64_t j = 1; j <= count; ++j) {
    auto& row = s.con_ln_datasets[static_cast<std::size_t>(j)];
    row.resize(3);
    row[1] = std::make_unique<output_ln_dataset>(s.rio);
    row[2] = std::make_unique<output_ln_dataset>(s.rio);
    open_link_node(s, *row[1], kLinkNodeConcentration, row_of(s.chan_node_conc, j),
                   row_of(s.lake_conc, j), j, ".conc");
    open_link_node(s, *row[2], kLinkNodeMass, row_of(s.chan_node_mass, j), row_of(s.lake_mass, j),
                   j, ".mass");
  }
}

void OpenSoilContamOutput(main_var_struct&) {}

void write_constituent_map_steps(main_var_struct& s) {
  for (int64_t j = 1; j <= s.con_map_dataset_count; ++j) {
    for (std::size_t e = 1; e <= 2; ++e) {
      output_2dg_dataset* d = element(s.con_map_datasets, s.con_map_dataset_count, j, e);
      if (d != nullptr && d->source != nullptr) d->write_ts(s.elapsed_minutes);
    }
  }
}

void end_constituent_datasets(main_var_struct& s) {
  for (int64_t j = 1; j <= s.con_map_dataset_count; ++j) {
    for (std::size_t e = 1; e <= 2; ++e) {
      if (auto* d = element(s.con_map_datasets, s.con_map_dataset_count, j, e)) d->end_file();
    }
  }
  // The channel sets have their own count, which OpenStContamOutput sets only when it builds rows.
  for (int64_t j = 1; j <= s.con_ln_dataset_count; ++j) {
    for (std::size_t e = 1; e <= 2; ++e) {
      if (auto* d = element(s.con_ln_datasets, s.con_ln_dataset_count, j, e)) d->end_file();
    }
  }
}
