#pragma once

// Runs a built program in a folder and collects what it printed, for whole-program tests.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace program_runner {

struct program_result {
  std::string out;
  std::string err;
  int status = -1;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs `program` in `dir` with `args`, the environment settings `env` (CONTENT_LENGTH removed
// unless set there) and `input` on standard input.
inline program_result run(const std::filesystem::path& dir, const std::string& program,
                          const std::string& args, const std::string& env = "",
                          const std::string& input = "") {
  write_file(dir / "stdin.txt", input);
  const std::string command = "cd '" + dir.string() + "' && env -u CONTENT_LENGTH " + env + " '" +
                              program + "' " + args + " <stdin.txt >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  program_result result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = read_file(dir / "stdout.txt");
  result.err = read_file(dir / "stderr.txt");
  return result;
}

}  // namespace program_runner
