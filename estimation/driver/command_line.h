// The command line of the estimation program: the control-file name, the restart and control
// switches, the title of /t, and the start of the run manager with the transport switch.
#pragma once

#include <cstdint>
#include <span>

#include "fixed_text.h"

namespace kald {

using CommandText = FixedText<256>;

// Joins the first ten process arguments (each cut to 150 characters, its trailing blanks
// dropped, followed by one blank) into `command`; the argument after "/t" or "/T" is put back in
// double quotes. The text is cut at 256 characters.
void get_command_line_(std::span<const char* const> arguments, CommandText& command);

// What the parse gives the entry.
struct CommandLine {
  std::int32_t result = 0;  // 0 success, 1 show the usage text, 2 a message has been written
  CommandText control_file;
  std::int32_t restart = 0;  // 0 none, 1 /r, 2 /j, 3 /s, 4 /d, 5 /i, 6 /ii
  std::int32_t p1 = 0;
  std::int32_t fswitch = 0;
  std::int32_t svstart = 0;
  std::int32_t po = 0;
  CommandText title;
};

// Parses `command` (which is changed). Sets `qorlastloc` and starts the run manager through
// `qorinit_`. Ends the process (status 1) when neither /h nor /m is given, with a stop text when
// both are, and with "Missing host:port" or "Missing directory" when the transport has no word.
// `line.p1` is left as the caller set it unless /p1 is present.
void parse_command_line_(CommandText& command, CommandLine& line);

}  // namespace kald
