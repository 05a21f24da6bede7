// Long names of the nutrient module's items, for messages and output headers.
#pragma once

#include <cstddef>

// Room a caller gives ntr_PrintName: the longest name with its terminator fits.
inline constexpr std::size_t kNutrientPrintNameSize = 40;
inline constexpr int kSoilPoolNames = 13;
inline constexpr int kAquaticItemNames = 12;

// Soil pools 0..12 (constituent first + p of the soil arrays).
extern const char* const ntr_soil_pool_names[kSoilPoolNames];
// Aquatic items 0..11: the nine species, then DOC, its organic-carbon fraction and dispersion.
extern const char* const ntr_aquatic_item_names[kAquaticItemNames];

// Writes the long name of soil pool `index` (soil flag non-zero) or aquatic item `index` into
// `buffer`, which holds at least kNutrientPrintNameSize characters. An index outside its list
// leaves the buffer as it was.
void ntr_PrintName(char* buffer, long index, long soil);
