/*
 * Checks which derivative commands get a reference run and where a parameter's base outputs come
 * from. The tests adjust the global kalddata that the fixture fills, and it is reset before and
 * after each one.
 */
#include "observation_rereferencing.h"

#include <gtest/gtest.h>

#include <vector>

#include "estimation_fixture.h"
#include "kalddata.h"

namespace kald::testing {
namespace {

// Parameters p1..p4 with derivative commands 1, 3, 3, 1 (p4 fixed and using command 2).
class ReferenceRunTable : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_estimation_state();
    KaldData& d = kalddata;
    d.npar = 4;
    ASSERT_TRUE(d.itrans.allocate(1, 4, 0) && d.dercom.allocate(1, 4, 1));
    d.dercom(2) = d.dercom(3) = 3;
    d.itrans(4) = -1000000;
    // Command 2 is used by the fixed p4 alone, so it must stay out of the expected tables.
    d.dercom(4) = 2;
  }
  void TearDown() override { reset_estimation_state(); }
};

TEST_F(ReferenceRunTable, OneRunForEachDerivativeCommandAboveOneInUse) {
  kalddata.numcom = 3;
  EXPECT_EQ(reference_run_table().command, (std::vector<std::int32_t>{3}));
  kalddata.itrans(2) = 1 - 2000000;  // frozen at a bound: still adjustable
  kalddata.itrans(3) = -1000000;
  EXPECT_EQ(reference_run_table().command, (std::vector<std::int32_t>{3}));
  // With p2 and p3 both fixed, only p1 is adjustable, and its command 1 needs no run while numcom
  // is above one.
  kalddata.itrans(2) = -1000000;
  EXPECT_TRUE(reference_run_table().command.empty());
  kalddata.numcom = 1;  // one command: always the one run
  EXPECT_EQ(reference_run_table().command, (std::vector<std::int32_t>{1}));
}

TEST_F(ReferenceRunTable, CommandOneParametersKeepTheIterationsOutputsWithSeveralCommands) {
  kalddata.numcom = 3;
  kalddata.nobs = 2;
  KaldArray<double> own, base;
  // The different fills, 7 and 0, show that base was overwritten from own.
  ASSERT_TRUE(own.allocate(1, 2, 7.0) && base.allocate(1, 2, 0.0));
  DriverState state;
  EXPECT_EQ(reference_base(state, reference_run_table(), 1, own, base), 0);
  EXPECT_EQ(base(1), 7.0);
  EXPECT_EQ(base(2), 7.0);
}

}  // namespace
}  // namespace kald::testing
