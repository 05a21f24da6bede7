/*
 * Ties the estimation driver to the SVD-assist routines, which work on base parameters behind the
 * super parameters being estimated. At start the base data are loaded and the super parameters
 * defined; later iterations redefine them and may build the Jacobian by the chain rule from base
 * sensitivities. During the run a flag in the shared svd_parm_data records that base parameters
 * are due, and the finish acts on it. Apart from the temporary file helper, the public steps are
 * meant for runs where svda is 1, and several return at once otherwise.
 */
#include "svd_assist_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "kalddata.h"
#include "numbered_messages.h"
#include "super_derivatives.h"
#include "super_parameters.h"
#include "svd_assist_data.h"
#include "svd_assist_startup.h"

namespace kald {

namespace {

constexpr std::string_view temporary_base_jacobian = "p###.jco";

bool active() { return kalddata.svda == 1; }

// Any restart switch (/r, /j, /s, /d).
bool restarting() { return kalddata.restart >= 1 && kalddata.restart <= 4; }

// All definitions pass through here, and any failure becomes 1. The callers pass mode 0 to define,
// 2 on a restart and 1 at the end of the run; copy is an iteration-based number, or -1 when
// svda_mulbpa is not 1.
std::int32_t define(const DriverState& state, std::int32_t mode, std::int32_t copy) {
  std::int32_t ifail = 0;
  base_pardef_(ifail, kalddata.irec, mode, state.inverse_weight_count, copy, kalddata.svda_scaladj);
  return ifail == 0 ? 0 : 1;
}

// Failures of the chain rule: the storage message for a full compressed store, else its own.
std::int32_t chain_rule(std::int32_t source) {
  std::int32_t ifail = 0;
  base_supdercalc_(ifail, kalddata.svda_scaladj, source);
  if (ifail == 1) {
    stperr_(181, 0, "", 0, "", kalddata.cline.span());
    return 1;
  }
  return ifail == 0 ? 0 : 1;
}

}  // namespace

// The base data must be initialised before the first definition. The offsets are copied in
// between, since the definition on a restart can change them.
std::int32_t start_svd_assist(const DriverState& state) {
  KaldData& d = kalddata;
  if (!active()) return 0;
  std::int32_t ifail = 0;
  initialise_base_(ifail, d.svda_scaladj, 0, state.svda_boundscale);
  if (ifail != 0) return 1;
  // Taken before a restart brings back the moved offsets.
  KaldArray<double>& control_offset = svd_parm_data.control_offset;
  control_offset.deallocate();
  // At least one element is requested, so a case without parameters still gets an array.
  if (!control_offset.allocate(1, std::max(1, d.npar), 0.0)) {
    d.errmsg = allocation_failure_message;
    return 1;
  }
  for (std::int32_t j = 1; j <= d.npar; ++j) control_offset(j) = d.offset(j);
  svd_parm_data.tempbasejacfile = temporary_base_jacobian;
  if (restarting()) return define(state, 2, 0);
  if (define(state, 0, d.svda_mulbpa == 1 ? 0 : -1) != 0) return 1;
  // Pareto mode records the base values of every set, the first one included.
  if (d.kaldmode == 4) svd_parm_data.svda_save = 1;
  return 0;
}

// Returns true only when the outputs were filled in; each false leaves state.modval untouched,
// because the values are read into a separate array first.
bool initial_outputs_from_base_run(DriverState& state) {
  const KaldData& d = kalddata;
  const SvdParmData& s = svd_parm_data;
  if (d.noptmax == 0 || !active() || d.svda_supdercalc != 1) return false;
  // The file's rows fill the outputs only when the two cases agree on their number.
  if (s.bnxrow != d.nxrow || s.bnxrow < 1) return false;
  KaldArray<double> outputs;
  if (!outputs.allocate(1, s.bnxrow, 0.0)) return false;
  std::int32_t ifail = 0;
  get_base_refobs_(ifail, outputs);
  if (ifail != 0) return false;
  for (std::int32_t i = 1; i <= d.nxrow; ++i) state.modval(i) = outputs(i);
  std::fputs(" No need to run model - model results obtained from base KALD run.\n\n", stdout);
  std::fflush(stdout);
  return true;
}

// Iteration 1 keeps the definition made at start-up, and so does an iteration whose
// jacobian_available is 2. With svda_mulbpa at 1 the copy number is the count of completed
// iterations: iteration 3 passes 2.
std::int32_t redefine_super_parameters(const DriverState& state) {
  const std::int32_t n = state.iteration_number;
  if (!active() || n < 2 || state.jacobian_available == 2) return 0;
  return define(state, 0, kalddata.svda_mulbpa == 1 ? n - 1 : -1);
}

bool jacobian_from_base_sensitivities(const DriverState& state) {
  const KaldData& d = kalddata;
  if (!active()) return false;
  // The first iteration depends on svda_supdercalc alone; from the second on, jacfile decides.
  if (state.iteration_number == 1) return d.svda_supdercalc == 1;
  return d.jacfile != 0;
}

// Source 1 takes the sensitivities of the base run, source 2 those just processed in this run. In
// the second case the order is fixed: fresh temporary file, base derivatives, then the chain rule.
std::int32_t base_sensitivity_jacobian(const DriverState& state) {
  if (state.iteration_number == 1) {
    std::fputs("\n    Calculating Jacobian matrix from base parameter sensitivities.....\n",
               stdout);
    std::fflush(stdout);
    return chain_rule(1);
  }
  const std::string name(svd_parm_data.tempbasejacfile.trimmed());
  if (prepare_temporary_base_jacobian(name) != 0) return 1;
  std::int32_t ifail = 0;
  process_base_par_deriv_(ifail);
  if (ifail != 0) return 1;
  return chain_rule(2);
}

// Leaves an empty, newly created file under the given name, or sets the message and returns 1.
std::int32_t prepare_temporary_base_jacobian(std::string_view name) {
  const std::string file(name);
  const auto refuse = [&file] {
    kalddata.errmsg = "Cannot open temporary base Jacobian file " + file + " for writing.";
    return 1;
  };
  struct stat info {};
  // lstat looks at the name itself rather than a link's target, so links, directories and devices
  // are refused and only a regular file is removed. When lstat fails, for example because nothing
  // exists there, the creation below decides.
  if (::lstat(file.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || ::unlink(file.c_str()) != 0) return refuse();
  }
  // Exclusive creation fails if the name has reappeared since the removal, so an existing file is
  // never opened or truncated here.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return refuse();
  // A failed close also counts as a refusal.
  return ::close(fd) == 0 ? 0 : refuse();
}

// The flag is only ever raised here, so one good iteration keeps it set through later poor ones.
// Under regularisation, a measurement phi at or below phimaccept is enough even without an
// improvement.
void note_base_parameters_due(const DriverState& state, bool improved) {
  const KaldData& d = kalddata;
  if (!active()) return;
  SvdParmData& s = svd_parm_data;
  if (improved || d.kaldmode == 4) s.svda_save = 1;
  if (state.regularisation_active != 0 && state.current_phi_meas <= d.phimaccept) s.svda_save = 1;
}

// Writes the final base parameters if they are due, then prints the closing notes. Pareto mode
// skips the notes but not the write.
std::int32_t finish_svd_assist_run(const DriverState& state) {
  const KaldData& d = kalddata;
  const SvdParmData& s = svd_parm_data;
  if (s.svda_save == 1) {
    const std::int32_t n = state.iteration_number;
    // A run that ends at iteration 0 passes -1 even when svda_mulbpa is 1.
    if (define(state, 1, d.svda_mulbpa == 1 && n != 0 ? n : -1) != 0) return 1;
  }
  if (d.kaldmode == 4) return 0;
  const std::string stars = " " + std::string(78, '*');
  const std::string lines[] = {
      stars,
      " Note carefully:-",
      " When SVD-assist functionality is operative, the model cannot be run one last\n"
      " time with optimised parameters.",
      " Optimised base parameters are recorded in file " + std::string(s.baseparfile.trimmed()) +
          ".",
      " Use VASKIN with this file, together with base KALD control file, to build a\n"
      " new KALD control file with these optimised parameters.",
      " Then set NOPTMAX in this file to zero and run KALD.",
      stars};
  for (const std::string& line : lines) std::fputs(("\n" + line + "\n").c_str(), stdout);
  std::fflush(stdout);
  return 0;
}

// Without SVD-assist just these two arrays are released; otherwise the library routine does the
// clean-up.
void release_svd_assist() {
  if (active()) {
    svda_deallocate_();
    return;
  }
  svd_parm_data.bpargpnme.deallocate();
  svd_parm_data.senfactor.deallocate();
}

}  // namespace kald
