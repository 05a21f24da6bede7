#include "lumo_writer.h"

#include <cstdio>

lumo_write_data::lumo_write_data(input_layer* replace) : file(replace) {}

lumo_write_data::~lumo_write_data() = default;

void lumo_write_data::lumoInitializeWrite(const char*) {
  std::fputs("veska: lumoInitializeWrite is not built yet.\n", stderr);
}

void lumo_write_data::lumoInitializeWrite_x(const char*) {}

int64_t lumo_write_data::lumoFluxInit(lumo_data_struct*, const lumo_options&, long**, int64_t,
                                      int64_t, int64_t, double, int64_t, replace_io*) {
  std::fputs("veska: lumoFluxInit is not built yet.\n", stderr);
  return 0;
}
