#include "user_intervention.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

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

std::string integer_text(int n) {
  FixedText<10> text;
  writint_(text, n);
  return text.str();
}

std::string general(double v) { return edit_text("(1PG11.5)", {v}); }

// A count read as a real: rounded to the nearest integer, halves away from zero, and accepted
// only within lo..hi while still a double.
bool rounded_count(std::string_view word, double lo, double hi, int& n) {
  int ifail = 0;
  double v = 0.0;
  drealrd_(ifail, word, v);
  if (ifail != 0 || !std::isfinite(v)) return false;
  const double r = std::round(v);
  if (r < lo || r > hi) return false;
  n = static_cast<int>(r);
  return true;
}

std::string ordinal_suffix(int k) {
  if (k == 2) return "nd";
  if (k == 3) return "rd";
  return "th";
}

struct hold_reader {
  UnitTable& units;
  int irec;
  std::span<char> cline;
  int accepted = 0;
  bool write_failed = false;

  void record(const std::string& line) {
    ++accepted;
    if (write_failed) return;
    if (units.write_line(irec, line) != 0) write_failed = true;
  }
};

}  // namespace

void hldread_(int& ifail, int npar, int npargp, int nespar, double& lambda, double& relparmax,
              double& facparmax, std::span<const FixedText<12>> apar,
              std::span<const FixedText<12>> pargnme, std::span<int> hold_flags,
              std::span<double> group_thresholds, std::span<int> eigen_holds, std::span<char> cline,
              int& upvecbend, int irec, double& relpredstp, double& abspredstp, double& initschfac,
              double& mulschfac, int& nsearch, int predictive) {
  ifail = 0;
  lambda = relparmax = facparmax = 0.0;
  relpredstp = abspredstp = initschfac = mulschfac = -1.0;
  nsearch = upvecbend = -1;
  for (int p = 0; p < npar; ++p) hold_flags[static_cast<std::size_t>(p)] = 0;
  for (int g = 0; g < npargp; ++g) group_thresholds[static_cast<std::size_t>(g)] = 0.0;
  for (int k = 0; k < nespar; ++k) eigen_holds[static_cast<std::size_t>(k)] = 0;

  const std::string file = case_block().str() + ".hld";
  flenme() = file;
  const int unit = kalddata.ignf;
  {
    // A missing file is no intervention; the open's message must not replace a pending one.
    const Text1500 saved_message = kalddata.errmsg;
    int iopen = 0;
    pperr().tolerate = 1;
    ffopen_(iopen, unit, "r", file, 1, cline);
    pperr().tolerate = 0;
    kalddata.errmsg = saved_message;
    if (iopen != 0 || pperr().failed != 0) return;
  }
  UnitTable& units = kald_units();
  hold_reader out{units, irec, cline};
  if (units.write_line(irec, "") != 0 ||
      units.write_line(irec, "    File " + file + " detected - user intervention:-") != 0) {
    units.close(unit);
    stperr_(26, 0, "", 0, "", cline);
    ifail = 1;
    return;
  }

  std::string raw;
  FixedText<2000> line;
  std::array<int, 5> left{}, right{};
  const auto word = [&](int k) { return text_columns(line, left[k - 1], right[k - 1]); };
  while (units.read_line(unit, raw) == ReadStatus::ok) {
    line = raw;
    line.to_lower();
    int isplit = 0;
    linspl_(isplit, 2, left, right, line);
    if (isplit != 0) continue;
    const std::string_view directive = word(1);
    int iread = 0;
    double v = 0.0;
    int n = 0;
    const auto real_word2 = [&] {
      drealrd_(iread, word(2), v);
      return iread == 0;
    };
    const auto int_word2 = [&] {
      intrd_(iread, word(2), n);
      return iread == 0;
    };
    if (directive == "lambda") {
      if (real_word2() && v > 0.0) {
        lambda = v;
        out.record("       Set LAMBDA to " + general(v));
      }
    } else if (directive == "relparmax") {
      if (real_word2() && v > 0.0) {
        relparmax = v;
        out.record("       Set RELPARMAX to " + general(v));
      }
    } else if (directive == "facparmax") {
      if (real_word2() && v > 1.0) {
        facparmax = v;
        out.record("       Set FACPARMAX to " + general(v));
      }
    } else if (directive == "upvecbend") {
      if (int_word2() && (n == 0 || n == 1)) {
        upvecbend = n;
        out.record("       Set UPVECBEND to " + edit_text("(I1)", {n}));
      }
    } else if (directive == "relpredstp") {
      if (predictive == 1 && real_word2() && v >= 0.0 && v < 1.0) {
        relpredstp = v;
        out.record("       Set RELPREDSTP to " + general(v));
      }
    } else if (directive == "abspredstp") {
      if (predictive == 1 && real_word2() && v >= 0.0) {
        abspredstp = v;
        out.record("       Set ABSPREDSTP to " + general(v));
      }
    } else if (directive == "initschfac") {
      if (predictive == 1 && real_word2() && v >= 0.0) {
        initschfac = v;
        out.record("       Set INITSCHFAC to " + general(v));
      }
    } else if (directive == "mulschfac") {
      if (predictive == 1 && real_word2() && v > 1.0) {
        mulschfac = v;
        out.record("       Set MULSCHFAC to " + general(v));
      }
    } else if (directive == "nsearch") {
      if (predictive == 1 && int_word2() && n > 0) {
        nsearch = n;
        out.record("       Set NSEARCH to " + edit_text("(I2)", {n}));
      }
    } else if (directive == "hold") {
      linspl_(isplit, 3, left, right, line);
      if (isplit != 0) continue;
      const std::string_view kind = word(2);
      if (kind == "parameter") {
        FixedText<12> name(word(3));
        int inot = 0, hint = 1;
        which1_(inot, npar, hint, apar.data(), name);
        if (inot != 0) continue;
        hold_flags[static_cast<std::size_t>(hint - 1)] = 1;
        out.record("       Hold parameter \"" + name.str() + "\" at present value.");
      } else if (kind == "group") {
        FixedText<12> name(word(3));
        int inot = 0, hint = 1;
        which1_(inot, npargp, hint, pargnme.data(), name);
        if (inot != 0) continue;
        linspl_(isplit, 5, left, right, line);
        if (isplit != 0) continue;
        drealrd_(iread, word(5), v);
        if (iread != 0 || !(v > 0.0)) continue;
        const std::string quoted = "\"" + name.str() + "\"";
        double& threshold = group_thresholds[static_cast<std::size_t>(hint - 1)];
        if (word(4) == "<") {
          threshold = v;
          out.record("       Hold parameters in group " + quoted + " if sensitivity less than " +
                     general(v));
        } else if (word(4) == "lowest") {
          if (!rounded_count(word(5), 1.0, 2147483647.0, n)) continue;
          threshold = -static_cast<double>(n);
          out.record(n == 1 ? "       Hold least sensitive parameter of group " + quoted +
                                  " at present value."
                            : "       Hold " + integer_text(n) +
                                  " least sensitive parameters of group " + quoted +
                                  " at present value.");
        }
      } else if (kind == "eigenvector") {
        linspl_(isplit, 5, left, right, line);
        if (isplit != 0) continue;
        int k = 0, m = 0;
        if (!rounded_count(word(3), 1.0, nespar, k)) continue;
        if (word(4) != "highest") continue;
        if (!rounded_count(word(5), 1.0, nespar, m)) continue;
        eigen_holds[static_cast<std::size_t>(k - 1)] = m;
        const std::string ks = integer_text(k) + ordinal_suffix(k);
        if (k == 1 && m == 1) {
          out.record("       Hold largest component of eigenvector corresponding to largest");
          out.record("            eigenvalue.");
        } else if (k == 1) {
          out.record("       Hold " + integer_text(m) +
                     " largest components of eigenvector corresponding to");
          out.record("            largest eigenvalue.");
        } else if (m == 1) {
          out.record("       Hold largest component of eigenvector corresponding to " + ks +
                     " largest");
          out.record("            eigenvalue.");
        } else {
          out.record("       Hold " + integer_text(m) +
                     " largest components of eigenvector corresponding to " + ks);
          out.record("            largest eivenvalue.");
        }
      }
    }
    if (out.write_failed) break;
  }
  units.close(unit);
  if (!out.write_failed && out.accepted == 0 &&
      units.write_line(irec, "    File empty or in error: no user intervention.") != 0)
    out.write_failed = true;
  if (out.write_failed) {
    stperr_(26, 0, "", 0, "", cline);
    ifail = 1;
  }
}

}  // namespace kald
