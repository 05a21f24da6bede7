// The initial overland and soil constituent balances: soil layers, per-second rates, initial
// masses from initial concentrations, and the initial totals per constituent.
#pragma once

struct err_struct;
struct main_var_struct;

// With overland constituent transport on, once per run. Soil constituents with an
// infiltration method that defines no soil layers (none or Richards) are refused with 400.
void init_ov_constituent_mb(main_var_struct& s, err_struct& err);

// Hands the soil layer thicknesses and bottoms to the nutrient soil part.
void set_soil_thickness(main_var_struct& s);
