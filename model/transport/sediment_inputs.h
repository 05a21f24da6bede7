// The overland sediment start-up of a run with erosion: the sediment classes and the erosion
// properties of the mapping table, the class properties and order, the overland sediment
// state, and the opening of the sediment files.
#pragma once

#include <functional>

class GISMTable;
struct err_struct;
struct main_var_struct;

// Nothing without `soil_erosion`. `open_sediment_files` opens the sediment output files once
// the options are copied and before any table is read. A refused input ends start-up: a
// thrown code (92, 93, 91 or 400 with its text in err.message), or -1 after the mapping-table
// reader has issued its own code.
void read_sediments(main_var_struct& s, err_struct& err, GISMTable& table,
                    const std::function<void()>& open_sediment_files);

// The channel and channel-lake sediment state of a run with channel sediment, with the initial
// bed sand of every node of the erodible trapezoid and breakpoint links.
void setup_channel_sediment(main_var_struct& s, err_struct& err);
