// Start-up of the lumped soil-moisture models: the Sacramento and conceptual groundwater
// parameter files, and the link map that tells each cell which channel link it drains to.
#pragma once

#include <functional>

class gFILE;
struct err_struct;
struct main_var_struct;

// A parameter-file reader: fills the model's record (and the basin count, and the index
// arrays) of `s` from the open file.
using lumped_param_reader = std::function<void(gFILE& file, main_var_struct& s, err_struct& err)>;

// The parameter readers of the two models on the run's record.
void read_sacramento_params(gFILE& file, main_var_struct& s, err_struct& err);
void read_conceptual_gw_params(gFILE& file, main_var_struct& s, err_struct& err);

// With SACRAMENTO: reads the parameter file and keeps the initial store contents.
void read_sacramento(main_var_struct& s, err_struct& err,
                     const lumped_param_reader& read_params = read_sacramento_params);
// With CONCEPTUAL_GW: creates upslope_area and reads the parameter file.
// The cast picks this reader from the overload of conceptual_groundwater.h.
void read_conceptual_gw(
    main_var_struct& s, err_struct& err,
    const lumped_param_reader& read_params =
        static_cast<void (*)(gFILE&, main_var_struct&, err_struct&)>(read_conceptual_gw_params));
// With explicit channel routing and the conceptual model: con_link of every cell from the
// link map (con_node stays 0).
void read_old_streams(main_var_struct& s, err_struct& err);
