// The correspondence between the nine aquatic nutrient species of the overland grid and the
// thirteen soil nutrient pools, by position relative to the first nutrient constituent.
#pragma once

// The constituent index of the counterpart of idx: an overland species mapped to its soil pool
// when to_soil is set, a soil pool to its species otherwise; -1 when it has none. Indexes below
// first, more than 12 above it, or any index when there are no nutrient constituents (first
// below 1) or mapping is disabled map to themselves.
long ntr_GetIndexForOtherArray(long first, long idx, bool to_soil, bool enabled);

// The element of values at the counterpart of idx, or 0 when it has none.
double ntr_GetValFromOtherArray(const double* values, long first, long idx, bool to_soil,
                                bool enabled);
