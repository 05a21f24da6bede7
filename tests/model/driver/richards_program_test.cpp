// Whole-program tests of the Richards method on the plane P.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "plane_fixture.h"

namespace {

using plane_fixture::kPremature;
using plane_fixture::program_result;

// Ks 10, θs 0.45, θr 0.05, θi 0.2, θwp 0.1, θfc 0.3, 20 cm, λ 0.3, hb 20, Δz 2.
const std::string kRichardsHorizon = "10 0.45 0.05 0.2 0.1 0.3 20 0.3 20 2\n";

class RichardsProgramTest : public plane_fixture::plane_program_test {
 protected:
  program_result run_richards(const std::string& cards) {
    write("soils.asc", plane_fixture::map_of(std::vector<std::string>(36, "1")));
    write("rt.cmt",
          "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n"
          "RICHARDS_EQN_INFILTRATION_BROOKS \"SOILS\"\nNUM_IDS 1\nMAX_LAYERS 3\n"
          "ID NAME KS THS THR THI THWP THFC DEPTH LAMBDA HB DZ\n1 loam " +
              kRichardsHorizon + kRichardsHorizon + kRichardsHorizon);
    return run(plane_fixture::kRoughness + plane_fixture::kUniformRain + "INF_RICHARDS\n" + cards +
               "MAPPING_TABLE \"rt.cmt\"\n");
  }
};

TEST_F(RichardsProgramTest, StartsTheColumnsInfiltratesAndClosesBothBalances) {
  const program_result r = run_richards("RICHARDS_C_OPTION brooks\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::size_t reading = r.out.find("Reading Soil Table");
  ASSERT_NE(reading, std::string::npos) << r.out;
  // The soil index map reports its categories between the two texts.
  EXPECT_NE(r.out.find("   Done\nInitialize Richards Params   Done\n", reading), std::string::npos)
      << r.out;
  const std::string sum = summary();
  // 30 nodes of 2 cm at 0.2 under 36 cells of 100 m2.
  EXPECT_NE(sum.find("Inital volume of water in soil column= 432.000000 \n \n"), std::string::npos)
      << sum;
  EXPECT_DOUBLE_EQ(total(sum, "Initial volume in soils="), 432.0);
  const double infiltrated = total(sum, "Total amount of infiltration=");
  EXPECT_GT(infiltrated, 0.0);
  EXPECT_LT(infiltrated, 259.2);
  EXPECT_TRUE(zero_error(sum, "Mass balance error of surface components =")) << sum;
  // The soil gains what infiltrated less what drained from the column's bottom.
  EXPECT_NEAR(total(sum, "Final volume in soils="),
              432.0 + infiltrated - total(sum, "Total downward flux from unsaturated zone="), 0.02);
  EXPECT_TRUE(zero_error(sum, "Overall mass balance error =")) << sum;
}

TEST_F(RichardsProgramTest, ThetaLocationsWriteTheListedNodesOfTheirColumns) {
  write("theta.in", "1 2\n6 6 2\n1 \n30 \n");
  const program_result r = run_richards(
      "RICHARDS_C_OPTION brooks\nIN_THETA_LOCATION \"theta.in\"\n"
      "OUT_THETA_LOCATION \"theta.out\"\n");
  ASSERT_EQ(r.status, 0) << r.out;
  std::istringstream lines(read("theta.out"));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  EXPECT_EQ(line, "     TIME         Theta(Loc 1 Cell 1) Theta(Loc 1 Cell 2) ");
  int rows = 0;
  double top = 0.0;
  double deep = 0.0;
  std::string time;
  while (lines >> time >> top >> deep) ++rows;
  EXPECT_GT(rows, 1);
  // After two hours of rain the top node has wetted, the deepest is still at its start.
  EXPECT_GT(top, 0.2);
  EXPECT_NEAR(deep, 0.2, 1e-3);
}

TEST_F(RichardsProgramTest, RunWithoutARetentionModelIsRefusedNamingTheCard) {
  const program_result r = run_richards("");
  EXPECT_EQ(r.status, 144);
  EXPECT_NE(r.out.find("RICHARDS_C_OPTION brooks or havercamp"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - kPremature.size()), kPremature);
}

}  // namespace
