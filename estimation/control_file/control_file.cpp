/*
 * Turns the control file into a stream of usable lines: read_line fetches and counts physical
 * lines, skipline_ trims a line or rejects it, and read_next_line and find_header_ loop over the
 * two until a wanted line is in the caller's buffer. The line counter of the object feeds the
 * messages, which go to the shared `kalddata.errmsg`. Opening a file does not set the name shown
 * in those messages, so set_quoted_name has to be called as well.
 */
#include "control_file.h"

#include <algorithm>
#include <string>

#include "build_variant.h"
#include "kalddata.h"
#include "text_utilities.h"

namespace kald {

ControlFile::~ControlFile() { close(); }

bool ControlFile::open(std::string_view name) {
  close();
  const std::string path(trim_right(name));
  if (path.empty()) return false;
  file_ = std::fopen(path.c_str(), "r");
  iline_ = 0;
  path_ = path;
  total_lines_ = -1;
  return file_ != nullptr;
}

std::int64_t ControlFile::lines_left() {
  if (total_lines_ < 0) {
    total_lines_ = 0;
    // A second handle does the counting, so the read position of `file_` stays where it is. If it
    // cannot be opened the total stays 0 and no lines are reported as left.
    if (std::FILE* f = std::fopen(path_.c_str(), "r")) {
      int c = 0;
      int last = '\n';
      while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') ++total_lines_;
        last = c;
      }
      // A last line without a newline counts too, while an empty file, where `last` keeps its
      // initial newline, stays at 0.
      if (last != '\n') ++total_lines_;
      std::fclose(f);
    }
  }
  return std::max<std::int64_t>(0, total_lines_ - iline_);
}

void ControlFile::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

ReadStatus ControlFile::read_line(std::span<char> line) {
  if (file_ == nullptr) return ReadStatus::error;
  buffer_.clear();
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    // One character beyond the width is kept. With a width of 2000, a line of 2000 characters plus
    // a carriage return gives 2001 and is cut back to 2000; a shorter line still ends in its
    // carriage return, which is then removed.
    if (buffer_.size() < line.size() + 1) buffer_.push_back(static_cast<char>(c));
  }
  if (c == EOF) {
    if (std::ferror(file_)) return ReadStatus::error;
    // Text without a final newline is still delivered as a line; the end is reported by the
    // following call.
    if (!any) return ReadStatus::end;
  }
  if (buffer_.size() > line.size())
    buffer_.resize(line.size());
  else if (!buffer_.empty() && buffer_.back() == '\r')
    buffer_.pop_back();
  ++iline_;
  assign_text(line, buffer_);
  return ReadStatus::ok;
}

void ControlFile::set_quoted_name(std::string_view name) {
  FixedText<260> quoted;
  addquote_(name, quoted.span());
  afile_ = quoted.str();
}

bool skipline_(std::span<char> line) {
  const std::string_view view(line.data(), line.size());
  std::size_t first = 0;
  while (first < view.size() && view[first] == ' ') ++first;
  if (first == view.size()) return true;
  // The MPI build keeps lines as they stand and knows only whole comment lines.
  if (is_mpi_build()) return line[0] == '#';
  if (first > 0) {
    std::copy(line.begin() + static_cast<std::ptrdiff_t>(first), line.end(), line.begin());
    std::fill(line.end() - static_cast<std::ptrdiff_t>(first), line.end(), ' ');
  }
  if (line[0] == '#') return true;
  if (line.size() >= 2 && line[0] == '+' && line[1] == '+') return true;

  const std::size_t n = len_trim(view);
  bool in_single = false;
  bool in_double = false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = line[i];
    if (c == '\'') in_single = !in_single;
    if (c == '"') in_double = !in_double;
    // In `a#b "c #d" 3 # note` only the last "#" opens a comment: the first follows a letter and
    // the second stands inside quotes.
    if (c == '#' && i > 0 && (line[i - 1] == ' ' || line[i - 1] == '\t') && !in_single &&
        !in_double) {
      std::fill(line.begin() + static_cast<std::ptrdiff_t>(i), line.end(), ' ');
      return len_trim(view) == 0;
    }
  }
  return false;
}

void set_errmsg(std::string_view text) { kalddata.errmsg = text; }

void line_message(const ControlFile& file, std::string_view before, std::string_view after) {
  std::string text(before);
  text += std::to_string(file.line_number());
  text += " of file ";
  text += file.quoted_name();
  text += after;
  set_errmsg(text);
}

void insufficient_entries(const ControlFile& file) {
  line_message(file, "Insufficient entries on line ", ".");
}

void unexpected_end(const ControlFile& file) {
  set_errmsg("Unexpected end encountered to file " + file.quoted_name() + ".");
}

void illegal_entry(const ControlFile& file) {
  line_message(file, "Illegal entry on line ", ". Check with TIRSOK.");
}

void read_next_line(std::int32_t& ifail, ControlFile& file, std::span<char> cline) {
  ifail = 0;
  for (;;) {
    const ReadStatus status = file.read_line(cline);
    if (status == ReadStatus::end) {
      unexpected_end(file);
      ifail = 1;
      return;
    }
    if (status == ReadStatus::error) {
      // A line that could not be read has not been counted, so the failing one is the counter plus
      // 1.
      set_errmsg("Error reading line " + std::to_string(file.line_number() + 1) +
                 " of KALD control file " + file.quoted_name() + ".");
      ifail = 1;
      return;
    }
    if (!skipline_(cline)) return;
  }
}

void find_header_(std::int32_t& ifail, ControlFile& file, std::string_view header,
                  std::span<char> cline) {
  ifail = 0;
  // "* control data" has 14 characters and is searched for in full. The line is lowered before the
  // search, so the header must be passed in lower case.
  const std::string_view key = header.substr(0, std::min<std::size_t>(15, header.size()));
  for (;;) {
    if (file.read_line(cline) != ReadStatus::ok) break;
    if (skipline_(cline)) continue;
    lowcas_(cline);
    const std::string_view view(cline.data(), cline.size());
    if (trim_right(view) == "* regularization") assign_text(cline, "* regularisation");
    if (view.find(key) != std::string_view::npos) return;
  }
  std::string name(header);
  if (name.starts_with("* ")) name.erase(0, 2);
  set_errmsg("Cannot find \"" + name + "\" section header in KALD control file " +
             file.quoted_name() + ".");
  ifail = 1;
}

}  // namespace kald
