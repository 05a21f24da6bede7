#pragma once

// A whole-program test in a fresh scratch folder: it writes the inputs there, runs the program
// there and reads back what the program wrote.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "program_runner.h"
#include "scratch_folder.h"

// Texts of the programs' outputs.
namespace program_text {

// The number that follows `label` in `text`; NaN where the label is missing.
inline double number_after(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + label.size()));
}

// `text` with its first `from` replaced by `to`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

}  // namespace program_text

class program_folder_test : public ::testing::Test {
 protected:
  scratch_folder folder_;
  const std::filesystem::path dir_ = folder_.path();

  void write(const std::string& name, const std::string& text) {
    program_runner::write_file(dir_ / name, text);
  }
  std::string read(const std::string& name) const { return program_runner::read_file(dir_ / name); }
  // The shipped example examples/<name>, copied into the folder.
  void copy_example(const std::string& name) const {
    std::filesystem::copy(std::filesystem::path(SUITE_SOURCE_DIR) / "examples" / name, dir_,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
  }
  // Runs `program` on `args` in the folder, on one thread unless `env` says otherwise.
  program_runner::program_result run_in_folder(const std::string& program, const std::string& args,
                                               const std::string& env = "OMP_NUM_THREADS=1") {
    return program_runner::run(dir_, program, args, env);
  }
};
