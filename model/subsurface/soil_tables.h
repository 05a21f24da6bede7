#pragma once

#include <cstdint>

#include "soil_table_readers.h"

struct err_struct;
class gFILE;
class replace_io;

// The soil-table readers of the Richards, multi-layer and permafrost methods and the
// permafrost node linkage of the multi-layer method.

// The Richards soil table (read_richards_soil_table of richards_soil.h).
int64_t read_soil_table(gFILE& file, richards_soil_table_args& args, replace_io* rio,
                        err_struct& err);
// The multi-layer soil tables (multi_layer_soil_table.cpp): the stand-alone file, unchecked,
// and the MULTI_LAYER_SOIL section, whose range errors print their message and return 0. Both
// end the read with 400 naming the table, the soil and the horizon on a soil id outside 1 to
// 99999 or a horizon line they cannot read.
int64_t read_multi_table(gFILE& file, layered_soil_table& layered_soils, replace_io* rio,
                         err_struct& err);
int64_t read_multi_layered_soil_table(gFILE& file, int64_t* soiltype,
                                      layered_soil_table& layered_soils, replace_io* rio,
                                      err_struct& err);
int64_t read_permafrost_layered_soil_table(gFILE& file, permalayered& record, int64_t cell_count,
                                           replace_io* rio, err_struct& err);

// For a cell whose permafrost id is above 0: the horizon code of each permafrost node and the
// representative node of each horizon, from the cell's multi-layer soil; other cells have
// nothing to link.
int64_t GIPL_node_linkage_to_multilayeredGA(int64_t cell, const int64_t* permaf_mask,
                                            const int64_t* GIPL_soiltype, const int64_t* numcells,
                                            double* const* DZ, int64_t* const* node_toGIPL,
                                            int64_t* const* node_fromGIPL, permalayered& record,
                                            const int64_t* soiltype,
                                            layered_soil_table& layered_soils, int64_t layered_flag,
                                            err_struct& err);

// The readers above behind the mapping-table reader's interface, reporting into `err`.
class subsurface_soil_tables : public soil_table_readers {
 public:
  explicit subsurface_soil_tables(err_struct& err) : err_(err) {}

  int64_t read_soil_table(gFILE& file, richards_soil_table_args& args, replace_io* rio) override;
  int64_t read_multi_layered_soil_table(gFILE& file, int64_t* soiltype,
                                        layered_soil_table& layered_soils,
                                        replace_io* rio) override;
  int64_t read_permafrost_layered_soil_table(gFILE& file, permalayered& record, int64_t cell_count,
                                             replace_io* rio) override;

 private:
  err_struct& err_;
};
