/*
 * Turns the current parameter values into the text files the model reads. The work has two stages
 * that must run in order: inwrit_ formats each parameter once into tables.tplword and puts the
 * value as written back into pval, then the templates are filled from those words. Because files
 * and pval share the same rounded number, later calculations see what the model saw. Failures are
 * reported where they are found and travel up through ifail, and the first one ends the work.
 */
#include "template_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dates_and_waiting.h"
#include "edit_format.h"
#include "number_writer.h"
#include "numbered_messages.h"
#include "program_stop.h"
#include "run_messages.h"
#include "text_utilities.h"
#include "unit_table.h"

namespace kald {

namespace {

constexpr std::size_t line_capacity = 2000;
// A scale factor below this marks an inverse-weight parameter. Such a parameter gets no text in
// inwrit_, so a template field that names it is refused.
constexpr double inverse_weight_scale = -1e35;

bool is_identity(int i) { return kalddata.scale(i) == 1.0 && kalddata.offset(i) == 0.0; }

// A code outside -1,000,001..-1 (fixed and tied) counts as adjustable; held ones count too.
bool is_adjustable(std::int32_t itrans) { return itrans < -1000001 || itrans >= 0; }

// On success the hint is itself the parameter number, so the next search starts from the last hit.
// Zero can mean "not found" because parameters are numbered from 1.
int find_parameter(Text12& name, int& hint) {
  int ifail = 0;
  which1_(ifail, kalddata.npar, hint, kalddata.apar.data(), name.span());
  return ifail == 0 ? hint : 0;
}

void report(int message, int kind, std::string_view word, int line, std::string_view file) {
  stperr_(message, kind, word, line, file, kalddata.cline.span());
}

// Success here only means the text reached the stream's buffer, so callers must check fclose as
// well.
bool write_text_line(std::FILE* out, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
         std::fputc('\n', out) != EOF;
}

// The model message file; a file that cannot be opened ends the program, since the model would
// otherwise run without the file it was told to expect.
void write_message_file(int& ifail, const KaldArray<double>& pval, std::int32_t& runcode) {
  ifail = 0;
  UnitTable& units = kald_units();
  const int unit = kalddata.immf;
  if (units.open(unit, "kald.mmf", FileAction::write) != 0) {
    std::printf("\n Cannot open message file kald.mmf for output.\n\n");
    end_program();
  }
  const std::int32_t purpose = message_purpose(runcode);
  kaldmess_(ifail, unit, purpose, kalddata.npar, kalddata.nobs, runcode, kalddata.itrans,
            kalddata.apar, pval, "kald.mmf");
  // The unit is closed even after a failure, but a close error is reported only when nothing
  // failed before it, which keeps the earlier message.
  if (units.close(unit) != 0 && ifail == 0) {
    report(162, 0, "", 0, "");
    ifail = 1;
  }
}

// Opens a model input file in place of any older one, allowing a model that still holds it a
// few seconds to let go.
std::FILE* open_model_input(std::string_view name, int attempts) {
  const std::string file(trim_right(name));
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    // The result is ignored because there may be no older file to remove.
    std::remove(file.c_str());
    if (std::FILE* out = std::fopen(file.c_str(), "w")) return out;
    // There is no wait after the last attempt: 4 attempts make at most 3 waits.
    if (attempt < attempts) kaldwait_(100);
  }
  return nullptr;
}

// Values and names are written in two separate loops that use the same test, so the n-th name
// belongs to the n-th value. The caller's nadjust must be counted with that test too.
void write_parameter_list(int& ifail, std::string_view input_name, const KaldArray<double>& pval,
                          int nadjust) {
  ifail = 0;
  std::FILE* out = open_model_input(input_name, 1);
  if (out == nullptr) {
    report(38, 1, trim_right(input_name), 0, "");
    ifail = 1;
    return;
  }
  // Each number is right-justified in ten columns, so 12 adjustable parameters give 12, 1 and 2
  // ending in columns 10, 20 and 30.
  bool ok = write_text_line(out, edit_text("(3I10)", {nadjust, 1, 2}));
  for (int i = 1; i <= kalddata.npar && ok; ++i) {
    if (is_adjustable(kalddata.itrans(i)))
      ok = write_text_line(out, edit_text("(1X,1PG14.7)", {pval(i)}));
  }
  ok = ok && write_text_line(out, "* row names");
  for (int i = 1; i <= kalddata.npar && ok; ++i) {
    if (is_adjustable(kalddata.itrans(i))) ok = write_text_line(out, kalddata.apar(i).trimmed());
  }
  ok = ok && write_text_line(out, "* column names") && write_text_line(out, "col1");
  if (std::fclose(out) != 0) ok = false;
  if (!ok) {
    report(52, 1, trim_right(input_name), 0, "");
    ifail = 1;
  }
}

}  // namespace

void parnam_(int& ifail, int j1, int j2, Text12& name, std::string_view line) {
  ifail = 0;
  name.clear();
  if (j2 - j1 < 2) {
    ifail = 1;
    return;
  }
  int first = 0;
  // Columns count from 1, which leaves 0 free to mean a blank field. With delimiters in columns 1
  // and 7 and "ab" in columns 4 and 5, first becomes 4 and the name is "ab".
  for (int c = j1 + 1; c < j2; ++c) {
    if (text_columns(line, c, c) != " ") {
      first = c;
      break;
    }
  }
  if (first == 0) {
    ifail = 2;
    return;
  }
  name = trim_right(text_columns(line, first, j2 - 1));
}

int next_template_field(std::string_view line, char delimiter, int after, int& j1, int& j2,
                        Text12& name) {
  const std::string_view text = trim_right(line);
  // `after` is a column counted from 1, so as an offset counted from 0 it already points one past
  // the field just handled: after 5 starts the search in column 6.
  const std::size_t open = text.find(delimiter, static_cast<std::size_t>(after));
  if (open == std::string_view::npos) return -1;
  const std::size_t close = text.find(delimiter, open + 1);
  if (close == std::string_view::npos) return 33;
  j1 = static_cast<int>(open) + 1;
  j2 = static_cast<int>(close) + 1;
  int ifail = 0;
  parnam_(ifail, j1, j2, name, text);
  if (ifail == 1) return 39;
  if (ifail == 2) return 47;
  return 0;
}

void write_model_input_file(int& ifail, std::string_view template_name, std::string_view input_name,
                            char delimiter, const template_tables& tables, int& lookup_hint) {
  ifail = 0;
  const std::string tname(trim_right(template_name));
  // The template is opened before the old input file is removed, so a missing template leaves that
  // file in place.
  std::ifstream in(tname);
  if (!in.is_open()) {
    report(37, 1, tname, 0, "");
    ifail = 1;
    return;
  }
  std::FILE* out = open_model_input(input_name, 4);
  if (out == nullptr) {
    report(38, 1, trim_right(input_name), 0, "");
    ifail = 1;
    return;
  }
  std::string line;
  std::getline(in, line);  // the header
  int line_number = 1;
  while (std::getline(in, line)) {
    ++line_number;
    if (line.size() > line_capacity) line.resize(line_capacity);
    line.resize(len_trim(line));
    int after = 0;
    while (true) {
      int j1 = 0;
      int j2 = 0;
      Text12 name;
      const int found = next_template_field(line, delimiter, after, j1, j2, name);
      if (found == -1) break;
      if (found > 0) {
        report(found, 2, "", line_number, tname);
        ifail = 1;
      } else if (const int ip = find_parameter(name, lookup_hint); ip == 0) {
        report(50, 3, name.trimmed(), line_number, tname);
        ifail = 1;
      } else if (kalddata.scale(ip) < inverse_weight_scale) {
        report(186, 0, "", 0, "");
        ifail = 1;
      } else {
        // A template edited since the start-up check may hold a field narrower than the text.
        const std::string_view word = tables.tplword(ip).trimmed();
        // The usable width includes both delimiter columns, since the text overwrites them.
        if (static_cast<int>(word.size()) > j2 - j1 + 1) {
          report(36, 1, kalddata.apar(ip).trimmed(), 0, "");
          ifail = 1;
        } else {
          // The text is right-justified: "1.25" in a field over columns 5 to 12 becomes four
          // blanks and the number. The line keeps its length, so the columns of later fields stay
          // valid.
          line.replace(static_cast<std::size_t>(j1) - 1, static_cast<std::size_t>(j2 - j1 + 1),
                       std::string(static_cast<std::size_t>(j2 - j1 + 1) - word.size(), ' ') +
                           std::string(word));
        }
      }
      if (ifail != 0) {
        std::fclose(out);
        return;
      }
      // Scanning resumes behind the filled field, so the inserted text is never searched for
      // delimiters.
      after = j2;
    }
    // A line left empty is written as a single blank.
    const std::string_view written = trim_right(line);
    if (!write_text_line(out, written.empty() ? std::string_view(" ") : written)) {
      std::fclose(out);
      report(52, 1, trim_right(input_name), 0, "");
      ifail = 1;
      return;
    }
  }
  if (std::fclose(out) != 0) {
    report(52, 1, trim_right(input_name), 0, "");
    ifail = 1;
  }
}

void inwrit_(int& ifail, template_tables& tables, KaldArray<double>& pval, std::int32_t& runcode) {
  ifail = 0;
  if (kalddata.messfile == 1) {
    // The message file is written first and so receives pval before the rounding below.
    write_message_file(ifail, pval, runcode);
    if (ifail != 0) return;
  }

  for (int i = 1; i <= kalddata.npar; ++i) {
    if (kalddata.scale(i) < inverse_weight_scale) continue;
    const bool identity = is_identity(i);
    // The model sees the scaled and shifted value, while pval holds the unscaled one.
    const double model_value =
        identity ? pval(i) : pval(i) * kalddata.scale(i) + kalddata.offset(i);
    int code = 0;
    double tval = 0.0;
    wrtsig_(code, model_value, tables.tplword(i).span(), tables.tplwidth(i), kalddata.precis, tval,
            kalddata.nopnt);
    // The code selects the message: 1 gives 34, 2 gives 35. No model input file has been touched
    // yet, but earlier parameters already hold their rounded values.
    if (code != 0) {
      report(33 + code, 1, kalddata.apar(i).trimmed(), 0, "");
      ifail = 1;
      return;
    }
    // Undoes scale and offset on the written value. With scale 10 and offset 0, 0.033333 goes out
    // as 0.33333; if the field only has room for 0.333, pval becomes 0.0333. The identity case
    // takes tval directly and avoids needless arithmetic error.
    pval(i) = identity ? tval : (tval - kalddata.offset(i)) / kalddata.scale(i);
  }

  int nadjust = 0;
  for (int i = 1; i <= kalddata.npar; ++i) {
    if (is_adjustable(kalddata.itrans(i))) ++nadjust;
  }

  int hint = 1;
  for (int i = 1; i <= kalddata.ntplfle; ++i) {
    // This name stands for no template on disk: the parameter list is generated instead.
    if (kalddata.tempfle(i) == "par###.tpl") {
      write_parameter_list(ifail, kalddata.infle(i), pval, nadjust);
    } else {
      write_model_input_file(ifail, kalddata.tempfle(i), kalddata.infle(i), tables.tpldel(i),
                             tables, hint);
    }
    if (ifail != 0) return;
  }
}

}  // namespace kald
