// Snow depth, density and snow temperature of a snowy cell after its melt (compaction,
// destructive metamorphism, new-snow density and a damped heat wave).
#pragma once

#include <cstdint>

// `swe`, `depth` and `layer_water`, `melt` in m; `t`, `snow_temp`, `prev_temp` and `mbase` in
// degrees C; `dh` in hours; `precip` in mm; `density` in g/cm3.
void Calculate_Snow_Depth_NWSRFS_Method(int64_t cell, double swe, double& depth, double layer_water,
                                        double melt, double t, double dh, double precip,
                                        double& snow_temp, double& density, double& prev_temp,
                                        double mbase);
