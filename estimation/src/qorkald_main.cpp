// First entry of the estimation program: reads the control file up to the parameter groups header
// and says plainly that it stops there.

#include <cstdio>
#include <string>

#include "build_variant.h"
#include "control_file_reader.h"
#include "kalddata.h"

int main(int argc, char** argv) {
  kald::set_build_variant(kald::BuildVariant::serial);
  if (argc < 2) {
    std::fputs("qorkald: no control file given; usage: qorkald case.kld\n", stderr);
    return 1;
  }
  std::int32_t ifail = 0;
  kald::read_kald_data_(ifail, 0, 0, 0, argv[1]);
  if (ifail != 0) {
    std::printf(" %s\n", kald::kalddata.errmsg.str().c_str());
    if (!kald::kalddata.errmsg_add.blank()) {
      std::printf(" %s\n", kald::kalddata.errmsg_add.str().c_str());
    }
  } else {
    std::printf(
        " Control data of KALD control file %s read; the later sections and the estimation are "
        "not yet available.\n",
        argv[1]);
  }
  std::int32_t unused = 0;
  kald::kald_data_deallocate_(unused);
  return 1;
}
