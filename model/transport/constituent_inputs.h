// The overland contaminant inputs of a run: the contaminant table or the uniform cards, the
// constituent soil column, the load map and the sediment-bound volume tables.
#pragma once

#include <cstdint>

class GISMTable;
struct err_struct;
struct main_var_struct;

// With overland constituent transport on, once per run after the sediment inputs. A refused
// input leaves its code in the error record (or throws through the file helpers).
void read_overland_contaminants(main_var_struct& s, err_struct& err, GISMTable& mtable);

// The layers of the constituent soil column for the run's infiltration method (0 to 3); the
// Green-Ampt methods first take a missing top or mixing depth from the layer above.
int64_t constituent_soil_layers(main_var_struct& s);
