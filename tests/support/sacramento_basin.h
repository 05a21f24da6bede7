#pragma once

// The Sacramento basin of the base-flow valley: the parameters of its sac.par with the contents
// already turned into depths (uztwc 1.0 of 50 mm, lztwc 1.0, lzfsc and lzfpc 0.5).

#include "lumped_model_params.h"

namespace sacramento_basin {

inline fland_params valley() {
  fland_params p;
  p.uztwm = 50;
  p.uzfwm = 20;
  p.uzk = 0.3;
  p.zperc = 40;
  p.rexp = 2;
  p.lztwm = 100;
  p.lzfsm = 50;
  p.lzfpm = 200;
  p.lzsk = 0.1;
  p.lzpk = 0.01;
  p.pfree = 0.2;
  p.uztwc = 50;
  p.uzfwc = 0;
  p.lztwc = 100;
  p.lzfsc = 25;
  p.lzfpc = 100;
  p.percolation_base = p.lzsk * p.lzfsm + p.lzfpm * p.lzpk;
  return p;
}

}  // namespace sacramento_basin
