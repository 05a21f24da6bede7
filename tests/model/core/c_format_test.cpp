/*
 * Compares the text built by c_format with literal expected strings, first for layouts written in
 * the call and then for layouts wrapped in c_runtime, whose mismatches surface as
 * std::invalid_argument. c_layout_accepts answers the same question as a bool, without formatting
 * a value. The last test sends the same kind of layouts through c_fprintf and c_printf and reads
 * back the bytes that arrived.
 */
#include "c_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

TEST(CFormat, SixtyFourBitIntegersPrintInFullUnderEveryIntegerConversion) {
  const int64_t big = 5000000000;
  // None of these values but 7 fits in 32 bits, and a plain %d in C would read an int. The
  // expected text shows that the argument's own type decides the width, whatever the length
  // modifier says.
  EXPECT_EQ(c_format("%d|%ld|%i|%lld|%5d", big, big, -big, big, int64_t{7}),
            "5000000000|5000000000|-5000000000|5000000000|    7");
  EXPECT_EQ(c_format("%04d_%s", int64_t{3}, "out.dat"), "0003_out.dat");
  EXPECT_EQ(c_format("%04d_%s", int64_t{12345}, "out.dat"), "12345_out.dat");
  EXPECT_EQ(c_format("%hd %hhd", int64_t{70000}, 300), "70000 300");  // modifiers never narrow
  EXPECT_EQ(c_format("%d %d", INT64_MIN, INT64_MAX), "-9223372036854775808 9223372036854775807");
  // 1 << 40 is 16 to the power 10, hence a 1 followed by ten zeros in hexadecimal; 8 in octal is
  // 10.
  EXPECT_EQ(c_format("%u %x %X %o", uint64_t{18446744073709551615u}, 255, int64_t{1} << 40, 8),
            "18446744073709551615 ff 10000000000 10");
}

TEST(CFormat, LayoutsOfTheModelRenderAsInC) {
  struct row {
    std::string got;
    const char* expected;
  };
  // Some rows rest on finer rules of C. 2.25 is an exact tie in binary, so %.1f rounds to the even
  // digit and %05.1f gives 002.2. A star takes its width or precision from the arguments, so 4, 7
  // prints 7 in four columns, and a negative width such as -4 means left-justified in four. An
  // integer under %lf is converted to floating point first.
  const row rows[] = {
      {c_format("total time (s): %8.2lf\n", 12.345), "total time (s):    12.35\n"},
      {c_format("Run time: %6.2lf(s) \n", 0.5), "Run time:   0.50(s) \n"},
      {c_format("%2d: %8.6lf\t", 3, 0.25), " 3: 0.250000\t"},
      {c_format("  %-14s = ", "[A]"), "  [A]            = "},
      {c_format("%6.2lf|%-8.3f%%|%e|%g", 1.5, 2.0, 1234.5, 0.0001),
       "  1.50|2.000   %|1.234500e+03|0.0001"},
      {c_format("%+d % d %05.1f %#x", 5, 5, 2.25, 255), "+5  5 002.2 0xff"},
      {c_format("%c%c", 'o', 107), "ok"},
      {c_format("%*d|%-*d|%.*f", 4, 7, 3, 7, 2, 3.14159), "   7|7  |3.14"},
      {c_format("%*d|", -4, 7), "7   |"},
      {c_format("%lf", int64_t{3}), "3.000000"},
      {c_format("no conversions, 100%% sure"), "no conversions, 100% sure"},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.expected);
}

TEST(CFormat, TextValuesArePaddedAndCutWithoutReadingPastTheirStorage) {
  // There is no terminating null here, so the length has to come from the array's extent; a search
  // for the end would run past the third character.
  const char unterminated[3] = {'a', 'b', 'c'};
  const char* null_text = nullptr;
  EXPECT_EQ(c_format("[%s][%.2s][%5s][%-5s][%s]", unterminated, "xyz", std::string("ab"),
                     std::string_view("cd"), null_text),
            "[abc][xy][   ab][cd   ][(null)]");
  // The opposite case: the text ends at the first null, and the ten unused characters after it
  // must not be printed.
  char field[16] = "short";
  EXPECT_EQ(c_format("%s|", field), "short|");
  // Percent signs inside a value are plain text and must not be taken for further conversions.
  EXPECT_EQ(c_format("%s", std::string("50% done %d")), "50% done %d");
}

TEST(CFormat, LongResultsAreNotCut) {
  const std::string long_text(1000, 'w');
  EXPECT_EQ(c_format("%s.", long_text), long_text + ".");
  EXPECT_EQ(c_format("%400d", 1).size(), 400u);
  // One digit, the point and 300 decimals make 302 characters.
  EXPECT_EQ(c_format("%.300f", 1.0).size(), 302u);
}

TEST(CFormat, RuntimeLayoutsAreCheckedAgainstTheirValues) {
  EXPECT_EQ(c_format(c_runtime("x=%-8.3f%%"), 2.0), "x=2.000   %");
  EXPECT_EQ(c_format(c_runtime("%ld"), int64_t{7}), "7");
  EXPECT_EQ(c_format(c_runtime("%s"), std::string("Rain gauge")), "Rain gauge");
  // A single double is supplied to each of these. They fail for different reasons: the wrong kind
  // or number of conversions, a lone % at the end, %n, an unknown letter, or an enormous width.
  const std::vector<std::string> refused = {"%d %d", "%5.1lf%", "%n",          "%s",
                                            "%q",    "%",       "%1234567890d"};
  for (const std::string& layout : refused) {
    EXPECT_THROW(c_format(c_runtime(layout), 1.5), std::invalid_argument) << layout;
  }
  EXPECT_THROW(c_format(c_runtime("%d"), 1.5), std::invalid_argument);
  EXPECT_THROW(c_format(c_runtime("%f %f"), 1.5), std::invalid_argument);
  // The star uses up the 1 as its width, which leaves no value for the d.
  EXPECT_THROW(c_format(c_runtime("%*d"), 1), std::invalid_argument);

  EXPECT_TRUE(c_layout_accepts<double>("%6.2lf"));
  EXPECT_TRUE(c_layout_accepts<int64_t>("%ld"));
  EXPECT_TRUE(c_layout_accepts<const char*>("[%s]"));
  EXPECT_FALSE(c_layout_accepts<double>("%s"));
  EXPECT_FALSE(c_layout_accepts<double>("%4.2e %4.2e"));
  EXPECT_FALSE(c_layout_accepts<int64_t>("%n"));
}

TEST(CFormat, WritesToStreamsAndSkipsAClosedOne) {
  const scratch_folder folder;
  const std::string path = folder.file("out.txt");
  FILE* stream = std::fopen(path.c_str(), "w");
  ASSERT_NE(stream, nullptr);
  // The result counts characters written: ten digits, a space, the x and the newline make 13.
  EXPECT_EQ(c_fprintf(stream, "%ld %s\n", int64_t{5000000000}, "x"), 13u);
  std::fclose(stream);
  EXPECT_EQ(c_fprintf(nullptr, "%d", 1), 0u);
  stream = std::fopen(path.c_str(), "r");
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
  std::fclose(stream);
  EXPECT_STREQ(line, "5000000000 x\n");

  testing::internal::CaptureStdout();
  c_printf("%s=%d\n", "n", 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "n=3\n");
}

}  // namespace
