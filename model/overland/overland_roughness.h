// Depth-dependent overland roughness and the running flood maxima of the grid and the channel
// network. Arrays are used from index 1 (element 0 spare).
#pragma once

#include <cstdint>

// result[i] = base[i] * exp(-coefficient[i] * depth[i]) for first <= i <= last; nothing else
// is touched, so a single cell passes its number twice.
void compute_overland_roughness(int64_t first, int64_t last, const double* base,
                                const double* coefficient, const double* depth, double* result);

// maximum[i] takes depth[i] where depth[i] is greater, cells 1 to n; equal values and NaNs
// leave the stored maximum alone.
void FindMaxGridDepth(const double* depth, double* maximum, int64_t n);

// The same per node and link ([node][link]) over nodes 1 to node_count[link] of links 1 to
// link_count; the caller passes water-surface elevations.
void FindMaxStreamDepth(const double* const* depth, double** maximum, const long* node_count,
                        int64_t link_count);
