/*
 * Takes the model outputs of the initial run from an existing run results file instead of running
 * the model. `read_rrf_obs_` opens the file and hands it to a reader, which checks the header
 * against the case and then goes through the records until one has the current parameter values.
 * The outputs of that record go into `modval`. The reading is strictly sequential, so records that
 * do not match must still be read to their last line. Each failure leaves its text in
 * `kalddata.errmsg`.
 */
#include "run_results_reader.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "number_io.h"
#include "program_stop.h"
#include "text_utilities.h"
#include "unit_table.h"

namespace kald {

namespace {

// The single-precision 1e-4 of the matching rule.
const double match_tolerance = static_cast<double>(1.0e-4f);
// The failure value -1.11e35 that the writer puts on output lines lies below this limit.
constexpr double failed_run_limit = -1.0e35;

// With `failed` the message is already stored. With `end` it is not, because its wording depends
// on where the file ended.
enum class Outcome { ok, end, failed };

// Takes over a unit that is already open and closes it on destruction, whichever way the reading
// ends. Copying is disabled, so the unit is closed once.
class RunResultsFile {
 public:
  RunResultsFile(int unit, std::string_view name) : unit_(unit), name_(trim_right(name)) {}
  ~RunResultsFile() { (void)kald_units().close(unit_); }
  RunResultsFile(const RunResultsFile&) = delete;
  RunResultsFile& operator=(const RunResultsFile&) = delete;

  const std::string& name() const { return name_; }
  int line_number() const { return line_; }

  // The next line; a read error fails with its message, the end of the file is left to the
  // caller.
  Outcome next() {
    const ReadStatus status = kald_units().read_line(unit_, line_text_);
    if (status == ReadStatus::end) return Outcome::end;
    ++line_;
    if (status == ReadStatus::error) return error_reading();
    return Outcome::ok;
  }
  const std::string& line() const { return line_text_; }

  // The first word of the current line; a blank line fails with the error-reading message.
  Outcome first_word(std::string& word) {
    std::array<int, 1> left{};
    std::array<int, 1> right{};
    int bad = 0;
    linspl_(bad, 1, left, right, line_text_);
    if (bad != 0) return error_reading();
    word = std::string(text_columns(line_text_, left[0], right[0]));
    return Outcome::ok;
  }

  // Returns the outcome so that a caller can store the message and pass the failure on in one
  // step.
  Outcome error_reading() {
    fail("Error reading line " + std::to_string(line_) + " of file " + name_ + ".");
    return Outcome::failed;
  }
  // Trailing blanks are ignored, but leading blanks and letter case count.
  bool is_exactly(std::string_view text) const { return trim_right(line_text_) == text; }

  static void fail(const std::string& message) { kalddata.errmsg = message; }

 private:
  int unit_;
  std::string name_;
  std::string line_text_;
  int line_ = 0;
};

std::string lower(std::string text) {
  for (char& c : text) c = lower_char(c);
  return text;
}

// Holds references to the arrays and the file, so all of them must outlive the reader.
class RunResultsReader {
 public:
  RunResultsReader(RunResultsFile& file, std::int32_t npar, std::int32_t nobs,
                   const KaldArray<Text12>& apar, const KaldArray<double>& pval,
                   const KaldArray<Text20>& aobs, KaldArray<double>& modval)
      : file_(file),
        npar_(npar),
        nobs_(nobs),
        apar_(apar),
        pval_(pval),
        aobs_(aobs),
        modval_(modval) {}

  bool run() {
    if (!header()) return false;
    for (;;) {
      bool matched = false;
      const Outcome outcome = record(matched);
      // The outcome is tested before `matched`, because a record cut short in its outputs ends
      // with `matched` still true. Such a record counts as not found.
      if (outcome == Outcome::failed) return false;
      if (outcome == Outcome::end) {
        RunResultsFile::fail(
            "Parameter set corresponding to initial KALD parameter set not found in file " +
            file_.name() +
            ". Hence KALD cannot read outcomes of initial model run from this file.");
        return false;
      }
      // The first matching record wins and the rest of the file is not read.
      if (matched) return true;
    }
  }

 private:
  // A header line; the end of the file fails with the header message.
  bool header_line() {
    const Outcome outcome = file_.next();
    if (outcome == Outcome::ok) return true;
    if (outcome == Outcome::end) {
      RunResultsFile::fail("Unexpected end encountered to file " + file_.name() +
                           " while reading header to this file.");
    }
    return false;
  }

  bool header() {
    if (!header_line()) return false;
    // This heading is compared in lower case, unlike the headings inside records, which must match
    // exactly.
    if (lower(std::string(trim_right(file_.line()))) != "* case dimensions") {
      RunResultsFile::fail("Line 1 of file " + file_.name() +
                           " expected to be \"* case dimensions\".");
      return false;
    }
    if (!header_line()) return false;
    std::array<int, 2> left{};
    std::array<int, 2> right{};
    int bad = 0;
    linspl_(bad, 2, left, right, file_.line());
    std::int32_t n1 = 0;
    std::int32_t n2 = 0;
    if (bad == 0) intread_(bad, text_columns(file_.line(), left[0], right[0]), n1);
    if (bad == 0) intread_(bad, text_columns(file_.line(), left[1], right[1]), n2);
    if (bad != 0) {
      file_.error_reading();
      return false;
    }
    // The counts are compared first because the loops below take the case's own counts to know how
    // many name lines to read.
    if (n1 != npar_ || n2 != nobs_) {
      RunResultsFile::fail("Run results file is not compatible with KALD control file.");
      return false;
    }
    // The heading line is read to keep the position but its text is not checked; the same goes for
    // the observation heading below.
    if (!header_line()) return false;
    for (int k = 1; k <= npar_; ++k) {
      // Names must agree in order as well as in spelling, since records hold values only and link
      // them to names by position.
      if (!name_line(apar_(k).view(), 12, "parameter")) return false;
    }
    if (!header_line()) return false;
    for (int k = 1; k <= nobs_; ++k) {
      if (!name_line(aobs_(k).view(), 20, "observation")) return false;
    }
    return true;
  }

  bool name_line(std::string_view expected, std::size_t width, std::string_view kind) {
    if (!header_line()) return false;
    std::string word;
    if (file_.first_word(word) != Outcome::ok) return false;
    // The word is cut to the width of the stored names, so characters beyond column 12 or 20 of a
    // longer name do not cause a mismatch.
    word = lower(word).substr(0, std::min(width, word.size()));
    if (text_equal(word, expected)) return true;
    RunResultsFile::fail("Run results file is not compatible with KALD control file - " +
                         std::string(kind) + " mismatch at line " +
                         std::to_string(file_.line_number()) + " of file " + file_.name() + ".");
    return false;
  }

  Outcome fixed_line(std::string_view text, bool index_line) {
    const Outcome outcome = file_.next();
    // The end of the file is passed on without a message. Before a new record it simply means that
    // there are no more records.
    if (outcome != Outcome::ok) return outcome;
    if (file_.is_exactly(text)) return Outcome::ok;
    const std::string n = std::to_string(file_.line_number());
    // The flag changes only the wording of the message, not the test.
    if (index_line) {
      RunResultsFile::fail("\"" + std::string(text) + "\" expected at line " + n + " of file " +
                           file_.name() + ".");
    } else {
      RunResultsFile::fail("Line " + n + " of file " + file_.name() + " should be \"" +
                           std::string(text) + "\".");
    }
    return Outcome::failed;
  }

  // The current line's first word as a real.
  Outcome value(double& v) {
    std::string word;
    if (const Outcome outcome = file_.first_word(word); outcome != Outcome::ok) return outcome;
    int bad = 0;
    drealrd_(bad, word, v);
    return bad == 0 ? Outcome::ok : file_.error_reading();
  }

  // The `count` lines of a value block, each holding a value; while `matched` holds, each value
  // goes to take(k, v), which may end the reading with its outcome.
  template <typename Take>
  Outcome value_block(std::int32_t count, const bool& matched, Take take) {
    // All lines of the block are read even after a mismatch, so that the next heading is found in
    // its place. `matched` is a reference that `take` can change: if value 2 differs, the lines
    // from 3 on are still checked for a word but no longer converted.
    for (int k = 1; k <= count; ++k) {
      if (const Outcome o = file_.next(); o != Outcome::ok) return o;
      std::string word;
      if (const Outcome o = file_.first_word(word); o != Outcome::ok) return o;
      if (!matched) continue;
      double v = 0.0;
      if (const Outcome o = value(v); o != Outcome::ok) return o;
      if (const Outcome o = take(k, v); o != Outcome::ok) return o;
    }
    return Outcome::ok;
  }

  Outcome record(bool& matched) {
    if (const Outcome o = fixed_line("* parameter set index", true); o != Outcome::ok) return o;
    // Skips the index, the source heading and the source text, none of which affects the match.
    for (int k = 0; k < 3; ++k) {
      if (const Outcome o = file_.next(); o != Outcome::ok) return o;
    }
    if (const Outcome o = fixed_line("* parameter values", false); o != Outcome::ok) return o;
    // Starts as true and is cleared by the first value that differs.
    matched = true;
    const Outcome parameters = value_block(npar_, matched, [&](int k, double v) {
      const double p = pval_(k);
      // The tolerance is relative to the sum of both magnitudes. For 100 and 100.01 the difference
      // 0.01 is below about 0.02, so they match; 100.03 does not. Two zeros match, but a zero
      // matches no other value.
      matched = std::fabs(v - p) <= match_tolerance * (std::fabs(v) + std::fabs(p));
      return Outcome::ok;
    });
    if (parameters != Outcome::ok) return parameters;
    if (const Outcome o = fixed_line("* model output values", false); o != Outcome::ok) return o;
    return value_block(nobs_, matched, [&](int k, double v) {
      // Values are stored as they are read, so a failure on a later line leaves `modval` partly
      // overwritten. The caller may use it only when `ifail` is 0.
      modval_(k) = v;
      if (v < failed_run_limit) {
        RunResultsFile::fail("A matching initial parameter set was found in file " + file_.name() +
                             ". However at least one model output value (see line " +
                             std::to_string(file_.line_number()) +
                             " of this file) indicates model run failure.");
        return Outcome::failed;
      }
      return Outcome::ok;
    });
  }

  RunResultsFile& file_;
  std::int32_t npar_;
  std::int32_t nobs_;
  const KaldArray<Text12>& apar_;
  const KaldArray<double>& pval_;
  const KaldArray<Text20>& aobs_;
  KaldArray<double>& modval_;
};

}  // namespace

void read_rrf_obs_(std::int32_t& ifail, std::int32_t npar, std::int32_t nobs,
                   const KaldArray<Text12>& apar, const KaldArray<double>& pval,
                   const KaldArray<Text20>& aobs, KaldArray<double>& modval,
                   std::string_view file) {
  // Failure is the default, and only a complete match at the end clears it, so each early return
  // reports failure.
  ifail = 1;
  UnitTable& units = kald_units();
  // A negative result means that no unit is free; this ends the program instead of returning
  // through `ifail`.
  const int unit = units.free_unit(10, 100);
  if (unit < 0) {
    std::fputs(" *** No more unit numbers to open files ***\n", stdout);
    end_program();
  }
  if (units.open(unit, file, FileAction::read) != 0) {
    kalddata.errmsg = "Cannot open file " + std::string(trim_right(file)) + ".";
    return;
  }
  // Created only after a successful open, since its destructor closes the unit.
  RunResultsFile results(unit, file);
  if (RunResultsReader(results, npar, nobs, apar, pval, aobs, modval).run()) ifail = 0;
}

}  // namespace kald
