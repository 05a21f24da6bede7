/*
 * Both entry points are stubs that ignore every argument they receive.
 */
#include "trof_maps.h"

int64_t trof_check_prop_path(int64_t, const char*, const char*) { return 0; }

void trof_read_map(int64_t, const char*, const char*, double*, double*) {}
