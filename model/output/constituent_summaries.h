#pragma once

// The constituent masses that the end of an event and the end of the run gather from the
// grids, the channel nodes and the lakes, the shared constituent names, and the end-of-run
// constituent transport summaries of the summary file. Every mass is in kg.

#include <cstdint>
#include <string>

struct main_var_struct;

// The name a summary gives constituent k: a contaminant's description, or a nutrient
// constituent's species name counted from the run's first nutrient constituent, from the soil
// pool names when `soil`. Empty for any other kind.
std::string constituent_name(main_var_struct& state, int64_t k, bool soil);

// Mass in the channel lakes (lake_mass, g) and at the channel nodes (concentration times node
// volume over the links that hold water), per constituent.
double lake_constituent_mass(main_var_struct& state, int64_t k);
double channel_constituent_mass(main_var_struct& state, int64_t k);
// Sediment-attached mass carried by the channels' wash load, per constituent.
double channel_attached_mass(main_var_struct& state, int64_t k);
// Mass attached to the overland grid's suspended sediment, per constituent.
double overland_attached_mass(main_var_struct& state, int64_t k);
// Soil-column mass over the cells and constituent soil layers, per constituent.
double soil_constituent_mass(main_var_struct& state, int64_t k);

// The event's starting channel, lake and soil masses (event start) and the final ones that the
// event report prints (event end, after the overland final masses).
void gather_event_start_constituent_masses(main_var_struct& state);
void gather_event_end_constituent_masses(main_var_struct& state);

// End of run: the lakes' final masses (with the final lake volume), then the channels' (with
// the final channel volume), and the reset before the summaries of the overland, global and
// soil final masses.
void gather_final_lake_constituent_masses(main_var_struct& state);
void gather_final_channel_constituent_masses(main_var_struct& state);
void reset_constituent_final_masses(main_var_struct& state);

// The soil, overland, channel and lake, global and nutrient-rate summaries, each under its
// switch.
void write_constituent_summaries(main_var_struct& state);
