#include "run_clock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "estimation_fixture.h"
#include "scripted_clock.h"
#include "unit_table.h"

namespace kald {
namespace {

using testing::scripted_clock;
using testing::WorkingFolderTest;

class RunClockTest : public WorkingFolderTest {
 protected:
  scripted_clock clock_;
  scoped_kald_clock use_{clock_};
};

TEST_F(RunClockTest, SecondsCountAcrossMidnightAndTheMonthEnd) {
  clock_.now = {2026, 1, 31, 23, 59, 59.50};
  std::int32_t seconds = -1;
  getsecs_(seconds, 1);
  EXPECT_EQ(newtime.view(), "23:59:59.50");
  clock_.now = {2026, 2, 1, 0, 0, 1.25};
  getsecs_(seconds, 0);
  EXPECT_EQ(seconds, 1);
  EXPECT_EQ(newtime.view(), "00:00: 1.25");
  clock_.now = {2026, 3, 1, 0, 0, 1.25};
  getsecs_(seconds, 0);
  EXPECT_EQ(seconds, 28 * 86400 + 1);
}

TEST_F(RunClockTest, ClosingAUnitThatIsNotOpenSucceedsAtOnce) {
  int ifail = -1;
  closefile_(ifail, 77, 1, "nothing", kalddata.cline.span());
  EXPECT_EQ(ifail, 0);
  EXPECT_TRUE(clock_.sleeps.empty());
  ASSERT_EQ(kald_units().open(77, "open.txt", FileAction::write), 0);
  closefile_(ifail, 77, 1, "open.txt", kalddata.cline.span());
  EXPECT_EQ(ifail, 0);
  EXPECT_FALSE(kald_units().is_open(77));
}

TEST_F(RunClockTest, DeletingRemovesTheFileAndAMissingFileIsNoWork) {
  int ifail = -1;
  delfile_(ifail, -78, "missing.txt", kalddata.cline.span());
  EXPECT_EQ(ifail, 0);
  EXPECT_TRUE(clock_.sleeps.empty());
  testing::write_lines("there.txt", {"x"});
  delfile_(ifail, 78, "there.txt", kalddata.cline.span());
  EXPECT_EQ(ifail, 0);
  EXPECT_FALSE(std::filesystem::exists("there.txt"));
  EXPECT_FALSE(kald_units().is_open(78));
}

}  // namespace
}  // namespace kald
