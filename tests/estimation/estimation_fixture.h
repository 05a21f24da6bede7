// What the estimation test fixtures share: a scratch folder, the estimation programs'
// program-start state, plain text files, the reference control file case.kld (26 lines) and the
// error frame the programs print.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "build_variant.h"
#include "case_name.h"
#include "control_file.h"
#include "control_file_reader.h"
#include "file_opening.h"
#include "kalddata.h"
#include "model_interface_state.h"
#include "numbered_messages.h"
#include "run_manager_state.h"
#include "scratch_folder.h"
#include "unit_table.h"

namespace kald::testing {

using Lines = std::vector<std::string>;
using Edit = std::function<void(Lines&)>;

// The reference control file case.kld; file line n is element n - 1.
inline Lines reference_lines() {
  std::ifstream in(std::string(SUITE_TEST_DIR) + "/case.kld");
  Lines lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// File line n replaced by `text`.
inline Edit set_line(int n, std::string text) {
  return [n, text](Lines& l) { l[static_cast<std::size_t>(n - 1)] = text; };
}

// `text` inserted before file line n.
inline Edit insert_before(int n, Lines text) {
  return [n, text](Lines& l) { l.insert(l.begin() + (n - 1), text.begin(), text.end()); };
}

// `text` inserted after file line n.
inline Edit insert_after(int n, Lines text) {
  return [n, text](Lines& l) { l.insert(l.begin() + n, text.begin(), text.end()); };
}

// The value a parameter value file's lines give the parameter `name`; NaN if none does.
inline double parameter_value(const Lines& lines, const std::string& name) {
  for (const std::string& line : lines) {
    const std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line.compare(at, name.size() + 1, name + " ") != 0) continue;
    return std::stod(line.substr(at + name.size()));
  }
  return std::nan("");
}

// The edit `a`, then the edit `b`.
inline Edit both(Edit a, Edit b) {
  return [a, b](Lines& lines) {
    a(lines);
    b(lines);
  };
}

// Writes `lines` as the text file `name`, each line ended by a line feed.
inline void write_lines(const std::string& name, const Lines& lines) {
  std::ofstream out(name, std::ios::binary);
  for (const std::string& line : lines) out << line << '\n';
}

inline std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Lines read_lines(const std::string& name) {
  std::ifstream in(name);
  Lines lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The shared estimation data, the unit table, the shared blocks and the build variant as the
// program starts, so that no test sees what an earlier one left.
inline void reset_estimation_state() {
  kald_units().close_all();
  kald_data_reset();
  flenme().clear();
  pperr() = PperrBlock{};
  case_block().clear();
  qorkald = QorKaldState{};
  reset_model_interface_state();
  set_build_variant(BuildVariant::serial);
}

// The case file `name` written from `lines` and read whole through `read_kald_data_`; the flag.
inline std::int32_t write_and_read_case(const Lines& lines, const std::string& name,
                                        std::int32_t restart, std::int32_t fswitch) {
  write_lines(name, lines);
  std::int32_t ifail = -1;
  read_kald_data_(ifail, restart, 0, fswitch, name);
  return ifail;
}

// A fresh temporary folder in `folder_`, removed with what it holds when the test ends.
template <class Base = ::testing::Test>
class ScratchFolderTest : public Base {
 protected:
  scratch_folder scratch_;
  const std::filesystem::path folder_ = scratch_.path();
};

// The scratch folder as the working folder, with the program-start state before and after.
class WorkingFolderTest : public ScratchFolderTest<> {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    ScratchFolderTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::current_path(folder_);
    reset_estimation_state();
  }
  void TearDown() override {
    reset_estimation_state();
    std::filesystem::current_path(previous_);
    ScratchFolderTest::TearDown();
  }

  static std::string message() { return kalddata.errmsg.str(); }

 private:
  std::filesystem::path previous_;
};

// A working folder with a control file opened through the line layer.
class ControlFileTest : public WorkingFolderTest {
 protected:
  void TearDown() override {
    file_.close();
    WorkingFolderTest::TearDown();
  }

  // Writes `lines` as case.kld, opened through the line layer at its start.
  void open_case(const Lines& lines) {
    write_lines("case.kld", lines);
    file_.set_quoted_name("case.kld");
    ASSERT_TRUE(file_.open("case.kld"));
  }

  // As open_case, then reads forward to the first line that holds `header`, which is left in
  // `kalddata.cline` in lower case, as the frame leaves it before a section reader.
  void open_case_at(const Lines& lines, std::string_view header) {
    open_case(lines);
    std::int32_t ifail = 0;
    find_header_(ifail, file_, header, kalddata.cline.span());
    ASSERT_EQ(ifail, 0) << kalddata.errmsg.str();
  }

  ControlFile file_;
};

// What qorkald prints first, and the rule around its error frame.
inline const std::string banner = "\n QorKALD Version 17.0.\n";
inline const std::string rule = " " + std::string(78, '*') + "\n";

// A master that reaches the driver waits for a slave; a "kald.stp" holding 1 (the stop file
// below) ends that wait without error, with these lines.
inline const std::string stop_file_text = "1\n";
inline const std::string stopped_waiting_for_slave =
    "\n    Waiting for at least one slave to appear....\n"
    "\n KALD execution has been STOPPED: tidying up.....\n";

// The error frame around message lines already wrapped (each without its leading blank).
inline std::string framed(const Lines& message) {
  std::string text = "\n" + rule + " Error condition prevents continued KALD execution:-\n\n";
  for (const std::string& line : message) text += " " + line + "\n";
  return text + rule;
}
inline std::string framed(const std::string& message) { return framed(Lines{message}); }

// The output up to the frame's closing rule, so that what the run manager adds after it does
// not matter.
inline std::string through_frame(const std::string& out) {
  const std::size_t heading = out.find(" Error condition prevents");
  if (heading == std::string::npos) return out;
  const std::size_t close = out.find(rule, heading);
  return close == std::string::npos ? out : out.substr(0, close + rule.size());
}

}  // namespace kald::testing
