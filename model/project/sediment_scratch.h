// Scratch arrays of the sediment kernels. They belong to the run that uses them, so batch,
// Monte Carlo and calibration runs in one process never see each other's sizes; a kernel sizes
// them to its run's network and classes on first use and reuses them from step to step.
#pragma once

#include <vector>

struct sediment_scratch {
  // Overland erosion: east slope, south slope and outflow discharge magnitude per cell (from
  // 1), kept between steps, and the settling share per class, one row of classes per thread.
  std::vector<double> Sfx, Sfy, qyx, te;
  // Overland erosion step: the deposited minus eroded volume per cell and class that the
  // step's books already held before the call, [cell * (classes + 1) + class].
  std::vector<double> net_before;
  // Channel sand: the capacity of every node in the step (m3/s), [flat node].
  std::vector<double> sand_capacity;
  // Channel wash load, [flat node * (fine classes + 1) + fine class]: the corrector and
  // predictor face volumes and the predictor concentrations; the predictor volumes
  // [flat node * (classes + 1) + fine class]; the junction and change vectors per class.
  std::vector<double> advect_flux;
  std::vector<double> temp_flux;
  std::vector<double> temp_conc;
  std::vector<double> temp_mass;
  std::vector<double> temp;
  std::vector<double> dvm;
};
