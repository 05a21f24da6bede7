/*
 * Derives a run's case name from its control-file name and appends suffixes to the shared block's
 * text.
 */
#include "case_name.h"

#include <algorithm>
#include <cstddef>

namespace kald {

namespace {
FixedText<100> case_name_text;
}

FixedText<100>& case_block() { return case_name_text; }

std::string case_name_of(std::string_view control_file) {
  const std::string_view name = trim_right(control_file);
  const std::size_t dot = name.rfind('.');
  std::string_view stem = name;
  // For "./run" the last point precedes "/", so the whole name stays; a point past index 99 lies
  // beyond the cut anyway.
  if (dot != std::string_view::npos && !(dot + 1 < name.size() && name[dot + 1] == '/') &&
      dot <= 99) {
    stem = name.substr(0, dot);
  }
  return std::string(stem.substr(0, std::min<std::size_t>(stem.size(), 100)));
}

std::string case_file(std::string_view suffix) {
  return std::string(case_block().trimmed()) + std::string(suffix);
}

}  // namespace kald
