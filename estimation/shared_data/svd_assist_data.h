// The data area of SVD-assisted estimation: the base case behind the super parameters, the
// weighted base Jacobian and the current super-parameter definition. The start-up fills it, the
// definition routine renews it, the run manager sends parts of it to the slaves.
#pragma once

#include <cstdint>

#include "kald_array.h"
#include "kalddata.h"

namespace kald {

struct SvdParmData {
  // Counts and switches of the base case.
  std::int32_t bkaldmode = 0;
  std::int32_t bnpar = 0;
  std::int32_t bnobs = 0;
  std::int32_t bnpargp = 0;
  std::int32_t bnprior = 0;
  std::int32_t bnobsgp = 0;
  std::int32_t bnxrow = 0;
  std::int32_t bntpfle = 0;
  std::int32_t bnespar = 0;
  std::int32_t bnstmp = 0;
  std::int32_t nuseobs = 0;
  std::int32_t biboundscale = 0;
  std::int32_t icprior = 0;
  std::int32_t include_prior = 0;
  std::int32_t bnpriorcount = 0;
  std::int32_t super_npar = 0;
  std::int32_t param_count = 0;
  std::int32_t ndim_tbx = 0;
  std::int32_t base_call = 0;
  std::int32_t newbaseder = 0;
  std::int32_t svda_save = 1;
  std::int32_t svda_qorparset = 0;
  std::int32_t last_nregadjpar = 0;
  std::int32_t last_nlscaladj = 0;
  std::int32_t qrfailflag = 0;
  std::int32_t blwork = 0;
  std::int32_t ldtbx = 0;
  std::int32_t lenrw = 1;
  std::int32_t leniw = 1;

  // Arguments and outputs of LSQR.
  std::int32_t iiw = 0;
  double rrw = 0.0;
  double se = 0.0;
  double anorm = 0.0;
  double acond = 0.0;
  double rnorm = 0.0;
  double arnorm = 0.0;
  double xnorm = 0.0;
  std::int32_t iistop = 0;
  std::int32_t iitn = 0;

  // Singular vectors that the decomposition does not return separately.
  double u = 0.0;
  double vt = 0.0;

  Text200 baseparfile;
  Text200 tempbasejacfile{"k###.jco"};

  // Base parameters (bnpar).
  KaldArray<Text12> bapar;
  KaldArray<std::int32_t> bitrans;
  KaldArray<double> bpval;
  KaldArray<double> sval;
  KaldArray<double> blbound;
  KaldArray<double> bubound;
  KaldArray<double> bscale;
  KaldArray<double> boffset;
  KaldArray<double> sf;
  KaldArray<std::int32_t> bipargp;

  // Base parameter groups (bnpargp); the last three only during scale adjustment.
  KaldArray<Text12> bpargpnme;
  KaldArray<double> senfactor;
  KaldArray<std::int32_t> bgtrans;
  KaldArray<double> avsen;
  KaldArray<std::int32_t> imem;

  // Base observation groups (bnobsgp, start-up only) and rows.
  KaldArray<Text12> bobgnme;
  KaldArray<std::int32_t> useobsgp;
  KaldArray<double> bowght;          // bnxrow
  KaldArray<Text200> btpfle;         // bntpfle
  KaldArray<Text200> binfle;         // bntpfle
  KaldArray<std::int32_t> rowindex;  // bnxrow (bnobs when icprior = 1)
  KaldArray<std::int32_t> colindex;  // bnespar
  KaldArray<std::int32_t> jindex;

  // Super parameters and the definition.
  KaldArray<double> svalue;  // npar of the super case
  // The super parameters' offsets as the control file gives them, which the slaves keep while
  // the master's move with the definitions (npar; master only).
  KaldArray<double> control_offset;
  KaldMatrix<double> tbx;    // ldtbx x bnespar
  KaldArray<double> sss;
  KaldArray<double> work;
  KaldMatrix<double> xtx;  // bnstmp x bnstmp
  KaldArray<double> uu;
  KaldArray<double> vv;
  KaldArray<double> ww;
  KaldArray<double> xx;
  KaldArray<double> bb;        // nuseobs
  KaldMatrix<double> eigmat;   // bnespar x npar
  KaldMatrix<double> eigmat1;  // bnespar x npar
  KaldArray<double> rr;        // npar + npar*npar/2
};

extern SvdParmData svd_parm_data;

// Releases every allocated array of `svd_parm_data`; safe at any time and more than once.
void svda_deallocate_();

}  // namespace kald
