// The TROF map input of a run: never switched on in this build, but passed along to the
// mapping-table readers and checks.
#pragma once

#include <cstdint>

struct trof_input {
  int64_t flag = 0;
  int64_t file_id = 0;
  const char* path = "";
};
