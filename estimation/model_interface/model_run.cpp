/*
 * Drives one model run in a fixed order: load the instructions if no run has been counted yet,
 * write the inputs, test whether the run is needed, delete old outputs, run the command, read the
 * results. Writing comes before the test because it changes pval to the values the files really
 * hold.
 */
#include "model_run.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "file_opening.h"
#include "model_interface_state.h"
#include "stop_file.h"
#include "unit_table.h"

namespace kald {

namespace {

// Exact equality works here because pval holds the values as written: a reference of 1.0 raised to
// 1.0000001 comes back as 1.0 from a field too narrow for the extra digits, and the run is spared.
bool run_is_needless(const KaldArray<double>& pval, const model_skip_test& skip) {
  if (skip.switched_off != 0 || skip.index == -1000 || skip.reference == nullptr) return false;
  const KaldArray<double>& reference = *skip.reference;
  if (skip.index > 0) {
    const double written = pval(skip.index);
    return written == reference(skip.index) ||
           (skip.method == 2 && written == skip.second_reference);
  }
  for (int i = 1; i <= kalddata.npar; ++i) {
    if (pval(i) != reference(i)) return false;
  }
  return true;
}

void announce_repetition() {
  static constexpr std::string_view notice = "    Run failure - KALD is repeating model run.";
  UnitTable& units = kald_units();
  if (units.is_open(kalddata.irec)) (void)units.write_line(kalddata.irec, notice);
  std::printf("\n%.*s\n\n", static_cast<int>(notice.size()), notice.data());
  std::fflush(stdout);
}

}  // namespace

void model_(int& ifail, int& skipped, KaldArray<double>& pval, std::int32_t& runcode,
            KaldArray<double>& obs, template_tables& tables, instruction_set& set,
            std::string_view command, int repeat_permitted, int dertol,
            const model_skip_test& skip) {
  ifail = 0;
  skipped = 0;
  if (modcal[2] == 0 && kalddata.ninsfle > 0) {
    load_instruction_set(ifail, kalddata.ninsfle, kalddata.insfle, kalddata.outfle, set);
    if (ifail != 0) return;
  }

  inwrit_(ifail, tables, pval, runcode);
  if (ifail != 0) return;

  if (run_is_needless(pval, skip)) {
    skipped = 1;
    return;
  }

  // Counted only past the skip test, so a skipped first run leaves the count at 0 and the next
  // call loads the instructions again.
  ++modcal[1];
  ++modcal[2];

  // Without this, a model that fails to write could have its previous outputs read as new.
  for (int i = 1; i <= kalddata.ninsfle; ++i) {
    delfile1_(ifail, kalddata.outfle(i), kalddata.cline.span());
    if (ifail != 0) return;
  }

  // The command line is the user's own, from the control file; the shell is how it is meant
  // to run, and its status says nothing about the outputs.
  const std::string line(trim_right(command));
  for (bool repeated = false;; repeated = true) {
    std::fflush(stdout);
    const int status = std::system(line.c_str());
    (void)status;
    stopress_(0);
    // Kept apart from ifail, so that a failed first attempt followed by a good one still returns
    // 0.
    int iread = 0;
    outrd_(iread, kalddata.nobs, set, obs, kalddata.aobs, dertol);
    if (iread == 0) return;
    if (repeat_permitted == 0 || repeated) {
      ifail = 1;
      return;
    }
    announce_repetition();
  }
}

}  // namespace kald
