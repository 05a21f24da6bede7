// Parameters and store contents of the Sacramento soil-moisture accounting of the run's one
// basin and of the conceptual groundwater store. Contents are held as depths: the readers turn
// the fractions of their files into fraction times capacity.
#pragma once

struct fland_params {
  double uztwm = 0.0;
  double uzfwm = 0.0;
  double uzk = 0.0;
  double zperc = 0.0;
  double rexp = 0.0;
  double lztwm = 0.0;
  double lzfsm = 0.0;
  double lzfpm = 0.0;
  double lzsk = 0.0;
  double lzpk = 0.0;
  double pfree = 0.0;
  double saved = 0.0;
  double uztwc = 0.0;
  double uzfwc = 0.0;
  double lztwc = 0.0;
  double lzfsc = 0.0;
  double lzfpc = 0.0;
  double residual_balance = 0.0;
  double step_runoff = 0.0;
  double percolation_base = 0.0;  // lzsk * lzfsm + lzfpm * lzpk
};

struct congw_params {
  double slow_max = 0.0;
  double fast_max = 0.0;
  double slow_rate = 0.0;
  double fast_rate = 0.0;
  double slow_content = 0.0;
  double fast_content = 0.0;
  double underflow_percent = 0.0;
  double step_outflow = 0.0;
  double max_outflow = 0.0;  // slow_rate * slow_max + fast_rate * fast_max
};
