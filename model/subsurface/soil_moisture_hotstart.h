// The soil-moisture hotstart: an earlier run's soil moisture as the start of the chosen
// infiltration method, and theta_all as plain Green-Ampt keeps it.
#pragma once

struct err_struct;
struct main_var_struct;

// With READ_SM_HOTSTART: reads the map into theta_all and hands each cell's value to the
// method's state (Richards node 1, Green-Ampt thi, redistribution thi, teta_n and surf, or
// layer 1 of the layered method). A run without an infiltration method is refused with 400.
void read_sm_hotstart(main_var_struct& s, err_struct& err);

// Plain Green-Ampt keeps the soil's moisture as its initial water content thi, which the
// wetting front leaves as it is: theta_all takes it, for the maps, the location output and the
// hotstart. Call whenever thi is set. Other methods keep theta_all themselves.
void theta_all_from_green_ampt(main_var_struct& s);
