/*
 * Writes the closing part of a run: parameters with confidence limits, observations and residuals,
 * objective function, correlation and covariance statistics, to the run record and to side files.
 * FinalResults::run sets the order, and it matters. parameters() forms the inverse normal matrix,
 * degrees of freedom and reference variance that objective_function() and statistics() use later,
 * and observations() leaves the covariance groups in rotated form for the analyses after it. Data
 * pass through kalddata and the caller's arrays in in_, some of which are overwritten on the way.
 * A non-zero return ends the report early.
 */
#include "final_results.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "case_name.h"
#include "cholesky.h"
#include "compressed_jacobian.h"
#include "covariance_rotation.h"
#include "file_opening.h"
#include "kalddata.h"
#include "matrix_writers.h"
#include "numbered_messages.h"
#include "objective_function.h"
#include "statistical_matrices.h"
#include "unit_table.h"

namespace kald {

// Two-sided 95% Student t value. Entries 1 to 30 are for that many degrees of freedom, the last
// four for 40, 60, 120 and beyond, with linear interpolation from 30 to 120: 35 gives 2.042 -
// 0.0105 = 2.0315. Fewer than 1 counts as 1, and above 120 the limit 1.960 is used at once.
double student_t95(int df) {
  static constexpr float table[34] = {12.706f, 4.303f, 3.182f, 2.776f, 2.571f, 2.447f, 2.365f,
                                      2.306f,  2.262f, 2.228f, 2.201f, 2.179f, 2.160f, 2.145f,
                                      2.131f,  2.120f, 2.110f, 2.101f, 2.093f, 2.086f, 2.080f,
                                      2.074f,  2.069f, 2.064f, 2.060f, 2.056f, 2.052f, 2.048f,
                                      2.045f,  2.042f, 2.021f, 2.000f, 1.980f, 1.960f};
  const auto t = [](int i) { return static_cast<double>(table[i - 1]); };
  if (df <= 30) return t(std::max(df, 1));
  if (df <= 40) return t(30) + (df - 30) * (t(31) - t(30)) / 10.0;
  if (df <= 60) return t(31) + (df - 40) * (t(32) - t(31)) / 20.0;
  if (df <= 120) return t(32) + (df - 60) * (t(33) - t(32)) / 60.0;
  return t(34);
}

namespace {

// A first element below this value marks a matrix that was not formed, so covariance() must not
// use it.
constexpr double not_formed_mark = -9.9e29;
constexpr std::string_view na_field = "     na       ";

std::string case_file(std::string_view extension) {
  return case_block().str() + std::string(extension);
}

// One object serves one report: run() is meant to be called once, since n_plus_ is only added to
// and the caller's matrices are consumed on the way.
class FinalResults {
 public:
  // Takes its own copy of the group flags because it resizes them. Groups the caller left out
  // count as not being regularisation groups.
  explicit FinalResults(FinalResultsInput& in)
      : in_(in),
        d_(kalddata),
        rec_(kalddata.irec),
        nx_(kalddata.nxrow),
        np_(kalddata.nespar),
        flags_(in.regularisation_groups.begin(), in.regularisation_groups.end()) {
    // One flag per observation group, whatever the caller passed.
    flags_.resize(static_cast<std::size_t>(std::max(d_.nobsgp, 1)), 0);
  }

  int run() {
    // In this mode the report ends after naming the Pareto files, and none of the steps below is
    // run.
    if (d_.kaldmode == 4) {
      pareto_summary();
      return rec_.finish();
    }
    for (int j = 1; j <= d_.npar; ++j) {
      // Codes below -1000001 carry a parameter's plain code less 2000000. Adding it back turns
      // -1999999 into 1 and -2000000 into 0, so such a parameter is reported as adjustable. Later
      // loops tell adjustable parameters by a code of 0 or more, so this has to come first.
      if (d_.itrans(j) < -1000001) d_.itrans(j) += 2000000;
    }
    if (in_.optimal_jacobian != 0) {
      const int status = restore_jacobian();
      if (status != 0) return status;
      if (int f = composite_sensitivities(); f != 0) return f;
    }
    if (int f = parameters(); f != 0) return f;
    if (int f = observations(); f != 0) return f;
    objective_function();
    correlation();
    residual_analysis();
    // A failed record file ends the report here, before statistics() makes further files.
    if (rec_.failed()) return rec_.finish();
    return statistics();
  }

 private:
  // Row helpers.
  double w(int r) const { return d_.owght(r) > 0.0 ? std::sqrt(d_.owght(r)) : 0.0; }
  // A prediction, when there is one, is the last observation.
  bool is_prediction(int r) const { return in_.prediction_group != 0 && r == d_.nobs; }
  bool regularisation_row(int r) const {
    if (in_.regularisation != 1) return false;
    // Ungrouped prior information has no regularisation-group flag and is never a
    // regularisation row.
    const int g = d_.nobgnm(r);
    if (g < 1 || g > static_cast<int>(flags_.size())) return false;
    return flags_[static_cast<std::size_t>(g - 1)] != 0;
  }
  // Rows of a covariance group have no weight of their own in the original space; their weights
  // belong to the rotated residuals.
  bool covariance_row(int r) const {
    for (int k = 1; k <= d_.numcov; ++k) {
      if (d_.covgp(k) == d_.nobgnm(r) && d_.nobscov(k) != 0) return true;
    }
    return false;
  }
  FixedText<12> group_label(int r) const {
    const int g = d_.nobgnm(r);
    if (g == -1 || !d_.obgnme.contains(g)) return FixedText<12>("pr_info");
    return d_.obgnme(g);
  }
  // Cut to 18 characters, so that the name has at most 20 with its suffix.
  std::string rotated_name(int r) const {
    std::string name = d_.aobs(r).str();
    name.resize(std::min<std::size_t>(name.size(), 18));
    return name + "_r";
  }
  std::span<const double> rows(const KaldArray<double>& a) const {
    return {a.data(), static_cast<std::size_t>(nx_)};
  }
  std::span<const int> groups() const { return {d_.nobgnm.data(), static_cast<std::size_t>(nx_)}; }
  // One call of objclc_ serves all uses here: mode 1 is the total, -g is group g, -999 ungrouped
  // prior information, and 888888 the regularisation part with the measurement part in second. It
  // takes oval and modval_o as they stand, so the covariance groups must be in rotated form.
  double objective(int mode, double* second = nullptr) const {
    double phi = 0.0;
    double phi2 = 0.0;
    objclc_(mode, phi, nx_, d_.nprior, d_.nobs, rows(d_.modval_o), rows(d_.oval), rows(d_.owght),
            groups(), d_.nobsgp, flags_, phi2);
    if (second != nullptr) *second = phi2;
    return phi;
  }
  double jacobian(int r, int c) const {
    if (d_.maxcompdim > 1) {
      double v = 0.0;
      get_value_(d_.ncompdim, d_.xc, d_.ixc, v, r, c);
      // The next search starts where this one ended. A caller that sweeps the matrix sets istart_c
      // to 1 first.
      d_.istart_c = d_.ifound_c;
      return v;
    }
    return d_.x.contains(r, c) ? d_.x(r, c) : 0.0;
  }
  // Closes the unit before reporting, so that a failing read in restore_jacobian can leave through
  // this one call.
  int fail_with_jacobian_file() {
    kald_units().close(d_.irsf);
    d_.errmsg = "Error reading Jacobian matrix corresponding to optimised parameters from file " +
                std::string(trim_right(in_.jacobian_file)) + ".";
    return 2;
  }

  void pareto_summary() {
    rec_.put("(/,/,T30,'OPTIMISATION RESULTS')");
    rec_.put("(/,' Objective functions defining Pareto ','front are stored in file ',A)",
             {case_file(".pod")});
    rec_.put("(' This file can be imported into any plotting ','or spreadsheet package.')");
    rec_.put("(/,' Pareto parameter data are stored in binary ','file ',A)", {case_file(".ppd")});
  }

  template <typename T>
  bool read(T& value) {
    return kald_units().read_bytes(d_.irsf, &value, sizeof value) == ReadStatus::ok;
  }

  // 0, or 2 when the file cannot be read or holds positions outside the Jacobian.
  int restore_jacobian() {
    flenme() = in_.jacobian_file;
    if (kald_units().open(d_.irsf, trim_right(in_.jacobian_file), FileAction::read,
                          FileForm::stream) != 0) {
      rec_.put(
          "(/,1X,'Cannot open JCO file to read sensitivities ','pertaining to opimised "
          "parameters.',/)");
      // A file that cannot be opened costs the composite sensitivity tables, but the report goes
      // on. A file that opens and then reads badly is an error.
      restored_ = false;
      return 0;
    }
    std::int32_t sizes[2] = {0, 0};
    std::int32_t count = 0;
    if (!read(sizes) || !read(count)) return fail_with_jacobian_file();
    if (d_.maxcompdim < 2) {
      const long cells = static_cast<long>(nx_) * np_;
      if (count < 0 || !d_.x.allocated()) return fail_with_jacobian_file();
      // The file holds single entries, so the matrix is cleared first and unlisted positions read
      // as zero.
      std::fill(d_.x.data(), d_.x.data() + static_cast<long>(d_.x.rows()) * d_.x.cols(), 0.0);
      for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t p = 0;
        double v = 0.0;
        if (!read(p) || !read(v)) return fail_with_jacobian_file();
        // Positions count down the columns from 1: with nx_ 10, position 23 is row 3 of column 3.
        // max(nx_, 1) keeps the division defined when there are no rows; the test below then
        // refuses the entry.
        const int row = (p - 1) % std::max(nx_, 1) + 1;
        const int col = (p - 1) / std::max(nx_, 1) + 1;
        if (p < 1 || p > cells || !d_.x.contains(row, col)) return fail_with_jacobian_file();
        d_.x(row, col) = v;
      }
    } else {
      if (count < 0 || count >= d_.maxcompdim) return fail_with_jacobian_file();
      d_.ncompdim = count;
      if (d_.compress_easy == 1) {
        int k = 1;
        for (int c = 1; c <= np_; ++c) {
          // The nobs observation values of column c lie together in xc. pi_par(c) shifts their
          // start beyond the (c - 1) * nobs values of the earlier columns, so nobs 100, c 3 and
          // pi_par(3) 2 give 203.
          const int start = (c - 1) * d_.nobs + d_.pi_par(c) + 1;
          for (int i = 0; i < d_.nobs; ++i) {
            std::int32_t unused = 0;
            double v = 0.0;
            if (!read(unused) || !read(v) || !d_.xc.contains(start + i)) {
              return fail_with_jacobian_file();
            }
            d_.xc(start + i) = v;
          }
          if (d_.nprior <= 0) continue;
          while (k <= d_.npr_nonzero && d_.ixpc(k) < c) ++k;
          // Prior information entries are read only to keep the stream in step with the next
          // column; their values in xc stay as they are. This needs ixpc in ascending column
          // order.
          for (; k <= d_.npr_nonzero && d_.ixpc(k) == c; ++k) {
            std::int32_t unused = 0;
            double v = 0.0;
            if (!read(unused) || !read(v)) return fail_with_jacobian_file();
          }
        }
      } else {
        const long cells = static_cast<long>(nx_) * np_;
        for (int l = 1; l <= count; ++l) {
          std::int32_t p = 0;
          double v = 0.0;
          if (!read(p) || !read(v)) return fail_with_jacobian_file();
          if (p < 1 || p > cells || !d_.ixc.contains(l) || !d_.xc.contains(l)) {
            return fail_with_jacobian_file();
          }
          d_.ixc(l) = p;
          d_.xc(l) = v;
        }
      }
    }
    kald_units().close(d_.irsf);
    restored_ = true;
    return 0;
  }

  // Mode 2 turns the rows of each covariance group into the space in which the weights apply, and
  // -2 turns them back, so the two calls must stay paired. Nothing happens for compressed storage.
  void rotate_jacobian(int mode) {
    if (d_.numcov <= 0 || d_.maxcompdim > 1 || !d_.x.allocated()) return;
    for (int k = 1; k <= d_.numcov; ++k) {
      const int n = d_.nobscov(k);
      if (n <= 0 || !d_.covar.contains(k)) continue;
      std::vector<double> work(static_cast<std::size_t>(n));
      const KaldMatrix<double>& m = d_.covar(k).values;
      rotate_(mode, n, n, nx_, np_, 1, {m.data(), static_cast<std::size_t>(m.rows()) * m.cols()},
              {}, {d_.x.data(), static_cast<std::size_t>(d_.x.rows()) * d_.x.cols()}, work,
              d_.covgp(k), groups());
    }
  }

  // The sensitivity table over the rows for which `member` holds.
  template <typename Member>
  void sensitivity_table(RecordLines& sen, Member member, int count) {
    sen.put("(' Number of observations with non-zero weight =',I6)", {count});
    sen.put("(1X,'Parameter name',t20,'Group',t35,'Current value',t52,'Sensitivity')");
    KaldArray<double> column;
    if (d_.maxcompdim > 1) column.allocate(1, nx_);
    int c = 0;
    for (int j = 1; j <= d_.npar; ++j) {
      if (d_.itrans(j) < 0) continue;
      // c numbers the Jacobian columns, which exist for adjustable parameters alone, while j runs
      // over all parameters.
      ++c;
      if (d_.maxcompdim > 1) {
        d_.istart_c = 1;
        get_vector_(d_.ncompdim, nx_, d_.xc, d_.ixc, column, c);
      }
      double sum = 0.0;
      for (int r = 1; r <= nx_; ++r) {
        if (!member(r) || d_.owght(r) <= 0.0) continue;
        const double v = d_.maxcompdim > 1 ? column(r) : jacobian(r, c);
        sum += d_.owght(r) * v * v;
      }
      const int g = d_.ipargp(j);
      // The sensitivity is the square root of the weighted sum of squares of the column, divided
      // by the number of rows. Squared weights 4 and 1 with derivatives 3 and 8 give sqrt(36 + 64)
      // / 2 = 5. The callers make sure that count is above zero.
      sen.put("(3X,A12,T20,A12,T35,1PG13.6,T52,1PG13.6)",
              {d_.apar(j), d_.pargnme.contains(g) ? d_.pargnme(g) : FixedText<12>(), d_.pval_o(j),
               std::sqrt(sum) / count});
    }
  }

  // Three kinds of table follow each other: one per observation group, one for ungrouped prior
  // information and one for all rows. The Jacobian is in rotated form throughout and is turned
  // back at the end, since the observation sensitivities read it later by original rows.
  int composite_sensitivities() {
    if (!restored_) return 0;
    RecordLines sen(d_.isns);
    constexpr std::string_view glued_note =
        "(1X,'Note that sensitivities for parameters glued ','to their bounds may be in error.',/)";
    rotate_jacobian(2);
    sen.put("(/,/,/,T25,'COMPLETION OF OPTIMISATION PROCESS',/)");
    if (in_.glued != 0) sen.put(glued_note);
    const bool predicting = in_.prediction_group != 0;
    // The prediction gets its weight, squared as owght requires, for the group tables. It is set
    // to zero before the other two tables, so it does not enter them.
    if (predicting) d_.owght(d_.nobs) = in_.prediction_weight * in_.prediction_weight;
    if (d_.nobsgp != 1) {
      for (int g = 1; g <= d_.nobsgp; ++g) {
        sen.put("(' Composite sensitivities for observation group \"',A,'\" ----->',/)",
                {d_.obgnme(g).trimmed()});
        const auto member = [&](int r) { return d_.nobgnm(r) == g; };
        int n = 0;
        for (int r = 1; r <= nx_; ++r) n += member(r) && d_.owght(r) > 0.0 ? 1 : 0;
        if (n > 0) {
          sensitivity_table(sen, member, n);
        } else {
          sen.put(
              "(/,1X,'No observations/prior_info with ','non-zero weight belong to this group.')");
        }
        sen.put("(/,/)");
      }
    }
    if (predicting) d_.owght(d_.nobs) = 0.0;
    const auto ungrouped = [&](int r) { return d_.nobgnm(r) == -1; };
    int present = 0;
    int weighted = 0;
    for (int r = 1; r <= nx_; ++r) {
      if (!ungrouped(r)) continue;
      ++present;
      weighted += d_.owght(r) > 0.0 ? 1 : 0;
    }
    if (present > 0) {
      sen.put("(' Composite sensitivities for ungrouped prior ','information ----->',/)");
      if (weighted > 0) {
        sensitivity_table(sen, ungrouped, weighted);
        sen.put("(/,/)");
      } else {
        sen.put("(1X,'No ungrouped prior information items with ','non-zero weight.',/,/)");
      }
    }
    sen.put("(' Composite sensitivities for all ','observations/prior info ----->',/)");
    int n = 0;
    for (int r = 1; r <= nx_; ++r) n += d_.owght(r) > 0.0 ? 1 : 0;
    if (n > 0) {
      sensitivity_table(
          sen, [](int) { return true; }, n);
      if (predicting) {
        sen.put(
            "(/,/,' It is important to note that the observation ','assigned to the group "
            "\"predict\"',/' is ignored in ','computing all composite sensitivities except for "
            "those ',/,' pertaining to the group \"predict\".')");
      }
      if (in_.glued != 0) {
        sen.text("");
        sen.put(glued_note);
      }
    } else {
      sen.put("(/,1X,'No observations/prior_info with ','non-zero weight.')");
    }
    rotate_jacobian(-2);
    return sen.finish();
  }

  // The reason why no covariance matrix exists, as lines of `out`.
  void reason(RecordLines& out) const {
    // The first matching cause is given, so the order counts: df_ is still 0 when covariance()
    // left early, and the tests on iteration, regularisation, not_formed_ and memsave have to come
    // before the one for df_ == 0.
    if (in_.iteration == 0) {
      out.put("(' No optimisation iterations carried out so ','Jacobian never calculated.')");
    } else if (in_.some_regularisation != 0) {
      out.put("(' Some form or regularisation was implemented ','so these are not applicable.')");
      out.put("(/,' Use the MUSKARO utility to obtain a ','full posterior covariance matrix.')");
    } else if (in_.iteration == -1) {
      out.put("(' Normal matrix nearly singular; cannot be ','inverted.')");
    } else if (df_ < 0) {
      out.put(
          "(' Number of parameters exceeds non-zero-weighted ','observations plus prior',/,"
          "' information.')");
    } else if (not_formed_) {
      out.put(
          "(' Jacobian and/or Normal Matrix not yet ','calculated or normal matrix singular.')");
    } else if (in_.memsave != 0) {
      out.put(
          "(' Memory conservation is operative so that ','covariance matrix is not calculated.')");
    } else if (df_ == 0) {
      out.put("(' No redundancy in non-zero-weighted observations ','plus prior information.')");
    }
  }

  // Element (i, j), counted from 1, of the matrix stored by columns in normal_work. It holds in
  // turn the normal matrix, its inverse, the covariance matrix and the eigenvectors.
  double& c(int i, int j) {
    return in_.normal_work[static_cast<std::size_t>(i - 1) +
                           static_cast<std::size_t>(j - 1) * std::max(in_.work_ld, 0)];
  }

  // Turns the normal matrix into its inverse and derives the limits. It works in place, so
  // anything that needs the normal matrix itself has to come earlier. Each early return leaves
  // covariance_ok_ false, and reason() finds the cause in the inputs, df_ or not_formed_.
  void covariance() {
    for (int r = 1; r <= nx_; ++r) n_plus_ += d_.owght(r) > 0.0 ? 1 : 0;
    if (in_.iteration == 0 || in_.memsave != 0 || in_.some_regularisation != 0) return;
    // The saved copy stands in when the working matrix was not formed. It may have another leading
    // dimension and is therefore copied element by element.
    if (in_.normal_work.empty() || in_.normal_work[0] < not_formed_mark) {
      if (in_.saved_normal.empty() || in_.saved_normal[0] < not_formed_mark) {
        not_formed_ = true;
        return;
      }
      for (int j = 1; j <= np_; ++j) {
        for (int i = 1; i <= np_; ++i) {
          c(i, j) = in_.saved_normal[static_cast<std::size_t>(i - 1) +
                                     static_cast<std::size_t>(j - 1) * in_.saved_ld];
        }
      }
    }
    df_ = n_plus_ - np_;
    // Below 1 degree of freedom there is no reference variance: 12 weighted rows and 12 parameters
    // leave 0.
    if (df_ < 1) return;
    std::int32_t info = 0;
    dpofa_(in_.normal_work.data(), in_.work_ld, np_, info);
    if (info != 0) {
      // -1 is the sign for reason() that the normal matrix is nearly singular. It also reaches the
      // caller through in_.
      in_.iteration = -1;
      return;
    }
    // Job 11 gives determinant and inverse together. The determinant of the normal matrix is
    // det_[0] times 10 to the power det_[1].
    dpodi_(in_.normal_work.data(), in_.work_ld, np_, det_, 11);
    for (int j = 1; j <= np_; ++j) {
      // dpodi_ fills the upper triangle. The lower one is mirrored, because later steps use the
      // full matrix.
      for (int i = j + 1; i <= np_; ++i) c(i, j) = c(j, i);
    }
    const double t = student_t95(df_);
    double phi = objective(1);
    if (d_.prednoise > 0) phi += in_.predictive_error_phi;
    // The floor keeps the variance above zero when the fit is perfect, so that later divisions by
    // standard deviations stay defined.
    s2_ = std::max(1e-50, phi / df_);
    int k = 0;
    for (int j = 1; j <= d_.npar; ++j) {
      if (d_.itrans(j) < 0) continue;
      // k follows the rows of the matrix and j the parameters; lower and upper are filled by j.
      ++k;
      const double v = c(k, k);
      if (v <= 0.0) {
        in_.iteration = -1;
        return;
      }
      // h is the half width in the space of estimation: v 4, s2_ 0.25 and t 2 give 1 * 2 = 2.
      double h = std::sqrt(v * s2_) * t;
      const double p = d_.pval_o(j);
      double& lower = in_.lower[static_cast<std::size_t>(j - 1)];
      double& upper = in_.upper[static_cast<std::size_t>(j - 1)];
      if (d_.itrans(j) == 0) {
        lower = p - h;
        upper = p + h;
        continue;
      }
      double f = 0.0;
      // For a log-transformed parameter the limits are p divided and multiplied by 10 to the power
      // h: p 10 and h 0.5 give about 3.16 and 31.6. Capping h at 300 keeps the power within double
      // range.
      if (h > 300.0) {
        f = 1e300;
        h = 300.0;
      } else {
        f = std::pow(10.0, h);
      }
      lower = p / f;
      // The size of the product is tested through its logarithm, since p * f could overflow; the
      // limit is then given as 1e300.
      upper = std::log10(p) + h < 300.0 ? p * f : 1e300;
    }
    covariance_ok_ = true;
  }

  // The one condition for printing limits and matrices. covariance_ok_ says that the limits were
  // completed, and the others repeat causes that reason() can name.
  bool has_covariance() const {
    return covariance_ok_ && in_.iteration >= 1 && df_ >= 1 && !not_formed_ && in_.memsave == 0 &&
           in_.some_regularisation == 0;
  }

  void pc_header(RecordLines& pc) const {
    pc.put(
        "(' \"PARAMETER NAME\" \"LOG TRANSFORM\" ','\"LOWER 95% CONFIDENCE LIMIT   \" \"OPTIMAL "
        "VALUE\" ','\"UPPER 95% CONFIDENCE LIMIT   \" \"STANDARD DEVIATION\" ','\"REASONABLE "
        "MINIMUM\" \"REASONABLE MAXIMUM\"')");
  }

  void pc_without_limits(RecordLines& pc) {
    pc_header(pc);
    bool any_log = false;
    // The first pass is in estimation space, the second in native space. The second runs only if
    // the first met a log-transformed parameter, since otherwise it would repeat the same numbers.
    for (const bool native : {false, true}) {
      if (native && !any_log) break;
      if (native) pc.text(list_directed_line({"\"TABLE IN NATIVE SPACE\""}));
      for (int j = 1; j <= d_.npar; ++j) {
        if (d_.itrans(j) < 0) continue;
        const bool log = d_.itrans(j) == 1 && !native;
        any_log = any_log || d_.itrans(j) == 1;
        const auto value = [&](double v) { return log ? std::log10(v) : v; };
        pc.put("(1X,A,I15,6X,A15,16X,G15.7,6X,A15,16X,A15,5X,G15.7,5X,G15.7)",
               {d_.apar(j), d_.itrans(j), "    na", value(d_.pval_o(j)), "    na", "    na",
                value(d_.parlbnd(j)), value(d_.parubnd(j))});
      }
    }
    pc.text("");
    pc.put("(/,' Covariance matrix and parameter confidence ','intervals cannot be determined:-')");
    reason(pc);
  }

  void pc_with_limits(RecordLines& pc) {
    pc_header(pc);
    constexpr std::string_view line =
        "(1X,A,I15,6X,G15.7,16X,G15.7,6X,G15.7,16X,G15.7,5X,G15.7,5X,G15.7)";
    bool any_log = false;
    int k = 0;
    for (int j = 1; j <= d_.npar; ++j) {
      if (d_.itrans(j) < 0) continue;
      ++k;
      const bool log = d_.itrans(j) == 1;
      any_log = any_log || log;
      const auto value = [&](double v) { return log ? std::log10(v) : v; };
      // Limits are stored in native space and go back to log10 here for a log-transformed
      // parameter, whose standard deviation is in log10 space already.
      pc.put(line, {d_.apar(j), d_.itrans(j), value(in_.lower[static_cast<std::size_t>(j - 1)]),
                    value(d_.pval_o(j)), value(in_.upper[static_cast<std::size_t>(j - 1)]),
                    std::sqrt(s2_ * c(k, k)), value(d_.parlbnd(j)), value(d_.parubnd(j))});
    }
    if (!any_log) return;
    pc.text(list_directed_line({"\"TABLE IN NATIVE SPACE, NOTE: ", "TRANSFORMED STD DEV = ",
                                " (10.**((2.3*SD*SD)+(2.*LOG10(PARAMETER VALUE)))) * ",
                                " (10.**(2.3*SD*SD))-1.)\""}));
    k = 0;
    for (int j = 1; j <= d_.npar; ++j) {
      if (d_.itrans(j) < 0) continue;
      ++k;
      // s2_ is applied here because c still holds the plain inverse; statistics() multiplies it in
      // later.
      const double sd = std::sqrt(s2_ * c(k, k));
      const double p = d_.pval_o(j);
      double spread = sd;
      if (d_.itrans(j) == 1) {
        // The cap on g keeps the powers of g from overflowing. With sd 0.1 and p 10, g is 0.023
        // and spread becomes (1.0544 - 1) * 105.44, about 5.7.
        const double g = std::min(static_cast<double>(2.3f) * sd * sd, 100.0);
        spread = (std::pow(10.0, g) - 1.0) * std::pow(10.0, 2.0 * std::log10(p) + g);
      }
      // At most 1e98, so that the exponent of a large value stays at two digits in the output
      // field.
      const auto cap = [](double v) { return std::min(v, 1e98); };
      pc.put(line, {d_.apar(j), d_.itrans(j), cap(in_.lower[static_cast<std::size_t>(j - 1)]),
                    cap(p), cap(in_.upper[static_cast<std::size_t>(j - 1)]), cap(spread),
                    cap(d_.parlbnd(j)), cap(d_.parubnd(j))});
    }
  }

  bool jupiter() const { return d_.jup_par_files != 0 && !is_blank(d_.j_outnam.view()); }

  int parameters() {
    // Comes first, because the form of the tables depends on has_covariance().
    covariance();
    rec_.put("(/,/,T30,'OPTIMISATION RESULTS')");
    bool pc_open = false;
    if (jupiter()) {
      const std::string name = d_.j_outnam.str() + "._pc";
      int f = 0;
      ffopen_(f, d_.j_unit, "w", name, 6, d_.cline.span());
      if (f != 0) return 1;
      pc_open = true;
    }
    // pc refers to j_unit whether or not that was opened, so lines may go to it only when pc_open
    // is set.
    RecordLines pc(d_.j_unit);
    int tied = 0;
    int fixed = 0;
    for (int j = 1; j <= d_.npar; ++j) {
      if (d_.itrans(j) == -1000000)
        ++fixed;
      else if (d_.itrans(j) < 0)
        ++tied;
    }
    if (d_.verboserec == 0) {
      rec_.put("(/,/,' Parameters ----->')");
      rec_.put("(/,' This information not provided as non-verbose run ','record file requested.')");
    } else if (!has_covariance()) {
      if (pc_open) pc_without_limits(pc);
      rec_.put(
          "(/,' Covariance matrix and parameter confidence ','intervals cannot be determined:-')");
      reason(rec_);
      rec_.put("(/,/,' Parameters ----->')");
      rec_.put("(/,' Parameter',T17,'Estimated value')");
      for (int j = 1; j <= d_.npar; ++j) {
        rec_.put("(2X,A,T17,1PG13.6)", {d_.apar(j), d_.pval_o(j)});
      }
    } else {
      rec_.put(tied + fixed > 0 ? "(/,/,' Adjustable parameters ----->')"
                                : "(/,/,' Parameters ----->')");
      rec_.put("(/,' Parameter',T19,'Estimated',T37,'95% percent confidence limits')");
      rec_.put("(T19,'value',T37,'lower limit',T55,'upper limit')");
      for (int j = 1; j <= d_.npar; ++j) {
        if (d_.itrans(j) < 0) continue;
        rec_.put("(2X,A,T17,1PG13.6,T35,1PG14.6,T53,1PG14.6)",
                 {d_.apar(j), d_.pval_o(j), in_.lower[static_cast<std::size_t>(j - 1)],
                  in_.upper[static_cast<std::size_t>(j - 1)]});
      }
      if (in_.regularisation == 1 || in_.prediction_group != 0) {
        rec_.put(
            "(/,' Note: When KALD is used in predictive ','analysis or regularisation modes,',/,"
            "'       parameter confidence limits are not really ','applicable. They are ',/,"
            "'       provided ','here as an indicator of RELATIVE uncertainty ','only.')");
      } else {
        rec_.put(
            "(/,' Note: confidence limits provide only an ','indication of parameter "
            "uncertainty.')");
        rec_.put(
            "('       They rely on a linearity assumption which ',' may not extend as far in ',/,"
            "'       parameter space as the confidence limits ','themselves - see KALD manual.')");
      }
      if (in_.glued != 0) {
        rec_.put(
            "(/,' Note: the accuracy of the confidence ','intervals listed above is further ',/,"
            "'       compromised due to the fact that sensitivies ','for at least one ',/,"
            "'       parameter have not been calculated since that ','parameter was glued ',/,"
            "'       at its bound.')");
      }
      // wanted selects the tied parameters when true and the fixed ones when false.
      const auto listing = [&](std::string_view title, std::string_view heading, bool wanted) {
        rec_.put(title);
        rec_.put(heading);
        for (int j = 1; j <= d_.npar; ++j) {
          const bool is_fixed = d_.itrans(j) == -1000000;
          const bool is_tied = d_.itrans(j) < 0 && !is_fixed;
          if ((wanted && is_tied) || (!wanted && is_fixed)) {
            rec_.put("(2X,A,T17,1PG13.6)", {d_.apar(j), d_.pval_o(j)});
          }
        }
      };
      if (tied > 0)
        listing("(/,/,' Tied parameters ----->')", "(/,' Parameter',T17,'Estimated value')", true);
      if (fixed > 0)
        listing("(/,/,' Fixed parameters ----->')", "(/,' Parameter',T17,'Fixed value')", false);
      if (pc_open) pc_with_limits(pc);
    }
    // Closed before the state is asked, so that a failed close counts as a failed file and ends
    // the report.
    if (pc_open && kald_units().close(d_.j_unit) != 0) pc.fail();
    if (pc.failed()) return pc.finish();
    rec_.put("(/,' See file ',a,' for parameter sensitivities.')", {case_file(".sen")});
    if (in_.regularisation == 1) {
      rec_.put(
          "(' Note that these sensitivities include effects of ','regularisation observations.')");
    }
    flenme() = case_file(".rec");
    if (in_.regularisation == 1) {
      rec_.put("(/,/,' Regularisation Weight Factor ----->')");
      rec_.put("(/,' Optimised regularisation weight factor = ',1PG11.5)", {in_.weight_factor});
      rec_.put(
          "(/,' Pertinent observation and prior information ','weights shown below are ',/,"
          "' calculated using ',' this weight factor.')");
      if (in_.phi_measured > d_.phimaccept) {
        rec_.put("(/,' Note that the target measurement objective ','function was not achieved.')");
        // The factor counts as lying at its lower limit within a relative 1e-5; a factor further
        // away gets no such advice.
        if (std::fabs(in_.weight_factor - d_.wfmin) < 1e-5 * d_.wfmin) {
          rec_.put("(' Consider reducing regularisation weight factor ','lower limit.')");
        }
      }
    }
    return rec_.failed() ? rec_.finish() : 0;
  }

  void standard_error() {
    // Sums squared weighted residuals over measurement rows only. The divisor is m - np_, or m
    // when that is below 1: 10 rows and 4 parameters give 6, while 3 rows and 4 parameters give 3.
    // 1e301 marks that no value exists, which sd_fields() tests.
    double sum = 0.0;
    int m = 0;
    for (int r = 1; r <= nx_; ++r) {
      if (is_prediction(r) || d_.owght(r) <= 0.0 || regularisation_row(r)) continue;
      const double e = w(r) * (d_.oval(r) - d_.modval_o(r));
      sum += e * e;
      ++m;
    }
    const int divisor = m - np_ < 1 ? m : m - np_;
    se_ = (sum > 0.0 && m > 0) ? std::sqrt(sum / divisor) : 1e301;
  }

  // Measured and modelled values of the covariance groups turned back (`back`), or put back as
  // the driver holds them.
  void covariance_values(bool back) {
    // Called with true and then with false, as a pair. The first call stores the rotated values
    // before turning them back. The second copies them from the store instead of rotating again,
    // which returns them exactly. Both walk arrays, groups and rows in the same order, so that at
    // finds each value.
    std::size_t at = 0;
    for (KaldArray<double>* values : {&d_.oval, &d_.modval_o}) {
      std::vector<double>& saved = values == &d_.oval ? saved_measured_ : saved_modelled_;
      if (back) saved.clear();
      at = 0;
      for (int k = 1; k <= d_.numcov; ++k) {
        const int n = d_.nobscov(k);
        if (n <= 0 || !d_.covar.contains(k)) continue;
        std::vector<int> members;
        for (int r = 1; r <= nx_; ++r) {
          if (d_.nobgnm(r) == d_.covgp(k)) members.push_back(r);
        }
        // A group whose rows do not match its matrix size is passed over in both directions, so
        // the store stays in step.
        if (static_cast<int>(members.size()) != n) continue;
        if (!back) {
          for (const int r : members) (*values)(r) = saved[at++];
          continue;
        }
        std::vector<double> v;
        for (const int r : members) v.push_back((*values)(r));
        saved.insert(saved.end(), v.begin(), v.end());
        std::vector<double> work(static_cast<std::size_t>(n));
        const KaldMatrix<double>& m = d_.covar(k).values;
        rotate_(-1, n, n, nx_, 0, 1, {m.data(), static_cast<std::size_t>(m.rows()) * m.cols()}, v,
                {}, work, d_.covgp(k), groups());
        for (std::size_t i = 0; i < members.size(); ++i) (*values)(members[i]) = v[i];
      }
    }
  }

  // The two 14-character fields Measurement_sd and Natural_weight of row r.
  std::pair<std::string, std::string> sd_fields(int r) const {
    if (w(r) > 0.0 && se_ <= 1e300 && !regularisation_row(r)) {
      // With weight 2 and standard error 0.5 the fields are 0.5 * 0.5 = 0.25 and 2 / 0.5 = 4, each
      // the inverse of the other.
      return {edit_text("(1PG14.7)", {(1.0 / w(r)) * se_}), edit_text("(1PG14.7)", {w(r) / se_})};
    }
    return {std::string(na_field), std::string(na_field)};
  }

  // Writes one line for .res or .rsr. The caller gives the name, since rotated rows carry a
  // suffix.
  void residual_row(RecordLines& out, int r, const std::string& name) const {
    const double wr = w(r);
    const double res = d_.oval(r) - d_.modval_o(r);
    const auto [sd, natural] = sd_fields(r);
    out.put(
        "(1X,A,T23,A,T36,1PG14.7,T53,1PG14.7,T70,1PG14.7,T87,1PG14.7,T104,1PG14.7,T121,1PG14.7,"
        "T138,1PG14.7,T155,A,T172,A)",
        {name, group_label(r).trimmed(), d_.oval(r), d_.modval_o(r), res, wr, wr * d_.oval(r),
         wr * d_.modval_o(r), wr * res, sd, natural});
  }

  static constexpr std::string_view residual_header =
      "(1x,'Name',T23,'Group',T38,'Measured',T55,'Modelled',T72,'Residual',t89,'Weight',t102,"
      "'Weight*Measured',t121,'Weight*Modelled',t138,'Weight*Residual',t155,'Measurement_sd',"
      "t172,'Natural_weight')";

  void listing(int first, int last) {
    for (int r = first; r <= last; ++r) {
      if (is_prediction(r)) continue;
      const double res = d_.oval(r) - d_.modval_o(r);
      // The values are in original space here, where such a row has no single weight, so a label
      // takes its place.
      if (covariance_row(r)) {
        rec_.put("(1X,A,T23,1PG13.6,T38,1PG13.6,T53,1PG13.6,T68,' Cov. Mat.',T81,A)",
                 {d_.aobs(r), d_.oval(r), d_.modval_o(r), res, group_label(r)});
      } else {
        rec_.put("(1X,A,T23,1PG13.6,T38,1PG13.6,T53,1PG13.6,T68,1PG11.4,T81,A)",
                 {d_.aobs(r), d_.oval(r), d_.modval_o(r), res, w(r), group_label(r)});
      }
    }
  }

  int open_file(const std::string& name) {
    int f = 0;
    // The files written by observations() share unit ignf, so each must be closed before the next
    // is opened.
    ffopen_(f, d_.ignf, "w", name, 6, d_.cline.span());
    return f != 0 ? 1 : 0;
  }

  int observations() {
    // The standard error needs the rotated values that go with the weights, so it comes before
    // they are turned back.
    standard_error();
    covariance_values(true);
    constexpr std::string_view not_verbose =
        "(/,' This information not provided as non-verbose run ','record file requested.')";
    rec_.put("(/,/,' Observations ----->')");
    if (d_.verboserec == 1) {
      rec_.put(
          "(/,' "
          "Observation',T25,'Measured',T40,'Calculated',T55,'Residual',T70,'Weight',T81,'Group')");
      rec_.put("(T25,'value',T40,'value')");
      listing(1, d_.nobs);
    } else {
      rec_.put(not_verbose);
    }
    if (d_.nprior > 0) {
      rec_.put("(/,/,' Prior information ----->')");
      if (d_.verboserec == 1) {
        rec_.put(
            "(/,' Prior',T25,'Provided',T40,'Calculated',T55,'Residual',T70,'Weight',T81,'Group')");
        rec_.put("(' information',T25,'value',T40,'value')");
        listing(d_.nobs + 1, nx_);
      } else {
        rec_.put(not_verbose);
      }
    }
    // Residuals file.
    if (open_file(case_file(".res")) != 0) return 1;
    {
      RecordLines res(d_.ignf, 133);
      res.put(residual_header);
      for (int r = 1; r <= nx_; ++r) {
        if (is_prediction(r)) continue;
        if (covariance_row(r)) {
          res.put(
              "(1X,A,T23,A,T36,1PG14.7,T53,1PG14.7,T70,1PG14.7,T87,'  Cov. Mat.',T104,A,T121,A,"
              "T138,A,T155,A,T172,A)",
              {d_.aobs(r).trimmed(), group_label(r).trimmed(), d_.oval(r), d_.modval_o(r),
               d_.oval(r) - d_.modval_o(r), "     na", "     na", "     na", "     na", "     na"});
        } else {
          residual_row(res, r, d_.aobs(r).str());
        }
      }
      if (kald_units().close(d_.ignf) != 0) res.fail();
      if (res.failed()) return res.finish();
    }
    rec_.put("(/,' See file ',a,' for more details of residuals in ','graph-ready format.')",
             {case_file(".res")});
    if (in_.covariance_groups > 0) {
      rec_.put("(/,' See file ',a,' for details of rotated ','residuals in graph-ready format.')",
               {case_file(".rsr")});
    }
    // Observation sensitivity file.
    if (open_file(case_file(".seo")) != 0) return 1;
    {
      RecordLines seo(d_.ignf, 144);
      seo.put("(' Observation',t23,' Group',t38,'Measured',t56,'Modelled',t72,'Sensitivity')");
      if (in_.optimal_jacobian != 0) {
        d_.istart_c = 1;
        for (int r = 1; r <= nx_; ++r) {
          if (is_prediction(r)) continue;
          if (covariance_row(r)) {
            seo.put("(1X,A,T24,A,T37,1PG14.7,T55,1PG14.7,T73,' Cov. Mat.')",
                    {d_.aobs(r).trimmed(), group_label(r).trimmed(), d_.oval(r), d_.modval_o(r)});
            continue;
          }
          double sum = 0.0;
          for (int c = 1; c <= np_; ++c) {
            const double v = jacobian(r, c);
            sum += v * v;
          }
          // Composite sensitivity of one observation: squared weight 4 with derivatives 3 and 4
          // for two parameters gives sqrt(4 * 25) / 2 = 5.
          const double s =
              (d_.owght(r) > 0.0 ? std::sqrt(d_.owght(r) * sum) : 0.0) / std::max(np_, 1);
          seo.put("(1X,A,T24,A,T37,1PG14.7,T55,1PG14.7,T73,1PG14.7)",
                  {d_.aobs(r).trimmed(), group_label(r).trimmed(), d_.oval(r), d_.modval_o(r), s});
        }
      }
      if (kald_units().close(d_.ignf) != 0) seo.fail();
      if (seo.failed()) return seo.finish();
    }
    rec_.put("(/,' See file ',a,' for composite observation ','sensitivities.')",
             {case_file(".seo")});
    if (in_.prediction_group != 0) {
      rec_.put("(/,/,' Prediction ----->')");
      if (d_.prednoise != 0) {
        rec_.put("(/,' Prediction',T23,'Calculated Value',T43,'Group',T56,'Predictive Error')");
        rec_.put("(1X,A,T23,1PG13.6,T43,'predict',T56,1PG13.6)",
                 {d_.aobs(d_.nobs), d_.modval_o(d_.nobs), in_.predictive_error});
      } else {
        rec_.put("(/,' Prediction',T23,'Calculated Value',T43,'Group')");
        rec_.put("(1X,A,T23,1PG13.6,T43,'predict')", {d_.aobs(d_.nobs), d_.modval_o(d_.nobs)});
      }
      if (in_.phi > d_.pd1) rec_.put("('  However objective function is above PD1.')");
    }
    // The rotated values are needed again for .rsr, the objective function and the analyses that
    // follow.
    covariance_values(false);
    if (in_.covariance_groups > 0) {
      if (open_file(case_file(".rsr")) != 0) return 1;
      RecordLines rsr(d_.ignf, 133);
      rsr.put(residual_header);
      for (int r = 1; r <= nx_; ++r) {
        if (is_prediction(r)) continue;
        residual_row(rsr, r, covariance_row(r) ? rotated_name(r) : d_.aobs(r).str());
      }
      if (kald_units().close(d_.ignf) != 0) rsr.fail();
      if (rsr.failed()) return rsr.finish();
    }
    flenme() = case_file(".rec");
    return rec_.failed() ? rec_.finish() : 0;
  }

  void objective_function() {
    std::vector<double> local;
    std::span<double> group_phi = in_.group_phi;
    // When the caller's array is too short for the groups, a local one takes the sums and the
    // caller gets none.
    if (static_cast<int>(group_phi.size()) < std::max(d_.nobsgp, 1)) {
      local.assign(static_cast<std::size_t>(std::max(d_.nobsgp, 1)), 0.0);
      group_phi = local;
    }
    rec_.put("(/,/,' Objective function ----->',/)");
    double phi = objective(1);
    if (d_.prednoise > 0) phi += in_.predictive_error_phi;
    // Holds the total until the loop below overwrites it with the sum of group 1. In the short
    // form the loop is left out and the total stays.
    group_phi[0] = phi;
    // With at most one group besides the prediction and no prior information, the total says
    // everything and no group lines follow.
    const bool short_form =
        d_.nprior == 0 && (d_.nobsgp <= 1 || (in_.prediction_group != 0 && d_.nobsgp == 2));
    rec_.put(short_form ? "('   Sum of squared weighted residuals (ie phi)',T62,'= ',1PG11.4)"
                        : "('   Sum of squared weighted residuals (ie phi)',T62,'= ',1PG12.5)",
             {phi});
    if (d_.prednoise != 0) {
      rec_.put("('   Contribution to phi from predictive error',T62,'= ',1PG12.5)",
               {in_.predictive_error_phi});
    }
    if (!short_form) {
      for (int g = 1; g <= d_.nobsgp; ++g) {
        if (g == in_.prediction_group) continue;
        group_phi[static_cast<std::size_t>(g - 1)] = objective(-g);
        rec_.put("('   Contribution to phi from observation group \"',A,'\"',T62,'= ',1PG12.5)",
                 {d_.obgnme(g).trimmed(), group_phi[static_cast<std::size_t>(g - 1)]});
      }
    }
    phi_ = phi;
    if (d_.nprior > 0) {
      const double ungrouped = objective(-999);
      // A value at or below -1e300 is taken to mean that there is nothing to report.
      if (ungrouped > -1e300) {
        rec_.put("('   Contribution to phi from ungrouped prior ','information',T62,'= ',1PG12.5)",
                 {ungrouped});
      }
    }
    if (in_.regularisation == 1) {
      double measured = 0.0;
      const double regularisation = objective(888888, &measured);
      rec_.put("(/,'   Optimised measurement objective function',T62,'= ',1PG12.5)", {measured});
      rec_.put("('   Optimised regularisation weight factor',T62,'= ',1PG12.5)",
               {in_.weight_factor});
      // The regularisation weights contain the factor, which enters the sum as its square: 400 at
      // factor 2 is 100 at unit factor.
      rec_.put("('   Optimised regularisation objective function',T62,'= ',1PG12.5)",
               {regularisation / in_.weight_factor / in_.weight_factor});
    }
    if (in_.weights_adjusted != 0) {
      rec_.put("(/,'   Measurement objective functions with ','original weights:-')");
      for (int g = 1; g <= d_.nobsgp; ++g) {
        const std::size_t i = static_cast<std::size_t>(g - 1);
        if (flags_[i] != 0) continue;
        // The group's sum is divided by the factor by which its weights changed it; a group
        // without an entry counts as unchanged.
        const double factor = i < in_.group_factor.size() ? in_.group_factor[i] : 1.0;
        rec_.put("('   Measurement phi for observation group \"',A,'\"',T62,'= ',1PG12.5)",
                 {d_.obgnme(g).trimmed(), group_phi[i] / factor});
      }
    }
    // df_ was set by covariance(), and the test for a value above 0 also guards the division.
    if (jupiter() && df_ > 0) {
      RecordLines ss(d_.j_ss);
      ss.put("(' STANDARD ERROR OF REGRESSION = ',1PG14.7)", {phi_ / df_});
      if (ss.failed()) rec_.fail();
    }
  }

  void correlation() {
    rec_.put("(/,/,' Correlation Coefficient ----->')");
    std::vector<double> a;
    std::vector<double> b;
    for (int r = 1; r <= nx_; ++r) {
      // Prediction, zero-weight and regularisation rows stay out, so the coefficient compares
      // weighted measurements with their modelled counterparts.
      if (is_prediction(r) || d_.owght(r) <= 0.0 || regularisation_row(r)) continue;
      a.push_back(w(r) * d_.oval(r));
      b.push_back(w(r) * d_.modval_o(r));
    }
    const double n = static_cast<double>(a.size());
    double mean_a = 0.0;
    double mean_b = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      mean_a += a[i];
      mean_b += b[i];
    }
    double saa = 0.0;
    double sbb = 0.0;
    double sab = 0.0;
    if (n > 0) {
      mean_a /= n;
      mean_b /= n;
      for (std::size_t i = 0; i < a.size(); ++i) {
        saa += (a[i] - mean_a) * (a[i] - mean_a);
        sbb += (b[i] - mean_b) * (b[i] - mean_b);
        sab += (a[i] - mean_a) * (b[i] - mean_b);
      }
    }
    // Without spread in one of the two sets the divisor would be zero. A single weighted row is
    // enough to bring this about.
    if (n == 0 || saa <= 0.0 || sbb <= 0.0) {
      rec_.put("(/,'   Correlation coefficient cannot be calculated.')");
      return;
    }
    rec_.put("(/,'   Correlation coefficient',T62,'= ',1PG12.5)", {sab / std::sqrt(saa * sbb)});
    if (in_.regularisation == 1) rec_.put("('   (Includes measurement observations only.)')");
  }

  template <typename Member>
  void residual_set(Member member, bool all_rows) {
    // Gives statistics of the weighted residuals of the rows chosen by member. It reads the values
    // in rotated form, so it has to run after observations() has put them back.
    int m = 0;
    double sum = 0.0;
    double squares = 0.0;
    double largest = -1e300;
    double smallest = 1e300;
    int at_largest = 0;
    int at_smallest = 0;
    for (int r = 1; r <= nx_; ++r) {
      if (!member(r) || d_.owght(r) <= 0.0) continue;
      const double e = w(r) * (d_.oval(r) - d_.modval_o(r));
      ++m;
      sum += e;
      squares += e * e;
      if (e > largest) {
        largest = e;
        at_largest = r;
      }
      if (e < smallest) {
        smallest = e;
        at_smallest = r;
      }
    }
    rec_.put("('      Number of residuals with non-zero weight',T70,'=',I6)", {m});
    // Leaving here avoids a division by zero and a name lookup for row 0.
    if (m == 0) return;
    const auto name = [&](int r) { return covariance_row(r) ? rotated_name(r) : d_.aobs(r).str(); };
    rec_.put("('      Mean value of non-zero weighted residuals',T70,'= ',1PG11.4)", {sum / m});
    rec_.put("('      Maximum weighted residual ','[observation \"',A,'\"]',T70,'= ',1PG11.4)",
             {name(at_largest), largest});
    rec_.put("('      Minimum weighted residual ','[observation \"',A,'\"]',T70,'= ',1PG11.4)",
             {name(at_smallest), smallest});
    if (all_rows) {
      // A sum of squares of 12 over 10 rows with 4 parameters gives 12 / 6 = 2; with 10 or more
      // parameters the divisor is 10.
      const double v = m - np_ < 1 ? squares / m : squares / (m - np_);
      rec_.put("('      Standard variance of weighted residuals',T70,'= ',1PG11.4)", {v});
      rec_.put("('      Standard error of weighted residuals',T70,'= ',1PG11.4)", {std::sqrt(v)});
      rec_.put("(/,'      Note: the above variance was obtained ','by dividing the objective ')");
      rec_.put("('      function by the number of system degrees of ','freedom (ie. number of ')");
      rec_.put("('      observations with non-zero weight plus ','number of prior information ')");
      rec_.put(
          "('      articles with non-zero weight minus the ','number of adjustable parameters.)')");
      rec_.put("('      If the degrees of freedom is negative ','the divisor becomes ')");
      rec_.put("('      the number of observations with ','non-zero weight plus the number of ')");
      rec_.put("('      prior information items with ','non-zero weight.')");
      return;
    }
    // A part of the rows has no degrees of freedom of its own, so the plain number of rows
    // divides.
    const double v = squares / m;
    rec_.put("('      \"Variance\" of weighted residuals',T70,'= ',1PG11.4)", {v});
    rec_.put("('      \"Standard error\" of weighted residuals',T70,'= ',1PG11.4)", {std::sqrt(v)});
    rec_.put(
        "(/,'      Note: the above \"variance\" was obtained ','by dividing the sum of squared ')");
    rec_.put("('      residuals by the number of items with ','non-zero weight.')");
  }

  void residual_analysis() {
    rec_.put("(/,/,' Analysis of residuals ----->')");
    bool any_covariance = false;
    for (int k = 1; k <= d_.numcov; ++k) any_covariance = any_covariance || d_.nobscov(k) > 0;
    rec_.put(any_covariance ? "(/,'   All residuals (rotated as necessary):-')"
                            : "(/,'   All residuals:-')");
    residual_set(
        [&](int r) {
          // Prior information rows are taken whatever their group; observations of the prediction
          // group are left out.
          return r > d_.nobs || in_.prediction_group == 0 || d_.nobgnm(r) != in_.prediction_group;
        },
        true);
    const bool predicting = in_.prediction_group != 0;
    // With a single group, the prediction left aside, no group sections follow.
    if (d_.nobsgp != 1 && !(predicting && d_.nobsgp == 2)) {
      for (int g = 1; g <= d_.nobsgp; ++g) {
        if (g == in_.prediction_group) continue;
        bool covariance_group = false;
        for (int k = 1; k <= d_.numcov; ++k) {
          covariance_group = covariance_group || (d_.covgp(k) == g && d_.nobscov(k) != 0);
        }
        if (covariance_group && !predicting) {
          rec_.put("(/,'   Rotated residuals for ','observation group \"',A,'\":-')",
                   {d_.obgnme(g).trimmed()});
        } else {
          rec_.put("(/,'   Residuals for observation group \"',A,'\":-')",
                   {d_.obgnme(g).trimmed()});
        }
        residual_set([&](int r) { return d_.nobgnm(r) == g; }, false);
      }
    }
    bool ungrouped = false;
    // Looked for among the prior information rows, which follow the observations from nobs + 1.
    for (int r = d_.nobs + 1; r <= nx_; ++r) ungrouped = ungrouped || d_.nobgnm(r) == -1;
    if (d_.nprior > 0 && ungrouped) {
      rec_.put("(/,'   Ungrouped prior information residuals:-')");
      residual_set([&](int r) { return r > d_.nobs && d_.nobgnm(r) == -1; }, false);
    }
  }

  void matrix_block(std::span<const double> values, int ld, std::span<const FixedText<12>> heads) {
    if (rec_.failed()) return;
    int f = 0;
    writhed_(f, d_.irec, 8, np_, heads);
    // names_ is passed along with the values, so statistics() must have filled it before this is
    // called.
    if (f == 0) writarr_(f, ld, d_.irec, 8, np_, values, names_);
    if (f != 0) rec_.fail();
  }

  // "._mv" and "._mc": a line of quoted names, then each row 500 values to a line.
  int matrix_file(std::string_view extension, std::span<const double> values, int ld) {
    const std::string name = d_.j_outnam.str() + std::string(extension);
    int f = 0;
    ffopen_(f, d_.j_unit, "w", name, 6, d_.cline.span());
    if (f != 0) return 1;
    RecordLines out(d_.j_unit);
    for (int k = 1; k <= np_; ++k) {
      // LineEnd::open keeps the line going, and the put below ends it after each 500 names and
      // after the last: 1200 names make lines of 500, 500 and 200.
      if (!out.failed() && kald_units().write_layout(d_.j_unit, "(1X,'\"',A,'\"')",
                                                     {names_[static_cast<std::size_t>(k - 1)]},
                                                     LineEnd::open) != 0) {
        out.fail();
      }
      if (k % 500 == 0 || k == np_) out.put("(A)", {" "});
    }
    std::vector<EditValue> row;
    for (int i = 1; i <= np_; ++i) {
      row.clear();
      for (int j = 1; j <= np_; ++j) {
        // A row is gathered across the column-wise storage, its values ld elements apart.
        row.emplace_back(
            values[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * ld]);
      }
      out.put("(500(1X,1PG14.7))", row);
    }
    if (kald_units().close(d_.j_unit) != 0) out.fail();
    return out.finish();
  }

  int statistics() {
    if (!has_covariance()) {
      rec_.put("(/,/,' Covariance and other statistical matrices ','cannot be determined:-')");
      reason(rec_);
      rec_.text("");
      return rec_.finish();
    }
    // Names of the adjustable parameters in matrix order; the centred ones serve as column
    // headings.
    names_.clear();
    std::vector<FixedText<12>> centred;
    for (int j = 1; j <= d_.npar; ++j) {
      if (d_.itrans(j) < 0) continue;
      names_.push_back(d_.apar(j));
      centred.push_back(centred_name(d_.apar(j)));
    }
    if (in_.glued != 0) {
      rec_.put(
          "(/,/,1X,'Note that the matrices listed below ','are likely to be somewhat in error due "
          "to',/,' the fact ','that sensitivities for glued parameters have not been ',"
          "'calculated',/' since these parameters were glued to their ','upper or lower bounds.')");
    } else {
      rec_.text("");
    }
    if (in_.regularisation != 1 && in_.prediction_group == 0 && n_plus_ > 0) information_criteria();
    const int ld = in_.work_ld;
    for (int j = 1; j <= np_; ++j) {
      // From here c is the covariance matrix. pc_with_limits() multiplies by s2_ itself, so this
      // must stay after parameters().
      for (int i = 1; i <= np_; ++i) c(i, j) *= s2_;
    }
    rec_.put("(/,' Parameter covariance matrix ----->',/)");
    if (d_.icov != 0) {
      matrix_block(in_.normal_work, ld, centred);
    } else {
      rec_.put("(' Not requested: ICOV in KALD control file set ','to 0.')");
    }
    if (rec_.failed()) return rec_.finish();
    if (jupiter()) {
      if (int f = matrix_file("._mv", in_.normal_work, ld); f != 0) return f;
    }
    // Also formed when only the "._mc" file asks for it.
    if (d_.icor != 0 || jupiter()) {
      const int sld = in_.saved_ld;
      for (int j = 1; j <= np_; ++j) {
        for (int i = 1; i <= np_; ++i) {
          // The correlation matrix takes the place of the saved normal matrix, which is no longer
          // needed here. Variances 4 and 9 with covariance 3 give 3 / (2 * 3) = 0.5.
          in_.saved_normal[static_cast<std::size_t>(i - 1) +
                           static_cast<std::size_t>(j - 1) * sld] =
              c(i, j) / std::sqrt(c(j, j)) / std::sqrt(c(i, i));
        }
      }
    }
    rec_.put("(/,/,' Parameter correlation coefficient matrix ','----->',/)");
    if (d_.icor == 0) {
      rec_.put("(' Not requested: ICOR in KALD control file set ','to 0.')");
    } else {
      matrix_block(in_.saved_normal, in_.saved_ld, centred);
    }
    if (rec_.failed()) return rec_.finish();
    if (jupiter()) {
      if (int f = matrix_file("._mc", in_.saved_normal, in_.saved_ld); f != 0) return f;
    }
    rec_.put("(/,/,' Normalized eigenvectors of parameter covariance ','matrix ----->',/)");
    if (d_.ieig == 0) {
      rec_.put("(' Not requested: IEIG in KALD control file set ','to 0.')");
      return rec_.finish();
    }
    std::int32_t info = 0;
    // The last step on the matrix: it gives way to the eigenvectors, and in_.lower, whose limits
    // are written by now, takes the eigenvalues.
    ascending_eigen_(np_, in_.normal_work, ld, in_.lower, info);
    if (info != 0) {
      rec_.put("(' Eigenvector matrix cannot be computed.')");
    } else {
      std::vector<FixedText<12>> heads;
      for (int k = 1; k <= np_; ++k) {
        std::string number = std::to_string(k);
        // Padded to five characters, so that the headings are built to one length.
        number.resize(5, ' ');
        heads.emplace_back(" Vector_" + number);
      }
      matrix_block(in_.normal_work, ld, heads);
      rec_.put("(/,/,' Eigenvalues ----->',/)");
      if (!rec_.failed()) {
        int f = 0;
        writvec_(f, d_.irec, 8, np_, in_.lower);
        if (f != 0) rec_.fail();
      }
    }
    if (in_.glued != 0) {
      rec_.put(
          "(/,1X,'Note that the matrices listed above ','are likely to be somewhat in error due "
          "to',/,' the fact ','that sensitivities for glued parameters have not been ',"
          "'calculated ',/,' since these parameters were glued to ','their upper or lower "
          "bounds.')");
    }
    return rec_.finish();
  }

  // Criteria from phi, n weighted rows and k parameters, where k + 1 counts the residual variance
  // as well. For phi 20, n 20 and k 3 the logarithm is 0, so AIC is 8, AICC is 8 + 40 / 15 = 10.67
  // and BIC is 4 ln 20 = 11.98.
  void information_criteria() {
    const double n = n_plus_;
    const double k = np_;
    rec_.put("(/,' K-L information statistics ----->',/)");
    rec_.text("");
    // ln(phi / n) has no value when phi is not positive.
    if (!(phi_value() > 0.0)) {
      for (const std::string_view name : {"AIC ", "AICC", "BIC ", "KIC "}) {
        rec_.put("('   ',A,'  = indeterminate')", {name});
      }
      return;
    }
    const double l = std::log(phi_value() / n);
    const double aic = 2.0 * (k + 1.0) + n * l;
    rec_.put("('   AIC   = ',1PG14.7)", {aic});
    // The same as n - k - 2 > 0, the divisor in the next line: n 6 and k 4 would make it 0, so no
    // value is given.
    if (n - k - 1.0 > 1.0) {
      rec_.put("('   AICC  = ',1PG14.7)", {aic + 2.0 * (k + 1.0) * (k + 2.0) / (n - k - 2.0)});
    } else {
      rec_.put("('   AICC  = indeterminate')");
    }
    rec_.put("('   BIC   = ',1PG14.7)", {n * l + (k + 1.0) * std::log(n)});
    // The logarithm of the determinant is put together from det_[0] and the decimal exponent
    // det_[1] times ln 10, so a determinant beyond the range of a double can still be used.
    if (det_[0] > 0.0) {
      rec_.put("('   KIC   = ',1PG14.7)",
               {std::log(det_[0]) + ((n - k) * l - 1.8378770942368803 * k) +
                2.302585092994046 * det_[1]});
    } else {
      rec_.put("('   KIC   = indeterminate')");
    }
  }

  double phi_value() const { return in_.phi; }

  FinalResultsInput& in_;
  KaldData& d_;
  RecordLines rec_;
  int nx_;
  int np_;
  // True once the optimal Jacobian was read in full; composite_sensitivities() does nothing
  // without it.
  bool restored_ = false;
  bool not_formed_ = false;
  // Set at the very end of covariance(), after all limits are stored.
  bool covariance_ok_ = false;
  int n_plus_ = 0;
  // Weighted rows less adjustable parameters; 0 until covariance() gets that far.
  int df_ = 0;
  double s2_ = 0.0;
  double det_[2] = {0.0, 0.0};
  double se_ = 1e301;
  double phi_ = 0.0;
  // Rotated values of the covariance groups, kept between the two calls of covariance_values().
  std::vector<double> saved_measured_;
  std::vector<double> saved_modelled_;
  std::vector<FixedText<12>> names_;
  std::vector<int> flags_;  // regularisation-group flags, group g at g - 1
};

}  // namespace

// The input is changed as well: its matrices, limits and group sums, and at times its iteration
// number, are overwritten. ifail receives the return value of run().
void wrtfin_(int& ifail, FinalResultsInput& in) { ifail = FinalResults(in).run(); }

}  // namespace kald
