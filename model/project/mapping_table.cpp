#include "mapping_table.h"

GISMTable::GISMTable(err_struct* error, elevseries* elevations, timeseries* series,
                     replace_io* layer)
    : err(error), elev_series(elevations), time_series(series), rio(layer), gsTimeSeriesRead(0) {}

int64_t GISMTable::reset_gsTimeSeriesRead() {
  gsTimeSeriesRead = 0;
  return 0;
}
