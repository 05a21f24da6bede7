/*
 * Turns the command line into one run mode, runs it and returns the process status. veska_entry
 * prints a banner or, in web mode, the head of a page, then main_parseflags fills a command_struct
 * and dispatch calls the driver for the chosen mode. The run count travels as the parser's result,
 * where -1 means that nothing is to be run and the refused flag tells whether that counts as a
 * failure. The web form is decoded and echoed but does not choose the mode, which comes from the
 * arguments in web mode too.
 */
#include "program_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "c_format.h"
#include "calibration_core.h"
#include "control_file_calibrations.h"
#include "run_mode.h"
#include "veska_sim.h"

bool is_web_version = false;

namespace {

constexpr const char* kUsageText =
    "\n"
    "Usage: veska [-option] [inputfile]\n"
    "\n"
    " where -option is one of:\n"
    "      -c = SCE calibration mode (input file is the calibration control file)\n"
    "      -m = Monte Carlo calibration mode (input file is the calibration control file)\n"
    "      -b = batch mode (input file is the batch control file)\n"
    "      -s = sensitivity mode (input file is the sensitivity control file)\n"
    "      -v = display version information (no project will be run)\n"
    "  The c, m, b, and v commands are optional and if not present the input file is\n"
    " treated as the project file\n"
    "\n"
    "  For the -b option, the command line should be:\n"
    "      veska -b[num_batch] veska_inputfile\n"
    "\n"
    "  For the -c option, the command line should be:\n"
    "      veska -c sce_inputfile\n"
    "\n"
    "  For the -m option, the command line should be:\n"
    "      veska -m[num_batch] mc_inputfile\n"
    "\n"
    "  For the -s option, the command line should be:\n"
    "      veska -s sen_inputfile\n"
    "\n"
    "  For the -t option (and -tv), the command line should be:\n"
    "      veska -t[v]\n"
    "\n"
    "  where [num_batch] is the number of batch runs to make, sce_inputfile is the SCE input "
    "file, mc_intputfile is\n"
    "  the Monte Carlo input file, and sen_inputfile is the sensitivity input file.\n";

// A text shorter than the prefix does not match, because its terminator differs from the prefix
// character at that place.
bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Copies the argument into the input-file field; a name that does not fit is refused rather
// than cut, so that no other file than the one named is ever opened.
bool store_input_file(command_struct& command, const char* argument) {
  // A name of 2055 characters still fits with its terminator, and one of 2056 is refused. The
  // strcpy below depends on this test.
  if (std::strlen(argument) >= command_struct::kInputFileSize) {
    c_printf("Error: the input file name has more than %ld characters.\n",
             static_cast<int64_t>(command_struct::kInputFileSize - 1));
    return false;
  }
  std::strcpy(command.input_file, argument);
  return true;
}

// The run count written onto "-b" or "-m"; 1 when none can be read, -1 (after the message)
// when it is below 1.
int64_t run_count_after_switch(const char* argument) {
  long count = 1;
  // Reading starts after the two switch characters: "-b12" gives 12, while "-b" and "-bx" hold no
  // number and give 1. "-b0" does parse and is then refused by the test below.
  if (std::sscanf(argument + 2, "%ld", &count) != 1) count = 1;
  if (count < 1) {
    c_printf("Error: the number of batch runs must be at least 1.\n");
    return -1;
  }
  return count;
}

// Accepts both letter cases; the -1 for other characters is what stops the digit loop in unencode.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decoded form is echoed into a page that carries markup, so the characters that make
// markup are written as entities.
void print_as_page_text(const char* text, std::size_t length) {
  // Goes by length and not by the terminator, since a decoded "%00" puts a zero byte in the middle
  // of the text.
  for (std::size_t i = 0; i < length; ++i) {
    switch (text[i]) {
      case '&':
        std::fputs("&amp;", stdout);
        break;
      case '<':
        std::fputs("&lt;", stdout);
        break;
      case '>':
        std::fputs("&gt;", stdout);
        break;
      case '"':
        std::fputs("&quot;", stdout);
        break;
      case '\'':
        std::fputs("&#39;", stdout);
        break;
      default:
        std::fputc(text[i], stdout);
        break;
    }
  }
}

// The form length from CONTENT_LENGTH, or -1 when it is missing or not usable.
int64_t form_length() {
  const char* value = std::getenv("CONTENT_LENGTH");
  long length = -1;
  if (value == nullptr || std::sscanf(value, "%ld", &length) != 1) return -1;
  // The upper limit keeps the read in web_form_page within its buffer. Zero is accepted and gives
  // an empty form.
  if (length < 0 || length > kMaxFormLength) return -1;
  return length;
}

void web_form_page() {
  // The extra newline leaves an empty line, which ends the header block; what is printed
  // afterwards belongs to the page.
  c_printf("%s%c%c\n", "Content-Type:text/text;charset=iso-8859-1", '\r', '\n');
  c_printf(
      "<title>VESKA Test Case</title><body><P> Web version of VESKA (%2.1lf%c) with SCE "
      "starting...</P><P>",
      kProgramVersion, kVersionLetter);
  const int64_t length = form_length();
  if (length < 0) {
    std::fputs("<P>Error in invocation - wrong FORM probably.", stdout);
    // Leaves only this page section: veska_entry still goes on to parse the arguments.
    return;
  }
  // At most `length` characters of one line.
  char form[kMaxFormLength + 1];
  std::size_t count = 0;
  while (count < static_cast<std::size_t>(length)) {
    const int c = std::fgetc(stdin);
    // The input may end before the announced length, so count and not length tells how much of the
    // buffer is filled.
    if (c == EOF) break;
    form[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  // Decoding never yields more bytes than it reads, so 1024 form characters need at most 1026 with
  // the newline and the terminator.
  char decoded[kMaxFormLength + 2];
  const std::size_t decoded_length = unencode(form, form + count, decoded);
  print_as_page_text(decoded, decoded_length);
}

// Adapts main_veska to the signature of the calibration hook, passing no result sink.
int64_t calibration_run_of_project(const char* project_file, const char* mode) {
  return main_veska(project_file, nullptr, mode);
}

// The control-file calibrations run the model in this process through the calibration hook.
int run_control_file_calibration(int (*driver)(int, char**), int argc, char** argv) {
  // The hook must be in place before the driver starts, since the driver's model runs go through
  // it.
  set_calibration_model_run(&calibration_run_of_project);
  return driver(argc, argv) == 0 ? 0 : 1;
}

// Reads argv[1] without a test, so it may be called only after main_parseflags has returned
// something other than -1, which takes at least one argument. The drivers disagree on success:
// main_sce, main_montecarlo and main_sensitivity report it as 1, the control-file drivers as 0,
// and each case maps its own convention to exit status 0.
int dispatch(const command_struct& command, int64_t runs, int argc, char** argv, bool web) {
  const char* mode_argument = argv[1];
  switch (command.run_mode) {
    case kSingleRun: {
      // The partitions are set before the model starts; a web run gets one, and another single run
      // gets as many as GetNPes reports.
      mpidata.SetupPartitions(web ? 1 : mpidata.GetNPes());
      return exit_status_of(main_veska(command.input_file, nullptr, mode_argument));
    }
    case kSceCalibration:
      mpidata.SetupPartitions(1);
      return mpidata.main_sce(command.input_file) == 1 ? 0 : 1;
    case kBatchRuns:
      mpidata.SetupPartitions(1);
      return exit_status_of(mpidata.main_batch(runs, command.input_file, mode_argument));
    case kVersion:
      main_version();
      return 0;
    case kHelp:
      main_help(command.input_file);
      return 0;
    case kMonteCarlo:
      mpidata.SetupPartitions(1);
      return mpidata.main_montecarlo(runs, command.input_file) == 1 ? 0 : 1;
    case kSensitivity:
      return mpidata.main_sensitivity(command.input_file) == 1 ? 0 : 1;
    case kCalibrationSlm:
      return run_control_file_calibration(slm_rvq, argc, argv);
    case kCalibrationMs:
      return run_control_file_calibration(ms_rvq, argc, argv);
    case kCalibrationTr:
      return run_control_file_calibration(tr_rvq, argc, argv);
    case kCalibrationMlsl:
      return run_control_file_calibration(mlsl_rvq, argc, argv);
    default:
      return 0;
  }
}

}  // namespace

void main_printhelp() { std::puts(kUsageText); }

void main_version() {
  c_printf("\n    -- VESKA version %4.2lf%c --\n \n", kProgramVersion, kVersionLetter);
}

void main_help(const char*) {}

int64_t main_parseflags(int argc, char** argv, command_struct& command, int64_t& threads, bool) {
  // Clears what an earlier parse may have left, so that fields not set below hold their defaults.
  command = command_struct{};
  if (argc <= 1) {
    main_printhelp();
    return -1;
  }
  int64_t runs = 1;
  threads = 1;
  if (argc == 2) {
    // A single argument is always the project file, whatever it looks like.
    if (!store_input_file(command, argv[1])) {
      command.refused = true;
      return -1;
    }
    command.run_mode = kSingleRun;
    return 1;
  }

  const char* flag = argv[1];
  // The order of these tests matters, because most of them compare prefixes. "-slm" has to come
  // before "-s", and "-ms" and "-mls" before "-m", or the shorter switch would take them. "-ms"
  // must match exactly: "-msx" falls through to "-m" and becomes a Monte Carlo run with count 1.
  if (starts_with(flag, "-slm")) {
    command.run_mode = kCalibrationSlm;
  } else if (std::strcmp(flag, "-ms") == 0) {
    command.run_mode = kCalibrationMs;
  } else if (starts_with(flag, "-t")) {
    command.run_mode = kCalibrationTr;
  } else if (starts_with(flag, "-mls")) {
    command.run_mode = kCalibrationMlsl;
  } else if (starts_with(flag, "-s")) {
    command.run_mode = kSensitivity;
  } else if (starts_with(flag, "-c")) {
    command.run_mode = kSceCalibration;
  } else if (starts_with(flag, "-b")) {
    command.run_mode = kBatchRuns;
    runs = run_count_after_switch(flag);
  } else if (starts_with(flag, "-m")) {
    command.run_mode = kMonteCarlo;
    runs = run_count_after_switch(flag);
  } else if (starts_with(flag, "-h")) {
    command.run_mode = kHelp;
  } else if (starts_with(flag, "-v")) {
    command.run_mode = kVersion;
    // Returns before the file name is stored, so the second argument is not checked for this mode.
    return runs;
  } else {
    main_printhelp();
    command.refused = true;
    return -1;
  }
  if (runs == -1 || !store_input_file(command, argv[2])) {
    // Drops the mode chosen above, so a refused command carries none. The flag is set after the
    // reset, which would otherwise clear it.
    command = command_struct{};
    command.refused = true;
    return -1;
  }
  return runs;
}

// Each input character or escape gives one output byte: "a%41+b" becomes "aA b" plus the newline,
// and the result is 5.
std::size_t unencode(const char* start, const char* end, char* out) {
  std::size_t n = 0;
  for (const char* p = start; p < end; ++p) {
    if (*p == '+') {
      out[n++] = ' ';
    } else if (*p == '%') {
      // Up to two hexadecimal digits follow; two characters are consumed, never beyond the end.
      const char* digits = p + 1;
      // Limits the look-ahead at the end of the text: for a "%" in last place it is 0, and the
      // output is "?".
      const std::ptrdiff_t available = end - digits < 2 ? end - digits : 2;
      int code = 0;
      int read = 0;
      while (read < available && hex_digit(digits[read]) >= 0) {
        code = code * 16 + hex_digit(digits[read]);
        ++read;
      }
      out[n++] = read > 0 ? static_cast<char>(code) : '?';
      // Skips the characters after the "%" even when they are not digits: "%4z" gives the byte 4
      // and "%zz" gives "?", and neither leaves a "z" behind. The loop's own increment passes the
      // "%".
      p += available;
    } else {
      out[n++] = *p;
    }
  }
  out[n++] = '\n';
  out[n] = '\0';
  return n;
}

int veska_entry(int argc, char** argv) {
  // The web test looks at the whole program path, directories included. argc and argv[0] are
  // checked first because a process can be started without a program name.
  const bool web = argc > 0 && argv[0] != nullptr && std::strstr(argv[0], "web") != nullptr;
  if (web) {
    is_web_version = true;
    web_form_page();
  } else {
    c_printf("Parallel version of VESKA (%2.1lf%c) with SCE (OpenMP), %ld total threads.\n",
             kProgramVersion, kVersionLetter, mpidata.GetNPes());
    std::fflush(stdout);
  }

  command_struct command;
  int64_t threads = 0;
  const int64_t runs = main_parseflags(argc, argv, command, threads, web);
  // With no result from dispatch, the status is 1 for a refused command and 0 when there were no
  // arguments.
  int status = command.refused ? 1 : 0;
  if (runs != -1) status = dispatch(command, runs, argc, argv, web);

  // Closes the paragraph and body opened by web_form_page, so it has to follow all output of the
  // run.
  if (web) std::fputs("</P></body>\n", stdout);
  return status;
}
