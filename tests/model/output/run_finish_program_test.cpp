// Whole long-term runs of the plane P without groundwater: the run totals of the summary book
// the water the soil drained, and the ponds evaporated, whether or not an event closed after it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "long_term_soil.h"
#include "map_text.h"
#include "plane_project.h"
#include "program_folder_test.h"

namespace {

using program_text::number_after;

class RunFinishProgramTest : public program_folder_test {
 protected:
  void SetUp() override { plane_project::write_maps(dir_); }
  void uniform(const std::string& name, const std::string& value) {
    write(name, plane_project::map_of(std::vector<std::string>(36, value)));
  }
};

// A 0.05 m pack on the 36 cells of 100 m2 (180 m3) melts out in a day at 70 degrees F, with
// sun from 8:00 to 16:00, into a soil-moisture zone of 40 cm at 0.4 (576 m3) that drains. No
// rain falls, so no event starts or ends to book the drainage before the end of the run.
TEST_F(RunFinishProgramTest, MeltIntoTheSoilWithoutAnEventBooksTheDrainedWater) {
  for (const auto& [name, value] : long_term_soil::kMaps) uniform(name, value);
  uniform("thi.asc", "0.4");
  std::string weather;
  for (int h = 0; h < 24; ++h) {
    const bool sun = h >= 8 && h <= 16;
    weather += "2005 1 10 " + std::to_string(h) + " 29.92 50 0 4 70 " +
               (sun ? "300.0 100.0\n" : "0.0 0.0\n");
  }
  write("met.okb", weather);
  write("rain.gag", "");
  write("plane.prj",
        program_text::replaced(plane_project::kProject, "TIMESTEP 10\nTOT_TIME 120\n", "") +
            plane_project::kRoughness +
            "TIMESTEP 60\nTOT_TIME 1380\nLONG_TERM\nLATITUDE 40\nLONGITUDE 105\nGMT -7\n"
            "HMET_OKB \"met.okb\"\nPRECIP_FILE \"rain.gag\"\nYES_DALR_FLAG 0\nEB_SNOW\n"
            "INIT_SWE_DEPTH 0.05\n" +
            long_term_soil::kCards);
  const program_runner::program_result r = run_in_folder(VESKA_BIN, "plane.prj");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Event   1"), std::string::npos) << r.out;
  const std::string sum = read("plane.sum");
  auto term = [&sum](const std::string& label) { return number_after(sum, label); };

  const double soil0 = term("Initial volume in soil over simple soil depth");
  const double soil1 = term("Final volume in soil over simple soil depth");
  const double infiltration = term("Total amount of infiltration=");
  const double et = term("Total amount of evaporation=");
  const double direct = term("Total direct evaporation=");
  const double drained = term("Total downward flux from unsaturated zone=");
  const double discharge = term("Total amount of discharge=");
  EXPECT_DOUBLE_EQ(soil0, 576.0);
  EXPECT_EQ(term("Total amount of precip="), 0.0);
  EXPECT_EQ(term("Final volume of snow="), 0.0);
  EXPECT_EQ(term("Final volume of melt water ="), 0.0);
  EXPECT_EQ(term("Final volume on surface="), 0.0);
  EXPECT_GT(et, direct);
  EXPECT_GT(discharge, 0.0);
  // The soil drained what it took in and held no longer; every printed total carries at most
  // 0.005 m3 of rounding.
  EXPECT_GT(drained, 100.0);
  EXPECT_NEAR(drained, soil0 + infiltration - (et - direct) - soil1, 0.02);
  // The melt reached the soil, the outlet or the air directly.
  EXPECT_NEAR(infiltration + discharge + direct, 180.0, 0.015);
  // Overall: pack and soil at the start = soil at the end + discharge + evaporation + drainage.
  EXPECT_NEAR(soil0 + 180.0, soil1 + discharge + et + drained, 0.025);
  for (const char* error : {"Overall mass balance error =", "Simple soil moisture mass balance =",
                            "Mass balance error of surface components ="}) {
    SCOPED_TRACE(error);
    EXPECT_LT(std::fabs(term(error)), 1e-4);
  }
  EXPECT_EQ(sum.find("WARNING"), std::string::npos) << sum;
}

// The same pack melts into Richards columns of 60 cm: the ponds that evaporate before the end
// of the run are direct evaporation, booked with no event to close.
TEST_F(RunFinishProgramTest, MeltIntoRichardsColumnsWithoutAnEventBooksThePondEvaporation) {
  uniform("alb.asc", "0.2");
  uniform("soils.asc", "1");
  write("rt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n"
        "RICHARDS_EQN_INFILTRATION_BROOKS \"SOILS\"\nNUM_IDS 1\nMAX_LAYERS 3\n"
        "ID NAME KS THS THR THI THWP THFC DEPTH LAMBDA HB DZ\n1 loam "
        "0.5 0.45 0.05 0.2 0.1 0.3 20 0.3 20 2\n0.5 0.45 0.05 0.2 0.1 0.3 20 0.3 20 2\n"
        "0.5 0.45 0.05 0.2 0.1 0.3 20 0.3 20 2\n");
  std::string weather;
  for (int h = 0; h < 24; ++h) {
    const bool sun = h >= 8 && h <= 16;
    weather += "2005 1 10 " + std::to_string(h) + " 29.92 50 0 4 70 " +
               (sun ? "300.0 100.0\n" : "0.0 0.0\n");
  }
  write("met.okb", weather);
  write("rain.gag", "");
  write("plane.prj",
        program_text::replaced(plane_project::kProject, "TIMESTEP 10\nTOT_TIME 120\n", "") +
            plane_project::kRoughness +
            "TIMESTEP 60\nTOT_TIME 1380\nLONG_TERM\nLATITUDE 40\nLONGITUDE 105\nGMT -7\n"
            "HMET_OKB \"met.okb\"\nPRECIP_FILE \"rain.gag\"\nYES_DALR_FLAG 0\nEB_SNOW\n"
            "INIT_SWE_DEPTH 0.05\nET_CALC_DEARDORFF\nALBEDO \"alb.asc\"\nINF_RICHARDS\n"
            "RICHARDS_C_OPTION brooks\nMAPPING_TABLE \"rt.cmt\"\nWRITE_SM_HOTSTART \"sm.asc\"\n");
  const program_runner::program_result r = run_in_folder(VESKA_BIN, "plane.prj");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Event   1"), std::string::npos) << r.out;
  const std::string sum = read("plane.sum");
  auto term = [&sum](const std::string& label) { return number_after(sum, label); };
  const double infiltration = term("Total amount of infiltration=");
  const double direct = term("Total direct evaporation=");
  const double discharge = term("Total amount of discharge=");
  EXPECT_EQ(term("Final volume on surface="), 0.0);
  EXPECT_GT(infiltration, 50.0);
  EXPECT_GT(discharge, 50.0);
  // About 2 m3 of the ponds evaporated.
  EXPECT_GT(direct, 1.0);
  EXPECT_LE(direct, term("Total amount of evaporation="));
  // The melt reached the columns, the outlet or the air directly.
  EXPECT_NEAR(infiltration + discharge + direct, 180.0, 0.015);
  for (const char* error :
       {"Overall mass balance error =", "Mass balance error of surface components ="}) {
    SCOPED_TRACE(error);
    EXPECT_LT(std::fabs(term(error)), 1e-4);
  }
  // The soil-moisture hotstart holds each column's top node, which the melt wetted from above:
  // wetter than the mean of its 60 cm column, not above saturation.
  const double mean = term("Final volume in soils=") / (36 * 100.0 * 0.6);
  EXPECT_GT(mean, 0.2);
  const std::vector<double> top = map_values(read("sm.asc"));
  ASSERT_EQ(top.size(), 36u);
  for (double theta : top) {
    EXPECT_GT(theta, mean);
    EXPECT_LE(theta, 0.45);
  }
}

}  // namespace
