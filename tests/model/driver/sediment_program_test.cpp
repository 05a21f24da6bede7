// Whole-program runs of the sediment start-up on the eroding valley (fixture S): the tables it
// reads, the files it opens and the refusals that end a run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "program_folder_test.h"
#include "program_runner.h"
#include "sediment_valley.h"
#include "valley_project.h"
#include "veska_messages.h"

namespace {

namespace fs = std::filesystem;
using program_runner::program_result;

using veska_messages::kPremature;
// Start-up prints this line and then kPropsLine, so which of them appear in a failed run shows how
// far it came.
const std::string kClassesLine = "Reading sediments table from mapping table file\n";
const std::string kPropsLine = "Reading soil erosion properties table from mapping table file\n";

// Runs the program on the valley in a scratch folder. SetUp lays down a complete set of inputs, a
// test may then overwrite single files, and run() writes the project file and starts the program.
// Because run() rewrites valley.prj, it can be called repeatedly within one test.
class SedimentProgramTest : public program_folder_test {
 protected:
  void SetUp() override { sediment_valley::write_inputs(dir_); }
  program_result run(const std::string& cards = sediment_valley::kCards) {
    write("valley.prj", valley_project::kProject + cards);
    return run_in_folder(VESKA_BIN, "valley.prj");
  }
  // Replaces the line from the first match of `card` through its newline. A card starting at 10
  // with its newline at 25 loses 25 + 1 - 10 = 16 characters, so a replacement must bring its own
  // newline and an empty one deletes the line. A card that is not in kCards makes replace throw
  // std::out_of_range.
  static std::string with_card(const std::string& card, const std::string& replacement) {
    std::string cards = sediment_valley::kCards;
    const std::size_t at = cards.find(card);
    cards.replace(at, cards.find('\n', at) + 1 - at, replacement);
    return cards;
  }
};

// Every line is the time and `values` sediment values with ten decimals, each followed by `end`.
void expect_lines_of_values(const std::string& text, int values, std::size_t lines,
                            const std::string& end = "") {
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), lines);
  // The time may have any number of decimals, the values exactly ten. The pattern is built before
  // the loop because the loop's own `end`, a position, hides the parameter of that name.
  const std::regex line(" *-?[0-9]+\\.[0-9]+" + end + "( +-?[0-9]+\\.[0-9]{10}" + end + "){" +
                        std::to_string(values) + "}");
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    // A failed ASSERT leaves only this function, so the calling test goes on. The text is checked
    // up to its last newline; the count above covers the number of lines.
    ASSERT_TRUE(std::regex_match(text.substr(start, end - start), line))
        << text.substr(start, end - start);
  }
}

TEST_F(SedimentProgramTest, ReadsBothTablesAndWritesTheOutletSedimentGraph) {
  const program_result r = run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::size_t classes = r.out.find(kClassesLine);
  ASSERT_NE(classes, std::string::npos) << r.out;
  // The second heading starts exactly where the first one ends, so nothing may be printed between
  // them.
  EXPECT_EQ(r.out.find(kPropsLine), classes + kClassesLine.size());
  const std::string sum = read("valley.sum");
  EXPECT_NE(sum.find(kClassesLine + kPropsLine), std::string::npos) << sum;
  // One wash class and the two sand slots (one sand class and the slot after it).
  const std::string graph = read("sed.out");
  EXPECT_EQ(graph.rfind("    0.0000000000     0.0000000000     0.0000000000     0.0000000000\n", 0),
            0u)
      << graph;
  expect_lines_of_values(graph, 3, 121);
}

TEST_F(SedimentProgramTest, OneSandClassWritesItsSlotAndTheSlotAfterIt) {
  // Both tables are cut down to one class together, because differing counts would end start-up
  // with status 91.
  write("mt.cmt", sediment_valley::mapping_table(
                      sediment_valley::sediments_table("2.65 0.5 0.0 \"sand.out\"\n", 1) +
                      sediment_valley::erosion_table(1, "60 0.00002 1.0 0.0 1.0 1.0")));
  // Without SAND_SIZE every class is sand.
  const program_result r = run(with_card("SAND_SIZE", ""));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_lines_of_values(read("sed.out"), 2, 121);
}

TEST_F(SedimentProgramTest, SedimentLocationLinesCarryEveryClassAndTheLastSandSlot) {
  write("sed.loc", "1\n1 6\n");
  const program_result r =
      run(sediment_valley::kCards + "IN_SED_LOC \"sed.loc\"\nOUT_SED_LOC \"sedloc.out\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string lines = read("sedloc.out");
  // The output begins with the location list in fixed-width columns. It is cut off below, since
  // only the lines after it hold a time and values.
  ASSERT_EQ(lines.rfind("1\n   1    6\n", 0), 0u) << lines;
  // The fine class, the sand class and the slot after it.
  expect_lines_of_values(lines.substr(std::string("1\n   1    6\n").size()), 3, 121, " ");
}

TEST_F(SedimentProgramTest, UnopenableOutletSedimentGraphEndsStartUpBeforeTheTables) {
  // Without the card the name is empty and the message shows []. In the other case the name is
  // given but its folder does not exist.
  const struct {
    std::string cards;
    std::string name;
  } cases[] = {
      {with_card("OUTLET_SED_FLUX", ""), ""},
      {with_card("OUTLET_SED_FLUX", "OUTLET_SED_FLUX \"nodir/sed.out\"\n"), "nodir/sed.out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const program_result r = run(c.cards);
    EXPECT_TRUE(r.out.ends_with("\nError: Can't open outlet sediment hydrograph file [" + c.name +
                                "]\n" + kPremature))
        << r.out;
    // The missing table heading shows that the graph file is opened before the mapping tables are
    // read.
    EXPECT_EQ(r.out.find("Reading sediments"), std::string::npos);
    EXPECT_EQ(r.status, 144);
  }
}

TEST_F(SedimentProgramTest, MissingOrMismatchedTablesEndStartUpWithTheirCodes) {
  // The cases stop at successive points: the first after the classes heading, the other two after
  // both headings. In the last, the default sediments table has 2 classes against 1 erosion class.
  const struct {
    const char* name;
    std::string tables;
    std::string tail;
    int status;
  } cases[] = {
      {"no sediments table", sediment_valley::erosion_table(),
       kClassesLine +
           "\nError: Sediment transport specified but sediments table missing in the .cmt "
           "file.\n",
       92},
      {"no erosion properties", sediment_valley::sediments_table(),
       kClassesLine + kPropsLine +
           "\nError: Unable to read the soil erosion properties table from mapping table file\n",
       93},
      {"class counts differ",
       sediment_valley::sediments_table() +
           sediment_valley::erosion_table(1, "60 0.00002 1.0 0.0 1.0 1.0"),
       kClassesLine + kPropsLine +
           "\nError: The number of sediments specified in the SEDIMENTS table is 2 while the "
           "number of sediments \nspecified in the SED_EROS_PROPS table is 1. The values must "
           "match.\n",
       91},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("mt.cmt", sediment_valley::mapping_table(c.tables));
    const program_result r = run();
    // Matching the end of the output pins the headings, the error and the closing text as one
    // unbroken sequence.
    EXPECT_TRUE(r.out.ends_with(c.tail + kPremature)) << r.out;
    EXPECT_EQ(r.status, c.status);
  }
}

TEST_F(SedimentProgramTest, ErosionValuesOfTenOrMoreAreRefusedBeforeAnyFileOpens) {
  const program_result r = run(with_card("SOIL_EROSION", "SOIL_EROSION 12\n"));
  EXPECT_TRUE(r.out.ends_with(
      "\nError: SOIL_EROSION 12 is not supported; values of 10 or more (sediment classes as "
      "transported constituents) have no transport step. Use a value from 1 to 9.\n" +
      kPremature))
      << r.out;
  EXPECT_EQ(r.status, 144);
  // A run that got as far as opening its outputs would have left this file behind.
  EXPECT_FALSE(fs::exists(dir_ / "sed.out"));
}

TEST_F(SedimentProgramTest, ShippedExampleErodesWithOneSedimentLinePerHydrographLine) {
  // SetUp has already filled this folder with the valley's inputs, so a file of the same name has
  // to be overwritten rather than refused.
  for (const auto& entry :
       fs::directory_iterator(fs::path(SUITE_SOURCE_DIR) / "examples" / "watershed")) {
    fs::copy_file(entry.path(), dir_ / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
  }
  const program_result r = run_in_folder(VESKA_BIN, "example.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(kClassesLine + kPropsLine), std::string::npos) << r.out;
  const std::string graph = read("sediment.otl");
  const std::string hydrograph = read("outlet.otl");
  // Guards the comparison below, which two empty files would also pass.
  EXPECT_GT(std::count(graph.begin(), graph.end(), '\n'), 1);
  EXPECT_EQ(std::count(graph.begin(), graph.end(), '\n'),
            std::count(hydrograph.begin(), hydrograph.end(), '\n'));
}

}  // namespace
