// The interception storage and coefficient at start-up: the INTERCEPTION table and the maps.

#include "interception_inputs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "program_runner.h"
#include "startup_reader_test.h"

namespace {

using program_runner::read_file;

class InterceptionInputsTest : public startup_reader_test {};

TEST_F(InterceptionInputsTest, InterceptionMapReplacesTheTableForItsOwnArray) {
  grid(2);
  s.interception_coeff = 1;
  // Both cells carry index 1, so the one table row serves them both. Its second number, 0.5, stays
  // in icep_coef for the two cells. Its first, 1.5, ends up in neither array, because the storage
  // map opened below puts 3 and 4 into icep_stor instead.
  mapping_table("INTERCEPTION", "1 1", table_row("1", "1.5 0.5"), s.mtable_flags.interception);
  std::snprintf(s.storage_capacity_file, sizeof s.storage_capacity_file, "stor.asc");
  open(s.storage_capacity_fp, "stor.asc", map("3 4"));
  ASSERT_EQ(call([&] { Read_Interception(s, err, table); }), 0) << err.message.str();
  EXPECT_EQ(s.icep_stor[1], 3.0);
  EXPECT_EQ(s.icep_stor[2], 4.0);
  EXPECT_EQ(s.icep_coef[1], 0.5);
  EXPECT_EQ(s.icep_coef[2], 0.5);
  EXPECT_NE(
      summary_text().find("reading interception coeff. table and map from the master table file\n"),
      std::string::npos);
}

}  // namespace
