// Tile drains that take their water from a closed aquifer: what the leaky pipes receive leaves
// the water table, and every balance of the run still closes. The strip S, rained on (its soil
// takes nothing), over an aquifer whose table lies 0.2 to 0.7 m below the ground; one leaky
// pipe under cells 4 and 5 (half of it in each) ends on the ground of cell 5.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "program_folder_test.h"
#include "strip_project.h"

namespace {

using program_runner::program_result;

const std::string kDrain =
    "CONNECT 1 1 2\nSJUNC 1 99.7 98.7 1.0 10 1 4 0.0 0.0\n"
    "SJUNC 2 99.6 98.5 1.0 888 1 5 0.0 0.0\n"
    "SLINK 1 1\nNODE 1 99.7 98.7 0.0 0 1 4 0.0 0.0\nNODE 2 99.6 98.6 0.0 0 1 5 0.0 0.0\n"
    "PIPE 1 1 0.3 0.0 0.01 0.013 10.0 36.0 10.0 0.0\n";
const std::string kGridPipe =
    "GRIDPIPEFILE\nPIPECELLS 2\nCELLIJ 1 4\nNUMPIPES 1\nSPIPE 1 1 0.5\n"
    "CELLIJ 1 5\nNUMPIPES 1\nSPIPE 1 1 0.5\n";
const std::string kAquifer =
    "GREEN_AMPT\nCONDUCTIVITY \"k.asc\"\nCAPILLARY \"cap.asc\"\nPOROSITY \"por.asc\"\n"
    "MOISTURE \"moi.asc\"\nWATER_TABLE \"wt.asc\"\nAQUIFER_BOTTOM \"ab.asc\"\nGW_SIMULATION\n"
    "GW_BOUNDFILE \"gb.asc\"\nGW_UNIF_HYCOND 36\nGW_UNIF_POROSITY 0.3\nGW_RELAX_COEFF 1.0\n";

class TileGroundwaterProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    strip_project::write_maps(dir_);
    const auto map = [&](const std::string& name, const std::string& value) {
      std::string row;
      for (int c = 1; c <= 6; ++c) row += value + (c == 6 ? "\n" : " ");
      write(name, strip_project::kHeader + row);
    };
    map("wt.asc", "99.3");
    map("ab.asc", "95");
    map("gb.asc", "1");
    // A soil that takes no rain: the plain Green-Ampt soil is no part of the groundwater books.
    map("k.asc", "0.0");
    map("cap.asc", "10");
    map("por.asc", "0.45");
    map("moi.asc", "0.25");
    write("drain.txt", kDrain);
    write("net.gpi", kGridPipe);
  }
  program_result run(const std::string& cards) {
    write("strip.prj", strip_project::kProject + kAquifer + cards);
    return run_in_folder(VESKA_BIN, "strip.prj");
  }
  static double total(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + label.size()));
  }
  static bool zero_error(const std::string& text, const std::string& label) {
    return std::regex_search(text, std::regex(label + " +-?0\\.0+ "));
  }
};

TEST_F(TileGroundwaterProgramTest, TheAquiferLosesWhatTheLeakyPipesTakeAndTheBalancesClose) {
  const struct {
    std::string cards;
    bool plain_drain;
  } networks[] = {
      {"STORM_DRAIN \"drain.txt\"\nDRAIN_GRID_PIPE \"net.gpi\"\n", true},
      {"STORM_SEWER \"drain.txt\"\nGRID_PIPE \"net.gpi\"\n", false},
  };
  for (const auto& n : networks) {
    const program_result r = run(n.cards);
    ASSERT_EQ(r.status, 0) << n.cards << r.out << r.err;
    const std::string sum = read("strip.sum");
    const double start = total(sum, "GW volume start =");
    const double tiles = total(sum, "To tile drains");
    EXPECT_NEAR(start, 4.3 * 0.3 * 100.0 * 6.0, 0.01) << sum;
    EXPECT_GT(tiles, 1.0) << sum;
    EXPECT_NEAR(start - total(sum, "GW volume end ="), tiles, 0.011) << sum;
    EXPECT_NEAR(total(sum, "Volume of groundwater to tile drains"), tiles, 0.01) << sum;
    EXPECT_TRUE(zero_error(sum, "Mass Balance error =")) << sum;
    if (!n.plain_drain) {
      EXPECT_NEAR(total(sum, "vol gw to tile dtrains (cu. m):"), tiles, 0.05) << sum;
      continue;  // the superlink pipe keeps a residual of its own
    }
    // The plain drain passes the tile water on to cell 5 at once: nothing is made or lost.
    EXPECT_NEAR(total(sum, "Volume of subsurface drains to overland"),
                total(sum, "Volume of overland to subsurface drains") + tiles, 0.02)
        << sum;
    EXPECT_TRUE(zero_error(sum, "Mass balance error of surface components =")) << sum;
    EXPECT_TRUE(zero_error(sum, "Overall mass balance error =")) << sum;
  }
}

}  // namespace
