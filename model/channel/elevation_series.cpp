#include "elevation_series.h"

elevseries::elevseries(err_struct* err, timeseries* time_series, replace_io* replace)
    : err_(err), time_series_(time_series), replace_(replace) {}
