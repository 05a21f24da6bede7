/*
 * Writes a table with one row per observation or prior-information item, setting measured against
 * modelled values. The heading goes out first, then the rows, and the unit is closed on each way
 * out, so a caller must not close it again. A failed write ends the listing early and shows as
 * flag 1.
 */
#include "interim_residuals.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "edit_format.h"
#include "unit_table.h"

namespace kald {

namespace {

// Turns the 1-based numbers used throughout into span indices; i must be at least 1, since 0 would
// wrap to a huge index.
std::size_t at(int i) { return static_cast<std::size_t>(i - 1); }

// Results are gathered with |=, so a failed line does not stop the later ones but still makes the
// function return false.
bool write_heading(UnitTable& units, int unit, int number, int reg_weights, int numcov) {
  int bad = units.write_layout(
      unit, "(/,' MODEL OUTPUTS AT END OF OPTIMISATION ITERATION NO.',I4,':-')", {number});
  if (numcov > 0) {
    bad |= units.write_line(unit, "");
    bad |= units.write_line(
        unit, " Note that model outputs, measurements and residuals are \"rotated\" for those ");
    bad |= units.write_line(unit, " observation groups for which a covariance matrix is supplied.");
  }
  if (reg_weights != 0) {
    bad |= units.write_line(unit, "");
    bad |= units.write_line(unit,
                            " Note that weights have been adjusted in accordance with "
                            "regularisation target objective function.");
  }
  bad |= units.write_line(unit, "");
  bad |= units.write_line(unit, "");
  bad |= units.write_layout(
      unit, "(1X,'Name',T23,'Group',T38,'Measured',T55,'Modelled',T72,'Residual',T89,'Weight')");
  return bad == 0;
}

}  // namespace

void reiwrite_(int& ifail, int unit, int iteration, int reg_weights, int nrow, int prediction,
               int leave_out, int nobsgp, int numcov, std::span<const double> owght,
               std::span<const int> nobgnm, std::span<const int> nobscov,
               std::span<const FixedText<20>> aobs, std::span<const double> oval,
               std::span<const double> modval, std::span<const FixedText<12>> obgnme,
               std::span<const int> covgp, int as_given) {
  ifail = 0;
  UnitTable& units = kald_units();
  // With iteration 5 the heading names 4, or 5 when as_given is set.
  const int number = as_given != 0 ? iteration : iteration - 1;
  if (!write_heading(units, unit, number, reg_weights, numcov)) {
    units.close(unit);
    ifail = 1;
    return;
  }
  static const EditLayout weighted("(1X,A,T23,A,T36,1PG14.7,T53,1PG14.7,T70,1PG14.7,T87,1PG14.7)");
  static const EditLayout covariance("(1X,A,T23,A,T36,1PG14.7,T53,1PG14.7,T70,1PG14.7,T87,A)");
  std::vector<std::string> lines;
  for (int i = 1; i <= nrow; ++i) {
    if (prediction != 0 && i == leave_out) continue;
    const int group = nobgnm[at(i)];
    // The name stays empty for a group number that is neither -1 nor within 1..nobsgp, which also
    // keeps obgnme from being read out of range.
    std::string_view group_name;
    if (group == -1) {
      group_name = "pr_info";
    } else if (group >= 1 && group <= nobsgp) {
      group_name = obgnme[at(group)].trimmed();
    }
    bool has_covariance = false;
    // A row counts as covariance-weighted when a matrix of nonzero order belongs to its group;
    // such a row shows "Cov. Mat." in place of a weight.
    for (int j = 1; j <= numcov && !has_covariance; ++j)
      has_covariance = nobscov[at(j)] != 0 && covgp[at(j)] == group;
    // owght holds squared weights, so 4.0 is listed as 2.0; zero or negative entries are listed as
    // 0.
    const double w = owght[at(i)] > 0.0 ? std::sqrt(owght[at(i)]) : 0.0;
    const double measured = oval[at(i)];
    const double modelled = modval[at(i)];
    lines.clear();
    if (has_covariance) {
      const EditValue items[] = {aobs[at(i)].trimmed(), group_name,   measured, modelled,
                                 measured - modelled,   "  Cov. Mat."};
      covariance.format(items, lines);
    } else {
      const EditValue items[] = {aobs[at(i)].trimmed(), group_name, measured, modelled,
                                 measured - modelled,   w};
      weighted.format(items, lines);
    }
    for (const std::string& line : lines) {
      if (units.write_line(unit, line) != 0) {
        units.close(unit);
        ifail = 1;
        return;
      }
    }
  }
  // A failure that shows up at closing counts as a failed write too.
  if (units.close(unit) != 0) ifail = 1;
}

}  // namespace kald
