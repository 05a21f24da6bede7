#pragma once

// The sixteen map kinds of the grid datasets and the openers that write the dataset headers.

#include <cstdint>

class gFILE;
struct main_var_struct;

inline constexpr int kMapKindCount = 16;
inline constexpr int kMapNameField = 45;

// Object id and dataset name of each map kind 0..15 (names NUL-filled to their field).
extern const int64_t write_id_array[kMapKindCount];
extern const char write_names_array[kMapKindCount][kMapNameField];

// Opens `name` for writing in text mode and writes the ASCII dataset header for the grid of
// the model state. A failed open throws a fresh error record with code 59 and the file name.
void Mapwrite_OpenVULGrid(const char* name, gFILE& file, int64_t id, const char* dataset_name,
                          const main_var_struct& state);

// Opens `name` for writing in binary mode and writes the 160-byte binary dataset header.
// A failed open throws as Mapwrite_OpenVULGrid does.
void Mapwrite_OpenBinaryGrid(const char* name, gFILE& file, int64_t id, const char* dataset_name,
                             int64_t rows, int64_t cols);

// Opens the dataset of one grid output in the form of the model state's map flags: binary,
// ASCII, or nothing for per-step files (each step opens its own file). The TROF form keeps its
// dataset id at 0: it writes nothing in this program.
void Mapwrite_OpenAGridFile(int64_t id, const char* name, const char* dataset_name, gFILE& file,
                            int32_t& trof_id, const main_var_struct& state);
