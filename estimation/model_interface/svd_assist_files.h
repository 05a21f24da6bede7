// Files that carry SVD-assist data out of the program: the template "veltra.tpl" through which
// super parameter values become base parameter values, the base parameter value files (".bpa")
// and the resolution data file (".rsd").
#pragma once

#include <cstdint>
#include <span>

namespace kald {

// Writes "veltra.tpl" from `svd_parm_data` and the super case's parameters; `niw` inverse-weight
// parameters are left out, `scaladj` not 0 adds the scale factor section. ifail 1 with the
// message in `kalddata.errmsg` when the file cannot be written (also when the definition does
// not hold the nsup x bnstmp coefficients that the file needs).
void write_veltra_tpl_(std::int32_t& ifail, std::int32_t niw, std::int32_t scaladj);

// Writes the base parameter value file `baseparfile` (not in Pareto mode) and, for irun >= 0,
// its copy numbered irun; in Pareto mode with irun != 0 the base values are also appended as one
// record to the Pareto parameter data file open on `kalddata.ippd`.
void bprmsav_(std::int32_t& ifail, std::int32_t irun);

// The driver's values in the resolution data file, in file order.
struct ResolutionData {
  std::int32_t nespar = 0;
  std::int32_t nxrow = 0;
  std::int32_t nobsgp = 0;
  std::int32_t observation_count_1 = 0;
  std::int32_t observation_count_2 = 0;
  std::int32_t regularisation = 0;
  std::int32_t svdmode = 0;
  std::int32_t svda = 0;
  std::int32_t lsqrmode = 0;
  std::int32_t numlam = 0;
  double rlambda1 = 0.0;
  double lambda = 0.0;
  double lambda_state_real = 0.0;
  std::int32_t lambda_state_int = 0;
  std::int32_t iteration_state = 0;
  double regularisation_state_1 = 0.0;
  double regularisation_state_2 = 0.0;
  std::span<const double> owght;              // nxrow
  std::span<const std::int32_t> nobgnm;       // nxrow
  std::span<const std::int32_t> group_flags;  // nobsgp
};

// Writes case + ".rsd" as a byte stream on `iunit`; the SVD-assist items follow when `svda` is
// on. ifail 1 when the file cannot be opened (the open message), 2 when a write fails ("Cannot
// write to unformatted file ..." in `message`).
void resdat_(std::int32_t& ifail, std::int32_t iunit, const ResolutionData& items,
             std::span<char> cline, std::span<char> message);

}  // namespace kald
