// A fresh working folder for the tests of the control-file sections after the control data: the
// reference control file (26 lines) with the edits of a test, read whole through
// `read_kald_data_` or opened through the line layer at a section header, and `kalddata` at its
// program-start state.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "control_file.h"
#include "control_file_reader.h"
#include "kalddata.h"
#include "numbered_messages.h"
#include "run_manager_state.h"
#include "unit_table.h"

namespace kald::testing {

using Lines = std::vector<std::string>;
using Edit = std::function<void(Lines&)>;

// File line n is element n - 1.
inline Lines reference_case() {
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

// The reference case with NPRIOR 1 and a prior information section of the given lines.
inline Edit with_prior(const Lines& section) {
  return [section](Lines& l) {
    l[3] = "2 3 1 1 1";
    l.push_back("* prior information");
    l.insert(l.end(), section.begin(), section.end());
  };
}

// Writes `lines` as the text file `name`, each line ended by a line feed.
inline void write_text_file(const std::string& name, const Lines& lines) {
  std::ofstream out(name, std::ios::binary);
  for (const std::string& line : lines) out << line << '\n';
}

struct CaseRead {
  std::int32_t restart = 0;
  std::int32_t fswitch = 0;
  bool slave = false;
};

class ControlSectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    char pattern[] = "/tmp/kald_sections_XXXXXX";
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
    flenme().clear();
    qorkald = QorKaldState{};
  }

  // Writes the reference case changed by `edit` as `name` and reads it whole; the flag.
  static std::int32_t read_case(const Edit& edit = {}, const CaseRead& how = {},
                                const std::string& name = "case.kld") {
    Lines lines = reference_case();
    if (edit) edit(lines);
    write_text_file(name, lines);
    if (how.slave) qorkald.qorslave = 1;
    std::int32_t ifail = -1;
    read_kald_data_(ifail, how.restart, 0, how.fswitch, name);
    return ifail;
  }

  // Writes `lines` as case.kld, opened through the line layer at its start.
  void open_case(const Lines& lines) {
    write_text_file("case.kld", lines);
    file_.set_quoted_name("case.kld");
    ASSERT_TRUE(file_.open("case.kld"));
  }

  // Writes `lines` as case.kld, opened through the line layer and read forward to the first line
  // that holds `header`, left in `kalddata.cline` in lower case as the frame leaves it.
  void open_case_at(const Lines& lines, std::string_view header) {
    open_case(lines);
    std::int32_t ifail = 0;
    find_header_(ifail, file_, header, kalddata.cline.span());
    ASSERT_EQ(ifail, 0) << kalddata.errmsg.str();
  }

  static std::string message() { return kalddata.errmsg.str(); }

  ControlFile file_;
  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

// One edit of the reference case and the message it must give.
struct RefusalCase {
  const char* what;
  Edit edit;
  const char* message;
};

inline std::string refusal_name(const ::testing::TestParamInfo<RefusalCase>& info) {
  return info.param.what;
}

}  // namespace kald::testing
