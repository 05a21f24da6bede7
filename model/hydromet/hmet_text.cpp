/*
 * Splits weather files into lines and turns fixed columns or whole words into numbers. The column
 * readers give 0 for what they cannot read, while the token readers report failure and leave the
 * caller's value untouched.
 */
#include "hmet_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace hmet_text {

// An empty line returns true with an empty string, which tells it apart from the end of the file.
// A last line without a newline still counts, and one trailing carriage return is dropped.
bool read_line(FILE* file, std::string& line) {
  line.clear();
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

namespace {

// Columns 3 to 5 of "ABCDEFG" give "CDE"; a range that runs past the line's end is cut short by
// substr.
std::string columns(const std::string& line, std::size_t first, std::size_t last) {
  if (first < 1 || first > line.size() || last < first) return {};
  return line.substr(first - 1, last - first + 1);
}

}  // namespace

double column_real(const std::string& line, std::size_t first, std::size_t last) {
  const std::string text = columns(line, first, last);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return end == text.c_str() || !std::isfinite(value) ? 0.0 : value;
}

int64_t column_integer(const std::string& line, std::size_t first, std::size_t last) {
  const std::string text = columns(line, first, last);
  char* end = nullptr;
  // strtoll reports overflow through errno and does not clear it on success, so an old error would
  // otherwise spoil a good number.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return end == text.c_str() || errno != 0 ? 0 : static_cast<int64_t>(value);
}

bool token_integer(const std::string& token, int64_t& value) {
  if (token.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(token.c_str(), &end, 10);
  // Any leftover character refuses the token: "12" passes, "12.0" does not.
  if (*end != '\0' || errno != 0) return false;
  value = static_cast<int64_t>(v);
  return true;
}

bool token_real(const std::string& token, double& value) {
  if (token.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(token.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace hmet_text
