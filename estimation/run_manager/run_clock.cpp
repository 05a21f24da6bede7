/*
 * Measures elapsed time against a stored reference, and closes or deletes files with repeated
 * tries. The reference and the polling interval are shared variables, so a reading that sets the
 * reference must come before elapsed seconds mean anything. Deletion checks itself by trying to
 * open the file again, and uses the closing routine when that succeeds.
 */
#include "run_clock.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "dates_and_waiting.h"
#include "numbered_messages.h"
#include "unit_table.h"

namespace kald {

namespace {

constexpr int close_attempts = 21;
constexpr int delete_attempts = 11;

bool file_exists(const std::string& name) {
  std::error_code ignored;
  return std::filesystem::exists(name, ignored);
}

}  // namespace

void getsecs_(std::int32_t& seconds, int set_reference) {
  const kald_clock::calendar_reading now = kald_clock_in_use().local_time();
  const float now_seconds = static_cast<float>(now.seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%5.2f", now.hour % 100, now.minute % 100,
                static_cast<double>(now_seconds));
  newtime = text;
  if (set_reference != 0) {
    runtime = {now.month, now.day, now.year, now.hour, now.minute, now_seconds};
    return;
  }
  const int days = numdays_(runtime.day, runtime.month, runtime.year, now.day, now.month, now.year);
  // Hours and minutes may give negative parts that the day count makes up for: from 23:59:50 to
  // 00:00:10 the next day this is 86400 - 82800 - 3540 = 60, and adding 10 - 50 leaves 20 seconds.
  const std::int32_t whole =
      days * 86400 + (now.hour - runtime.hour) * 3600 + (now.minute - runtime.minute) * 60;
  seconds = static_cast<std::int32_t>(static_cast<float>(whole) + now_seconds - runtime.seconds);
}

void closefile_(int& ifail, int unit, int mode, std::string_view name, std::span<char> cline) {
  ifail = 0;
  UnitTable& units = kald_units();
  if (mode != 2 && !units.is_open(unit)) return;
  for (int attempt = 1; attempt <= close_attempts; ++attempt) {
    if (units.close(unit) == 0) return;
    if (attempt < close_attempts) kaldwait_(waitint);
  }
  stperr_(124, 1, trim_right(name), 0, "", cline);
  ifail = 1;
}

void delfile_(int& ifail, int unit, std::string_view name, std::span<char> cline) {
  ifail = 0;
  const std::string file(trim_right(name));
  if (unit < -1000) {
    std::remove(file.c_str());
    kaldwait_(waitint);
    return;
  }
  if (unit < 0) {
    if (!file_exists(file)) return;
    unit = -unit;
  }
  UnitTable& units = kald_units();
  for (int attempt = 1; attempt <= delete_attempts; ++attempt) {
    std::remove(file.c_str());
    kaldwait_(waitint);
    // A failed open is taken to mean that the file is gone; a successful one means it is still
    // there, so the unit is closed and the removal tried again.
    if (units.open(unit, file, FileAction::read) != 0) return;
    kaldwait_(waitint);
    closefile_(ifail, unit, 2, file, cline);
    if (ifail != 0) return;
  }
  stperr_(125, 1, file, 0, "", cline);
  ifail = 1;
}

}  // namespace kald
