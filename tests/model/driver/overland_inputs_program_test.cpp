// Whole-program runs of fixture P with the overland start-up inputs: a wet start, lakes, dikes
// with low spots, boundaries and snow roughness, with their refusals and exit statuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plane_fixture.h"

namespace {

using namespace plane_fixture;

// Adds overland start-up cards to the plane project and checks what the run reports: its volumes
// when the input is accepted, or its exit status and closing message when it is refused. run_p()
// puts the cards of a case after the roughness and rain, and ends_with() matches a message against
// the end of the screen text, so nothing may be printed after it. Input files are written before
// the run that names them.
class OverlandInputsProgramTest : public plane_program_test {
 protected:
  program_result run_p(const std::string& cards) { return run(kRoughness + kUniformRain + cards); }
  static bool ends_with(const std::string& text, const std::string& tail) {
    // The size test comes first, since a tail longer than the text would make the unsigned
    // subtraction wrap.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
};

TEST_F(OverlandInputsProgramTest, WetStartConservesMass) {
  write("h.asc", map_of(std::vector<std::string>(36, "0.01")));
  struct wet_start {
    std::string cards;
    std::string announced;
    // Water on the surface before the rain, in m3. On cells of 100 m2, 350 m3 is a sum of 3.5 m of
    // depth over the 15 wet cells.
    double initial;
  };
  // 0.01 m on 3600 m2; a level of 99.5 m over the 15 cells below it, 0.1 m deep on five of
  // them up to 0.5 m on one.
  const wet_start starts[] = {
      {"READ_OV_HOTSTART \"h.asc\"\nRETENTION 2\n",
       "reading overland hotstart map from file: h.asc\n", 36.0},
      {"INIT_ELEV_HEAD 99.5\n", "", 350.0},
  };
  for (const wet_start& start : starts) {
    SCOPED_TRACE(start.cards);
    const program_result r = run_p(start.cards);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(start.announced), std::string::npos) << r.out;
    const std::string totals = summary();
    EXPECT_NEAR(total(totals, "Initial volume on surface="), start.initial, 1e-9) << totals;
    // The event report counts a depth hotstart as the event's initial water.
    if (!start.announced.empty()) {
      EXPECT_NE(totals.find("initial volume of overland flow:                  36.0\n"),
                std::string::npos)
          << totals;
    }
    EXPECT_NEAR(total(totals, "Total amount of precip="), 259.20, 1e-9);
    // What leaves or stays must equal the rain plus the starting water: 295.2 m3 for the depth map
    // and 609.2 m3 for the level.
    EXPECT_NEAR(
        total(totals, "Total amount of discharge=") + total(totals, "Final volume on surface="),
        start.initial + 259.20, 0.02)
        << totals;
    EXPECT_TRUE(zero_error(totals, "Overall mass balance error =")) << totals;
    EXPECT_TRUE(zero_error(totals, "Mass balance error of surface components =")) << totals;
  }
}

TEST_F(OverlandInputsProgramTest, LakeCellAboveItsLevelIsRefused) {
  std::vector<std::string> lakes(36, "0");
  // Lake 1 covers the first two cells of row 1, and its level of 99.95 m lies below the ground of
  // at least one of them.
  lakes[0] = lakes[1] = "1";
  write("lm.asc", map_of(lakes));
  write("lk.txt", "VESKA_OVERLAND_LAKE_FILE\nLAKE 1 99.95 7.0\n");
  const program_result r = run_p("OVERLAND_LAKE_MAP \"lm.asc\"\nOVERLAND_LAKE_FILE \"lk.txt\"\n");
  EXPECT_EQ(r.status, 144);
  const std::size_t map = r.out.find("reading overland lake map from file: lm.asc\n");
  ASSERT_NE(map, std::string::npos) << r.out;
  // The search starts at the map line, so the lake's own line has to come after it.
  EXPECT_NE(r.out.find("1   Elev: 99.95   Volume: 7.00\n", map), std::string::npos) << r.out;
  EXPECT_TRUE(ends_with(r.out,
                        "\nThere is a lake cell in lake 1 that is above the initial lake water "
                        "surface\nelevation in that lake, which is specified as 99.95.  This "
                        "situation is not\nphysically realistic.  Check your lake map.\n" +
                            kPremature))
      << r.out;
}

TEST_F(OverlandInputsProgramTest, LowSpotsAreReadWithTheDikesAndChecked) {
  std::vector<std::string> dikes(36, "0");
  // The two masks describe one wall from both sides: 2 is the right side of (2,3) and 8 the left
  // side of (2,4). With six cells to a row, index 8 is row 2, column 3.
  dikes[8] = "2";  // (2,3)
  dikes[9] = "8";  // (2,4)
  write("d.asc", map_of(dikes));
  const std::string cards = "DIKE_MAP \"d.asc\"\nLOWSPOT_FILE \"ls.txt\"\n";
  struct low_spot_case {
    const char* file;
    int status;
    std::string tail;
  };
  const low_spot_case cases[] = {
      {"LOWSPOT\nSPOT 2 3 2 1.6 100.0\n", 144,
       "\nThe fraction of the grid-size specified for the lowspot in the grid at\nrow 2 col 3 is "
       "unreasonable, with a value of 1.6.  Acceptable\n values range from 0.0 to 1.5.  Change "
       "the value.\n"},
      {"LOWSPOT\n", 147,
       "\nPremature end-of-file in the lowspot input file.\nNo SPOT cards encountered before end "
       "of file.\n"},
      {"SPOTS\nSPOT 2 3 2 1.0 100.0\n", 144,
       "The lowspot input file: ls.txt does not start with the LOWSPOT card.\nThe file format is "
       "invalid."},
  };
  for (const low_spot_case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case replaces the file. A SPOT line gives row, column, direction, width as a fraction
    // of the cell size, and crest elevation, so the first case fails on its 1.6.
    write("ls.txt", c.file);
    const program_result r = run_p(cards);
    EXPECT_EQ(r.status, c.status);
    // The dike map is read before the low-spot file is refused, so its line shows in every case.
    EXPECT_NE(r.out.find("reading overland flow dike map from file: d.asc\n"), std::string::npos);
    EXPECT_TRUE(ends_with(r.out, c.tail + kPremature)) << r.out;
  }

  // Without a dike map the low-spot file is not read at all.
  const program_result plain = run_p("");
  // ls.txt still holds the last case, whose first line is refused whenever the file is read, so a
  // status of 0 shows that it was passed over.
  const program_result spots_only = run_p("LOWSPOT_FILE \"ls.txt\"\n");
  ASSERT_EQ(spots_only.status, 0) << spots_only.out;
  EXPECT_EQ(event_lines(spots_only.out), event_lines(plain.out));
}

TEST_F(OverlandInputsProgramTest, BoundaryWithoutItsTableStopsAfterTheReadingStage) {
  write("h.asc", map_of(std::vector<std::string>(36, "0.01")));
  const program_result r = run_p("OV_BOUNDARY\nREAD_OV_HOTSTART \"h.asc\"\n");
  EXPECT_EQ(r.status, 84);
  // The hotstart reader comes after the boundary reader and still reads its map.
  EXPECT_NE(r.out.find("reading overland hotstart map from file: h.asc\n"), std::string::npos);
  EXPECT_TRUE(ends_with(r.out,
                        "\nError: The OV_BOUNDARY card has been specified in the project file but "
                        "the \n       OVERLAND_BOUNDARY table was not found...\n" +
                            kPremature))
      << r.out;
}

TEST_F(OverlandInputsProgramTest, DarcyFlowUnderSnowTurnsTheSnowRoughnessOff) {
  const program_result plain = run_p("");
  const program_result r = run_p("SNOW_ROUGHNESS 0.1\nSNOW_DARCY 1\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Both manning and darcy flow are turned on for when snow is present \n"
                       "Turning off manning flow for when snow is present.  Darcy still turned "
                       "on. \n"),
            std::string::npos)
      << r.out;
  // With the snow roughness switched off, the value 0.1 must leave the flow lines as they are
  // without either card.
  EXPECT_EQ(event_lines(r.out), event_lines(plain.out));
}

}  // namespace
