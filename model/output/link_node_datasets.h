#pragma once

#include <cstdint>

class gFILE;
struct main_var_struct;
struct err_struct;

// Writes the headers of the requested channel, flood and superlink link/node datasets into their
// files (opened with the run's output files). A requested dataset whose output interval is below
// one minute stops the start-up (400): its step count would be undefined.
void main_write_openlinknodedatasets(main_var_struct& state, err_struct& err);

// Opens `name` for writing through `file` and writes the header of a link/node dataset of
// `kind` as main_write_openlinknodedatasets does. A failed open throws a fresh error record with
// code 59 and the file name; an interval below one minute stops as above.
void Mapwrite_OpenAStreamFile(main_var_struct& state, err_struct& err, gFILE& file,
                              const char* name, int64_t kind);
