/*
 * Turns derivatives with respect to base parameters into derivatives with respect to super
 * parameters by multiplying a stored base Jacobian with the matrix `tbx`.
 * `process_base_par_deriv_` converts a text file of model-supplied derivatives into the temporary
 * binary Jacobian, which `base_supdercalc_` reads when `ifile` is not 1; otherwise it reads the
 * base Jacobian file. `get_base_refobs_` takes the model outputs stored further on in the base
 * Jacobian file, provided its parameter data still match the present case. The three functions
 * work on the globals `svd_parm_data` and `kalddata` and read Jacobian files on the same unit,
 * `isdu`, so each closes it before returning.
 */
#include "super_derivatives.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "binary_stream.h"
#include "build_variant.h"
#include "compressed_jacobian.h"
#include "kalddata.h"
#include "number_io.h"
#include "svd_assist_data.h"
#include "svd_assist_startup.h"
#include "text_utilities.h"
#include "unit_table.h"

namespace kald {

namespace {

// True for parameters that own a column in the base Jacobian file. The two large negative codes
// count as well as 0 and 1, so the column numbering does not shift when a parameter is frozen
// during the run.
constexpr bool startup_set(std::int32_t code) {
  return code == 0 || code == 1 || code == -1000001 || code == -1000002;
}
constexpr bool log_transformed(std::int32_t code) { return code == 1 || code == -1000002; }

// ln 10 at single precision.
constexpr double ln10 = 2.3025851249694824;

constexpr std::string_view external_with_definition_file =
    "External base derivatives cannot be used when super parameters are read from a definition "
    "file (SVDA_EXTSUPER 1).";

std::string quoted(std::string_view name) {
  FixedText<260> text;
  addquote_(name, text.span());
  return text.str();
}

// Leaves the message in `kalddata` for the caller to report. Returning void lets callers write
// `return fail(...)`.
void fail(std::int32_t& ifail, std::int32_t code, const std::string& message) {
  kalddata.errmsg = message;
  ifail = code;
}

// |r1 - r2| < 7 spacing(r1) at double precision.
bool dequals(double r1, double r2) {
  // A NaN or infinite first value never matches, not even itself.
  if (!std::isfinite(r1)) return false;
  int e = 0;
  std::frexp(r1, &e);
  const double tiny = std::ldexp(1.0, -1022);
  // The spacing comes from `r1` alone. For r1 = 1.0 frexp gives e = 1, so it is 2^-52 and the
  // tolerance is about 1.55e-15. The floor keeps it above zero for tiny values.
  const double spacing = r1 == 0.0 ? tiny : std::fmax(std::ldexp(1.0, e - 53), tiny);
  return std::fabs(r1 - r2) < 7.0 * spacing;
}

// Header of a Jacobian file: the column count must be -bnespar; the absolute row count is
// returned in `rows`. 0 ok, 1 count wrong or unreadable, 2 old layout.
int read_header(BinaryReader& in, std::int64_t& rows) {
  std::int32_t ncol = 0;
  std::int32_t nrow = 0;
  in.int32(ncol).int32(nrow);
  const std::int32_t bnespar = svd_parm_data.bnespar;
  // Either sign passes here, so that a file with the right count in the old layout gets its own
  // message instead of being called incompatible.
  if (in.failed() || (ncol != bnespar && ncol != -bnespar)) return 1;
  if (ncol >= 0) return 2;
  // Widening before abs keeps the most negative 32-bit count from overflowing.
  rows = std::abs(static_cast<std::int64_t>(nrow));
  return 0;
}

std::string old_format(const std::string& jac) {
  return "Base Jacobian matrix file " + jac +
         " uses old format; use FENDRIL utility to translate it to new format.";
}

// The carriage return is included so that lines ending in CR LF split cleanly.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

// The views point into the caller's line and die when it is changed. Runs of separators collapse,
// so "1,,2" gives two words and no empty one.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_separator(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_separator(line[i])) ++i;
    if (i > start) result.push_back(line.substr(start, i - start));
  }
  return result;
}

// One free-format read of `count` reals that starts on a new line and may go on over further
// lines.
ReadStatus read_reals(UnitTable& units, int unit, std::vector<double>& values, std::size_t count) {
  values.clear();
  std::string line;
  while (values.size() < count) {
    const ReadStatus status = units.read_line(unit, line);
    if (status != ReadStatus::ok) return status;
    for (std::string_view word : words(line)) {
      // Surplus numbers on the last line are dropped, because the next read starts on a new line.
      // With count 5 and lines of 3 and 4 numbers, the last two are ignored.
      if (values.size() == count) break;
      double value = 0.0;
      int bad = 0;
      drealrd_(bad, word, value);
      if (bad != 0) return ReadStatus::error;
      values.push_back(value);
    }
  }
  return ReadStatus::ok;
}

// Recognises the value that flags a derivative as unusable. A window is tested instead of
// equality, since the number has been through text.
bool marked(double derivative) { return derivative > -1.2e33 && derivative < -1.1e33; }

}  // namespace

// Compares at single precision, so values that lost digits in a file still match: near 1.0 the
// tolerance is 7 x 2^-23, about 8.3e-7. A first value that is not finite or exceeds the float
// range gives false.
bool sequals_(double r1, double r2) {
  if (!std::isfinite(r1) || std::fabs(r1) > static_cast<double>(FLT_MAX)) return false;
  const float f1 = static_cast<float>(r1);
  const float f2 = static_cast<float>(r2);
  if (!std::isfinite(f1)) return false;
  int e = 0;
  std::frexp(f1, &e);
  const float tiny = std::ldexp(1.0f, -126);
  const float spacing = f1 == 0.0f ? tiny : std::fmax(std::ldexp(1.0f, e - 24), tiny);
  return std::fabs(f1 - f2) < 7.0f * spacing;
}

// Builds X(r, j) as the sum over base columns k of tbx(j, k) times the base derivative, adding one
// file entry at a time so the base matrix is never held in memory. `ifail` is 2 with a message for
// file or setup errors, and 1 with an empty message when compressed storage is full. After a
// failure X may be cleared or partly summed.
void base_supdercalc_(std::int32_t& ifail, std::int32_t scaladj, std::int32_t ifile) {
  SvdParmData& s = svd_parm_data;
  KaldData& d = kalddata;
  ifail = 0;
  // colindex and the work arrays exist only when a base Jacobian was loaded at start-up.
  if (d.svda_extsuper == 1) return fail(ifail, 2, std::string(external_with_definition_file));
  const std::string_view file = ifile == 1 ? d.basejacfile.trimmed() : s.tempbasejacfile.trimmed();
  const std::string jac = quoted(file);
  const std::string incompatible = "Error reading unformatted base Jacobian matrix file " + jac +
                                   "or file is incompatible with base KALD control file " +
                                   quoted(d.basekaldfile.view()) + ".";
  const std::int32_t unit = d.isdu;
  std::int32_t opened = 0;
  open_jacobian_(opened, unit, file);
  if (opened != 0)
    return fail(ifail, 2, "Cannot open unformatted Jacobian matrix file " + jac + ".");
  UnitTable& units = kald_units();
  BinaryReader in(units, unit);
  // Once the file is open each exit goes through here, so the unit is released. Code 0 leaves
  // `errmsg` untouched.
  const auto finish = [&](std::int32_t code, const std::string& message) {
    static_cast<void>(units.close(unit));
    if (code != 0) fail(ifail, code, message);
  };
  std::int64_t rows = 0;
  const int header = read_header(in, rows);
  if (header == 1) return finish(2, incompatible);
  if (header == 2) return finish(2, old_format(jac));
  // The product recombines columns only, so the super case must have exactly the rows of the base
  // matrix.
  if (rows != d.nxrow)
    return finish(2,
                  "Number of observations plus prior information equations cited in super KALD "
                  "control file is not equal to that cited in base Jacobian matrix file. Hence "
                  "SVDA_SUPDERCALC must be set to zero in super parameter KALD control file.");

  const bool compressed = d.maxcompdim > 1;
  d.istart_c = 1;
  if (compressed) {
    // The entries below are added to what is stored, so values from an earlier call must be
    // cleared first.
    for (std::int32_t p = 1; p <= d.ncompdim; ++p) d.xc(p) = 0.0;
  } else {
    for (std::int32_t c = 1; c <= d.x.cols(); ++c)
      for (std::int32_t r = 1; r <= d.x.rows(); ++r) d.x(r, c) = 0.0;
  }
  if (scaladj != 0) {
    // `k` counts file columns and `i` counts base parameters. With codes 0, -1, 1 the third
    // parameter has file column 2, because the tied one has no column.
    std::int32_t k = 0;
    for (std::int32_t i = 1; i <= s.bnpar; ++i) {
      if (!startup_set(s.bitrans(i))) continue;
      ++k;
      // Factors are stored under the compact index `colindex(k)`, which is how the entry loop
      // looks them up. An index of 0 marks a column that is left out.
      if (s.colindex(k) != 0) s.work(s.colindex(k)) = s.sf(i);
    }
  }
  const std::int32_t columns = compressed ? d.npar : std::min(d.npar, d.x.cols());
  std::int32_t entries = 0;
  in.int32(entries);
  if (in.failed() || entries < 0) return finish(2, incompatible);
  // `rows` is 64-bit, so the product is formed without 32-bit overflow.
  const std::int64_t size = rows * s.bnespar;
  for (std::int32_t n = 0; n < entries; ++n) {
    std::int32_t e = 0;
    double value = 0.0;
    in.int32(e).real(value);
    // The index is checked before use because it addresses `colindex` and X directly.
    if (in.failed() || e < 1 || e > size) return finish(2, incompatible);
    // Entries are numbered down the columns from 1. With 100 rows, e = 200 gives column 199/100 +
    // 1 = 2 and row 100; without the -1 it would land in column 3.
    const auto c = static_cast<std::int32_t>((e - 1) / rows + 1);
    const auto r = static_cast<std::int32_t>(e - (c - 1) * rows);
    const std::int32_t k = s.colindex(c);
    if (k == 0) continue;
    if (scaladj != 0) value *= s.work(k);
    if (!compressed) {
      for (std::int32_t j = 1; j <= columns; ++j) d.x(r, j) += s.tbx(j, k) * value;
      continue;
    }
    // A zero adds nothing, so it is not sent to compressed storage.
    if (value == 0.0) continue;
    for (std::int32_t j = 1; j <= columns; ++j) {
      double existing = 0.0;
      // Compressed storage is updated by reading the element, adding to it and storing the sum,
      // since several base columns contribute to the same (r, j).
      get_value_(d.ncompdim, d.xc, d.ixc, existing, r, j);
      std::int32_t full = 0;
      store_value_(full, d.ncompdim, d.xc, d.ixc, existing + s.tbx(j, k) * value, r, j);
      if (full != 0) return finish(1, "");
      // Passes the position of this store on as the start position for the next access.
      d.istart_c = d.ifound_c;
    }
  }
  finish(0, "");
}

// Fails silently: `ifail` is 1 from the start and becomes 0 only after the last parameter has
// matched, and no message is set. `modval` is filled before the parameters are checked, so its
// contents count only when `ifail` is 0.
void get_base_refobs_(std::int32_t& ifail, KaldArray<double>& modval) {
  SvdParmData& s = svd_parm_data;
  const KaldData& d = kalddata;
  ifail = 1;
  if (d.svda_supdercalc == 0) return;
  const std::int32_t unit = d.isdu;
  std::int32_t opened = 0;
  open_jacobian_(opened, unit, d.basejacfile.trimmed());
  if (opened != 0) return;
  UnitTable& units = kald_units();
  BinaryReader in(units, unit);
  const auto close = [&] { static_cast<void>(units.close(unit)); };
  std::int64_t rows = 0;
  std::int32_t entries = 0;
  if (read_header(in, rows) != 0 || rows != s.bnxrow) return close();
  in.int32(entries);
  if (in.failed() || entries < 0) return close();
  std::int32_t index = 0;
  double value = 0.0;
  // The file is sequential, so the entries and then the parameter and row names are read just to
  // get past them. A read error here shows up in the `failed` test of the next loop.
  for (std::int32_t n = 0; n < entries; ++n) in.int32(index).real(value);
  char name[20];
  for (std::int32_t k = 0; k < s.bnespar; ++k) in.name(std::span<char>(name, 12));
  for (std::int64_t r = 0; r < rows; ++r) in.name(std::span<char>(name, 20));
  for (std::int32_t r = 1; r <= s.bnxrow; ++r) {
    double measured = 0.0;
    in.real(value).real(measured);
    if (in.failed()) return close();
    modval(r) = value;
  }
  // An MPI build demands agreement at double precision and identical codes. Other builds accept
  // single-precision agreement and a parameter that has since been frozen.
  const bool exact = is_mpi_build();
  const auto same = [exact](double file, double present) {
    return exact ? dequals(file, present) : sequals_(file, present);
  };
  for (std::int32_t i = 1; i <= s.bnpar; ++i) {
    double pval = 0.0;
    double scale = 0.0;
    double offset = 0.0;
    std::int32_t code = 0;
    in.real(pval).int32(code).real(scale).real(offset);
    if (in.failed()) return close();
    // Tested for all base parameters, tied and fixed ones too, because a change in any of them
    // could change the stored outputs.
    if (!same(pval, s.bpval(i)) || !same(scale, s.bscale(i)) || !same(offset, s.boffset(i)))
      return close();
    const std::int32_t now = s.bitrans(i);
    // Parameters frozen at a bound since the base run still match.
    const bool code_matches =
        code == now ||
        (!exact && ((code == 0 && now == -1000001) || (code == 1 && now == -1000002)));
    if (!code_matches) return close();
  }
  close();
  ifail = 0;
}

// Writes only the header and the matrix entries, which is as far as `base_supdercalc_` reads. The
// names, outputs and parameter data that `get_base_refobs_` needs are not in the temporary file.
// Every error gives `ifail` 1 with a message.
void process_base_par_deriv_(std::int32_t& ifail) {
  SvdParmData& s = svd_parm_data;
  const KaldData& d = kalddata;
  ifail = 0;
  if (d.svda_extsuper == 1) return fail(ifail, 1, std::string(external_with_definition_file));
  const std::string derivs(d.extderfle.trimmed());
  UnitTable& units = kald_units();
  const int text_unit = units.free_unit(20, 99);
  if (text_unit < 0 || units.open(text_unit, derivs, FileAction::read) != 0)
    return fail(
        ifail, 1,
        "Cannot open file " + derivs + " to read model-generated base parameter derivatives.");
  const auto close_text = [&] { static_cast<void>(units.close(text_unit)); };

  const std::string first_line_error =
      "Error reading first line of base parameter derivatives file " + derivs + ".";
  std::string line;
  if (units.read_line(text_unit, line) != ReadStatus::ok) {
    close_text();
    return fail(ifail, 1, first_line_error);
  }
  const std::vector<std::string_view> items = words(line);
  std::int32_t npar = 0;
  std::int32_t nobs = 0;
  std::int32_t compression = 0;
  int bad = items.size() < 2 ? 1 : 0;
  if (bad == 0) intread_(bad, items[0], npar);
  if (bad == 0) intread_(bad, items[1], nobs);
  // The third item is optional, and text that is not a number counts as 0. A negative number is an
  // error, and a positive one is rejected below as compressed storage.
  if (bad == 0 && items.size() >= 3) {
    int unread = 0;
    intread_(unread, items[2], compression);
    if (unread != 0) compression = 0;
    if (compression < 0) bad = 1;
  }
  if (bad != 0) {
    close_text();
    return fail(ifail, 1, first_line_error);
  }
  // The text file has a column for each base parameter, including those without a Jacobian column,
  // so the count is compared with `bnpar` and not `bnespar`.
  if (npar != s.bnpar || nobs != s.bnobs) {
    close_text();
    return fail(ifail, 1,
                "Number of base parameters and/or observations cited in external derivatives "
                "file " +
                    derivs +
                    " is not the same as the number of base parameters and observations cited "
                    "in file " +
                    std::string(d.basekaldfile.trimmed()) + ".");
  }
  if (compression > 0) {
    close_text();
    return fail(ifail, 1,
                "Compressed storage not allowed in external base derivatives file " + derivs + ".");
  }

  const std::string temp(s.tempbasejacfile.trimmed());
  const std::string cannot_create =
      "Cannot open temporary base Jacobian file " + temp + " for writing.";
  // The search starts above the text unit because both files stay open together.
  const int jco_unit = units.free_unit(text_unit + 1, 199);
  if (jco_unit < 0 || units.open(jco_unit, temp, FileAction::write, FileForm::stream) != 0) {
    close_text();
    return fail(ifail, 1, cannot_create);
  }
  BinaryWriter out(units, jco_unit);
  const auto close_all = [&] {
    close_text();
    static_cast<void>(units.close(jco_unit));
  };
  // Negative counts mark the new layout that `read_header` accepts. The entry count goes out
  // before the entries, so it must equal what follows: one per observation and Jacobian column,
  // plus the copied prior-information entries.
  out.int32(-s.bnespar).int32(-s.bnxrow).int32(s.bnespar * s.bnobs + s.bnpriorcount);

  std::vector<std::int32_t> tied(static_cast<std::size_t>(s.bnpar) + 1, 0);
  for (std::int32_t i = 1; i <= s.bnpar; ++i) {
    const std::int32_t code = s.bitrans(i);
    // A code of -3 means tied to parameter 3. Codes of -1000000 and below are not parents, which
    // keeps the frozen codes out. The counts let the search for tied parameters stop after the
    // last one.
    if (code < 0 && code > -1000000 && -code <= s.bnpar) ++tied[static_cast<std::size_t>(-code)];
  }
  std::vector<double> der;
  for (std::int32_t r = 1; r <= s.bnobs; ++r) {
    const ReadStatus status = read_reals(units, text_unit, der, static_cast<std::size_t>(s.bnpar));
    if (status != ReadStatus::ok) {
      close_all();
      if (status == ReadStatus::end)
        return fail(ifail, 1,
                    "Unexpected end encountered to model-calculated base parameter derivatives "
                    "file " +
                        derivs + ".");
      return fail(ifail, 1,
                  "Error encountered while reading model-calculated base parameter derivatives "
                  "from file " +
                      derivs + ".");
    }
    const auto out_of_range = [&](std::int32_t p) {
      close_all();
      fail(ifail, 1,
           "Derivative wrt parameter \"" + std::string(s.bapar(p).trimmed()) +
               "\" for observation number " + std::to_string(r) + " is out of range in file " +
               derivs + ".");
    };
    // Numbers the Jacobian columns in the same way as `k` in `base_supdercalc_`; the two must stay
    // in step or derivatives go to the wrong parameter.
    std::int32_t n = 0;
    for (std::int32_t i = 1; i <= s.bnpar; ++i) {
      const std::int32_t code = s.bitrans(i);
      if (!startup_set(code)) continue;
      ++n;
      const double di = der[static_cast<std::size_t>(i - 1)];
      if (marked(di)) return out_of_range(i);
      // The chain rule for a parameter that reaches the model multiplied by its scale; the offset
      // drops out of the derivative.
      double value = di * s.bscale(i);
      std::int32_t remaining = tied[static_cast<std::size_t>(i)];
      for (std::int32_t t = 1; t <= s.bnpar && remaining > 0; ++t) {
        if (s.bitrans(t) != -i) continue;
        --remaining;
        const double dt = der[static_cast<std::size_t>(t - 1)];
        if (marked(dt)) return out_of_range(t);
        // A tied parameter moves in the fixed ratio of the `sval` values, so its derivative is
        // added to its parent's, which needs a non-zero `sval(i)`. With unit scales, di = 2, dt =
        // 3 and values 10 and 5, the sum is 2 + 3 x 10 / 5 = 8.
        value += dt * s.bscale(t) * s.sval(t) / s.sval(i);
      }
      // Converts to the derivative with respect to log10 of the parameter, so it must follow the
      // tied sum. Continuing that example, 5 x 8 x 2.302585 is about 92.1.
      if (log_transformed(code)) value = s.sval(i) * value * ln10;
      // The stride is `bnxrow`, not `bnobs`, which leaves room for the prior-information rows
      // below the observations. With bnxrow 12, column 2 and row 3 give 15.
      out.int32(s.bnxrow * (n - 1) + r).real(value);
    }
  }
  close_text();

  // The prior-information entries come unchanged from the base Jacobian.
  const std::string jac = quoted(d.basejacfile.view());
  const std::string ctl = quoted(d.basekaldfile.view());
  const std::string incompatible = "Error reading unformatted base Jacobian matrix file " + jac +
                                   ". File is incompatible with base KALD control file " + ctl +
                                   ".";
  const std::int32_t unit = d.isdu;
  // From here two binary files are open, and each error must close both.
  const auto finish = [&](const std::string& message) {
    static_cast<void>(units.close(unit));
    static_cast<void>(units.close(jco_unit));
    fail(ifail, 1, message);
  };
  std::int32_t opened = 0;
  open_jacobian_(opened, unit, d.basejacfile.trimmed());
  if (opened != 0) {
    static_cast<void>(units.close(jco_unit));
    return fail(ifail, 1, "Cannot open unformatted Jacobian matrix file " + jac + ".");
  }
  BinaryReader in(units, unit);
  std::int64_t rows = 0;
  const int header = read_header(in, rows);
  if (header == 1) return finish(incompatible);
  if (header == 2) return finish(old_format(jac));
  // A file with just the observation rows is accepted too; it holds no prior information, so
  // nothing is copied from it.
  if (rows != s.bnxrow && rows != s.bnobs)
    return finish("Base KALD control file " + ctl + " and base Jacobian matrix file " + jac +
                  " cite different numbers of observations.");
  std::int32_t entries = 0;
  in.int32(entries);
  if (in.failed() || entries < 0) return finish(incompatible);
  const std::int64_t size = rows * s.bnespar;
  for (std::int32_t k = 0; k < entries; ++k) {
    std::int32_t e = 0;
    double value = 0.0;
    in.int32(e).real(value);
    if (in.failed() || e < 1 || e > size) return finish(incompatible);
    const std::int64_t c = (e - 1) / rows + 1;
    // Rows beyond the observations are prior information. With 12 rows and 10 observations, e = 23
    // is column 2, row 11, and is copied. The index can stay as it is because such a file has the
    // same stride as the new one.
    if (e - (c - 1) * rows > s.bnobs) out.int32(e).real(value);
  }
  static_cast<void>(units.close(unit));
  // The close result counts as well, since buffered data may fail to reach the disk only at that
  // point.
  const bool closed = units.close(jco_unit) == 0;
  if (out.failed() || !closed) return fail(ifail, 1, cannot_create);
  // Goes up only after the new file has been written and closed without error.
  ++s.newbaseder;
}

}  // namespace kald
