/*
 * Passes soil-table reads on to the reader of each method and links permafrost nodes to the
 * horizons of a cell's multi-layer soil. The class offers the readers through the
 * soil_table_readers interface, whose calls carry no error argument, so it holds a reference to an
 * err_struct that must outlive it.
 */
#include "soil_tables.h"

#include "err_struct.h"
#include "permafrost_model.h"
#include "richards_soil.h"
#include "soil_layers.h"

int64_t read_soil_table(gFILE& file, richards_soil_table_args& args, replace_io* rio,
                        err_struct& err) {
  return read_richards_soil_table(file, args, rio, err);
}

int64_t GIPL_node_linkage_to_multilayeredGA(int64_t cell, const int64_t* permaf_mask,
                                            const int64_t* GIPL_soiltype, const int64_t*,
                                            double* const*, int64_t* const* node_toGIPL,
                                            int64_t* const* node_fromGIPL, permalayered& record,
                                            const int64_t* soiltype,
                                            layered_soil_table& layered_soils, int64_t,
                                            err_struct& err) {
  // Without a mask, or with an id of 0 or less, the cell leaves before any soil is looked up, so
  // soiltype is read for permafrost cells only.
  if (permaf_mask == nullptr || permaf_mask[cell] <= 0) return 0;
  // The permafrost start-up (before the infiltration inputs) made the node maps.
  const layered& soil = layered_soils.at(soiltype[cell], "multi-layer soil table", err);
  // The casts drop the const of the inner pointers and rely on int64_t being long on the platform.
  link_nodes_to_horizons(static_cast<long>(cell), static_cast<long>(GIPL_soiltype[cell]), record,
                         soil.depth[0], soil.depth[1], soil.depth[2],
                         const_cast<long**>(node_toGIPL), const_cast<long**>(node_fromGIPL));
  return 0;
}

int64_t subsurface_soil_tables::read_soil_table(gFILE& file, richards_soil_table_args& args,
                                                replace_io* rio) {
  // The leading :: selects the free function; the plain name would find this member, which takes
  // no err_struct.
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
