#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "fixed_text.h"
#include "unit_table.h"

// The line layer of the estimation control file: reading its lines (cut to 2000 characters, a
// carriage return at the end dropped), passing over blank and comment lines, finding section
// headers, and the general messages that name a line of the file.

namespace kald {

// The open control file with the counter of physical lines read from it (comment lines
// included); messages name lines by this counter.
class ControlFile {
 public:
  ControlFile() = default;
  ControlFile(const ControlFile&) = delete;
  ControlFile& operator=(const ControlFile&) = delete;
  ~ControlFile();

  // Opens `name` (trailing blanks ignored) for reading; false when it cannot be opened.
  bool open(std::string_view name);
  void close();
  bool is_open() const { return file_ != nullptr; }

  // Reads the next physical line into `line` (blank-padded, cut to its length) and raises the
  // line counter.
  ReadStatus read_line(std::span<char> line);

  std::int32_t line_number() const { return iline_; }
  void set_line_number(std::int32_t n) { iline_ = n; }

  // Physical lines after the last one read; the file's lines are counted on the first call.
  // A count from the file that exceeds it cannot be met, so it is refused before it sizes
  // memory.
  std::int64_t lines_left();
  const std::string& path() const { return path_; }

  // The file name as messages show it: in double quotes when it holds a blank.
  const std::string& quoted_name() const { return afile_; }
  void set_quoted_name(std::string_view name);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::int64_t total_lines_ = -1;
  std::int32_t iline_ = 0;
  std::string afile_;
  std::string buffer_;
};

// Left-adjusts `line`, blanks a comment introduced by a blank or tab and "#" outside quotes, and
// returns true when the line is to be passed over (blank, "#..." or "++...").
bool skipline_(std::span<char> line);

// Reads forward to the first line that holds the header's first 15 characters (all of them when
// shorter); the line, in lower case, is left in `cline`. Comment lines are passed over; a line
// of "* regularization" alone is stored as "* regularisation". At the end of the file: flag 1
// and the "Cannot find ... section header" message.
void find_header_(std::int32_t& ifail, ControlFile& file, std::string_view header,
                  std::span<char> cline);

// Reads lines until one is not passed over, leaving it in `cline` (left-adjusted, comment-free).
// Flag 1 with the read-error or unexpected-end message otherwise.
void read_next_line(std::int32_t& ifail, ControlFile& file, std::span<char> cline);

// Messages that name the current line of the control file; each writes `kalddata.errmsg`.
void insufficient_entries(const ControlFile& file);
// "Unexpected end encountered to file ...": the file ended before a section had its lines.
void unexpected_end(const ControlFile& file);
void illegal_entry(const ControlFile& file);
// `before` + line number + " of file " + file name + `after`, the form of most control-file
// messages ("... at line ", ... "." and the like).
void line_message(const ControlFile& file, std::string_view before, std::string_view after);
void set_errmsg(std::string_view text);

}  // namespace kald
