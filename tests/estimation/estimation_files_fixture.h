// A fresh working folder with `kalddata`, the unit table and the shared blocks at their
// program-start state, for the tests of the files the estimation programs write and read.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "case_name.h"
#include "file_opening.h"
#include "kalddata.h"
#include "numbered_messages.h"
#include "unit_table.h"

namespace kald::testing {

class EstimationFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    char pattern[] = "/tmp/kald_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::filesystem::current_path(folder_);
    reset();
  }
  void TearDown() override {
    reset();
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  static void reset() {
    kald_units().close_all();
    kald_data_reset();
    pperr() = PperrBlock{};
    flenme().clear();
    case_block().clear();
  }

  static void write_file(const std::string& name, std::initializer_list<std::string> lines) {
    std::ofstream out(name);
    for (const std::string& line : lines) out << line << '\n';
  }
  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<std::string> read_lines(const std::string& name) {
    std::ifstream in(name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static bool exists(const std::string& name) { return std::filesystem::exists(name); }
  static std::string errmsg() { return kalddata.errmsg.str(); }

 private:
  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

}  // namespace kald::testing
