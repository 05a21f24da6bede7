// The hydraulic structure records of channel links: the per-link element list `strel` and one
// element `hydr_element`, numbered in the order of the channel input file.
#pragma once

#include <cstdint>

struct elv_struct;
struct ts_struct;

struct strel {
  int64_t num = 0;    // NUMSTRUCTS
  int64_t first = 0;  // first element number of the link
  int64_t last = 0;   // last element number of the link
};

enum hydr_element_kind : int64_t {
  kStructWeir = 1,
  kStructSagWeir = 2,
  kStructRoundCulvert = 3,
  kStructOvalCulvert = 4,
  kStructRectCulvert = 5,
  kStructRatingCurve = 6,
  kStructScheduledRelease = 7,
  kStructRuleCurve = 8,
};

struct hydr_element {
  int64_t unused = 0;
  int64_t kind = 0;  // 0 for an unrecognised STRUCTTYPE word
  double length = 0.0;
  double up_invert = 0.0;
  double down_invert = 0.0;
  double slope = 0.0;
  double further = 0.0;
  double disch_coeff_forward = 0.0;
  double disch_coeff_reverse = 0.0;
  double orifice_coeff = 0.0;
  double width = 0.0;
  double height = 0.0;
  double crest_low_loc = 0.0;
  double roughness = 0.0;
  elv_struct* elev_series = nullptr;  // not owned
  ts_struct* time_series = nullptr;   // not owned
};
