#pragma once

#include <cstdint>

#include "file_indexed_table.h"
#include "soil_layers.h"

class gFILE;
class replace_io;

// The soil records by soil type, as the model state holds them.
using layered_soil_table = file_indexed_table<layered, 100000>;

// What the Richards soil-table reader fills and reads besides its file. Per-soil arrays are
// indexed by soil type, per-cell arrays by active cell, both from 1.
struct richards_soil_table_args {
  int64_t* num1 = nullptr;  // last node of horizon 1, per soil
  int64_t* num2 = nullptr;
  int64_t* num3 = nullptr;
  int64_t option = 1;  // 1 Brooks-Corey, 2 Havercamp
  int64_t cell_count = 0;
  int64_t* numcells = nullptr;
  double* elev = nullptr;
  double* bottom_elev = nullptr;
  double aquifer_delta_z = 0.0;
  int64_t water_table = 0;
  int64_t* soiltype = nullptr;
  int64_t long_term = 0;
  double* alb = nullptr;
  double* veg = nullptr;
  double* Kt = nullptr;
  double* Rs = nullptr;
  int64_t layout = 0;  // 1: the mapping-table layout
  int64_t* numtot = nullptr;
  layered_soil_table* layered_soils = nullptr;
};

// The soil-table readers of the subsurface subsystem as the mapping-table reader sees them;
// the subsurface subsystem implements them. Each reads from `file` positioned after the
// section's card line.
class soil_table_readers {
 public:
  virtual ~soil_table_readers() = default;

  // The column node count M that sizes the Richards node tables.
  virtual int64_t read_soil_table(gFILE& file, richards_soil_table_args& args, replace_io* rio) = 0;
  // The number of soil types read; 0 or below means failure.
  virtual int64_t read_multi_layered_soil_table(gFILE& file, int64_t* soiltype,
                                                layered_soil_table& layered_soils,
                                                replace_io* rio) = 0;
  // The number of permafrost soil classes.
  virtual int64_t read_permafrost_layered_soil_table(gFILE& file, permalayered& record,
                                                     int64_t cell_count, replace_io* rio) = 0;

 protected:
  soil_table_readers() = default;
  soil_table_readers(const soil_table_readers&) = default;
  soil_table_readers& operator=(const soil_table_readers&) = default;
};
