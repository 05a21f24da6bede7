/*
 * Exercises the layer that replaces bracketed tags in input lines with formatted values. A
 * parameter list gives each tag a printf-style format, a value file then supplies the values in
 * the same order and switches replacement on, and lines read through the layer come back with
 * their tags filled in. The layer counts replacements across lines until a report prints the
 * total. Failures throw the integer 400 and put their text in the linked error record, so that
 * record must be set before a call that may fail.
 */
#include "replace_io.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "err_struct.h"
#include "g_file.h"
#include "temp_folder.h"
#include "token_readers.h"

namespace {

class ReplaceIoTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    rio.SetErrorPtr(&err);
  }

  // The list must be set up before the values, because a value has no tag of its own and is
  // matched to a parameter by its position.
  void load(const std::string& pars, const std::string& vals) {
    write_file("pars.in", pars);
    write_file("vals.in", vals);
    rio.SetupParameterList("pars.in");
    rio.ReadValueFile("vals.in");
  }

  // Reads the first line of a file holding `text` through the layer.
  std::string read_through(const std::string& text) {
    write_file("line.txt", text + "\n");
    gFILE file(&rio);
    EXPECT_TRUE(file.open("line.txt", "r"));
    // GetLine() is not told the size of the buffer, so the buffer gets the full line length.
    std::vector<char> buffer(kLineLength);
    EXPECT_TRUE(rio.GetLine(buffer.data(), file));
    return buffer.data();
  }

  // Runs the action, which must throw the integer 400, and gives the error record's text.
  std::string failure(const std::function<void()>& action) {
    // Clears the text of an earlier failure, so a test can call this several times and compare
    // each message alone. An exception of another type is not caught and fails the test.
    err.message.str("");
    try {
      action();
    } catch (int code) {
      EXPECT_EQ(code, 400);
      return err.message.str();
    }
    ADD_FAILURE() << "no failure thrown";
    return {};
  }

  err_struct err;
  replace_io rio;
};

// The format %6.2lf pads 1.5 to six characters, giving two leading blanks. The count runs on from
// line to line: 2 tags in the first and 3 in the second make 5.
TEST_F(ReplaceIoTest, ReplacesEveryTagOfATemplateLine) {
  load("2\n[A] \"%6.2lf\"\n[B] \"%ld\"\n", "1.5 7\n");
  EXPECT_EQ(read_through("x=[A],y=[B]"), "x=  1.50,y=7");
  EXPECT_EQ(rio.replace_count, 2);
  EXPECT_EQ(read_through("[B][B] and [A]"), "77 and   1.50");
  EXPECT_EQ(rio.replace_count, 5);
}

// Only the list is loaded, not the values, so even the unknown [C] passes. With replacement on, it
// would be an error.
TEST_F(ReplaceIoTest, LeavesLinesUnchangedWhileReplacementIsOff) {
  write_file("pars.in", "1\n[A] \"%d\"\n");
  rio.SetupParameterList("pars.in");
  EXPECT_EQ(read_through("FOO [C] [A]"), "FOO [C] [A]");
  EXPECT_EQ(rio.replace_count, 0);
}

// Tags are handled from left to right, so the reported line already shows 3 in place of [A].
TEST_F(ReplaceIoTest, RefusesABracketThatBeginsNoKnownTag) {
  load("1\n[A] \"%d\"\n", "3\n");
  EXPECT_EQ(failure([&] { read_through("[A] FOO [C]"); }),
            "Error: unable to match replace pair: \n3 FOO [C]\n");
}

// Inserted text is scanned again, so the [B] inside the value of [N] becomes 7.
TEST_F(ReplaceIoTest, ReplacesATagHeldInATextValueInTurn) {
  load("2\n[N] \"%s\"\n[B] \"%ld\"\n", "\"gauge [B]\" 7\n");
  EXPECT_EQ(read_through("name=[N]"), "name=gauge 7");
}

TEST_F(ReplaceIoTest, ReplacesATagRightAfterOneWhoseValueIsEmpty) {
  // The value line gives no text for [C], so [C] is replaced by nothing.
  load("2\n[A] \"%ld\"\n[C] \"%s\"\n", "7\n");
  // When [C] vanishes, [A] moves to the position where [C] began. The scan has to look at that
  // position again and not step past it.
  EXPECT_EQ(read_through("[C][A].dat"), "7.dat");
  EXPECT_EQ(read_through("x[C][C][C]y"), "xy");
  // The first line replaced 2 tags and the second 3; an empty value counts like any other.
  EXPECT_EQ(rio.replace_count, 5);
  // An empty value is still a match.
  char line[] = "[C]x";
  int64_t length = 4;
  EXPECT_TRUE(rio.SearchAndReplace(line, 0, length, sizeof line));
  EXPECT_STREQ(line, "x");
  EXPECT_EQ(length, 1);
}

// Each replacement puts an x before a new copy of the tag: [T], x[T], xx[T] and so on. Only the
// length limit ends this.
TEST_F(ReplaceIoTest, StopsAValueThatHoldsItsOwnTagAtTheLineLimit) {
  load("1\n[T] \"%s\"\n", "x[T]\n");
  EXPECT_EQ(failure([&] { read_through("[T]"); }), "Error: replaced line too long for tag [T]\n");
}

// The value fills ten characters, so 19989 + 10 = 19999 is accepted and 19990 + 10 = 20000 is
// refused. The limit applies to the line after replacement, not to the tag's own three characters.
TEST_F(ReplaceIoTest, GrowsALineUpToTheReplacedLineLimitAndNoFurther) {
  load("1\n[A] \"%10ld\"\n", "5\n");
  EXPECT_EQ(read_through(std::string(19989, 'x') + "[A]").size(), 19999u);
  EXPECT_EQ(failure([&] { read_through(std::string(19990, 'x') + "[A]"); }),
            "Error: replaced line too long for tag [A]\n");
}

// "ab" and the ten-character value make 12 characters, and the terminating null makes 13. A buffer
// of 12 is therefore refused and one of 13 is just enough.
TEST_F(ReplaceIoTest, KeepsAReplacedLineWithinTheCallersBuffer) {
  load("1\n[A] \"%10ld\"\n", "5\n");
  write_file("line.txt", "ab[A]\n");
  gFILE file(&rio);
  ASSERT_TRUE(file.open("line.txt", "r"));
  char buffer[12];
  EXPECT_EQ(failure([&] { rio.GetDataLine(buffer, file, sizeof buffer); }),
            "Error: replaced line too long for tag [A]\n");
  // Opens the file again because the failed call has already read its only line.
  file.close();
  ASSERT_TRUE(file.open("line.txt", "r"));
  char fits[13];
  ASSERT_TRUE(rio.GetDataLine(fits, file, sizeof fits));
  EXPECT_STREQ(fits, "ab         5");
}

// A format needs exactly one conversion; flags, width, precision and a doubled percent sign may go
// with it. 9000000000 does not fit in 32 bits, so it checks that whole numbers are held wider. %ls
// prints the same narrow text as %s. A star is refused because it would take its width from an
// argument that is not supplied.
TEST_F(ReplaceIoTest, AcceptsAndRefusesFormatsByTheConversionRule) {
  struct format_case {
    const char* format;
    const char* value;
    const char* rendered;  // null: the format is refused
  };
  const format_case cases[] = {
      {"%6.2lf", "1.5", "  1.50"},
      {"%ld", "9000000000", "9000000000"},
      {"%05d", "42", "00042"},
      {"%+.1f", "2", "+2.0"},
      {"%-4d|", "7", "7   |"},
      {"%s", "abc", "abc"},
      {"%ls", "abc", "abc"},
      {"%8s", "abc", "     abc"},
      {"x=%-8.3f%%", "2", "x=2.000   %"},
      {"%%%d", "3", "%3"},
      {"%4.2e", "1", nullptr},
      {"%d %d", "1", nullptr},
      {"%5.1lf%", "1", nullptr},
      {"%*d", "1", nullptr},
      {"%n", "1", nullptr},
      {"%f is d", "1", nullptr},
      {"%lld", "1", nullptr},
      {"%20000d", "1", nullptr},
      {"%.20000f", "1", nullptr},
      {"12345678901%6.2f", "1", nullptr},
      {"plain", "1", nullptr},
  };
  for (const format_case& c : cases) {
    SCOPED_TRACE(c.format);
    // With a new layer for each format, the head of replace_list is the parameter of this case.
    replace_io layer;
    layer.SetErrorPtr(&err);
    const std::string line = std::string("[A] \"") + c.format + "\"";
    if (c.rendered == nullptr) {
      EXPECT_EQ(failure([&] { layer.AddReplaceSet(line.c_str()); }),
                "Error: Improperly formatted line in the replacement parameter file\nline:" + line +
                    "\n---> The format must be a C-style format in quotes, such as "
                    "\"%4.2lf\"\n");
      continue;
    }
    layer.AddReplaceSet(line.c_str());
    // SetupValuesInList() takes a writable buffer, so the literal is copied first.
    std::string values = c.value;
    layer.SetupValuesInList(values.data());
    EXPECT_EQ(layer.FormatValue(*layer.replace_list), c.rendered);
  }
}

// A bad tag is reported with the line alone and no final line break, while a bad format also gets
// the advice about quotes. The long tag has 32 characters with its brackets, one too many. An
// empty file is reported like a count that cannot be read.
TEST_F(ReplaceIoTest, RefusesMalformedParameterLists) {
  struct list_case {
    const char* file;
    const char* message;
  };
  const list_case cases[] = {
      {"1\n[A] \"%4.2e\"\n",
       "Error: Improperly formatted line in the replacement parameter file\nline:[A] "
       "\"%4.2e\"\n---> The format must be a C-style format in quotes, such as \"%4.2lf\"\n"},
      {"3\n[A] \"%6.2lf\"\n",
       "Error: unexpected end of parameter list file after 1 parameters. Expecting 3\n"},
      {"x\n", "Error: unable to read the number of parameters in the parameter list file\n"},
      {"", "Error: unable to read the number of parameters in the parameter list file\n"},
      {"1\nA] \"%d\"\n",
       "Error: Improperly formatted line in the replacement parameter file\nline:A] \"%d\""},
      {"1\n[A \"%d\"\n",
       "Error: Improperly formatted line in the replacement parameter file\nline:[A \"%d\""},
      {"1\n[ABCDEFGHIJKLMNOPQRSTUVWXYZ0123] \"%d\"\n",
       "Error: Improperly formatted line in the replacement parameter file\nline:"
       "[ABCDEFGHIJKLMNOPQRSTUVWXYZ0123] \"%d\""},
      {"1\n[A]\n",
       "Error: Improperly formatted line in the replacement parameter file\nline:[A]\n---> The "
       "format must be a C-style format in quotes, such as \"%4.2lf\"\n"},
  };
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.file);
    write_file("pars.in", c.file);
    EXPECT_EQ(failure([&] { rio.SetupParameterList("pars.in"); }), c.message);
  }
  EXPECT_EQ(failure([&] { rio.SetupParameterList("none.in"); }),
            "Error: unable to open the replace parameter file [none.in]\n");
  EXPECT_EQ(failure([&] { rio.ReadValueFile("none.in"); }),
            "Error: unable to open the replacement value file none.in");
}

// Both are at their limits: the tag has 31 characters with its brackets and the format has 15.
TEST_F(ReplaceIoTest, AcceptsTheLongestTagAndFormat) {
  write_file("pars.in", "2\n[ABCDEFGHIJKLMNOPQRSTUVWXYZ012] \"%d\"\n[B] \"abcdefghijk%3ld\"\n");
  rio.SetupParameterList("pars.in");
  ASSERT_NE(rio.replace_list, nullptr);
  EXPECT_EQ(rio.replace_list->tag_length, 31);
  EXPECT_STREQ(rio.replace_list->next->format, "abcdefghijk%3ld");
}

// The limit is 249 characters of text; one more is refused and not cut short.
TEST_F(ReplaceIoTest, RefusesATextValueLongerThanItsField) {
  write_file("pars.in", "1\n[N] \"%s\"\n");
  rio.SetupParameterList("pars.in");
  std::string fits(249, 'x');
  rio.SetupValuesInList(fits.data());
  EXPECT_EQ(std::string(rio.replace_list->text_value), std::string(249, 'x'));
  std::string too_long(250, 'y');
  EXPECT_EQ(failure([&] { rio.SetupValuesInList(too_long.data()); }),
            "Error: replacement text value too long for tag [N]\n");
}

// The index counts from 0, unlike the REPLACE_LINE card, which counts from 1. An index of 8 stops
// at the last line, and a negative one gives the first.
TEST_F(ReplaceIoTest, TakesTheChosenValueLineOrTheLastOne) {
  write_file("pars.in", "1\n[B] \"%ld\"\n");
  write_file("vals.in", "7\n4\n");
  const struct {
    int64_t index;
    int64_t value;
  } cases[] = {{0, 7}, {1, 4}, {8, 4}, {-3, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    rio.SetupParameterList("pars.in");
    rio.SetLinenum(c.index);
    rio.ReadValueFile("vals.in");
    EXPECT_EQ(rio.replace_list->int_value, c.value);
    EXPECT_EQ(rio.DoingReplace(), 1);
  }
}

// The value line has one number for three parameters, so [B] becomes 0 and [C] becomes nothing. A
// file without a line leaves the earlier values in place, so [A] is still 2.5.
TEST_F(ReplaceIoTest, TreatsMissingValuesAsZeroAndAnEmptyValueFileAsNoChange) {
  write_file("pars.in", "3\n[A] \"%f\"\n[B] \"%d\"\n[C] \"%s\"\n");
  rio.SetupParameterList("pars.in");
  write_file("vals.in", "2.5\n");
  rio.ReadValueFile("vals.in");
  EXPECT_EQ(read_through("[A]|[B]|[C]|"), "2.500000|0||");
  write_file("empty.in", "");
  rio.ReadValueFile("empty.in");
  EXPECT_EQ(read_through("[A]"), "2.500000");
}

TEST_F(ReplaceIoTest, ReportsValuesAndReplacements) {
  load("2\n[A] \"%6.2lf\"\n[B] \"%ld\"\n", "1.5 7\n");
  read_through("[A] [B]");
  {
    // The inner block ends the life of this file object before the report is read back.
    gFILE out(&rio);
    ASSERT_TRUE(out.open("report.txt", "w"));
    rio.PrintValuesInList(out, 1);
    rio.ReportTotalReplaced(out, 1);
    // The second report shows a total of 0 because the first one reset it, but the marks of use
    // stay at Yes.
    rio.ReportTotalReplaced(out, 1);
  }
  EXPECT_EQ(read_file("report.txt"),
            "\nUsing replacement values:\n  [A]            =   1.50\n  [B]            = 7\n\n"
            "\nTotal times a value was replaced: 2\n\n\nWas replacement value used?:\n"
            "  [A]            = Yes\n  [B]            = Yes\n\n"
            "\nTotal times a value was replaced: 0\n\n\nWas replacement value used?:\n"
            "  [A]            = Yes\n  [B]            = Yes\n\n");
  // Loading the values again clears the marks of use, so the next report says No for both tags.
  rio.ReadValueFile("vals.in");
  gFILE header(&rio);
  ASSERT_TRUE(header.open("header.txt", "w"));
  rio.WriteFileHeader(header);
  rio.ReportTotalReplaced(header, 1);
  header.close();
  EXPECT_EQ(read_file("header.txt"),
            "[A]\t[B]\t\nTotal times a value was replaced: 0\n\n\nWas replacement value used?:\n"
            "  [A]            = No\n  [B]            = No\n\n");
}

// Before a destination is chosen, printing to a file object that is not open leaves no output. Web
// output uses break tags where file output uses line breaks.
TEST_F(ReplaceIoTest, EchoesReportsOnlyToAChosenDestination) {
  load("1\n[B] \"%ld\"\n", "7\n");
  gFILE none(&rio);
  testing::internal::CaptureStdout();
  rio.PrintValuesInList(none, 0);
  rio.set_print_to_web();
  rio.PrintValuesInList(none, 1);
  rio.PrintValuesInList(none, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "<br/>Using replacement values:<br/> [B]" + std::string(11, ' ') + " = 7<br/><br/>");
  rio.set_print_to_file("echo.txt");
  EXPECT_EQ(rio.print_mode, 1);
  rio.PrintValuesInList(none, 0);
  // Closes the layer's own echo file so that its text is on disk before it is read.
  rio.print_file.file.close();
  EXPECT_EQ(read_file("echo.txt"),
            "\nUsing replacement values:\n [B]" + std::string(11, ' ') + " = 7\n\n");
}

// Entry 0 of the vector is not used here: [A] takes entry 1 and [C] entry 3. The whole-number tag
// [B] keeps 7 but still uses up entry 2, so 8.0 is dropped.
TEST_F(ReplaceIoTest, OptimiserValuesChangeOnlyRealTags) {
  load("3\n[A] \"%.1f\"\n[B] \"%d\"\n[C] \"%.2f\"\n", "1.5 7 2\n");
  rio.CalibReplace_sce({0.0, 9.5, 8.0, 3.25});
  EXPECT_EQ(read_through("[A] [B] [C]"), "9.5 7 3.25");
  // This call counts from entry 0, so 4.5 goes to [A]. The vector ends there, and [C] keeps the
  // 3.25 from the call before.
  rio.CalibReplace({4.5});
  EXPECT_EQ(read_through("[A] [B] [C]"), "4.5 7 3.25");
}

}  // namespace
