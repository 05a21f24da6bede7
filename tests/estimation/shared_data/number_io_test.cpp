/*
 * Checks how numbers are read from column ranges of text and written back into fixed-width text.
 * The central reader takes a kind (0 for integer, 1 for real) and a first and last column, counted
 * from 1 and both included. It reports through a flag that is 0 on success and 1 on failure. Other
 * readers take a whole text or a pair of numbers joined by a colon. Flags and results mostly start
 * from values that a correct call must replace.
 */
#include "number_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixed_text.h"

namespace kald {
namespace {

struct IntCase {
  const char* field;
  int ifail;
  std::int32_t value;
};

TEST(NumberIo, IntegerFieldSyntax) {
  // Blanks are dropped wherever they stand, so " 4 2 " reads as 42, and an all-blank field is
  // zero. Values one past either 32-bit limit must fail instead of wrapping.
  for (const IntCase c :
       {IntCase{" 4 2 ", 0, 42}, IntCase{"   ", 0, 0}, IntCase{"-17", 0, -17}, IntCase{"+ 5", 0, 5},
        IntCase{"4.2", 1, 0}, IntCase{"1e3", 1, 0}, IntCase{"--1", 1, 0}, IntCase{"1-", 1, 0},
        IntCase{"-", 1, 0}, IntCase{"2147483647", 0, 2147483647},
        IntCase{"-2147483648", 0, -2147483647 - 1}, IntCase{"2147483648", 1, 0},
        IntCase{"-2147483649", 1, 0}, IntCase{"99999999999999999999", 1, 0}}) {
    int ifail = -1;
    std::int32_t iv = -99;
    double dv = 0;
    // The letters on both sides would spoil the number if the range were off by one column: " 4 2
    // " makes a line of 7 characters, of which columns 2 to 6 are read.
    const std::string line = std::string("x") + c.field + "y";
    numrd_(ifail, 0, 2, static_cast<int>(line.size()) - 1, iv, dv, line);
    EXPECT_EQ(ifail, c.ifail) << '"' << c.field << '"';
    if (c.ifail == 0) {
      EXPECT_EQ(iv, c.value) << c.field;
    }
  }
}

struct RealCase {
  const char* field;
  int ifail;
  double value;
};

TEST(NumberIo, RealFieldSyntax) {
  // The exponent may start with D, E or just a sign, so "1.5-3" is 0.0015, and "1 2.5 e 1" closes
  // up to 12.5e1 = 125. An exponent letter without digits, a second point and an overflowing value
  // are refused.
  for (const RealCase c :
       {RealCase{"1.5D+02", 0, 150.0}, RealCase{"1.5-3", 0, 0.0015}, RealCase{"-.5e1", 0, -5.0},
        RealCase{"3", 0, 3.0}, RealCase{"  ", 0, 0.0}, RealCase{"1 2.5 e 1", 0, 125.0},
        RealCase{"2.d-1", 0, 0.2}, RealCase{"+7E+2", 0, 700.0}, RealCase{"1.5+3", 0, 1500.0},
        RealCase{"0.1", 0, 0.1}, RealCase{"1.5e", 1, 0}, RealCase{"1.5e+", 1, 0},
        RealCase{"1.2.3", 1, 0}, RealCase{".", 1, 0}, RealCase{"e5", 1, 0}, RealCase{"abc", 1, 0},
        RealCase{"1e999", 1, 0}, RealCase{"nan", 1, 0}, RealCase{"1,5", 1, 0}}) {
    int ifail = -1;
    std::int32_t iv = 0;
    double dv = -99;
    const std::string field = c.field;
    numrd_(ifail, 1, 1, static_cast<int>(field.size()), iv, dv, field);
    EXPECT_EQ(ifail, c.ifail) << '"' << c.field << '"';
    if (c.ifail == 0) {
      // The comparison is exact, so the reader must give the same double as the compiler does for
      // the literal.
      EXPECT_EQ(dv, c.value) << c.field;
    }
  }
}

TEST(NumberIo, RangeWidthsAndKinds) {
  const std::string line(120, '1');
  int ifail = -1;
  std::int32_t iv = 0;
  double dv = 0;
  numrd_(ifail, 1, 1, 99, iv, dv, line);
  EXPECT_EQ(ifail, 0);
  // A run of 99 ones equals (10^99 - 1) / 9. The formula itself rounds, hence the comparison with
  // a tolerance.
  EXPECT_DOUBLE_EQ(dv, 1.0 / 9.0 * (std::pow(10.0, 99) - 1.0));
  numrd_(ifail, 1, 1, 100, iv, dv, line);
  EXPECT_EQ(ifail, 1);
  // A last column before the first is an error, not an empty field.
  numrd_(ifail, 0, 5, 4, iv, dv, line);
  EXPECT_EQ(ifail, 1);
  numrd_(ifail, 0, 118, 121, iv, dv, line);  // beyond the line
  EXPECT_EQ(ifail, 1);
  iv = 7;
  // A kind other than 0 and 1 succeeds and leaves the integer untouched.
  numrd_(ifail, 2, 1, 5, iv, dv, line);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(iv, 7);
}

TEST(NumberIo, WholeTextReaders) {
  int ifail = -1;
  std::int32_t iv = -1;
  const FixedText<10> blank;
  intread_(ifail, blank, iv);
  EXPECT_EQ(ifail, 1);
  // Here a blank text counts as zero, whereas intread_ above refuses it.
  intrd_(ifail, blank, iv);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(iv, 0);
  intrd_(ifail, "2147483648", iv);
  EXPECT_EQ(ifail, 1);
  intread_(ifail, FixedText<12>("  -12"), iv);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(iv, -12);
  double dv = -1;
  drealrd_(ifail, FixedText<20>("1.25d0"), dv);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(dv, 1.25);
  drealrd_(ifail, std::string(1000, ' '), dv);  // longer than the widest field
  EXPECT_EQ(ifail, 1);
}

TEST(NumberIo, GetnumReadsColumnPairOfInstructionItem) {
  const std::string line = "[obs1]21:30";
  int ifail = -1;
  // On entry n is the column of the closing bracket, and the first number starts right after it.
  int n = 6;
  std::int32_t c1 = 0;
  std::int32_t c2 = 0;
  getnum_(ifail, line, n, 11, c1, c2);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(c1, 21);
  EXPECT_EQ(c2, 30);
  // After success n is the column of the colon: "21" fills columns 7 and 8, so the colon is at 9.
  EXPECT_EQ(n, 9);

  for (const char* bad : {"[obs1]21", "[obs1]21:", "[obs1]:30", "[obs1]x:30", "[obs1]21:3y"}) {
    n = 6;
    const std::string item = bad;
    getnum_(ifail, item, n, static_cast<int>(item.size()), c1, c2);
    EXPECT_EQ(ifail, 1) << bad;
  }
  n = 6;
  getnum_(ifail, "[obs1]x:30", n, 10, c1, c2);
  EXPECT_EQ(n, 6);  // the first number failed: n stays
}

TEST(NumberIo, WritintLeftAdjustsOrFillsWithAsterisks) {
  FixedText<10> t("junk junk!");
  writint_(t, -15);
  EXPECT_EQ(t.view(), "-15       ");
  FixedText<5> narrow;
  writint_(narrow, 123456);
  EXPECT_EQ(narrow.view(), "*****");
  // The sign takes a place too: -1234 just fits five characters, while -12345 needs six and gives
  // asterisks.
  writint_(narrow, -1234);
  EXPECT_EQ(narrow.view(), "-1234");
  writint_(narrow, -12345);
  EXPECT_EQ(narrow.view(), "*****");
  FixedText<11> wide;
  // The lowest 32-bit value is written as a difference because 2147483648 does not fit a 32-bit
  // int.
  writint_(wide, -2147483647 - 1);
  EXPECT_EQ(wide.view(), "-2147483648");
}

}  // namespace
}  // namespace kald
