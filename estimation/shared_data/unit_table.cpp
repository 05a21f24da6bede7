#include "unit_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fixed_text.h"

namespace kald {

UnitTable::UnitTable(UnitTable&& other) noexcept : units_(std::move(other.units_)) {
  other.units_.clear();
}

UnitTable& UnitTable::operator=(UnitTable&& other) noexcept {
  if (this != &other) {
    close_all();
    units_ = std::move(other.units_);
    other.units_.clear();
  }
  return *this;
}

UnitTable::~UnitTable() { close_all(); }

UnitTable::OpenFile* UnitTable::find(int unit) {
  const auto it = units_.find(unit);
  return it == units_.end() ? nullptr : &it->second;
}

const UnitTable::OpenFile* UnitTable::find(int unit) const {
  const auto it = units_.find(unit);
  return it == units_.end() ? nullptr : &it->second;
}

int UnitTable::open(int unit, std::string_view name, FileAction action, FileForm form) {
  close(unit);
  const std::string path(trim_right(name));
  if (path.empty()) return 1;
  std::FILE* file = nullptr;
  switch (action) {
    case FileAction::read:
      file = std::fopen(path.c_str(), "r+b");
      if (file == nullptr) file = std::fopen(path.c_str(), "rb");
      break;
    case FileAction::write:
      file = std::fopen(path.c_str(), "w+b");
      break;
    case FileAction::append:
      file = std::fopen(path.c_str(), "r+b");
      if (file != nullptr && std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        file = nullptr;
      }
      break;
  }
  if (file == nullptr) return 1;
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return 1;
  }
  OpenFile& f = units_[unit];
  f.file = file;
  f.name = path;
  f.form = form;
  f.may_have_tail = action == FileAction::read;
  return 0;
}

bool UnitTable::is_open(int unit) const { return find(unit) != nullptr; }

int UnitTable::free_unit(int first, int last) const {
  for (int unit = first; unit <= last; ++unit) {
    if (!is_open(unit)) return unit;
  }
  return -1;
}

std::string_view UnitTable::name(int unit) const {
  const OpenFile* f = find(unit);
  return f == nullptr ? std::string_view() : std::string_view(f->name);
}

FileForm UnitTable::form(int unit) const {
  const OpenFile* f = find(unit);
  return f == nullptr ? FileForm::text : f->form;
}

int UnitTable::end_open_line(OpenFile& f) {
  if (!f.line_open) return 0;
  f.line_open = false;
  return std::fputc('\n', f.file) == EOF ? 1 : 0;
}

// A sequential file ends at its last write: drop whatever follows the position.
int UnitTable::cut_tail(OpenFile& f) {
  if (!f.may_have_tail) return 0;
  if (std::fflush(f.file) != 0) return 1;
  const long position = std::ftell(f.file);
  if (position < 0 || ftruncate(fileno(f.file), position) != 0) return 1;
  if (std::fseek(f.file, position, SEEK_SET) != 0) return 1;
  f.may_have_tail = false;
  f.at_end = false;
  return 0;
}

int UnitTable::close_file(OpenFile& f, bool remove_file) {
  int result = end_open_line(f);
  if (std::fclose(f.file) != 0) result = 1;
  f.file = nullptr;
  if (remove_file && std::remove(f.name.c_str()) != 0) result = 1;
  return result;
}

int UnitTable::close(int unit, bool remove_file) {
  const auto it = units_.find(unit);
  if (it == units_.end()) return 0;
  const int result = close_file(it->second, remove_file);
  units_.erase(it);
  return result;
}

void UnitTable::close_all() {
  for (auto& [unit, f] : units_) close_file(f, false);
  units_.clear();
}

int UnitTable::write_open(int unit, std::string_view text) {
  OpenFile* f = find(unit);
  if (f == nullptr || f->form != FileForm::text) return 1;
  if (!f->line_open && cut_tail(*f) != 0) return 1;
  if (std::fwrite(text.data(), 1, text.size(), f->file) != text.size()) return 1;
  f->line_open = true;
  return 0;
}

int UnitTable::write_line(int unit, std::string_view text) {
  if (write_open(unit, text) != 0) return 1;
  return end_open_line(*find(unit));
}

int UnitTable::write_layout(int unit, std::string_view layout, EditValues values, LineEnd last) {
  const std::vector<std::string> lines = edit_lines(layout, values);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const bool keep_open = k + 1 == lines.size() && last == LineEnd::open;
    if ((keep_open ? write_open(unit, lines[k]) : write_line(unit, lines[k])) != 0) return 1;
  }
  return 0;
}

int UnitTable::write_layout(int unit, std::string_view layout,
                            std::initializer_list<EditValue> values, LineEnd last) {
  return write_layout(unit, layout, EditValues(values.begin(), values.size()), last);
}

ReadStatus UnitTable::read_line(int unit, std::string& line) {
  line.clear();
  OpenFile* f = find(unit);
  if (f == nullptr || f->form != FileForm::text) return ReadStatus::error;
  if (end_open_line(*f) != 0) return ReadStatus::error;
  // Switching from writing to reading needs a positioning call.
  if (!f->may_have_tail) {
    if (std::fseek(f->file, 0, SEEK_CUR) != 0) return ReadStatus::error;
    f->may_have_tail = true;
  }
  // Byte by byte rather than fgets: a NUL byte inside a line must neither cut the line nor join
  // it to the next one.
  bool any = false;
  for (int c = std::getc(f->file); c != EOF; c = std::getc(f->file)) {
    any = true;
    if (c == '\n') return ReadStatus::ok;
    line.push_back(static_cast<char>(c));
  }
  if (std::ferror(f->file)) return ReadStatus::error;
  if (any) return ReadStatus::ok;  // a last line without its '\n'
  f->at_end = true;
  return ReadStatus::end;
}

int UnitTable::backspace(int unit) {
  OpenFile* f = find(unit);
  if (f == nullptr || f->form != FileForm::text) return 1;
  if (end_open_line(*f) != 0 || std::fflush(f->file) != 0) return 1;
  if (f->at_end) {
    // Reading met the end: moving back first undoes that, as before the failed read.
    f->at_end = false;
    return 0;
  }
  long start = std::ftell(f->file);
  if (start <= 0) return 1;
  // Back over the '\n' that ends the line before the position, then to the '\n' before it.
  char block[4096];
  bool skipped_end = false;
  while (start > 0) {
    const long from =
        start > static_cast<long>(sizeof block) ? start - static_cast<long>(sizeof block) : 0;
    const std::size_t count = static_cast<std::size_t>(start - from);
    if (std::fseek(f->file, from, SEEK_SET) != 0 || std::fread(block, 1, count, f->file) != count) {
      return 1;
    }
    std::size_t k = count;
    if (!skipped_end) {
      skipped_end = true;
      if (block[k - 1] == '\n') --k;
    }
    while (k > 0 && block[k - 1] != '\n') --k;
    if (k > 0) {
      start = from + static_cast<long>(k);
      break;
    }
    start = from;
  }
  if (std::fseek(f->file, start, SEEK_SET) != 0) return 1;
  f->may_have_tail = true;
  return 0;
}

int UnitTable::rewind(int unit) {
  OpenFile* f = find(unit);
  if (f == nullptr) return 1;
  if (end_open_line(*f) != 0 || std::fseek(f->file, 0, SEEK_SET) != 0) return 1;
  f->may_have_tail = true;
  f->at_end = false;
  return 0;
}

int UnitTable::write_bytes(int unit, const void* data, std::size_t size) {
  OpenFile* f = find(unit);
  if (f == nullptr || f->form != FileForm::stream) return 1;
  if (f->may_have_tail && std::fseek(f->file, 0, SEEK_CUR) != 0) return 1;
  f->may_have_tail = false;
  return std::fwrite(data, 1, size, f->file) == size ? 0 : 1;
}

ReadStatus UnitTable::read_bytes(int unit, void* data, std::size_t size) {
  OpenFile* f = find(unit);
  if (f == nullptr || f->form != FileForm::stream) return ReadStatus::error;
  if (!f->may_have_tail && std::fseek(f->file, 0, SEEK_CUR) != 0) return ReadStatus::error;
  f->may_have_tail = true;
  const std::size_t got = std::fread(data, 1, size, f->file);
  if (got == size) return ReadStatus::ok;
  return std::ferror(f->file) ? ReadStatus::error : ReadStatus::end;
}

int UnitTable::flush(int unit) {
  OpenFile* f = find(unit);
  if (f == nullptr) return 1;
  return std::fflush(f->file) == 0 ? 0 : 1;
}

UnitTable& kald_units() {
  static UnitTable units;
  return units;
}

}  // namespace kald
