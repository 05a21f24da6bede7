// The link-type word of a channel link (`ltype`) and its tests. The flooded, overbank and
// backwater bits count only on a stream (a trapezoid, breakpoint or double-trapezoid link).
#pragma once

#include <cstdint>

enum link_type_bit : int64_t {
  kLinkSubsurface = 1,
  kLinkErodible = 2,
  kLinkTrapezoid = 4,
  kLinkBreakpoint = 8,
  kLinkDoubleTrap = 16,
  kLinkLake = 32,
  kLinkStructure = 64,
  kLinkFlooded = 128,  // set and cleared during the run
  kLinkOverbank = 256,
  kLinkBackwater = 512,
};

constexpr bool is_subsurface(int64_t word) { return (word & kLinkSubsurface) != 0; }
constexpr bool is_erodible(int64_t word) { return (word & kLinkErodible) != 0; }
constexpr bool is_trapezoid(int64_t word) { return (word & kLinkTrapezoid) != 0; }
constexpr bool is_breakpoint(int64_t word) { return (word & kLinkBreakpoint) != 0; }
constexpr bool is_double_trap(int64_t word) { return (word & kLinkDoubleTrap) != 0; }
constexpr bool is_lake(int64_t word) { return (word & kLinkLake) != 0; }
constexpr bool is_structure(int64_t word) { return (word & kLinkStructure) != 0; }

constexpr bool is_stream(int64_t word) {
  return is_trapezoid(word) || is_breakpoint(word) || is_double_trap(word);
}

// A double trapezoid alone is neither an erodible nor a subsurface stream.
constexpr bool is_erodible_stream(int64_t word) {
  return (is_trapezoid(word) || is_breakpoint(word)) && is_erodible(word);
}
constexpr bool is_erodible_trapezoid(int64_t word) {
  return is_trapezoid(word) && is_erodible(word);
}
constexpr bool is_erodible_breakpoint(int64_t word) {
  return is_breakpoint(word) && is_erodible(word);
}
constexpr bool is_subsurface_stream(int64_t word) {
  return (is_trapezoid(word) || is_breakpoint(word)) && is_subsurface(word);
}
constexpr bool is_subsurface_lake(int64_t word) { return is_lake(word) && is_subsurface(word); }

constexpr bool is_flooded_stream(int64_t word) {
  return is_stream(word) && (word & kLinkFlooded) != 0;
}
constexpr bool is_lake_or_structure(int64_t word) { return is_lake(word) || is_structure(word); }
constexpr bool is_lake_or_flooded(int64_t word) { return is_lake(word) || is_flooded_stream(word); }
constexpr bool is_structure_lake_or_flooded(int64_t word) {
  return is_structure(word) || is_lake(word) || is_flooded_stream(word);
}
constexpr bool is_not_structure_lake_or_flooded(int64_t word) {
  return !is_structure_lake_or_flooded(word);
}
constexpr bool is_overbank(int64_t word) { return is_stream(word) && (word & kLinkOverbank) != 0; }
constexpr bool is_backwater(int64_t word) {
  return is_stream(word) && (word & kLinkBackwater) != 0;
}

// Main thread only: the word is read and written without synchronisation.
constexpr void set_flooded_flag(int64_t& word) { word |= kLinkFlooded; }
constexpr void clear_flooded_flag(int64_t& word) { word &= ~static_cast<int64_t>(kLinkFlooded); }
