/*
 * Scans the instruction and template files at start-up, so that later code can rely on their
 * headers, markers and parameter names. The instruction pass adds up lines and characters in the
 * instruction set; the template pass finds the parameter fields and keeps the narrowest width for
 * each parameter. Both stop at the first error with a numbered message and ifail 1, leaving
 * whatever was gathered up to then. The file names, parameter names and counts in kalddata must be
 * filled beforehand.
 */
#include "interface_check.h"

#include <fstream>
#include <string>

#include "numbered_messages.h"
#include "text_utilities.h"

namespace kald {

namespace {

// Starting width, which the minimum over the fields found replaces; a parameter still holding it
// after all templates counts as having no field.
constexpr int cited_nowhere = 1000;

void report(int message, int kind, std::string_view word, int line, std::string_view file) {
  stperr_(message, kind, word, line, file, kalddata.cline.span());
}

// Header "kif"/"jif" (or "ktf"/"jtf") in either case and a non-blank fifth column.
bool read_header(std::ifstream& in, std::string_view a, std::string_view b, bool expand_tabs,
                 char& delimiter) {
  std::string header;
  if (!std::getline(in, header)) return false;
  if (expand_tabs) tabrem_(header);
  std::string start = header.substr(0, 3);
  for (char& c : start) c = lower_char(c);
  if (start != a && start != b) return false;
  if (header.size() < 5 || header[4] == ' ') return false;
  delimiter = header[4];
  return true;
}

void check_instruction_files(int& ifail, instruction_set& set) {
  set.nladv = set.nchar = set.ninstr = set.maxlen = 0;
  set.insmrk.deallocate();
  set.insmrk.allocate(1, kalddata.ninsfle, ' ');
  for (int i = 1; i <= kalddata.ninsfle; ++i) {
    const std::string name = kalddata.insfle(i).str();
    std::ifstream in(name);
    if (!in.is_open()) {
      report(78, 1, name, 0, "");
      ifail = 1;
      return;
    }
    char marker = ' ';
    if (!read_header(in, "kif", "jif", true, marker)) {
      report(93, 1, name, 0, "");
      ifail = 1;
      return;
    }
    set.insmrk(i) = marker;
    std::string line;
    while (std::getline(in, line)) {
      if (line.size() > 2000) line.resize(2000);
      tabrem_(line);
      // Blank runs are collapsed only on lines without the marker, so text between markers keeps
      // its exact spacing.
      if (line.find(marker) == std::string::npos) cmprss_(line);
      const int length = static_cast<int>(len_trim(line));
      if (length == 0) continue;
      set.maxlen = std::max(set.maxlen, length);
      ++set.ninstr;
      const std::size_t first = line.find_first_not_of(' ');
      // A line counts once, and only if it begins with an advance: "l3 l2" adds 1.
      if (lower_char(line[first]) == 'l') ++set.nladv;
      set.nchar += length;
    }
  }
  // Each file adds one entry beyond its lines; the loop below adds its characters, the output file
  // name plus two.
  set.ninstr += kalddata.ninsfle;
  set.maxlen += 1;
  for (int i = 1; i <= kalddata.ninsfle; ++i) {
    set.nchar += static_cast<int>(kalddata.outfle(i).len_trim()) + 2;
  }
}

void check_templates(int& ifail, template_tables& tables) {
  const int npar = kalddata.npar;
  tables.tplwidth.deallocate();
  tables.tplwidth.allocate(1, npar, cited_nowhere);
  if (!tables.tplword.allocated() || tables.tplword.size() != npar) {
    tables.tplword.deallocate();
    tables.tplword.allocate(1, npar);
  }
  tables.tpldel.deallocate();
  tables.tpldel.allocate(1, kalddata.ntplfle, ' ');
  int hint = 1;
  for (int i = 1; i <= kalddata.ntplfle; ++i) {
    const std::string name = kalddata.tempfle(i).str();
    std::ifstream in(name);
    if (!in.is_open()) {
      report(37, 1, name, 0, "");
      ifail = 1;
      return;
    }
    char delimiter = ' ';
    if (!read_header(in, "ktf", "jtf", false, delimiter)) {
      report(92, 1, name, 0, "");
      ifail = 1;
      return;
    }
    tables.tpldel(i) = delimiter;
    std::string line;
    int line_number = 1;
    while (std::getline(in, line)) {
      ++line_number;
      if (line.size() > 2000) line.resize(2000);
      int after = 0;
      int j1 = 0;
      int j2 = 0;
      Text12 pname;
      while (true) {
        const int found = next_template_field(line, delimiter, after, j1, j2, pname);
        if (found == -1) break;
        if (found > 0) {
          report(found, 2, "", line_number, name);
          ifail = 1;
          return;
        }
        int ifind = 0;
        // On success hint is the index of the matched parameter, and it carries over to the next
        // lookup.
        which1_(ifind, npar, hint, kalddata.apar.data(), pname.span());
        if (ifind != 0) {
          report(50, 3, pname.trimmed(), line_number, name);
          ifail = 1;
          return;
        }
        // Fields of 10 and then 8 columns give min(1000, 10) = 10 and then 8, the width that fits
        // both.
        tables.tplwidth(hint) = std::min(tables.tplwidth(hint), j2 - j1 + 1);
        after = j2;
      }
    }
  }
  for (int i = 1; i <= npar; ++i) {
    // Names beginning with iw_ may be absent from all templates.
    if (tables.tplwidth(i) == cited_nowhere && kalddata.apar(i).trimmed().substr(0, 3) != "iw_") {
      report(90, 1, kalddata.apar(i).trimmed(), 0, "");
      ifail = 1;
      return;
    }
  }
}

}  // namespace

void ioctl_(int& ifail, int mode, template_tables& tables, instruction_set& set) {
  ifail = 0;
  if (mode != 2) {
    check_instruction_files(ifail, set);
    if (ifail != 0 || mode == 1) return;
  }
  check_templates(ifail, tables);
}

}  // namespace kald
