/*
 * Reads the run management file, makes contact with the slaves and writes the run management
 * record. The calls build on one another: `slavdat1_` reads the settings, `slavdat2_` the slave
 * list and run times before it does the signal-file handshake, `build_slave_file_lists` gathers
 * the file names, and `writslv2_` reports the result. In the file-based case the management file
 * stays open across these calls and reading goes on from where the last one stopped, so their
 * order matters. With `qorkald.qormaster` set, the settings file is optional and the slave steps
 * are skipped.
 */
#include "run_management_file.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "case_name.h"
#include "dates_and_waiting.h"
#include "edit_format.h"
#include "number_io.h"
#include "numbered_messages.h"
#include "run_clock.h"
#include "run_manager_state.h"
#include "stop_file.h"
#include "text_utilities.h"
#include "unit_table.h"

namespace kald {

namespace {

constexpr std::size_t settings_width = 100;
// The smallest slow-run factor, held at single precision.
const double least_slow_fac = static_cast<double>(1.2f);
constexpr int detection_passes = 11;

// Flag 0 selects the fixed name; other values take the case name, so case `demo` gives `demo.rmf`.
std::string rmf_name(int name_flag) {
  if (name_flag == 0) return "k###.rmf";
  return std::string(case_block().trimmed()) + ".rmf";
}

void screen(std::string_view line) {
  std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stdout);
}

// Record lines are a log beside the run: a failed write does not end the estimation.
void record(std::string_view line) { (void)kald_units().write_line(kalddata.irmr, line); }

bool exists(const std::string& name) {
  std::error_code ignored;
  return std::filesystem::exists(name, ignored);
}

// Reads the next line of the run management file; false with message 3 at its end (or 2 when
// the read fails), naming the file and the line.
bool next_line(int& ifail, std::string& line, int line_number, std::span<char> cline) {
  const ReadStatus status = kald_units().read_line(kalddata.irmf, line);
  if (status == ReadStatus::ok) return true;
  const std::string name(kald_units().name(kalddata.irmf));
  if (status == ReadStatus::end) {
    stperr_(3, 1, name, 0, "", cline);
  } else {
    stperr_(2, 2, "", line_number, name, cline);
  }
  ifail = 1;
  return false;
}

// Finds the slow-run item in the settings line, reads its value and blanks it out. Returns false
// with the item message when it cannot be read.
bool take_slow_run_item(std::string& line, double& value, bool& found) {
  found = false;
  // The keyword is looked for in a lower-cased copy while `line` itself is blanked, so both must
  // keep the same columns. A line without the item is no error: the result is true with `found`
  // false.
  std::string lower = line;
  lowcas_(lower);
  const std::size_t start = lower.find("run_slow_fac");
  if (start == std::string::npos) return true;
  const auto refuse = [] {
    kalddata.errmsg =
        "Error encountered in reading \"run_slow_fac=F.d\" string from run management file.";
    return false;
  };
  const std::size_t equals = lower.find('=', start + 12);
  if (equals == std::string::npos) return refuse();
  std::size_t first = equals + 1;
  while (first < lower.size() && (lower[first] == ' ' || lower[first] == '\t')) ++first;
  std::size_t end = first;
  while (end < lower.size() && lower[end] != ' ' && lower[end] != '\t') ++end;
  // The word must end before the buffer's last column, where it could have been cut.
  if (first >= lower.size() || end >= settings_width) return refuse();
  int ifail = 0;
  drealrd_(ifail, std::string_view(lower).substr(first, end - first), value);
  if (ifail != 0) return refuse();
  // Blanking leaves just the positional words to be counted. In `3 1 0.2 run_slow_fac=1.5` the
  // item fills columns 8 to 23, counted from 0, and three words are left after this.
  for (std::size_t c = start; c < end; ++c) line[c] = ' ';
  found = true;
  return true;
}

// Tries the split from `most` downwards, so the result is the largest n that `linspl_` accepts,
// and it cannot pass `most`. `most` may not exceed 8, the size of the arrays.
int word_count(std::string_view line, int most) {
  int left[8];
  int right[8];
  for (int n = most; n >= 1; --n) {
    int ifail = 0;
    linspl_(ifail, n, left, right, line);
    if (ifail == 0) return n;
  }
  return 0;
}

// Word k of the line, as split by `linspl_`.
std::string_view word(std::string_view line, int k) {
  // The result is a view into `line`, so it lasts no longer than that text; it is empty when the
  // split into k words fails.
  int left[8];
  int right[8];
  int ifail = 0;
  linspl_(ifail, k, left, right, line);
  if (ifail != 0) return {};
  return text_columns(line, left[k - 1], right[k - 1]);
}

// The settings line of either branch: the line read, its slow-run item handled.
bool read_settings_line(int& ifail, std::string& line, double& slow_fac, bool test_least,
                        std::span<char> cline) {
  if (!next_line(ifail, line, 1, cline) || !next_line(ifail, line, 2, cline)) return false;
  line.resize(settings_width, ' ');
  bool found = false;
  double value = 0.0;
  if (!take_slow_run_item(line, value, found)) {
    ifail = 1;
    return false;
  }
  // Without the item `slow_fac` keeps the default of 2.5 that both callers set beforehand.
  if (!found) return true;
  // 1.2f widened to double is about 1.20000005, so a double of 1.2 falls below it and is refused,
  // in keeping with the message that asks for more than 1.2.
  if (test_least && value < least_slow_fac) {
    kalddata.errmsg = "Run_slow_fac variable must be greater than 1.2 in run management file.";
    ifail = 1;
    return false;
  }
  slow_fac = value;
  return true;
}

bool read_integer_word(int& ifail, std::string_view line, int k, std::int32_t& value,
                       int line_number, std::span<char> cline) {
  int bad = 0;
  intread_(bad, word(line, k), value);
  if (bad == 0) return true;
  stperr_(2, 2, "", line_number, std::string(kald_units().name(kalddata.irmf)), cline);
  ifail = 1;
  return false;
}

void slavdat1_master(int& ifail, std::int32_t& slaves, std::span<char> cline, int name_flag,
                     std::int32_t& parlam, double& slow_fac) {
  parlam = 1;
  slaves = 2;
  qorkald.parlam_flag = 0;
  waitint = 0;
  slow_fac = 2.5;
  UnitTable& units = kald_units();
  // A management file that cannot be opened is no error here: the defaults set above stand, with
  // `parlam_flag` 0 telling `writslv2_` that no PARLAM was read.
  if (units.open(kalddata.irmf, rmf_name(name_flag), FileAction::read) != 0) {
    (void)units.close(kalddata.irmf);
    return;
  }
  std::string line;
  if (!read_settings_line(ifail, line, slow_fac, kalddata.run_slow_fac_1 < 0.0, cline)) return;
  if (word_count(line, 4) >= 4) {
    if (!read_integer_word(ifail, line, 4, parlam, 2, cline)) return;
    qorkald.parlam_flag = 1;
    // Values above 1 are cut to 1 while negative ones pass, as their size is the limit on slaves
    // in the lambda search: 5 becomes 1, -3 stays -3.
    if (parlam > 1) parlam = 1;
  }
  (void)units.close(kalddata.irmf);
}

void slavdat1_files(int& ifail, std::int32_t& slaves, std::int32_t& filelist, std::span<char> cline,
                    int name_flag, std::int32_t& parlam, std::int32_t& runrepeat,
                    double& slow_fac) {
  parlam = 0;
  slow_fac = 2.5;
  const std::string name = rmf_name(name_flag);
  if (kald_units().open(kalddata.irmf, name, FileAction::read) != 0) {
    stperr_(117, 1, name, 0, "", cline);
    ifail = 1;
    return;
  }
  std::string line;
  runrepeat = 1;
  if (!read_settings_line(ifail, line, slow_fac, true, cline)) return;
  // The last two words are optional: the fifth sets `runrepeat`, 1 by default, and the fourth
  // `parlam`, 0 by default. Counting follows the removal of the slow-run item, which would
  // otherwise be taken for one of the positional words.
  const int words = word_count(line, 5);
  if (words >= 5) {
    if (!read_integer_word(ifail, line, 5, runrepeat, 2, cline)) return;
    if (runrepeat != 0) runrepeat = 1;
  }
  if (words >= 4) {
    if (!read_integer_word(ifail, line, 4, parlam, 2, cline)) return;
    if (parlam > 1) parlam = 1;
  }
  if (words < 3) {
    stperr_(2, 2, "", 2, name, cline);
    ifail = 1;
    return;
  }
  if (!read_integer_word(ifail, line, 1, slaves, 2, cline) ||
      !read_integer_word(ifail, line, 2, filelist, 2, cline))
    return;
  double wait = 0.0;
  int bad = 0;
  drealrd_(bad, word(line, 3), wait);
  if (bad != 0) {
    stperr_(2, 2, "", 2, name, cline);
    ifail = 1;
    return;
  }
  // Seconds become hundredths, at least one: 0.2 gives 20, while 0.001 rounds to 0 and is raised
  // to 1. Zero or a negative wait selects 20.
  waitint = wait <= 0.0 ? 20 : std::max(1, static_cast<int>(std::lround(wait * 100.0)));
}

std::string quoted(std::string_view name) { return "\"" + std::string(trim_right(name)) + "\""; }

// The slave lines and the run times.
bool read_slave_list(int& ifail, std::int32_t slaves, std::vector<file_slave>& table,
                     std::span<char> cline) {
  const std::string file(kald_units().name(kalddata.irmf));
  // The table grows with the lines read, so a slave count beyond the file's lines ends at the
  // file's end instead of sizing the table from the count.
  table.clear();
  int line_number = 2;
  std::string line;
  for (int s = 0; s < slaves; ++s) {
    ++line_number;
    if (!next_line(ifail, line, line_number, cline)) return false;
    if (line.size() > cline.size()) line.resize(cline.size());
    assign_text(cline, line);
    spacesub_(cline);
    const std::string_view text(cline.data(), cline.size());
    const int words = word_count(text, 3);
    if (words < 2) {
      stperr_(2, 2, "", line_number, file, cline);
      ifail = 1;
      return false;
    }
    file_slave& slave = table.emplace_back();
    // The words are copied out because `cline` is overwritten by the next slave line.
    std::string name(word(text, 1));
    std::string dir(word(text, 2));
    std::string group(words >= 3 ? word(text, 3) : std::string_view());
    remchar_(name, substitute_char);
    remchar_(dir, substitute_char);
    remchar_(group, substitute_char);
    lowcas_(group);
    slave.name = name;
    slave.directory = dir;
    slave.group = group;
    // The first slave decides for the table: if it has a group, the later ones need one too, and
    // if it has none, they may not have one. `writslv1_` relies on this when it looks at the first
    // slave alone.
    if (s == 0) continue;
    const bool first_has = !is_blank(table[0].group.view());
    const bool this_has = !is_blank(slave.group.view());
    if (first_has && !this_has) {
      kalddata.errmsg = "A slave group name has not been provided for slave " +
                        quoted(slave.name.view()) +
                        " but has been provided for at least one other slave in file " + file + ".";
      ifail = 1;
      return false;
    }
    if (!first_has && this_has) {
      kalddata.errmsg = "A slave group name has been provided for slave " +
                        quoted(slave.name.view()) + " but not for other slaves in file " + file +
                        ".";
      ifail = 1;
      return false;
    }
  }
  int have = 0;
  // Run times are free-form and may run over several lines: for three slaves, `10 20` followed by
  // `30` fills entries 0 and 1, then 2. Blank lines are passed over, and numbers after the last
  // one needed are ignored.
  while (have < slaves) {
    ++line_number;
    if (!next_line(ifail, line, line_number, cline)) return false;
    std::size_t pos = 0;
    while (have < slaves) {
      while (pos < line.size() && is_word_separator(line[pos])) ++pos;
      if (pos >= line.size()) break;
      std::size_t end = pos;
      while (end < line.size() && !is_word_separator(line[end])) ++end;
      std::int32_t seconds = 0;
      int bad = 0;
      intread_(bad, std::string_view(line).substr(pos, end - pos), seconds);
      if (bad != 0) {
        stperr_(2, 2, "", line_number, file, cline);
        ifail = 1;
        return false;
      }
      // Times go to the slaves in the order of their lines, and zero or negative ones count as 1
      // second, so a stored run time is positive.
      table[static_cast<std::size_t>(have++)].run_time = std::max(1, seconds);
      pos = end;
    }
  }
  return true;
}

// Writes, reads back and keeps "k###.##" in each slave's directory; a failure is shown and the
// slave passed over, only a failed close ends the start-up.
bool test_directories(int& ifail, std::vector<file_slave>& table, std::span<char> cline) {
  for (file_slave& slave : table) {
    // `file_slave::path` joins directory and file name without a separator, so the closing slash
    // added here is what makes later paths right.
    std::string dir(slave.directory.trimmed());
    if (dir.empty() || dir.back() != '/') dir += '/';
    slave.directory = dir;
    const std::string test = dir + "k###.##";
    const auto complain = [&](const char* what) {
      screen(" Run management error:-");
      screen(std::string(what) + dir);
    };
    std::FILE* out = std::fopen(test.c_str(), "w");
    if (out == nullptr) {
      complain(" Cannot open a file in subdirectory ");
      continue;
    }
    // The outcome is held until the file is closed, so a failed write still releases the stream;
    // buffered text may also fail as late as the close, which ends the start-up.
    const bool written = std::fputs(" Testing\n", out) >= 0;
    if (std::fclose(out) != 0) {
      complain(" Cannot close a file in subdirectory ");
      stperr_(124, 1, test, 0, "", cline);
      ifail = 1;
      return false;
    }
    if (!written) {
      complain(" Cannot write to a file in subdirectory ");
      continue;
    }
    std::FILE* in = std::fopen(test.c_str(), "r");
    char buffer[16];
    // One readable line is enough; its text is not compared with what was written.
    if (in == nullptr || std::fgets(buffer, sizeof buffer, in) == nullptr) {
      if (in != nullptr) std::fclose(in);
      complain(" Cannot read from a file in subdirectory ");
      continue;
    }
    std::fclose(in);
  }
  return true;
}

}  // namespace

std::string file_slave::path(std::string_view file) const {
  return std::string(directory.trimmed()) + std::string(file);
}

// "kald.rdy" holding the polling interval; 1 when it cannot be created, 2 when it cannot be
// written.
int write_master_ready(const file_slave& slave) {
  const std::string name = slave.path(master_ready_file);
  std::FILE* out = std::fopen(name.c_str(), "w");
  if (out == nullptr) return 1;
  const std::string text = edit_text("(I10)", {waitint});
  const bool ok = std::fprintf(out, "%s\n", text.c_str()) > 0;
  // The close comes first in the condition so that it happens even when the write failed.
  return std::fclose(out) == 0 && ok ? 0 : 2;
}

// The first line of the slave's "kslave.rdy" as its command line; false when there is none.
bool read_slave_ready(file_slave& slave) {
  const std::string name = slave.path(slave_ready_file);
  std::FILE* in = std::fopen(name.c_str(), "r");
  if (in == nullptr) return false;
  char buffer[256] = {};
  // An empty file still counts as ready, with a blank command; a line over 255 characters is cut
  // there.
  if (std::fgets(buffer, sizeof buffer, in) == nullptr) buffer[0] = '\0';
  std::fclose(in);
  std::string line(buffer);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  slave.command = line;
  return true;
}

void slavdat1_(int& ifail, std::int32_t& slaves, std::int32_t& filelist, std::span<char> cline,
               int name_flag, std::int32_t& parlam, std::int32_t& runrepeat, double& slow_fac) {
  ifail = 0;
  if (qorkald.qormaster != 0) {
    slavdat1_master(ifail, slaves, cline, name_flag, parlam, slow_fac);
  } else {
    slavdat1_files(ifail, slaves, filelist, cline, name_flag, parlam, runrepeat, slow_fac);
  }
}

void slavdat2_(int& ifail, std::int32_t slaves, std::vector<file_slave>& table,
               std::span<char> cline, std::string_view record_name) {
  ifail = 0;
  const bool master = qorkald.qormaster != 0;
  if (!master) {
    if (!read_slave_list(ifail, slaves, table, cline)) return;
    if (!test_directories(ifail, table, cline)) return;
  }
  UnitTable& units = kald_units();
  // The record file has to be open before the `record` calls below, whose failed writes go
  // unnoticed.
  if (units.open(kalddata.irmr, record_name, FileAction::write) != 0) {
    stperr_(1, 1, trim_right(record_name), 0, "", cline);
    ifail = 1;
    return;
  }
  const std::string_view name = case_block().trimmed();
  const int length = static_cast<int>(name.size());
  // Centres the title: a four-letter case name gives (47 - 4) / 2 = 21, thus 20 padding blanks,
  // and from 44 letters on there are none.
  const int column = 47 - length <= 1 ? 1 : (47 - length) / 2;
  record(std::string(static_cast<std::size_t>(column - 1), ' ') +
         " KALD RUN MANAGEMENT RECORD: CASE " + std::string(name));
  if (master) {
    const std::string stars = " " + std::string(40, '*');
    record("");
    record("");
    record(stars);
    record(" RUN MANAGEMENT UNDERTAKEN USING QORKALD.");
    record(qorpriv.mpi != 0 ? " COMMUNICATIONS PROTOCOL = MPI."
                            : " COMMUNICATIONS PROTOCOL = TCP.");
    record(stars);
    record("");
    return;
  }

  writslv1_(table);
  int scratch = 0;
  // Signal files from an earlier run go before the master announces itself, since a leftover
  // `kslave.rdy` would pass for a live slave in the detection below.
  for (file_slave& slave : table) {
    delfile_(scratch, -1001, slave.path(slave_ready_file), cline);
    for (std::string_view f : {results_ready_file, run_ready_file, slave_finished_file}) {
      delfile_(ifail, -kalddata.ipcm, slave.path(f), cline);
      if (ifail != 0) return;
    }
    // Code 1, a file that cannot be created, is passed over here and the slave is still polled;
    // once a slave has been detected the same result is fatal.
    if (write_master_ready(slave) == 2) {
      stperr_(118, 1, slave.path(master_ready_file), 0, "", cline);
      ifail = 1;
      return;
    }
  }
  kaldwait_(waitint);
  kaldwait_(waitint);
  screen(" Testing whether slaves are alive .....");
  screen("");
  int detected = 0;
  for (int pass = 1; pass <= detection_passes && detected < slaves; ++pass) {
    for (file_slave& slave : table) {
      if (slave.detected != 0 || !read_slave_ready(slave)) continue;
      const std::string line = " - slave " + quoted(slave.name.view()) + " has been detected.";
      screen(line);
      record(line);
      slave.detected = 1;
      ++detected;
      if (write_master_ready(slave) != 0) {
        stperr_(118, 1, slave.path(master_ready_file), 0, "", cline);
        ifail = 1;
        return;
      }
    }
    if (detected < slaves && pass < detection_passes) {
      stopress_(0);
      // Eleven passes have at most ten waits, each of 2 seconds or more: interval 20 with 4 slaves
      // gives max(200, 15), interval 1000 with 2 slaves gives 1500 hundredths.
      kaldwait_(std::max(200, 3 * waitint / std::max(1, slaves)));
    }
  }
  // A slave count of zero or less also ends here, as the detection loop is then not entered.
  if (detected == 0) {
    stperr_(123, 0, "", 0, "", cline);
    ifail = 1;
    return;
  }
  screen("");
  if (detected < slaves) {
    screen(" Only " + std::to_string(detected) + " slaves are alive.");
    screen(" KALD will now commence the parameter estimation process using only these");
    screen(" slaves and will use the others if/when they become available.");
  } else {
    screen(" All slaves are alive.");
    screen("");
  }
}

void slavdat3_(int& ifail, std::int32_t slaves, std::int32_t ntplfle, std::int32_t ninsfle,
               std::vector<file_slave>& table, std::span<char> cline) {
  ifail = 0;
  if (qorkald.qormaster != 0) return;
  // Lines 1 and 2, the slave lines and the run times come first.
  int line_number = slaves + 3;
  std::string line;
  for (file_slave& slave : table) {
    slave.input_files.assign(static_cast<std::size_t>(ntplfle), Text200{});
    slave.output_files.assign(static_cast<std::size_t>(ninsfle), Text200{});
    for (int k = 0; k < ntplfle + ninsfle; ++k) {
      ++line_number;
      if (!next_line(ifail, line, line_number, cline)) return;
      const std::string_view first = word(line, 1);
      if (first.empty()) {
        stperr_(2, 2, "", line_number, std::string(kald_units().name(kalddata.irmf)), cline);
        ifail = 1;
        return;
      }
      // With two templates and one instruction file, k 0 and 1 go to the input list and k 2 to
      // entry 0 of the output list.
      Text200& target = k < ntplfle ? slave.input_files[static_cast<std::size_t>(k)]
                                    : slave.output_files[static_cast<std::size_t>(k - ntplfle)];
      target = first;
    }
  }
}

void build_slave_file_lists(int& ifail, std::int32_t filelist, std::vector<file_slave>& table,
                            std::span<char> cline) {
  ifail = 0;
  // Value 0 puts the slave's directory before the names held in `kalddata`, -1 uses those names as
  // they stand, and other values read a separate list for each slave. `slavdat2_` has to come
  // first: it completes the directory with its slash and leaves the management file at the first
  // of these names.
  if (filelist != 0 && filelist != -1) {
    slavdat3_(ifail, static_cast<std::int32_t>(table.size()), kalddata.ntplfle, kalddata.ninsfle,
              table, cline);
    return;
  }
  for (file_slave& slave : table) {
    const std::string prefix = filelist == 0 ? std::string(slave.directory.trimmed()) : "";
    slave.input_files.clear();
    slave.output_files.clear();
    for (int i = 1; i <= kalddata.ntplfle; ++i)
      slave.input_files.emplace_back(prefix + std::string(kalddata.infle(i).trimmed()));
    for (int i = 1; i <= kalddata.ninsfle; ++i)
      slave.output_files.emplace_back(prefix + std::string(kalddata.outfle(i).trimmed()));
  }
}

void writslv1_(const std::vector<file_slave>& table) {
  // Pads the left text to 29 columns so that the right one starts in column 30; a longer left text
  // is not cut, and the right one follows it without a gap.
  const auto at_30 = [](std::string left, std::string_view right) {
    if (left.size() < 29) left.resize(29, ' ');
    return left + std::string(right);
  };
  record("");
  record(" SLAVE DETAILS:-");
  record("");
  record(at_30(" Slave Name", "KSLAVE Working Directory"));
  record(at_30(" ----------", "------------------------"));
  for (const file_slave& s : table)
    record(at_30(" " + quoted(s.name.view()), s.directory.trimmed()));
  if (!table.empty() && !is_blank(table[0].group.view())) {
    record("");
    record(at_30(" Slave Name", "Slave Group"));
    record(at_30(" ----------", "-----------"));
    for (const file_slave& s : table)
      record(at_30(" " + quoted(s.name.view()), quoted(s.group.view())));
  }
  record("");
  record("");
  record(" Attempting to communicate with slaves ....");
  record("");
}

namespace {

// The PARALLELISE lines for a PARLAM value; PARLAM 2 becomes 0.
void write_parlam_behaviour(std::int32_t& parlam) {
  // 1 means parallel with no stated limit, a negative value parallel with its size as the limit
  // (-4 gives 4), and 2 is turned to 0 in the caller's variable as well; 0 and other values report
  // no.
  if (parlam == 1 || parlam < 0) {
    record(" PARALLELISE LAMBDA SEARCH     : yes");
    if (parlam < 0) record(" MAX SLAVES IN LAMDBA SEARCH   : " + std::to_string(-parlam));
  } else if (parlam == 2) {
    record(" PARALLELISE LAMBDA SEARCH     : no");
    record(" (Altered from \"yes\" because RLAMBDA1 is zero.)");
    parlam = 0;
  } else {
    record(" PARALLELISE LAMBDA SEARCH     : no");
  }
}

// Five significant digits: fixed where G11.5 stays fixed (its form ends in four blanks),
// otherwise the exponent form with one digit before the point.
void write_slow_fac(double slow_fac) {
  // 2.5 prints as 2.5000 followed by four blanks and is kept; 250000 leaves the fixed range, so it
  // is printed again as 2.5000E+05.
  std::string value = edit_text("(G11.5)", {slow_fac});
  if (!value.ends_with("    ")) value = edit_text("(1PE11.4)", {slow_fac});
  record(" SLOW RUN DECLARATION FACTOR   : " + std::string(trim_blanks(value)));
}

}  // namespace

void writslv2_(int& ifail, std::int32_t slaves, std::int32_t& parlam, std::int32_t runrepeat,
               const std::vector<file_slave>& table, std::span<char> cline, double slow_fac) {
  ifail = 0;
  if (qorkald.qormaster != 0) {
    if (qorkald.parlam_flag != 0) {
      const char* found =
          " QORKALD found a run management file for current case in the current directory.";
      const char* read = " A value for PARLAM was read from that file.";
      record("");
      record(found);
      record(read);
      screen("");
      screen(found);
      screen(read);
      record("");
      record(" QORKALD PARLAM behaviour is as follows:-");
      write_parlam_behaviour(parlam);
    } else if (parlam < 0) {
      record("");
      record(" NUMLAM in the KALD control file was set to a negative number.");
      record(" PARLAM has therefore been set to -9999.");
      record("");
      record(" QORKALD PARLAM behaviour is as follows:-");
      record(" PARALLELISE LAMBDA SEARCH     : yes");
      record(" MAX SLAVES IN LAMDBA SEARCH   : " + std::to_string(-parlam));
    } else {
      record("");
      record(" QORKALD was either not able to find a run management file in the current");
      record(" working directory or did not find a value for PARLAM in that file.");
      record("");
      if (parlam == 2) {
        // The driver's preset for RLAMBDA1 zero: serial lambda tests, shown as such.
        record(" QORKALD PARLAM behaviour is as follows:-");
        record(" PARALLELISE LAMBDA SEARCH     : no");
        record(" (Altered from \"yes\" because RLAMBDA1 is zero.)");
      } else {
        record(" PARLAM has been assigned a value of 1. Hence Marquardt lambda search runs ");
        record(" will be parallelized.");
        record("");
      }
    }
    write_slow_fac(slow_fac);
    return;
  }

  record("");
  record("");
  record(" SLAVE MODEL INPUT AND OUTPUT FILES:-");
  const std::string at_10(9, ' ');
  for (const file_slave& s : table) {
    const std::string name = quoted(s.name.view());
    record("");
    record(" Slave " + name + " ----->");
    record("");
    record("     Model input files on slave " + name + ":-");
    for (const Text200& f : s.input_files) record(at_10 + std::string(f.trimmed()));
    record("");
    record("     Model output files on slave " + name + ":-");
    for (const Text200& f : s.output_files) {
      record(at_10 + std::string(f.trimmed()));
      // Output files left from earlier runs are removed, as otherwise an old result could be read
      // as that of a new run.
      const std::string file(f.trimmed());
      if (exists(file)) std::remove(file.c_str());
    }
    record("");
    record("     Model command line for slave " + name + ":-");
    // The command comes from the slave's ready file, so it is blank for a slave that has not been
    // detected yet.
    record(at_10 + std::string(s.command.trimmed()));
    record("");
  }
  (void)slaves;
  record("");
  record(" AVERAGE WAIT INTERVAL         : " + std::to_string(waitint) +
         " hundredths of a second.");
  write_parlam_behaviour(parlam);
  record(runrepeat == 1 ? " REPEAT TROUBLESOME MODEL RUNS : yes"
                        : " REPEAT TROUBLESOME MODEL RUNS : no");
  write_slow_fac(slow_fac);
  // The name is taken while the unit is still open, for use in message 124 if all closing attempts
  // fail.
  const std::string file(kald_units().name(kalddata.irmf));
  closefile_(ifail, kalddata.irmf, 1, file, cline);
}

}  // namespace kald
