/*
 * Works out how fast sediment settles and in which order its classes are visited. The viscosity
 * feeds the fall velocity, while order_sediment_classes writes the list that fine_class and
 * sand_class look up, so those two depend on the list and the run's class counts being stored
 * first.
 */
#include "sediment_classes.h"

#include <cmath>

#include "model_state.h"

namespace {

constexpr double kGravity = 9.81;
constexpr double kStokesLimit = 0.0001;  // m

}  // namespace

double kinematic_viscosity(double water_temp) {
  const double t = water_temp < 0.0 ? 0.0 : water_temp;
  // About 1.0e-6 m2/s at 20 degrees C.
  return 7.1179e-06 * (1.0 / 9990.0) * std::pow((6005.52 + t) / (t + 45.28), 1.6012);
}

double dimensionless_diameter(double spec_grav, double d, double nu) {
  return d * std::pow((spec_grav - 1.0) * kGravity / (nu * nu), 0.3333333);
}

double fall_velocity(double spec_grav, double diameter_mm, double nu) {
  const double d = diameter_mm / 1000.0;
  if (d > kStokesLimit) {
    const double dstar = dimensionless_diameter(spec_grav, d, nu);
    // Specific gravity 2.65, 0.5 mm and nu = 1e-6 give a dstar near 12.6 and about 0.070 m/s.
    return 8.0 * nu / d * (std::sqrt(1.0 + 0.0139 * dstar * dstar * dstar) - 1.0);
  }
  return (spec_grav - 1.0) * kGravity * d * d / (18.0 * nu);
}

sediment_class_counts order_sediment_classes(int64_t n, const double* part_diam, double sand_size,
                                             long* sand, int64_t* sed_class) {
  sediment_class_counts counts;
  for (int64_t k = 1; k <= n; ++k) {
    const bool fine = sand_size > part_diam[k];
    sand[k] = fine ? 0 : 1;
    if (fine) {
      sed_class[++counts.fine] = k;
    }
  }
  // Sand is listed after the last fine class, so the fine ones must be counted first. Diameters
  // 0.5, 0.01 and 0.2 with sand_size 0.1 give the order 2, 1, 3.
  int64_t position = counts.fine;
  for (int64_t k = 1; k <= n; ++k) {
    if (sand[k] == 1) {
      sed_class[++position] = k;
      ++counts.sand;
    }
  }
  return counts;
}

int64_t fine_class(const main_var_struct& s, int64_t i) {
  if (s.ov_sed == nullptr || s.ov_sed->sed_class == nullptr) return 0;
  if (i < 1 || i > s.num_fine_classes) return 0;
  return s.ov_sed->sed_class[i];
}

int64_t sand_class(const main_var_struct& s, int64_t i) {
  if (s.ov_sed == nullptr || s.ov_sed->sed_class == nullptr) return 0;
  if (i < 1 || i > s.num_sand_classes) return 0;
  return s.ov_sed->sed_class[s.num_fine_classes + i];
}

int64_t sand_slot(const main_var_struct& s) { return s.num_sand_classes + 1; }
