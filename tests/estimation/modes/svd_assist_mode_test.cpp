// The temporary base Jacobian is made ready only as a fresh regular file of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "estimation_fixture.h"
#include "kalddata.h"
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

}  // namespace
}  // namespace kald::testing
