/*
 * Assembles the whole line in a string and sends it with one fwrite; a null stream gets nothing.
 */
#include "summary_line.h"

#include <string>

#include "c_format.h"

void fprintline(FILE* stream, const char* label, double value, long width, const char* format,
                char fill, long int_width, long extra_lines) {
  if (stream == nullptr) return;
  const std::string text = c_format<double>(c_runtime(format), value);
  const std::size_t point = text.find('.');
  const long before = static_cast<long>(point == std::string::npos ? text.size() : point);
  // With int_width 6, "12.50" has 2 characters before its point and gets 4 blanks of padding plus
  // the fixed one. A longer integer part shifts the point right.
  const long pad = int_width > before ? int_width - before : 0;
  const std::string head = label;
  std::string line = head + ' ';
  const long fill_count = width - static_cast<long>(head.size()) - 1;
  if (fill_count > 0) line.append(static_cast<std::size_t>(fill_count), fill);
  line.append(static_cast<std::size_t>(pad + 1), ' ');
  line += text;
  line.append(static_cast<std::size_t>(extra_lines > 0 ? extra_lines + 1 : 1), '\n');
  std::fwrite(line.data(), 1, line.size(), stream);
}
