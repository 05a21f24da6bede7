#pragma once

#include <cstdint>

#include "soil_table_readers.h"

struct err_struct;
class gFILE;
class replace_io;

// The soil-table readers of the Richards, multi-layer and permafrost methods and the
// permafrost node linkage of the multi-layer method.
//
// Not built yet: the permafrost readers end the run (the integer 400 thrown, the text in the
// run's record) naming the table they cannot read yet, rather than returning a count that the
// caller would take for an empty table.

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

// For a cell whose permafrost id is not 0 (refused until the permafrost model lands); other
// cells have nothing to link.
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
