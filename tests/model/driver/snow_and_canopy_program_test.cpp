// Whole runs of the snow pack, the frozen ground, canopy interception and radar rainfall: the
// plane P and a long-term project L on P's grid, run by the built veska.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "long_term_soil.h"
#include "plane_fixture.h"

namespace {

using plane_fixture::program_result;

// L: P's grid as a long-term run of twelve hours of January weather at 5 degrees C.
const std::string kLongTerm =
    "TIMESTEP 60\nLONG_TERM\nLATITUDE 40\nLONGITUDE 105\nGMT -7\nHMET_OKB \"met.okb\"\n"
    "PRECIP_FILE \"rain.gag\"\n" +
    long_term_soil::kCards + "YES_DALR_FLAG 0\nEND_TIME 2005 1 10 12 0\n";

using long_term_soil::day_of_weather;

// Builds a project from the plane's cards, runs it and leaves the summary in the scratch folder
// for the base class helpers to read. The next run writes to the same files, so a test must take
// its figures from a summary before it starts another run.
class SnowAndCanopyProgramTest : public plane_fixture::plane_program_test {
 protected:
  // Gives each of the plane's 36 cells the same value. The cells are 100 m2 each, which makes the
  // 3600 m2 used in the expected volumes.
  void uniform(const std::string& name, const std::string& value) {
    write(name, plane_fixture::map_of(std::vector<std::string>(36, value)));
  }
  // The air temperature is given in degrees Fahrenheit: 41 is (41 - 32) * 5 / 9 = 5 degrees C.
  // Without a rain argument rain.gag is written empty.
  program_result long_term(const std::string& cards, const std::string& fahrenheit = "41",
                           const std::string& rain = "") {
    for (const auto& [name, value] : long_term_soil::kMaps) uniform(name, value);
    write("met.okb", day_of_weather(fahrenheit));
    write("rain.gag", rain);
    std::string project = plane_fixture::kPlane;
    // Removes both cards, 12 + 13 = 25 characters with their newlines, because kLongTerm brings
    // its own time step and ends the run by date. If kPlane no longer held this exact text,
    // replace would throw std::out_of_range.
    project.replace(project.find("TIMESTEP 10\nTOT_TIME 120\n"), 25, "");
    write("plane.prj", project + plane_fixture::kRoughness + kLongTerm + cards);
    // With one thread, floating-point sums are added in the same order in every run, which exact
    // comparisons between two runs depend on.
    return run_in_folder(VESKA_BIN, "plane.prj", "OMP_NUM_THREADS=1");
  }
  // Three radar times half an hour apart share one 3 x 3 grid of 20 m cells. With its lower edge
  // at 1000 the 60 m square matches the plane; a larger `yll` shifts it north and leaves southern
  // cells uncovered.
  program_result radar(const std::string& cards, const std::string& yll = "1000") {
    write("rain.gag",
          "EVENT \"radar\"\nNRGAG FILES\nNRPDS 3\nRADAR 2005 6 1 0 0 r.asc\n"
          "RADAR 2005 6 1 0 30 r.asc\nRADAR 2005 6 1 1 0 r.asc\n");
    write("r.asc", "ncols 3\nnrows 3\nxllcorner 500\nyllcorner " + yll +
                       "\ncellsize 20\nNODATA_value -9999\n1 2 3\n4 5 6\n7 8 9\n");
    std::string project = plane_fixture::kPlane;
    // Replaces the 12 characters of the card without its newline, so the next card keeps its own
    // line.
    project.replace(project.find("TOT_TIME 120"), 12, "TOT_TIME 60");
    write("plane.prj", project + plane_fixture::kRoughness + "PRECIP_FILE \"rain.gag\"\n" + cards);
    return run_in_folder(VESKA_BIN, "plane.prj", "OMP_NUM_THREADS=1");
  }
  // Counts occurrences anywhere in the text, not just whole lines.
  static int count(const std::string& text, const std::string& line) {
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
      ++n;
    }
    return n;
  }
};

TEST_F(SnowAndCanopyProgramTest, EnergyBalancePackMeltsThroughTheMorning) {
  const program_result r = long_term("EB_SNOW\nINIT_SWE_DEPTH 0.25\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Simulation is over due to specifed absolute end time \n"),
            std::string::npos);
  const std::string sum = summary();
  // 43,140 s of 4.821e-4 m per hour: 5.777e-3 m of the 0.25 m over 3600 m2.
  EXPECT_NEAR(total(sum, "Final volume of snow="), 879.20, 0.005);
  // Water balance of the pack: 0.25 m over 3600 m2 is 900 m3, which must turn up again as
  // remaining snow, melt water or infiltration.
  EXPECT_NEAR(total(sum, "Final volume of snow=") + total(sum, "Final volume of melt water =") +
                  total(sum, "Total amount of infiltration="),
              900.0, 0.03);
}

TEST_F(SnowAndCanopyProgramTest, TemperatureIndexPackMeltsFromTheSecondHour) {
  const program_result r = long_term("NWSRFS_SNOW\nINIT_SWE_DEPTH 0.25\n");
  ASSERT_EQ(r.status, 0) << r.out;
  // The lower bound is what the energy balance pack keeps under the same weather, so this pack
  // must melt less than 20.8 m3, but more than nothing.
  const double snow = total(summary(), "Final volume of snow=");
  EXPECT_GT(snow, 879.20);
  EXPECT_LT(snow, 900.0);
}

TEST_F(SnowAndCanopyProgramTest, ElevationBandFileSetsTheMeltFactorsUnlessTheirCardsAreGiven) {
  const std::string pack = "NWSRFS_SNOW\nINIT_SWE_DEPTH 0.25\n";
  ASSERT_EQ(long_term(pack).status, 0);
  // Taken before the next run replaces the summary.
  const double plain = total(summary(), "Final volume of snow=");
  // One band over the whole plane (99.0 .. 100.0 m) with a much larger melt factor.
  write("bands.txt",
        "Number_Bands: 1\nLower_Elevation Upper_Elevation MF_Min MF_Max SCF FR_USE TIPM NMF "
        "FUA PLWHC\n0 1000 5.0 5.0 1.0 0.0 0.2 0.2 0.18 0.05\n");
  const std::string bands = pack + "NWSRFS_ELEV_SNOW \"bands.txt\"\n";
  program_result r = long_term(bands);
  ASSERT_EQ(r.status, 0) << r.out;
  // The margin of 1 m3 is about 0.28 mm of water over the plane, far more than rounding could
  // cause.
  EXPECT_LT(total(summary(), "Final volume of snow="), plain - 1.0);
  // The two cards take precedence over the 5.0 in the band file. The result then equals the plain
  // run exactly, so the band's other columns must not alter it either.
  r = long_term(bands + "NWSRFS_MF_MAX 1.2\nNWSRFS_MF_MIN 0.0\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(total(summary(), "Final volume of snow="), plain);

  r = long_term(pack + "NWSRFS_ELEV_SNOW \"absent.txt\"\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("Cannot open elevation based NWSRFS snow input parameter file: "),
            std::string::npos)
      << r.out;
}

// A long-term snow method without the table or file it reads stops before the first map is read.
TEST_F(SnowAndCanopyProgramTest, RefusesASnowMethodWithoutTheInputItReads) {
  const struct {
    const char* card;
    std::string refusal;
  } cases[] = {
      {"SNOW_CANOPY_INTERCEPT\n",
       "\nFor snow canopy interception, snow canopy table must be specified\nGive it with the "
       "SNOW_CANOPY_INTERCEPTION table of the MAPPING_TABLE file.\n"},
      {"NWSRFS_ELEV_SNOW\n",
       "\nFor NWSRFS elevation-band snow, elevation band file must be specified\nGive it with the "
       "NWSRFS_ELEV_SNOW card.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    const program_result r = long_term(std::string("NWSRFS_SNOW\n") + c.card);
    EXPECT_NE(r.out.find(c.refusal), std::string::npos) << r.out;
    // This text would appear once map reading had begun, so its absence shows that the refusal
    // comes earlier.
    EXPECT_EQ(r.out.find("reading watershed mask"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 144);
  }
}

TEST_F(SnowAndCanopyProgramTest, FrozenGroundStopsInfiltrationPastItsThreshold) {
  const std::string rain =
      "EVENT \"cold rain\"\nNRGAG 1\nNRPDS 2\nCOORD 530 1030\nGAGES 2005 1 10 6 0 0.0\n"
      "GAGES 2005 1 10 7 0 10.0\n";
  // The two runs differ only in the threshold. Air at 5 degrees F is -15 degrees C; with the
  // threshold at 2 infiltration is exactly 0, with 83 some rain still enters the ground.
  for (const auto& [threshold, frozen] : {std::pair{"2", true}, {"83", false}}) {
    SCOPED_TRACE(threshold);
    const program_result r =
        long_term(std::string("CFGI\nCFGI_INDEX ") + threshold + "\nSNOW_PXTEMP -30\n", "5", rain);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string sum = summary();
    const double infiltration = total(sum, "Total amount of infiltration=");
    if (frozen) {
      EXPECT_EQ(infiltration, 0.0);
    } else {
      EXPECT_GT(infiltration, 0.0);
    }
    // Checked in both cases, since rain that cannot infiltrate must still be accounted for.
    EXPECT_TRUE(zero_error(sum, "Overall mass balance error =")) << sum;
  }
}

TEST_F(SnowAndCanopyProgramTest, InterceptionHoldsBackTheFirstRainAndHalfOfTheRest) {
  // The rain is 259.2 m3, or 72 mm over 3600 m2. The canopy takes 2.05 mm and then half of the
  // other 69.95 mm, 37.025 mm in all, which is 133.29 m3. The remaining 34.975 mm make the 125.91
  // m3 of precipitation below.
  uniform("s0.asc", "2.05");
  uniform("c0.asc", "0.5");
  const program_result r = run(plane_fixture::kRoughness + plane_fixture::kUniformRain +
                               "INTERCEPTION\nSTORAGE_CAPACITY \"s0.asc\"\n"
                               "INTERCEPTION_COEFF \"c0.asc\"\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string sum = summary();
  EXPECT_NE(sum.find("volume of rainfall to overland:                 259.2\n"), std::string::npos);
  EXPECT_NE(sum.find("volume of interception:                         133.3\n"), std::string::npos);
  EXPECT_NEAR(total(sum, "Total amount of interception="), 133.29, 1e-9);
  EXPECT_NEAR(total(sum, "Total amount of precip="), 125.91, 1e-9);
  EXPECT_TRUE(zero_error(sum, "mass conservation error:")) << sum;
  EXPECT_TRUE(zero_error(sum, "Overall mass balance error =")) << sum;
}

TEST_F(SnowAndCanopyProgramTest, RadarGridsRainOnTheCellsTheyCover) {
  const program_result r = radar("");
  ASSERT_EQ(r.status, 0) << r.out;
  // The times 0:00, 0:30 and 1:00 bound two half hours of the 60-minute run, so the file is read
  // twice although three lines name it.
  EXPECT_EQ(count(r.out, "Reading radar precip file r.asc.\n"), 2);
  // Without RADAR_MM the grid is in inches per hour: its last value, 9, becomes 9 * 25.4 = 228.6
  // mm/hr. Cell (2,2) counts from 0.
  EXPECT_NE(r.out.find("Warning: suspiciously high value of precipitation: (228.600000) in cell "
                       "(2,2) from radar rainfall.\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Peak rainfall rate read: 228.600000 mm/hr\n"), std::string::npos);
  EXPECT_NE(r.out.find("Peak rainfall applied to watershed: 228.600000 mm/hr\n"),
            std::string::npos);
  // 45 in/h over the nine radar cells, each covering 400 m2, for an hour.
  EXPECT_NEAR(total(summary(), "Total amount of precip="), 457.20, 1e-9);

  // The same numbers now mean millimetres: 45 mm over 400 m2 is 18 m3, and a peak of 9 mm/hr draws
  // no warning.
  const program_result mm = radar("RADAR_MM\n");
  ASSERT_EQ(mm.status, 0) << mm.out;
  EXPECT_EQ(mm.out.find("suspiciously high"), std::string::npos);
  EXPECT_NEAR(total(summary(), "Total amount of precip="), 18.00, 1e-9);
}

TEST_F(SnowAndCanopyProgramTest, RadarGridMissingTheModelCellsEndsTheRun) {
  // The grid now spans 1020 to 1080 in y, so the plane's cells below 1020 lie outside it. Counted
  // from the north they fall in radar row 3, while the rows end at 2; hence p_I=3.
  const program_result r = radar("", "1020");
  EXPECT_EQ(r.status, 102);
  EXPECT_NE(r.out.find("Error!! p_I=3, p_J=0\n"), std::string::npos);
  EXPECT_NE(r.out.find("Error in creating radar mapping to grid.\n"), std::string::npos);
}

}  // namespace

namespace {

// Runs copies of the examples in the scratch folder, so the output files land there and not among
// the sources.
class ShippedExamplesTest : public program_folder_test {
 protected:
  void copy_example(const std::string& name) {
    namespace fs = std::filesystem;
    // Copies a flat folder only: copy_file throws if it meets a subfolder.
    for (const auto& entry :
         fs::directory_iterator(fs::path(SUITE_SOURCE_DIR) / "examples" / name)) {
      fs::copy_file(entry.path(), dir_ / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
};

TEST_F(ShippedExamplesTest, WatershedCanopyHoldsBackPartOfTheRain) {
  copy_example("watershed");
  const program_result r = run_in_folder(VESKA_BIN, "example.prj", "OMP_NUM_THREADS=1");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string sum = read("example.sum");
  // 1 mm of storage and 5 % of the other 24 mm on 33 cells of 2500 m2.
  EXPECT_NE(sum.find("volume of interception:                         181.5\n"), std::string::npos)
      << sum;
  // The overland figure is the rain before interception: 25 mm over 82,500 m2 is 2062.5 m3, and
  // the 2.2 mm held back make the 181.5 m3 above.
  EXPECT_NE(sum.find("volume of rainfall to overland:                2062.5\n"), std::string::npos);
  // The optional minus sign lets a tiny negative error that prints as -0.000000 pass too.
  EXPECT_TRUE(std::regex_search(sum, std::regex("mass conservation error: +-?0\\.000000")));
}

TEST_F(ShippedExamplesTest, LongTermPackMeltsInTheJuneWeather) {
  copy_example("longterm");
  const program_result r = run_in_folder(VESKA_BIN, "longterm.prj", "OMP_NUM_THREADS=1");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string sum = read("longterm.sum");
  const std::size_t at = sum.find("Final volume of snow=");
  ASSERT_NE(at, std::string::npos);
  // The label is 21 characters long, so the substring starts right after its equals sign; stod
  // skips the blanks before the number.
  const double snow = std::stod(sum.substr(at + 21));
  // The pack started with 0.5 m on 33 cells of 2500 m2.
  EXPECT_GT(snow, 0.0);
  // 0.5 m over 33 * 2500 = 82,500 m2 is 41,250 m3, so the pack must have lost some water but not
  // all of it.
  EXPECT_LT(snow, 41250.0);
}

}  // namespace
