#pragma once

#include <cstdint>
#include <cstdio>

// Writes the channel sediment outflows of one outlet or location line: " <fmt>" or "<fmt> "
// per value, k times each of the fine classes 1..fine_count, then of the sand classes
// 1..sand_count + 1 as far as the sand array holds them (sand_held elements, element 0 the
// spare), so a run without the extra sand cell writes its sand classes only.
void write_sediment_outflows(FILE* out, bool leading_blank, double k, const double* fine,
                             int64_t fine_count, const double* sand, int64_t sand_held,
                             int64_t sand_count);
