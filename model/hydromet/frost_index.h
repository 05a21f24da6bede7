#pragma once

struct main_var_struct;
struct err_struct;

// The continuous frozen-ground index of every cell from its last 24 hourly temperatures.
// Not built yet: a run that asks for it stops with a 400 message.
void frost_index(main_var_struct& s, err_struct& err);

// The evaporation of the channel lakes over one step. Not built yet: a run that reaches it
// stops with a 400 message.
void lake_evap(main_var_struct& s, err_struct& err);
