// An outer run writes the XY boundary files at the edge of a nested mask; a nested run reads them
// and keeps its edge cells at the outer depths.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "map_text.h"
#include "plane_project.h"
#include "program_folder_test.h"
#include "program_runner.h"

namespace {

using program_runner::program_result;

// The values of a table row after its date and time.
std::vector<double> row_values(const std::string& line) {
  // The stamp itself contains blanks, so the tab is the only usable border between it and the
  // values. On a line without a tab, find gives npos, and adding 1 wraps to 0, so the whole line
  // is read.
  std::istringstream in(line.substr(line.find('\t') + 1));
  std::vector<double> values;
  // Stops at the first text that is not a number or at the end of the line; callers check the size
  // to notice a short row.
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// Runs the real program on small projects in a scratch folder. The outer run on the 36-cell plane
// can write boundary tables for the 3 x 3 mask set up here, and the nested run can read them back;
// the cards given to each helper decide which files are used.
class XyBoundaryProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    plane_project::write_maps(dir_);
    write("nest.asc",
          "north: 1050\nsouth: 1020\neast: 540\nwest: 510\nrows: 3\ncols: 3\n1 1 1\n1 1 1\n"
          "1 1 1\n");
  }
  // The plane P for 30 minutes with `cards`.
  program_result run_outer(const std::string& cards) {
    std::string project = plane_project::kProject;
    // The shorter run ends at the same time as the nested one. If the project text lost its
    // "TOT_TIME 120", find would give npos and replace would throw, so the change cannot be
    // skipped unnoticed.
    project.replace(project.find("TOT_TIME 120"), 12, "TOT_TIME 30");
    write("p.prj", project + plane_project::kRoughness + plane_project::kUniformRain + cards);
    return run_in_folder(VESKA_BIN, "p.prj");
  }
  // The 3 x 3 nested plane on nest.asc without rain, with `cards`.
  program_result run_nested(const std::string& cards) {
    std::string elev = "north: 1050\nsouth: 1020\neast: 540\nwest: 510\nrows: 3\ncols: 3\n";
    for (int r = 1; r <= 3; ++r) {
      for (int c = 1; c <= 3; ++c) {
        char text[32];
        // The surface falls 0.1 per row and per column, from 99.8 in the first cell to 99.4 in
        // cell (3, 3), where the outlet is.
        std::snprintf(text, sizeof text, "%.1f%s", 100.0 - 0.1 * r - 0.1 * c, c == 3 ? "\n" : " ");
        elev += text;
      }
    }
    write("nelev.asc", elev);
    // The gage reports zero throughout, so rain adds nothing to the depths that come from the
    // boundary file.
    write("z.gag",
          "EVENT \"z\"\nNRGAG 1\nNRPDS 2\nCOORD 525 1035\nGAGES 2005 6 1 0 0 0.0\n"
          "GAGES 2005 6 1 1 0 0.0\n");
    write("n.prj",
          "VESKAPROJECT\nWATERSHED_MASK \"nest.asc\"\nELEVATION \"nelev.asc\"\nSUMMARY \"n.sum\"\n"
          "OUTLET_HYDRO \"n.hyd\"\nGRIDSIZE 10\nROWS 3\nCOLS 3\nTIMESTEP 10\nTOT_TIME 30\n"
          "HYD_FREQ 1\nMAP_FREQ 120\nOUTROW 3\nOUTCOL 3\nOUTSLOPE 0.01\nMANNING_N 0.05\n"
          "PRECIP_FILE \"z.gag\"\n" +
              cards);
    return run_in_folder(VESKA_BIN, "n.prj");
  }
};

TEST_F(XyBoundaryProgramTest, OuterRunWritesTheNestedEdgeDepthsAndTheNestedRunKeepsThem) {
  program_result r = run_outer(
      "XYBDYOUTPUT_MASK \"nest.asc\"\nXYBDYOUTPUT_OVDEP \"ov.xy\"\nXYBDYOUTPUT_GWHEAD \"g.xy\"\n"
      "WRITE_OV_HOTSTART \"h.asc\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find("XY"), std::string::npos);  // no groundwater: no file, no message
  EXPECT_FALSE(std::filesystem::exists(dir_ / "g.xy"));

  const std::string ov = read("ov.xy");
  // Column 5 is missing from the heading because cell 5 is the centre of the 3 x 3 mask and not on
  // its edge.
  EXPECT_EQ(ov.substr(0, 112),
            "XY_OV_DEPTH\n8\nDATE       TIME \t         1         2         3         4         6"
            "         7         8         9\n");
  const std::vector<std::string> lines = lines_of(ov);
  // Three heading lines, one row for each minute from 0 to 30, and the closing mark.
  ASSERT_EQ(lines.size(), 3u + 31u + 1u);
  EXPECT_EQ(lines.back(), "END_TS");
  for (int m = 0; m <= 30; ++m) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2005 06 01 00 %02d\t", m);
    const std::string& line = lines[3 + m];
    EXPECT_EQ(line.substr(0, 17), stamp);
    EXPECT_EQ(line.size(), 17u + 8u * 10u) << line;
  }
  // Every point sits on an outer cell centre: its value is that cell's depth.
  const std::vector<double> outer = map_values(read("h.asc"));
  ASSERT_EQ(outer.size(), 36u);
  // Three heading lines come first, so index 33 is the row of minute 30, the time of the hotstart
  // map it is compared with.
  const std::vector<double> last = row_values(lines[33]);
  ASSERT_EQ(last.size(), 8u);
  // Zero-based positions in a map six cells wide: row 2, column 2 is 6 + 1 = 7. Position 14, the
  // centre of the nest, is left out.
  const int outer_index[8] = {7, 8, 9, 13, 15, 19, 20, 21};  // rows and columns 2 to 4
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(last[k], outer[outer_index[k]], 0.0005) << k;

  r = run_nested("XYBDYINPUT_OVDEP \"ov.xy\"\nWRITE_OV_HOTSTART \"nh.asc\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<double> nested = map_values(read("nh.asc"));
  ASSERT_EQ(nested.size(), 9u);
  const int edge[8] = {0, 1, 2, 3, 5, 6, 7, 8};
  // The reference is the table row and not the outer map, because the table is what the nested run
  // was given. That allows a much tighter tolerance than the comparison above.
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(nested[edge[k]], last[k], 5e-7) << k;
}

TEST_F(XyBoundaryProgramTest, PointsFromAFileWarnOnceAndAnOutsidePointTakesTheNearestCell) {
  // The file announces three points but lists two, which brings the first warning. The second
  // point lies 10 west of the first, outside the grid, and brings the other.
  write("pts.txt", "3\n505 1055 1\n490 1055 2\n");
  const program_result r = run_outer("XYBDYOUTPUT_PTS \"pts.txt\"\nXYBDYOUTPUT_OVDEP \"ov.xy\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string outside =
      "Warning... an XY output point (x=  490.00, y= 1055.00) is not located in an active cell. "
      "\n    The result will be the value of the single nearest neighbor.\n";
  const std::string short_file =
      "Warning!!! The number of points specified in the xy output file is more than the actual "
      "points in the file.\n";
  // The exact comparison shows that only the warning about the outside point goes to standard
  // error; the one about the count is found on standard output alone.
  EXPECT_EQ(r.err, outside);
  EXPECT_NE(r.out.find(outside), std::string::npos);
  const std::size_t first = r.out.find(short_file);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(r.out.find(short_file, first + 1), std::string::npos);

  const std::vector<std::string> lines = lines_of(read("ov.xy"));
  ASSERT_EQ(lines.size(), 35u);
  EXPECT_EQ(lines[0] + "\n" + lines[1] + "\n" + lines[2],
            "XY_OV_DEPTH\n2\nDATE       TIME \t         1         2");
  for (std::size_t k = 3; k < 34; ++k) {
    const std::vector<double> v = row_values(lines[k]);
    ASSERT_EQ(v.size(), 2u) << lines[k];
    EXPECT_EQ(v[0], v[1]) << lines[k];  // both points take cell (1, 1)
  }
}

TEST_F(XyBoundaryProgramTest, NestedInputMessagesLeaveTheRunGoingAndABadCellEndsIt) {
  // A first line other than XY_GW_HEAD makes the program reject the file but finish the run with
  // status 0.
  write("g.xy", "ABC\n");
  program_result r = run_nested("XYBDYINPUT_GWHEAD \"g.xy\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string wrong =
      "Error: file used for groundwater xy boundary input file is not of appropriate type. File "
      "header does not match XY_GW_HEAD.\n";
  const std::size_t at = r.out.find(wrong);
  ASSERT_NE(at, std::string::npos) << r.out;
  // Searching again past the first hit shows that the message is printed once and not repeated at
  // each time step.
  EXPECT_EQ(r.out.find(wrong, at + 1), std::string::npos);

  // No file st.txt was written, so opening it fails; this too is reported without ending the run.
  r = run_nested("XYBDYINPUT_STTIMESERIES \"st.txt\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Error: unable to open stream xy boundary input file.\n"),
            std::string::npos);

  // The 36-cell plane given a boundary point at cell 40.
  write("ov.xy", "XY_OV_DEPTH\n1\nDATE TIME 40\n2005 06 01 00 00\t0.1\nEND_TS\n");
  r = run_outer("XYBDYINPUT_OVDEP \"ov.xy\"\n");
  EXPECT_EQ(r.status, 144) << r.out << r.err;
  const std::string end =
      "Error: XY boundary point 1 of file ov.xy names cell 40, but the grid has 36 cells.\n" +
      plane_project::kPremature;
  // Checked first because the subtraction below is unsigned and would wrap if the output were
  // shorter than the expected ending.
  ASSERT_GE(r.out.size(), end.size());
  EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << r.out;
}

}  // namespace
