/*
 * Prepares the output side of a run: it fixes the case name, deletes leftovers, settles the run
 * mode and opens the record files. `restart_kind` steers most of this, with 0 creating files
 * afresh and other values appending after a restart marker. name_and_clean_output_files must come
 * first, because the other names are built from the case name it stores. announce_run_mode has to
 * precede open_solver_record_file, which reads the regularisation flag it sets. Failures travel
 * back as nonzero flags.
 */
#include "output_file_names.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "case_name.h"
#include "file_opening.h"
#include "kalddata.h"
#include "numbered_messages.h"
#include "restart_data.h"
#include "unit_table.h"

namespace kald {

namespace {

// With the error code overload, a file system error counts as a missing file instead of throwing.
bool exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec);
}

void remove_unchecked(const std::string& name) {
  int ignored = 0;
  delfile1_(ignored, name, kalddata.cline.span());
}

// A removal whose failure stops the run (message of `delfile1_`).
std::int32_t remove_checked(const std::string& name) {
  int flag = 0;
  delfile1_(flag, name, kalddata.cline.span());
  return flag == 0 ? 0 : 2;
}

// Brings a name to the form of a blank-filled fixed text: "abc" at width 5 becomes "abc" and two
// blanks, and longer names are cut.
std::string padded(std::string_view name, std::size_t width) {
  std::string s(name.substr(0, std::min(name.size(), width)));
  s.resize(width, ' ');
  return s;
}

// Guards the matrix file that read_jco_first_file_ is to read, so that the cleaning does not
// delete this run's own input. The comparison is by text and needs both sides at the full 200
// characters.
bool is_first_jacobian(const std::string& name) {
  return padded(name, 200) == std::string(kalddata.jcofirstfile.view());
}

std::int32_t remove_fresh_start_files() {
  const KaldData& d = kalddata;
  for (std::string_view suffix : {".jac", ".rst", ".jst"}) {
    if (remove_checked(case_file(suffix)) != 0) return 2;
  }
  const std::string jco = case_file(".jco");
  if (!is_first_jacobian(jco) && remove_checked(jco) != 0) return 2;
  // All hundred numbers are tried, so gaps in the numbering do not end this search, unlike that of
  // remove_numbered_files.
  if (d.ijco != 0) {
    for (int n = 1; n <= 100; ++n) {
      const std::string name = jco + "." + std::to_string(n);
      if (!is_first_jacobian(name)) remove_unchecked(name);
    }
  }
  if (remove_checked(case_file(".rei")) != 0) return 2;
  if (d.irei != 0) {
    for (int n = 1; n <= 100; ++n) remove_unchecked(case_file(".rei." + std::to_string(n)));
  }
  // The results file is deleted under the same condition as open_record_files opens it; otherwise
  // an existing one stays.
  if (d.noptmax == -3 || d.write_rrf != 0) {
    remove_unchecked(std::string(d.run_results_file.trimmed()));
  }
  for (std::string_view suffix : {".prf", ".drf", ".pod", ".ppd"}) {
    if (remove_checked(case_file(suffix)) != 0) return 2;
  }
  remove_numbered_files(case_file(".par."), 0, 10);
  return 0;
}

// "<case>.par.i_j": the j search of one i ends after ten missing j; the i search counts the i
// since the last one with a file, that one included, and ends when the count reaches ten.
void remove_doubly_numbered_parameter_files() {
  const std::string stem = case_file(".par.");
  int idle = 0;
  // If i = 0 alone has files, the count is 1 after it and reaches ten after i = 9, so i = 10 is
  // not tried. With a file at i = 5 the search goes on to i = 14.
  for (int i = 0; idle < 10; ++i) {
    if (remove_numbered_files(stem + std::to_string(i) + "_", 0, 10) > 0) idle = 0;
    ++idle;
  }
}

// Columns count from 1: column 15 means 14 blanks, and column 1 or less means none.
int column_blanks(int column) { return std::max(0, column - 1); }

std::string at_column(int column, std::string_view text) {
  return std::string(static_cast<std::size_t>(column_blanks(column)), ' ') + std::string(text);
}

std::string reference_line() {
  return " User-supplied run reference text: \"" + std::string(kalddata.reference_text.trimmed()) +
         "\"";
}

std::string upgrade_restart_line() {
  return at_column(15, ".....RESTART: UPGRADING PARAMETERS AGAIN.....");
}

// A record file of the run: created with its header on a fresh start, continued after the
// restart marker on a restart.
std::int32_t open_record(const DriverState& state, int unit, const std::string& name,
                         const std::string& header, int write_message) {
  flenme() = name;
  int flag = 0;
  // Appending on a restart keeps the record of the earlier part of the run.
  ffopen_(flag, unit, state.restart_kind == 0 ? "w" : "a", name, 6, kalddata.cline.span());
  if (flag != 0) return 2;
  std::int32_t bad = 0;
  if (state.restart_kind == 0) {
    bad = put_line(unit, header, write_message);
  } else {
    bad = put_line(unit, "", write_message);
    if (bad == 0) bad = put_line(unit, "", write_message);
    if (bad == 0) {
      bad = put_line(
          unit,
          state.restart_kind == 1 ? at_column(31, ".....RESTART.....") : upgrade_restart_line(),
          write_message);
    }
  }
  // A failed flush brings no numbered message here, so a further blank line goes through put_line,
  // which reports if that write fails as well.
  if (bad == 0 && kald_units().flush(unit) != 0) bad = put_line(unit, "", write_message);
  return bad;
}

}  // namespace

void remove_error_parameter_files() {
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = "###error.par." + std::to_string(n);
    if (!exists(name)) return;
    remove_unchecked(name);
  }
}

int remove_numbered_files(std::string_view stem, int first, int gap) {
  int removed = 0;
  int missing = 0;
  // A hit resets the count of missing numbers. With first 0, gap 10 and files 0 and 5, the search
  // ends after 15 and returns 2.
  for (int n = first; missing < gap; ++n) {
    const std::string name = std::string(stem) + std::to_string(n);
    if (exists(name)) {
      remove_unchecked(name);
      ++removed;
      missing = 0;
    } else {
      ++missing;
    }
  }
  return removed;
}

std::int32_t name_and_clean_output_files(DriverState& state) {
  KaldData& d = kalddata;
  case_block() = case_name_of(d.ctlfile.view());
  remove_error_parameter_files();
  d.j_outnam = case_file(".jco");
  // With NOPTMAX at -3 the results file keeps the name it already has.
  if (d.noptmax != -3) d.run_results_file = case_file(".rrf");
  if (state.restart_kind == 0) {
    if (remove_fresh_start_files() != 0) return 2;
  } else if (state.restart_kind == 1) {
    if (remove_checked(case_file(".drf")) != 0) return 2;
  }
  if (d.kaldmode == 4) remove_unchecked(case_file(".par"));
  remove_doubly_numbered_parameter_files();
  return 0;
}

void announce_run_mode(DriverState& state) {
  KaldData& d = kalddata;
  static constexpr std::string_view lines[] = {
      " KALD is running in parameter estimation mode.",
      " KALD is running in predictive analysis mode.",
      " KALD is running in regularisation mode.",
      " KALD is running in Pareto mode.",
  };
  // Clamping keeps the index inside the table: 0 is announced as mode 1 and 7 as mode 4.
  const std::int32_t mode = std::clamp(d.kaldmode, 1, 4);
  std::fputs("\n", stdout);
  std::fputs(std::string(lines[mode - 1]).c_str(), stdout);
  std::fputs("\n", stdout);
  if (mode == 2) state.prediction_active = 1;
  if (mode == 3) state.regularisation_active = 1;
  // The Pareto line is already on the screen when the mode falls back to estimation, so this
  // second line explains the change. Later code then sees mode 1.
  if (mode == 4 && d.noptmax >= -2 && d.noptmax <= 0) {
    const std::int32_t shown = d.ifinstopflag != 0 ? 0 : d.noptmax;
    std::fputs(
        (edit_text("(' Mode changed to estimation as NOPTMAX set to',I3,'.')", {shown}) + "\n")
            .c_str(),
        stdout);
    d.kaldmode = 1;
  }
  // In predictive analysis these settings are overwritten whatever they held before. The loop does
  // nothing when `phiabandon` is not allocated.
  if (state.prediction_active != 0) {
    d.lamforgive = 0;
    d.phistopthresh = -1.1e100;
    for (int i = d.phiabandon.lower(); d.phiabandon.allocated() && i <= d.phiabandon.upper(); ++i) {
      d.phiabandon(i) = -1.1e100;
    }
  }
  // For example 5 becomes 1, while 0 and -2 become 0.
  d.lastrun = d.lastrun > 0 ? 1 : 0;
}

std::int32_t put_line(int unit, std::string_view text, int message) {
  if (kald_units().write_line(unit, text) == 0) return 0;
  stperr_(message, 0, "", 0, "", kalddata.cline.span());
  return 2;
}

std::int32_t open_record_files(DriverState& state, std::string_view version) {
  KaldData& d = kalddata;
  if (state.restart_kind == 0 && remove_checked(case_file(".rsd")) != 0) return 2;
  // Predictive analysis forces 0, and an explicit 0 or 1 is otherwise kept. Another value is a
  // request to choose: 1 with regularisation, `svdmode` or `svda`, else 0.
  if (d.kaldmode == 2) {
    d.ires = 0;
  } else if (d.ires != 0 && d.ires != 1) {
    d.ires = (d.kaldmode == 3 || d.svdmode != 0 || d.svda != 0) ? 1 : 0;
  }
  if (start_restart_data(state) != 0) return 1;

  const std::string_view name = case_block().trimmed();
  const int length = static_cast<int>(name.size());
  const std::string rec = case_file(".rec");
  flenme() = rec;
  int flag = 0;
  ffopen_(flag, d.irec, state.restart_kind == 0 ? "w" : "a", rec, state.restart_kind == 0 ? 6 : 27,
          d.cline.span());
  if (flag != 0) return 2;
  const bool reference = !d.reference_text.blank();
  std::int32_t bad = 0;
  // After the first failed line the rest are skipped, so a full disk gives one message rather than
  // one per line.
  auto line = [&](std::string_view text) {
    if (bad == 0) bad = put_line(d.irec, text);
  };
  if (state.restart_kind == 0) {
    // Half the name's length is taken off to centre the title: a 3-letter case starts at column
    // 26, while a 60-letter one would reach -3 and is held at column 2.
    line(at_column(std::max(2, 27 - length / 2), "KALD RUN RECORD: CASE " + std::string(name)));
    line("");
    line("");
    line(" QORKALD Version: " + std::string(trim_right(version)));
    if (reference) line(reference_line());
  } else {
    line("");
    line("");
    line(state.restart_kind == 1 ? at_column(31, ".....RESTART.....") : upgrade_restart_line());
    if (reference) {
      line("");
      line("");
      line(reference_line());
    }
  }
  if (bad == 0 && kald_units().flush(d.irec) != 0) bad = put_line(d.irec, "");
  if (bad != 0) return bad;

  // This file gets no header here, and opening it does not depend on the solver in use.
  if (d.noptmax == -3 || d.write_rrf != 0) {
    const std::string rrf(d.run_results_file.trimmed());
    flenme() = rrf;
    ffopen_(flag, d.irrf, state.restart_kind == 0 ? "w" : "a", rrf, 6, d.cline.span());
    if (flag != 0) return 2;
  }
  if (d.noptmax != -3) {
    const std::string header = at_column(std::max(1, 27 - length / 2),
                                         "PARAMETER SENSITIVITIES: CASE " + std::string(name));
    if (open_record(state, d.isns, case_file(".sen"), header, 128) != 0) return 2;
  }
  // Opening the files changed this name, so it is set back to the control file. After an early
  // return it still names the file that failed.
  flenme() = d.ctlfile.view();
  return 0;
}

std::int32_t open_solver_record_file(DriverState& state) {
  KaldData& d = kalddata;
  if (state.regularisation_active != 0) {
    d.icov = state.icov_saved;
    d.icor = state.icor_saved;
    d.ieig = state.ieig_saved;
  }
  // This clears the saved copies after they were restored above; reversing the two steps would put
  // zeros into `kalddata` in regularisation mode.
  if (d.memsave == 1) state.icov_saved = state.icor_saved = state.ieig_saved = 0;
  if (d.noptmax == -3) return 0;
  const std::string name(case_block().trimmed());
  std::int32_t flag = 0;
  // `svdmode` wins over `lsqrmode`. With LSQR and `lsqrwrite` at 0 no file is opened and the
  // result is still 0; the remaining cases get the condition number file.
  if (d.svdmode != 0) {
    flag = open_record(state, d.isdf, case_file(".svd"),
                       " RECORD OF SVD CALCULATIONS: CASE " + name, 179);
  } else if (d.lsqrmode == 1) {
    if (d.lsqrwrite != 0) {
      flag = open_record(state, d.ilsq, case_file(".lsq"),
                         " RECORD OF LSQR CALCULATIONS: CASE " + name, 179);
    }
  } else {
    flag = open_record(state, d.icnd, case_file(".cnd"),
                       " RECORD OF \"NORMAL MATRIX\" CONDITION NUMBERS: CASE " + name, 179);
  }
  flenme() = d.ctlfile.view();
  return flag;
}

}  // namespace kald
