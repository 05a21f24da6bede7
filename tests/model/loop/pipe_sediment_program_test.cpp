// Soil erosion on the strip S whose upper cells drain into a superlink sewer: the water that
// carries sediment into the pipes is the water the pipes took from the grid, and the overland
// sediment balance closes with what the pipes took.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "program_folder_test.h"
#include "strip_project.h"
#include "table_row.h"

namespace {

using program_runner::program_result;

// Cells 1 to 4 drain at junction 1 (cell 4) to the overland outlet junction 2 in cell 5.
const std::string kNetwork =
    "CONNECT 1 1 2\nSJUNC 1 99.7 98.7 1.0 10 1 4 0.0 0.0\n"
    "SJUNC 2 99.6 98.5 1.0 888 1 5 0.0 0.0\n"
    "SLINK 1 1\nNODE 1 99.7 98.7 0.0 0 1 4 0.0 0.0\nNODE 2 99.6 98.6 0.0 0 1 5 0.0 0.0\n"
    "PIPE 1 1 0.3 0.0 0.01 0.013 10.0 0.0 0.0 0.0\n";

class PipeSedimentProgramTest : public program_folder_test {
 protected:
  void SetUp() override { strip_project::write_maps(dir_); }
  static double total(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + label.size()));
  }
};

TEST_F(PipeSedimentProgramTest, WaterThatCarriesSedimentIntoThePipesIsTheWaterTheyTook) {
  write("net.txt", kNetwork);
  write("soils.asc", strip_project::kHeader + "1 1 1 1 1 1\n");
  write("mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n"
        "SEDIMENTS\nNUM_SED 1\nspec_grav diameter f_bind name\n2.65 0.01 0.0 \"fine.out\"\n"
        "SOIL_EROSION_PROPS \"SOILS\"\nNUM_IDS 1\nNUM_SED 1\nheader\n" +
            table_row("1", "60 0.00002 1.0 0.0 1.0 1.0"));
  write("strip.prj", strip_project::kProject + strip_project::kDikeCard +
                         "STORM_SEWER \"net.txt\"\nMAPPING_TABLE \"mt.cmt\"\nSOIL_EROSION 2\n"
                         "SAND_SIZE 0.0625\nOUTLET_SED_FLUX \"sed.out\"\n");
  const program_result r = run_in_folder(VESKA_BIN, "strip.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string sum = read("strip.sum");
  const double intake = total(sum, "Volume of overland to subsurface drains");
  ASSERT_GT(intake, 1.0) << sum;
  EXPECT_NEAR(total(sum, "Total water carrying sediments to superlinks (event)"), intake, 0.01)
      << sum;
  EXPECT_FALSE(std::isnan(total(sum, "Total sediment 1 into superlinks:"))) << sum;
  EXPECT_LE(std::fabs(total(sum, "Mass balance error for sediment 1")), 0.01) << sum;
}

}  // namespace
