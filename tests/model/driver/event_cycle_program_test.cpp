// Whole-program runs of the event cycle on project G: the event start, the screen line, the
// end of the event and the totals written at the end of the run.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>

#include "event_cycle.h"
#include "grid_fixture.h"
#include "program_folder_test.h"
#include "program_runner.h"
#include "scratch_folder.h"

namespace {

using program_runner::program_result;

const std::regex kRunEnd("Run time: [ 0-9]{3}\\.[0-9]{2}\\(s\\) \nVESKA Terminated\\.\n");

class EventCycleProgramTest : public program_folder_test {
 protected:
  program_result run(const std::string& cards) {
    grid_fixture::write_fixture(dir_, cards);
    return run_in_folder(VESKA_BIN, "p.prj");
  }
  std::string file(const std::string& name) { return read(name); }
  // What the run printed after "Running....".
  static std::string loop_part(const program_result& r) {
    const std::size_t at = r.out.find("Running....");
    return at == std::string::npos ? r.out : r.out.substr(at + 11);
  }
  // The number printed after a label of the totals, NaN when the label is missing.
  static double total(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + label.size()));
  }
};

TEST_F(EventCycleProgramTest, SingleEventRunsToItsDurationAndWritesTheTotals) {
  const program_result r = run("");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string loop = loop_part(r);
  const std::string head = event_cycle::event_start("60") + event_cycle::kFirstScreenLine;
  ASSERT_EQ(loop.rfind(head, 0), 0u) << loop;
  const std::size_t end = loop.find(event_cycle::kSingleEventEnd);
  ASSERT_NE(end, std::string::npos) << loop;
  // The rain reaches the outlet: later screen lines show it flowing.
  EXPECT_NE(loop.find("event  1 elapsed time     1.00   6/01/2005 00:01:00 Qout="),
            std::string::npos)
      << loop;
  EXPECT_TRUE(std::regex_match(loop.substr(end + event_cycle::kSingleEventEnd.size()), kRunEnd))
      << loop;
  // 10 mm/h for 30 minutes on four cells of 100 m2: 2 m3, on the surface or gone.
  const std::string totals = file("s.out");
  EXPECT_NEAR(total(totals, "Total amount of precip="), 2.0, 0.005) << totals;
  EXPECT_GT(total(totals, "Total amount of discharge="), 0.0) << totals;
  EXPECT_NEAR(
      total(totals, "Total amount of discharge=") + total(totals, "Final volume on surface="), 2.0,
      0.02)
      << totals;
  EXPECT_TRUE(std::regex_search(totals, std::regex("Overall mass balance error = +-?0\\.000000 ")))
      << totals;
  // The event report lists its warnings under "THE FOLLOWING WARNINGS ARE GIVEN:"; none here.
  EXPECT_EQ(file("s.out").find("!WARNING!"), std::string::npos);
  EXPECT_EQ(file("s.out").find("WARNING:"), std::string::npos);
}

TEST_F(EventCycleProgramTest, AbsoluteEndBeforeTheStartEndsTheRunAtTheFirstPass) {
  const program_result r = run("END_TIME 2005 5 31 0 0\n");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string head = event_cycle::event_start("60") + event_cycle::kFirstScreenLine +
                           "Event   1 is over due to specified absolute end time \n"
                           "Simulation is over due to specifed absolute end time \n";
  const std::string loop = loop_part(r);
  ASSERT_EQ(loop.rfind(head, 0), 0u) << loop;
  EXPECT_TRUE(std::regex_match(loop.substr(head.size()), kRunEnd)) << loop;
  EXPECT_TRUE(file("s.out").ends_with(event_cycle::kZeroTotals));
}

TEST_F(EventCycleProgramTest, ScreenLineInCubicFeetAndStreamExtremesWithoutANetwork) {
  const program_result r = run("QOUT_CFS\nSTREAM_INFO\n");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string loop = loop_part(r);
  const std::string head = event_cycle::event_start("60") +
                           "event  1 elapsed time     0.00   6/01/2005 00:00:00 Qout=      "
                           "0.00000000 cfs\n"
                           "    ==> Max Yp (N -1, L -1) = -5000.000000\n"
                           "    ==> Min Yp (N -1, L -1) = 5000.000000\n"
                           "    ==> Max Qp (N -1, L -1) = -5000.000000\n"
                           "    ==> Min Qp (N -1, L -1) = 5000.000000\n";
  EXPECT_EQ(loop.rfind(head, 0), 0u) << loop;
}

TEST_F(EventCycleProgramTest, OptimisationLineOfTheEventInBothUnits) {
  EXPECT_EQ(run("OPTIMIZE\n").status, 0);
  // The event's outflow volume, 0.4355 m3 of the 2 m3 of rain, and its small peak.
  // Then the run's line: the event counter + 1 and the outlet volume.
  EXPECT_EQ(file("veska_optim.out"), "1     0.000           0.4355\n2      0.435514\n");
  EXPECT_EQ(run("OPTIMIZE\nQOUT_CFS\n").status, 0);
  EXPECT_EQ(file("veska_optim.out"), "1     0.01         15.38234\n2     15.382341\n");
}

}  // namespace
