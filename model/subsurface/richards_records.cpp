/*
 * Gathers the state's column pointers into one view; node data is not duplicated, so what the
 * retention functions store lands in the model state.
 */
#include "richards_records.h"

#include "model_state.h"

richards_column_views richards_column_views_of(main_var_struct& s) {
  richards_column_views r;
  r.PHEAD = s.PHEAD;
  r.KHEAD = s.KHEAD;
  r.THETA = s.THETA;
  r.WATCAP = s.WATCAP;
  r.thehac = s.thehac;
  r.BChc = s.BChc;
  r.LAM = s.LAM;
  r.BP = s.BP;
  r.ALPHA = s.ALPHA;
  r.BETA = s.BETA;
  r.AHAV = s.AHAV;
  r.BHAV = s.BHAV;
  r.THETAR = s.THETAR;
  r.THETAS = s.THETAS;
  r.count = s.numcells;
  return r;
}
