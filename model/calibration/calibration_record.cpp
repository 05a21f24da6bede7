/*
 * Derives the output file names from the command line, writes the parameter values the model
 * reads, and refuses oversized tables with a message and a short pause.
 */
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "c_format.h"
#include "calibration_core.h"

int16_t FilesNamesForWrite(char** argv, FileWrite& fw) {
  // `argv[1]` must be tested first: the array ends with a null, so `argv[2]` may only be read when
  // `argv[1]` is not null.
  if (argv == nullptr || argv[1] == nullptr || argv[2] == nullptr) return 1;
  const std::string word = argv[2];
  const std::size_t dot = word.find('.');
  // The cut is at the first dot: "site.v2.kcf" gives "site" and then "site.rec".
  fw.case_name = dot == std::string::npos ? word : word.substr(0, dot);
  fw.rec_name = fw.case_name + ".rec";
  fw.sen_name = fw.case_name + ".sen";
  fw.mtt_name = fw.case_name + ".mtt";
  fw.par_name = fw.case_name + ".par";
  fw.rst_name = fw.case_name + ".rst";
  return 0;
}

void GenerateValuesInput(KALDControlFile& kcf, int64_t slot) {
  std::FILE* out = std::fopen("values.in", "w");
  if (out == nullptr) {
    c_fprintf(stderr, "Cannot open %s \n", "values.in");
    return;
  }
  // Any other slot leaves an empty file, because opening for writing has already cleared the old
  // contents.
  if (slot >= 0 && slot <= 2) {
    for (int64_t i = 1; i <= kcf.npar && i < static_cast<int64_t>(kcf.params.size()); ++i) {
      const ParameterEntry& p = kcf.params[i];
      const double stored = slot == 0 ? p.parval : slot == 1 ? p.perturbed1 : p.perturbed2;
      c_fprintf(out, "%.7E ", natural_value(p, stored));
    }
  }
  std::fclose(out);
}

bool table_fits(double rows, double cols) {
  // The limit itself passes: 10,000 by 10,000 is accepted.
  if (rows * cols <= 1e8) return true;
  ErrorMessage();
  return false;
}

void ErrorMessage() {
  std::puts("Not enough memory to allocate buffer");
  Delay();
}

void Delay() {
  // Only holds a message on the screen for a moment.
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}
