/*
 * Checks the report written when a cell's depth turns negative, and the small harness that records
 * named pass or fail results. crash_rept looks up the cell's row and column in the mask and writes
 * to an open file and to standard output, with slightly different text in each. The harness keeps
 * its results in a linked list owned by its head and prints them in order of construction.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cell_numbering.h"
#include "function_tests.h"
#include "g_file.h"
#include "scratch_folder.h"

namespace {

// Binary mode keeps the bytes as written, so line ends compare exactly. A file that cannot be
// opened gives an empty string.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts newline characters, so a last line without one is not counted.
int count_lines(const std::string& text) {
  int n = 0;
  for (const char c : text) n += c == '\n';
  return n;
}

TEST(CrashReport, NamesTheCellAndItsPlaceInTheFileAndOnStandardOutput) {
  // One row of three active cells, with the border ring of zeros.
  long cells[3][5] = {{0, 0, 0, 0, 0}, {0, 1, 2, 3, 0}, {0, 0, 0, 0, 0}};
  long* mask[3] = {cells[0], cells[1], cells[2]};
  // Indexed by cell number, with element 0 unused: cell 3 has 12.5.
  const double elev[4] = {0.0, 10.0, 11.0, 12.5};
  scratch_folder folder;
  gFILE file;
  ASSERT_TRUE(file.open(folder.file("crash.txt").c_str(), "w"));

  testing::internal::CaptureStdout();
  crash_rept(file, 1, 3, mask, elev, 3, 60.0);
  const std::string out = testing::internal::GetCapturedStdout();
  // The file has to be closed before it is read back, or text still buffered could be absent.
  file.close();

  const std::string head =
      "\nPROGRAM STOPPED FOR NEGATIVE DEPTH at j=3\n"
      "Negative overland depth at grid 3  row 1  column 3\n"
      "elev[3]=12.500000 time=    60.00\n";
  const std::string text = read_text(folder.file("crash.txt"));
  // rfind with position 0 tests for a prefix. This must be an ASSERT, because the substr below
  // throws if the text is shorter than head.
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  const std::string advice = text.substr(head.size());
  EXPECT_EQ(count_lines(advice), 16);
  EXPECT_EQ(advice.rfind(
                "The depth in the above overland flow grid cell has become negative due to \n", 0),
            0u);
  EXPECT_TRUE(advice.ends_with("not alter the hydrograph significantly.\n")) << advice;

  // The screen shares the advice with the file but differs around it: it leaves out the PROGRAM
  // STOPPED line at the top and adds a closing line with the grid number.
  EXPECT_EQ(out,
            "\nNegative overland depth at grid 3  row 1  column 3\n"
            "elev[3]=12.500000 time=    60.00\n" +
                advice + "program stopped for negative depth at grid=3\n");
}

TEST(CrashReport, FindsCellOneInTheFirstColumn) {
  long cells[3][5] = {{0, 0, 0, 0, 0}, {0, 1, 2, 3, 0}, {0, 0, 0, 0, 0}};
  long* mask[3] = {cells[0], cells[1], cells[2]};
  const double elev[4] = {0.0, 10.0, 11.0, 12.5};
  // A gFILE that was never opened: the report must still reach standard output.
  gFILE closed;
  testing::internal::CaptureStdout();
  crash_rept(closed, 1, 3, mask, elev, 1, 5.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("\nNegative overland depth at grid 1  row 1  column 1\n"
                      "elev[1]=10.000000 time=     5.00\n",
                      0),
            0u)
      << out;
}

TEST(TestHarness, RecordsFormAListInConstructionOrderThatTheHeadReleases) {
  basic_test* head = nullptr;
  // The constructor takes head by reference. The first record becomes the head and later ones link
  // themselves at the tail, so the plain new expressions below are not lost: the list owns them.
  basic_test* first = new basic_test("first", true, head);
  new basic_test("second", false, head);
  new basic_test("third", true, head);
  ASSERT_EQ(head, first);
  ASSERT_NE(head->next, nullptr);
  ASSERT_NE(head->next->next, nullptr);
  EXPECT_STREQ(head->next->name, "second");
  EXPECT_STREQ(head->next->next->name, "third");
  EXPECT_EQ(head->next->next->next, nullptr);

  gFILE closed;
  testing::internal::CaptureStdout();
  for (const basic_test* t = head; t != nullptr; t = t->next) t->print(closed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "                         first  : Pass\n"
            "                        second  : Fail\n"
            "                         third  : Pass\n");
  // The sanitizer build reports the two later records if this leaves them behind.
  delete head;
}

TEST(TestHarness, FunctionTestsReportBothStructureLawsFailedOnScreenAndInTheLog) {
  // The log's name carries no folder, so this object must exist before function_tests does for the
  // log to land here.
  working_folder folder;
  {
    // The enclosing block destroys tests before the log is read back below.
    function_tests tests(nullptr);
    tests.do_tests();
    testing::internal::CaptureStdout();
    tests.print_summary();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "                      Culverts  : Fail\n"
              "                         Weirs  : Fail\n");
  }
  EXPECT_EQ(read_text(folder.file("function_tests.log")),
            "                      Culverts  : Fail\n"
            "                         Weirs  : Fail\n");
}

}  // namespace
