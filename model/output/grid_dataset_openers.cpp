/*
 * Opens grid datasets and writes the header that must stand before the first time step.
 * Mapwrite_OpenAGridFile picks the form from the state's map flags and hands over to the binary or
 * the ASCII opener, and both get their file through open_or_throw. The caller owns the gFILE and
 * goes on appending steps to it. The two tables give the object id and name by map kind.
 */
#include "grid_dataset_openers.h"

#include <algorithm>
#include <cstring>

#include "binary_writer.h"
#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "model_state.h"

// Parallel to write_names_array, so both must keep the same order: kind 11 is id 1021 and
// "flood_grid". The ids are not consecutive to the end, as kind 15 has 1061, so they cannot be
// computed from the kind.
const int64_t write_id_array[kMapKindCount] = {1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017,
                                               1018, 1019, 1020, 1021, 1022, 1023, 1024, 1061};

const char write_names_array[kMapKindCount][kMapNameField] = {
    "depth",
    "discharge",
    "rain",
    "infiltrated_depth",
    "infiltration_rate",
    "surface_moisture",
    "groundwater_head",
    "sediment_flux",
    "sediment_volume",
    "suspended_sediment_conc",
    "contaminant_conc",
    "flood_grid",
    "gw_recharge_cum",
    "gw_recharge_inc",
    "snow_water_equivalent",
    "cumulative discharge",
};

namespace {

constexpr std::size_t kBinaryNameBytes = 40;

// A handle that the sediment file opener opened already gets its header where it stands.
void open_or_throw(const char* name, gFILE& file, const char* mode) {
  // Name and mode are ignored for an open handle, which must therefore already be in the mode that
  // suits the header.
  if (static_cast<FILE*>(file) != nullptr) return;
  if (file.open(name, mode)) return;
  err_struct failure;
  failure.code = 59;
  failure.stop = 1;
  failure.set_file_name(name);
  throw failure;
}

}  // namespace

void Mapwrite_OpenVULGrid(const char* name, gFILE& file, int64_t id, const char* dataset_name,
                          const main_var_struct& state) {
  open_or_throw(name, file, "w");
  // Counts every cell of the rectangle, masked or not, because each step writes a flag and a value
  // for all of them: 3 rows by 4 columns give 12.
  const int64_t cells = state.grid_rows * state.grid_cols;
  std::fputs("DATASET\n", file);
  std::fputs("OBJTYPE grid2d\n", file);
  std::fputs("BEGSCL\n", file);
  c_fprintf(file, "OBJID %ld\n", id);
  c_fprintf(file, "ND %ld\n", cells);
  c_fprintf(file, "NC %ld\n", cells);
  c_fprintf(file, "NAME %s\n", dataset_name);
}

void Mapwrite_OpenBinaryGrid(const char* name, gFILE& file, int64_t id, const char* dataset_name,
                             int64_t rows, int64_t cols) {
  open_or_throw(name, file, "wb");
  const int64_t cells = rows * cols;
  // Fifteen 8-byte integers make 120 bytes, and the name field brings the header to 160. The order
  // is part of the format.
  for (const int64_t field :
       {int64_t{3000}, int64_t{100}, int64_t{4}, int64_t{110}, int64_t{8}, int64_t{120}, int64_t{2},
        int64_t{130}, int64_t{160}, id, int64_t{170}, cells, int64_t{180}, cells, int64_t{190}}) {
    write_le_int64(file, field);
  }
  // Zeroed first, so a short name is padded with NULs. A name of 40 characters or more fills the
  // field without a terminator.
  char bytes[kBinaryNameBytes] = {};
  std::memcpy(bytes, dataset_name, std::min(std::strlen(dataset_name), kBinaryNameBytes));
  std::fwrite(bytes, 1, kBinaryNameBytes, file);
}

void Mapwrite_OpenAGridFile(int64_t id, const char* name, const char* dataset_name, gFILE& file,
                            int32_t& trof_id, const main_var_struct& state) {
  // Binary is tested first and so wins over the other flags, per-step maps included.
  if (state.map_dataset_binary != 0) {
    Mapwrite_OpenBinaryGrid(name, file, id, dataset_name, state.grid_rows, state.grid_cols);
  } else if (state.trof_output != 0) {
    trof_id = 0;
  } else if (state.maps_per_step == 0) {
    Mapwrite_OpenVULGrid(name, file, id, dataset_name, state);
  }
}
