/*
 * Moves the Jacobian between memory and binary streams, either as a complete matrix file with
 * names and values or as bare element records inside restart data. An element is numbered down the
 * columns from 1, as (column - 1) * rows + row, so writer and reader must agree on the row count.
 * The case dimensions and the compressed store come from the shared `kalddata`. Writers end the
 * program on failure, while readers set `ifail` to 1 and leave the text in `errmsg`. The matrix
 * file is closed here after a successful transfer, but the restart stream stays open for its
 * caller.
 */
#include "jacobian_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "binary_stream.h"
#include "file_opening.h"
#include "kalddata.h"
#include "program_stop.h"
#include "unit_table.h"

namespace kald {

namespace {

// Codes 0, 1 and those below -1000000 have a Jacobian column; for example -1 and 2 do not.
bool is_adjustable(int code) { return code == 0 || code == 1 || code < -1'000'000; }

// `i` must be at least 1, because 0 would wrap round to the largest index.
std::size_t at(int i) { return static_cast<std::size_t>(i - 1); }

// jcowrite_ has no failure flag: like a run-time library, a failed write ends the program
// rather than leave a short file behind.
[[noreturn]] void fail_write(const std::string& file) {
  // Flushing first keeps earlier screen output ahead of the error line.
  std::fflush(stdout);
  std::fprintf(stderr, "Error writing to file %s.\n", file.c_str());
  end_process(1);
}

// Number of prior-information coefficients of column c in the sparse list, walking on from k.
int prior_entries_of_column(int c, int& k) {
  // `k` must already stand on the first entry of column c or beyond it. It is left on the next
  // column's entries, so calls with rising c pass through the list once, which needs `ixpc` in
  // ascending order.
  int count = 0;
  while (k <= kalddata.npr_nonzero && kalddata.ixpc(k) == c) {
    ++count;
    ++k;
  }
  return count;
}

// Observation elements are written even when zero, so a column yields exactly `nobs` records
// before its prior information; read_jacob_elems_ depends on that order. The place in `xc` and the
// number written differ: with nobs 3, nxrow 5, column 2, row 1 and pi_par(2) = 1, the value comes
// from xc(5) and is written under index 6.
void write_simple_compressed(BinaryWriter& out, int nespar, int nobs, int nxrow) {
  int k = 1;
  for (int c = 1; c <= nespar; ++c) {
    for (int r = 1; r <= nobs; ++r) {
      const int p = nobs * (c - 1) + kalddata.pi_par(c) + r;
      out.int32((c - 1) * nxrow + r).real(kalddata.xc(p));
    }
    while (k <= kalddata.npr_nonzero && kalddata.ixpc(k) < c) ++k;
    // Prior information values are taken from `xpval`, not from `xc`, and `ixpr` is already a row
    // number of the full matrix.
    while (k <= kalddata.npr_nonzero && kalddata.ixpc(k) == c) {
      out.int32((c - 1) * nxrow + kalddata.ixpr(k)).real(kalddata.xpval(k));
      ++k;
    }
  }
}

// Returning nothing lets callers write `return set_message(...)` and leave in one statement.
void set_message(int& ifail, const std::string& text) {
  kalddata.errmsg = text;
  ifail = 1;
}

}  // namespace

void jcowrite_(int npar, int nespar, int nxrow, int unit, const KaldMatrix<double>& x,
               std::span<const int> itrans, std::span<const FixedText<12>> par_names,
               std::span<const FixedText<20>> row_names, std::span<const double> outputs,
               std::span<const double> observed, std::span<const double> pval,
               std::span<const double> scale, std::span<const double> offset) {
  UnitTable& units = kald_units();
  const int u = unit < 0 ? -unit : unit;
  // The name is copied before the unit is closed, since the failure message still needs it.
  const std::string file(units.name(u));
  BinaryWriter out(units, u);
  // The negative dimensions mark the present format; read_jco_first_file_ refuses a file whose
  // first number is not negative.
  out.int32(-nespar).int32(-nxrow);
  if (kalddata.maxcompdim <= 1) {
    // The count precedes the elements in the stream, so the matrix is scanned twice. Both scans
    // must use the same test or a reader loses its place.
    int count = 0;
    for (int c = 1; c <= nespar; ++c)
      for (int r = 1; r <= nxrow; ++r)
        if (x(r, c) != 0.0) ++count;
    out.int32(count);
    for (int c = 1; c <= nespar; ++c)
      for (int r = 1; r <= nxrow; ++r)
        if (x(r, c) != 0.0) out.int32((c - 1) * nxrow + r).real(x(r, c));
  } else if (kalddata.compress_easy != 1) {
    out.int32(kalddata.ncompdim);
    for (int i = 1; i <= kalddata.ncompdim; ++i) out.int32(kalddata.ixc(i)).real(kalddata.xc(i));
  } else {
    // `ncompdim` has to equal the number of records that follow, nespar * nobs plus the prior
    // information coefficients.
    out.int32(kalddata.ncompdim);
    write_simple_compressed(out, nespar, kalddata.nobs, nxrow);
  }
  // Names follow column order and cover adjustable parameters, whereas the value records at the
  // end cover all `npar` parameters.
  for (int p = 1; p <= npar; ++p)
    if (is_adjustable(itrans[at(p)])) out.name(par_names[at(p)], 12);
  for (int r = 1; r <= nxrow; ++r) out.name(row_names[at(r)], 20);
  for (int r = 1; r <= nxrow; ++r) out.real(outputs[at(r)]).real(observed[at(r)]);
  for (int p = 1; p <= npar; ++p)
    out.real(pval[at(p)]).int32(itrans[at(p)]).real(scale[at(p)]).real(offset[at(p)]);
  // The close is tested too, because buffered data may fail to reach the disk as late as that.
  if (out.failed() || units.close(u) != 0) fail_write(file);
}

// The matrix is overwritten before the names are compared, so after a failure `kalddata.x` may
// hold a mixture and must not be used.
void read_jco_first_file_(int& ifail) {
  ifail = 0;
  if (kalddata.maxcompdim > 1)
    return set_message(ifail,
                       "KALD is not presently programmed for restart with \"/i\" switch with "
                       "MAXCOMPDIM set greater than 1.");
  const std::string file = kalddata.jcofirstfile.str();
  std::printf("    Reading Jacobian matrix from file %s....\n", file.c_str());
  std::fflush(stdout);
  const int unit = kalddata.irsf;
  int iopen = 0;
  ffopen_(iopen, -unit, "r", file, 22, kalddata.cline);
  if (iopen != 0) return set_message(ifail, "Cannot open Jacobian matrix file " + file + ".");

  UnitTable& units = kald_units();
  BinaryReader in(units, unit);
  const std::string read_error = "Error reading Jacobian matrix from file " + file + ".";
  std::int32_t columns = 0, rows = 0, entries = 0;
  in.int32(columns).int32(rows);
  if (in.failed()) return set_message(ifail, read_error);
  if (columns >= 0)
    return set_message(ifail, "Jacobian matrix file " + file +
                                  " uses old format; use FENDRIL utility to translate it to new "
                                  "format.");
  const int nobs = kalddata.nobs;
  const int nespar = kalddata.nespar;
  // Widening before the sign change avoids overflow for the most negative 32-bit value.
  const std::int64_t nrow = rows < 0 ? -static_cast<std::int64_t>(rows) : rows;
  // Columns must match exactly, but the file may have more rows than there are observations.
  if (-static_cast<std::int64_t>(columns) != nespar || nrow < nobs)
    return set_message(ifail, "Dimensions of Jacobian matrix in file " + file +
                                  " are inconsistent with present KALD case.");
  if (nobs > 0 && !kalddata.x.contains(nobs, nespar))
    return set_message(ifail, "Dimensions of Jacobian matrix in file " + file +
                                  " are inconsistent with present KALD case.");
  // The file may leave out zero elements, so the old contents must be cleared first.
  for (int c = 1; c <= nespar; ++c)
    for (int r = 1; r <= nobs; ++r) kalddata.x(r, c) = 0.0;

  in.int32(entries);
  if (in.failed() || entries < 0) return set_message(ifail, read_error);
  const std::int64_t last_index = nrow * nespar;
  for (std::int32_t e = 0; e < entries; ++e) {
    std::int32_t index = 0;
    double value = 0.0;
    in.int32(index).real(value);
    // A corrupt or foreign file must not place values outside the matrix.
    if (in.failed() || index < 1 || index > last_index) return set_message(ifail, read_error);
    // With nrow 5, index 8 gives row 7 % 5 + 1 = 3 and column 7 / 5 + 1 = 2.
    const std::int64_t row = (index - 1) % nrow + 1;
    const std::int64_t column = (index - 1) / nrow + 1;
    // Rows after the observations are read to keep the place in the stream, then dropped.
    if (row <= nobs) kalddata.x(static_cast<int>(row), static_cast<int>(column)) = value;
  }

  for (int p = 1; p <= kalddata.npar; ++p) {
    if (kalddata.itrans(p) < 0) continue;
    FixedText<12> name;
    in.name(name);
    if (in.failed()) return set_message(ifail, read_error);
    name.to_lower();
    if (!(name == kalddata.apar(p)))
      return set_message(ifail, "Adjustable parameter names recorded in file " + file +
                                    " are inconsistent with current KALD case; for example \"" +
                                    name.str() + "\" in JCO file does not match \"" +
                                    kalddata.apar(p).str() + "\" in current case.");
  }
  // Reading stops after the first `nobs` row names; the remaining names and the value records are
  // not needed.
  for (int r = 1; r <= nobs; ++r) {
    FixedText<20> name;
    in.name(name);
    if (in.failed()) return set_message(ifail, read_error);
    name.to_lower();
    if (!(name == kalddata.aobs(r)))
      return set_message(ifail, "Observation names recorded in file " + file +
                                    " are inconsistent with current KALD case; for example \"" +
                                    name.str() + "\" in JCO file does not match \"" +
                                    kalddata.aobs(r).str() + "\" in current case.");
  }
  units.close(unit);
  const std::string done = "    Jacobian matrix read from file " + file;
  std::printf("%s\n", done.c_str());
  std::fflush(stdout);
  if (units.is_open(kalddata.irec) && units.write_line(kalddata.irec, done) != 0)
    return set_message(ifail, "Cannot write data to run record file.");
}

void write_jacob_elems_(int unit) {
  UnitTable& units = kald_units();
  const int u = unit < 0 ? -unit : unit;
  BinaryWriter out(units, u);
  out.int32(kalddata.ncompdim);
  write_simple_compressed(out, kalddata.nespar, kalddata.nobs, kalddata.nxrow);
  if (out.failed()) fail_write(std::string(units.name(u)));
}

void read_jacob_elems_(int& ifail, int unit) {
  ifail = 0;
  const std::string read_error = "Error reading Jacobian matrix from restart file.";
  UnitTable& units = kald_units();
  BinaryReader in(units, unit < 0 ? -unit : unit);
  std::int32_t ncompdim = 0;
  in.int32(ncompdim);
  // The restart data must fit the storage this case allocated.
  if (in.failed() || ncompdim < 0 || ncompdim > kalddata.maxcompdim || !kalddata.xc.allocated() ||
      ncompdim > kalddata.xc.size())
    return set_message(ifail, read_error);
  // The count is replaced before the elements are read, so a later failure leaves the store partly
  // overwritten.
  kalddata.ncompdim = ncompdim;
  const int nobs = kalddata.nobs;
  int k = 1;
  for (int c = 1; c <= kalddata.nespar; ++c) {
    for (int r = 1; r <= nobs; ++r) {
      std::int32_t index = 0;
      double value = 0.0;
      // The index is read to stay in step with the stream but not used; the place in `xc` is
      // worked out from the loop position.
      in.int32(index).real(value);
      const std::int64_t p = static_cast<std::int64_t>(nobs) * (c - 1) + kalddata.pi_par(c) + r;
      if (in.failed() || p < 1 || p > kalddata.xc.size()) return set_message(ifail, read_error);
      kalddata.xc(static_cast<int>(p)) = value;
    }
    while (k <= kalddata.npr_nonzero && kalddata.ixpc(k) < c) ++k;
    for (int n = prior_entries_of_column(c, k); n > 0; --n) {
      std::int32_t index = 0;
      double value = 0.0;
      in.int32(index).real(value);  // the coefficients come from the control file
      if (in.failed()) return set_message(ifail, read_error);
    }
  }
}

}  // namespace kald
