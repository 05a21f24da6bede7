/*
 * Reads integers and reals from fixed-width text and writes integers back into it. The public
 * routines differ in how they pick the field and treat blanks, but share two parsers that squeeze
 * out blanks, check the syntax themselves and store a value only on success. Failure is reported
 * as ifail = 1.
 */
#include "number_io.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fixed_text.h"

namespace kald {
namespace {

constexpr std::size_t max_range_width = 99;
constexpr std::size_t max_text_width = 999;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The field without its blanks, in a buffer of max_text_width the caller owns.
std::size_t squeeze(std::string_view field, char* out) {
  // There is no bound check here, so callers must first refuse fields longer than the buffer.
  // Embedded blanks vanish too: "1 2" becomes 12.
  std::size_t n = 0;
  for (char c : field) {
    if (c != ' ') out[n++] = c;
  }
  return n;
}

// Integer syntax: optional sign, then digits; blanks ignored, all blank reads as 0.
bool read_integer(std::string_view field, std::int32_t& value) {
  if (field.size() > max_text_width) return false;
  char buffer[max_text_width];
  const std::size_t n = squeeze(field, buffer);
  if (n == 0) {
    value = 0;
    return true;
  }
  std::size_t i = 0;
  bool negative = false;
  if (buffer[0] == '+' || buffer[0] == '-') {
    negative = buffer[0] == '-';
    ++i;
  }
  // A sign with no digits after it is refused.
  if (i == n) return false;
  std::int64_t magnitude = 0;
  // The negative limit is one larger so that -2147483648 can be read. Testing after each digit
  // stops long before the 64-bit magnitude could overflow.
  const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
  for (; i < n; ++i) {
    if (!is_digit(buffer[i])) return false;
    magnitude = magnitude * 10 + (buffer[i] - '0');
    if (magnitude > limit) return false;
  }
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

// Real syntax: [sign] digits [. digits] [exponent], the exponent being E or D (either case) with
// an optionally signed integer, or a sign followed by digits. No implied decimals.
bool read_real(std::string_view field, double& value) {
  if (field.size() > max_text_width) return false;
  char buffer[max_text_width];
  const std::size_t n = squeeze(field, buffer);
  if (n == 0) {
    value = 0.0;
    return true;
  }
  // Rebuilt in the form strtod reads, so that it does the correctly rounded conversion.
  char normal[max_text_width + 2];
  // The two extra characters are for the terminator and for an exponent letter the input may omit:
  // "2-3" is rebuilt as 2e-3, and "1.5D3" as 1.5e3.
  std::size_t out = 0;
  std::size_t i = 0;
  if (buffer[i] == '+' || buffer[i] == '-') normal[out++] = buffer[i++];
  std::size_t digits = 0;
  bool point = false;
  for (; i < n; ++i) {
    const char c = buffer[i];
    if (is_digit(c)) {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    normal[out++] = c;
  }
  // At least one digit is required before the exponent, on either side of the point, so "5." and
  // ".5" pass while "." and "E3" fail.
  if (digits == 0) return false;
  if (i < n) {
    const char c = buffer[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
      ++i;
    } else if (c != '+' && c != '-') {
      return false;
    }
    normal[out++] = 'e';
    if (i < n && (buffer[i] == '+' || buffer[i] == '-')) normal[out++] = buffer[i++];
    if (i == n) return false;
    for (; i < n; ++i) {
      if (!is_digit(buffer[i])) return false;
      normal[out++] = buffer[i];
    }
  }
  normal[out] = '\0';
  char* end = nullptr;
  const double v = std::strtod(normal, &end);
  // The whole rebuilt text must be consumed. Overflow such as 1E999 gives infinity and is refused,
  // while a value too small to represent is accepted as whatever strtod returns.
  if (end != normal + out || std::isinf(v)) return false;
  value = v;
  return true;
}

}  // namespace

void numrd_(int& ifail, int kind, int first, int last, std::int32_t& ivalue, double& dvalue,
            std::string_view line) {
  ifail = 0;
  // Kind 0 reads an integer and 1 a real; with another kind, ifail stays 0 and neither value is
  // touched.
  if (kind != 0 && kind != 1) return;
  const int width = last - first + 1;
  if (first < 1 || width < 1 || width > static_cast<int>(max_range_width) ||
      last > static_cast<int>(line.size())) {
    ifail = 1;
    return;
  }
  // Columns are 1-based and inclusive: first 3 and last 5 take three characters from offset 2.
  const std::string_view field =
      line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(width));
  const bool ok = kind == 0 ? read_integer(field, ivalue) : read_real(field, dvalue);
  if (!ok) ifail = 1;
}

// Unlike intrd_, which reads a blank field as 0, this one refuses it.
void intread_(int& ifail, std::string_view text, std::int32_t& value) {
  ifail = (is_blank(text) || !read_integer(text, value)) ? 1 : 0;
}

void intrd_(int& ifail, std::string_view text, std::int32_t& value) {
  ifail = read_integer(text, value) ? 0 : 1;
}

void drealrd_(int& ifail, std::string_view text, double& value) {
  ifail = read_real(text, value) ? 0 : 1;
}

// Reads "first:second" from columns n + 1 to m. For "12:34" with n = 0 and m = 5, the colon is at
// 3, so columns 1..2 give 12 and 4..5 give 34.
void getnum_(int& ifail, std::string_view line, int& n, int m, std::int32_t& first,
             std::int32_t& second) {
  ifail = 1;
  if (m > static_cast<int>(line.size())) m = static_cast<int>(line.size());
  int colon = 0;
  for (int j = n + 1; j <= m; ++j) {
    if (j >= 1 && line[static_cast<std::size_t>(j - 1)] == ':') {
      colon = j;
      break;
    }
  }
  if (colon == 0) return;
  double unused = 0.0;
  int fail = 0;
  numrd_(fail, 0, n + 1, colon - 1, first, unused, line);
  if (fail != 0) return;
  // From here n stays on the colon and first stays set, even if the second number is absent or
  // unreadable and ifail ends as 1.
  n = colon;
  if (m - n <= 0) return;
  numrd_(fail, 0, n + 1, m, second, unused, line);
  ifail = fail;
}

void writint_(std::span<char> text, std::int32_t value) {
  char digits[16];
  const std::size_t n =
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  // A number that does not fit fills the field with asterisks rather than being cut; otherwise it
  // is left-justified and blank-padded. In five characters 123 is followed by two blanks, in two
  // it becomes "**".
  if (n > text.size()) {
    std::memset(text.data(), '*', text.size());
    return;
  }
  std::memcpy(text.data(), digits, n);
  std::memset(text.data() + n, ' ', text.size() - n);
}

}  // namespace kald
