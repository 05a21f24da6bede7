/*
 * Saves parameter sets, alone or followed by model outputs, as text files and loads such a file
 * back into kalddata.pval. The saving functions differ in how they name the file and share the
 * routines that open it and write the header and parameter lines. Reading and writing use the one
 * unit kalddata.ipfl, so a file must be finished before the next is opened. The savers report a
 * failed write through ifail but not a failed open, whereas the reader reports both, with its own
 * text in kalddata.errmsg.
 */
#include "parameter_value_files.h"

#include <array>
#include <string>

#include "build_variant.h"
#include "case_name.h"
#include "edit_format.h"
#include "file_opening.h"
#include "kalddata.h"
#include "number_io.h"
#include "numbered_messages.h"
#include "text_utilities.h"
#include "unit_table.h"

namespace kald {

namespace {

// Marks a parameter not yet read. The tests compare with -1.0e35 rather than for equality, and
// -1.1e35 lies below that limit.
constexpr double unset_value = -1.1e35;

std::string integer_text(int n) {
  FixedText<10> text;
  writint_(text, n);
  return text.str();
}

// Opens `file` for writing on `ipfl`; a file that cannot be opened is tolerated.
bool open_for_writing(const std::string& file, std::span<char> cline) {
  int ifail = 0;
  // Tolerance covers this one open and is withdrawn straight after it, so that later opens are not
  // affected.
  pperr().tolerate = 1;
  ffopen_(ifail, kalddata.ipfl, "w", file, 6, cline);
  pperr().tolerate = 0;
  return ifail == 0 && pperr().failed == 0;
}

// Returns 1 so that a caller can set the message and leave in one statement.
int write_failed(int& ifail, const std::string& file, std::span<char> cline) {
  stperr_(10, 1, file, 0, "", cline);
  ifail = 1;
  return 1;
}

// Header and parameter lines; 0, or 1 after a failed write (message 10 set).
int write_parameters(int& ifail, const std::string& file, int npar,
                     std::span<const FixedText<12>> names, std::span<const double> values,
                     std::span<char> cline, std::string_view precision, std::string_view point,
                     std::span<const double> scales, std::span<const double> offsets) {
  UnitTable& units = kald_units();
  const int unit = kalddata.ipfl;
  if (units.write_layout(unit, "(2X,A,1X,A)", {trim_right(precision), trim_right(point)}) != 0)
    return write_failed(ifail, file, cline);
  // The value gets at least 16 significant digits, scale and offset at least 7. Being static, the
  // layout is built once and reused by later calls.
  static const EditLayout line("(2X,A12,3X,1PG23.16,3X,1PG14.7,3X,1PG14.7)");
  std::vector<std::string> text;
  for (int p = 0; p < npar; ++p) {
    const auto k = static_cast<std::size_t>(p);
    // An inverse-weight parameter keeps its group number in the offset.
    const bool inverse_weight = scales[k] < -1.0e35;
    // A scale such as -1.1e35 is a mark, not a multiplier, so 1.0 and 0.0 are written in place of
    // scale and offset.
    const EditValue items[] = {names[k].trimmed(), values[k], inverse_weight ? 1.0 : scales[k],
                               inverse_weight ? 0.0 : offsets[k]};
    text.clear();
    line.format(items, text);
    for (const std::string& t : text)
      if (units.write_line(unit, t) != 0) return write_failed(ifail, file, cline);
  }
  return 0;
}

// When the file cannot be opened this returns with ifail still 0, so a caller cannot take ifail 0
// as proof that the file exists; failed writes and a failed close do set it.
void write_parameter_file(int& ifail, const std::string& file, int npar,
                          std::span<const FixedText<12>> names, std::span<const double> values,
                          std::span<char> cline, std::string_view precision, std::string_view point,
                          std::span<const double> scales, std::span<const double> offsets) {
  ifail = 0;
  if (!open_for_writing(file, cline)) return;
  if (write_parameters(ifail, file, npar, names, values, cline, precision, point, scales,
                       offsets) != 0)
    return;
  // Buffered lines reach the file at the close; a failure there is a failed write too.
  if (kald_units().close(kalddata.ipfl) != 0) write_failed(ifail, file, cline);
}

void set_message(int& ifail, const std::string& text) {
  kalddata.errmsg = text;
  ifail = 1;
}

}  // namespace

// A positive r takes precedence over i in the file name. For a case named "c", r = 2 and m = 5
// give c.par.2_5 whatever i is; r = 0 and i = 3 give c.par.3; r = 0 and i = -1 give plain c.par.
// An i of 0 still adds a number.
void prmsav_(int& ifail, int npar, std::span<const FixedText<12>> names,
             std::span<const double> values, std::span<char> cline, std::string_view precision,
             std::string_view point, std::span<const double> scales,
             std::span<const double> offsets, int i, int r, int m) {
  std::string file = case_block().str() + ".par";
  if (r > 0) {
    file += "." + integer_text(r) + "_" + integer_text(m);
  } else if (i >= 0) {
    file += "." + integer_text(i);
  }
  write_parameter_file(ifail, file, npar, names, values, cline, precision, point, scales, offsets);
}

// k is the caller's counter: it is raised before the name is built and stays raised even if the
// open fails. With base "run" and k = 0 the file is run.1 and k comes back as 1.
void errprmsav_(int& ifail, int npar, std::span<const FixedText<12>> names,
                std::span<const double> values, std::span<char> cline, std::string_view precision,
                std::string_view point, std::span<const double> scales,
                std::span<const double> offsets, int& k, std::string_view base) {
  ++k;
  const std::string file = std::string(trim_right(base)) + "." + integer_text(k);
  write_parameter_file(ifail, file, npar, names, values, cline, precision, point, scales, offsets);
}

// Writes the same header and parameter lines as a plain save, then one line per observation. It
// opens and closes the unit itself, since write_parameter_file would close it after the
// parameters. In an MPI build it returns at once with ifail 0 and writes no file.
void prmobssav_(int& ifail, int npar, std::span<const FixedText<12>> names,
                std::span<const double> values, std::span<char> cline, std::string_view precision,
                std::string_view point, std::span<const double> scales,
                std::span<const double> offsets, int nobs, std::span<const FixedText<20>> obs_names,
                std::span<const double> outputs, int i) {
  ifail = 0;
  if (is_mpi_build()) return;
  std::string file = case_block().str() + ".parobs";
  if (i >= 0) file += "." + integer_text(i);
  if (!open_for_writing(file, cline)) return;
  if (write_parameters(ifail, file, npar, names, values, cline, precision, point, scales,
                       offsets) != 0)
    return;
  UnitTable& units = kald_units();
  static const EditLayout line("(2X,A20,3X,1PG23.16)");
  std::vector<std::string> text;
  for (int o = 0; o < nobs; ++o) {
    const auto k = static_cast<std::size_t>(o);
    const EditValue items[] = {obs_names[k].trimmed(), outputs[k]};
    text.clear();
    line.format(items, text);
    for (const std::string& t : text)
      if (units.write_line(kalddata.ipfl, t) != 0) {
        write_failed(ifail, file, cline);
        return;
      }
  }
  if (units.close(kalddata.ipfl) != 0) write_failed(ifail, file, cline);
}

// Each parameter of the case must appear exactly once, while names foreign to it are passed over.
// pval keeps its old values if the open or the first line fails; a later failure leaves it partly
// filled.
void read_parval_file_(int& ifail, std::string_view file_name) {
  ifail = 0;
  const std::string file(trim_right(file_name));
  const std::string in_file = " of parameter value file " + file + ".";
  // The read-error message spells "parametervalue" as one word; users' scripts match it.
  const std::string read_error_in_file = " of parametervalue file " + file + ".";
  int iopen = 0;
  pperr().tolerate = 1;
  ffopen_(iopen, kalddata.ipfl, "r", file, 1, kalddata.cline);
  pperr().tolerate = 0;
  if (iopen != 0 || pperr().failed != 0)
    return set_message(ifail, "Cannot open file " + file + " to read parameter values.");

  UnitTable& units = kald_units();
  std::string line;
  Text2000& cline = kalddata.cline;
  int iline = 1;
  // cline is replaced only after a successful read; the splitting, lower-casing and column
  // extraction below all work on it, not on line.
  const auto read_next = [&]() {
    const ReadStatus status = units.read_line(kalddata.ipfl, line);
    if (status == ReadStatus::ok) cline = line;
    return status;
  };
  const auto line_text = [&] { return std::to_string(iline); };

  std::array<int, 4> left{}, right{};
  const ReadStatus first = read_next();
  if (first == ReadStatus::end)
    return set_message(ifail, "Premature end encountered to parameter value file " + file + ".");
  if (first == ReadStatus::error)
    return set_message(ifail, "Error encountered reading line 1" + read_error_in_file);
  int isplit = 0;
  linspl_(isplit, 2, left, right, cline);
  if (isplit != 0) return set_message(ifail, "Two entries expected on first line" + in_file);
  cline.to_lower();
  const std::string_view word1 = text_columns(cline, left[0], right[0]);
  const std::string_view word2 = text_columns(cline, left[1], right[1]);
  if ((word1 != "single" && word1 != "double") || (word2 != "point" && word2 != "nopoint"))
    return set_message(ifail, "Entries on line 1 of file " + file +
                                  " indicate that it is not a parameter value file.");

  const int npar = kalddata.npar;
  for (int p = 1; p <= npar; ++p) kalddata.pval(p) = unset_value;
  int hint = 1;
  for (;;) {
    // Raised before the read and for blank lines too, so that messages give the real line number.
    ++iline;
    const ReadStatus status = read_next();
    if (status == ReadStatus::end) break;
    if (status == ReadStatus::error)
      return set_message(ifail,
                         "Error encountered reading line " + line_text() + read_error_in_file);
    if (cline.blank()) continue;
    linspl_(isplit, 4, left, right, cline);
    if (isplit != 0)
      return set_message(ifail, "Insufficient entries on line " + line_text() + in_file);
    cline.to_lower();
    // Tested before the copy into a 12-character name. Columns 3 to 14 give 14 - 3 + 1 = 12 and
    // pass; columns 3 to 15 give 13 and stop the reading.
    if (right[0] - left[0] + 1 > 12)
      return set_message(
          ifail, "Parameter name greater than 12 characters at line " + line_text() + in_file);
    FixedText<12> name(text_columns(cline, left[0], right[0]));
    double value = 0.0, unused = 0.0;
    int i1 = 0, i2 = 0, i3 = 0;
    drealrd_(i1, text_columns(cline, left[1], right[1]), value);
    // Scale and offset are read only to prove that they are numbers; nothing in kalddata is set
    // from them.
    drealrd_(i2, text_columns(cline, left[2], right[2]), unused);
    drealrd_(i3, text_columns(cline, left[3], right[3]), unused);
    if (i1 != 0 || i2 != 0 || i3 != 0)
      return set_message(ifail, "Error encountered in reading line " + line_text() + in_file);
    int inotfound = 0;
    which1_(inotfound, npar, hint, kalddata.apar.data(), name);
    if (inotfound != 0) continue;  // a file written for a larger case serves a smaller one
    const std::string quoted = "Parameter \"" + name.str() + "\"";
    // hint now indexes the matched parameter. A first line "k1 5.0 1.0 0.0" stores 5.0, so a
    // second k1 line finds 5.0 > -1.0e35 and stops.
    if (kalddata.pval(hint) > -1.0e35)
      return set_message(ifail,
                         quoted + " cited more than once in parameter value file " + file + ".");
    kalddata.pval(hint) = value;
    // A logarithm needs a positive value, so zero is refused as well.
    if (kalddata.itrans(hint) == 1 && value <= 0.0)
      return set_message(ifail, quoted +
                                    " is log-transformed in KALD control file but has a zero or "
                                    "negative value in parameter value file " +
                                    file + ".");
  }
  // Parameters that no line has set still hold -1.1e35, below the limit tested; the first one
  // found is reported.
  for (int p = 1; p <= npar; ++p) {
    if (kalddata.pval(p) < -1.0e35)
      return set_message(ifail, "Parameter \"" + kalddata.apar(p).str() +
                                    "\" cited in KALD control file not found in parameter value "
                                    "file " +
                                    file + ".");
  }
}

}  // namespace kald
