/*
 * Splits control-file lines into items, converts items to numbers and turns failures into a
 * message plus a false result. Section readers fetch a line into the shared `kalddata.cline`,
 * build a `LineItems` over it and pick items by number. The items are views, so they must be used
 * before the next line is fetched.
 */
#include "section_lines.h"

#include "fixed_text.h"
#include "kalddata.h"
#include "number_io.h"
#include "text_utilities.h"

namespace kald {

// Stores offset and length per item: "a, 12" gives (0, 1) and (3, 2). Adjacent separators never
// produce an empty item.
LineItems::LineItems(std::string_view line) : line_(line) {
  const std::size_t n = len_trim(line);
  std::size_t i = 0;
  while (i < n) {
    while (i < n && is_word_separator(line[i])) ++i;
    if (i >= n) break;
    const std::size_t start = i;
    while (i < n && !is_word_separator(line[i])) ++i;
    spans_.emplace_back(start, i - start);
  }
}

std::string_view LineItems::operator[](int k) const {
  if (k < 1 || k > count()) return {};
  const auto& [start, length] = spans_[static_cast<std::size_t>(k - 1)];
  return line_.substr(start, length);
}

bool read_int_item(std::string_view item, std::int32_t& value) {
  int bad = 0;
  intrd_(bad, item, value);
  return bad == 0;
}

bool read_real_item(std::string_view item, double& value) {
  int bad = 0;
  drealrd_(bad, item, value);
  return bad == 0;
}

bool next_line(ControlFile& file) {
  std::int32_t ifail = 0;
  read_next_line(ifail, file, kalddata.cline.span());
  return ifail == 0;
}

bool next_lower_line(ControlFile& file) {
  if (!next_line(file)) return false;
  kalddata.cline.to_lower();
  return true;
}

bool has_items(const LineItems& items, int n, const ControlFile& file) {
  if (items.count() >= n) return true;
  insufficient_entries(file);
  return false;
}

bool int_item(const LineItems& items, int k, std::int32_t& value, const ControlFile& file) {
  if (!has_items(items, k, file)) return false;
  // The right side runs only when the conversion fails; it sets the message and makes the result
  // false.
  return read_int_item(items[k], value) || refuse(file);
}

bool real_item(const LineItems& items, int k, double& value, const ControlFile& file) {
  if (!has_items(items, k, file)) return false;
  return read_real_item(items[k], value) || refuse(file);
}

bool refuse(const ControlFile& file) {
  illegal_entry(file);
  return false;
}

bool refuse_with(std::string_view text) {
  set_errmsg(text);
  return false;
}

bool refuse_at_line(const ControlFile& file, std::string_view before, std::string_view after) {
  line_message(file, before, after);
  return false;
}

}  // namespace kald
