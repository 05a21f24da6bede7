// The slave's whole life after it connected: the model interface prepared once, the start-up
// header checked against its own control file, then one model run per run command.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "edit_format.h"
#include "file_opening.h"
#include "instruction_reader.h"
#include "interface_check.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "run_manager.h"
#include "run_messages.h"
#include "stop_file.h"
#include "svd_assist_data.h"
#include "svd_assist_startup.h"
#include "template_writer.h"

namespace kald {

namespace {

void say(std::string_view line) { std::cout << line << '\n'; }

const std::string hyphen_line = " " + std::string(78, '-');

void release_master_arrays() {
  KaldData& d = kalddata;
  d.parchglim.deallocate();
  d.parlbnd.deallocate();
  d.parubnd.deallocate();
  d.ipargp.deallocate();
  d.pval_o.deallocate();
  d.owght.deallocate();
  d.nobgnm.deallocate();
  d.modval_o.deallocate();
}

// Compares the master's start-up header with this slave's own case.
void check_header() {
  // The four integers arrive in the order qorcast_ delivers them. The third is received but not
  // compared; the others must equal the values from this slave's own control file, since parameter
  // and observation arrays are sized from those.
  std::int32_t npar = 0;
  std::int32_t nobs = 0;
  std::int32_t reserved = 0;
  std::int32_t svda = 0;
  qorcast_(npar, nobs, reserved, svda);
  if (npar != kalddata.npar || nobs != kalddata.nobs) {
    say(edit_text("(' NPAR Slave=',I12,' Master=',I12)", {kalddata.npar, npar}));
    say(edit_text("(' NOBS Slave=',I12,' Master=',I12)", {kalddata.nobs, nobs}));
    qorfatal_("Par/Obs count mismatch between master and slave");
  }
  if (svda != kalddata.svda) {
    say(edit_text("(' SVDA Slave=',I12,' Master=',I12)", {kalddata.svda, svda}));
    qorfatal_("SVDA mismatch between master and slave.");
  }
}

// Builds the shell command of a run: leading blanks go, a negative rereferencing puts "r_" in
// front and a positive one "d_", and the result is cut to 256 characters. With rereferencing -1
// the command "  model" becomes "r_model". The caller must have checked command_number against
// numcom first.
std::string model_command(const RunIntegers& run) {
  std::string line(kalddata.comlin(run.command_number).view());
  const std::size_t first = line.find_first_not_of(' ');
  line = first == std::string::npos ? std::string() : line.substr(first);
  if (run.rereferencing != 0) {
    line = (run.rereferencing < 0 ? "r_" : "d_") + std::string(trim_right(line));
  }
  if (line.size() > 256) line.resize(256);
  return std::string(trim_right(line));
}

void fill(KaldArray<double>& obs, double value) {
  for (std::int32_t i = 1; i <= kalddata.nobs; ++i) obs(i) = value;
}

}  // namespace

void runslave_(std::int32_t& ifail) {
  release_master_arrays();
  ifail = 0;
  delfile1_(ifail, "kald.stp", kalddata.cline.span());
  if (ifail != 0) return;
  if (kalddata.svda == 1) {
    std::int32_t scaladj = kalddata.svda_scaladj;
    // A failure here returns before the run loop, so the SVD-assist data is released on the spot;
    // later exits from the loop release it after the loop.
    initialise_base_(ifail, scaladj, 1, 0);
    if (ifail != 0) {
      svda_deallocate_();
      ifail = 1;
      return;
    }
  }

  const std::int32_t npar = kalddata.npar;
  const std::int32_t nobs = kalddata.nobs;
  template_tables tables;
  instruction_set set;
  KaldArray<double> pval;
  KaldArray<double> obs;
  // At least one element is allocated, so a case with zero parameters or observations still has
  // valid arrays to pass on.
  if (!pval.allocate(1, std::max(npar, 1))) qorfatal_("ALLOCATE par failed");
  if (!obs.allocate(1, std::max(nobs, 1))) qorfatal_("ALLOCATE obs failed");

  // The interface is prepared in two steps: step 1 here, before the header check, and step 2 when
  // the first run arrives.
  ioctl_(ifail, 1, tables, set);
  if (ifail != 0) {
    qorfatal_ret_();
    svda_deallocate_();
    ifail = 1;
    return;
  }
  if (kalddata.ninsfle > 0) {
    load_instruction_set(ifail, kalddata.ninsfle, kalddata.insfle, kalddata.outfle, set);
    if (ifail != 0) qorfatal_("READINS failed");
  }

  check_header();
  modcal[2] = 0;
  mcall_not_df_flag = 0;

  // Set by the first run whose outputs were read and never cleared; it takes part in choosing the
  // run number shown to outrd_.
  bool completed = false;
  RunIntegers run;
  for (;;) {
    std::int32_t getfail = 0;
    std::cout.flush();
    if (!qorget_(pval, getfail, run)) {
      ifail = 0;
      say("");
      say(" Slave execution terminated by master.");
      say("");
      break;
    }
    if (getfail != 0) {
      ifail = 1;
      break;
    }
    // Counts the runs received, including those answered with a sentinel. The value 1 triggers the
    // second interface step exactly once.
    ++modcal[2];
    if (modcal[2] == 1) {
      ioctl_(ifail, 2, tables, set);
      if (ifail != 0) {
        qorfatal_ret_();
        ifail = 1;
        break;
      }
    }
    std::int32_t runcode = 0;
    int wfail = 0;
    inwrit_(wfail, tables, pval, runcode);
    if (wfail != 0) qorfatal_("INWRIT failed");
    int dfail = 0;
    // Old model output files are removed before each run. Otherwise a model that fails without
    // writing anything would leave the previous run's files to be read as this run's results.
    for (std::int32_t i = 1; i <= kalddata.ninsfle && dfail == 0; ++i) {
      delfile1_(dfail, kalddata.outfle(i).view(), kalddata.cline.span());
    }
    if (dfail != 0) {
      ifail = 1;
      break;
    }
    // Counts only the runs with derforgive 0, separately from the total in modcal[2].
    if (run.derforgive == 0) ++mcall_not_df_flag;

    if (run.command_number < 1 || run.command_number > kalddata.numcom) {
      // The master still gets a complete observation array, filled with a sentinel that names the
      // failure. The loop then goes on to the next command; ifail 1 lasts until a later run or the
      // master's termination resets it.
      fill(obs, sentinel_command_out_of_range);
      qorput_(pval, obs);
      say("");
      say(hyphen_line);
      say(" The QORKALD master has asked this slave to use model command number " +
          std::to_string(run.command_number) + ".");
      say(" This command is out of range in current KALD control file.");
      say(hyphen_line);
      ifail = 1;
    } else if (run.rereferencing != 0 && kalddata.irefobs == 0) {
      fill(obs, sentinel_rereferencing_off);
      qorput_(pval, obs);
      say("");
      say(hyphen_line);
      say(" The QORKALD master has activated observation re-referencing.");
      say(" However it is not activated for his slave.");
      say(hyphen_line);
      ifail = 1;
    } else {
      say("");
      say(" Running model ....");
      std::cout.flush();
      std::fflush(stdout);
      // The command line is the user's own, from the control file; the shell is how it is
      // meant to run, and its status says nothing about the outputs.
      const int status = std::system(model_command(run).c_str());
      (void)status;
      // outrd_ sees modcal[2] as a different run number for the length of the call: the count of
      // derforgive 0 runs, or 1 while that count is at most 1, or while no run has completed and
      // noptmax_m3 is 1. For the fifth run, with three such runs and one completed, it sees 3;
      // afterwards the 5 is put back so that the total keeps counting.
      const std::int32_t kept = modcal[2];
      modcal[2] =
          mcall_not_df_flag <= 1 || (!completed && run.noptmax_m3 == 1) ? 1 : mcall_not_df_flag;
      int iread = 0;
      outrd_(iread, nobs, set, obs, kalddata.aobs, run.derforgive);
      modcal[2] = kept;
      if (iread != 0) {
        say("");
        say(" Problem encountered:-");
        std::cout.flush();
        write_kald_message_(2);
        // An iread of 2 is reported as an instruction failure and every other nonzero value as an
        // output failure, so the master can tell the two apart by the sentinel.
        fill(obs, iread == 2 ? sentinel_instruction_failure : sentinel_output_failure);
        qorput_(pval, obs);
        ifail = 1;
      } else {
        say(" Model run complete.");
        completed = true;
        qorput_(pval, obs);
        ifail = 0;
      }
    }
    std::cout.flush();
    stopress_(0);
    // The stop state is looked at only after a result has been sent, so a stop does not leave the
    // current run unanswered by this loop.
    if (sstop == 1 || sstop == 2) break;
  }
  svda_deallocate_();
  if (ifail != 0) ifail = 1;
}

}  // namespace kald
