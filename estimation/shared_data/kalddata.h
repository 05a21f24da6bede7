#pragma once

#include <cstdint>
#include <string_view>

#include "fixed_text.h"
#include "kald_array.h"

// The one shared data area of the estimation programs. Every routine reaches it by name
// (`kalddata.npar`, `kalddata.errmsg`, ...); the control-file reader fills it and allocates its
// arrays, `kald_data_deallocate_` releases them. Scalars hold their initial values from program
// start; arrays are not allocated until the reader (or the estimation driver) allocates them.

namespace kald {

// A setting that the control file did not supply.
inline constexpr double not_supplied = -1.1e100;
// Unset entries of `absparmax` and `gtarg`: the single-precision -1.1e35.
inline constexpr double unset_limit = static_cast<double>(-1.1e35f);
inline constexpr double huge_double = 1.7976931348623157e308;
inline constexpr std::int32_t huge_int = 2147483647;

using Text3 = FixedText<3>;
using Text5 = FixedText<5>;
using Text10 = FixedText<10>;
using Text11 = FixedText<11>;
using Text12 = FixedText<12>;
using Text20 = FixedText<20>;
using Text100 = FixedText<100>;
using Text200 = FixedText<200>;
using Text256 = FixedText<256>;
using Text1500 = FixedText<1500>;
using Text2000 = FixedText<2000>;

// One square matrix of doubles with its order (one per observation covariance matrix).
struct Square_dmatrix {
  std::int32_t order = 0;
  KaldMatrix<double> values;
};

struct KaldData {
  // Case sizes and counts.
  std::int32_t npar = 0;
  std::int32_t nobs = 0;
  std::int32_t npargp = 0;
  std::int32_t nprior = 0;
  std::int32_t nobsgp = 0;
  std::int32_t nxrow = 0;
  std::int32_t nespar = 0;
  std::int32_t ntplfle = 0;
  std::int32_t ninsfle = 0;
  std::int32_t numcom = 1;
  std::int32_t numcov = 0;
  std::int32_t nparsec = 0;
  std::int32_t nparfile = 0;
  std::int32_t nequation = 0;
  std::int32_t xdim1 = 0;
  std::int32_t xdim2 = 0;
  std::int32_t maxcompdim = 1;
  std::int32_t ixc_dim = 0;
  std::int32_t ncompdim = 0;
  std::int32_t istart_c = 0;
  std::int32_t ifound_c = 0;
  std::int32_t npr_nonzero = 0;
  std::int32_t nobs_report = 0;
  std::int32_t pr_index = 0;

  // Run mode and command-line switches.
  std::int32_t kaldmode = huge_int;
  std::int32_t rstfle = 1;
  std::int32_t restart = 0;
  std::int32_t p1start = 0;
  std::int32_t svstart = 0;
  std::int32_t parsaveobs = 0;
  std::int32_t jacupdate_retain = 0;
  std::int32_t caller = 0;
  std::int32_t ms_status = 0;

  // Control settings.
  std::int32_t precis = 0;
  std::int32_t nopnt = 0;
  std::int32_t jacfile = 0;
  std::int32_t binjacfile = 0;
  std::int32_t messfile = 0;
  std::int32_t irefobs = 0;
  std::int32_t irefobs_pause = 0;
  std::int32_t orr_not_first = 0;
  double rlambda1 = 10.0;
  double rlamfac = 2.0;
  std::int32_t rlamfac_adjust = 0;
  double rlamfacexp = 10.0;
  double phiratsuf = 0.3;
  double phiredlam = 0.03;
  std::int32_t numlam = 10;
  std::int32_t jacupdate = 0;
  std::int32_t lamforgive = 0;
  std::int32_t derforgive = 0;
  double run_slow_fac_1 = not_supplied;
  double run_abandon_fac = 0.0;
  double win_mrun_hours = -1.0;
  std::int32_t uptestlim = -1;
  std::int32_t uptestmin = -1;
  double relparmax = 5.0;
  double facparmax = 5.0;
  double facorig = 0.01;
  KaldFixedArray<double, 10> absparmax{unset_limit};
  std::int32_t iboundstick = 0;
  std::int32_t upvecbend = 0;
  std::int32_t iboundscale = 0;
  double phiredswh = 0.1;
  std::int32_t noptswitch = 0;
  double splitswh = 0.0;
  Text5 doaui{"noaui"};
  Text10 dosenreuse{"nosenreuse"};
  double jcowarnthresh = 0.0;
  double jcozerothresh = 0.0;
  double zerosenval = -1e200;
  std::int32_t izerosenval = 0;
  double derzerolim = 0.0;
  double hardstophours = not_supplied;
  double softstophours = not_supplied;
  std::int32_t noptmax = 40;
  std::int32_t ifinstopflag = 0;
  double phiredstp = 0.001;
  std::int32_t nphistp = 4;
  std::int32_t nphinored = 4;
  double relparstp = 0.001;
  std::int32_t nrelpar = 4;
  double phistopthresh = not_supplied;
  std::int32_t lastrun = 1;
  KaldArray<double> phiabandon;  // 0:max(1,noptmax)
  std::int32_t icov = 1;
  std::int32_t icor = 1;
  std::int32_t ieig = 1;
  std::int32_t ires = -9999;
  std::int32_t ijco = 0;
  std::int32_t irei = 0;
  std::int32_t jcosave = 1;
  std::int32_t verboserec = 1;
  std::int32_t parsaveitn = 0;
  std::int32_t parsaverun = 0;
  std::int32_t write_rrf = 0;
  Text256 fileparfile;
  std::int32_t senflag = 0;
  std::int32_t has_simul_section = 0;
  std::int32_t has_rsi_section = 0;
  std::int32_t has_random_section = 0;
  Text11 runrepeat{"runrepeat"};
  std::int32_t maxreclnum = 1000;
  std::int32_t packetsize = 0;
  std::int32_t parfile_start = 0;
  std::int32_t parfile_end = 0;
  Text256 parfilebase;
  Text256 run_results_file;
  Text200 rrffirstfile;
  Text200 jcofirstfile;
  Text200 reference_text;
  std::int32_t jup_par_files = 0;
  // Only the MPI build's entry sets it: "a" or "b", the form of the run results file.
  FixedText<1> run_results_ab;

  // Parameter groups (npargp).
  KaldArray<Text12> pargnme;
  KaldArray<std::int32_t> inctyp;
  KaldArray<double> derinc;
  KaldArray<double> derinclb;
  KaldArray<std::int32_t> forcen;
  KaldArray<double> derincmul;
  KaldArray<std::int32_t> dermthd;
  KaldArray<double> splitthresh;
  KaldArray<double> splitreldiff;
  KaldArray<std::int32_t> splitaction;

  // Parameters (npar).
  KaldArray<Text12> apar;
  KaldArray<std::int32_t> itrans;
  KaldArray<std::int32_t> parchglim;
  KaldArray<double> pval;
  KaldArray<double> parlbnd;
  KaldArray<double> parubnd;
  KaldArray<std::int32_t> ipargp;
  KaldArray<double> scale;
  KaldArray<double> offset;
  KaldArray<std::int32_t> dercom;
  KaldArray<double> pval_o;
  KaldArray<std::int32_t> ipar2ies;
  KaldArray<std::int32_t> ies2ipar;
  KaldArray<std::int32_t> iestrans;

  // Observation groups (nobsgp) and covariance matrices (max(1,numcov)).
  KaldArray<Text12> obgnme;
  KaldArray<std::int32_t> covind;  // logical: 1 true, 0 false
  KaldArray<double> gtarg;
  KaldArray<std::int32_t> covgp;
  KaldArray<std::int32_t> nobscov;
  KaldArray<Square_dmatrix> covar;

  // Observations and prior information (nxrow).
  KaldArray<Text20> aobs;
  KaldArray<double> oval;
  KaldArray<double> owght;
  KaldArray<std::int32_t> nobgnm;
  KaldArray<double> modval_o;
  KaldArray<std::int32_t> iobs_report;
  KaldArray<std::int32_t> ixpr;
  KaldArray<std::int32_t> ixpc;
  KaldArray<double> xpval;
  KaldArray<std::int32_t> ixp_first;
  KaldArray<std::int32_t> ixp_right;
  KaldArray<std::int32_t> pi_par;

  // Jacobian: full (xdim1 x xdim2) and compressed (maxcompdim).
  KaldMatrix<double> x;
  KaldArray<double> xc;
  KaldArray<std::int32_t> ixc;
  std::int32_t compress_easy = 0;

  // Command lines and model interface files.
  KaldArray<Text200> comlin;
  KaldArray<Text200> tempfle;
  KaldArray<Text200> infle;
  KaldArray<Text200> insfle;
  KaldArray<Text200> outfle;
  Text200 comjac;
  Text200 extderfle;
  std::int32_t extjac_call = 0;

  // Derivatives interface file.
  Text200 di_derfile;
  std::int32_t di_nskip = 0;
  std::int32_t di_ndep = 0;
  std::int32_t di_npar = 0;
  Text10 di_orientation;
  Text100 di_derformat;
  KaldArray<std::int32_t> di_par;
  KaldArray<std::int32_t> di_obs;
  KaldArray<std::int32_t> di_ies;
  KaldArray<std::int32_t> di_parent;

  // Singular value decomposition.
  std::int32_t svdmode = 0;
  std::int32_t maxsing = huge_int;
  double eigthresh = 1e-7;
  std::int32_t eigwrite = 0;

  // LSQR.
  std::int32_t lsqrmode = 0;
  double lsqr_atol = 0.0;
  double lsqr_btol = 0.0;
  double lsqr_conlim = 0.0;
  std::int32_t lsqr_itnlim = 0;
  std::int32_t lsqrwrite = 0;

  // SVD-assist.
  std::int32_t svda = 0;
  Text200 basekaldfile;
  Text200 basejacfile;
  std::int32_t svda_mulbpa = 0;
  std::int32_t svda_scaladj = 0;
  std::int32_t svda_extsuper = 0;
  std::int32_t svda_supdercalc = 0;
  std::int32_t svda_par_excl = 0;

  // Sensitivity re-use.
  double senrelthresh = static_cast<double>(0.15f);
  std::int32_t senmaxreuse = -999;
  std::int32_t senallcalcint = 3;
  double senpredweight = -1e35;
  Text3 senpiexclude{"yes"};

  // Automatic user intervention.
  std::int32_t maxaui = huge_int;
  std::int32_t auistartopt = 1;
  double noauiphirat = 0.9;
  std::int32_t auirestitn = 0;
  double auisensrat = 5.0;
  std::int32_t auiholdmaxchg = 0;
  std::int32_t auinumfree = 3;
  double auiphiratsuf = 0.8;
  double auiphirataccept = 0.99;
  std::int32_t nauinoaccept = huge_int;
  std::int32_t auisect = 0;

  // Predictive analysis.
  std::int32_t npredmaxmin = huge_int;
  double pd0 = huge_double;
  double pd1 = huge_double;
  double pd2 = huge_double;
  double abspredlam = 0.0;
  double relpredlam = 0.005;
  double initschfac = 1.0;
  double mulschfac = 2.0;
  std::int32_t nsearch = 8;
  double abspredswh = 0.0;
  double relpredswh = 0.05;
  std::int32_t nprednored = 4;
  double abspredstp = 0.0;
  double relpredstp = 0.005;
  std::int32_t npredstp = 4;
  std::int32_t prednoise = 0;

  // Regularisation.
  double phimlim = huge_double;
  double phimaccept = huge_double;
  double fracphim = -1e30;
  std::int32_t memsave = -1;
  std::int32_t conjgrad = 0;
  std::int32_t linreg = 0;
  std::int32_t regcontinue = 0;
  double wfinit = 1.0;
  double wfmin = 1e-10;
  double wfmax = 1e10;
  double wffac = 1.3;
  double wftol = 0.01;
  std::int32_t iregadj = 1;
  std::int32_t noptregadj = 1;
  double regweightrat = 100.0;
  double regsingthresh = static_cast<double>(1e-4f);
  double reg2measrat = 0.0;

  // Pareto.
  std::int32_t par_nobgnm = 0;
  double par_wtfac_start = 0.0;
  double par_wtfac_fin = 0.0;
  std::int32_t num_wtfac_inc = 0;
  std::int32_t num_iter_start = 0;
  std::int32_t num_iter_gen = 0;
  std::int32_t num_iter_fin = 0;
  std::int32_t alt_term = 0;
  std::int32_t nobs_term = 0;
  std::int32_t n_above_below = 0;
  double obs_thresh = 0.0;
  std::int32_t num_iter_thresh = 0;

  // Files and buffers.
  Text200 ctlfile;
  Text200 parregfile{"kald####.dap"};
  Text200 obsregfile{"kald####.dao"};
  Text200 j_outnam;
  Text2000 cline;
  Text1500 errmsg;
  Text1500 errmsg_add;

  // Fixed unit numbers of the program's files.
  std::int32_t irec = 90;
  std::int32_t istp = 39;
  std::int32_t immf = 36;
  std::int32_t imif = 40;
  std::int32_t inst = 35;
  std::int32_t ipfl = 51;
  std::int32_t ignf = 53;
  std::int32_t idfl = 31;
  std::int32_t irmf = 81;
  std::int32_t irmr = 80;
  std::int32_t ippp = 11;
  std::int32_t ippo = 12;
  std::int32_t isdu = 10;
  std::int32_t isda = 14;
  std::int32_t isdf = 75;
  std::int32_t ilsq = 75;
  std::int32_t icnd = 75;
  std::int32_t isns = 52;
  std::int32_t irsf = 50;
  std::int32_t irsj = 54;
  std::int32_t irrf = 97;
  std::int32_t ijrf = 82;
  std::int32_t ipcm = 79;
  std::int32_t iptf = 96;
  std::int32_t ippd = 83;
  std::int32_t ipod = 84;
  std::int32_t j_unit = 91;
  std::int32_t j_pe = 92;
  std::int32_t j_ss = 93;
};

extern KaldData kalddata;

// Releases every allocated array of `kalddata` (the matrices of `covar` first); never fails.
void kald_data_deallocate_(std::int32_t& ifail);

// Puts `kalddata` back to its program-start state (tests read several control files in one
// process).
void kald_data_reset();

// The message of an array that cannot be allocated (or is found already allocated).
inline constexpr std::string_view allocation_failure_message =
    "Cannot allocate sufficient memory to continue execution.";

// Allocation with the reader's failure text: false, with `errmsg` set, when the array cannot be
// allocated or is already allocated.
template <typename T>
bool kald_allocate(KaldArray<T>& array, int lower, int upper, const T& fill = T{}) {
  if (array.allocate(lower, upper, fill)) return true;
  kalddata.errmsg = allocation_failure_message;
  return false;
}
template <typename T>
bool kald_allocate(KaldMatrix<T>& matrix, int rows, int cols, const T& fill = T{}) {
  if (matrix.allocate(rows, cols, fill)) return true;
  kalddata.errmsg = allocation_failure_message;
  return false;
}

}  // namespace kald
