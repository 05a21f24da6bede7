// A fresh working folder holding a copy of the base control file case.kld (with the lines a test
// changes), and `kalddata` at its program-start state.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "control_file_reader.h"
#include "kalddata.h"
#include "numbered_messages.h"
#include "run_manager_state.h"

namespace kald::testing {

// The base control file as lines 1-11; file line n is element n - 1.
inline std::vector<std::string> base_case_lines() {
  std::ifstream in(std::string(SUITE_TEST_DIR) + "/case.kld");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ControlReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    char pattern[] = "/tmp/kald_read_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::filesystem::current_path(folder_);
    kald_data_reset();
    flenme().clear();
  }
  void TearDown() override {
    kald_data_reset();
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  static void write_lines(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream out(name, std::ios::binary);
    for (const std::string& line : lines) out << line << '\n';
  }

  // Writes the base file changed by `edit` under `name` and reads it; returns the flag.
  int read_case(const std::function<void(std::vector<std::string>&)>& edit = {},
                const std::string& name = "case.kld", int fswitch = 0) {
    std::vector<std::string> lines = base_case_lines();
    if (edit) edit(lines);
    write_lines(name, lines);
    std::int32_t ifail = -1;
    read_kald_data_(ifail, 0, 0, fswitch, name);
    return ifail;
  }

  static std::string message() { return kalddata.errmsg.str(); }

  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

}  // namespace kald::testing
