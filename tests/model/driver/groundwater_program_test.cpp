// Whole-program tests of the groundwater step: a 2 x 2 long-term watershed of 10 m cells over
// an aquifer 40 m thick, drawn on by one well in cell (1,1), with no recharge (the soil stays
// below field capacity), run by the built veska for six hourly weather records.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "program_folder_test.h"
#include "program_runner.h"
#include "table_row.h"
#include "veska_messages.h"

namespace {

using program_runner::program_result;

using veska_messages::kPremature;

// Runs the program on a small pumped aquifer and compares the water lost from storage with the
// water the well takes. The fixture writes the maps and weather once per test; run() then adds the
// mapping table and the project file, so a test changes well_table_ or a map before calling it.
// The balance tests turn head drops into volumes and hold them against the pumping, in the head
// maps, the well-level file and the summary. The other tests expect exit status 144 and a message.
const std::string kGroundwaterProject =
    "VESKAPROJECT\nWATERSHED_MASK \"mask.asc\"\nELEVATION \"elev.asc\"\nSUMMARY \"lt.sum\"\n"
    "OUTLET_HYDRO \"lt.hyd\"\nGRIDSIZE 10\nROWS 2\nCOLS 2\nOUTROW 2\nOUTCOL 2\nOUTSLOPE 0.01\n"
    "TIMESTEP 3600\nHYD_FREQ 60\nMAP_FREQ 60\nMANNING_N 0.05\nPRECIP_FILE \"rain.gag\"\n"
    "LONG_TERM\nHMET_OKB \"met.okb\"\nET_CALC_DEARDORFF\nALBEDO \"alb.asc\"\nLATITUDE 40\n"
    "LONGITUDE 90\nGMT 6\nINF_REDIST\nMAPPING_TABLE \"mt.cmt\"\nWATER_TABLE \"wt.asc\"\n"
    "GW_SIMULATION\nAQUIFER_BOTTOM \"ab.asc\"\nGW_BOUNDFILE \"gb.asc\"\nGW_UNIF_HYCOND 36\n"
    "GW_UNIF_POROSITY 0.2\nGW_TIMESTEP 3600\nGW_LSOR_CON 1e-12\nSINGLE_UNSAT_SAT 0\n"
    "USE_WELLS\nGW_OUTPUT \"gwh\"\n";

class AquiferRunTest : public program_folder_test {
 protected:
  void SetUp() override {
    const auto map = [&](const std::string& name, const std::string& row1,
                         const std::string& row2) {
      // The header spans 20 m each way over two rows and two columns, which agrees with the
      // project's GRIDSIZE of 10.
      write(name, "north: 1020\nsouth: 1000\neast: 520\nwest: 500\nrows: 2\ncols: 2\n" + row1 +
                      "\n" + row2 + "\n");
    };
    map("mask.asc", "1 1", "1 1");
    map("elev.asc", "100.0 100.0", "100.0 100.0");
    map("alb.asc", "0.2 0.2", "0.2 0.2");
    map("soils.asc", "1 1", "1 1");
    map("wells.asc", "1 0", "0 0");
    // Heads of 90 over a bottom of 50 give the 40 m of saturated thickness used in the volume
    // checks, 10 m below the ground at 100.
    map("wt.asc", "90 90", "90 90");
    map("ab.asc", "50 50", "50 50");
    map("gb.asc", "1 1", "1 1");
    write("rain.gag", "");
    std::string records;
    for (int hour = 0; hour <= 5; ++hour) {
      records += "2005 6 1 " + std::to_string(hour) + " 29.92 40 10 10 80 600 800\n";
    }
    write("met.okb", records);
    std::filesystem::create_directory(dir_ / "gwh");
  }
  // The cards are appended to the fixed project text. A caller that passes its own cards replaces
  // the default, so it must repeat GW_RELAX_COEFF if the run is to be accepted.
  program_result run(const std::string& cards = "GW_RELAX_COEFF 1.0\n") {
    write("mt.cmt", "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOIL\"\n"
                    "INDEX_MAP \"wells.asc\" \"WELLS\"\nGREEN_AMPT_INFILTRATION \"SOIL\"\n"
                    "NUM_IDS 1\nheader\n" +
                        table_row("1", "1.0 10 0.45 0.3 0.05 0.3 0.1") +
                        "GREEN_AMPT_INITIAL_SOIL_MOISTURE \"SOIL\"\nNUM_IDS 1\nheader\n" +
                        table_row("1", "0.2") + well_table_);
    write("w.prj", kGroundwaterProject + cards);
    return run_in_folder(VESKA_BIN, "w.prj");
  }
  // The rate of 0.0001 m3/s over a 3600 s step takes 0.36 m3, the figure the balance checks
  // multiply by the number of passes.
  std::string well_table_ =
      "WELL_TABLE \"WELLS\"\nNUM_IDS 1\nheader\n" + table_row("1", "0 0.0001 0");

  // The four heads of a groundwater head map, row by row.
  std::vector<double> heads(int map) {
    char name[32];
    std::snprintf(name, sizeof name, "gwh/gw_head.%04d.asc", map);
    std::istringstream in(read(name));
    std::string line;
    // Six header lines, north to cols, come before the values and must be skipped, or the number
    // extraction below would stop at the first word and return nothing.
    for (int i = 0; i < 6; ++i) std::getline(in, line);
    std::vector<double> out;
    for (double v; in >> v;) out.push_back(v);
    return out;
  }
};

TEST_F(AquiferRunTest, PumpingDrawsTheWaterTableDownSymmetricallyAndConservesWater) {
  const program_result r = run();
  ASSERT_EQ(r.status, 0) << r.out;
  int maps = 0;
  // Counts upward from 1 to the first number without a file. The three literal zeros give the same
  // names as the four-digit format in heads() for numbers 1 to 9.
  while (std::filesystem::exists(dir_ / ("gwh/gw_head.000" + std::to_string(maps + 1) + ".asc"))) {
    ++maps;
  }
  ASSERT_GE(maps, 3);
  const std::vector<double> first = heads(1);
  // The first map holds the starting heads, so map m shows the state after m - 1 passes and the
  // expected loss uses that factor.
  ASSERT_EQ(first, std::vector<double>(4, 90.0));
  for (int m = 2; m <= maps; ++m) {
    const std::vector<double> h = heads(m);
    ASSERT_EQ(h.size(), 4u);
    // The well in cell (1,1) lies on the diagonal, so the two cells beside it must have equal
    // heads. The pumped cell is lowest and the opposite corner, farthest from the well, is
    // highest.
    EXPECT_EQ(h[1], h[2]) << "map " << m;  // cells (1,2) and (2,1)
    EXPECT_LT(h[0], h[1]);
    EXPECT_LT(h[1], h[3]);
    double released = 0.0;
    // A head drop becomes water through the porosity 0.2 and the cell area of 100 m2: a mean drop
    // of 0.0045 m over four cells is 0.36 m3, one pass of pumping.
    for (int i = 0; i < 4; ++i) released += (first[i] - h[i]) * 0.2 * 100.0;
    // Heads are printed to 1e-4 m: 4 cells x 20 m2 x 5e-5 m.
    EXPECT_NEAR(released, 0.36 * (m - 1), 0.004) << "map " << m;
  }
  const std::string summary = read("lt.sum");
  const std::string steps = std::to_string(maps - 1);
  std::ostringstream pumped;
  pumped.setf(std::ios::fixed);
  pumped.precision(2);
  pumped << 0.36 * (maps - 1);
  // The summary right-aligns the volume in 14 characters. For six maps the text is "1.80", so ten
  // blanks go before it; the volume's text must not be longer than 14 characters.
  EXPECT_NE(summary.find("Total pumping from groundwater=                 " +
                         std::string(14 - pumped.str().size(), ' ') + pumped.str()),
            std::string::npos)
      << summary;
}

// The well-level file follows the heads at every pass, to six decimals.
TEST_F(AquiferRunTest, WellLevelFileHoldsEveryPassAndItsHeadsBalanceThePumping) {
  // The list names the cells row by row, the order of the head maps, so index 0 is again the well
  // cell and index 3 the far corner.
  write("wl.loc", "4\n1 1\n1 2\n2 1\n2 2\n");
  const program_result r =
      run("GW_RELAX_COEFF 1.0\nGW_WELL_LEVEL \"wl.out\"\nOUT_WELL_LOCATION \"wl.loc\"\n");
  ASSERT_EQ(r.status, 0) << r.out;
  std::istringstream in(read("wl.out"));
  std::vector<std::vector<double>> lines;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    double time = 0.0;
    // The first field of a line is the time and is read off separately, so that it is not taken
    // for a head.
    fields >> time;
    std::vector<double> h;
    for (double v; fields >> v;) h.push_back(v);
    ASSERT_EQ(h.size(), 4u) << line;
    lines.push_back(h);
  }
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), std::vector<double>(4, 90.0));
  for (const std::vector<double>& h : lines) EXPECT_EQ(h[1], h[2]);
  const std::vector<double>& last = lines.back();
  EXPECT_LT(last[0], last[1]);
  EXPECT_LT(last[1], last[3]);
  double released = 0.0;
  for (int i = 0; i < 4; ++i) released += (90.0 - last[i]) * 0.2 * 100.0;
  // The first line is the state before pumping, hence one pass fewer than lines. Six decimals
  // allow a far tighter bound than the head maps do.
  EXPECT_NEAR(released, 0.36 * static_cast<double>(lines.size() - 1), 0.001);

  // The summary's groundwater section books the same loss and closes the aquifer's balance.
  const std::string summary = read("lt.sum");
  // Returns the number after the first occurrence of the label. The search is case-sensitive, so
  // "Pumping" passes over "Total pumping from groundwater=". A missing label is recorded as a
  // failure and gives 0, which lets the remaining checks run.
  const auto value_after = [&summary](const std::string& label) {
    const size_t at = summary.find(label);
    EXPECT_NE(at, std::string::npos) << label << "\n" << summary;
    return at == std::string::npos ? 0.0 : std::stod(summary.substr(at + label.size()));
  };
  const double start = value_after("GW volume start =");
  const double end = value_after("GW volume end =");
  // Four cells of 40 m x 0.2 x 100 m2 hold 3200 m3 at the start.
  EXPECT_NEAR(start, 4 * 40.0 * 0.2 * 100.0, 0.005);
  EXPECT_NEAR(start - end, released, 0.01);
  EXPECT_NEAR(value_after("Pumping"), start - end, 0.01);
  EXPECT_NEAR(value_after("Mass Balance error ="), 0.0, 0.01);
  // Below the one percent at which the summary warns.
  EXPECT_LT(std::abs(value_after("Overall mass balance error =")), 1.0);
  EXPECT_EQ(summary.find("WARNING"), std::string::npos) << summary;
}

// Id 2 lies within the table's ids (1 and 3) but names no row of it.
TEST_F(AquiferRunTest, WellIdMissingFromTheWellTableEndsTheRun) {
  // Cell (1,2) is given id 2 in the map below. The table is set before run(), which copies it into
  // the mapping table file.
  well_table_ = "WELL_TABLE \"WELLS\"\nNUM_IDS 2\nheader\n" + table_row("1", "0 0.0001 0") +
                table_row("3", "0 0.0001 0");
  write("wells.asc",
        "north: 1020\nsouth: 1000\neast: 520\nwest: 500\nrows: 2\ncols: 2\n1 2\n0 0\n");
  const program_result r = run();
  EXPECT_EQ(r.status, 144);
  EXPECT_TRUE(r.out.ends_with("\nError: A well was found in the index map (cell [1,2]) that \n"
                              "  was not found in the well table.\n" +
                              kPremature))
      << r.out;
}

TEST_F(AquiferRunTest, RunWithoutRelaxationCoefficientIsRefused) {
  // The empty string drops the default card, leaving a project that differs from the accepted one
  // only in the missing coefficient.
  const program_result r = run("");
  EXPECT_EQ(r.status, 144);
  EXPECT_NE(r.out.find("GW_RELAX_COEFF"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with(kPremature)) << r.out;
}

}  // namespace
