#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "estimation_fixture.h"
#include "raw_peer.h"
#include "run_manager_fixture.h"
#include "straight_line_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

// The straight-line case with its template, instruction file and model in `dir`.
void write_straight_line_case(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  write_lines((dir / "case.kld").string(), straight_line_case());
  write_lines((dir / "in.tpl").string(),
              {"ktf #", "#a                  #", "#b                  #"});
  write_lines((dir / "out.ins").string(),
              {"kif @", "l1 [y1]1:24", "l1 [y2]1:24", "l1 [y3]1:24", "l1 [y4]1:24", "l1 [y5]1:24"});
  write_lines((dir / "model.sh").string(),
              {"awk 'NR==1{a=$1} NR==2{b=$1} END{for(x=1;x<=5;x++) printf \"%.12e\\n\", a*x+b}' "
               "in.dat > out.dat"});
}

class RunRecordProgram : public ScratchFolderTest<> {
 protected:
  std::filesystem::path master_dir() const { return folder_ / "master"; }
  std::filesystem::path slave_dir() const { return folder_ / "slave"; }
  const int port_ = free_loopback_port();
};

TEST_F(RunRecordProgram, WritesTheOpeningPartBeforeTheFirstRun) {
  write_straight_line_case(master_dir());
  write_straight_line_case(slave_dir());
  background_program master(master_dir(), {"case", "/h", ":" + std::to_string(port_)});
  background_program slave(slave_dir(), {"case", "/h", "127.0.0.1:" + std::to_string(port_)});
  ASSERT_EQ(master.wait(), 0) << master.err();
  EXPECT_EQ(slave.wait(), 0) << slave.err();
  // The header and the opening part, then the initial run.
  const std::string record = read_file((master_dir() / "case.rec").string());
  const std::string opening =
      std::string(24, ' ') + "KALD RUN RECORD: CASE case\n\n\n QORKALD Version: 17.0\n" +
      read_file(std::string(SUITE_TEST_DIR) + "/run_record/opening_part.rec");
  EXPECT_TRUE(record.starts_with(opening)) << record;
  EXPECT_NE(record.find(" INITIAL CONDITIONS: ", opening.size()), std::string::npos);
}

TEST_F(RunRecordProgram, RecordThatCannotBeOpenedEndsTheRunBeforeAnySlave) {
  write_straight_line_case(master_dir());
  std::filesystem::create_directory(master_dir() / "case.rec");
  write_lines((master_dir() / "case.rec" / "kept").string(), {"x"});
  background_program master(master_dir(), {"case", "/h", ":" + std::to_string(port_)});
  ASSERT_EQ(master.wait(), 1) << master.err();
  EXPECT_TRUE(
      through_frame(master.out()).ends_with(framed("Cannot open file case.rec for output.")))
      << master.out();
}

}  // namespace
}  // namespace kald::testing

#endif
