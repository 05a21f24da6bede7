/*
 * Writes the run results file on unit `kalddata.irrf`: a header with the dimensions and names,
 * then one record for a parameter set at each later call. Both writers send their lines through an
 * `RrfLines`, which remembers a failure, so they check for errors once, in `finish`. They return 0
 * on success and 2 on a failed write, and neither opens the unit.
 */
#include "run_results_file.h"

#include <string>

#include "edit_format.h"
#include "kalddata.h"
#include "numbered_messages.h"
#include "unit_table.h"

namespace kald {

namespace {

class RrfLines {
 public:
  void text(std::string_view line) {
    // After the first failed write the remaining lines are skipped, so a later success cannot hide
    // the error.
    if (!failed_) failed_ = kald_units().write_line(kalddata.irrf, line) != 0;
  }
  void value(double v) { text(edit_text("(1PG14.7)", {v})); }
  std::int32_t finish() const {
    if (!failed_) return 0;
    flenme() = kalddata.run_results_file.trimmed();
    stperr_(10, 1, "", 0, "", kalddata.cline.span());
    return 2;
  }

 private:
  bool failed_ = false;
};

}  // namespace

std::int32_t write_rrf_header() {
  const KaldData& d = kalddata;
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
  out.text("* parameter set index ");
  out.text(std::to_string(index));
  out.text("* parameter values source");
  out.text(source);
  out.text("* parameter values");
  // Values carry no names; they pair with the header's names by position, so both loops must keep
  // the same order.
  for (std::int32_t j = 1; j <= d.npar; ++j) out.value(pval(j));
  out.text("* model output values");
  for (std::int32_t i = 1; i <= d.nobs; ++i) out.value(modval(i));
  return out.finish();
}

}  // namespace kald
