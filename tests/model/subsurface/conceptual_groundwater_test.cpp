// The two-store conceptual groundwater update and its parameter file.

#include "conceptual_groundwater.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "g_file.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// Both stores start half full and drain 1 each in a step: 0.02 * 50 from the slow one and 0.1 * 10
// from the fast one.
congw_params stores() {
  congw_params p;
  p.slow_max = 100;
  p.fast_max = 20;
  p.slow_rate = 0.02;
  p.fast_rate = 0.1;
  p.slow_content = 50;
  p.fast_content = 10;
  return p;
}

TEST(ConceptualGroundwaterTest, WithoutRechargeTheStoresOnlyDrain) {
  congw_params p = stores();
  double slow = 0.0, fast = 0.0;
  conceptual_groundwater(0.0, p, &slow, &fast);
  EXPECT_DOUBLE_EQ(slow, 1.0);
  EXPECT_DOUBLE_EQ(fast, 1.0);
  EXPECT_DOUBLE_EQ(p.slow_content, 49.0);
  EXPECT_DOUBLE_EQ(p.fast_content, 9.0);
  EXPECT_DOUBLE_EQ(p.step_outflow, 2.0);
}

TEST(ConceptualGroundwaterTest, FullSlowStoreKeepsItsCapacityAndTheFastStoreTakesTheRest) {
  congw_params p = stores();
  p.slow_rate = 0.0;
  // Only 0.5 of room is left and nothing drains from this store, so its share of the 30, about 20,
  // must overflow.
  p.slow_content = 99.5;
  double slow = 0.0, fast = 0.0;
  const double before = p.slow_content + p.fast_content;
  conceptual_groundwater(30.0, p, &slow, &fast);
  // Compared exactly: the content must land on the capacity itself, not within rounding of it.
  EXPECT_EQ(p.slow_content, p.slow_max);
  // Mass: what came in less what left stays in the two stores.
  EXPECT_NEAR(p.slow_content + p.fast_content, before + 30.0 - slow - fast, 1e-12);
}

// After draining (slow 49 of 100, fast 9 of 20) 6 mm of recharge split by the room left in each
// store, weighted toward the fast one by 20 / 120: share = (1/6) 2 (1 - 9/20) / ((1 - 49/100) +
// (1 - 9/20)) to the fast store, the rest to the slow one.
TEST(ConceptualGroundwaterTest, RechargeSplitsByTheRoomLeftInEachStore) {
  congw_params p = stores();
  double slow = 0.0, fast = 0.0;
  conceptual_groundwater(6.0, p, &slow, &fast);
  // About 0.173, so the fast store gains 1.04 of the 6 and the slow one 4.96.
  const double share = 2.0 / 6.0 * 0.55 / (0.51 + 0.55);
  EXPECT_DOUBLE_EQ(p.slow_content, 49.0 + (1.0 - share) * 6.0);
  EXPECT_DOUBLE_EQ(p.fast_content, 9.0 + share * 6.0);
  // The outflows equal those of the dry step, since the stores drain before the recharge is added.
  EXPECT_DOUBLE_EQ(slow, 1.0);
  EXPECT_DOUBLE_EQ(fast, 1.0);
  EXPECT_DOUBLE_EQ(p.step_outflow, 2.0);
}

// Each test writes its own parameter file in a scratch folder and reads it for a basin of a single
// 10 m cell.
class ConceptualFileTest : public ::testing::Test {
 protected:
  // The header is left out so that a test can put a right or a wrong one in front. The contents
  // are given as fractions of the capacities.
  static constexpr const char* kCards =
      "slow_max 100\nfast_max 20\nslow_rate 0.02\nfast_rate 0.1\nslow_content 0.5\n"
      "fast_content 0.5\nunderflow_percent 0.01\n";
  // Rows, columns and cells count from 1, so the mask needs 2 by 2 entries to hold the one cell at
  // [1][1].
  void SetUp() override {
    l2_alloc(2, 2, &mask, "mask");
    mask[1][1] = 1;
    d_alloc(&elev, 1, "elev");
    d_alloc(&area, 1, "area");
  }
  void TearDown() override {
    l2_free(&mask);
    d_free(&elev);
    d_free(&area);
  }
  void read(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the file is opened for reading.
    std::ofstream("cgw.par") << text;
    gFILE file(&rio);
    // ASSERT_TRUE returns from the enclosing function on failure, which is why read() must stay
    // void.
    ASSERT_TRUE(file.open("cgw.par", "r"));
    read_conceptual_gw_params(file, basins, p, 0, area, mask, elev, 1, 1, 10.0, rio, err);
  }
  // Gives the int that read() throws, or 0 when it throws none; an exception of another type
  // passes through to the test.
  int thrown_by(const std::string& text) {
    try {
      read(text);
    } catch (int code) {
      return code;
    }
    return 0;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  working_folder folder;
  replace_io rio;
  err_struct err;
  congw_params p;
  int64_t basins = 0;
  long** mask = nullptr;
  double* elev = nullptr;
  double* area = nullptr;
};

TEST_F(ConceptualFileTest, ReadsSevenCardsAndNeverLooksFurther) {
  // The line after the seventh card would be a duplicate if it were read.
  read(std::string("VESKA_CONCEPTUAL_GW\n") + kCards + "slow_max 5\n");
  // The fraction 0.5 from the file has become a depth: 0.5 * 100 here and 0.5 * 20 for the fast
  // store.
  EXPECT_DOUBLE_EQ(p.slow_content, 50.0);
  EXPECT_DOUBLE_EQ(p.fast_content, 10.0);
  // The outflow with both stores full: 2 from the slow one and 2 from the fast one.
  EXPECT_DOUBLE_EQ(p.max_outflow, 0.02 * 100 + 20 * 0.1);
  EXPECT_DOUBLE_EQ(area[1], 100.0);
}

TEST_F(ConceptualFileTest, EmptyOrNegativeCapacityBecomesTenWithItsWarning) {
  std::string text = std::string("VESKA_CONCEPTUAL_GW\n") + kCards;
  // The lengths 12 and 11 are those of the replaced words, so each line break survives and the
  // cards stay on separate lines.
  text.replace(text.find("slow_max 100"), 12, "slow_max 0");
  text.replace(text.find("fast_max 20"), 11, "fast_max -3");
  testing::internal::CaptureStderr();
  read(text);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING:slow_max changed!\nWARNING:fast_max changed!\n");
  EXPECT_DOUBLE_EQ(p.slow_max, 10.0);
  EXPECT_DOUBLE_EQ(p.fast_max, 10.0);
}

// Words that are no card, the header word and empty lines count for nothing; a rate or content
// of 0 is kept, and only an underflow fraction above 1 is corrected.
TEST_F(ConceptualFileTest, LinesThatAreNoCardsDoNotCountAndZeroValuesStay) {
  testing::internal::CaptureStderr();
  read(
      "VESKA_CONCEPTUAL_GW\nveska_conceptual_gw\nslow_max 100\nfast_max 20\nnotes 3\n\n"
      "slow_rate 0\nfast_rate 0\nslow_content 0\nfast_content 0\nunderflow_percent 1.5\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING:underflow_percent changed!\n");
  // The 1.5 in the file is replaced by 0.01, while the zeros below must come through exactly and
  // without a warning.
  EXPECT_DOUBLE_EQ(p.underflow_percent, 0.01);
  EXPECT_EQ(p.slow_rate, 0.0);
  EXPECT_EQ(p.fast_rate, 0.0);
  EXPECT_EQ(p.slow_content, 0.0);
  EXPECT_EQ(p.fast_content, 0.0);
  EXPECT_DOUBLE_EQ(p.slow_max, 100.0);
  EXPECT_DOUBLE_EQ(p.fast_max, 20.0);
}

TEST_F(ConceptualFileTest, RefusalsCarryTheirTexts) {
  EXPECT_EQ(thrown_by(std::string("VESKA_CGW\n") + kCards), 400);
  EXPECT_EQ(err.message.str(),
            "The specified Sacramento model input parameter file does not\nhave the proper "
            "header: VESKA_CONCEPTUAL_GW \n");
  // Emptied between the cases, so that each comparison sees only the text of its own refusal.
  err.message.str("");
  // Seven cards with slow_max twice and no underflow_percent: the count is complete, so only the
  // repeated card can cause the refusal.
  EXPECT_EQ(thrown_by("VESKA_CONCEPTUAL_GW\nslow_max 1\nslow_max 2\nfast_max 3\nslow_rate 1\n"
                      "fast_rate 1\nslow_content 1\nfast_content 1\n"),
            400);
  EXPECT_EQ(err.message.str(),
            "Duplicate cards read in Conceptual_GW parameter file.\nThere should be only 8 "
            "different cards in the file\nwith no duplicates.\n");
  err.message.str("");
  EXPECT_EQ(thrown_by("VESKA_CONCEPTUAL_GW\nslow_max 1\n"), 400);
  // Looks for this part alone, so the rest of the message is left open; the count of 1 is the
  // single card before the file ends.
  EXPECT_NE(err.message.str().find("The file should contain 9 parameters.  Only 1 parameters "
                                   "read.\n"),
            std::string::npos);
}

}  // namespace
