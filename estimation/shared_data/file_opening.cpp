#include "file_opening.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "dates_and_waiting.h"
#include "kalddata.h"
#include "numbered_messages.h"
#include "unit_table.h"

namespace kald {

namespace {

PperrBlock pperr_flags;

bool file_exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec);
}

bool open_and_remove(int unit, const std::string& name, FileForm form) {
  UnitTable& units = kald_units();
  if (units.open(unit, name, FileAction::read, form) != 0) return false;
  return units.close(unit, true) == 0;
}

}  // namespace

PperrBlock& pperr() { return pperr_flags; }

void ffopen_(int& ifail, int unit, std::string_view mode, std::string_view name, int message,
             std::span<char> scratch) {
  ifail = 0;
  pperr_flags.failed = 0;
  const std::string file(is_blank(name) ? flenme().trimmed() : trim_right(name));
  const char letter = mode.empty() ? 'r' : mode.front();
  const FileForm form = unit >= 0 ? FileForm::text : FileForm::stream;
  const int u = unit >= 0 ? unit : -unit;
  UnitTable& units = kald_units();

  const auto open_new = [&] {
    int idel = 0;
    delfile1_(idel, file, scratch);
    if (idel != 0) ifail = 1;  // message 125 stays; the open is still tried
    return units.open(u, file, FileAction::write, form) == 0;
  };

  bool opened = false;
  if (letter == 'w') {
    opened = open_new();
  } else if (letter == 'a' && unit >= 0) {
    opened = units.open(u, file, FileAction::append, form) == 0;
    // Only a missing file is created: an existing one that cannot be appended to is kept.
    if (!opened && pperr_flags.tolerate != 1 && !file_exists(file)) opened = open_new();
  } else {
    // An appended stream starts at the beginning of the file, as a read does.
    opened = units.open(u, file, FileAction::read, form) == 0;
  }
  if (opened) return;

  stperr_(message, 1, file, 0, "", scratch);
  if (pperr_flags.tolerate == 1) {
    pperr_flags.failed = 1;
  } else {
    ifail = 1;
  }
}

void delfile1_(int& ifail, std::string_view name, std::span<char> scratch) {
  ifail = 0;
  const std::string file(trim_right(name));
  if (!file_exists(file)) return;
  const int unit = kalddata.idfl;
  if (open_and_remove(unit, file, FileForm::text)) return;
  if (open_and_remove(unit, file, FileForm::stream)) return;
  std::remove(file.c_str());
  kaldwait_(100);
  if (!file_exists(file)) return;
  flenme() = file;
  stperr_(125, 1, "", 0, "", scratch);
  ifail = 1;
}

}  // namespace kald
