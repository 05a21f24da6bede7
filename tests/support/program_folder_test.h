#pragma once

// A whole-program test in a fresh scratch folder: it writes the inputs there, runs the program
// there and reads back what the program wrote.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_runner.h"
#include "scratch_folder.h"

class program_folder_test : public ::testing::Test {
 protected:
  scratch_folder folder_;
  const std::filesystem::path dir_ = folder_.path();

  void write(const std::string& name, const std::string& text) {
    program_runner::write_file(dir_ / name, text);
  }
  std::string read(const std::string& name) const {
    return program_runner::read_file(dir_ / name);
  }
  // Runs `program` on `args` in the folder, on one thread unless `env` says otherwise.
  program_runner::program_result run_in_folder(const std::string& program,
                                               const std::string& args,
                                               const std::string& env = "OMP_NUM_THREADS=1") {
    return program_runner::run(dir_, program, args, env);
  }
};
