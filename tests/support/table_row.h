#pragma once

// A row of a mapping-table attribute table: the id in characters 1-6, a description up to
// character 86, the values after it.

#include <string>

inline std::string table_row(const std::string& id, const std::string& values) {
  std::string line = id;
  line.resize(6, ' ');
  line += "description";
  line.resize(86, ' ');
  return line + values + "\n";
}
