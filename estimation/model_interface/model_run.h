// One model run in the estimation process itself: input files, the model command, the stop
// file and the reading of the model outputs.
#pragma once

#include <cstdint>
#include <string_view>

#include "instruction_reader.h"
#include "kald_array.h"
#include "template_writer.h"

namespace kald {

// The test that spares a derivative run whose increment vanished in the template fields.
struct model_skip_test {
  int index = -1000;  // parameter whose increment is tested; -1000 for no test, <= 0 all
  const KaldArray<double>* reference = nullptr;
  int method = 0;  // 2: the second reference value also counts
  double second_reference = 0.0;
  int switched_off = 0;
};

// Carries out one model run: writes the input files from `pval` (which comes back holding the
// values as written), deletes the old output files, runs `command` through the shell, reads the
// stop file and then the model outputs into `obs`. `skipped` is 1 when the skip test found the
// run needless. With `repeat_permitted` a failed run is started once more. ifail 1 with the
// message in `kalddata.errmsg`.
void model_(int& ifail, int& skipped, KaldArray<double>& pval, std::int32_t& runcode,
            KaldArray<double>& obs, template_tables& tables, instruction_set& set,
            std::string_view command, int repeat_permitted, int dertol,
            const model_skip_test& skip = {});

}  // namespace kald
