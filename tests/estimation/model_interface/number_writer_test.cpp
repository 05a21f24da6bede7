#include "number_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "number_io.h"

namespace kald {
namespace {

struct written {
  int code = 0;
  std::string word;
  double tval = 0.0;
};

written write(double v, int width, int precis, int nopnt) {
  std::array<char, 23> word{};
  written w;
  wrtsig_(w.code, v, word, width, precis, w.tval, nopnt);
  w.word.assign(word.data(), word.size());
  w.word.erase(w.word.find_last_not_of(' ') + 1);
  return w;
}

struct example {
  double v;
  int width;
  int precis;
  int nopnt;
  const char* word;
  double tval;
};

TEST(NumberWriter, WritesTheWorkedExamples) {
  const example examples[] = {
      {3.14159265358979, 8, 0, 0, "3.141593", 3.141593},
      {-3.14159265358979, 8, 0, 0, "-3.14159", -3.14159},
      {123456.7, 6, 0, 0, "1.23E5", 123000.0},
      {123456.7, 6, 0, 1, "123457", 123457.0},
      {1.23456789e20, 8, 0, 0, "1.235E20", 1.235e20},
      {1.23456789e20, 8, 0, 1, "12346E16", 1.2346e20},
      {1.23456789e12, 10, 0, 0, "1234.568E9", 1.234568e12},
      {9.9999999e9, 6, 0, 0, "10.0E9", 1e10},
      {1.2345e-10, 8, 0, 0, ".1234E-9", 1.234e-10},
      {0.00012345, 10, 0, 0, "1.23450E-4", 0.00012345},
      {0.00012345, 10, 0, 1, "123450E-9", 0.00012345},
      {0.0, 8, 0, 0, "0.000000", 0.0},
      {0.5, 3, 0, 0, ".50", 0.5},
      {-0.5, 3, 0, 0, "-.5", -0.5},
      {12345.678, 15, 0, 0, "1.2345678E+04", 12345.678},
      {12345.678, 23, 1, 0, "1.234567800000000E+004", 12345.678},
      // A field wider than the protocol allows behaves as the widest one.
      {12345.678, 40, 0, 0, "1.2345678E+04", 12345.678},
      // Too few significant decimals in fixed notation: the exponent form does better.
      {0.0001, 10, 0, 0, "1.00000E-4", 0.0001},
      {-0.0, 8, 0, 0, "0.000000", 0.0},
  };
  for (const example& e : examples) {
    SCOPED_TRACE(e.word);
    const written w = write(e.v, e.width, e.precis, e.nopnt);
    EXPECT_EQ(w.code, 0);
    EXPECT_EQ(w.word, e.word);
    EXPECT_DOUBLE_EQ(w.tval, e.tval);
  }
}

// Worked out by hand at the edges of each choice the writer makes.
TEST(NumberWriter, WritesTheWordAtEachBoundaryOfWidthSignExponentAndRule) {
  const example examples[] = {
      // The narrowest field that holds a value; nopoint may drop the final point.
      {5.0, 3, 0, 0, "5.0", 5.0},
      {123.0, 4, 0, 0, "123.", 123.0},
      {123.0, 3, 0, 1, "123", 123.0},
      {-123.0, 5, 0, 0, "-123.", -123.0},
      {-123.0, 4, 0, 1, "-123", -123.0},
      {1234.0, 4, 0, 0, "1.E3", 1000.0},
      {1234.0, 3, 0, 1, "1E3", 1000.0},
      {99999.7, 6, 0, 1, "100000", 100000.0},  // the rounding carries into the sixth digit
      {12345.6, 6, 0, 1, "12346.", 12346.0},   // without its point it would not fill the field
      // Full form against fixed notation at the protocol widths, for both signs.
      {-12345.678, 14, 0, 0, "-1.2345678E+04", -12345.678},
      {-12345.678, 13, 0, 0, "-12345.678000", -12345.678},
      {12345.678, 12, 0, 0, "12345.678000", 12345.678},
      {12345.678, 12, 0, 1, "123456780E-4", 12345.678},
      {12345.678, 11, 0, 1, "12345.67800", 12345.678},
      {12345.678, 13, 1, 0, "12345.6780000", 12345.678},
      {12345.678, 22, 1, 0, "1.234567800000000E+004", 12345.678},
      {-12345.678, 22, 1, 0, "-12345.677999999999884", -12345.678},
      {-12345.678, 23, 1, 0, "-1.234567800000000E+004", -12345.678},
      {-12345.678, 30, 1, 0, "-1.234567800000000E+004", -12345.678},
      {-12345.678, 30, 0, 1, "-1.2345678E+04", -12345.678},
      {12345.678, 21, 1, 1, "12345678000000000E-12", 12345.678},
      // Integer and compact exponent: too long (one digit less), too short (one more), and a
      // longer exponent that sends it back to the shorter candidate.
      {9.9999e12, 6, 0, 1, "100E11", 1e13},
      {1.2345678e-5, 8, 0, 1, "12346E-9", 1.2346e-5},
      {1.2345678e-6, 8, 0, 1, "1235E-9", 1.235e-6},
      {-1.2345678e-6, 8, 0, 1, "-1235E-9", -1.235e-6},
      // Exponents of one, two and three digits, shifted to 9 or 99 where that gains a digit.
      {1.23456789e-11, 8, 0, 0, "1.23E-11", 1.23e-11},
      {-1.23456789e12, 10, 0, 0, "-1234.57E9", -1.23457e12},
      {1.23456789e150, 12, 1, 0, "1.234568E150", 1.234568e150},
      {1.23456789e103, 12, 1, 0, "12345.679E99", 1.2345679e103},
      {1.23456789e-150, 12, 1, 0, "1.23457E-150", 1.23457e-150},
      {1.5e-100, 10, 1, 0, ".15000E-99", 1.5e-100},
      // Rounding that carries the exponent into one more digit.
      {9.9999999e10, 7, 0, 0, "100.0E9", 1e11},
      {9.99999e99, 8, 1, 0, "10.00E99", 1e100},
      {9.999999e102, 10, 1, 0, "10000.0E99", 1e103},
      // The largest exponents each protocol takes.
      {1e38, 8, 0, 0, "1.000E38", 1e38},
      {1e-38, 8, 0, 0, "1.00E-38", 1e-38},
      {1e275, 10, 1, 0, "1.0000E275", 1e275},
  };
  for (const example& e : examples) {
    SCOPED_TRACE(e.word);
    const written w = write(e.v, e.width, e.precis, e.nopnt);
    EXPECT_EQ(w.code, 0);
    EXPECT_EQ(w.word, e.word);
    EXPECT_DOUBLE_EQ(w.tval, e.tval);
  }
}

TEST(NumberWriter, ReportsValuesThatCannotBeWritten) {
  // One column short of the narrowest field above.
  EXPECT_EQ(write(123.0, 3, 0, 0).code, 3);
  EXPECT_EQ(write(-123.0, 4, 0, 0).code, 3);
  EXPECT_EQ(write(-123.0, 3, 0, 1).code, 3);
  EXPECT_EQ(write(1234.0, 3, 0, 0).code, 3);
  EXPECT_EQ(write(2e39, 15, 0, 0).code, 1);
  EXPECT_EQ(write(1e-39, 8, 0, 0).code, 1);
  EXPECT_EQ(write(2e276, 23, 1, 0).code, 2);
  EXPECT_EQ(write(2e-276, 23, 1, 1).code, 2);
  EXPECT_EQ(write(0.00001, 3, 0, 0).code, 3);
  EXPECT_EQ(write(1e300, 10, 1, 0).code, 2);
  EXPECT_EQ(write(1e40, 8, 0, 0).code, 1);
  EXPECT_EQ(write(-1e-39, 15, 0, 1).code, 1);
  EXPECT_EQ(write(1e200, 23, 1, 0).code, 0);
  // A model value that overflowed (value times scale) or is undefined has no exponent at all.
  EXPECT_EQ(write(INFINITY, 10, 0, 0).code, 1);
  EXPECT_EQ(write(-INFINITY, 23, 1, 1).code, 2);
  EXPECT_EQ(write(std::nan(""), 8, 0, 0).code, 1);
}

// Half a unit in the last digit of the word, from the word's own digits and exponent.
double half_unit_in_last_digit(const std::string& word) {
  const std::size_t e = word.find('E');
  const std::string mantissa = word.substr(0, e);
  const int exponent = e == std::string::npos ? 0 : std::stoi(word.substr(e + 1));
  const std::size_t point = mantissa.find('.');
  const int decimals =
      point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  return 0.5 * std::pow(10.0, exponent - decimals);
}

TEST(NumberWriter, WordsFitTheirFieldAndCarryTheValueToHalfAUnitInTheLastDigit) {
  const double mantissas[] = {1.0, 1.5, 3.14159265358979, 9.99999999, 9.5, 0.999999999, 7.25};
  for (int precis = 0; precis <= 1; ++precis) {
    const int widest = precis == 0 ? 15 : 23;
    const int max_exponent = precis == 0 ? 36 : 270;
    for (int nopnt = 0; nopnt <= 1; ++nopnt) {
      for (int exponent = -max_exponent; exponent <= max_exponent; exponent += 3) {
        for (const double m : mantissas) {
          for (const double sign : {1.0, -1.0}) {
            const double v = sign * m * std::pow(10.0, exponent);
            for (int width = 3; width <= 25; ++width) {
              const written w = write(v, width, precis, nopnt);
              SCOPED_TRACE(::testing::Message() << v << " in " << width << " precis " << precis
                                                << " nopnt " << nopnt << ": " << w.word);
              ASSERT_GE(w.code, 0);
              if (width >= 10) {
                ASSERT_EQ(w.code, 0);
              }
              if (w.code != 0) continue;
              ASSERT_LE(static_cast<int>(w.word.size()), std::min(width, widest));
              int ifail = 0;
              double back = 0.0;
              drealrd_(ifail, w.word, back);
              ASSERT_EQ(ifail, 0);
              ASSERT_EQ(back, w.tval);
              const double tolerance =
                  half_unit_in_last_digit(w.word) * (1 + 1e-9) + std::fabs(v) * 1e-15;
              ASSERT_LE(std::fabs(w.tval - v), tolerance);
            }
          }
        }
      }
    }
  }
}

TEST(NumberWriter, PointRuleKeepsAPointInEveryWord) {
  for (const double v : {123456.7, 1.23456789e20, 0.00012345, 42.0, -7.0}) {
    for (int width = 4; width <= 12; ++width) {
      const written w = write(v, width, 0, 0);
      if (w.code == 0) {
        EXPECT_NE(w.word.find('.'), std::string::npos) << w.word;
      }
    }
  }
}

}  // namespace
}  // namespace kald
