// Whole-program runs of a 2 x 2 long-term watershed on gridded ASCII weather: three hours of
// eight 2 x 2 grids each.

#include <gtest/gtest.h>

#include <string>

#include "long_term_maps.h"
#include "program_folder_test.h"

namespace {

// Runs the built program on weather grids written to a scratch folder and checks its exit status
// and printed text. The set-up writes the maps, this project file, a grid for each variable and
// hour, and list.txt, whose three stems are the first part of the grid names, as in
// s2005060112_Temp.asc. The test runs twice in one folder, so the second run meets the first run's
// input with a single grid replaced.
const std::string kGriddedWeatherProject =
    "VESKAPROJECT\nWATERSHED_MASK \"mask.asc\"\nELEVATION \"elev.asc\"\nSUMMARY \"lt.sum\"\n"
    "OUTLET_HYDRO \"lt.hyd\"\nGRIDSIZE 10\nROWS 2\nCOLS 2\nOUTROW 2\nOUTCOL 2\nOUTSLOPE 0.01\n"
    "TIMESTEP 3600\nHYD_FREQ 60\nMAP_FREQ 60\nMANNING_N 0.05\nPRECIP_FILE \"rain.gag\"\n"
    "LONG_TERM\nHMET_ASCII \"list.txt\"\nET_CALC_DEARDORFF\nALBEDO \"alb.asc\"\nLATITUDE 40\n"
    "LONGITUDE 90\nGMT 6\nINF_REDIST\nCONDUCTIVITY \"ks.asc\"\nCAPILLARY \"hc.asc\"\n"
    "POROSITY \"phi.asc\"\nMOISTURE \"thi.asc\"\nPORE_INDEX \"lam.asc\"\nRESIDUAL_SAT "
    "\"thr.asc\"\n";

class GriddedWeatherProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    write_long_term_maps(dir_);
    write("lt.prj", kGriddedWeatherProject);
    const char* values[][2] = {{"Clod", "5"},    {"Prcp", "0"},   {"Pres", "29.92"},
                               {"RlHm", "40"},   {"Temp", "50"},  {"Drad", "600"},
                               {"Grad", "800"},  {"WndS", "2"}};
    for (const char* stem : {"s2005060112", "s2005060113", "s2005060114"}) {
      for (const auto& v : values) write(std::string(stem) + "_" + v[0] + ".asc", grid(v[1], 4));
    }
    write("list.txt", "s2005060112\ns2005060113\ns2005060114\n");
  }
  static std::string grid(const std::string& v, int count) {
    std::string text = "ncols 2\nnrows 2\nxllcorner 500\nyllcorner 1000\ncellsize 10\n"
                       "NODATA_value -9999\n";
    // A line ends after every second value, so a count of 4 fills both rows, while 3 leaves the
    // last row one value short under a header that still promises 2 x 2.
    for (int k = 0; k < count; ++k) text += v + (k % 2 == 1 ? "\n" : " ");
    return text;
  }
};

TEST_F(GriddedWeatherProgramTest, RunsOnTheGridsAndRefusesUnequalCounts) {
  const program_runner::program_result r = run_in_folder(VESKA_BIN, "lt.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("End of hmet_ASCII file encountered after 3 lines\n"), std::string::npos);
  // 50 F in every cell is the basin's 10 C air temperature.
  const std::string evap = read("evap_out");
  EXPECT_NE(evap.find("10.000000    10.000000"), std::string::npos) << evap;

  // Only the middle hour's temperature grid loses a value. The other grids still hold four, so the
  // refusal comes from unequal counts and not from a missing file.
  write("s2005060113_Temp.asc", grid("50", 3));
  const program_runner::program_result bad = run_in_folder(VESKA_BIN, "lt.prj");
  EXPECT_EQ(bad.status, 144);
  EXPECT_NE(bad.out.find("\n\nERROR!!! Cloud/Precip/Pressure/PlHm data counts DO NOT MATCH\n\n"
                         "VESKA ending prematurely. Please correct errors.VESKA Terminated.\n"),
            std::string::npos)
      << bad.out;
}

}  // namespace
