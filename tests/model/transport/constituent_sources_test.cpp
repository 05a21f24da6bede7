/*
 * Writes small source files, has the reader turn them into linked lists of point and non-point
 * sources, and checks the lists. The fixture supplies location files, a category map, a mask and a
 * store of named series; its read() puts the header card before a body and returns the container.
 * In the bodies a distribution card stands before the block that names it, and cards inside the
 * block attach series from the store. New entries go to the front of a list, so the last one read
 * is found first. A block that cannot be used leaves the lists empty, while a file that does not
 * open or has the wrong header ends in a thrown int with the file name in err.
 */
#include "constituent_sources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "err_struct.h"
#include "program_runner.h"
#include "replace_io.h"
#include "time_series.h"
#include "../../support/scratch_folder.h"

namespace {

using program_runner::write_file;

// An empty list counts as 0, so a refused block can be checked without a null test first.
int64_t count_points(const sourcefile_container& c) {
  int64_t n = 0;
  for (auto* p = c.point_sources; p != nullptr; p = p->next) ++n;
  return n;
}

int64_t count_nodes(const source_node* node) {
  int64_t n = 0;
  for (; node != nullptr; node = node->next) ++n;
  return n;
}

// A 1 x 2 grid, both cells active, and a store holding series "flow1" and "no3s".
class SourceFileTest : public ::testing::Test {
 protected:
  // Rows and columns count from 1, so entry 0 of mask_rows stays null and row 1 points to
  // mask_row, whose own entry 0 is unused.
  SourceFileTest() : reader(&rio) {
    mask_rows[1] = mask_row;
    // These are the names that the cards in the bodies refer to. The store makes the series and
    // the test only names them, so the test does not delete them.
    for (const char* name : {"flow1", "no3s"}) {
      ts_struct* s = store.tsCreateEmptyTimeSeries();
      std::strcpy(s->name, name);
    }
    // A location file is a count followed by that many pairs: here 2 locations, (3, 4) and (5, 6).
    write_file(dir.file("cells.txt"), "2\n3 4\n5 6\n");
    write_file(dir.file("other.txt"), "1\n9 9\n");
    write_file(dir.file("cat.asc"),
          "north: 2\nsouth: 0\neast: 2\nwest: 0\nrows: 1\ncols: 2\n1 2\n");
  }

  // The caller owns the container that comes back. Each call overwrites src.txt, so a test can
  // read several bodies in turn. The extents and the grid shape passed on agree with the header of
  // cat.asc, which the SOURCEGRID tests need.
  std::unique_ptr<sourcefile_container> read(const std::string& body) {
    write_file(dir.file("src.txt"), "CONSTITUENT_SOURCEFILE\n" + body);
    return std::unique_ptr<sourcefile_container>(reader.read_sourcefile(
        dir.file("src.txt").c_str(), 2, 0, 2, 0, 1, 2, mask_rows, 2, &store, &err));
  }

  std::string cells() const { return dir.file("cells.txt"); }

  scratch_folder dir;
  replace_io rio;
  ConstituentSourceReader reader;
  timeseries store;
  err_struct err;
  int64_t mask_row[3] = {0, 1, 1};
  int64_t* mask_rows[2] = {nullptr, nullptr};
};

// FLOW fills the source's own flow pointer and is not part of the series list, so three cards
// inside the block give two nodes.
TEST_F(SourceFileTest, PointSourceRoundTripsLocationsFlowAndSeries) {
  auto c = read("SOURCECELLS cells " + cells() +
                "\nPOINTSOURCE cells\nFLOW flow1\nNO3_CONC no3s\nGENERIC_MASS 7 no3s\n"
                "END_POINTSOURCE\n");
  ASSERT_EQ(count_points(*c), 1);
  const nutr_pointsource& p = *c->point_sources;
  EXPECT_EQ(p.location_kind, 0);
  ASSERT_EQ(p.location_count, 2);
  EXPECT_EQ(p.location_a[0], 3);
  EXPECT_EQ(p.location_b[0], 4);
  EXPECT_EQ(p.location_a[1], 5);
  EXPECT_EQ(p.location_b[1], 6);
  ASSERT_NE(p.flow, nullptr);
  EXPECT_STREQ(p.flow->name, "flow1");
  // Built at the front: the generic series comes first.
  const source_node* generic = p.series;
  ASSERT_EQ(count_nodes(generic), 2);
  // A generic card clears species_flag and keeps its number in generic_number. A species card sets
  // the flag, fills species_index and leaves generic_number at -1.
  EXPECT_EQ(generic->species_flag, 0);
  EXPECT_EQ(generic->generic_number, 7);
  EXPECT_EQ(generic->mass_flag, 1);
  EXPECT_STREQ(generic->series->name, "no3s");
  const source_node* no3 = generic->next;
  EXPECT_EQ(no3->species_flag, 1);
  EXPECT_EQ(no3->species_index, 1);
  EXPECT_EQ(no3->mass_flag, 0);
  EXPECT_EQ(no3->generic_number, -1);
  EXPECT_STREQ(no3->series->name, "no3s");
}

// Both cards use the name d. The first one gives kind 1 and the 2 locations of cells.txt; the
// second would give kind 0 and the single location of other.txt, so either check shows which entry
// was taken.
TEST_F(SourceFileTest, FirstOfTwoEqualDistributionNamesIsUsed) {
  auto c = read("SOURCENODES d " + cells() + "\nSOURCECELLS d " + dir.file("other.txt") +
                "\nPOINTSOURCE d\nEND_POINTSOURCE\n");
  ASSERT_EQ(count_points(*c), 1);
  EXPECT_EQ(c->point_sources->location_kind, 1);
  EXPECT_EQ(c->point_sources->location_count, 2);
}

// None of these bodies may throw: the reader passes over the block and still returns a container.
// In short.txt the count promises 3 pairs and one follows, and in huge.txt the count is far beyond
// what could be stored.
TEST_F(SourceFileTest, BlocksThatCannotBeReadYieldNoSource) {
  write_file(dir.file("negative.txt"), "-3\n1 1\n");
  write_file(dir.file("short.txt"), "3\n1 1\n");
  write_file(dir.file("huge.txt"), "4000000000000000000\n1 1\n");
  const std::vector<std::string> bodies = {
      "pointsource cells\nEND_POINTSOURCE\n",                           // lower case
      "POINTSOURCE nowhere\nEND_POINTSOURCE\n",                         // no entry
      "SOURCECELLS x " + dir.file("missing.txt") + "\nPOINTSOURCE x\nEND_POINTSOURCE\n",
      "SOURCECELLS x " + dir.file("negative.txt") + "\nPOINTSOURCE x\nEND_POINTSOURCE\n",
      "SOURCECELLS x " + dir.file("short.txt") + "\nPOINTSOURCE x\nEND_POINTSOURCE\n",
      "SOURCECELLS x " + dir.file("huge.txt") + "\nPOINTSOURCE x\nEND_POINTSOURCE\n",
      "SOURCECELLS cells " + cells() + "\nPOINTSOURCE cells\nFLOW flow1\n",  // no end card
  };
  for (const std::string& body : bodies) {
    auto c = read(body);
    EXPECT_EQ(count_points(*c), 0) << body;
    EXPECT_EQ(c->nonpoint_sources, nullptr) << body;
  }
}

// A count of 0 is valid, unlike a negative one: the source is made and simply has no locations.
TEST_F(SourceFileTest, DistributionFileOfNoLocationsGivesASourceWithoutLocations) {
  write_file(dir.file("none.txt"), "0\n");
  auto c = read("SOURCECELLS x " + dir.file("none.txt") + "\nPOINTSOURCE x\nEND_POINTSOURCE\n");
  ASSERT_EQ(count_points(*c), 1);
  EXPECT_EQ(c->point_sources->location_count, 0);
  nutr_pointsource again;
  // A writable array, since the reader takes the rest of the card as char*. The container from the
  // first read still knows the distribution x, so the direct call can look it up.
  char rest[] = "x";
  EXPECT_EQ(reader.ReadPointSourceFile(rest, c.get(), &again), 0);
  EXPECT_EQ(again.location_count, 0);
}

// Of the cards in this block only NH4_MASS and GENERIC_MASS leave a series. The two CONC cards add
// nothing, and END_POINTSOURCE does not close the block, because the mass cards behind it still
// count.
TEST_F(SourceFileTest, NonPointBlockKeepsMassSeriesAndTheInstantFlagOnly) {
  auto c = read("SOURCEGRID g " + dir.file("cat.asc") +
                "\nNONPOINTSOURCE g\nIS_INSTANT\nNH4_CONC no3s\nEND_POINTSOURCE\n"
                "NH4_MASS no3s\nGENERIC_CONC 2 no3s\nGENERIC_MASS 2 no3s\nEND_NONPOINTSOURCE\n");
  ASSERT_NE(c->nonpoint_sources, nullptr);
  const nutr_nonpointsource& n = *c->nonpoint_sources;
  EXPECT_EQ(n.next, nullptr);
  EXPECT_EQ(n.instant, 1);
  // The category of each cell, indexed from 1: the map row "1 2" gives category 1 to the first
  // cell and 2 to the second.
  EXPECT_EQ(n.map[1], 1);
  EXPECT_EQ(n.map[2], 2);
  ASSERT_EQ(count_nodes(n.series), 2);
  // The generic series was read last and so comes first; the ammonium series, species index 2,
  // follows it.
  EXPECT_EQ(n.series->species_flag, 0);
  EXPECT_EQ(n.series->generic_number, 2);
  EXPECT_EQ(n.series->next->species_index, 2);
  EXPECT_EQ(n.series->next->mass_flag, 1);
  EXPECT_EQ(count_points(*c), 0);
}

// The flag is enough to keep the source, and it must not leave an empty node in the series list.
TEST_F(SourceFileTest, IsInstantAloneAddsNoSeries) {
  auto c = read("SOURCEGRID g " + dir.file("cat.asc") +
                "\nNONPOINTSOURCE g\nIS_INSTANT\nEND_NONPOINTSOURCE\n");
  ASSERT_NE(c->nonpoint_sources, nullptr);
  EXPECT_EQ(c->nonpoint_sources->series, nullptr);
}

TEST_F(SourceFileTest, UnreadableFileOrWrongHeaderThrowsWithTheName) {
  // The inner handler checks the code and the name, then throws again so that EXPECT_THROW still
  // sees the exception. This test never writes none.txt, so the open fails with 120.
  EXPECT_THROW(
      {
        try {
          reader.read_sourcefile(dir.file("none.txt").c_str(), 2, 0, 2, 0, 1, 2, mask_rows, 2,
                                 &store, &err);
        } catch (int code) {
          EXPECT_EQ(code, 120);
          EXPECT_EQ(std::string(err.file_name), dir.file("none.txt"));
          throw;
        }
      },
      int);
  // The header in lower case is a wrong header, as cards are matched by case: code 121 in place of
  // 120.
  write_file(dir.file("bad.txt"), "constituent_sourcefile\n");
  try {
    reader.read_sourcefile(dir.file("bad.txt").c_str(), 2, 0, 2, 0, 1, 2, mask_rows, 2, &store,
                           &err);
    FAIL() << "no throw";
  } catch (int code) {
    EXPECT_EQ(code, 121);
    EXPECT_EQ(std::string(err.file_name), dir.file("bad.txt"));
  }
}

// The whole first token must match, in upper case. So "Flow", "FLOWS" and "F" all give 0, as does
// an empty line, while text after the token does not matter.
TEST(CardIdentification, TakesTheFirstTokenAndIgnoresShortOrUnknownCards) {
  replace_io rio;
  ConstituentSourceReader reader(&rio);
  struct Case {
    const char* line;
    int64_t code;
  } cases[] = {{"CONSTITUENT_SOURCEFILE", 1}, {"DO_CONC x", 23},  {"IS_INSTANT", 30},
               {"Flow q", 0},                 {"F", 0},          {"", 0},
               {"FLOWS q", 0}};
  for (const Case& c : cases) {
    // The function takes a char*, so it is given a copy that may be written to and not the
    // literal.
    std::string line = c.line;
    EXPECT_EQ(reader.IdentifySourceFileCard(line.data()), c.code) << c.line;
  }
  std::string line = "FLOW  my series";
  EXPECT_EQ(reader.IdentifySourceFileCard(line.data()), 5);
  // Identifying the card must leave the rest of the line in place, since the series name is read
  // from it afterwards.
  EXPECT_EQ(line.find("my series") != std::string::npos, true);
}

TEST(ConstantPointSources, ReadsEachSourceAndItsValues) {
  scratch_folder dir;
  replace_io rio;
  ConstituentSourceReader reader(&rio);
  err_struct err;
  sourcefile_container c;
  // Each source is one row: two location numbers, the kind, a value not checked here, the rate,
  // and then as many values as the call asks for, here 2. The first row gives location (4, 5),
  // kind 1, rate 2.5 and the values 10 and 20.
  write_file(dir.file("const.txt"), "3\n4 5 1 0.5 2.5 10 20\n6 7 2 0 3 1 2\n");
  EXPECT_EQ(reader.AddConstPointSources(dir.file("const.txt").c_str(), &c, 2, &err), 0);
  ASSERT_EQ(count_points(c), 2);  // the file ends after two of three sources
  // Sources are put in front as they are read, so the first row of the file is the second entry of
  // the list.
  const nutr_pointsource& first = *c.point_sources->next;
  EXPECT_EQ(first.location_a[0], 4);
  EXPECT_EQ(first.location_b[0], 5);
  EXPECT_EQ(first.location_kind, 1);
  EXPECT_DOUBLE_EQ(first.rate, 2.5);
  EXPECT_EQ(first.series->active, 1);
  EXPECT_DOUBLE_EQ(first.series->values[0], 10);
  EXPECT_DOUBLE_EQ(first.series->values[1], 20);
  EXPECT_EQ(c.point_sources->location_kind, 0);

  // A negative count is not an error for this reader: it returns 0 and leaves the list empty. Only
  // a file that cannot be read throws.
  sourcefile_container none;
  write_file(dir.file("neg.txt"), "-2\n4 5 1 0.5 2.5 10 20\n");
  EXPECT_EQ(reader.AddConstPointSources(dir.file("neg.txt").c_str(), &none, 2, &err), 0);
  EXPECT_EQ(none.point_sources, nullptr);

  try {
    reader.AddConstPointSources(dir.file("absent.txt").c_str(), &none, 2, &err);
    FAIL() << "no throw";
  } catch (int code) {
    EXPECT_EQ(code, 400);
    EXPECT_EQ(err.message.str(),
              "Error: unable to read constant point sources [file: " + dir.file("absent.txt") +
                  "].\n");
  }
}

}  // namespace
