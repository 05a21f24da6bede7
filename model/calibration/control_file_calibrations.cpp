/*
 * Runs a single local-search calibration from a control file and writes the opening section of its
 * record. slm_rvq lets open_control_file_session do the preparation, writes the opening section to
 * the session's record file, then hands the session's files to GML. The session is a local object,
 * so its destructor closes the output, template and instruction files on whichever return is
 * taken.
 */
#include "control_file_calibrations.h"

#include <cstdio>

#include "c_format.h"
#include "control_file.h"
#include "control_file_session.h"

// Needs an open record and a control record whose parameter counts are already set, which the
// session's preparation sees to. The method values 0 and 1 get a sentence; another value leaves
// the algorithm section empty. The result is 0 on the one path through it.
int16_t WriteInitRecFileInfo(char** argv, KALDControlFile& kcf, std::FILE* rec) {
  std::fputs("\n                            RECORD FILE \n\n", rec);
  std::fputs("\nINPUT INFORMATION \n\n", rec);
  std::fputs("\nINPUT CONTROL FILE \n\n", rec);
  // Prints the name as it was typed, so a ".kld" that the reader appended does not show here.
  c_fprintf(rec, "Input control file case name: %s\n\n", argv[2]);
  std::fputs("\nALGORITHM \n\n", rec);
  if (kcf.method == 0) {
    std::fputs("The LM method is employed for this case.", rec);
  } else if (kcf.method == 1) {
    std::fputs("The SLM method is employed for this case.", rec);
    c_fprintf(rec,
              "\n\nThe number of columns used for cyclic updating with the SLM method for this "
              "case is: %ld.",
              kcf.cyclic_columns);
    if (kcf.full_update == 1) {
      std::fputs(
          "\n\nFull updating of the model sensitivity matrix was activated with the SLM method "
          "for this case.",
          rec);
      c_fprintf(rec,
                "\n\nThe threshold value (i.e., the ratio of the current to the previous "
                "objective function value) specified to activate a full update with the SLM "
                "method for this case is %lf.",
                kcf.full_update_threshold);
    }
  }
  std::fputs("\n\n\nCONTROL DATA INPUT", rec);
  c_fprintf(rec, "\n\nThe number of parameters specified in the input control file is:\t\t\t\t%ld",
            kcf.npar);
  c_fprintf(rec,
            "\nThe number of adjustable model parameters specified in the input control file "
            "is:\t\t%ld",
            kcf.nadj);
  c_fprintf(rec,
            "\nThe number of fixed model parameters specified in the input control file "
            "is:\t\t\t%ld",
            kcf.nfixed);
  c_fprintf(rec,
            "\nThe number of tied model parameters specified in the input control file "
            "is:\t\t\t%ld",
            kcf.ntied);
  c_fprintf(rec, "\nThe number of observations specified in the input control file is:\t\t\t\t%ld",
            kcf.nobs);
  c_fprintf(rec,
            "\nThe number of pieces of prior information specified in the input control file "
            "is:\t\t%ld",
            kcf.nprior);
  c_fprintf(rec,
            "\nThe number of parameter groups specified in the input control file is:\t\t\t\t%ld",
            kcf.npargp);
  c_fprintf(rec,
            "\nThe number of observation groups specified in the input control file is:\t\t\t%ld",
            kcf.nobsgp);
  std::fputs("\n\n\n", rec);
  return 0;
}

int slm_rvq(int argc, char** argv) {
  std::puts("\nUsing the (Secant) Levenberg-Marquardt local search method,");
  std::puts("as implemented directly in VESKA, to calibrate the current VESKA model.");
  control_file_session s;
  const prediction_refusal refusal{
      {"Currently, slm_rvq does not support prediction capabilities similar to that within the "
       "KALD.",
       "Please change the MODE parameter in the control",
       "file to 'estimation' or 'regularization' and recommence execution of slm_rvq."}};
  if (open_control_file_session(argc, argv, refusal, s) != 0) return 1;
  WriteInitRecFileInfo(argv, s.kcf, s.rec);
  // Prediction was already turned away while the session opened, so this test catches the
  // remaining modes. It stands after the opening section, which is therefore in the record even
  // when no search follows.
  if (s.kcf.kaldmode != "estimation") {
    c_printf("\nNo search is made in mode %s: only \"estimation\" runs a search.\n",
             s.kcf.kaldmode);
    return 1;
  }
  const int16_t status =
      GML(argc, argv, s.kcf, s.fw, s.rec, s.sen, s.mtt, s.par, s.tpl, s.ins);
  // Folds a nonzero GML status into the exit status 1.
  return status == 0 ? 0 : 1;
}
