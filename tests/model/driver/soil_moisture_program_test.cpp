// Whole-program test of soil-moisture accounting in a long-term run: the 2 x 2 watershed of
// 10 m cells with the redistribution soil of a mapping table (field capacity 0.3, initial
// moisture 0.2) under six hours of dry OKB weather.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program_folder_test.h"
#include "program_runner.h"

namespace {

using program_runner::program_result;

// One-hour steps with INF_REDIST and Deardorff evapotranspiration. Each quoted file name that the
// run reads must match a file the fixture writes, while lt.sum is an output the test reads back.
const std::string kSoilMoistureProject =
    "VESKAPROJECT\nWATERSHED_MASK \"mask.asc\"\nELEVATION \"elev.asc\"\nSUMMARY \"lt.sum\"\n"
    "OUTLET_HYDRO \"lt.hyd\"\nGRIDSIZE 10\nROWS 2\nCOLS 2\nOUTROW 2\nOUTCOL 2\nOUTSLOPE 0.01\n"
    "TIMESTEP 3600\nHYD_FREQ 60\nMAP_FREQ 60\nMANNING_N 0.05\nPRECIP_FILE \"rain.gag\"\n"
    "LONG_TERM\nHMET_OKB \"met.okb\"\nET_CALC_DEARDORFF\nALBEDO \"alb.asc\"\nLATITUDE 40\n"
    "LONGITUDE 90\nGMT 6\nINF_REDIST\nMAPPING_TABLE \"mt.cmt\"\n";

// A mapping-table row of soil 1, its values from character 87.
std::string soil_row(const std::string& values) { return "1" + std::string(85, ' ') + values; }

// Writes the inputs the project cards name into the test's folder before each test. The project
// file itself is left to the test body, so another test could run different cards on the same
// watershed.
class SoilMoistureProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    const std::string header = "north: 1020\nsouth: 1000\neast: 520\nwest: 500\nrows: 2\ncols: 2\n";
    // Each grid holds one value in all four cells, so the cells share the same inputs. The header
    // spans 20 m each way, which gives the 10 m cells of GRIDSIZE.
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"mask.asc", "1"},
                                      {"elev.asc", "100.0"},
                                      {"alb.asc", "0.2"},
                                      {"soils.asc", "1"}}) {
      write(name, header + value + " " + value + "\n" + value + " " + value + "\n");
    }
    // An empty rain file holds no events, so no rain can refill the soil.
    write("rain.gag", "");
    write("mt.cmt",
          "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n"
          "GREEN_AMPT_INFILTRATION \"SOILS\"\nNUM_IDS 1\nID DESCRIPTION\n" +
              soil_row("1.0 10 0.45 0.3 0.05 0.3 0.1") +
              "\nGREEN_AMPT_INITIAL_SOIL_MOISTURE \"SOILS\"\nNUM_IDS 1\n"
              "ID DESCRIPTION\n" +
              soil_row("0.2") + "\n");
    std::string records;
    // Hours 0 to 5 carry identical weather, so a difference between hours comes from the clock or
    // the soil and not from changing records.
    for (int hour = 0; hour < 6; ++hour) {
      records += "2005 6 1 " + std::to_string(hour) + " 29.92 60 40 10 68 600 800\n";
    }
    write("met.okb", records);
  }
};

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> kept;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) kept.push_back(line);
  }
  return kept;
}

TEST_F(SoilMoistureProgramTest, DrySoilEvaporatesBelowFieldCapacityWithoutInfiltrating) {
  write("lt.prj", kSoilMoistureProject);
  const program_result r = run_in_folder(VESKA_BIN, "lt.prj");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> hours = lines_with(r.out, " PET cm/h ");
  ASSERT_GE(hours.size(), 6u) << r.out;
  // The first two hourly lines are left out of the rate check. The size assertion above guarantees
  // that at least four lines remain to be tested.
  for (size_t k = 2; k < hours.size(); ++k) {
    // Deardorff soil ET at water / field capacity of the potential rate.
    const double pet = std::stod(hours[k].substr(hours[k].find("PET cm/h") + 8));
    // The label is eight characters long, so adding 8 lands just after it, and stod skips the
    // blanks before the number.
    const double aet = std::stod(hours[k].substr(hours[k].find("AET cm/h") + 8));
    EXPECT_GT(aet, 0.0) << hours[k];
    // At moisture 0.2 and field capacity 0.3 the ratio is 0.667, so a potential rate of 0.03 cm/h
    // allows at most 0.0201. It is an upper bound because drying soil only lowers the ratio.
    EXPECT_LE(aet, pet * 0.2 / 0.3 + 1e-4) << hours[k];
  }
  const std::vector<std::string> evap = lines_with(read("evap_out"), "2005/6/1");
  ASSERT_FALSE(evap.empty());
  std::istringstream last(evap.back());
  std::string date, hour;
  double mean_theta = 0.0;
  last >> date >> hour >> mean_theta;
  // The final mean must have fallen below the initial 0.2, which proves water left the soil, but
  // by less than 0.01.
  EXPECT_GT(mean_theta, 0.19);
  EXPECT_LT(mean_theta, 0.2);
  // The match includes the padding blanks, so a change to the summary's column width fails here
  // even if the amount is still zero.
  EXPECT_NE(read("lt.sum").find("Total amount of infiltration=                             0.00"),
            std::string::npos);
}

}  // namespace
