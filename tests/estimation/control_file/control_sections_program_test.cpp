// qorkald run as a program on control files whose parameter, observation, model-file and prior
// sections are at fault: the framed message and the status.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../support/program_runner.h"
#include "control_sections_fixture.h"
#include "run_manager_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

// One run of the program: the edit is applied to the reference lines, the further files are
// written beside the control file, and message is the text expected inside the frame.
struct ProgramCase {
  const char* what;
  Edit edit;
  std::vector<std::pair<std::string, Lines>> files;  // further input files
  const char* name;  // the control-file argument; the master's /h follows it
  const char* message;
};

class ControlSectionsProgram : public ScratchFolderTest<::testing::TestWithParam<ProgramCase>> {};

// Writes the input into the case's own scratch folder, runs the program there as master, and
// expects the banner directly followed by the framed message. The exit status is checked too,
// since a message alone would not show that the run ended as a failure.
TEST_P(ControlSectionsProgram, FramesTheMessageAndEndsWithStatusOne) {
  const ProgramCase& c = GetParam();
  Lines lines = reference_lines();
  if (c.edit) c.edit(lines);
  // The argument and the file on disk differ: the argument lacks the extension and may carry
  // quotes, while the file is written with .kld and without quotes. Only the quoted name with a
  // blank needs the other file name.
  const std::string name =
      std::string(c.name).starts_with("\"my case") ? "my case.kld" : "case.kld";
  write_lines((folder_ / name).string(), lines);
  for (const auto& [file, contents] : c.files) write_lines((folder_ / file).string(), contents);
  const auto result =
      program_runner::run(folder_, QORKALD_BIN, std::string(c.name) + " /h " + master_hostport());
  EXPECT_EQ(through_frame(result.out), banner + framed(c.message));
  EXPECT_EQ(result.status, 1);
}

Edit observation_file_section() {
  return [](Lines& l) {
    l.erase(l.begin() + 17, l.begin() + 21);
    l.insert(l.begin() + 17, {"* observation file", "obs.dat"});
  };
}

// The zero middle row makes the determinant 0. The master must refuse this matrix, and the slave
// must get past it.
const Lines singular_covariance = {"1.0 0.0 0.0", "0.0 0.0 0.0", "0.0 0.0 1.0"};

class ControlSectionsSlave : public ScratchFolderTest<> {};

TEST_F(ControlSectionsSlave, LeavesTheCovarianceFileUnread) {
  Lines lines = reference_lines();
  // set_line returns an edit, which is applied here at once because no read_case does it.
  set_line(17, "obsgp cov.txt")(lines);
  write_lines((folder_ / "case.kld").string(), lines);
  write_lines((folder_ / "cov.txt").string(), singular_covariance);
  write_instructions(folder_, 3);
  const auto result = run_slave_of_fake_master(folder_, "case");
  // A slave that took in the matrix would stop with the covariance message. Ending at the master's
  // word with status 0 shows that it went on to its normal end.
  EXPECT_TRUE(result.out.ends_with("\n Slave execution terminated by master.\n\n")) << result.out;
  EXPECT_EQ(result.status, 0) << result.err;
}

// The what text of each case becomes part of the test name, so it must consist of letters and
// digits without blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlSectionsProgram,
    ::testing::Values(
        ProgramCase{"UnknownTransformation",
                    set_line(15, "p2 logx factor 2.0 0.1 10.0 g1 1.0 0.0"),
                    {},
                    "case",
                    "Illegal entry on line 15 of file case.kld. Check with TIRSOK."},
        ProgramCase{"ObservationGroupCountBeyondTheFilesLines",
                    set_line(4, "2 3 1 0 200000000"),
                    {},
                    "case",
                    "Unexpected end encountered to file case.kld."},
        ProgramCase{"RowCountBeyond32Bits",
                    set_line(4, "2 3 1 2147483647 1"),
                    {},
                    "case",
                    "Illegal entry on line 4 of file case.kld. Check with TIRSOK."},
        ProgramCase{"NameWithABlank",
                    set_line(15, "p2 logx factor 2.0 0.1 10.0 g1 1.0 0.0"),
                    {},
                    "\"my case\"",
                    "Illegal entry on line 15 of file \"my case.kld\". Check with TIRSOK."},
        ProgramCase{
            "TiedToItself",
            [](Lines& l) {
              l[3] = "3 3 1 0 1";
              l.insert(l.begin() + 15, {"p3 tied relative 1.0 0.1 10.0 g1 1.0 0.0", "p3 p3"});
            },
            {},
            "case",
            "Parameter cannot be tied to itself at line 17 of file case.kld."},
        ProgramCase{"TiedParameterWithoutTieLine",
                    [](Lines& l) {
                      // Two tied parameters and two tie lines agree in number, but both lines name
                      // p3. The reader therefore has to check names, as a count of lines would let
                      // p4 through.
                      l[3] = "4 3 1 0 1";
                      l.insert(l.begin() + 15,
                               {"p3 tied relative 1.0 0.1 10.0 g1 1.0 0.0",
                                "p4 tied relative 1.0 0.1 10.0 g1 1.0 0.0", "p3 p1", "p3 p2"});
                    },
                    {},
                    "case",
                    "Tied parameter \"p4\" is not named on any tie line of file case.kld."},
        ProgramCase{"BothParametersFixed",
                    [](Lines& l) {
                      // Each of these lines is valid by itself; the refusal comes from the total,
                      // which leaves nothing to adjust.
                      l[13] = "p1 fixed relative 1.0 0.1 10.0 g1 1.0 0.0";
                      l[14] = "p2 fixed factor 2.0 0.1 10.0 g1 1.0 0.0";
                    },
                    {},
                    "case",
                    "There are no adjustable parameters in file case.kld."},
        ProgramCase{"ObservationFileWithoutKof",
                    observation_file_section(),
                    {{"obs.dat", {"obs"}}},
                    "case",
                    "KALD observation file must begin with \"kof\""},
        ProgramCase{"UnknownGroupInTheObservationFile",
                    observation_file_section(),
                    {{"obs.dat", {"kof", "o1 1 1 obsgp", "o2 2 1 obsgp", "o3 3 1 obs"}}},
                    "case",
                    "Unknown observation group \"obs\" at line 4 of file obs.dat."},
        ProgramCase{"SingularCovarianceOnTheMaster",
                    set_line(17, "obsgp cov.txt"),
                    {{"cov.txt", singular_covariance}},
                    "case",
                    "File cov.txt contains an illegal covariance matrix."},
        ProgramCase{"OutputHeaderWithMoreText",
                    [](Lines& l) {
                      l[23] = "* model input";
                      l[25] = "* model output extra";
                    },
                    {},
                    "case",
                    "\"* model output\" section header expected at line 26 of file case.kld."},
        ProgramCase{"TwoPriorTermsWithRoomForOne",
                    [](Lines& l) {
                      with_prior({"pi1 1.0 * p1 + 2.0 * log(p2) = 3.0 2.0 obsgp"})(l);
                      l[3] = "2 3 1 1 1 2";
                    },
                    {},
                    "case",
                    "MAXCOMPDIM must be set larger for greater compressed storage capacity."}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kald::testing

#endif
