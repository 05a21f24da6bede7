/*
 * Checks the text layout of headers, matrices and vectors sent to an output unit, and the in-place
 * reversal of columns and vector elements. The fixture opens out.txt on one fixed unit before a
 * test body runs. A body then calls the writers in the order in which their lines should appear,
 * and reads the lines back through a helper that closes the unit first. Expected lines are built
 * from a 14-character name area followed by 12-character fields with one blank between them.
 */
#include "matrix_writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "estimation_fixture.h"
#include "kalddata.h"
#include "unit_table.h"

namespace kald::testing {
namespace {

constexpr int matrix_unit = 77;

class MatrixWritersTest : public WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    ASSERT_EQ(kald_units().open(matrix_unit, "out.txt", FileAction::write), 0);
  }
  // Closing comes first so that buffered lines reach the file before it is read. Call it after the
  // last write of a test.
  Lines written() {
    kald_units().close(matrix_unit);
    return read_lines("out.txt");
  }
  static std::vector<FixedText<12>> names(int n) {
    std::vector<FixedText<12>> v;
    for (int i = 1; i <= n; ++i) v.emplace_back("p" + std::to_string(i));
    return v;
  }
  // The identity is symmetric, so the expected output is the same whether the array is held by
  // rows or by columns.
  static std::vector<double> identity(int n) {
    std::vector<double> a(static_cast<std::size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i * n + i)] = 1.0;
    return a;
  }
};

const std::string blanks14(14, ' ');
// The name may have at most 12 characters; for a longer one the unsigned subtraction wraps round
// and the string constructor throws.
std::string name12(const std::string& name) { return name + std::string(12 - name.size(), ' '); }

TEST_F(MatrixWritersTest, NineColumnsTakeTwoLinesAndAnEmptyLine) {
  int ifail = -1;
  writhed_(ifail, matrix_unit, 8, 9, names(9));
  ASSERT_EQ(ifail, 0);
  writarr_(ifail, 9, matrix_unit, 8, 9, identity(9), names(9));
  ASSERT_EQ(ifail, 0);
  const Lines lines = written();
  // Nine columns at eight per line need two lines, and an empty line follows: 3 lines for the
  // header and 3 for each of the 9 rows, 30 in all.
  ASSERT_EQ(lines.size(), 3u + 9u * 3u);
  std::string header = blanks14;
  for (int i = 1; i <= 8; ++i) header += name12("p" + std::to_string(i)) + " ";
  // The last field of a line has no separator after it.
  header.pop_back();
  EXPECT_EQ(lines[0], header);
  // 14 for the name area, 8 * 12 for the fields and 7 separators make 117.
  EXPECT_EQ(lines[0].size(), 117u);
  EXPECT_EQ(lines[1], blanks14 + name12("p9"));
  EXPECT_EQ(lines[2], "");
  const std::string zero = "   0.000    ";
  std::string row = " p1              1.000    ";
  for (int i = 2; i <= 8; ++i) row += " " + zero;
  EXPECT_EQ(lines[3], row);
  EXPECT_EQ(lines[3].size(), 117u);
  EXPECT_EQ(lines[4], blanks14 + " " + "  0.000    ");
  EXPECT_EQ(lines[5], "");
  // Row 9 starts at index 3 + 8 * 3 = 27. Its diagonal 1.000 is the ninth value, so it stands on
  // the continuation line at index 28.
  EXPECT_EQ(lines[27].substr(0, 27), " p9" + std::string(14, ' ') + "0.000     ");
  EXPECT_EQ(lines[28], blanks14 + " " + "  1.000    ");
  EXPECT_EQ(lines[29], "");
}

TEST_F(MatrixWritersTest, SizesOneEightAndSixteen) {
  int ifail = -1;
  writarr_(ifail, 1, matrix_unit, 8, 1, std::vector<double>{2.5}, names(1));
  writhed_(ifail, matrix_unit, 8, 8, names(8));
  writarr_(ifail, 8, matrix_unit, 8, 8, identity(8), names(8));
  writarr_(ifail, 16, matrix_unit, 8, 16, identity(16), names(16));
  writvec_(ifail, matrix_unit, 8, 1, std::vector<double>{-5.0});
  ASSERT_EQ(ifail, 0);
  const Lines lines = written();
  // One line for the 1 by 1 matrix, one header line, 8 rows without empty lines since 8 columns
  // fill exactly one line, 16 rows of 3 lines and one vector line: 59.
  ASSERT_EQ(lines.size(), 1u + 1u + 8u + 16u * 3u + 1u);
  EXPECT_EQ(lines[0], " p1              2.500    ");
  for (std::size_t r = 2; r < 10; ++r) EXPECT_EQ(lines[r].size(), 117u);
  // 16 columns: two full lines and an empty line per row.
  EXPECT_EQ(lines[10].size(), 117u);
  EXPECT_EQ(lines[11].size(), 117u);
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(lines.back(), blanks14 + "  -5.000    ");
}

TEST_F(MatrixWritersTest, VectorOfTenAndExponentForm) {
  int ifail = -1;
  std::vector<double> v(10, 0.0);
  v[0] = -1.23456e-7;
  v[9] = 6.0294e-4;
  writvec_(ifail, matrix_unit, 8, 10, v);
  ASSERT_EQ(ifail, 0);
  const Lines lines = written();
  // Ten elements wrap after the eighth, and unlike a wrapped matrix row the vector gets no empty
  // line after it.
  ASSERT_EQ(lines.size(), 2u);
  // Small nonzero values switch to exponent form with five significant digits, so -1.23456e-7
  // rounds to -1.2346E-07. Zero keeps the fixed form.
  EXPECT_EQ(lines[0].substr(0, 26), blanks14 + " -1.2346E-07");
  EXPECT_EQ(lines[1], blanks14 + "   0.000    " + "  " + " 6.0294E-04");
}

TEST_F(MatrixWritersTest, NothingWrittenBelowOne) {
  int ifail = -1;
  writhed_(ifail, matrix_unit, 8, 0, {});
  writarr_(ifail, 0, matrix_unit, 8, 0, {}, {});
  writvec_(ifail, matrix_unit, 8, 0, {});
  EXPECT_EQ(ifail, 0);
  EXPECT_TRUE(written().empty());
}

TEST_F(MatrixWritersTest, FailedWriteGivesFlag) {
  // The fixture already holds this unit open on out.txt, so it is released before being tied to a
  // device that can be opened but refuses written data as if the disk were full.
  kald_units().close(matrix_unit);
  ASSERT_EQ(kald_units().open(matrix_unit, "/dev/full", FileAction::write), 0);
  // Enough lines to pass any output buffer.
  int ifail = 0;
  // 81 * 81 values of 12 characters give over 78000 characters.
  const std::vector<double> full(81 * 81, 1.0);
  writarr_(ifail, 81, matrix_unit, 8, 81, full, names(81));
  EXPECT_EQ(ifail, 1);
}

TEST(MatrixReverse, ReversesColumnsOfTheGivenRowsOnly) {
  // 3 rows held with leading dimension 4, 3 columns; row 4 is outside nrow.
  std::vector<double> a = {1, 2, 3, 99, 4, 5, 6, 98, 7, 8, 9, 97};
  matrix_reverse_(4, 3, 3, a);
  EXPECT_EQ(a, (std::vector<double>{7, 8, 9, 99, 4, 5, 6, 98, 1, 2, 3, 97}));
  // One column has no partner to change places with, and zero rows leave nothing to move, so the
  // first element stays 7.
  matrix_reverse_(4, 3, 1, a);
  matrix_reverse_(4, 0, 3, a);
  EXPECT_EQ(a[0], 7);
  std::vector<double> v = {1, 2, 3, 4};
  vector_reverse_(4, v);
  EXPECT_EQ(v, (std::vector<double>{4, 3, 2, 1}));
  vector_reverse_(3, v);
  // Reversing the first three of 4, 3, 2, 1 gives 2, 3, 4 and leaves the last element alone.
  EXPECT_EQ(v, (std::vector<double>{2, 3, 4, 1}));
}

}  // namespace
}  // namespace kald::testing
