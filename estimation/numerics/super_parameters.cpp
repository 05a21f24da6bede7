/*
 * Turns super parameter values back into base parameter values, holds these within their bounds
 * and, when one of them reaches a bound or new base derivatives exist, defines the super
 * parameters afresh from the weighted base Jacobian. Control runs through base_pardef_: base
 * values, optional save, freezing, definition, new reference point, template. The steps share
 * svd_parm_data, above all tbx, whose rows stand for super parameters and whose columns stand for
 * base parameters still adjustable. The columns are numbered by bitrans, so freezing must be
 * followed by a rebuild or a removal of columns before base values are next computed.
 */
#include "super_parameters.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "binary_stream.h"
#include "kalddata.h"
#include "lapack.h"
#include "lsqr.h"
#include "qr_update.h"
#include "svd_assist_data.h"
#include "svd_assist_files.h"
#include "svd_assist_startup.h"
#include "text_utilities.h"
#include "unit_table.h"

namespace kald {

namespace {

constexpr bool adjustable(std::int32_t code) { return code == 0 || code == 1; }
// Adjustable at start-up: adjustable now, or frozen at a bound since.
constexpr bool startup_set(std::int32_t code) {
  // The two frozen codes remember the transform: -1000001 was 0 and -1000002 was 1. Such a
  // parameter still owns a column in the Jacobian file, though none in tbx.
  return adjustable(code) || code == -1000001 || code == -1000002;
}
// An inverse-weight super parameter is marked by its scale. It has no row in tbx, so loops that
// number the rows must pass over it.
bool inverse_weight(std::int32_t j) { return kalddata.scale(j) < -1.0e35; }

std::string quoted(std::string_view name) {
  FixedText<260> text;
  addquote_(name, text.span());
  return text.str();
}

bool fail(std::int32_t& ifail, const std::string& message) {
  kalddata.errmsg = message;
  ifail = 1;
  return false;
}

constexpr std::string_view nothing_to_define =
    "Cannot define any super parameters as all model parameters are fixed, tied or at their "
    "bounds";
constexpr std::string_view svd_failure =
    "DGESVD returned INFO as non-zero in subroutine BASE_PARDEF.";

// Moves each adjustable base parameter from its reference sval by the super parameter steps times
// the tbx entries. A log-transformed one is summed in log10 space: sval 100, one step of 0.5 and
// an entry of 0.2 give 2 + 0.1 = 2.1, thus about 125.9. Clamping comes before the tied parameters,
// so that these follow the value really used.
void new_base_values(std::int32_t scaladj) {
  SvdParmData& s = svd_parm_data;
  const KaldData& d = kalddata;
  // base_pardef_ has already counted this call, so 1 means the first one, where the reference
  // values are taken as they are.
  if (s.base_call == 1) {
    for (std::int32_t i = 1; i <= s.bnpar; ++i) s.bpval(i) = s.sval(i);
    return;
  }
  std::int32_t n = 0;
  for (std::int32_t i = 1; i <= s.bnpar; ++i) {
    const std::int32_t code = s.bitrans(i);
    // Fixed and frozen parameters stay at the reference value. n is not advanced, because tbx has
    // no column for them.
    if (code < -999999) {
      s.bpval(i) = s.sval(i);
      continue;
    }
    if (!adjustable(code)) continue;  // tied: after its parent
    ++n;
    const bool log = code == 1;
    double v = log ? std::log10(s.sval(i)) : s.sval(i);
    std::int32_t k = 0;
    for (std::int32_t j = 1; j <= d.npar; ++j) {
      if (inverse_weight(j)) continue;
      ++k;
      // The sum pval + offset is compared, so the shift that new_reference makes between the two
      // leaves the step unchanged.
      double term = (d.pval(j) + d.offset(j) - s.svalue(j)) * s.tbx(k, n);
      if (scaladj != 0) term *= s.sf(i);
      v += term;
    }
    s.bpval(i) = log ? std::pow(10.0, v) : v;
  }
  for (std::int32_t i = 1; i <= s.bnpar; ++i) {
    if (!adjustable(s.bitrans(i))) continue;
    if (s.bpval(i) >= s.bubound(i)) {
      s.bpval(i) = s.bubound(i);
    } else if (s.bpval(i) < s.blbound(i)) {
      s.bpval(i) = s.blbound(i);
    }
  }
  for (std::int32_t i = 1; i <= s.bnpar; ++i) {
    const std::int32_t code = s.bitrans(i);
    if (code >= 0 || code < -999999) continue;
    const std::int32_t p = -code;
    // The ratio to the parent is kept: a parent going from 2 to 3 takes a tied 10 to 15.
    s.bpval(i) = s.bpval(p) * s.sval(i) / s.sval(p);
  }
}

// Freezes the adjustable base parameters that have reached a bound; returns their number.
std::int32_t freeze_at_bounds(bool list) {
  SvdParmData& s = svd_parm_data;
  std::int32_t nfrz = 0;
  std::int32_t n = 0;
  for (std::int32_t i = 1; i <= s.bnpar; ++i) {
    const std::int32_t code = s.bitrans(i);
    if (!adjustable(code)) continue;
    ++n;
    bool frozen = false;
    if (s.bpval(i) >= s.bubound(i)) {
      s.bpval(i) = s.bubound(i);
      frozen = true;
    }
    if (s.bpval(i) <= s.blbound(i)) {
      s.bpval(i) = s.blbound(i);
      frozen = true;
    }
    if (!frozen) continue;
    s.bitrans(i) = code == 0 ? -1000001 : -1000002;
    ++nfrz;
    // n is the column number before any freezing in this call, which remove_frozen_columns relies
    // on. The numbers are stored in ascending order.
    if (list && s.jindex.contains(nfrz)) s.jindex(nfrz) = n;
  }
  return nfrz;
}

// The weighted Jacobian of the unfrozen columns from a Jacobian file into `tbx`.
bool rebuild(std::int32_t& ifail, std::string_view file, std::int32_t scaladj) {
  SvdParmData& s = svd_parm_data;
  s.bnstmp = 0;
  std::int32_t k = 0;
  for (std::int32_t i = 1; i <= s.bnpar; ++i) {
    if (!startup_set(s.bitrans(i))) continue;
    ++k;
    // The file has a column for each parameter adjustable at start-up, tbx for those still
    // adjustable. Codes 0, -1000001, 1 give colindex 1, 0, 2, where 0 means that the file column
    // is skipped.
    s.colindex(k) = adjustable(s.bitrans(i)) ? ++s.bnstmp : 0;
  }
  if (s.bnstmp == 0) return fail(ifail, std::string(nothing_to_define));

  const std::string jac = quoted(file);
  const std::string ctl = quoted(kalddata.basekaldfile.view());
  const std::string incompatible = "Error reading unformatted base Jacobian matrix file " + jac +
                                   "or file is incompatible with base KALD control file " + ctl +
                                   ".";
  const std::int32_t unit = kalddata.isdu;
  std::int32_t opened = 0;
  open_jacobian_(opened, unit, file);
  if (opened != 0) return fail(ifail, "Cannot open unformatted Jacobian matrix file " + jac + ".");
  UnitTable& units = kald_units();
  const auto close = [&](bool ok) {
    static_cast<void>(units.close(unit));
    return ok;
  };
  BinaryReader in(units, unit);
  std::int32_t ncol = 0;
  std::int32_t nrow = 0;
  in.int32(ncol).int32(nrow);
  if (in.failed() || (ncol != s.bnespar && ncol != -s.bnespar))
    return close(fail(ifail, incompatible));
  if (ncol >= 0)
    return close(fail(ifail, "Base Jacobian matrix file " + jac +
                                 " uses old format; use FENDRIL utility to translate it to new "
                                 "format."));
  const std::int64_t rows = std::abs(static_cast<std::int64_t>(nrow));
  if (rows != s.bnxrow && rows != s.bnobs)
    return close(fail(ifail, "Base KALD control file " + ctl + " and base Jacobian matrix file " +
                                 jac + " cite different numbers of observations."));
  // The file lists single entries, so a position that is not listed must already be zero.
  for (std::int32_t c = 1; c <= s.bnstmp; ++c)
    for (std::int32_t r = 1; r <= s.nuseobs; ++r) s.tbx(r, c) = 0.0;
  std::int32_t entries = 0;
  in.int32(entries);
  if (in.failed() || entries < 0) return close(fail(ifail, incompatible));
  const std::int64_t size = rows * s.bnespar;
  for (std::int32_t n = 0; n < entries; ++n) {
    std::int32_t e = 0;
    double value = 0.0;
    in.int32(e).real(value);
    if (in.failed() || e < 1 || e > size) return close(fail(ifail, incompatible));
    // Positions run down the columns from 1: with 10 rows, entry 23 is column 3, row 3.
    const auto c = static_cast<std::int32_t>((e - 1) / rows + 1);
    const auto r = static_cast<std::int32_t>(e - (c - 1) * rows);
    if (s.colindex(c) <= 0 || (s.icprior != 0 && r > s.bnobs) || !s.rowindex.contains(r) ||
        s.rowindex(r) <= 0)
      continue;
    // The square root of the weight makes the products of tbx columns equal to the weighted normal
    // matrix.
    s.tbx(s.rowindex(r), s.colindex(c)) = std::sqrt(s.bowght(r)) * value;
  }
  close(true);
  if (scaladj == 0) return true;
  k = 0;
  for (std::int32_t i = 1; i <= s.bnpar; ++i) {
    if (!startup_set(s.bitrans(i))) continue;
    ++k;
    const std::int32_t c = s.colindex(k);
    if (c == 0 || s.sf(i) == 1.0) continue;
    for (std::int32_t r = 1; r <= s.nuseobs; ++r) s.tbx(r, c) *= s.sf(i);
  }
  return true;
}

// Jobs N and O leave the right singular vectors as rows of a, jobs O and N the left ones as
// columns. LAPACK does not reference u and vt for these jobs, so a leading dimension of 1 is
// enough. The singular values go to sss.
int lapack_svd(const char* jobu, const char* jobvt, int m, int n, double* a, int lda) {
  SvdParmData& s = svd_parm_data;
  const int one = 1;
  const int lwork = s.blwork;
  int info = 0;
  dgesvd_(jobu, jobvt, &m, &n, a, &lda, s.sss.data(), &s.u, &one, &s.vt, &one, s.work.data(),
          &lwork, &info, 1, 1);
  return info;
}

// Super parameters from the weighted base Jacobian in tbx (m used rows, n columns).
bool decompose(std::int32_t& ifail) {
  SvdParmData& s = svd_parm_data;
  const std::int32_t m = s.nuseobs;
  const std::int32_t n = s.bnstmp;
  const std::int32_t npar = kalddata.npar;
  const std::int32_t extsuper = kalddata.svda_extsuper;
  KaldMatrix<double>& tbx = s.tbx;
  if (extsuper == 0) {
    // The leading dimension is that of tbx, so that row k stays where its readers look.
    if (lapack_svd("N", "O", m, n, tbx.data(), tbx.rows()) != 0)
      return fail(ifail, std::string(svd_failure));
    // Rows beyond the decomposition hold no direction.
    for (std::int32_t c = 1; c <= n; ++c)
      for (std::int32_t r = std::min(m, n) + 1; r <= tbx.rows(); ++r) tbx(r, c) = 0.0;
    return true;
  }
  // The right singular vectors of tbx are also the singular vectors of its n by n product matrix,
  // which is smaller to decompose when m is much larger than n.
  if (extsuper == 3) {
    if (!s.xtx.allocate(n, n))
      return fail(ifail,
                  "Cannot allocate sufficient memory - try an SVDA_EXTSUPER setting other "
                  "than 3.");
    for (std::int32_t c = 1; c <= n; ++c)
      for (std::int32_t r = 1; r <= n; ++r) {
        double sum = 0.0;
        for (std::int32_t i = 1; i <= m; ++i) sum += tbx(i, r) * tbx(i, c);
        s.xtx(r, c) = sum;
      }
    const int info = lapack_svd("O", "N", n, n, s.xtx.data(), n);
    if (info == 0) {
      for (std::int32_t r = 1; r <= n; ++r)
        for (std::int32_t c = 1; c <= n; ++c) tbx(r, c) = s.xtx(c, r);
    }
    s.xtx.deallocate();
    if (info != 0) return fail(ifail, std::string(svd_failure));
    return true;
  }
  // LSQR directions, orthonormalised with extsuper -2 until that fails once.
  for (;;) {
    for (std::int32_t c = 1; c <= npar; ++c)
      for (std::int32_t r = 1; r <= s.eigmat.rows(); ++r) s.eigmat(r, c) = 0.0;
    // uu is refilled on each pass, since lsqr_ and qrfact_ both take it as an array they may
    // overwrite.
    for (std::int32_t i = 1; i <= m; ++i) s.uu(i) = s.bb(i);
    lsqr_(m, n, bprod_, 0.0, false, 1, 1, &s.iiw, &s.rrw, s.uu.data(), s.vv.data(), s.ww.data(),
          s.xx.data(), &s.se, 1e-10, 1e-10, 1e200, npar, 0, s.iistop, s.iitn, s.anorm, s.acond,
          s.rnorm, s.arnorm, s.xnorm, 1);
    if (extsuper != -2 || s.qrfailflag != 0) break;
    std::int32_t qrfail = 0;
    qrfact_(n, npar, s.eigmat.data(), s.eigmat.rows(), s.eigmat1.data(), s.eigmat1.rows(),
            s.rr.data(), s.vv.data(), s.uu.data(), s.ww.data(), s.xx.data(), qrfail);
    if (qrfail == 0) break;
    // Nothing here clears the flag, so after one failure the loop runs LSQR again and later calls
    // use its plain directions.
    s.qrfailflag = 1;
  }
  const bool orthonormal = extsuper == -2 && s.qrfailflag == 0;
  const KaldMatrix<double>& directions = orthonormal ? s.eigmat1 : s.eigmat;
  for (std::int32_t k = 1; k <= npar; ++k)
    for (std::int32_t c = 1; c <= n; ++c) tbx(k, c) = directions(c, k);
  return true;
}

// With a definition read from a file: the columns of the parameters frozen in this call go.
bool remove_frozen_columns(std::int32_t& ifail, std::int32_t nfrz) {
  SvdParmData& s = svd_parm_data;
  const std::int32_t before = s.bnstmp;
  s.bnstmp -= nfrz;
  if (s.bnstmp <= 0) return fail(ifail, std::string(nothing_to_define));
  for (std::int32_t q = 0; q < nfrz; ++q) {
    // q columns have gone already, hence the - q. Of 5 columns with 2 and 4 frozen, the second
    // pass removes column 3, which leaves the old columns 1, 3 and 5.
    const std::int32_t column = s.jindex(q + 1) - q;
    for (std::int32_t c = column; c < before - q; ++c)
      for (std::int32_t r = 1; r <= kalddata.npar; ++r) s.tbx(r, c) = s.tbx(r, c + 1);
  }
  return true;
}

// The current values become the reference; super parameters are kept at 6 or more.
bool new_reference(std::int32_t& ifail, std::int32_t irec) {
  SvdParmData& s = svd_parm_data;
  KaldData& d = kalddata;
  for (std::int32_t i = 1; i <= s.bnpar; ++i) s.sval(i) = s.bpval(i);
  bool first_notice = true;
  for (std::int32_t j = 1; j <= d.npar; ++j) {
    if (inverse_weight(j)) continue;
    s.svalue(j) = d.pval(j) + d.offset(j);
  }
  for (std::int32_t j = 1; j <= d.npar; ++j) {
    if (inverse_weight(j) || d.pval(j) >= 6.0) continue;
    // The sum pval + offset stays as it was: 4 with offset 0 becomes 14 with offset -10. svalue,
    // set just above, therefore remains right.
    d.pval(j) += 10.0;
    d.offset(j) -= 10.0;
    UnitTable& units = kald_units();
    int bad = 0;
    if (first_notice) bad |= units.write_line(irec, "");
    first_notice = false;
    bad |= units.write_line(irec, "    Offset for super parameter \"" +
                                      std::string(d.apar(j).trimmed()) + "\" increased by 10.");
    if (bad != 0) return fail(ifail, "Cannot write to run record file.");
  }
  return true;
}

}  // namespace

void base_pardef_(std::int32_t& ifail, std::int32_t irec, std::int32_t imode, std::int32_t niw,
                  std::int32_t irun, std::int32_t scaladj) {
  SvdParmData& s = svd_parm_data;
  const KaldData& d = kalddata;
  ifail = 0;
  // Counted before the early return, because base_call == 1 selects the start-up path further
  // down.
  ++s.base_call;
  if (imode == 2) return;

  new_base_values(scaladj);
  if (s.svda_save == 1) {
    bprmsav_(ifail, irun);
    if (ifail != 0) {
      ifail = 1;
      return;
    }
    s.svda_save = 0;
  }
  if (imode == 1) return;

  const bool from_file = d.svda_extsuper == 1;
  const std::int32_t nfrz = freeze_at_bounds(from_file);
  if (from_file) {
    if (nfrz > 0 && !remove_frozen_columns(ifail, nfrz)) return;
  } else {
    const bool first = s.base_call == 1;
    bool define = true;
    // New base derivatives call for a definition even if nothing froze; otherwise freezing alone
    // does. On a first call with neither, tbx is decomposed as it stands, and on later calls the
    // old definition is kept.
    if (s.newbaseder > 0) {
      if (!rebuild(ifail, s.tempbasejacfile.trimmed(), scaladj)) return;
    } else if (nfrz > 0) {
      if (!rebuild(ifail, d.basejacfile.trimmed(), scaladj)) return;
    } else {
      define = first;
    }
    if (define && !decompose(ifail)) return;
  }

  if (!new_reference(ifail, irec)) return;
  write_veltra_tpl_(ifail, niw, scaladj);
  if (ifail != 0) {
    ifail = 1;
    return;
  }
  s.svda_qorparset = 1;
  s.last_nregadjpar = niw;
  s.last_nlscaladj = scaladj;
}

}  // namespace kald
