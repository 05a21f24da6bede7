/*
 * Saves and restores the Jacobian with the iteration, mode flags, model calls and weight factor
 * that belong to it, through the single unit `irsj`. Nothing in the file tells which storage form
 * was used: reader and writer both choose it from `maxcompdim` and `compress_easy`, so these
 * settings must agree between the runs. The simple compressed form is handed to the element
 * routines of jacobian_file.cpp, the other two are handled here.
 */
#include "jacobian_restart_file.h"

#include <algorithm>
#include <string>

#include "binary_stream.h"
#include "case_name.h"
#include "file_opening.h"
#include "jacobian_file.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "numbered_messages.h"
#include "unit_table.h"

namespace kald {

namespace {

// Closes the unit before reporting, so callers can return its result directly.
std::int32_t unreadable(const std::string& name) {
  (void)kald_units().close(kalddata.irsj);
  flenme() = name;
  stperr_(129, 1, name, 0, "", kalddata.cline.span());
  return 1;
}

// After a 0 the unit is open, and closing it is the caller's duty.
std::int32_t open_for_reading(const std::string& name) {
  flenme() = name;
  if (kald_units().open(kalddata.irsj, name, FileAction::read, FileForm::stream) == 0) return 0;
  stperr_(131, 1, name, 0, "", kalddata.cline.span());
  return 1;
}

void write_jacobian(BinaryWriter& out) {
  const KaldData& d = kalddata;
  if (d.maxcompdim <= 1) {
    // Full storage is saved as row, column and value, unlike the single index of the matrix file.
    // Elements outside the allocated store are left out of both the count and the records.
    std::int32_t c = 0;
    for (std::int32_t j = 1; j <= d.nespar; ++j)
      for (std::int32_t i = 1; i <= d.nxrow; ++i)
        if (d.x.contains(i, j) && d.x(i, j) != 0.0) ++c;
    out.int32(c);
    for (std::int32_t j = 1; j <= d.nespar; ++j)
      for (std::int32_t i = 1; i <= d.nxrow; ++i)
        if (d.x.contains(i, j) && d.x(i, j) != 0.0) out.int32(i).int32(j).real(d.x(i, j));
    return;
  }
  out.int32(d.ncompdim);
  for (std::int32_t k = 1; k <= d.ncompdim; ++k) {
    if (!d.ixc.contains(k) || !d.xc.contains(k)) return;
    out.int32(d.ixc(k)).real(d.xc(k));
  }
}

// The Jacobian part of the file into the store: 0, 129 for damage, or -1 with message 181.
std::int32_t read_jacobian(BinaryReader& in) {
  KaldData& d = kalddata;
  if (d.maxcompdim <= 1) {
    std::int32_t c = 0;
    in.int32(c);
    // Clamping stops two negative dimensions from giving a positive limit, as -2 * -3 = 6 would.
    const std::int64_t most = std::int64_t{std::max(0, d.nxrow)} * std::max(0, d.nespar);
    if (in.failed() || c < 0 || c > most) return 129;
    for (std::int32_t j = 1; j <= d.nespar; ++j)
      for (std::int32_t i = 1; i <= d.nxrow; ++i)
        if (d.x.contains(i, j)) d.x(i, j) = 0.0;
    for (std::int32_t k = 0; k < c; ++k) {
      std::int32_t i = 0;
      std::int32_t j = 0;
      double value = 0.0;
      in.int32(i).int32(j).real(value);
      if (in.failed() || i < 1 || i > d.nxrow || j < 1 || j > d.nespar || !d.x.contains(i, j))
        return 129;
      d.x(i, j) = value;
    }
    return 0;
  }
  std::int32_t ncompdim = 0;
  in.int32(ncompdim);
  if (in.failed()) return 129;
  // Some room is kept free at the end of the store: with maxcompdim 100, a count of 96 passes and
  // 97 is refused. The separate -1 tells the caller that the message is already out.
  if (ncompdim >= d.maxcompdim - 3) {
    stperr_(181, 0, "", 0, "", d.cline.span());
    return -1;
  }
  if (ncompdim < 0 || ncompdim > d.xc.size() || ncompdim > d.ixc.size()) return 129;
  const std::int64_t last = std::int64_t{d.nxrow} * d.nespar;
  for (std::int32_t k = 1; k <= ncompdim; ++k) {
    std::int32_t index = 0;
    double value = 0.0;
    in.int32(index).real(value);
    if (in.failed() || index < 1 || index > last) return 129;
    d.ixc(k) = index;
    d.xc(k) = value;
  }
  // Set after the last pair was read, so a damaged file does not change the element count.
  d.ncompdim = ncompdim;
  return 0;
}

}  // namespace

std::int32_t write_jacobian_restart_file(const DriverState& state, double weight_factor) {
  const KaldData& d = kalddata;
  const std::string name = case_file(".jac");
  int flag = 0;
  ffopen_(flag, -d.irsj, "w", name, 6, kalddata.cline.span());
  if (flag != 0) return 2;
  UnitTable& units = kald_units();
  BinaryWriter out(units, d.irsj);
  out.int32(state.iteration_number)
      .int32(d.kaldmode == 2 ? 1 : 0)
      .int32(d.kaldmode == 3 ? 1 : 0)
      .int32(modcal[1]);
  if (d.maxcompdim > 1 && d.compress_easy != 0) {
    write_jacob_elems_(d.irsj);  // reports its own failure
  } else {
    write_jacobian(out);
  }
  out.real(weight_factor);
  // The write state is taken before the close, and the close is tried first below, so the unit is
  // released even when a write failed.
  const bool ok = !out.failed();
  if (units.close(d.irsj) != 0 || !ok) {
    flenme() = name;
    stperr_(10, 1, name, 0, "", kalddata.cline.span());
    return 2;
  }
  return 0;
}

// Reads the leading integer and closes again; the Jacobian store stays untouched.
std::int32_t read_jacobian_file_iteration(std::int32_t& iteration) {
  const std::string name = case_file(".jac");
  if (open_for_reading(name) != 0) return 1;
  BinaryReader in(kald_units(), kalddata.irsj);
  in.int32(iteration);
  if (in.failed()) return unreadable(name);
  (void)kald_units().close(kalddata.irsj);
  return 0;
}

std::int32_t read_jacobian_restart_file(DriverState& state, double& weight_factor,
                                        bool take_counters) {
  KaldData& d = kalddata;
  const std::string name = case_file(".jac");
  if (open_for_reading(name) != 0) return 1;
  BinaryReader in(kald_units(), d.irsj);
  // The order is iteration, predictive flag, regularisation flag, model calls, as written above.
  std::int32_t header[4] = {0, 0, 0, 0};
  for (std::int32_t& v : header) in.int32(v);
  if (in.failed()) return unreadable(name);
  const std::int32_t prediction = d.kaldmode == 2 ? 1 : 0;
  const std::int32_t regularisation = d.kaldmode == 3 ? 1 : 0;
  std::int32_t message = 0;
  // A stored flag of 1 in a run without that mode gives 138, the reverse 139. The regularisation
  // flag is compared if this one agreed. Both tests come before the store is touched, so a
  // mismatch leaves the present Jacobian intact.
  if (header[1] != prediction) message = header[1] != 0 ? 138 : 139;
  if (message == 0 && header[2] != regularisation) message = header[2] != 0 ? 148 : 149;
  if (message != 0) {
    (void)kald_units().close(d.irsj);
    stperr_(message, 0, "", 0, "", d.cline.span());
    return 1;
  }
  if (take_counters && state.jacobian_restart == 2 && header[0] != state.iteration_number)
    return unreadable(name);
  if (d.maxcompdim > 1 && d.compress_easy != 0) {
    int flag = 0;
    read_jacob_elems_(flag, d.irsj);
    if (flag != 0) {
      (void)kald_units().close(d.irsj);
      return 1;
    }
  } else if (const std::int32_t m = read_jacobian(in); m != 0) {
    if (m == 129) return unreadable(name);
    (void)kald_units().close(d.irsj);
    return 1;
  }
  // The factor goes to a local first, so a file cut short here changes neither the caller's weight
  // factor nor the model count. It is read even without `take_counters`, which shows that the file
  // is complete.
  double factor = 0.0;
  in.real(factor);
  if (in.failed()) return unreadable(name);
  (void)kald_units().close(d.irsj);
  if (take_counters) {
    modcal[1] = header[3];
    weight_factor = factor;
  }
  return 0;
}

}  // namespace kald
