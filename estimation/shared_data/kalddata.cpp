/*
 * Holds the one shared data object and two ways of clearing it. The first releases the arrays but
 * leaves scalars and texts as they stand; the second assigns a newly built object, so those return
 * to their initial values too. After either, the arrays can be allocated again, which they refuse
 * while still allocated.
 */
#include "kalddata.h"

namespace kald {

KaldData kalddata;

void kald_data_deallocate_(std::int32_t& ifail) {
  KaldData& d = kalddata;
  // Both bounds are needed: numcov is 0 when covar has its minimum single entry, and the upper
  // limit keeps the index inside the array.
  if (d.covar.allocated()) {
    for (int i = 1; i <= d.numcov && i <= d.covar.upper(); ++i) d.covar(i).values.deallocate();
  }
  // Releasing an array that was never allocated does nothing harmful, so this also works after a
  // read that stopped halfway.
  d.phiabandon.deallocate();
  d.pargnme.deallocate();
  d.inctyp.deallocate();
  d.derinc.deallocate();
  d.derinclb.deallocate();
  d.forcen.deallocate();
  d.derincmul.deallocate();
  d.dermthd.deallocate();
  d.splitthresh.deallocate();
  d.splitreldiff.deallocate();
  d.splitaction.deallocate();
  d.apar.deallocate();
  d.itrans.deallocate();
  d.parchglim.deallocate();
  d.pval.deallocate();
  d.parlbnd.deallocate();
  d.parubnd.deallocate();
  d.ipargp.deallocate();
  d.scale.deallocate();
  d.offset.deallocate();
  d.dercom.deallocate();
  d.pval_o.deallocate();
  d.ipar2ies.deallocate();
  d.ies2ipar.deallocate();
  d.iestrans.deallocate();
  d.obgnme.deallocate();
  d.covind.deallocate();
  d.gtarg.deallocate();
  d.covgp.deallocate();
  d.nobscov.deallocate();
  d.covar.deallocate();
  d.aobs.deallocate();
  d.oval.deallocate();
  d.owght.deallocate();
  d.nobgnm.deallocate();
  d.modval_o.deallocate();
  d.iobs_report.deallocate();
  d.ixpr.deallocate();
  d.ixpc.deallocate();
  d.xpval.deallocate();
  d.ixp_first.deallocate();
  d.ixp_right.deallocate();
  d.pi_par.deallocate();
  d.x.deallocate();
  d.xc.deallocate();
  d.ixc.deallocate();
  d.comlin.deallocate();
  d.tempfle.deallocate();
  d.infle.deallocate();
  d.insfle.deallocate();
  d.outfle.deallocate();
  d.di_par.deallocate();
  d.di_obs.deallocate();
  d.di_ies.deallocate();
  d.di_parent.deallocate();
  ifail = 0;
}

void kald_data_reset() { kalddata = KaldData{}; }

}  // namespace kald
