/*
 * Takes one process from its command line to its exit status. `qorkald_entry` parses the
 * arguments, has the control file read into the shared `kalddata`, and then either serves runs as
 * a slave or asks the master's questions and calls the driver. `Master` leaves the answers in
 * `kalddata`, where the driver's phases find them. Once the control file has been read, failures
 * and refusals fall through to the same closing block, which writes the message, releases the data
 * and closes the files.
 */
#include "estimation_entry.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "build_variant.h"
#include "case_name.h"
#include "command_line.h"
#include "control_file_reader.h"
#include "estimation_driver.h"
#include "file_closing.h"
#include "kalddata.h"
#include "master_questions.h"
#include "number_io.h"
#include "run_manager.h"
#include "run_manager_state.h"
#include "run_messages.h"

namespace kald {

namespace {

void say(std::string_view text) { MasterQuestions::say(text); }

void write_usage() {
  say("");
  say(" QORKALD is run using the command:- ");
  say("");
  say(" QORKALD kaldfile [/r] [/j] [/s] [/d] [/i] [/p1] [/t] [/f] /h [masterhost]:port");
  say("");
  say(" where ");
  say("");
  say(" kaldfile is the name of a KALD control file and /r /j /s /d /i /p1 /t /f");
  say(" are restart and control switches.");
  say("");
  say(" Omit masterhost to run as QOR-master; include to run as QOR-slave.");
}

// The error-code overload keeps a failed lookup from throwing; such a name simply counts as
// missing, and so does an empty one.
bool file_exists(std::string_view name) {
  std::error_code ec;
  return !name.empty() && std::filesystem::exists(std::filesystem::path(std::string(name)), ec);
}

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lower_char(c);
  return result;
}

// `intread_` reports unreadable text through `bad`. The empty result lets `integer` tell a bad
// answer, which is asked again, from the end of input, which is not.
std::optional<std::int32_t> as_integer(const std::string& item) {
  int bad = 0;
  std::int32_t value = 0;
  intread_(bad, item, value);
  if (bad != 0) return std::nullopt;
  return value;
}

// How a master's question ended: answered, the user declined, or the input ended.
enum class Answer { given, declined, input_ended };

// Each question loops until its answer is usable or the input ends. The end of input travels up as
// an empty optional or false and becomes `input_ended`, so it is never mistaken for a "no".
class Master {
 public:
  explicit Master(std::istream& in) : questions_(in) {}

  // The questions between the control file and the driver. `status` becomes 1 when the run is
  // to end as a failure without a message (a missing parameter value file of the /f suite).
  Answer run(std::int32_t restart, std::int32_t fswitch, int& status) {
    if (kalddata.ifinstopflag == 1) {
      say("");
      say(" NOPTMAX is set to zero.");
      const std::optional<bool> go_on = yes_or_no(" Are you sure you want to run QORKALD? [y/n]: ");
      if (!go_on) return Answer::input_ended;
      // A "no" leaves both `status` and `ifail` at 0, so the program ends without a message and
      // with exit status 0.
      if (!*go_on) return Answer::declined;
    }
    // Restart values 5 and 6 both need a Jacobian file for the first iteration; only 6 also asks
    // for a run results file.
    if (restart == 5 || restart == 6) {
      if (!first_jacobian_file()) return Answer::input_ended;
      if (restart == 6 && !first_run_results_file()) return Answer::input_ended;
      // Cleared before the test below, so that a run in which the question is not asked cannot
      // carry an earlier value.
      kalddata.jacupdate_retain = 0;
      if (restart == 6 && kalddata.jacupdate > 0 && kalddata.iboundscale == 0) {
        say("");
        const std::optional<bool> retain =
            yes_or_no(" Persist Broyden improvements between iterations? [y/n]: ");
        if (!retain) return Answer::input_ended;
        kalddata.jacupdate_retain = *retain ? 1 : 0;
      }
    }
    if (fswitch != 0) {
      const Answer answer = parameter_value_file_suite();
      // The missing file has already been named on the screen. Setting `status` here gives exit
      // status 1 while `ifail` stays 0, so no second message is written.
      if (answer == Answer::declined) status = 1;
      return answer;
    }
    return Answer::given;
  }

 private:
  // Only the first letter counts, in either case: "yes" and "Y" agree, "no" declines. An empty
  // answer is turned into a blank, matches neither and brings the prompt back.
  std::optional<bool> yes_or_no(std::string_view prompt) {
    for (;;) {
      const std::optional<std::string> answer = questions_.item(prompt);
      if (!answer) return std::nullopt;
      const char c = answer->empty() ? ' ' : (*answer)[0];
      if (c == 'y' || c == 'Y') return true;
      if (c == 'n' || c == 'N') return false;
    }
  }

  bool first_jacobian_file() {
    say("");
    for (;;) {
      const std::optional<std::string> name =
          questions_.item(" Enter name of JCO file for first iteration sensitivities: ");
      if (!name) return false;
      if (file_exists(*name)) {
        kalddata.jcofirstfile = *name;
        return true;
      }
      say("  *** File does not exist - try again ***");
    }
  }

  // A bare Enter is a valid answer here, so the whole line is read. A quoted name ends at the
  // matching quote: for "a b.rrf" in quotes the closing quote is at index 8, and the 7 characters
  // from index 1 are kept. An opening quote without its partner brings the question back.
  bool first_run_results_file() {
    say("");
    for (;;) {
      const std::optional<std::string> answer =
          questions_.line(" Name of RRF file to get first iteration results (<Enter> if none): ");
      if (!answer) return false;
      std::string name(trim_right(*answer));
      if (!name.empty() && (name[0] == '"' || name[0] == '\'')) {
        const std::size_t close = name.find(name[0], 1);
        if (close == std::string::npos) continue;
        name = name.substr(1, close - 1);
      }
      // No name given: `rrffirstfile` is left as it was, and the initial outputs then come from
      // elsewhere.
      if (name.empty()) return true;
      if (file_exists(name)) {
        kalddata.rrffirstfile = name;
        return true;
      }
      say("  *** File does not exist - try again ***");
      say("");
    }
  }

  std::optional<std::int32_t> integer(std::string_view prompt) {
    for (;;) {
      const std::optional<std::string> answer = questions_.item(prompt);
      if (!answer) return std::nullopt;
      if (const std::optional<std::int32_t> value = as_integer(*answer)) return value;
    }
  }

  // The /f questions; declined when a parameter value file of the suite is missing.
  Answer parameter_value_file_suite() {
    say("");
    say(" KALD has been called with the \"/f\" switch.");
    say("");
    say(" KALD will run the model repeatedly, using parameter values recorded");
    say(" in a sequence of parameter value files. It will record all model-calculated");
    say(" observations in a run results file.");
    say("");
    const std::optional<std::string> base =
        questions_.item(" Enter filename base of parameter value files: ");
    if (!base) return Answer::input_ended;
    std::optional<std::int32_t> first;
    for (;;) {
      first = integer(" Enter first index to use: ");
      if (!first) return Answer::input_ended;
      // The lower bound of zero holds for the MPI build only; the serial build takes the index as
      // typed.
      if (!is_mpi_build() || *first >= 0) break;
      say(" *** Must be zero or greater - try again ***");
      say("");
    }
    std::optional<std::int32_t> last;
    for (;;) {
      last = integer(" Enter last index to use: ");
      if (!last) return Answer::input_ended;
      // Equal indices pass and give a suite of one file.
      if (*last >= *first) break;
      say("");
      say(" *** Must be greater than first index - try again ***");
      say("");
    }
    // Trailing blanks are cut so that the index follows the base directly: base "run" with indices
    // 1 to 3 checks run1.par, run2.par and run3.par. The driver builds the same names later, so
    // the two places must stay in step.
    const std::string stem(trim_right(*base));
    // Counted in 64 bits: a last index of 2147483647 must end the walk, not wrap it.
    for (std::int64_t index = *first; index <= *last; ++index) {
      FixedText<20> digits;
      writint_(digits.span(), static_cast<std::int32_t>(index));
      const std::string name = stem + digits.str() + ".par";
      if (!file_exists(name)) {
        say("");
        say(" At least one indexed parameter value file cannot be opened.");
        say(" Missing file = " + name);
        return Answer::declined;
      }
    }
    say("");
    std::optional<std::int32_t> packet;
    for (;;) {
      packet = integer(" Enter parallel run packet size: ");
      if (!packet) return Answer::input_ended;
      if (*packet > 0) break;
      say(" *** Must be greater than zero - try again ***");
      say("");
    }
    // The difference is taken in 64 bits because it can exceed the 32-bit range: indices -1 to
    // 2147483647 make 2147483649 files.
    const std::int64_t files = std::int64_t{*last} - *first + 1;
    // A packet larger than the suite is cut to it, for example 50 to 10 for ten files. The
    // narrowing cannot lose digits, as `files` is then smaller than a 32-bit value.
    if (*packet > files) packet = static_cast<std::int32_t>(files);
    say("");
    std::string results;
    for (;;) {
      const std::optional<std::string> name = questions_.item(" Enter name for run results file: ");
      if (!name) return Answer::input_ended;
      results = std::string(trim_right(*name));
      // The length is tested first, since `size() - 4` would wrap round for a shorter name. The
      // extension matches in any letter case.
      if (results.size() >= 4 && lower(results.substr(results.size() - 4)) == ".rrf") break;
      say("");
      say(" Run record file must have an extension of \".rrf\" - try again.");
      say("");
    }
    // The MPI build also keeps the form of its run results file, which is always "a".
    put_rrf_details_(stem, *first, *last, *packet, results, is_mpi_build() ? "a" : "");
    return Answer::given;
  }

  MasterQuestions questions_;
};

}  // namespace

// Works in place on a blank-padded text of fixed length. "case" becomes "case.kld", while
// "case.KLD" is kept. An extension counts only with at least one character before it, and a name
// that fills the whole field is left alone because nothing can be added.
void complete_control_file_name(std::span<char> name) {
  const std::string_view view(name.data(), name.size());
  const std::size_t n = len_trim(view);
  if (n > 4 && lower(view.substr(n - 4, 4)) == ".kld") return;
  if (n >= name.size()) return;
  assign_text(name.subspan(n), ".kld");
}

void put_rrf_details_(std::string_view parfile_base, std::int32_t first, std::int32_t last,
                      std::int32_t packet_size, std::string_view run_results_file,
                      std::string_view run_results_form) {
  kalddata.parfilebase = parfile_base;
  kalddata.parfile_start = first;
  kalddata.parfile_end = last;
  kalddata.packetsize = packet_size;
  kalddata.run_results_file = run_results_file;
  kalddata.run_results_ab = run_results_form;
}

// Usage errors and refused switches return before the control file is read, so they skip the
// closing block. From `read_kald_data_` onwards there is no early return, and new code there
// should keep it so.
int qorkald_entry(std::span<const char* const> arguments, std::istream& in) {
  say("");
  say(" QorKALD Version " + std::string(own_wire_version()) + ".");

  CommandText command;
  get_command_line_(arguments, command);
  CommandLine line;
  line.p1 = 0;
  kalddata.packetsize = 0;
  line.title.clear();
  parse_command_line_(command, line);
  if (line.result == 1) {
    write_usage();
    return 1;
  }
  // Result 2 ends the program with exit status 1 but without the usage text.
  if (line.result == 2) return 1;
  kalddata.parsaveobs = line.po;
  kalddata.svstart = line.svstart;
  if (line.svstart != 0) {
    say("");
    say(" QORKALD cannot be run using the \"/svstart\" option. Use serial KALD");
    say(" (or OSTRIL) instead.");
    return 1;
  }

  // The case name is derived from the completed file name, so the completion has to come first.
  complete_control_file_name(line.control_file.span());
  case_block() = case_name_of(line.control_file.view());

  int status = 0;
  std::int32_t ifail = 0;
  read_kald_data_(ifail, line.restart, line.p1, line.fswitch, line.control_file.view());
  if (ifail == 0) {
    // A slave asks no questions; `in` is read on the master only.
    if (qorkald.qorslave == 1) {
      runslave_(ifail);
    } else {
      Master master(in);
      const Answer answer = master.run(line.restart, line.fswitch, status);
      if (answer == Answer::input_ended) {
        kalddata.errmsg = input_ended_message;
        ifail = 1;
      } else if (answer == Answer::given) {
        qorrun_data.ialloc_qorrun_data = 0;
        const FixedText<12> version(own_wire_version());
        run_kald_(ifail, version.view(), line.title.view());
      }
    }
  }
  // Only a positive flag is a failure. The driver's -1 for an immediate stop passes by without a
  // message and leaves `status` at 0. The message goes out before `kalddata` is deallocated, as
  // its text is held there.
  if (ifail > 0) {
    write_kald_message_(0);
    status = 1;
  }
  std::int32_t unused = 0;
  kald_data_deallocate_(unused);
  qorfin_();
  kald_files_close_();
  std::fflush(stdout);
  return status;
}

}  // namespace kald
