/*
 * Opens what a control-file calibration works with and closes it again. open_control_file_session
 * fills the caller's session step by step and returns at the first failure without undoing
 * anything. Whatever is open by then stays in the session, and the destructor closes it.
 */
#include "control_file_session.h"

#include <cstring>

#include "c_format.h"
#include "control_file.h"

control_file_session::~control_file_session() {
  // Runs after a failed preparation too, so both close calls must cope with files that were not
  // opened.
  CloseKALDTemplateFiles(kcf, tpl);
  CloseKALDInstructionFiles(kcf, ins);
  for (std::FILE** f : {&rec, &sen, &mtt, &par}) {
    if (*f != nullptr) std::fclose(*f);
    *f = nullptr;
  }
}

std::FILE* open_or_report(const char* name, const char* mode) {
  std::FILE* f = std::fopen(name, mode);
  if (f == nullptr) c_fprintf(stderr, "Cannot open %s \n", name);
  return f;
}

namespace {

// Reports every offending parameter before it fails. Value and bounds are compared as stored, both
// in log10 units for a log parameter.
bool values_within_bounds(KALDControlFile& kcf) {
  bool inside = true;
  for (int64_t i = 1; i <= kcf.npar; ++i) {
    const ParameterEntry& p = kcf.params[i];
    if (p.parval < p.parlbnd || p.parval > p.parubnd) {
      c_printf("\nThe intial value for the following parameter is outside of its specified bounds: %s",
               p.parnme);
      inside = false;
    }
  }
  if (!inside) std::puts("\nModify the input control file and try again.");
  return inside;
}

bool tied_parents_nonzero(KALDControlFile& kcf) {
  for (int64_t i = 1; i <= kcf.npar; ++i) {
    const ParameterEntry& p = kcf.params[i];
    if (p.partrans != "tied" || p.parent < 1 || p.parent > kcf.npar) continue;
    const ParameterEntry& parent = kcf.params[p.parent];
    // The test needs the natural value: a log parameter stored as 0 stands for 1 and is a valid
    // parent.
    if (natural_value(parent, parent.parval) == 0.0) {
      c_printf("\nThe parent of tied parameter %s has the value zero.\n", p.parnme);
      return false;
    }
  }
  return true;
}

}  // namespace

int16_t open_control_file_session(int argc, char** argv, const prediction_refusal& refusal,
                                  control_file_session& s) {
  KALDControlFile& kcf = s.kcf;
  if (ReadKALDControlFileData(kcf, argc, argv) != 0) return 1;
  if (OpenKALDTemplateFiles(kcf, s.tpl) != 0) return 1;
  if (ReadKALDTemplateFiles(kcf, s.tpl) != 0) return 1;
  if (OpenKALDInstructionFiles(kcf, s.ins) != 0) return 1;
  // A missing stop file is no error, so the result is ignored.
  std::remove("kald.stp");
  if (kcf.kaldmode == "prediction") {
    c_printf("\n%s\n%s\n%s\n\n", refusal.lines[0], refusal.lines[1], refusal.lines[2]);
    return 1;
  }
  // Must come before the test of nadj, which it sets.
  NumAdjustableParams(kcf);
  if (kcf.nadj == 0) {
    std::fputs(
        "\n\nThe number of adjustable model parameters is zero. \nModify the input control file "
        "and try again. \n\n\n",
        stdout);
    return 1;
  }
  if (!values_within_bounds(kcf)) return 1;
  DetermineTiedParamRatios(kcf);
  if (!tied_parents_nonzero(kcf)) return 1;
  if (FilesNamesForWrite(argv, s.fw) != 0) return 1;
  const bool restart = argc >= 4 && argv[3] != nullptr && std::strcmp(argv[3], "/r") == 0;
  // A restart keeps the earlier record and sensitivity output; the other two files are rewritten
  // in either case.
  const char* append = restart ? "a" : "w";
  s.rec = open_or_report(s.fw.rec_name.c_str(), append);
  if (s.rec == nullptr) return 1;
  s.sen = open_or_report(s.fw.sen_name.c_str(), append);
  if (s.sen == nullptr) return 1;
  s.mtt = open_or_report(s.fw.mtt_name.c_str(), "w");
  if (s.mtt == nullptr) return 1;
  s.par = open_or_report(s.fw.par_name.c_str(), "w");
  if (s.par == nullptr) return 1;
  return 0;
}
