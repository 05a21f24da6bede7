// Hotstart files through whole runs: a run cut in two and resumed from its overland hotstart
// equals the run straight through; the map layouts, the groundwater heads and the failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "map_text.h"
#include "plane_project.h"
#include "program_folder_test.h"
#include "program_runner.h"
#include "valley_project.h"

namespace {

using program_runner::program_result;

// The number is parsed from the text right behind the first occurrence of `label`; std::stod skips
// leading blanks and stops at the first character that cannot belong to a number. A missing label
// gives NaN, and since comparisons with NaN are false, EXPECT_NEAR and EXPECT_GT then fail instead
// of passing on a made-up value.
double after(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + label.size()));
}

class HotstartProgramTest : public program_folder_test {
 protected:
  void SetUp() override { plane_project::write_maps(dir_); }
  // Runs the plane as `name` (its own summary and hydrograph) with `cards`, TOT_TIME replaced
  // by `duration`.
  program_result run(const std::string& name, const std::string& cards,
                     const std::string& duration = "TOT_TIME 120") {
    std::string project = plane_project::kProject;
    const std::string summary = "SUMMARY \"plane.sum\"\nOUTLET_HYDRO \"plane.hyd\"\n";
    // Runs share one folder, so the result files need their own names: the cut-run test reads
    // a.hyd and b2.hyd side by side at its end. If the two cards are not found in this exact form,
    // replace throws std::out_of_range and the test stops there.
    project.replace(project.find(summary), summary.size(),
                    "SUMMARY \"" + name + ".sum\"\nOUTLET_HYDRO \"" + name + ".hyd\"\n");
    // 12 is the length of "TOT_TIME 120"; the default duration puts the same text back.
    project.replace(project.find("TOT_TIME 120"), 12, duration);
    write(name + ".prj", project + plane_project::kRoughness + cards);
    return run_in_folder(VESKA_BIN, name + ".prj");
  }
  // The rain lasts 30 minutes, so a run cut at 60 minutes is cut while the plane is draining, and
  // the second part needs no rain of its own.
  const std::string kRain =
      "PRECIP_UNIF\nRAIN_INTENSITY 36\nRAIN_DURATION 30\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n"
      "OVERTYPE ADE-PC\n";
};

// Run a covers 120 minutes; b1 covers the first 60 and b2 the last 60, starting from the depths b1
// wrote. Final depths, discharges minute by minute and summary volumes of the two parts are then
// held against run a.
TEST_F(HotstartProgramTest, ARunCutInTwoAndResumedEqualsTheRunStraightThrough) {
  program_result r = run("a", kRain + "WRITE_OV_HOTSTART \"a_end.asc\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = run("b1", kRain + "WRITE_OV_HOTSTART \"b1.asc\"\n", "TOT_TIME 60");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Zero rain from 1:00 to 2:00 on the same day: the second part begins at the clock time where b1
  // ended, 0:00 plus 60 minutes.
  write("quiet.gag",
        "EVENT \"quiet\"\nNRGAG 1\nNRPDS 2\nCOORD 530 1030\nGAGES 2005 6 1 1 0 0.0\n"
        "GAGES 2005 6 1 2 0 0.0\n");
  // kRain is left out because it would rain again, so its OVERTYPE card is repeated here to route
  // both parts by the same method.
  r = run("b2",
          "PRECIP_FILE \"quiet.gag\"\nOVERTYPE ADE-PC\nREAD_OV_HOTSTART \"b1.asc\"\n"
          "WRITE_OV_HOTSTART \"b2_end.asc\"\n",
          "TOT_TIME 60");
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // The six header lines take 90 characters. The edges span 60 m both ways, which over 6 rows and
  // 6 columns makes cells of 10 m.
  EXPECT_EQ(read("b1.asc").substr(0, 90),
            "north:   1060.00\nsouth:   1000.00\neast:    560.00\nwest:    500.00\nrows:     6\n"
            "cols:     6\n");
  const std::vector<std::string> rows = lines_of(read("b1.asc"));
  // Six header lines and six rows of the grid.
  ASSERT_EQ(rows.size(), 12u);
  for (std::size_t k = 6; k < 12; ++k) {
    // A blank follows each of the six values, the last one included, so a row holds six blanks and
    // ends in one.
    EXPECT_EQ(std::count(rows[k].begin(), rows[k].end(), ' '), 6) << rows[k];
    EXPECT_EQ(rows[k].back(), ' ');
  }

  const std::vector<double> straight = map_values(read("a_end.asc"));
  const std::vector<double> resumed = map_values(read("b2_end.asc"));
  ASSERT_EQ(straight.size(), 36u);
  ASSERT_EQ(resumed.size(), 36u);
  // Both maps are printed to 1e-6 m, and b2 also started from depths rounded that way, so equal
  // states may differ in the last digit.
  for (std::size_t i = 0; i < 36; ++i) EXPECT_NEAR(resumed[i], straight[i], 2e-6) << i;

  const std::vector<std::string> qa = lines_of(read("a.hyd"));
  const std::vector<std::string> qb = lines_of(read("b2.hyd"));
  // Lines run from minute 0 to the end inclusive: 121 for 120 minutes, 61 for 60. The checks keep
  // the index k + 60, at most 120, inside qa.
  ASSERT_GE(qa.size(), 121u);
  ASSERT_GE(qb.size(), 61u);
  for (std::size_t k = 1; k < 61; ++k) {
    std::istringstream la(qa[k + 60]), lb(qb[k]);
    double ta = 0, va = 0, tb = 0, vb = 0;
    la >> ta >> va;
    lb >> tb >> vb;
    // The restart starts from depths of about 0.1 mm rounded to 1e-6 m, so the discharges
    // agree to that rounding, not to the last printed digit.
    EXPECT_NEAR(vb, va, std::max(1e-9, 1e-3 * std::fabs(va))) << qb[k] << " vs " << qa[k + 60];
  }
  const std::string sa = read("a.sum"), sb1 = read("b1.sum"), sb2 = read("b2.sum");
  EXPECT_NEAR(after(sb2, "Final volume on surface="), after(sa, "Final volume on surface="), 0.01);
  // Discharge totals count from the start of their own run, so the two parts have to be added,
  // while the final surface volume of b2 compares directly with that of a.
  EXPECT_NEAR(after(sb1, "Total amount of discharge=") + after(sb2, "Total amount of discharge="),
              after(sa, "Total amount of discharge="), 0.01);
}

// The folder nodir is never made, so the file cannot be opened. This failure is reported on
// standard output and leaves the exit status at 0, unlike that of the groundwater head map further
// down.
TEST_F(HotstartProgramTest, AnUnwritableOverlandHotstartIsSkippedAndTheRunSucceeds) {
  const program_result r = run("p", kRain + "WRITE_OV_HOTSTART \"nodir/h.asc\"\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Can't open overland hotstart file for writing: nodir/h.asc\n"),
            std::string::npos)
      << r.out;
}

// Green-Ampt keeps its soil moisture as the initial water content: the hotstart holds each
// cell's own, and a run started from it writes the same moisture back, whatever its own map.
TEST_F(HotstartProgramTest, GreenAmptSoilMoistureHotstartHoldsEachCellsMoisture) {
  std::vector<std::string> moisture;
  // Values run from 0.2 to 0.23 with a period of 7 across rows of 6, so the pattern shifts by one
  // cell per row. A map written with rows and columns swapped would differ everywhere off the
  // diagonal.
  for (int i = 0; i < 36; ++i) moisture.push_back(std::to_string(0.2 + 0.005 * (i % 7)));
  write("moi.asc", plane_project::map_of(moisture));
  // 0.4 lies outside the range of the first map, so if run b ignored the hotstart and kept its own
  // map, sm2.asc would show it.
  write("moi2.asc", plane_project::map_of(std::vector<std::string>(36, "0.4")));
  for (const char* name : {"k.asc", "cap.asc", "por.asc"}) {
    // The first letter of the file name picks the value: conductivity 1.0, capillary 10, otherwise
    // porosity 0.45, which stays above both moisture maps.
    const char* value = name[0] == 'k' ? "1.0" : name[0] == 'c' ? "10" : "0.45";
    write(name, plane_project::map_of(std::vector<std::string>(36, value)));
  }
  const std::string soil =
      "GREEN_AMPT\nCONDUCTIVITY \"k.asc\"\nCAPILLARY \"cap.asc\"\nPOROSITY \"por.asc\"\n";
  program_result r =
      run("a", kRain + soil + "MOISTURE \"moi.asc\"\nWRITE_SM_HOTSTART \"sm.asc\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = run("b", kRain + soil +
                   "MOISTURE \"moi2.asc\"\nREAD_SM_HOTSTART \"sm.asc\"\n"
                   "WRITE_SM_HOTSTART \"sm2.asc\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Both files are held to the map of run a: sm.asc shows that the moisture was written, sm2.asc
  // that it was read back.
  for (const char* name : {"sm.asc", "sm2.asc"}) {
    SCOPED_TRACE(name);
    const std::vector<double> written = map_values(read(name));
    ASSERT_EQ(written.size(), 36u);
    for (int i = 0; i < 36; ++i) EXPECT_NEAR(written[i], 0.2 + 0.005 * (i % 7), 1e-6) << i;
  }
}

// Plain Green-Ampt's soil moisture is its initial water content from start-up on: the theta
// location output and the surface-moisture maps show each cell's own, not 0. Column 2 of the
// 6 x 6 plane holds 0.2 in row 2 (map position 7) and 0.23 in row 3 (position 13).
TEST_F(HotstartProgramTest, GreenAmptMoistureShowsInTheLocationOutputAndTheMaps) {
  std::vector<std::string> moisture;
  for (int i = 0; i < 36; ++i) moisture.push_back(std::to_string(0.2 + 0.005 * (i % 7)));
  write("moi.asc", plane_project::map_of(moisture));
  for (const char* name : {"k.asc", "cap.asc", "por.asc"}) {
    const char* value = name[0] == 'k' ? "1.0" : name[0] == 'c' ? "10" : "0.45";
    write(name, plane_project::map_of(std::vector<std::string>(36, value)));
  }
  // The first line gives the number of locations, then come row and column. The order matters: "3
  // 2" taken as column and row would be map position 8, which holds 0.205 and not 0.23.
  write("t.loc", "2\n2 2\n3 2\n");
  std::filesystem::create_directory(dir_ / "maps");
  const program_result r =
      run("a", kRain +
                   "GREEN_AMPT\nCONDUCTIVITY \"k.asc\"\nCAPILLARY \"cap.asc\"\n"
                   "POROSITY \"por.asc\"\nMOISTURE \"moi.asc\"\nIN_THETA_LOCATION \"t.loc\"\n"
                   "OUT_THETA_LOCATION \"theta.out\"\nMAP_FREQ 60\nSURF_MOIST \"maps\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::istringstream lines(read("theta.out"));
  std::string line;
  // Two lines are passed over unchecked; the values are expected from the third line on.
  std::getline(lines, line);
  std::getline(lines, line);
  int rows = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    double time = 0.0, first = 0.0, second = 0.0;
    ASSERT_TRUE(fields >> time >> first >> second) << line;
    EXPECT_NEAR(first, 0.2, 1e-6) << line;
    EXPECT_NEAR(second, 0.23, 1e-6) << line;
    ++rows;
  }
  // Without this count a file with no value lines would pass, because the loop would check
  // nothing.
  EXPECT_GT(rows, 0);
  const std::vector<double> mapped = map_values(read("maps/smoist.0001.asc"));
  ASSERT_EQ(mapped.size(), 36u);
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(mapped[i], 0.2 + 0.005 * (i % 7), 1e-6) << i;
}

// The closed aquifer of the groundwater checks: a level water table at 95 m over a bottom at
// 90 m under the plane, no rain.
class GroundwaterHotstartTest : public HotstartProgramTest {
 protected:
  void SetUp() override {
    // The plane's own maps come first; the aquifer maps below are added to the same folder.
    HotstartProgramTest::SetUp();
    const std::vector<std::string> ones(36, "1");
    write("wt.asc", plane_project::map_of(std::vector<std::string>(36, "95")));
    write("ab.asc", plane_project::map_of(std::vector<std::string>(36, "90")));
    write("gb.asc", plane_project::map_of(ones));
    for (const char* name : {"k.asc", "cap.asc", "por.asc", "moi.asc"}) {
      // Again the first letter decides, with moi.asc as the remaining case at 0.25.
      const char* value = name[0] == 'k' ? "1.0" : name[0] == 'c' ? "10" : name[0] == 'p' ? "0.45"
                                                                                         : "0.25";
      write(name, plane_project::map_of(std::vector<std::string>(36, value)));
    }
    write("dry.gag",
          "EVENT \"dry\"\nNRGAG 1\nNRPDS 3\nCOORD 530 1030\nGAGES 2005 6 1 10 0 0.0\n"
          "GAGES 2005 6 1 10 15 0.0\nGAGES 2005 6 1 10 30 0.0\n");
  }
  const std::string kCards =
      "PRECIP_FILE \"dry.gag\"\nGREEN_AMPT\nCONDUCTIVITY \"k.asc\"\nCAPILLARY \"cap.asc\"\n"
      "POROSITY \"por.asc\"\nMOISTURE \"moi.asc\"\nWATER_TABLE \"wt.asc\"\n"
      "AQUIFER_BOTTOM \"ab.asc\"\nGW_SIMULATION\nGW_BOUNDFILE \"gb.asc\"\nGW_UNIF_HYCOND 36\n"
      "GW_UNIF_POROSITY 0.3\nGW_RELAX_COEFF 1.0\n";
};

TEST_F(GroundwaterHotstartTest, AClosedAquiferKeepsItsVolumeAndWritesItsHeads) {
  const program_result r = run("g", kCards);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string sum = read("g.sum");
  EXPECT_NE(sum.find("\n \n GROUNDWATER CALCULATION SUMMARIES FOR EVENT \n \n"
                     "volume of water directly to surface from groundwater (cu. m): "),
            std::string::npos)
      << sum;
  EXPECT_NE(sum.find("vol groundwater recharge (cu. m):                             "),
            std::string::npos);
  // With neither channels nor boundary flow in this run, the summary has to leave out the lines
  // for them.
  EXPECT_EQ(sum.find("vol from gw to chan"), std::string::npos);
  EXPECT_EQ(sum.find("XY boundaries:"), std::string::npos);
  // 3600 m2 of plane times 5 m of saturated depth (95 less 90) times the porosity 0.3 gives 5400
  // m3.
  EXPECT_NE(sum.find("GW volume start =                       5400.00 \n"), std::string::npos);
  const std::vector<double> heads = map_values(read("hotstart_file"));
  ASSERT_EQ(heads.size(), 36u);
  // A level table has no gradient to drive flow and no rain feeds it, so the heads end where they
  // started.
  for (double h : heads) EXPECT_NEAR(h, 95.0, 1e-6);
}

TEST_F(GroundwaterHotstartTest, AnUnwritableHeadMapStopsTheEndOfTheRun) {
  // A directory that already has the name of the head map makes opening it for writing fail.
  std::filesystem::create_directory(dir_ / "hotstart_file");
  const program_result r = run("g", kCards + "WRITE_OV_HOTSTART \"ov.asc\"\n");
  EXPECT_EQ(r.status, 160) << r.out << r.err;
  EXPECT_NE(r.out.find("Can't open gw hot start map for writing out hotstart info: "
                       "hotstart_file\n"),
            std::string::npos)
      << r.out;
  // The run also asked for an overland hotstart. Its absence shows that the head map comes first
  // and that its failure ends the run before the other file is written.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ov.asc"));
}

class ChannelHotstartTest : public program_folder_test {
 protected:
  void SetUp() override { valley_project::write_inputs(dir_); }
};

TEST_F(ChannelHotstartTest, TheValleyWritesEveryComputationalNodeOfItsLink) {
  write("valley.prj", valley_project::kProject + "WRITE_CHAN_HOTSTART \"ch\"\n");
  program_result r = run_in_folder(VESKA_BIN, "valley.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> depth = lines_of(read("ch.dht"));
  const std::vector<std::string> flow = lines_of(read("ch.qht"));
  ASSERT_EQ(depth.size(), 6u);
  ASSERT_EQ(flow.size(), 6u);
  // Lines read node, link, value, so the prefixes go from "1 1 " to "6 1 ". rfind with position 0
  // can match just at the start of the line, which makes it a prefix test.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(depth[i].rfind(std::to_string(i + 1) + " 1 ", 0), 0u) << depth[i];
    EXPECT_EQ(depth[i].back(), ' ');
    EXPECT_EQ(flow[i].rfind(std::to_string(i + 1) + " 1 ", 0), 0u) << flow[i];
  }
}

// A run that reads and writes the same channel hotstart starts from what the file held: its
// channels hold at the start what those of a run reading the file under another name hold.
TEST_F(ChannelHotstartTest, ARunReadingAndWritingTheSameStemStartsFromTheFile) {
  write("valley.prj", valley_project::kProject + "WRITE_CHAN_HOTSTART \"ch\"\n");
  program_result r = run_in_folder(VESKA_BIN, "valley.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // This run has to come before same.prj, which overwrites the ch files that both of them start
  // from.
  write("other.prj",
        valley_project::kProject + "READ_CHAN_HOTSTART \"ch\"\nWRITE_CHAN_HOTSTART \"other\"\n");
  r = run_in_folder(VESKA_BIN, "other.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Taken now because the next run writes its summary to valley.sum as well.
  const double from_file = after(read("valley.sum"), "Initial volume in channels=");
  write("same.prj",
        valley_project::kProject + "READ_CHAN_HOTSTART \"ch\"\nWRITE_CHAN_HOTSTART \"ch\"\n");
  r = run_in_folder(VESKA_BIN, "same.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const double same = after(read("valley.sum"), "Initial volume in channels=");
  // A positive volume shows that there was water in the channels at the start; otherwise two runs
  // that both began empty would agree at 0.
  EXPECT_GT(from_file, 0.0);
  EXPECT_NEAR(same, from_file, 1e-9);
  // The file ends with the run's state, one line per node, as the other run wrote it.
  EXPECT_EQ(lines_of(read("ch.dht")).size(), 6u);
  // Equal starts and equal inputs must lead to the same end state, compared here as text.
  EXPECT_EQ(read("ch.dht"), read("other.dht"));
}

}  // namespace
