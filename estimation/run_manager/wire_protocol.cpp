#include "wire_protocol.h"

#include <algorithm>
#include <vector>

#include "build_variant.h"
#include "kalddata.h"
#include "run_manager.h"
#include "svd_assist_data.h"

namespace kald {

namespace {

// Makes `a` hold elements 1..n, keeping it when it already does.
template <typename T>
void hold(KaldArray<T>& a, std::int32_t n) {
  if (a.allocated() && a.lower() == 1 && a.size() == n) return;
  a.deallocate();
  if (!a.allocate(1, n)) qorfatal_(allocation_failure_message);
}

}  // namespace

std::string_view own_wire_version() { return is_mpi_build() ? mpi_wire_version : wire_version; }

void send_svd_block(std::int32_t node, std::int32_t npar) {
  SvdParmData& s = svd_parm_data;
  const std::int32_t bnpar = s.bnpar;
  qorputint_(node, s.bnstmp);
  qorputint_(node, s.last_nregadjpar);
  // A slave writes its super parameters with its own control file's offsets, not with the
  // master's moved ones, so it gets the reference values in that frame.
  if (s.svalue.size() < npar) qorfatal_("Invalid SVD-assist data.");
  std::vector<double> svalue(s.svalue.data(), s.svalue.data() + std::max(0, npar));
  const KaldData& d = kalddata;
  for (std::int32_t j = 1; j <= npar && s.control_offset.contains(j) && d.offset.contains(j); ++j)
    svalue[static_cast<std::size_t>(j - 1)] += s.control_offset(j) - d.offset(j);
  qorputdoubles_(node, svalue.data(), npar);
  if (bnpar > 0) {
    qorputdoubles_(node, s.sval.data(), bnpar);
    qorputints_(node, s.bitrans.data(), bnpar);
  }
  const std::int32_t rows = npar - s.last_nregadjpar;
  if (rows > 0) {
    for (std::int32_t j = 1; j <= s.bnstmp; ++j) qorputdoubles_(node, &s.tbx(1, j), rows);
  }
  if (s.last_nlscaladj != 0 && bnpar > 0) qorputdoubles_(node, s.sf.data(), bnpar);
}

void receive_svd_block(std::int32_t npar, std::int32_t& last_nregadjpar) {
  SvdParmData& s = svd_parm_data;
  const std::int32_t bnpar = s.bnpar;
  std::int32_t bnstmp = 0;
  qorgetint_(0, bnstmp);
  qorgetint_(0, last_nregadjpar);
  if (bnstmp < 0 || bnstmp > bnpar || last_nregadjpar < 0 || last_nregadjpar > npar) {
    qorfatal_("Invalid SVD-assist data from master.");
  }
  s.bnstmp = bnstmp;
  if (npar > 0) {
    hold(s.svalue, npar);
    qorgetdoubles_(0, s.svalue.data(), npar);
  }
  if (bnpar > 0) {
    hold(s.sval, bnpar);
    hold(s.bitrans, bnpar);
    qorgetdoubles_(0, s.sval.data(), bnpar);
    qorgetints_(0, s.bitrans.data(), bnpar);
  }
  const std::int32_t rows = npar - last_nregadjpar;
  if (!s.tbx.allocated() || s.tbx.rows() != rows || s.tbx.cols() < bnstmp) {
    s.tbx.deallocate();
    // Both factors are bounded by the slave's own counts; the product is formed in 64 bits.
    const std::int64_t cells = static_cast<std::int64_t>(rows) * bnstmp;
    if (cells > 2147483647 || !s.tbx.allocate(rows, bnstmp)) qorfatal_("Failed to allocate TBX.");
    s.ndim_tbx = rows;
  }
  if (rows > 0) {
    for (std::int32_t j = 1; j <= bnstmp; ++j) qorgetdoubles_(0, &s.tbx(1, j), rows);
  }
  if (s.last_nlscaladj != 0 && bnpar > 0) {
    hold(s.sf, bnpar);
    qorgetdoubles_(0, s.sf.data(), bnpar);
  }
}

}  // namespace kald
