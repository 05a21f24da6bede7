/*
 * Reads the head of a control file into the global `kalddata`, one line at a time through the
 * shared buffer `kalddata.cline`. `read_kald_data_` stores the switches, then `read_frame` opens
 * the file, checks its first line, reads the control data and hands over to
 * `read_optional_sections`. The helpers return true on success, and only the entry turns that into
 * the 0 or 1 flag. Because the buffer is shared, a step must leave in it the line that the next
 * step tests.
 */
#include "control_file_reader.h"

#include <string>

#include "control_data.h"
#include "kalddata.h"

namespace kald {

namespace {

bool begins(const FixedText<2000>& line, std::string_view start) {
  return line.view().starts_with(start);
}

// The result is false in every case, so a caller can return it directly as its own failure. Call
// it while the refused header is still in `kalddata.cline`, since the message quotes that line.
bool not_yet_supported(const ControlReading& reading) {
  set_errmsg("The \"" + kalddata.cline.str() + "\" section at line " +
             std::to_string(reading.file.line_number()) + " of KALD control file " +
             reading.file.quoted_name() + " is not yet supported.");
  return false;
}

// Lower-casing here is what lets the section tests compare against lower-case literals only.
bool next_lower_line(ControlReading& reading) {
  std::int32_t ifail = 0;
  read_next_line(ifail, reading.file, kalddata.cline.span());
  if (ifail != 0) return false;
  kalddata.cline.to_lower();
  return true;
}

// Sections of other editions: passed over up to the next line that begins with "*".
bool pass_over_section(ControlReading& reading) {
  // The "*" line that ends the section stays in the buffer, so the caller tests it as the next
  // header without reading again.
  for (;;) {
    if (!next_lower_line(reading)) return false;
    if (kalddata.cline[0] == '*') return true;
  }
}

// The optional sections between the control data and the parameter groups header.
bool read_optional_sections(ControlReading& reading) {
  if (!next_lower_line(reading)) return false;
  // `line` is a reference to the shared buffer, so after `pass_over_section` it already shows the
  // new header.
  const FixedText<2000>& line = kalddata.cline;
  for (;;) {
    if (begins(line, "* aut") || begins(line, "* singular") || begins(line, "* lsqr") ||
        begins(line, "* sens")) {
      return not_yet_supported(reading);
    }
    if (begins(line, "* simult")) {
      kalddata.has_simul_section = 1;
    } else if (begins(line, "* rsi")) {
      kalddata.has_rsi_section = 1;
    } else if (begins(line, "* randomi")) {
      kalddata.has_random_section = 1;
    } else {
      break;
    }
    if (!pass_over_section(reading)) return false;
  }
  // This header must match as a whole, unlike the prefix tests around it, and `svda` stays 1 after
  // the refusal.
  if (line == "* svd assist") {
    kalddata.svda = 1;
    return not_yet_supported(reading);
  }
  if (begins(line, "* parameter gro") || begins(line, "* group definit")) return true;
  line_message(reading.file, "\"Parameter groups\" header expected at line ", ".");
  return false;
}

bool read_frame(ControlReading& reading, std::string_view name) {
  ControlFile& file = reading.file;
  file.set_quoted_name(name);
  if (!file.open(name)) {
    set_errmsg("Cannot open KALD control file " + file.quoted_name() + ".");
    return false;
  }
  std::int32_t ifail = 0;
  read_next_line(ifail, file, kalddata.cline.span());
  if (ifail != 0) return false;
  kalddata.cline.to_lower();
  if (!begins(kalddata.cline, "kcf")) {
    set_errmsg("KALD control file " + file.quoted_name() + " should begin with \"kcf\".");
    return false;
  }
  find_header_(ifail, file, "* control data", kalddata.cline.span());
  if (ifail != 0) return false;
  read_control_data(ifail, reading);
  if (ifail != 0) return false;
  return read_optional_sections(reading);
}

}  // namespace

void read_kald_data_(std::int32_t& ifail, std::int32_t restart, std::int32_t p1start,
                     std::int32_t fswitch, std::string_view name) {
  // Names longer than 256 characters are cut, and the cut name is both stored and opened.
  const std::string_view control_file = name.substr(0, std::min<std::size_t>(256, name.size()));
  kalddata.ctlfile = control_file;
  kalddata.restart = restart;
  kalddata.p1start = p1start;
  ControlReading reading;
  reading.fswitch = fswitch;
  ifail = read_frame(reading, control_file) ? 0 : 1;
}

}  // namespace kald
