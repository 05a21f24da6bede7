#pragma once

// The link/node dataset format: a kind card, four header lines and one block per output step
// of one value per computational node of every channel link (or pipe of every superlink).

#include <cstdint>
#include <cstdio>

inline constexpr int64_t kLinkNodeKindCount = 32;

// The kind card of `kind` (0..31); null outside that range.
const char* link_node_kind_card(int64_t kind);

// Lines 1 to 5 of the layout; a kind outside 0..31 writes no card line.
void WriteLNHeader(FILE* file, int64_t kind, int64_t links, int64_t interval_minutes, int64_t steps,
                   int64_t day, int64_t month, int64_t year, int64_t hour, int64_t minute,
                   int64_t seconds);

// The channel network as a step block lists it. Per-link arrays run 1..links; a null
// written-count array writes the node limit of each stream link.
struct link_node_network {
  int64_t links = 0;
  const long* node_limit = nullptr;
  const long* written_count = nullptr;
  const long* link_types = nullptr;
  const long* lake_number = nullptr;
};

// One step block. Forms: 0 the value, 1 value - second, 2 value / second (0 where the second
// is not above 1e-7). Node arrays are [node][link]; lake values are indexed by the lake number
// of the link.
void WriteLNTimeStep(FILE* file, const link_node_network& net, int64_t step, double** values,
                     double** second, int64_t form, const double* lake_values);

// One step block of a superlink dataset: the pipe count + 1, then the pipe count entries
// (short form) or one more, of first (+ second when `add` is set) [node][superlink].
void WriteSuperlinkLNTimeStep(FILE* file, int64_t superlinks, const long* pipe_count, int64_t step,
                              double** first, double** second, int64_t add, int64_t short_form);

void WriteLNFooter(FILE* file, int64_t steps);
