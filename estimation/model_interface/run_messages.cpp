/*
 * Formats what a run reports and sends it to units of the shared unit table. write_kald_message_
 * wraps and frames the pending text held in `kalddata`, prints it and then copies it to the record
 * units. The other writers take their values as arguments, together with a unit that the caller
 * has opened. A failed heading in kaldmess_ or a failed table in prmwrt_ raises a numbered message
 * through stperr_ and sets ifail; other failed writes do not reach the caller.
 */
#include "run_messages.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "edit_format.h"
#include "numbered_messages.h"
#include "unit_table.h"

namespace kald {

namespace {

// Added by kaldmess_ to transformation codes below -1000001 before they are written: -2000001 goes
// out as -1 and -3000000 as -1000000.
constexpr int held_offset = 2000000;

// An empty result tells kaldmess_ to leave out both the purpose line and the indicator line.
std::string_view purpose_text(std::int32_t purpose) {
  switch (purpose) {
    case 1:
      return " forward_model_run";
    case 2:
      return " external_derivatives";
    case 3:
      return " derivative_increment";
    case -3:
      return " extended_derivative_increment";
    default:
      return {};
  }
}

// The message as lines of at most 78 characters, broken after the last blank that fits.
std::vector<std::string> wrapped_message() {
  const std::string_view text = kalddata.errmsg.trimmed();
  const std::size_t length = text.size();
  std::vector<std::string> lines;
  std::size_t s = 0;  // 0-based start
  // Runs while more than 78 characters are left. If the last blank of the window is at index 70,
  // the line takes 71 characters and the next one starts just after that blank; a window without a
  // blank is cut at 78, so the loop advances either way.
  while (s + 78 < length) {
    const std::string_view window = text.substr(s, 78);
    const std::size_t blank = window.rfind(' ');
    if (blank != std::string_view::npos) {
      lines.emplace_back(" " + std::string(window.substr(0, blank + 1)));
      s += blank + 1;
    } else {
      lines.emplace_back(" " + std::string(window));
      s += 78;
    }
  }
  // An empty message also comes here and still gives one line between the rules.
  lines.emplace_back(" " + std::string(text.substr(s)));
  if (!kalddata.errmsg_add.blank()) lines.emplace_back(" " + kalddata.errmsg_add.str());
  return lines;
}

std::vector<std::string> framed_message(int kind) {
  std::vector<std::string> lines;
  const std::string rule = " " + std::string(78, kind == 0 ? '*' : '-');
  if (kind == 0) {
    lines.emplace_back("");
    lines.push_back(rule);
    lines.emplace_back(" Error condition prevents continued KALD execution:-");
    lines.emplace_back("");
  } else {
    lines.push_back(rule);
  }
  for (std::string& line : wrapped_message()) lines.push_back(std::move(line));
  lines.push_back(rule);
  return lines;
}

// Does nothing for a unit that is not open and stops at the first failed line, without telling the
// caller.
void write_lines_to_unit(int unit, const std::vector<std::string>& lines) {
  UnitTable& units = kald_units();
  if (!units.is_open(unit)) return;
  for (const std::string& line : lines) {
    if (units.write_line(unit, line) != 0) return;
  }
}

}  // namespace

// Changes runcode only beyond 10000 in size: 10250 becomes 250 and gives -3, while 10000 itself
// stays as it is and also gives -3. The test for -10000 must stay ahead of the final return, which
// would otherwise class that code as an extended increment.
std::int32_t message_purpose(std::int32_t& runcode) {
  if (runcode == 0) return 1;
  if (runcode == -10000) return 2;
  if (runcode >= -9999 && runcode <= 9999) return 3;
  if (runcode > 10000) {
    runcode -= 10000;
  } else if (runcode < -10000) {
    runcode += 10000;
  }
  return -3;
}

void kaldmess_(int& ifail, int unit, std::int32_t purpose, std::int32_t npar, std::int32_t nobs,
               std::int32_t runcode, const KaldArray<std::int32_t>& itrans,
               const KaldArray<Text12>& apar, const KaldArray<double>& pval,
               std::string_view file_name) {
  ifail = 0;
  UnitTable& units = kald_units();
  const std::string_view heading = purpose_text(purpose);
  if (!heading.empty()) {
    // A forward run and the external-derivatives run increment no parameter.
    const std::int32_t shown = purpose == 1 || purpose == 2 ? 0 : runcode;
    if (units.write_line(unit, heading) != 0 || units.write_layout(unit, "(I7)", {shown}) != 0) {
      stperr_(162, 0, file_name, 0, "", kalddata.cline.span());
      ifail = 1;
      return;
    }
  }
  (void)units.write_layout(unit, "(I7,1X,I7)", {npar, nobs});
  for (int i = 1; i <= npar; ++i) {
    std::int32_t code = itrans(i);
    if (code < -1000001) code += held_offset;
    (void)units.write_layout(unit, "(1X,A12,2X,1PG14.7,2X,I8)", {apar(i).trimmed(), pval(i), code});
  }
}

void write_kald_message_(int kind) {
  const std::vector<std::string> lines = framed_message(kind);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  const UnitTable& units = kald_units();
  // With the run record closed, a kind 0 message appears on the screen only, because the return
  // also skips the management record.
  if (kind == 0) {
    if (!units.is_open(kalddata.irec)) return;
    write_lines_to_unit(kalddata.irec, lines);
  }
  write_lines_to_unit(kalddata.irmr, lines);
}

void prmwrt_(int& ifail, int unit, std::int32_t npar, const KaldArray<Text12>& apar,
             const KaldArray<double>& current, const KaldArray<double>& previous) {
  ifail = 0;
  UnitTable& units = kald_units();
  // npar is tested first so that previous(1) is not read when there are no parameters.
  const bool with_previous = npar >= 1 && previous(1) < 1.0e300;
  int failed = 0;
  if (with_previous) {
    failed |= units.write_line(unit, "");
    failed |=
        units.write_layout(unit, "(T8,'Current parameter values',T49,'Previous parameter values')");
    for (int i = 1; i <= npar && failed == 0; ++i) {
      failed |= units.write_layout(unit, "(T8,A,T23,1PG13.6,T49,A,T65,1PG13.6)",
                                   {apar(i).trimmed(), current(i), apar(i).trimmed(), previous(i)});
    }
  } else {
    failed |= units.write_layout(unit, "(T8,'Current parameter values')");
    for (int i = 1; i <= npar && failed == 0; ++i) {
      failed |= units.write_layout(unit, "(T8,A,T23,1PG13.6)", {apar(i).trimmed(), current(i)});
    }
  }
  if (failed != 0) {
    stperr_(26, 0, "", 0, "", kalddata.cline.span());
    ifail = 1;
  }
}

void psiwrt_(int& ifail, int unit, double phi, double ratio, int run_failed) {
  ifail = 0;
  UnitTable& units = kald_units();
  if (run_failed != 0) {
    (void)units.write_layout(unit, "(T12,'Phi = cannot be calculated: model run failure')");
    return;
  }
  if (ratio < 0.0) {
    (void)units.write_layout(unit, "(T12,'Phi = ',1PG12.5)", {phi});
    return;
  }
  // A ratio above 999.0 is shown as seven asterisks, the width of F7.3. Below that, 0.25 reads "(
  // 0.250 of starting phi)" and 1.5 reads "(  1.500 times starting phi)".
  const std::string ratio_text = ratio <= 999.0 ? edit_text("(F7.3)", {ratio}) : "*******";
  (void)units.write_layout(unit, "(T12,'Phi = ',1PG12.5,'  (',A,A,' starting phi)')",
                           {phi, ratio_text, ratio >= 1.0 ? " times" : " of"});
}

}  // namespace kald
