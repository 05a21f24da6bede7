/*
 * Finds name=value variables on a control-file line, converts their values and cuts the
 * assignments out, so that the remaining items can be read by position. read_mrun_var_ and
 * read_stophours_ work on a line passed by the caller, while get_absparmax_ and read_zerosenval
 * work on `kalddata.cline` and store their results in `kalddata`. They edit a copy and write it
 * back after parsing, so a value that cannot be read leaves the caller's line as it was. The last
 * two search for lower-case names and need a line that has been lowered.
 */
#include "control_keywords.h"

#include <cmath>
#include <string>

#include "kalddata.h"

namespace kald {

namespace {

std::string lower_copy(std::string_view text) {
  std::string copy(text);
  for (char& c : copy) c = lower_char(c);
  return copy;
}

// Returns the text's size when nothing but blanks is left, so callers compare with the size before
// they index. Tabs are not skipped.
std::size_t skip_blanks(const std::string& text, std::size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos;
}

std::size_t end_of_word(const std::string& text, std::size_t pos) {
  while (pos < text.size() && text[pos] != ' ') ++pos;
  return pos;
}

void fail(std::int32_t& ifail, const ControlFile& file, std::string_view before,
          std::string_view after) {
  line_message(file, before, after);
  ifail = 1;
}

}  // namespace

bool round_to_int(double value, std::int32_t& result) {
  const double rounded = std::round(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return false;
  result = static_cast<std::int32_t>(rounded);
  return true;
}

void read_mrun_var_(std::int32_t& ifail, double& value, std::string_view name_lower,
                    std::string_view name_upper, const ControlFile& file, std::span<char> cline,
                    KeywordKind kind, std::span<char> file_name) {
  ifail = 0;
  const std::string line(cline.data(), cline.size());
  // Lowering goes character by character and keeps the length, so a position found in `copy` is
  // valid in `line`, which still has the original case.
  std::string copy = lower_copy(line);
  if (kind == KeywordKind::file_name) assign_text(file_name, "");
  const std::string name(trim_right(name_lower));
  const std::string upper(trim_right(name_upper));
  const std::string cannot_read = "Cannot read value of " + upper + " variable on line ";

  const std::size_t at = copy.find(name);
  // An empty name would be found at position 0, so it is treated as absent.
  if (name.empty() || at == std::string::npos) {
    assign_text(cline, copy);
    return;
  }
  std::size_t pos = skip_blanks(line, at + name.size());
  if (pos >= line.size() || line[pos] != '=') return fail(ifail, file, cannot_read, ".");
  pos = skip_blanks(line, pos + 1);
  std::size_t value_end = end_of_word(line, pos);
  if (value_end == pos) return fail(ifail, file, cannot_read, ".");

  if (kind == KeywordKind::number) {
    const std::string_view text = std::string_view(line).substr(pos, value_end - pos);
    int bad = 0;
    drealrd1_(bad, text, value, 25);
    if (bad != 0) return fail(ifail, file, cannot_read, ".");
  } else {
    std::string_view stored;
    const char quote = line[pos];
    if (quote == '\'' || quote == '"') {
      const std::size_t close = line.find(quote, pos + 1);
      // The distance includes the opening quote, so a quoted name can hold at most 254 characters.
      // An unquoted name ends at the first blank, which is why names with blanks need quotes.
      if (close == std::string::npos || close - pos > 255) {
        return fail(ifail, file, "Cannot read " + upper + " filename on line ", ".");
      }
      stored = std::string_view(line).substr(pos + 1, close - pos - 1);
      // Moves past the closing quote, so that the removal below takes the quotes along with the
      // name.
      value_end = close + 1;
    } else {
      stored = std::string_view(line).substr(pos, value_end - pos);
    }
    if (is_blank(stored)) {
      return fail(ifail, file, "Cannot read " + upper + " filename on line ", ".");
    }
    assign_text(file_name, stored);
  }

  // With the name "xyz", the line "a xyz = 12 b" gives `at` 2 and `value_end` 10, and "a  b"
  // remains. The search that follows can then only meet a second occurrence.
  copy.erase(at, value_end - at);
  if (copy.find(name) != std::string::npos) {
    return fail(ifail, file, upper + " variable appears twice on line ", ".");
  }
  assign_text(cline, copy);
}

void read_stophours_(std::int32_t& ifail, const ControlFile& file, std::int32_t kind, double& value,
                     std::span<char> cline) {
  ifail = 0;
  const std::string upper = kind == 1 ? "HARDSTOPHOURS" : "SOFTSTOPHOURS";
  const std::string name = lower_copy(upper);
  std::string line(cline.data(), cline.size());
  // The name counts only within the first 1000 columns, for both searches.
  const auto find_name = [&name](std::string_view text) {
    return lower_copy(text.substr(0, 1000)).find(name);
  };
  const std::string cannot_read = "Cannot read value of " + upper + " variable from line ";

  const std::size_t at = find_name(line);
  if (at == std::string::npos) {
    value = not_supplied;
    return;
  }
  const std::size_t start = skip_blanks(line, at + name.size());
  // The window opens where "=" is expected, and `first` and `last` are offsets within it, to which
  // `start` is added again for the removal.
  const std::string window = line.substr(std::min(start, line.size()), 25);
  if (window.empty() || window[0] != '=') return fail(ifail, file, cannot_read, ".");
  const std::size_t first = skip_blanks(window, 1);
  const std::size_t last = end_of_word(window, first);
  if (first == last) return fail(ifail, file, cannot_read, ".");
  int bad = 0;
  drealrd_(bad, std::string_view(window).substr(first, last - first), value);
  if (bad != 0) return fail(ifail, file, cannot_read, ".");
  // Accepted hours are positive, so they cannot be confused with the negative `not_supplied`
  // value.
  if (value <= 0.0) return fail(ifail, file, upper + " must be greater than zero at line ", ".");

  // For "HARDSTOPHOURS = 12.5" at column 0, `start` is 14 and `last` is 6, so the 20 characters of
  // the assignment are removed.
  line.erase(at, start + last - at);
  if (find_name(line) != std::string::npos) {
    return fail(ifail, file, upper + " variable appears twice on line ", ".");
  }
  assign_text(cline, line);
}

void get_absparmax_(std::int32_t& ifail, const ControlFile& file) {
  ifail = 0;
  // Every index starts at `unset_limit`, which must lie below any accepted limit: the test for a
  // repeated index takes a larger value to mean that the index was already set.
  kalddata.absparmax.fill(unset_limit);
  std::string line(kalddata.cline.view());
  const std::string_view incorrect = "Incorrect specification of ABSPARMAX data line ";

  for (std::size_t at = line.find("absparmax"); at != std::string::npos;
       at = line.find("absparmax")) {
    // Each pass erases its assignment piece by piece at the same position `at`. "absparmax(2) = 5
    // x" shrinks to "(2) = 5 x", then " = 5 x", then "5 x", and ends as " x" with limit 5 stored
    // under index 2. The next search then finds the next assignment, and the loop ends when none
    // is left.
    line.erase(at, skip_blanks(line, at + 9) - at);
    const std::size_t close = line.find(')', at);
    if (at >= line.size() || line[at] != '(' || close == std::string::npos || close == at + 1) {
      return fail(ifail, file, incorrect, ".");
    }
    std::int32_t index = 0;
    int bad = 0;
    intrd1_(bad, std::string_view(line).substr(at + 1, close - at - 1), index, 20);
    // The reader sees only 20 characters, so a longer index is refused rather than read from its
    // first part; the value below is held to the same width.
    if (bad != 0 || close - at - 1 > 20) return fail(ifail, file, incorrect, ".");
    // Must come before the array is touched, since the index is taken straight from the file.
    if (index < 1 || index > 10) {
      return fail(ifail, file, "ABSPARMAX index out of range at line ", ".");
    }
    if (kalddata.absparmax(index) > unset_limit) {
      return fail(ifail, file, "ABSPARMAX index referenced twice at line ", ".");
    }
    line.erase(at, close + 1 - at);
    const std::size_t equals = skip_blanks(line, at);
    if (equals >= line.size() || line[equals] != '=') return fail(ifail, file, incorrect, ".");
    line.erase(at, skip_blanks(line, equals + 1) - at);
    const std::size_t value_end = end_of_word(line, at);
    const std::string_view cannot_read = "Cannot read value of ABSPARMAX variable at line ";
    if (value_end == at || value_end - at > 20) return fail(ifail, file, cannot_read, ".");
    double limit = 0.0;
    drealrd1_(bad, std::string_view(line).substr(at, value_end - at), limit, 20);
    if (bad != 0) return fail(ifail, file, cannot_read, ".");
    if (limit <= 0.0) return fail(ifail, file, "ABSPARMAX variable negative at line ", ".");
    kalddata.absparmax(index) = limit;
    line.erase(at, value_end - at);
  }
  kalddata.cline = line;
}

void read_zerosenval(std::int32_t& ifail, const ControlFile& file) {
  ifail = 0;
  std::string line(kalddata.cline.view());
  const std::size_t at = line.find("zerosenval");
  if (at == std::string::npos) {
    // Only the indicator is reset here; `zerosenval` keeps its former content and has meaning only
    // when the indicator is 1.
    kalddata.izerosenval = 0;
    return;
  }
  const std::string_view error_reading = "Error reading value for ZEROSENVAL variable from line ";
  const std::size_t window_start = at + 10;
  // The "=" and the value are looked for only in the 40 characters after the 10-letter name.
  const std::size_t window_end = std::min(line.size(), window_start + 40);
  std::size_t pos = window_start;
  while (pos < window_end && line[pos] == ' ') ++pos;
  if (pos >= window_end || line[pos] != '=') return fail(ifail, file, error_reading, ".");
  ++pos;
  while (pos < window_end && line[pos] == ' ') ++pos;
  std::size_t value_end = pos;
  while (value_end < window_end && line[value_end] != ' ' && line[value_end] != '\t') ++value_end;
  if (value_end == pos) return fail(ifail, file, error_reading, ".");
  double value = 0.0;
  int bad = 0;
  drealrd_(bad, std::string_view(line).substr(pos, value_end - pos), value);
  if (bad != 0) return fail(ifail, file, error_reading, ".");
  if (std::fabs(value) >= 1e30) {
    return fail(ifail, file, "ZEROSENVAL must have an absolute value of less than 1.0E30 at line ",
                ".");
  }
  line.erase(at, value_end - at);
  kalddata.cline = line;
  kalddata.zerosenval = value;
  kalddata.izerosenval = 1;
  // Needs `numcom` and `irefobs` already set, so this reader has to be called after they are
  // known. On this refusal the shortened line and the value have already been stored.
  if (kalddata.numcom == 1 && kalddata.irefobs == 0) {
    set_errmsg(
        "SORVAN cannot be provided with a value for ZEROSENVAL unless it uses multiple model "
        "commands for derivatives calculation or employs observation re-referencing.");
    ifail = 1;
  }
}

}  // namespace kald
