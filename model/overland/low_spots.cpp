#include "low_spots.h"

void lowspot_q(double, double, long**, const double*, double*, int64_t, ls*, int64_t, long*, lk*,
               int64_t, long*, double*, double*, long*, int64_t, long*, double*, double*, double*,
               double*, err_struct& err) {
  err.message << "lowspot_q: flow across dike low spots is not built yet\n";
  throw 400;
}
