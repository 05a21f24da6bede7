// Whole runs of the plane P with soil erosion: one fine class on one soil, the outlet sediment
// series and the sediment maps, whose volumes must account for all the soil that left the
// surface.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "../driver/plane_fixture.h"
#include "program_folder_test.h"
#include "table_row.h"

namespace {

using namespace plane_fixture;

using program_text::replaced;

// Runs the program on project files written into a test folder and reads its output back as text.
// SetUp lays down the soil map and the mapping table; a test then calls run_p, which completes the
// project file and starts the program, and afterwards reads the results through outlet_rates and
// step_sum. A second run_p in the same test uses the same output names, so anything to be compared
// across runs has to be read into memory before it. The tests cover the volume balance, a formula
// number that carries nothing, and maps written as one file per step.
class SoilErosionProgramTest : public plane_program_test {
 protected:
  void SetUp() override {
    plane_program_test::SetUp();
    write("soils.asc", map_of(std::vector<std::string>(36, "1")));
    // The soil map holds 1 in all 36 cells, so the single row with ID 1 supplies the erosion
    // properties everywhere.
    write("mt.cmt",
          "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n"
          "SEDIMENTS\nNUM_SED 1\nspec_grav diameter f_bind name\n2.65 0.01 0.0 \"fine.out\"\n"
          "SOIL_EROSION_PROPS \"SOILS\"\nNUM_IDS 1\nNUM_SED 1\nheader\n" +
              table_row("1", "60 0.00002 1.0 0.0 1.0 1.0"));
  }
  // P for 60 minutes with a hydrograph line per pass and maps every 30 minutes.
  program_result run_p(const std::string& formula, const std::string& maps,
                       const std::string& threads = "1") {
    std::string project = replaced(kPlane, "TOT_TIME 120\n", "TOT_TIME 60\n");
    // 0.1666667 minutes is 10 s, which gives one series line per pass; the balance below
    // multiplies each rate by those 10 s.
    project = replaced(project, "HYD_FREQ 1\n", "HYD_FREQ 0.1666667\n");
    project = replaced(project, "MAP_FREQ 120\n", "MAP_FREQ 30\n");
    write("plane.prj", project + kRoughness + kUniformRain + "MAPPING_TABLE \"mt.cmt\"\n" +
                           "SOIL_EROSION " + formula + "\nSAND_SIZE 0.0625\n" +
                           "OUTLET_SED_FLUX \"sed.out\"\n" + maps);
    return run_in_folder(VESKA_BIN, "plane.prj", "OMP_NUM_THREADS=" + threads);
  }
  static constexpr const char* kDatasets =
      "MAP_TYPE 1\nNET_SED_VOLUME \"net.vul\"\nVOL_SED_SUSP \"susp.vul\"\n"
      "MAX_SED_FLUX \"flux.vul\"\n";

  // The outlet sediment rates of the series, one per pass.
  std::vector<double> outlet_rates() {
    std::vector<double> rates;
    std::istringstream in(read("sed.out"));
    for (double t = 0.0, rate = 0.0; in >> t >> rate;) rates.push_back(rate);
    return rates;
  }
  // The sum of the 36 values of dataset step `step` (from 0) and its TS line.
  std::pair<std::string, double> step_sum(const std::string& file, int step) {
    std::istringstream in(read(file));
    std::string line;
    // Stops with `line` still holding the wanted TS line: seen starts at -1, so step 1 ends the
    // loop at the second TS line.
    for (int seen = -1; seen < step && std::getline(in, line);) {
      if (line.rfind("TS ", 0) == 0) ++seen;
    }
    const std::string ts = line;
    // Each step lists 36 status flags before its 36 values; without skipping them the flags would
    // be summed as data.
    for (int flag = 0; flag < 36; ++flag) std::getline(in, line);
    double sum = 0.0;
    for (int cell = 0; cell < 36 && std::getline(in, line); ++cell) sum += std::stod(line);
    return {ts, sum};
  }
};

TEST_F(SoilErosionProgramTest, SoilThatLeftTheSurfaceIsSuspendedOrGoneThroughTheOutlet) {
  const program_result one = run_p("2", kDatasets);
  ASSERT_EQ(one.status, 0) << one.out;
  const std::string series = read("sed.out");
  const std::vector<double> rates = outlet_rates();
  // 60 minutes in passes of 10 s make 360 lines, plus the one at time 0. The later indexing relies
  // on this count, hence the ASSERT.
  ASSERT_EQ(rates.size(), 361u);
  EXPECT_EQ(series.substr(0, series.find('\n') + 1), "      0.00000000     0.0000000000\n");
  // Index 60 is 600 s, so the rate at the end of the hour must exceed the one after 10 minutes.
  EXPECT_GT(rates.back(), rates[60]);
  const std::string head =
      "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1018\nND 36\nNC 36\nNAME sediment_volume\n";
  EXPECT_EQ(read("net.vul").substr(0, head.size()), head);
  // The flux and suspended datasets were opened by the sediment files first: one header each.
  for (const auto& [file, id] :
       {std::pair{"flux.vul", "OBJID 1017\nND 36\nNC 36\nNAME sediment_flux\n"},
        std::pair{"susp.vul", "OBJID 1019\nND 36\nNC 36\nNAME suspended_sediment_conc\n"}}) {
    const std::string text = read(file);
    // 30 is the length of the three lines DATASET, OBJTYPE grid2d and BEGSCL with their line ends
    // (8 + 15 + 7).
    EXPECT_EQ(text.substr(0, 30 + std::string(id).size()),
              std::string("DATASET\nOBJTYPE grid2d\nBEGSCL\n") + id)
        << file;
    // The search starts at 1 to pass over the header at position 0; a hit would mean that a second
    // header was written into the file.
    EXPECT_EQ(text.find("DATASET", 1), std::string::npos) << file;
    EXPECT_EQ(text.substr(text.size() - 6), "ENDDS\n") << file;
  }
  EXPECT_EQ(one.out.find("previous file was not closed"), std::string::npos);

  const auto [ts, net] = step_sum("net.vul", 1);
  const auto [susp_ts, suspended] = step_sum("susp.vul", 1);
  EXPECT_EQ(ts, "TS 1 30.166667");
  EXPECT_EQ(susp_ts, ts);
  // The maps of step 1 carry the time 30.166667 min, which is 1810 s or pass 181. Rates 0 to 181
  // are therefore summed, 182 values, each lasting 10 s. Taking one more or one fewer would
  // compare the outlet with maps of another moment.
  const double left = 10.0 * std::accumulate(rates.begin(), rates.begin() + 182, 0.0);
  // The net map is a depth in mm: times the 100 m2 of a cell, over 1000 mm per m, gives m3. A sum
  // of -50 would be -5 m3.
  const double surface = net * 100.0 / 1000.0;
  // Demands a real loss first, because the balance below would also hold if nothing had moved at
  // all.
  EXPECT_LT(surface, -1e-3);
  EXPECT_NEAR(surface + suspended + left, 0.0, 5e-5);

  const std::string net_one = read("net.vul");
  // Four threads must reproduce the single-thread files character for character, so a sum whose
  // rounding depends on thread order would fail here.
  ASSERT_EQ(run_p("2", kDatasets, "4").status, 0);
  EXPECT_EQ(read("sed.out"), series);
  EXPECT_EQ(read("net.vul"), net_one);
}

TEST_F(SoilErosionProgramTest, FormulaOutsideTheSixCarriesNothingButSplashStillLifts) {
  ASSERT_EQ(run_p("7", kDatasets).status, 0);
  for (const double rate : outlet_rates()) ASSERT_EQ(rate, 0.0);
  // With every outlet rate at 0 the balance has two terms: what the surface lost must all be in
  // suspension.
  const double surface = step_sum("net.vul", 1).second * 100.0 / 1000.0;
  const double suspended = step_sum("susp.vul", 1).second;
  EXPECT_GT(suspended, 1e-4);
  EXPECT_NEAR(surface + suspended, 0.0, 5e-5);
}

TEST_F(SoilErosionProgramTest, PerStepMapsShowWhereSoilLeft) {
  std::filesystem::create_directory(dir_ / "maps");
  const program_result run =
      run_p("2", "MAP_TYPE 0\nMAX_SED_FLUX \"maps/\"\nNET_SED_VOLUME \"maps/\"\n");
  ASSERT_EQ(run.status, 0) << run.out;
  // The line end belongs to each name, so the message has to stop right after .asc.
  for (const char* name : {"maps/max_sed_flux.0001.asc\n", "maps/net_sed_volume.0001.asc\n",
                           "maps/max_sed_flux.0002.asc\n", "maps/net_sed_volume.0002.asc\n"}) {
    EXPECT_NE(run.out.find(std::string("opening file ") + name), std::string::npos) << name;
  }
  const std::string header =
      "ncols \t6\nnrows \t6\nxllcenter    505.00\nyllcenter   1005.00\ncellsize     10.00\n"
      "NODATA_value -9999.9999\n";
  const std::string flux = read("maps/max_sed_flux.0002.asc");
  ASSERT_EQ(flux.substr(0, header.size()), header);
  EXPECT_EQ(read("maps/net_sed_volume.0001.asc").substr(0, header.size()), header);
  // Past the header the grid is plain numbers, and the largest one shows that some cell carried
  // sediment.
  std::istringstream values(flux.substr(header.size()));
  double largest = 0.0;
  for (double v = 0.0; values >> v;) largest = std::max(largest, v);
  EXPECT_GT(largest, 0.0);
}

}  // namespace
