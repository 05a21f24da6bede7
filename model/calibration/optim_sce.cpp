#include "optim_sce.h"

#include <cstdio>

void optim_sce::init_sce(const char*, const char*, int64_t, int64_t) {}

int64_t optim_sce::read_obs() { return 0; }

int64_t optim_sce::run_sceua() {
  std::fputs("veska: the SCE calibration is not built yet.\n", stderr);
  return 0;
}

void optim_sce::get_best(double*) const {}
