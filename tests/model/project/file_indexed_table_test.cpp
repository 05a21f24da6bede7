#include "file_indexed_table.h"

#include <gtest/gtest.h>

#include <string>

#include "err_struct.h"

namespace {

using small_table = file_indexed_table<double, 4>;

TEST(FileIndexedTable, StartsZeroFilled) {
  const small_table table("test");
  for (int64_t i = 0; i < small_table::kEntries; ++i) EXPECT_EQ(table[i], 0.0);
}

TEST(FileIndexedTable, AcceptsEveryIndexInsideTheTable) {
  small_table table("test");
  err_struct err;
  for (int64_t i = 0; i <= small_table::kLastIndex; ++i) table.at(i, "f.dat", err) = 1.5 * i;
  EXPECT_EQ(table[3], 4.5);
  EXPECT_TRUE(err.message.str().empty());
}

// An index from a file past either end is refused with the file named, and nothing is written.
TEST(FileIndexedTable, RefusesAnIndexOutsideTheTableNamingTheFile) {
  struct refusal {
    int64_t index;
    int64_t line;
    const char* expected;
  };
  const refusal cases[] = {
      {4, 0, "Error: index 4 in file soils.tbl is outside the test table (0 to 3).\n"},
      {-1, 0, "Error: index -1 in file soils.tbl is outside the test table (0 to 3).\n"},
      {100000, 12,
       "Error: index 100000 on line 12 of file soils.tbl is outside the test table (0 to 3).\n"},
  };
  for (const auto& c : cases) {
    small_table table("test");
    err_struct err;
    try {
      table.at(c.index, "soils.tbl", err, c.line) = 9.0;
      ADD_FAILURE() << "index " << c.index << " was accepted";
    } catch (int code) {
      EXPECT_EQ(code, 400);
    }
    EXPECT_EQ(err.message.str(), c.expected);
    for (int64_t i = 0; i < small_table::kEntries; ++i) EXPECT_EQ(table[i], 0.0);
  }
}

}  // namespace
