#include "soil_tables.h"

#include "err_struct.h"
#include "richards_soil.h"

namespace {

[[noreturn]] void refuse_table(err_struct& err, const char* table) {
  err.message << "Error: the " << table
              << " is not read yet; this run cannot use it until its reader is built.\n";
  throw 400;
}

}  // namespace

int64_t read_soil_table(gFILE& file, richards_soil_table_args& args, replace_io* rio,
                        err_struct& err) {
  return read_richards_soil_table(file, args, rio, err);
}

int64_t read_permafrost_layered_soil_table(gFILE&, permalayered&, int64_t, replace_io*,
                                           err_struct& err) {
  refuse_table(err, "PERMAFROST_LAYER_SOIL table");
}

int64_t GIPL_node_linkage_to_multilayeredGA(int64_t cell, const int64_t* permaf_mask,
                                            const int64_t*, const int64_t*, double* const*,
                                            int64_t* const*, int64_t* const*, permalayered&,
                                            const int64_t*, layered_soil_table&, int64_t,
                                            err_struct& err) {
  if (permaf_mask == nullptr || permaf_mask[cell] == 0) return 0;
  refuse_table(err, "permafrost soil table linked to the multi-layer soil");
}

int64_t subsurface_soil_tables::read_soil_table(gFILE& file, richards_soil_table_args& args,
                                                replace_io* rio) {
  return ::read_soil_table(file, args, rio, err_);
}

int64_t subsurface_soil_tables::read_multi_layered_soil_table(gFILE& file, int64_t* soiltype,
                                                              layered_soil_table& layered_soils,
                                                              replace_io* rio) {
  return ::read_multi_layered_soil_table(file, soiltype, layered_soils, rio, err_);
}

int64_t subsurface_soil_tables::read_permafrost_layered_soil_table(gFILE& file,
                                                                   permalayered& record,
                                                                   int64_t cell_count,
                                                                   replace_io* rio) {
  return ::read_permafrost_layered_soil_table(file, record, cell_count, rio, err_);
}
