// The TROF map input. This build reads no TROF maps: the TROF-input flag is never set, and the
// two entry points answer as a build without TROF support does.
#pragma once

#include <cstdint>

// The property-path check of an index map in TROF mode: 0, no table is present.
int64_t trof_check_prop_path(int64_t trof_id, const char* trof_path, const char* map_name);

// The TROF map reader: writes no header value and no cell.
void trof_read_map(int64_t trof_id, const char* trof_path, const char* map_name, double* north,
                   double* south);
