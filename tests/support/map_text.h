#pragma once

// Reading back what a run wrote: the lines of a text, the values of a grid map.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The numbers of a map after its six header lines, row by row.
inline std::vector<double> map_values(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i < 6; ++i) std::getline(in, line);
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// The little-endian 64-bit integer at byte `at` of a binary map's bytes `b`.
inline int64_t int64_at(const std::string& b, std::size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return static_cast<int64_t>(v);
}
