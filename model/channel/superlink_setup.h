// Start-up of the SUPERLINK network after its file is read: the exchange arrays, the channel
// nodes of its channel outlets, and the junction and node lists of the hydrograph output.
#pragma once

struct main_var_struct;
struct err_struct;
struct superlink_call;

void Setup_Superlink_Info(main_var_struct& s, err_struct& err);
void Read_Superlink_Junc_Locations(main_var_struct& s, err_struct& err);
void Read_Superlink_Node_Locations(main_var_struct& s, err_struct& err);

// The solver call of the present step over the record's network arrays and books; the
// overland-to-pipe volume of the call is added to *intake.
superlink_call superlink_call_of(main_var_struct& s, double dt, double* intake);
