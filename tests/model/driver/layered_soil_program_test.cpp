// Whole-program tests of the multi-layer and redistribution Green-Ampt methods on the plane P.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plane_fixture.h"

namespace {

using plane_fixture::kPremature;
using plane_fixture::program_result;

using plane_fixture::kLayeredHorizon;

class LayeredSoilProgramTest : public plane_fixture::plane_program_test {
 protected:
  // The soil index map (every cell soil `id`) and a MULTI_LAYER_SOIL section whose first
  // horizon of that soil reads `first`.
  program_result run_soil(int id, const std::string& first, int map_id = 0) {
    const std::string soil = std::to_string(id);
    write("soils.asc", plane_fixture::map_of(std::vector<std::string>(
                           36, std::to_string(map_id != 0 ? map_id : id))));
    write("ml.cmt",
          "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n"
          "MULTI_LAYER_SOIL \"SOILS\"\nNUM_IDS 1\nNUM_PARAMETERS 27\n"
          "ID DESCRIPTION K LAMBDA PSI PHI FC WP THR THI D\n" +
              soil + " loam " + first + " 10\nloam " + kLayeredHorizon + " 20\nloam " + kLayeredHorizon + "\n");
    return run(plane_fixture::kRoughness + plane_fixture::kUniformRain +
               "INF_LAYERED_SOIL\nMAPPING_TABLE \"ml.cmt\"\n");
  }
};

TEST_F(LayeredSoilProgramTest, InfiltratesAndClosesTheSurfaceBalance) {
  const program_result r = run_soil(1, kLayeredHorizon);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string sum = summary();
  const double infiltrated = total(sum, "Total amount of infiltration=");
  EXPECT_GT(infiltrated, 0.0) << sum;
  // 72 mm of rain on 3600 m2; what did not infiltrate ran off or stayed on the surface.
  EXPECT_LT(infiltrated, 259.2);
  EXPECT_TRUE(zero_error(sum, "Mass balance error of surface components =")) << sum;
}

TEST_F(LayeredSoilProgramTest, RedistributionInfiltratesAndClosesTheSurfaceBalance) {
  const std::pair<const char*, const char*> maps[] = {{"ks", "1.0"},   {"hc", "10"},
                                                      {"phi", "0.45"}, {"thi", "0.2"},
                                                      {"lam", "0.3"},  {"thr", "0.05"}};
  for (const auto& [name, value] : maps) {
    write(std::string(name) + ".asc", plane_fixture::map_of(std::vector<std::string>(36, value)));
  }
  const program_result r =
      run(plane_fixture::kRoughness + plane_fixture::kUniformRain +
          "INF_REDIST\nCONDUCTIVITY \"ks.asc\"\nCAPILLARY \"hc.asc\"\nPOROSITY \"phi.asc\"\n"
          "MOISTURE \"thi.asc\"\nPORE_INDEX \"lam.asc\"\nRESIDUAL_SAT \"thr.asc\"\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string sum = summary();
  // More than the conductivity alone lets in over two hours (1 cm/h on 3600 m2), less than the
  // rain.
  const double infiltrated = total(sum, "Total amount of infiltration=");
  EXPECT_GT(infiltrated, 72.0) << sum;
  EXPECT_LT(infiltrated, 259.2);
  EXPECT_TRUE(zero_error(sum, "Mass balance error of surface components =")) << sum;
}

TEST_F(LayeredSoilProgramTest, SoilParameterOutOfRangeStopsTheRun) {
  const program_result r = run_soil(3, "2.0 1.5 10 0.45 0.3 0.1 0.05 0.2");
  EXPECT_EQ(r.status, 144);
  EXPECT_NE(r.out.find("Lamda for layer 1 of soil 3 must be between 0.0 and 1.0 \n"
                       "\nProblems in your multi layer G&A table \nVESKA termanating \n"),
            std::string::npos)
      << r.out;
  const std::string end = "Error when reading the multi-layered soil data: number of soils is < 1";
  EXPECT_NE(r.out.find(end), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - kPremature.size()), kPremature);
}

// A cell whose soil the table does not describe would infiltrate with zero parameters.
TEST_F(LayeredSoilProgramTest, SoilMissingFromTheTableStopsTheRun) {
  const program_result r = run_soil(1, kLayeredHorizon, 2);
  EXPECT_EQ(r.status, 144);
  EXPECT_NE(r.out.find("Error: soil 2 of cell 1 is not described by the multi-layer soil table.\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
