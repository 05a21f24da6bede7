/*
 * Checks how a request in the file kald.stp changes the global stop flags and what is printed
 * about it. A test gives the first content and, for pauses, the contents that follow. A
 * replacement clock writes the next content whenever the code under test sleeps, so no real time
 * passes. The helper captures the printed text, and the tests then look at sstop and wstop.
 */
#include "stop_file.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>

#include "build_variant.h"
#include "dates_and_waiting.h"
#include "model_interface_fixture.h"

namespace kald {
namespace {

using testing::ModelInterfaceTest;

// A clock whose every sleep lets the user rewrite "kald.stp" with the next scripted content.
class scripted_user : public kald_clock {
 public:
  explicit scripted_user(std::deque<std::string> contents) : contents_(std::move(contents)) {}
  void sleep_seconds(int seconds) override {
    slept += seconds;
    // After the last scripted content the file stays as it is. The scripts here end with a value
    // other than 3, which lets the pause finish.
    if (contents_.empty()) return;
    std::ofstream("kald.stp") << contents_.front() << "\n";
    contents_.pop_front();
  }
  int slept = 0;

 private:
  std::deque<std::string> contents_;
};

class StopFileTest : public ModelInterfaceTest {
 protected:
  void TearDown() override {
    // The build variant is a global setting and would otherwise carry over into later tests.
    set_build_variant(BuildVariant::serial);
    ModelInterfaceTest::TearDown();
  }
  // Runs stopress_ with the file first holding `first` and then the scripted contents.
  std::string run(const std::string& first, std::deque<std::string> later = {}) {
    std::ofstream("kald.stp") << first << "\n";
    scripted_user user(std::move(later));
    // Declared after the clock it refers to, so it is destroyed first and the clock outlives its
    // use.
    scoped_kald_clock seam(user);
    ::testing::internal::CaptureStdout();
    stopress_(0);
    // The clock is local to this function, so its total is copied out for the test to check.
    slept_ = user.slept;
    return ::testing::internal::GetCapturedStdout();
  }
  int slept_ = 0;
};

TEST_F(StopFileTest, PauseThenStop) {
  sstop = 0;
  EXPECT_EQ(
      run("3", {"3", "2"}),
      " KALD execution has been PAUSED...\n\n KALD execution has been STOPPED: tidying up.....\n");
  EXPECT_EQ(sstop, 2);
  EXPECT_EQ(wstop, 2);
  EXPECT_EQ(slept_, 2);
}

TEST_F(StopFileTest, PauseThenResumeKeepsTheEarlierRequest) {
  sstop = 0;
  EXPECT_EQ(run("3", {"0"}),
            " KALD execution has been PAUSED...\n KALD execution has been UNPAUSED.\n\n");
  EXPECT_EQ(sstop, 0);
  // A -1 also ends the pause, but it is stored as the request and no resume message is printed.
  EXPECT_EQ(run("3", {"-1"}), " KALD execution has been PAUSED...\n");
  EXPECT_EQ(sstop, -1);
}

TEST_F(StopFileTest, TenStopsOnlyASlave) {
  EXPECT_EQ(run("10"), "");
  EXPECT_EQ(sstop, 0);
  qorkald.qorslave = 1;
  // For a slave 10 is turned into 1 in both flags; with qorslave not yet set, the same content did
  // nothing.
  EXPECT_EQ(run("10"), "\n Slave execution has been terminated by user.\n");
  EXPECT_EQ(sstop, 1);
  EXPECT_EQ(wstop, 1);
}

TEST_F(StopFileTest, TextMissingFileAndOtherValuesRequestNothing) {
  for (const std::string content : {"abc", "", "4", "2.5"}) {
    SCOPED_TRACE(content);
    EXPECT_EQ(run(content), "");
    EXPECT_EQ(sstop, 0);
    // A 4 is a whole number and reaches wstop, but it is not a request that sstop takes over. The
    // other contents leave both at 0.
    EXPECT_EQ(wstop, 0 + (content == "4" ? 4 : 0));
  }
  std::remove("kald.stp");
  ::testing::internal::CaptureStdout();
  stopress_(0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(wstop, 0);
}

TEST_F(StopFileTest, MpiBuildKeepsTheOlderRule) {
  set_build_variant(BuildVariant::mpi);
  qorkald.qorslave = 1;
  // In this variant 10 has no effect even on a slave.
  EXPECT_EQ(run("10"), "");
  EXPECT_EQ(sstop, 0);
  EXPECT_EQ(run("1"), "\n KALD execution has been STOPPED: tidying up.....\n");
  EXPECT_EQ(sstop, 1);
  // The 2 replaces the 1 already in sstop, without a second message.
  EXPECT_EQ(run("2"), "");
  EXPECT_EQ(sstop, 2);
  sstop = 0;
  EXPECT_EQ(run("-3"), "");
  EXPECT_EQ(sstop, 0);
}

}  // namespace
}  // namespace kald
