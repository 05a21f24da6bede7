#pragma once

#include "option_records.h"

#define FIXTURE_SWITCHES(X) X(drift) X(lateral) X(stale_copy)
#define FIXTURE_DECLARE_SWITCH(name) int64_t name = 0;

struct main_var_struct {
  FIXTURE_SWITCHES(FIXTURE_DECLARE_SWITCH)
  double slope_limit = 0.0;
  char log_file[16] = {};
  tavrinoptions options;
  tavrinjobcontrolrecord job;
};

// An unrelated record with a member of the same name as a card-set one.
struct pipe_record {
  int64_t lateral = 0;
};
