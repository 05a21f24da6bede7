/*
 * Hands the replacement layer to the file handles of each dataset.
 */
#include "output_datasets.h"

#include <cstdio>

#include "replace_io.h"

output_2dg_dataset::output_2dg_dataset(replace_io* rio) : fp(rio) {}

output_ln_dataset::output_ln_dataset(replace_io* rio) : fp(rio), companion_fp(rio) {}
