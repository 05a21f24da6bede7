/*
 * Checks that freshly made parameter records hold only zeros by viewing each as a packed run of
 * doubles.
 */
#include "lumped_model_params.h"

#include <gtest/gtest.h>

namespace {

template <typename Record>
void expect_all_zero(const Record& record, size_t reals) {
  // The size check comes first because it ends the helper before the loop could read past a
  // smaller record.
  ASSERT_EQ(sizeof record, reals * sizeof(double));
  const double* values = reinterpret_cast<const double*>(&record);
  for (size_t i = 0; i < reals; ++i) EXPECT_EQ(values[i], 0.0) << "field " << i;
}

TEST(LumpedModelParams, FreshRecordsAreAllZero) {
  expect_all_zero(fland_params{}, 20);
  expect_all_zero(congw_params{}, 9);
}

}  // namespace
