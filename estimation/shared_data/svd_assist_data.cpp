#include "svd_assist_data.h"

namespace kald {

SvdParmData svd_parm_data;

void svda_deallocate_() {
  SvdParmData& s = svd_parm_data;
  s.bapar.deallocate();
  s.bitrans.deallocate();
  s.bpval.deallocate();
  s.sval.deallocate();
  s.blbound.deallocate();
  s.bubound.deallocate();
  s.bscale.deallocate();
  s.boffset.deallocate();
  s.sf.deallocate();
  s.bipargp.deallocate();
  s.bpargpnme.deallocate();
  s.senfactor.deallocate();
  s.bgtrans.deallocate();
  s.avsen.deallocate();
  s.imem.deallocate();
  s.bobgnme.deallocate();
  s.useobsgp.deallocate();
  s.bowght.deallocate();
  s.btpfle.deallocate();
  s.binfle.deallocate();
  s.rowindex.deallocate();
  s.colindex.deallocate();
  s.jindex.deallocate();
  s.svalue.deallocate();
  s.control_offset.deallocate();
  s.tbx.deallocate();
  s.sss.deallocate();
  s.work.deallocate();
  s.xtx.deallocate();
  s.uu.deallocate();
  s.vv.deallocate();
  s.ww.deallocate();
  s.xx.deallocate();
  s.bb.deallocate();
  s.eigmat.deallocate();
  s.eigmat1.deallocate();
  s.rr.deallocate();
}

}  // namespace kald
