#pragma once

#include <cstdint>

#include "g_file.h"

class input_layer;
class replace_io;
struct err_struct;
struct lumo_data_struct;
struct lumo_options;

// The LUMO exchange writer of a run: the inflow file (one handle bound to the run's replacement
// layer) and the segment-flux output kept in the run's lumo_data_struct.
class lumo_write_data {
 public:
  explicit lumo_write_data(input_layer* replace);
  ~lumo_write_data();
  lumo_write_data(const lumo_write_data&) = delete;
  lumo_write_data& operator=(const lumo_write_data&) = delete;

  // Opens the inflow file and writes its header. With an error record, a file that cannot be
  // created stores code 4 there and throws 4.
  void lumoInitializeWrite(const char* file_name, err_struct* err = nullptr);
  void lumoWriteTimeStep(double day, float discharge);
  void lumoFinalizeWrite();
  // The variants of the TROF map type: they do nothing.
  void lumoInitializeWrite_x(const char* file_name);
  void lumoWriteTimeStep_x(double day, float discharge);
  void lumoFinalizeWrite_x();

  // Reads the segment map and the link/node-to-segment list and opens the flux file; returns 0
  // or throws 95 to 98 (98 with the file name in the error record). A list entry is checked
  // against the channel network (links 1..links with nx[link] nodes) because it indexes the
  // discharge table at every pass.
  int64_t lumoFluxInit(lumo_data_struct* flux, const lumo_options& options, long** mask,
                       int64_t rows, int64_t cols, int64_t cells, double day_of_year,
                       int64_t map_quiet, replace_io* rio, int64_t links = 0,
                       const long* nx = nullptr, err_struct* err = nullptr);
  // One pass: the absolute flow across every face between a segment cell and a cell of no
  // segment, and the discharge of each listed channel node.
  void lumoTrackFlux(lumo_data_struct* flux, const double* qx, const double* qy, int64_t cells,
                     const long* rightcon, const long* belowcon, int64_t channel_routing,
                     double* const* qp, double cell_size);
  void lumoWriteFlux(lumo_data_struct* flux, double day);

  gFILE file;
};
