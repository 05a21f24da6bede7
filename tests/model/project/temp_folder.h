#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_folder.h"

// Runs each test in a fresh temporary folder as the working directory.
class TempFolderTest : public ::testing::Test {
 protected:
  working_folder working_;
  const std::string folder_ = working_.path().string();

  static void write_file(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }

  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static std::string cwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
  }
};

// A grid map of `rows` x `cols` cells on a 20 m square, its cell lines `body`.
inline std::string grass(int64_t rows, int64_t cols, const std::string& body) {
  return "north: 20\nsouth: 0\neast: 20\nwest: 0\nrows: " + std::to_string(rows) +
         "\ncols: " + std::to_string(cols) + "\n" + body;
}
