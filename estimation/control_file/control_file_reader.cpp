/*
 * Drives the reading of a whole control file in the fixed order of its sections. read_kald_data_
 * stores the switches and calls read_frame, which checks the first line, reads the control data,
 * then the optional, case and master sections, and finishes the weights and derivative arrays. The
 * section readers share `kalddata`, whose `cline` also hands the current line from one step to the
 * next, while ControlReading carries what outlives a single section. A failing step returns false
 * with its message already stored, and this ends the chain with flag 1.
 */
#include "control_file_reader.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "build_variant.h"
#include "control_data.h"
#include "covariance_matrix_files.h"
#include "external_derivatives.h"
#include "kalddata.h"
#include "method_sections.h"
#include "mode_sections.h"
#include "model_files_section.h"
#include "observation_section.h"
#include "parameter_section.h"
#include "prior_information_section.h"
#include "run_manager_state.h"
#include "unit_table.h"

namespace kald {

namespace {

bool begins(const FixedText<2000>& line, std::string_view start) {
  return line.view().starts_with(start);
}

// Returns false so that a check can store its message and fail in one return statement.
bool refuse(std::string_view text) {
  set_errmsg(text);
  return false;
}

bool next_lower_line(ControlReading& reading) {
  std::int32_t ifail = 0;
  read_next_line(ifail, reading.file, kalddata.cline.span());
  if (ifail != 0) return false;
  kalddata.cline.to_lower();
  return true;
}

// Sections of other editions: passed over up to the next line that begins with "*".
bool pass_over_section(ControlReading& reading) {
  for (;;) {
    if (!next_lower_line(reading)) return false;
    // The header stays in `cline`, where the caller's loop tests it next. A file that ends before
    // another header makes the reading fail.
    if (kalddata.cline[0] == '*') return true;
  }
}

using SectionReader = void (*)(std::int32_t&, ControlFile&);

// Turns the flag of a section reader into the true/false result that the steps here chain with &&
// and early returns.
bool call(SectionReader reader, ControlReading& reading) {
  std::int32_t ifail = 0;
  reader(ifail, reading.file);
  return ifail == 0;
}

// The optional sections between the control data and the parameter groups header.
bool read_optional_sections(ControlReading& reading) {
  if (!next_lower_line(reading)) return false;
  const FixedText<2000>& line = kalddata.cline;
  for (;;) {
    SectionReader reader = nullptr;
    if (begins(line, "* aut")) {
      reader = read_aui_section;
    } else if (begins(line, "* singular")) {
      reader = read_svd_section;
    } else if (begins(line, "* lsqr")) {
      reader = read_lsqr_section;
    } else if (begins(line, "* sens")) {
      reader = read_sensitivity_reuse_section;
    }
    if (reader != nullptr) {
      if (!call(reader, reading)) return false;
      // No new line is read before the next test, so a section reader has to leave the header that
      // follows its section in `kalddata.cline`.
      continue;
    }
    // The MPI build does not know the sections of the high-performance edition: their headers
    // meet the parameter groups check.
    if (is_mpi_build()) break;
    if (begins(line, "* simult")) {
      kalddata.has_simul_section = 1;
    } else if (begins(line, "* rsi")) {
      kalddata.has_rsi_section = 1;
    } else if (begins(line, "* randomi")) {
      kalddata.has_random_section = 1;
    } else {
      break;
    }
    if (!pass_over_section(reading)) return false;
  }
  // The whole line must match here, not just its start. This exit bypasses the parameter groups
  // check below, and `svda` is tested again by the /f check and by finish_reading.
  if (line == "* svd assist") {
    kalddata.svda = 1;
    return call(read_svd_assist_section, reading);
  }
  if (begins(line, "* parameter gro") || begins(line, "* group definit")) return true;
  line_message(reading.file, "\"Parameter groups\" header expected at line ", ".");
  return false;
}

// The settings that the /f switch cannot be combined with, tested in this order.
bool check_f_switch(const ControlReading& reading) {
  // Called after the case sections, so a problem in those sections is reported before a clash of
  // switches.
  if (reading.fswitch == 0) return true;
  const KaldData& d = kalddata;
  if (d.svda == 1) {
    return refuse(
        "KALD cannot be run with the \"/f\" switch if it is undertaking SVD-assisted parameter "
        "estimation.");
  }
  if (d.numcom > 1) {
    return refuse(
        "If multiple model command lines are employed KALD cannot be run using the \"/f\" "
        "switch.");
  }
  if (d.kaldmode == 2 || d.kaldmode == 4) {
    return refuse(
        "KALD cannot be run using the \"/f\" switch if KALDMODE is set to \"prediction\" or "
        "\"pareto\".");
  }
  if (d.irefobs == 1) {
    return refuse(
        "KALD cannot be run using the \"/f\" switch if observation re-referencing functionality "
        "is implemented.");
  }
  if (d.restart == 5) return refuse("KALD cannot be run with both the \"/i\" and \"/f\" switches.");
  // Restart 6 is refused only outside the MPI build; in the MPI build it passes this test and the
  // 1 to 4 range below.
  if (d.restart == 6 && !is_mpi_build()) {
    return refuse("KALD cannot be started with both the \"/f\" and \"/i\" switches.");
  }
  if (d.restart >= 1 && d.restart <= 4) {
    return refuse(
        "KALD cannot be restarted if run with the \"/f\" switch. See KALD documentation for other "
        "ways in which a prematurely-terminated \"/f-switch\" run can be restarted.");
  }
  if (d.p1start == 1) {
    return refuse("KALD cannot be run with both the \"/f\" and \"/p1\" switches.");
  }
  return true;
}

// The sections from the parameter groups to the model input and output files, which master and
// slaves read alike.
bool read_case_sections(ControlReading& reading) {
  if (!call(read_parameter_sections, reading)) return false;
  std::int32_t ifail = 0;
  // The covariance file names collected here are not opened until the end of read_master_sections,
  // so they travel in `reading`.
  read_observation_sections(ifail, reading.file, reading.covariance_files);
  if (ifail != 0) return false;
  return call(read_derivatives_command_line, reading) && call(read_model_sections, reading);
}

// What only the master reads: prior information, the section of its mode and the covariance
// matrix files.
bool read_master_sections(ControlReading& reading) {
  std::int32_t ifail = 0;
  if (kalddata.nprior >= 1) {
    read_prior_information_section(ifail, reading.file, reading.tabulated_prior);
    if (ifail != 0) return false;
  }
  if (!call(read_mode_section, reading)) return false;
  // Comes last because it reads separate files and needs the observation groups and the
  // row-to-group numbers already in `kalddata`.
  read_covariance_matrices(ifail, reading.covariance_files);
  return ifail == 0;
}

bool finish_reading(ControlReading& reading) {
  KaldData& d = kalddata;
  if (d.owght.allocated()) {
    // Squares in place, so a weight of 0.5 becomes 0.25 and a second pass would make it 0.0625.
    // This must run once, after the last section reader; the contains test keeps the loop inside
    // the array when it is shorter than `nxrow`.
    for (int i = 1; i <= d.nxrow && d.owght.contains(i); ++i) d.owght(i) *= d.owght(i);
  }
  reading.file.close();
  if (d.jacfile == 2) {
    if (d.svda == 1) {
      return refuse(
          "If SVD-Assist functionality is operative then, as presently programmed, JACFILE must "
          "not be set to 2 for external derivatives computation.");
    }
    std::int32_t ifail = 0;
    read_deriv_int_file_(ifail, kald_units().free_unit(10, 99));
    return ifail == 0;
  }
  // Without the external derivatives file the four arrays are still allocated, at the smallest
  // size. The chain stops at the first allocation that fails.
  return kald_allocate(d.di_par, 1, 1) && kald_allocate(d.di_obs, 1, 1) &&
         kald_allocate(d.di_ies, 1, 1) && kald_allocate(d.di_parent, 1, 1);
}

bool read_frame(ControlReading& reading, std::string_view name) {
  ControlFile& file = reading.file;
  // Set before the open, because the message for a failed open already shows this name.
  file.set_quoted_name(name);
  if (!file.open(name)) {
    return refuse("Cannot open KALD control file " + file.quoted_name() + ".");
  }
  std::int32_t ifail = 0;
  read_next_line(ifail, file, kalddata.cline.span());
  if (ifail != 0) return false;
  kalddata.cline.to_lower();
  // The line was lowered first, so "KCF" is accepted too, and comment or blank lines may stand
  // before it.
  if (!begins(kalddata.cline, "kcf")) {
    return refuse("KALD control file " + file.quoted_name() + " should begin with \"kcf\".");
  }
  find_header_(ifail, file, "* control data", kalddata.cline.span());
  if (ifail != 0) return false;
  read_control_data(ifail, reading);
  if (ifail != 0) return false;
  if (!read_optional_sections(reading)) return false;
  if (!read_case_sections(reading)) return false;
  if (!check_f_switch(reading)) return false;
  // A slave skips the prior information, mode and covariance sections but still goes through
  // finish_reading, so its weights are squared as well.
  if (qorkald.qorslave != 1 && !read_master_sections(reading)) return false;
  return finish_reading(reading);
}

}  // namespace

void read_kald_data_(std::int32_t& ifail, std::int32_t restart, std::int32_t p1start,
                     std::int32_t fswitch, std::string_view name) {
  const std::string_view control_file = name.substr(0, std::min<std::size_t>(256, name.size()));
  kalddata.ctlfile = control_file;
  kalddata.restart = restart;
  kalddata.p1start = p1start;
  // Lives outside the try block, and its destructor closes the file on every way out, including a
  // failed step or an exception. Values already stored in `kalddata` by then stay there.
  ControlReading reading;
  reading.fswitch = fswitch;
  // Sizes come from the file: whatever cannot be allocated ends the reading with the memory
  // message rather than the process.
  try {
    ifail = read_frame(reading, control_file) ? 0 : 1;
  } catch (const std::bad_alloc&) {
    set_errmsg(allocation_failure_message);
    ifail = 1;
  } catch (const std::length_error&) {
    // A standard container throws length_error when asked for more than its maximum size, before
    // any allocation is tried, so catching bad_alloc alone would let it escape.
    set_errmsg(allocation_failure_message);
    ifail = 1;
  }
}

}  // namespace kald
