// The LUMO exchange files of runs of the plane P and the pond Q.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "plane_fixture.h"
#include "pond_project.h"

namespace {

using namespace plane_fixture;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Segment 1 is the outlet column 6; the other cells belong to no segment.
std::string outlet_column_segment() {
  std::vector<std::string> cells;
  for (int r = 1; r <= 6; ++r) {
    for (int c = 1; c <= 6; ++c) cells.push_back(c == 6 ? "1" : "0");
  }
  return map_of(cells);
}

const std::string kLumo =
    "LUMO_INPUT \"lumo.in\"\nLUMO_FLUXES\nLUMO_SEGMENT_MAP \"seg.asc\"\n"
    "LUMO_SEGMENT_FLUXES \"seg.out\"\n";

class LumoProgramTest : public plane_program_test {};

TEST_F(LumoProgramTest, InflowAndSegmentFluxLinesFollowTheHydrograph) {
  write("seg.asc", outlet_column_segment());
  const program_result r = run(kRoughness + kUniformRain + kLumo);
  ASSERT_EQ(r.status, 0) << r.out;

  const std::vector<std::string> hyd = lines_of(read("plane.hyd"));
  const std::string inflow = read("lumo.in");
  ASSERT_EQ(inflow.rfind("  output from VESKA\n\n    JDAY     QIN\n152.0    0.0    \n", 0), 0u);
  EXPECT_EQ(lines_of(inflow).size(), hyd.size() + 3);

  const std::vector<std::string> flux = lines_of(read("seg.out"));
  ASSERT_EQ(flux.size(), hyd.size() + 1);
  EXPECT_EQ(flux[0], "   jday   1         ");
  EXPECT_EQ(flux[1], "1.000     0.00      ");
  EXPECT_EQ(flux[2].substr(0, 10), "1.001     ");
  // At steady state all rain on columns 1 to 5 (30 cells of 100 m2 at 1e-5 m/s) crosses into
  // the outlet column; the face flow is counted times the cell width.
  EXPECT_EQ(flux.back().substr(10), "0.30      ");
}

TEST_F(LumoProgramTest, SegmentRefusalsEndTheRunWithTheirCodes) {
  struct Case {
    const char* name;
    std::string cards;
    std::string text;
    int status;
  } cases[] = {
      {"segment map of zeros", kLumo,
       "Warning: There are no segments in the LUMO segment map.\n", 95},
      {"empty list, no map",
       "LUMO_FLUXES\nLUMO_NODES_TO_SEGS \"nodes.txt\"\nLUMO_SEGMENT_FLUXES \"seg.out\"\n",
       "But there are no segments in the LUMO segment map or in the link-node to segment file.\n",
       96},
      {"inflow file in a missing folder", "LUMO_INPUT \"nodir/lumo.in\"\n",
       "Error: Unable to open output LUMO inflow file.\n  (File: nodir/lumo.in)\n", 4},
  };
  write("seg.asc", map_of(std::vector<std::string>(36, "0")));
  write("nodes.txt", "0\n");
  for (const Case& c : cases) {
    const program_result r = run(kRoughness + kUniformRain + c.cards);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_NE(r.out.find(c.text + kPremature), std::string::npos) << c.name << "\n" << r.out;
  }
}

// The pond Q split into segment 1 (column 1) and segment 2 (columns 2 and 3): every cell lies
// in a segment, so no face carries flow into one.
class LumoPondTest : public program_folder_test {
 protected:
  void SetUp() override {
    pond_project::write_inputs(dir_);
    const std::string row = "1 2 2\n";
    write("seg.asc", pond_project::kHeader + row + row + row);
  }
  program_result run(const std::string& cards) {
    write("q.prj", pond_project::kBase + cards);
    return run_in_folder(VESKA_BIN, "q.prj");
  }
};

TEST_F(LumoPondTest, InflowAndFluxFilesOfAPondWithoutOpenFaces) {
  const program_result r = run(kLumo);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string inflow = "  output from VESKA\n\n    JDAY     QIN\n";
  std::string flux = "   jday   1         2         \n";
  const char* days[] = {"1.000", "1.007", "1.014", "1.021", "1.028", "1.035", "1.042"};
  for (const char* day : days) {
    inflow += "152.0    0.0    \n";
    flux += std::string(day) + "     0.00      0.00      \n";
  }
  EXPECT_EQ(read("lumo.in"), inflow);
  EXPECT_EQ(read("seg.out"), flux);
}

TEST_F(LumoPondTest, ListedNodeOutsideTheChannelNetworkEndsTheRun) {
  write("nodes.txt", "1\n5 1 1\n");
  const program_result r = run(kLumo + "LUMO_NODES_TO_SEGS \"nodes.txt\"\n");
  EXPECT_EQ(r.status, 97) << r.out;
  EXPECT_NE(r.out.find("refer to a segment of 0 or a segment that is not in the segment map "
                       "file.\n" +
                       kPremature),
            std::string::npos)
      << r.out;
}

}  // namespace
