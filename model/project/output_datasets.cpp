#include "output_datasets.h"

#include <cstdio>

#include "replace_io.h"

output_2dg_dataset::output_2dg_dataset(replace_io* rio) : fp(rio) {}

output_2dg_dataset::~output_2dg_dataset() {
  if (static_cast<FILE*>(fp) != nullptr && dataset_type == 1) std::fputs("ENDDS\n", fp);
}
