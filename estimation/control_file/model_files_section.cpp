#include "model_files_section.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "build_variant.h"
#include "kalddata.h"
#include "section_lines.h"
#include "text_utilities.h"

namespace kald {

namespace {

bool read_command_lines(ControlFile& file) {
  KaldData& d = kalddata;
  std::int32_t ifail = 0;
  find_header_(ifail, file, "* model command line", d.cline.span());
  if (ifail != 0) return false;
  for (int i = 1; i <= d.numcom; ++i) {
    // Read through a 200-character buffer, so that a longer line is cut before its comment
    // and blanks are examined.
    Text200 command;
    read_next_line(ifail, file, command.span());
    if (ifail != 0) return false;
    d.cline = command;
    // A section header where a command line is due: fewer command lines than NUMCOM.
    Text200 lower = command;
    lower.to_lower();
    if (lower.view().find("* mod") != std::string_view::npos) return refuse(file);
    d.comlin(i) = command;
  }
  return true;
}

// A template or instruction line: two file names, quoted ones with their blanks.
bool read_file_pair(ControlFile& file, Text200& first, Text200& second) {
  KaldData& d = kalddata;
  if (!next_line(file)) return false;
  spacesub_(d.cline.span());
  const LineItems items(d.cline.view());
  if (!has_items(items, 2, file)) return false;
  for (int k = 1; k <= 2; ++k) {
    std::string name(items[k]);
    std::replace(name.begin(), name.end(), substitute_char, ' ');
    (k == 1 ? first : second) = name;
  }
  return true;
}

bool read_model_files(ControlFile& file) {
  KaldData& d = kalddata;
  std::int32_t ifail = 0;
  // The MPI build knows only the combined header; the header search gives its own message.
  if (is_mpi_build()) {
    find_header_(ifail, file, "* model input/output", d.cline.span());
    if (ifail != 0) return false;
  } else {
    find_header_(ifail, file, "* model input", d.cline.span());
    if (ifail != 0) {
      return refuse_with("Cannot find \"* model input(/output)\" section in file " +
                         file.quoted_name() + ".");
    }
  }
  const bool combined = d.cline.view().find("/output") != std::string_view::npos;
  for (int i = 1; i <= d.ntplfle; ++i) {
    if (!read_file_pair(file, d.tempfle(i), d.infle(i))) return false;
  }
  if (!combined) {
    if (!next_lower_line(file)) return false;
    if (d.cline != "* model output") {
      return refuse_at_line(file, "\"* model output\" section header expected at line ", ".");
    }
  }
  for (int i = 1; i <= d.ninsfle; ++i) {
    if (!read_file_pair(file, d.insfle(i), d.outfle(i))) return false;
  }
  return true;
}

}  // namespace

void read_model_sections(std::int32_t& ifail, ControlFile& file) {
  ifail = read_command_lines(file) && read_model_files(file) ? 0 : 1;
}

}  // namespace kald
