#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "control_file.h"

// The lines of the control-file sections read after the control data: their items as the line
// splitter counts them (separators blank, tab and comma) and the reading of whole items as
// numbers, with the frame's messages. The helpers return false with `kalddata.errmsg` set.

namespace kald {

class LineItems {
 public:
  explicit LineItems(std::string_view line);

  int count() const { return static_cast<int>(spans_.size()); }
  // Item k, 1-based; empty outside 1..count().
  std::string_view operator[](int k) const;
  // Where item k starts in the line, for k in 1..count().
  std::size_t start(int k) const { return spans_[static_cast<std::size_t>(k - 1)].first; }

 private:
  std::string_view line_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
};

bool read_int_item(std::string_view item, std::int32_t& value);
bool read_real_item(std::string_view item, double& value);

// The next line that is not passed over into `kalddata.cline`, as in the file or in lower case.
bool next_line(ControlFile& file);
bool next_lower_line(ControlFile& file);

// Insufficient entries unless `items` has at least n items.
bool has_items(const LineItems& items, int n, const ControlFile& file);
// Item k read into `value`; insufficient entries when the line has fewer than k items, the
// illegal-entry message when the item does not read.
bool int_item(const LineItems& items, int k, std::int32_t& value, const ControlFile& file);
bool real_item(const LineItems& items, int k, double& value, const ControlFile& file);

// The illegal-entry message; always false, for `return refuse(file);`.
bool refuse(const ControlFile& file);
// `set_errmsg(text)`; always false.
bool refuse_with(std::string_view text);
// `line_message(file, before, after)`; always false.
bool refuse_at_line(const ControlFile& file, std::string_view before, std::string_view after);

}  // namespace kald
