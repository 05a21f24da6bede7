// The run clock of the run management and the close and delete routines that retry, for files in
// working directories that other processes may hold open for a moment.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "fixed_text.h"

namespace kald {

// Shared block `runtime`: the clock's reference time.
struct RuntimeBlock {
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t year = 0;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  float seconds = 0.0f;
};
inline RuntimeBlock runtime;

// Shared block `newtime`: the time of day of the last clock reading as "hh:mm:ss.ss" (seconds in
// five columns, so "00:00: 1.25").
inline FixedText<11> newtime;

// Shared block `waitint`: the polling interval of the file-based run management in hundredths
// of a second.
inline std::int32_t waitint = 0;

// Reads the clock into `newtime`; with `set_reference` non-zero the reading becomes the reference,
// otherwise `seconds` receives the whole seconds since the reference.
void getsecs_(std::int32_t& seconds, int set_reference);

// Closes `unit`, up to 21 times waiting `waitint` between attempts (message 124 naming `name`
// after the last). Any mode but 2 first returns at once when the unit is not open.
void closefile_(int& ifail, int unit, int mode, std::string_view name, std::span<char> cline);

// Deletes `name`, up to 11 attempts (message 125 after the last). A negative unit deletes the
// file only when it exists; below -1000 one removal and one wait, without checking.
void delfile_(int& ifail, int unit, std::string_view name, std::span<char> cline);

}  // namespace kald
