#pragma once

// The nutrient module's outputs: the total and species datasets opened at the map start and
// written at map steps, the outlet graphs of the hydrograph steps, and their end records.

#include <cstdint>

struct main_var_struct;
struct err_struct;

inline constexpr int kNutrientDatasetNameField = 45;

// Object ids and dataset names of the overland species datasets, indexed by species 0..8.
extern const int64_t write_ov_mass_id_array[9];
extern const int64_t write_ov_conc_id_array[9];
extern const char write_ov_mass_names_array[9][kNutrientDatasetNameField];
extern const char write_ov_conc_names_array[9][kNutrientDatasetNameField];

// Binds the requested totals to the arrays their compute operations return and opens them, then
// builds the ten species dataset lists and opens the datasets of every species asked for. A
// grid dataset that cannot be created throws the opener's error record.
void Mapwrite_OpenTheNutrientFiles(main_var_struct& state, err_struct& err);

// One step of every requested total and species dataset, at the elapsed minutes.
void ntr_WriteNutrients(main_var_struct& state);

// Opens the channel-total files and each flagged species' outlet graphs (stem + ".conc", stem
// + ".mass"). The first file that cannot be created is recorded as code 4 with the stop request.
void ntr_OpenNutrientHydOut(main_var_struct& state, err_struct& err);

// The outlet concentration and mass of every flagged species, one line each.
void ntr_write_outlet_nutrient_graphs(main_var_struct& state);

// The end records of the species datasets of the requested species.
void end_nutrient_datasets(main_var_struct& state);
