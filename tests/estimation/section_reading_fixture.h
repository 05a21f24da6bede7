// A fresh working folder for the readers of the control-file sections after the control data:
// the reference control file R (and R2, its variant with a second observation group), a control
// file opened through the line layer, and `kalddata`, the unit table and the build variant at
// their program-start state.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "build_variant.h"
#include "control_file.h"
#include "kalddata.h"
#include "unit_table.h"

namespace kald::testing {

using Lines = std::vector<std::string>;

// Reference file R: file line n is element n - 1.
inline Lines reference_lines() {
  return {"kcf",
          "* control data",
          "restart estimation",
          "2 3 1 0 1",
          "1 1 single point",
          "10.0 2.0 0.3 0.03 10",
          "5.0 5.0 0.001",
          "0.1",
          "30 0.01 3 3 0.01 3",
          "1 1 1",
          "* parameter groups",
          "g1 relative 0.01 0.0 switch 2.0 parabolic",
          "* parameter data",
          "p1 none relative 1.0 0.1 10.0 g1 1.0 0.0",
          "p2 log factor 2.0 0.1 10.0 g1 1.0 0.0",
          "* observation groups",
          "obsgp",
          "* observation data",
          "o1 1.0 1.0 obsgp",
          "o2 2.0 1.0 obsgp",
          "o3 3.0 1.0 obsgp",
          "* model command line",
          "model.sh",
          "* model input/output",
          "m.tpl m.in",
          "m.ins m.out"};
}

// R2: two observation groups ("obsgp" and `second`), o3 in the second; 27 lines.
inline Lines reference2_lines(const std::string& second = "predict") {
  Lines lines = reference_lines();
  lines[3] = "2 3 1 0 2";
  lines.insert(lines.begin() + 17, second);
  lines[21] = "o3 3.0 1.0 " + second;
  return lines;
}

// `inserted` placed after file line n.
inline Lines with_lines_after(Lines lines, int n, const Lines& inserted) {
  lines.insert(lines.begin() + n, inserted.begin(), inserted.end());
  return lines;
}

inline void write_lines(const std::string& name, const Lines& lines) {
  std::ofstream out(name, std::ios::binary);
  for (const std::string& line : lines) out << line << '\n';
}

class SectionReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    char pattern[] = "/tmp/kald_sect_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::filesystem::current_path(folder_);
    reset();
  }
  void TearDown() override {
    file_.close();
    reset();
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  static void reset() {
    kald_units().close_all();
    kald_data_reset();
    set_build_variant(BuildVariant::serial);
  }

  // Writes "case.kld" and opens it through the line layer at its start.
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

  // As open_case, with file line n (lower case) in `kalddata.cline` and the line counter at n.
  void open_case_at_line(const Lines& lines, int n) {
    open_case(lines);
    for (int i = 1; i <= n; ++i) ASSERT_EQ(file_.read_line(kalddata.cline.span()), ReadStatus::ok);
    kalddata.cline.to_lower();
  }

  static std::string message() { return kalddata.errmsg.str(); }

  ControlFile file_;
  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

}  // namespace kald::testing
