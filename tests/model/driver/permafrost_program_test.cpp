// Whole-program tests of the permafrost model under the plane P: its soil table and companion
// files, and frozen ground coupled to the multi-layer Green-Ampt infiltration.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plane_fixture.h"

namespace {

using plane_fixture::kPremature;
using plane_fixture::program_result;

using plane_fixture::kLayeredHorizon;

class PermafrostProgramTest : public plane_fixture::plane_program_test {
 protected:
  // Every cell of permafrost class 1: eight nodes down to 3 m (the horizons of the multi-layer
  // soil, 10 and 20 cm, are represented by the nodes at 0.05, 0.15 and 0.5 m), all at `T`.
  void write_inputs(double T) {
    const std::vector<std::string> ones(36, "1");
    write("pm.asc", plane_fixture::map_of(ones));
    write("soils.asc", plane_fixture::map_of(ones));
    write("pclass.asc", plane_fixture::map_of(ones));
    const std::string t = std::to_string(T);
    write("init.txt", "ID 1\n0.0 " + t + "\n3.0 " + t + "\n");
    write("depth.txt", "ID 1\n0.0\n0.05\n0.15\n0.25\n0.5\n1.0\n2.0\n3.0\n");
    write("out.txt", "ID 1\n1.0\n");
    const std::string maps =
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n"
        "INDEX_MAP \"pclass.asc\" \"PERM\"\n";
    const std::string permafrost =
        "PERMAFROST_LAYER_SOIL \"PERM\"\nclasses 1\nlayers 1\npoints 2\nnodes 8\n"
        "INIT init.txt\nDEPTH depth.txt\nOUTPUT out.txt\ntitle line\n1" +
        std::string(89, ' ') + "1 2 8 1 4.0 0.0 0.3 0.0 0.05 -0.5 1.0 1.5 2.0 2e6\n";
    write("ml.cmt", maps +
                        "MULTI_LAYER_SOIL \"SOILS\"\nNUM_IDS 1\nNUM_PARAMETERS 27\n"
                        "ID DESCRIPTION K LAMBDA PSI PHI FC WP THR THI D\n1 loam " +
                        kLayeredHorizon + " 10\nloam " + kLayeredHorizon + " 20\nloam " +
                        kLayeredHorizon + "\n" + permafrost);
    // Three horizons of 20 cm in 2 cm nodes: 30 Richards nodes against 8 permafrost nodes.
    const std::string horizon = "10 0.45 0.05 0.2 0.1 0.3 20 0.3 20 2\n";
    write("rt.cmt", maps +
                        "RICHARDS_EQN_INFILTRATION_BROOKS \"SOILS\"\nNUM_IDS 1\nMAX_LAYERS 3\n"
                        "ID NAME KS THS THR THI THWP THFC DEPTH LAMBDA HB DZ\n1 loam " +
                        horizon + horizon + horizon + permafrost);
  }
  // The multi-layer plane, with the permafrost model when `permafrost` (on the infiltration
  // schedule: a GIPL_TIMESTEP card would hold the infiltration back to its interval).
  program_result run_plane(bool permafrost, bool richards = false) {
    std::string cards = plane_fixture::kRoughness + plane_fixture::kUniformRain +
                        (richards ? "INF_RICHARDS\nRICHARDS_C_OPTION brooks\n"
                                    "MAPPING_TABLE \"rt.cmt\"\n"
                                  : "INF_LAYERED_SOIL\nMAPPING_TABLE \"ml.cmt\"\n");
    if (permafrost) {
      cards += "PERMAFROST_GIPL \"pm.asc\"\nOUT_GIPL_TEMP \"gipl.out\"\n";
    }
    return run(cards);
  }
};

TEST_F(PermafrostProgramTest, MissingCompanionFileEndsTheRun) {
  const struct {
    const char* file;
    const char* text;
  } cases[] = {
      {"depth.txt", "\nPermafrost depth file not found.\n"},
      {"init.txt", "Permafrost initial temperature file not found.\n"},
      {"out.txt", "Permafrost output node file not found.\n"},
  };
  for (const auto& c : cases) {
    write_inputs(-3.0);
    std::filesystem::remove(dir_ / c.file);
    const program_result r = run_plane(true);
    EXPECT_EQ(r.status, 144) << c.file << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string(c.text) + kPremature), std::string::npos) << c.file << "\n"
                                                                               << r.out;
  }
}

TEST_F(PermafrostProgramTest, FrozenGroundInfiltratesLessAndThawedGroundAsWithout) {
  write_inputs(5.0);
  ASSERT_EQ(run_plane(false).status, 0);
  const double plain = total(summary(), "Total amount of infiltration=");
  const program_result thawed_run = run_plane(true);
  ASSERT_EQ(thawed_run.status, 0) << thawed_run.out;
  const double thawed = total(summary(), "Total amount of infiltration=");
  write_inputs(-3.0);
  const program_result frozen_run = run_plane(true);
  ASSERT_EQ(frozen_run.status, 0) << frozen_run.out;
  const std::string sum = summary();
  const double frozen = total(sum, "Total amount of infiltration=");
  EXPECT_GT(plain, 0.0);
  EXPECT_EQ(thawed, plain);
  EXPECT_GT(frozen, 0.0);
  EXPECT_LT(frozen, 0.9 * thawed);
  EXPECT_TRUE(zero_error(sum, "Mass balance error of surface components =")) << sum;
}

// The ice blend raises a relative conductivity below 0.01 towards it, so only the run itself and
// its balance are checked for frozen Richards columns.
TEST_F(PermafrostProgramTest, RichardsColumnsFollowThePermafrostNodes) {
  write_inputs(5.0);
  ASSERT_EQ(run_plane(false, true).status, 0);
  const double plain = total(summary(), "Total amount of infiltration=");
  ASSERT_EQ(run_plane(true, true).status, 0);
  EXPECT_EQ(total(summary(), "Total amount of infiltration="), plain);
  write_inputs(-3.0);
  const program_result r = run_plane(true, true);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string sum = summary();
  EXPECT_NE(total(sum, "Total amount of infiltration="), plain);
  EXPECT_TRUE(zero_error(sum, "Mass balance error of surface components =")) << sum;
}

}  // namespace
