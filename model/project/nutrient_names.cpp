#include "nutrient_names.h"

#include <cstring>

const char* const ntr_soil_pool_names[kSoilPoolNames] = {
    "Organic Active Carbon",
    "Organic Stable Carbon",
    "Ammonium (NH4+)",
    "Nitrate (NO3-)",
    "Organic Active Nitrogen",
    "Organic Fresh Nitrogen",
    "Organic Stable Nitrogen",
    "Mineral Active Phosphorus",
    "Mineral Solution Phosphorus",
    "Mineral Stable Phosphorus",
    "Organic Active Phosphorus",
    "Organic Fresh Phosphorus",
    "Organic Stable Phosphorus",
};

// The aquatic names spell "Phosphorous"; output headers that users parse carry them so.
const char* const ntr_aquatic_item_names[kAquaticItemNames] = {
    "Nitrite (NO2-)",
    "Nitrate (NO3-)",
    "Ammonium (NH4+)",
    "Organic Nitrogen (Organic N)",
    "Organic Phosphorous (Organic P)",
    "Dissolved Phosphorous (Dissolved P)",
    "Algae",
    "Carbonaceous Biochemical Oxygen Demand",
    "Dissolved Oxygen (O2)",
    "Dissolved Org. Carbon",
    "Dissolved Org. Carbon, Fraction Org. C.",
    "Dispersion coefficient",
};

void ntr_PrintName(char* buffer, long index, long soil) {
  if (buffer == nullptr || index < 0) return;
  const char* name = nullptr;
  if (soil != 0) {
    if (index < kSoilPoolNames) name = ntr_soil_pool_names[index];
  } else if (index < kAquaticItemNames) {
    name = ntr_aquatic_item_names[index];
  }
  if (name == nullptr) return;
  std::memcpy(buffer, name, std::strlen(name) + 1);
}
