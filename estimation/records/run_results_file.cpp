/*
 * Writes the run results file as plain text lines on the unit `kalddata.irrf`, which must already
 * be open. Each public function collects its lines through a short-lived writer that remembers the
 * first failure and turns it into the return value. The header comes first and records follow. For
 * a lambda-testing run, `write_rrf_trial_record` fills in the prior information, calls
 * `write_rrf_record`, works out the objective functions and ends with `write_rrf_objectives`.
 * Names and dimensions come from the global `kalddata`.
 */
#include "run_results_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "build_variant.h"
#include "covariance_rotation.h"
#include "edit_format.h"
#include "iteration_record.h"
#include "kalddata.h"
#include "numbered_messages.h"
#include "objective_function.h"
#include "unit_table.h"

namespace kald {

namespace {

// After the first failed write every later call does nothing, so callers need no test after each
// line and ask for the result once, through `finish`. Without that call a failure would go
// unreported.
class RrfLines {
 public:
  void text(std::string_view line) {
    if (!failed_) failed_ = kald_units().write_line(kalddata.irrf, line) != 0;
  }
  // About seven significant digits are kept, far finer than the 1e-4 relative tolerance with which
  // the reader matches parameter values.
  void value(double v) { text(edit_text("(1PG14.7)", {v})); }
  void flush() {
    if (!failed_) failed_ = kald_units().flush(kalddata.irrf) != 0;
  }
  std::int32_t finish() const {
    if (!failed_) return 0;
    // The file name has to be in place before `stperr_` forms message 10.
    flenme() = kalddata.run_results_file.trimmed();
    stperr_(10, 1, "", 0, "", kalddata.cline.span());
    return 2;
  }

 private:
  bool failed_ = false;
};

// The failure value of a lambda-testing run's lines, held in single precision.
constexpr double failed_value = static_cast<double>(-1.11e35f);

// A negative count becomes 0; converted directly, -1 would turn into a huge unsigned size.
std::size_t count(std::int32_t n) { return static_cast<std::size_t>(std::max(n, 0)); }

// The MPI build's header also names the control file, the groups and the prior information.
std::int32_t write_mpi_header() {
  const KaldData& d = kalddata;
  RrfLines out;
  out.text("* KALD control file");
  out.text("\"" + std::string(d.ctlfile.trimmed()) + "\"");
  out.text("* case dimensions");
  out.text(edit_text("(5I10)", {d.npar, d.nobs, d.npargp, d.nprior, d.nobsgp}));
  out.text("* parameter group names");
  for (std::int32_t g = 1; g <= d.npargp; ++g) out.text(d.pargnme(g).trimmed());
  out.text("* parameter names and transformations");
  for (std::int32_t j = 1; j <= d.npar; ++j) {
    out.text(edit_text("(A,T25,I10)", {d.apar(j).trimmed(), d.itrans(j)}));
  }
  out.text("* observation group names");
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) out.text(d.obgnme(g).trimmed());
  out.text("* observation names");
  for (std::int32_t i = 1; i <= d.nobs; ++i) out.text(d.aobs(i).trimmed());
  if (d.nprior > 0) {
    out.text("* prior information names");
    // Prior information shares the array of observation names and follows the observations: with
    // `nobs` 100 and `nxrow` 103 these are rows 101 to 103.
    for (std::int32_t i = d.nobs + 1; i <= d.nxrow; ++i) out.text(d.aobs(i).trimmed());
  }
  return out.finish();
}

}  // namespace

std::int32_t write_rrf_objectives(const KaldArray<double>& outputs, double total,
                                  std::span<const double> groups) {
  const KaldData& d = kalddata;
  RrfLines out;
  if (d.nprior > 0) {
    out.text("* prior information values");
    for (std::int32_t i = d.nobs + 1; i <= d.nxrow; ++i) out.value(outputs(i));
  }
  out.text("* total objective function");
  out.value(total);
  out.text("* observation group objective functions");
  for (const double g : groups) out.value(g);
  // `write_rrf_record` does not flush, so this one flush covers the whole record, its earlier
  // lines included.
  out.flush();
  return out.finish();
}

std::int32_t write_rrf_trial_record(std::int32_t index, std::string_view source,
                                    const KaldArray<double>& pval,
                                    const KaldArray<double>& modval) {
  KaldData& d = kalddata;
  KaldArray<double> outputs;
  // At least one element is allocated even for an empty case. A failed allocation returns 2
  // without forming a message here.
  if (!outputs.allocate(1, std::max(d.nxrow, 1), 0.0)) return 2;
  // A run counts as failed only when every output is at or below -1.0e300; one ordinary value
  // clears the flag. Without observations the run does not count as failed.
  bool failed = d.nobs > 0;
  for (std::int32_t i = 1; i <= d.nobs; ++i) {
    outputs(i) = modval(i);
    failed = failed && modval(i) <= -1.0e300;
  }
  if (d.nprior > 0) {
    int flag = 0;
    // The prior-information rows are worked out from the parameter values, for a failed run too,
    // since only rows 1 to `nobs` get the failure value below.
    prrclc_(flag, d.npar, d.nobs, d.nxrow, d.nespar, {pval.data(), count(d.npar)},
            {d.itrans.data(), count(d.npar)}, {outputs.data(), count(d.nxrow)}, d.x, d.cline.span(),
            {d.scale.data(), count(d.npar)}, 0, {});
    if (flag != 0) return 2;
  }
  std::vector<double> groups(count(d.nobsgp), failed_value);
  double total = failed_value;
  if (failed) {
    for (std::int32_t i = 1; i <= d.nobs; ++i) outputs(i) = failed_value;
  }
  // The copy is passed instead of `modval`, so a failed run shows -1.11e35 and not the raw marker.
  if (write_rrf_record(index, source, pval, outputs) != 0) return 2;
  if (!failed) {
    // Only a copy is rotated, so that the prior-information lines keep the equations' values;
    // the lambda search reads the run afresh for its own phi.
    KaldArray<double> rotated = outputs;
    rotate_covariance_outputs(rotated);
    total = outputs_objective(rotated, 1);
    for (std::int32_t g = 1; g <= d.nobsgp; ++g) {
      // A negative second argument selects one group: -3 asks for group 3, whose result goes to
      // element 2.
      groups[count(g - 1)] = outputs_objective(rotated, -g);
    }
  }
  return write_rrf_objectives(outputs, total, groups);
}

std::int32_t write_rrf_header() {
  const KaldData& d = kalddata;
  // The layout below is the one that the reader in this directory checks: the same headings,
  // counts and names in the same order.
  if (is_mpi_build()) return write_mpi_header();
  RrfLines out;
  out.text("* case dimensions");
  out.text(edit_text("(2I10)", {d.npar, d.nobs}));
  out.text("* parameter names");
  for (std::int32_t j = 1; j <= d.npar; ++j) out.text(d.apar(j).trimmed());
  out.text("* observation names");
  for (std::int32_t i = 1; i <= d.nobs; ++i) out.text(d.aobs(i).trimmed());
  return out.finish();
}

std::int32_t write_rrf_record(std::int32_t index, std::string_view source,
                              const KaldArray<double>& pval, const KaldArray<double>& modval) {
  const KaldData& d = kalddata;
  RrfLines out;
  // The reader strips trailing blanks before it compares, so the blank at the end of this heading
  // does no harm there.
  out.text("* parameter set index ");
  out.text(std::to_string(index));
  out.text("* parameter values source");
  // The source must be a single line, because the reader skips exactly three lines between the
  // first heading and "* parameter values".
  out.text(source);
  out.text("* parameter values");
  for (std::int32_t j = 1; j <= d.npar; ++j) out.value(pval(j));
  out.text("* model output values");
  for (std::int32_t i = 1; i <= d.nobs; ++i) out.value(modval(i));
  return out.finish();
}

}  // namespace kald
