// The temporary base Jacobian is made ready only as a fresh regular file of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "estimation_fixture.h"
#include "kalddata.h"
#include "svd_assist_data.h"
#include "svd_assist_mode.h"

namespace kald::testing {
namespace {

namespace fs = std::filesystem;

class TemporaryBaseJacobian : public WorkingFolderTest {};

TEST_F(TemporaryBaseJacobian, AnOldFileMakesWayForAnEmptyNewOne) {
  write_lines("p###.jco", {"left by an earlier run"});
  ASSERT_EQ(prepare_temporary_base_jacobian("p###.jco"), 0);
  EXPECT_TRUE(fs::is_regular_file("p###.jco"));
  EXPECT_EQ(fs::file_size("p###.jco"), 0u);
  fs::remove("p###.jco");
  ASSERT_EQ(prepare_temporary_base_jacobian("p###.jco"), 0);
  EXPECT_TRUE(fs::is_regular_file("p###.jco"));
}

// A link planted under the name (also one that points nowhere) and anything else that is not a
// regular file is refused and left alone, as is what a link points to.
TEST_F(TemporaryBaseJacobian, RefusesWhatIsNotARegularFile) {
  write_lines("target", {"keep"});
  fs::create_symlink("target", "p###.jco");
  EXPECT_EQ(prepare_temporary_base_jacobian("p###.jco"), 1);
  EXPECT_EQ(message(), "Cannot open temporary base Jacobian file p###.jco for writing.");
  EXPECT_EQ(read_lines("target"), Lines{"keep"});
  EXPECT_TRUE(fs::is_symlink("p###.jco"));

  fs::remove("p###.jco");
  fs::remove("target");
  fs::create_symlink("target", "p###.jco");
  EXPECT_EQ(prepare_temporary_base_jacobian("p###.jco"), 1);
  EXPECT_FALSE(fs::exists("target"));

  fs::remove("p###.jco");
  fs::create_directory("p###.jco");
  EXPECT_EQ(prepare_temporary_base_jacobian("p###.jco"), 1);
  EXPECT_TRUE(fs::is_directory("p###.jco"));
}

// The base parameter file falls due after an iteration that found a new best set, after every
// Pareto iteration, and in regularisation mode after one whose measurement objective function does
// not exceed the acceptance level; without SVD-assist never.
TEST_F(TemporaryBaseJacobian, BaseParametersFallDueAtTheEndOfAnIteration) {
  struct Case {
    std::int32_t svda, kaldmode;
    bool improved;
    std::int32_t regularising;
    double phi_meas;
    std::int32_t due;
  };
  const Case cases[] = {
      {1, 1, true, 0, 9.0, 1},  {1, 1, false, 0, 9.0, 0}, {1, 4, false, 0, 9.0, 1},
      {1, 3, false, 1, 5.0, 1}, {1, 3, false, 1, 5.5, 0}, {1, 3, false, 0, 1.0, 0},
      {0, 1, true, 0, 9.0, 0},
  };
  for (const Case& c : cases) {
    kalddata.svda = c.svda;
    kalddata.kaldmode = c.kaldmode;
    kalddata.phimaccept = 5.0;
    svd_parm_data.svda_save = 0;
    DriverState state;
    state.regularisation_active = c.regularising;
    state.current_phi_meas = c.phi_meas;
    note_base_parameters_due(state, c.improved);
    EXPECT_EQ(svd_parm_data.svda_save, c.due)
        << c.svda << " " << c.kaldmode << " " << c.improved << " " << c.regularising << " "
        << c.phi_meas;
  }
  svd_parm_data = SvdParmData{};
}

// With nothing due, the end of the run only tells where the base parameters are, and Pareto mode
// not even that.
TEST_F(TemporaryBaseJacobian, NoteOnTheBaseParameterFileIsLeftOutInParetoMode) {
  svd_parm_data.svda_save = 0;
  svd_parm_data.baseparfile = "case.bpa";
  for (const std::int32_t mode : {1, 4}) {
    kalddata.kaldmode = mode;
    DriverState state;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(finish_svd_assist_run(state), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find(" Optimised base parameters are recorded in file case.bpa.") !=
                  std::string::npos,
              mode == 1)
        << out;
    if (mode == 4) {
      EXPECT_EQ(out, "");
    }
  }
  svd_parm_data = SvdParmData{};
}

}  // namespace
}  // namespace kald::testing
