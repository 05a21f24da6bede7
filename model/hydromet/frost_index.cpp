#include "frost_index.h"

#include "err_struct.h"

void frost_index(main_var_struct&, err_struct& err) {
  err.message << "Error: the continuous frozen-ground index (CFGI) is not built yet, so its "
                 "index cannot be updated.\n";
  throw 400;
}

void lake_evap(main_var_struct&, err_struct& err) {
  err.message << "Error: the evaporation of channel lakes (lake_evap) is not built yet.\n";
  throw 400;
}
