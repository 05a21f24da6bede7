#include "file_closing.h"

#include "kalddata.h"
#include "unit_table.h"

namespace kald {

void kald_files_close_() {
  const KaldData& d = kalddata;
  const std::int32_t units[] = {d.j_pe, d.j_ss, d.irec, d.isdu, d.isda, d.idfl, d.inst,
                                d.immf, d.istp, d.imif, d.irsf, d.ipfl, d.isns, d.ignf,
                                d.isdf, d.ilsq, d.icnd, d.ipcm, d.irmr, d.irmf, d.ijrf,
                                d.iptf, d.irec, d.ippd, d.ipod, d.irrf};
  UnitTable& table = kald_units();
  for (const std::int32_t unit : units) {
    if (table.is_open(unit)) (void)table.close(unit);
  }
}

}  // namespace kald
