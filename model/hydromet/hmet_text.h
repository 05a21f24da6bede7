#pragma once

// Line and field reading shared by the hydrometeorological record formats.

#include <cstdint>
#include <cstdio>
#include <string>

namespace hmet_text {

// Reads one line without its line end; false at end of file with nothing read.
bool read_line(FILE* file, std::string& line);

// The number at the start of columns first..last (1-based, inclusive): leading blanks are
// skipped and reading stops at the first character that is not part of the number; an
// unreadable field or one beyond the line reads as 0.
double column_real(const std::string& line, std::size_t first, std::size_t last);
int64_t column_integer(const std::string& line, std::size_t first, std::size_t last);

// Whole-token conversions: true when the token is exactly one number of the kind.
bool token_integer(const std::string& token, int64_t& value);
bool token_real(const std::string& token, double& value);

}  // namespace hmet_text
