/*
 * Checks the writer that turns a layout such as `(1X,I5)` and a list of typed values into lines of
 * text. Most cases are rows of `LayoutCase` run through the one test of `LayoutTable`; the single
 * tests cover repetition, writes into fixed text, refused input, reuse of a parsed layout and
 * output to a stream. Expected texts are compared blank for blank, since field widths are part of
 * the result.
 */
#include "edit_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixed_text.h"

namespace kald {
namespace {

// One row of a table: the values are consumed in order by the value codes of the layout.
struct LayoutCase {
  const char* layout;
  std::vector<EditValue> values;
  std::string expected;  // lines joined by '\n'
};

// The layout and its values name each case.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.layout;
  for (const EditValue& v : c.values) {
    switch (v.kind()) {
      case EditValue::Kind::integer:
        *os << ' ' << v.integer();
        break;
      case EditValue::Kind::real: {
        char buffer[32];
        // 17 significant digits tell any two doubles apart, so the printed case shows the exact
        // value used.
        std::snprintf(buffer, sizeof buffer, "%.17g", v.real());
        *os << ' ' << buffer;
        break;
      }
      case EditValue::Kind::text:
        *os << " '" << v.text() << "'";
        break;
      case EditValue::Kind::logical:
        *os << ' ' << (v.logical() ? 'T' : 'F');
        break;
    }
  }
}

// The suites below supply the rows; a new case needs only a new row, no new test.
class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, WritesExpectedText) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(edit_text(c.layout, c.values), c.expected) << c.layout;
}

// The general form: fixed with four trailing blanks inside [0.1, 10^d) after rounding, else the
// exponent form; three-digit exponents lose their E.
INSTANTIATE_TEST_SUITE_P(
    GeneralForm, LayoutTable,
    ::testing::Values(LayoutCase{"(1PG11.4)", {1234.56}, "  1235.    "},
                      LayoutCase{"(1PG11.4)", {0.0123}, " 1.2300E-02"},
                      LayoutCase{"(1PG11.4)", {-5.0}, " -5.000    "},
                      LayoutCase{"(1PG11.4)", {0.0}, "  0.000    "},
                      LayoutCase{"(1PG11.4)", {0.1}, " 0.1000    "},
                      LayoutCase{"(1PG11.4)", {-0.1}, "-0.1000    "},
                      LayoutCase{"(1PG11.4)", {9999.4}, "  9999.    "},
                      LayoutCase{"(1PG11.4)", {9999.6}, " 9.9996E+03"},
                      LayoutCase{"(1PG11.4)", {-1.0e100}, "-1.0000+100"},
                      LayoutCase{"(1PG13.6)", {2.5e7}, " 2.500000E+07"},
                      LayoutCase{"(1PG13.6)", {1.5e-200}, " 1.500000-200"},
                      LayoutCase{"(1PG14.7)", {0.099999999}, " 0.1000000    "},
                      LayoutCase{"(1PG14.7)", {9999999.7}, " 9.9999997E+06"},
                      LayoutCase{"(1PG14.7)", {-1.01e299}, "-1.0100000+299"},
                      LayoutCase{"(1PG23.16)", {1.5}, "  1.500000000000000    "},
                      LayoutCase{"(1PG23.16)", {1e-5}, " 1.0000000000000001E-05"},
                      LayoutCase{"(1PG11.5)", {-1.5e-7}, "***********"},
                      LayoutCase{"(1PG10.4)", {-1.5e-7}, "**********"},
                      LayoutCase{"(G11.5)", {-12345678.0}, "-.12346E+08"},
                      LayoutCase{"(G12.5)", {-12345678.0}, "-0.12346E+08"},
                      LayoutCase{"(G15.7)", {0.0}, "   0.000000    "},
                      LayoutCase{"(G11.4)", {0.0123}, " 0.1230E-01"},
                      LayoutCase{"(g11.4)", {12.5}, "  12.50    "}));

// Ties are decided by printf on the exact binary value: 0.125 is exact and goes to even,
// 0.15 lies just below its decimal and rounds down, 12.345 just above and rounds up.
INSTANTIATE_TEST_SUITE_P(Rounding, LayoutTable,
                         ::testing::Values(LayoutCase{"(F5.2)", {0.125}, " 0.12"},
                                           LayoutCase{"(F5.2)", {0.375}, " 0.38"},
                                           LayoutCase{"(F4.1)", {0.15}, " 0.1"},
                                           LayoutCase{"(F4.1)", {0.25}, " 0.2"},
                                           LayoutCase{"(F8.2)", {-12.345}, "  -12.35"},
                                           LayoutCase{"(1PE9.1)", {2.5}, "  2.5E+00"},
                                           LayoutCase{"(1PE8.0)", {2.5}, "  2.E+00"}));

// A number too wide for its field becomes asterisks: 12345.678 under F7.3 needs nine characters.
// The zero before the point is dropped when there is no room for it (`.500` in F4.3), and a
// negative value that rounds to zero keeps its sign. Text shorter than its field is set to the
// right, and longer text keeps its leftmost characters.
INSTANTIATE_TEST_SUITE_P(
    FixedIntegerTextLogical, LayoutTable,
    ::testing::Values(
        LayoutCase{"(F7.3)", {0.5}, "  0.500"}, LayoutCase{"(F7.3)", {12345.678}, "*******"},
        LayoutCase{"(F4.3)", {0.5}, ".500"}, LayoutCase{"(F5.3)", {-0.5}, "-.500"},
        LayoutCase{"(F6.3)", {-0.0001}, "-0.000"}, LayoutCase{"(F5.0)", {3.0}, "   3."},
        LayoutCase{"(E10.3)", {1234.5}, " 0.123E+04"}, LayoutCase{"(E8.3)", {1234.5}, ".123E+04"},
        LayoutCase{"(E10.3)", {0.0}, " 0.000E+00"},
        LayoutCase{"(1PE10.3)", {-1234.5}, "-1.234E+03"},
        LayoutCase{"(1PE12.4)", {1.0e-300}, "  1.0000-300"}, LayoutCase{"(I4)", {12345}, "****"},
        LayoutCase{"(I4)", {-123}, "-123"}, LayoutCase{"(I5)", {-123}, " -123"},
        LayoutCase{"(A12)", {"p1"}, "          p1"}, LayoutCase{"(A2)", {"abc"}, "ab"},
        LayoutCase{"(A)", {" ab  "}, " ab  "}, LayoutCase{"(L3,L1)", {true, false}, "  TF"}));

// Positioning, text and the shape of a write.
INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutTable,
    ::testing::Values(
        LayoutCase{"(T8,A,T23,1PG13.6)", {"p1", 1.0}, "       p1               1.00000    "},
        LayoutCase{"(/,/)", {}, "\n\n"}, LayoutCase{"(//)", {}, "\n\n"},
        LayoutCase{"(/,' a')", {}, "\n a"}, LayoutCase{"(1X,'a',T20)", {}, " a"},
        LayoutCase{"(A,5X)", {"x"}, "x"}, LayoutCase{"('it''s',\" \"\"q\"\"\")", {}, "it's \"q\""},
        LayoutCase{"('abcdef',T3,'XY')", {}, "abXYef"},
        LayoutCase{"(' x =',I3,' y =',I3)", {1}, " x =  1 y ="},
        LayoutCase{"(1X,'\"',A,'\"')", {"nm"}, " \"nm\""},
        LayoutCase{"(' a', 'b',/' c')", {}, " ab\n c"},
        LayoutCase{"(1X,A,T9,'=',I3)", {"longer name", 3}, " longer =  3"},
        LayoutCase{"(3I2)", {1, 2, 3, 4, 5}, " 1 2 3\n 4 5"},
        LayoutCase{"(A,2(1X,I1))", {"r", 1, 2, 3, 4, 5}, "r 1 2\n 3 4\n 5"},
        LayoutCase{"(1P,E9.2,G9.2,0P,E9.2)", {1.0, 1e-5, 1.0}, " 1.00E+00 1.00E-05 0.10E+01"},
        LayoutCase{"(1PG9.2,F6.2)", {1e-5, 1.5}, " 1.00E-05  1.50"}));

TEST(EditFormat, RepeatsGroupOnNewLineWhenMoreValuesFollow) {
  // One value more than the 500 the layout takes in one pass; the last differs so that it can be
  // recognised on the second line.
  std::vector<EditValue> values(501, EditValue(1.0));
  values.back() = EditValue(-2.5);
  const std::vector<std::string> lines = edit_lines("(500(1X,1PG14.7))", values);
  ASSERT_EQ(lines.size(), 2u);
  // Each value takes 15 characters, one blank from 1X and 14 from the number, so the first line
  // has 7500.
  EXPECT_EQ(lines[0].size(), 500u * 15u);
  EXPECT_EQ(lines[0].substr(0, 15), "   1.000000    ");
  EXPECT_EQ(lines[1], "  -2.500000    ");
}

TEST(EditFormat, GeneralFormMatchesPrintfDigitsAcrossMagnitudes) {
  // Every value in the fixed range keeps d significant digits, every other value d+1 in the
  // exponent form: read back, each must lie within half a unit of its last digit.
  for (int p = -12; p <= 12; ++p) {
    // 9.99999999 rounds up to the next power of ten at seven digits, which tests the switch
    // between the fixed and exponent forms.
    for (double m : {1.0, 1.23456789, 9.87654321, 9.99999999}) {
      const double x = m * std::pow(10.0, p);
      const std::string s = edit_text("(1PG14.7)", {x});
      ASSERT_EQ(s.size(), 14u) << x;
      // Powers up to 12 keep the exponent at two digits, so its E is written and `std::stod` reads
      // the whole number. With three digits the E is gone, and `1.500000-200` would be read as
      // 1.5.
      const double back = std::stod(s);
      // Half a unit of the seventh digit is at most 5e-7 of the value, reached near 1.000000. The
      // little above that leaves room for rounding when the text is read back.
      EXPECT_NEAR(back, x, std::fabs(x) * 5.01e-7) << s;
    }
  }
}

TEST(EditFormat, FixedTextWrittenAtFullLengthUnlessTrimmed) {
  const FixedText<6> name("ab");
  // A `FixedText` passed as it is keeps its padding, so its declared length decides the width
  // under a plain A; `trimmed()` gives only the text.
  EXPECT_EQ(edit_text("('[',A,']')", {name}), "[ab    ]");
  EXPECT_EQ(edit_text("('[',A,']')", {name.trimmed()}), "[ab]");
}

TEST(EditFormat, InternalWriteFillsTextOfStatedLength) {
  FixedText<10> word("old text");
  // The result takes the four columns of I4, and the rest of the ten is blanked, so nothing of the
  // old text remains.
  ASSERT_EQ(edit_internal(word, "(I4)", {-15}), 0);
  EXPECT_EQ(word.view(), " -15      ");
  // 14 characters do not fit in 10: the call returns 1 and leaves the text blank, not cut.
  ASSERT_EQ(edit_internal(word, "(1PG14.7)", {1.0}), 1);
  EXPECT_TRUE(word.blank());
  // The layout makes two lines, and a fixed text can take only one.
  EXPECT_EQ(edit_internal(word, "(I2,/,I2)", {1, 2}), 1);
}

TEST(EditFormat, ListDirectedTextLine) {
  // The line opens with one blank, and the pieces follow each other with nothing between them.
  EXPECT_EQ(list_directed_line({"\"TABLE", " IN\""}), " \"TABLE IN\"");
  EXPECT_EQ(list_directed_line({}), "");
}

TEST(EditFormat, ValuesOutsideTheLayoutStopAtFirstValueCode) {
  // Writing ends at the first value code that has no value, here I5, so the text ` b` behind it
  // does not appear.
  EXPECT_EQ(edit_text("(1X,'a',I5,' b')", {}), " a");
  // A write without values still makes one line, though an empty one.
  EXPECT_EQ(edit_lines("(I3)", {}).size(), 1u);
}

TEST(EditFormat, NonFiniteValuesFillTheirField) {
  // NaN and infinities are set to the right of the field. `-Infinity` is spelled out where its
  // nine characters fit, while a width of 5 gets the short `Inf`.
  EXPECT_EQ(edit_text("(F10.3)", {std::nan("")}), "       NaN");
  EXPECT_EQ(edit_text("(1PG14.7)", {-INFINITY}), "     -Infinity");
  EXPECT_EQ(edit_text("(F5.1)", {INFINITY}), "  Inf");
}

TEST(EditFormat, RefusesBrokenLayoutsAndWrongValueKinds) {
  // Among these are missing brackets, an unknown letter, F without its decimals, a zero width, an
  // unclosed quote and text after the closing bracket.
  for (const char* bad : {"I5", "(I5", "(Q5)", "(F7)", "(I0)", "('abc)", "(TL3)", "(I5)x"}) {
    EXPECT_THROW(EditLayout{bad}, std::invalid_argument) << bad;
  }
  EXPECT_THROW(edit_text("(I5)", {1.5}), std::invalid_argument);
  // Values are not converted between kinds: the integer 1 is refused by F5.1 just as 1.5 is by I5.
  EXPECT_THROW(edit_text("(F5.1)", {1}), std::invalid_argument);
  EXPECT_THROW(edit_text("(A)", {2}), std::invalid_argument);
  // This layout has no code that could take a value, so repeating it would never use the value up;
  // it is refused instead.
  EXPECT_THROW(edit_text("('no values')", {1}), std::invalid_argument);
}

TEST(EditFormat, LayoutReadOnceServesManyWrites) {
  const EditLayout layout("(1X,A12,2X,1PG14.7,2X,I8)");
  std::vector<std::string> lines;
  const std::vector<EditValue> first = {"par1", 2.0, 7};
  const std::vector<EditValue> second = {"par2", -3.0, 8};
  // `format` adds its lines to those already in the vector, so the two calls leave two lines.
  layout.format(first, lines);
  layout.format(second, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            std::string(" ") + "        par1" + "  " + "  2.000000    " + "  " + "       7");
  EXPECT_EQ(lines[1],
            std::string(" ") + "        par2" + "  " + " -3.000000    " + "  " + "       8");
}

TEST(EditFormat, ScreenWritesCanLeaveTheLineOpen) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  // `LineEnd::open` holds back the final line end, so the answer written next continues the
  // prompt's line.
  ASSERT_EQ(edit_write(stream, "(/,' Enter value: ')", {}, LineEnd::open), 0);
  ASSERT_EQ(edit_write(stream, "(A)", {"yes"}), 0);
  // A stream opened for both directions must be repositioned between writing and reading; the
  // rewind does that and returns to the start.
  std::rewind(stream);
  char buffer[64] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, stream);
  std::fclose(stream);
  EXPECT_EQ(std::string(buffer, n), "\n Enter value: yes\n");
}

}  // namespace
}  // namespace kald
