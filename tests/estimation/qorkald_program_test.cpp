// The first entry of qorkald, run as a program in a fresh folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef QORKALD_BIN

namespace {

// A status of -1 means the pipe could not be opened or the shell did not exit normally.
struct ProgramResult {
  std::string output;
  int status = -1;
};

class QorkaldProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/kald_prog_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  ProgramResult run(const std::string& arguments) const {
    // The && keeps the program from running in another folder if cd fails; arguments stay
    // unquoted, so the shell splits them into words.
    const std::string command =
        "cd '" + folder_.string() + "' && '" + QORKALD_BIN + "' " + arguments + " 2>/dev/null";
    ProgramResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 512> buffer{};
    // A line over 511 characters arrives in pieces, which appending joins again.
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
      result.output += buffer.data();
    const int status = pclose(pipe);
    // pclose returns a wait status, from which the exit code must be extracted.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

  std::filesystem::path folder_;
};

TEST_F(QorkaldProgram, ReportsControlFileThatCannotBeOpened) {
  const ProgramResult result = run("missing.kld");
  EXPECT_EQ(result.output, " Cannot open KALD control file missing.kld.\n");
  EXPECT_EQ(result.status, 1);
}

TEST_F(QorkaldProgram, StopsAtTheParameterGroupsAndSaysSo) {
  std::filesystem::copy_file(std::string(SUITE_TEST_DIR) + "/case.kld", folder_ / "case.kld");
  const ProgramResult result = run("case.kld ignored /r");
  EXPECT_EQ(result.output,
            " Control data of KALD control file case.kld read; the later sections and the "
            "estimation are not yet available.\n");
  EXPECT_EQ(result.status, 1);
}

TEST_F(QorkaldProgram, ReportsFaultOfTheControlData) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // run.
  std::ofstream(folder_ / "bad.kld") << "kcf\n* control data\nrestart guess\n";
  const ProgramResult result = run("bad.kld");
  EXPECT_EQ(result.output, " Illegal entry on line 3 of file bad.kld. Check with TIRSOK.\n");
  EXPECT_EQ(result.status, 1);
}

}  // namespace

#endif
