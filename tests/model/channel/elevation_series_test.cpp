/*
 * Checks the reading of elevation series from text files, the lookups on them and the pumps that
 * draw on them. A test writes a file into the scratch folder, has the store read it by its bare
 * name, then fetches a series by name and evaluates it at an elevation or a water depth. Pump
 * cards name their series, so the file has to be read before the cards are added. Failures reach
 * the caller as a thrown int, with the text left in the shared err.message.
 */
#include "elevation_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "err_struct.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "time_series.h"

namespace {

class ElevationSeriesTest : public testing::Test {
 protected:
  void write(const std::string& name, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the store opens it.
    std::ofstream(folder.file(name)) << text;
  }
  working_folder folder;
  err_struct err;
  timeseries series;
  replace_io rio;
  // Declared last because it takes the addresses of the members above: they are constructed before
  // it and destroyed after it.
  elevseries store{&err, &series, &rio};
};

TEST_F(ElevationSeriesTest, ReadsBlocksAndFindsNamesByPrefix) {
  write(
      "es.txt",
      "comment\nVESKA_ES\n\"A1\"\n1 10\n2 20\n3 30\nEND_ES\nbetween\nVESKA_ES\nA\n5 50\nEND_ES\n");
  testing::internal::CaptureStdout();
  store.elReadESFile("es.txt");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "2 elevation series read from file es.txt\n");
  elv_struct* a1 = store.elPointerFromName("A1");
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->count, 3);
  // The exact name A exists as the second block, yet the prefix match on the earlier A1 wins, so
  // block order in the file matters.
  EXPECT_EQ(store.elPointerFromName("A"), a1);
  EXPECT_EQ(store.elPointerFromName("B"), nullptr);
}

TEST_F(ElevationSeriesTest, MissingFileOrFileWithoutBlocksAddsNothing) {
  testing::internal::CaptureStdout();
  store.elReadESFile("nofile");
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error: Elevation series file not found [nofile]\n"),
            std::string::npos);
  EXPECT_EQ(store.first_series(), nullptr);
  // The header is one letter short of VESKA_ES, so no block opens and the lone END_ES counts for
  // nothing.
  write("none.txt", "VESKA_E\nEND_ES\n");
  testing::internal::CaptureStdout();
  store.elReadESFile("none.txt");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 elevation series read from file none.txt\n");
  EXPECT_EQ(store.first_series(), nullptr);
}

TEST_F(ElevationSeriesTest, BlockWithoutEndRunsToTheEndOfTheFile) {
  write("es.txt", "VESKA_ES\nopen\n1 2\n3 4\n");
  testing::internal::CaptureStdout();
  store.elReadESFile("es.txt");
  testing::internal::GetCapturedStdout();
  ASSERT_NE(store.elPointerFromName("open"), nullptr);
  EXPECT_EQ(store.elPointerFromName("open")->count, 2);
}

TEST_F(ElevationSeriesTest, OverlongNameIsRefusedNamingTheFile) {
  // 150 characters, one more than the longest name accepted.
  write("es.txt", "VESKA_ES\n" + std::string(150, 'n') + "\n1 2\nEND_ES\n");
  EXPECT_THROW(store.elReadESFile("es.txt"), int);
  EXPECT_NE(err.message.str().find("longer than 149 characters"), std::string::npos);
  EXPECT_NE(err.message.str().find("es.txt"), std::string::npos);
}

TEST_F(ElevationSeriesTest, LinearAndStepLookups) {
  write("es.txt", "VESKA_ES\ns\n1 10\n2 20\n3 30\nEND_ES\nVESKA_ES\none\n4 7\nEND_ES\n");
  testing::internal::CaptureStdout();
  store.elReadESFile("es.txt");
  testing::internal::GetCapturedStdout();
  const elv_struct* s = store.elPointerFromName("s");
  struct row {
    double z, linear, step;
  };
  // At 1.5 the linear value is 10 + 0.5 * 10 = 15 and the step value is that of the interval's
  // lower end, 10. An inner breakpoint belongs to the interval below it, so the step at 2 is still
  // 10, but the last elevation gives the last value, 30. Outside the table the end values hold.
  for (const row& r : {row{2, 20, 10}, row{1.5, 15, 10}, row{0, 10, 10}, row{9, 30, 30},
                       row{1, 10, 10}, row{3, 30, 30}}) {
    EXPECT_DOUBLE_EQ(store.elValFromElev(r.z, s), r.linear) << r.z;
    EXPECT_DOUBLE_EQ(store.elValFromElev_rating(r.z, s), r.linear) << r.z;
    EXPECT_DOUBLE_EQ(store.elValFromElev_rule(r.z, s), r.step) << r.z;
  }
  const elv_struct* one = store.elPointerFromName("one");
  EXPECT_EQ(store.elValFromElev(-100, one), 7.0);
  EXPECT_EQ(store.elValFromElev(100, one), 7.0);
}

TEST_F(ElevationSeriesTest, LookupErrorsThrow400WithTheirTexts) {
  // Returns the thrown int, or 0 if the lookup returns normally, which would fail the comparison
  // with 400.
  const auto code = [](const auto& lookup) {
    try {
      lookup();
    } catch (int c) {
      return c;
    }
    return 0;
  };
  EXPECT_EQ(code([&] { store.elValFromElev(1.0, nullptr); }), 400);
  EXPECT_EQ(err.message.str(),
            "Error: attempting to extract a value from an elevation series that does not exist.\n");
  elv_struct empty;
  std::snprintf(empty.name, sizeof empty.name, "e");
  // Emptied so that the comparison below sees the next message alone.
  err.message.str("");
  EXPECT_EQ(code([&] { store.elValFromElev_rule(1.0, &empty); }), 400);
  EXPECT_EQ(err.message.str(),
            "Error: attempting to extract a value from an elevation series [e] with no entries.\n");
  double e[2] = {1, 2};
  double v[2] = {5, 6};
  elv_struct unsorted;  // a NaN elevation falls in no interval
  unsorted.elevations = e;
  unsorted.values = v;
  unsorted.count = 2;
  std::snprintf(unsorted.name, sizeof unsorted.name, "u");
  err.message.str("");
  EXPECT_EQ(code([&] { store.elValFromElev(std::nan(""), &unsorted); }), 400);
  EXPECT_EQ(err.message.str(),
            "Error: something is really messed up with your elevation series [u].\n");
  // The arrays live on this test's stack, so the struct must not still point at them when it is
  // destroyed.
  unsorted.elevations = unsorted.values = nullptr;
}

TEST_F(ElevationSeriesTest, PumpToCardsBuildChannelPumps) {
  write("es.txt", "VESKA_ES\nrate\n0 1\nEND_ES\n");
  testing::internal::CaptureStdout();
  store.elReadESFile("es.txt");
  testing::internal::GetCapturedStdout();
  char line[] = "3 7 ELEV rate";
  pump_struct* p = store.pmAddPump(line, 2, 4);
  EXPECT_EQ(p->dest_link, 3);
  EXPECT_EQ(p->dest_node, 1);  // a plain trapezoid pumping link delivers to node 1
  EXPECT_EQ(p->flow_type, 0);
  EXPECT_EQ(p->elev_series, store.elPointerFromName("rate"));
  char ts_line[] = "3 7 TS none";
  // The same destination as the first card, but with 5 as the last argument the card's node 7 is
  // kept. A time series name that is not found still yields a pump, with a null series.
  pump_struct* q = store.pmAddPump(ts_line, 2, 5);
  EXPECT_EQ(q->dest_node, 7);
  EXPECT_EQ(q->flow_type, 1);
  EXPECT_EQ(q->time_series, nullptr);
  // The newest pump heads the list.
  EXPECT_EQ(store.channel_pumps(), q);
  char bad[] = "3 7 FLOW x";
  EXPECT_THROW(store.pmAddPump(bad, 2, 4), int);
  EXPECT_EQ(err.message.str(),
            "\n\nError in the channel input file: Flow type for pump is incorrectly\n"
            "defined for link 2. Must be ELEV or TS.\n");
}

// Two pumps on cell 1 and one on cell 2 over 100 s of a 10 m cell (dt / w^2 = 1 s/m^2).
TEST_F(ElevationSeriesTest, OverlandPumpsDrainTheirCellsNewestFirstAndNoDeeperThanTheWater) {
  write("es.txt", "VESKA_ES\nconst\n0 0.5\n10 0.5\nEND_ES\nVESKA_ES\nlin\n0 0\n10 1\nEND_ES\n");
  testing::internal::CaptureStdout();
  store.elReadESFile("es.txt");
  testing::internal::GetCapturedStdout();
  std::vector<long> row{0, 1, 2, 3};
  // Rows and columns count from 1, so entry 0 is filler; columns 1 to 3 of row 1 hold cells 1 to
  // 3.
  std::vector<long*> mask{row.data(), row.data()};
  char first[] = "1 1 ELEV const";
  char second[] = "1 1 ELEV lin";
  char other[] = "1 2 ELEV const";
  for (char* line : {first, second, other}) {
    ASSERT_NE(store.pmAddOVPump(line, mask.data(), 1, 3), nullptr);
  }
  double h[] = {0.0, 1.0, 0.2, 0.3};
  // With dt / w^2 = 1 a series value is directly the depth removed, looked up at the cell's
  // current depth. The order shows in the result: const before lin would leave 0.5 - 0.05 = 0.45
  // instead of 0.4.
  store.pmOverlandPumping(h, 100.0, 2450000.0, 10.0);
  // The other pump, then lin takes 0.1 of the 1 m and const 0.5 of the 0.9 m left.
  EXPECT_NEAR(h[1], 0.4, 1e-12);
  EXPECT_EQ(h[2], 0.0);  // 0.5 m asked of 0.2 m
  // No pump stands on cell 3, so its depth is unchanged.
  EXPECT_EQ(h[3], 0.3);
}

}  // namespace
