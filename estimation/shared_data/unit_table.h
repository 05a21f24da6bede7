// The unit table: each unit number of the estimation programs (the fixed units of `kalddata`, and
// the free units that readers pick) names one open file. A text unit is a sequential file of
// lines; a stream unit a file of bytes. Writing a line where earlier lines follow (after
// moving back or after reading) makes it the last line of the file, as a sequential file ends at
// its last write. Operations return 0 for success and 1 for failure unless stated otherwise.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "edit_format.h"

namespace kald {

enum class FileForm { text, stream };

// read: an existing file, from its start (also written to when the file allows it);
// write: a new file, or an existing one emptied; append: an existing file, at its end.
enum class FileAction { read, write, append };

// Result of a read: a line or bytes came, the file ended, or the read failed.
enum class ReadStatus { ok, end, error };

class UnitTable {
 public:
  UnitTable() = default;
  UnitTable(const UnitTable&) = delete;
  UnitTable& operator=(const UnitTable&) = delete;
  UnitTable(UnitTable&& other) noexcept;
  UnitTable& operator=(UnitTable&& other) noexcept;  // closes this table's files first
  ~UnitTable();                                      // closes every open file

  // Opens `name` (trailing blanks ignored) on `unit`; a file already open on the unit is closed
  // first. Fails when the file cannot be opened; the unit is then closed.
  [[nodiscard]] int open(int unit, std::string_view name, FileAction action,
                         FileForm form = FileForm::text);
  bool is_open(int unit) const;
  // First unit in first..last that is not open; -1 when all are.
  int free_unit(int first, int last) const;
  // Name the unit was opened with (empty when it is closed).
  std::string_view name(int unit) const;
  FileForm form(int unit) const;

  // Ends an open line, then closes the file (removing it when `remove_file`). Closing a unit
  // that is not open succeeds; a failed removal or a failed final write is 1.
  int close(int unit, bool remove_file = false);
  void close_all();

  // Text units. write_line ends the line; write_open leaves it open so that the next write
  // continues it.
  [[nodiscard]] int write_line(int unit, std::string_view text);
  [[nodiscard]] int write_open(int unit, std::string_view text);
  // The lines of an edit-code write (see edit_format.h); `last` open leaves the last line open.
  [[nodiscard]] int write_layout(int unit, std::string_view layout, EditValues values,
                                 LineEnd last = LineEnd::end);
  [[nodiscard]] int write_layout(int unit, std::string_view layout,
                                 std::initializer_list<EditValue> values = {},
                                 LineEnd last = LineEnd::end);
  // Reads the next line, without its '\n'; an open line is ended first.
  [[nodiscard]] ReadStatus read_line(int unit, std::string& line);

  // Moves a text unit back to the start of the line before its position (an open line is ended
  // first and counts as that line). Fails when the unit is not open, is a stream, or stands at
  // the start of the file.
  [[nodiscard]] int backspace(int unit);
  // Back to the start of the file.
  [[nodiscard]] int rewind(int unit);

  // Stream units: bytes written or read at the current position.
  [[nodiscard]] int write_bytes(int unit, const void* data, std::size_t size);
  [[nodiscard]] ReadStatus read_bytes(int unit, void* data, std::size_t size);

  // Pushes written data to the file, for files that other processes read while the unit stays
  // open.
  [[nodiscard]] int flush(int unit);

 private:
  struct OpenFile {
    std::FILE* file = nullptr;
    std::string name;
    FileForm form = FileForm::text;
    bool line_open = false;      // a write left the last line open
    bool may_have_tail = false;  // lines may follow the position (after a read or a move back)
    bool at_end = false;         // the last read met the end of the file
  };

  OpenFile* find(int unit);
  const OpenFile* find(int unit) const;
  static int end_open_line(OpenFile& f);
  static int cut_tail(OpenFile& f);
  static int close_file(OpenFile& f, bool remove_file);

  std::map<int, OpenFile> units_;
};

// The one table of the program's open files: the unit numbers of `kalddata` name files in it.
// Like `kalddata` it lives for the whole process; tests reset it with close_all().
UnitTable& kald_units();

}  // namespace kald
