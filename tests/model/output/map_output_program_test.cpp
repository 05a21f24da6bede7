// Whole-program runs that write maps and datasets: per-step ESRI grids and VUL datasets of the
// plane P, the link/node headers of the valley V, and the start-up and map-step failures.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "map_text.h"
#include "plane_project.h"
#include "program_folder_test.h"
#include "valley_project.h"

namespace {

using program_runner::program_result;

// The two center lines give the middle of the lower left cell, half a cell of 10 in from a corner
// at 500, 1000. The tests also use this text's length to find where the values start.
const std::string kPlaneEsriHeader =
    "ncols \t6\nnrows \t6\nxllcenter    505.00\nyllcenter   1005.00\ncellsize     10.00\n"
    "NODATA_value -9999.9999\n";

class MapOutputProgramTest : public program_folder_test {
 protected:
  // The thread count goes in through the environment, so runs can differ in it with the project
  // text unchanged. The inputs are written anew for each run, while outputs of an earlier run stay
  // in the folder until they are overwritten.
  program_result run_plane(const std::string& cards, const std::string& threads = "1") {
    plane_project::write_maps(dir_);
    write("plane.prj", plane_project::kProject + plane_project::kRoughness +
                           plane_project::kUniformRain + "MAP_FREQ 30\n" + cards);
    return run_in_folder(VESKA_BIN, "plane.prj", "OMP_NUM_THREADS=" + threads);
  }
  program_result run_valley(const std::string& cards) {
    valley_project::write_inputs(dir_);
    write("valley.prj", valley_project::kProject + cards);
    return run_in_folder(VESKA_BIN, "valley.prj");
  }
  // The 36 values of an ESRI grid of the plane, row by row.
  static std::vector<double> grid_values(const std::string& text) {
    std::istringstream in(text.substr(kPlaneEsriHeader.size()));
    std::vector<double> values;
    // Reading stops at the first text that is not a number or at the end, so callers check the
    // count of 36 themselves.
    for (double v = 0; in >> v;) values.push_back(v);
    return values;
  }
};

// A folder given with or without its final slash must lead to the same paths, so both forms are
// held against the same lines and files.
TEST_F(MapOutputProgramTest, PerStepDepthMapsAreNumberedGridsInBothFolderForms) {
  std::filesystem::create_directory(dir_ / "maps");
  for (const std::string folder : {"maps/", "maps"}) {
    SCOPED_TRACE(folder);
    const program_result r = run_plane("DEPTH \"" + folder + "\"\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::size_t at = 0;
    for (int k = 1; k <= 4; ++k) {
      const std::string line = "opening file maps/depth.000" + std::to_string(k) + ".asc\n";
      // Searching from the previous match makes the order count: map 2 has to be announced after
      // map 1.
      at = r.out.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << r.out;
    }
    // Four maps and no fifth.
    EXPECT_EQ(r.out.find("depth.0005"), std::string::npos);
    for (int k = 1; k <= 4; ++k) {
      const std::string text = read("maps/depth.000" + std::to_string(k) + ".asc");
      ASSERT_EQ(text.substr(0, kPlaneEsriHeader.size()), kPlaneEsriHeader);
      std::istringstream lines(text.substr(kPlaneEsriHeader.size()));
      int count = 0;
      for (std::string line; std::getline(lines, line); ++count) {
        // A line of 42 characters means that every field has its 6 characters and a blank, which
        // holds as long as the depths stay below 10.
        EXPECT_EQ(line.size(), 6u * 7u) << line;  // six "%6.4lf " fields of 0.xxxx
      }
      EXPECT_EQ(count, 6);
      // The plane falls equally along rows and columns: the depths are symmetric about the
      // diagonal, and at rain onset every cell holds water.
      const std::vector<double> h = grid_values(text);
      ASSERT_EQ(h.size(), 36u);
      for (int i = 0; i < 6; ++i) {
        // The tolerance is one unit of the last printed decimal, so two equal depths that round
        // apart still pass.
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(h[i * 6 + j], h[j * 6 + i], 1e-4) << i << j;
      }
      for (const double d : h) EXPECT_GT(d, 0.0);
    }
  }
  // The maps do not depend on the number of threads.
  const std::string one = read("maps/depth.0004.asc");
  // The text of the one-thread run was read first because this run writes to the same file names.
  // The last map is the one compared, since it carries the differences of all steps before it.
  ASSERT_EQ(run_plane("DEPTH \"maps/\"\n", "4").status, 0);
  EXPECT_EQ(read("maps/depth.0004.asc"), one);
}

// Each step is a TS line, then 36 lines of cell flags, then 36 lines of values. The grid is fully
// active, so each flag is 1.
TEST_F(MapOutputProgramTest, AsciiDepthDatasetHoldsFourStepsAndItsEndRecord) {
  const program_result r = run_plane("MAP_TYPE 1\nDEPTH \"depth.vul\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string text = read("depth.vul");
  const std::string header =
      "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1010\nND 36\nNC 36\nNAME depth\n";
  ASSERT_EQ(text.substr(0, header.size()), header);
  std::istringstream in(text.substr(header.size()));
  std::string line;
  // Times are in minutes: the first output comes after 10 s, 10 / 60 = 0.166667, and the others
  // follow at the MAP_FREQ of 30.
  for (const char* time : {"0.166667", "30.166667", "60.166667", "90.166667"}) {
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, std::string("TS 1 ") + time);
    for (int k = 0; k < 36; ++k) {
      std::getline(in, line);
      EXPECT_EQ(line, "1");
    }
    for (int k = 0; k < 36; ++k) {
      std::getline(in, line);
      // Six decimals put the point seven characters from the end of the line.
      EXPECT_EQ(line.find('.'), line.size() - 7) << line;  // "%lf"
    }
  }
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "ENDDS");
  // Nothing may follow the end record.
  EXPECT_FALSE(std::getline(in, line));
}

TEST_F(MapOutputProgramTest, BinaryDepthDatasetMatchesTheAsciiValues) {
  ASSERT_EQ(run_plane("MAP_TYPE 1\nDEPTH \"depth.vul\"\n").status, 0);
  std::vector<double> ascii;
  {
    std::istringstream in(read("depth.vul"));
    std::string line;
    // Counts the lines within a step: -1 outside, 0 at the TS line, 1 to 36 on the flags and 37 to
    // 72 on the values.
    int in_step = -1;
    while (std::getline(in, line)) {
      if (line.rfind("TS ", 0) == 0) {
        in_step = 0;
      } else if (in_step >= 0 && ++in_step > 36) {
        ascii.push_back(std::stod(line));
        // Leaving the step after its last value keeps the ENDDS line away from stod, which would
        // throw on it.
        if (in_step == 72) in_step = -1;
      }
    }
  }
  ASSERT_EQ(ascii.size(), 4u * 36u);

  const program_result r = run_plane("MAP_TYPE 2\nDEPTH \"depth.vul\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string b = read("depth.vul");
  ASSERT_EQ(b.size(), 1680u);  // 160 + 4 x (18 + 10 x 36) + 8
  // Fifteen numbers of 8 bytes fill the first 120 bytes; the name, padded with zero bytes to 40,
  // completes the 160 of the header.
  const int64_t header[] = {3000, 100, 4, 110, 8, 120, 2, 130, 160, 1010, 170, 36, 180, 36, 190};
  for (int k = 0; k < 15; ++k) EXPECT_EQ(int64_at(b, 8 * k), header[k]) << k;
  EXPECT_EQ(b.substr(120, 40), "depth" + std::string(35, '\0'));
  for (int step = 0; step < 4; ++step) {
    // A step has 18 bytes ahead of its cells: the 8-byte number 200, 2 bytes and the 8-byte time.
    // Each of the 36 cells then takes 2 bytes of flag and 8 of value, 360 in all.
    const std::size_t at = 160 + step * (18 + 360);
    EXPECT_EQ(int64_at(b, at), 200);
    EXPECT_EQ(b.substr(at + 8, 2), std::string("\1\0", 2));
    double time = 0.0;
    const int64_t bits = int64_at(b, at + 10);
    // The eight bytes are copied into the double as they are; a conversion from the integer would
    // give a different number.
    std::memcpy(&time, &bits, sizeof time);
    EXPECT_NEAR(time, 1.0 / 6.0 + 30.0 * step, 1e-9);
    for (int k = 0; k < 36; ++k) {
      EXPECT_EQ(b.substr(at + 18 + 2 * k, 2), std::string("\1\0", 2));
      double value = 0.0;
      // The values start behind all the flags, at 18 + 2 x 36 = 90, so flags and values are not
      // interleaved.
      const int64_t v = int64_at(b, at + 90 + 8 * k);
      std::memcpy(&value, &v, sizeof value);
      // The ASCII value has been rounded to six decimals, so the two can only agree to about that.
      EXPECT_NEAR(value, ascii[step * 36 + k], 1e-6);
    }
  }
  EXPECT_EQ(int64_at(b, 1672), 210);
}

TEST_F(MapOutputProgramTest, UnopenableMapsStopTheRun) {
  struct failure_case {
    std::string cards;
    int status;
    std::string before;  // printed ahead of the error, or empty
    std::string error;
  };
  // The two forms fail at different moments. The dataset is opened at start-up, so the run stops
  // before it announces a map; the per-step grid fails at the first map step, after its "opening
  // file" line.
  const failure_case cases[] = {
      {"MAP_TYPE 1\nDEPTH \"nodir/depth.vul\"\n", 59, "",
       "\nError: Can't open output file: nodir/depth.vul\n"},
      {"DEPTH \"nodir/\"\n", 144, "opening file nodir/depth.0001.asc\n",
       "\nError: Can't open output depth map file [nodir/depth.0001.asc]\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.cards);
    const program_result r = run_plane(c.cards);
    EXPECT_EQ(r.status, c.status) << r.out;
    const std::string tail = c.error + plane_project::kPremature;
    ASSERT_GE(r.out.size(), tail.size());
    // Comparing the tail shows that nothing is printed after the error and the closing message.
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    if (!c.before.empty()) {
      const std::size_t at = r.out.find(c.before);
      ASSERT_NE(at, std::string::npos) << r.out;
      // The run must stop at the first map it cannot open and not go on to the next one.
      EXPECT_EQ(r.out.find("opening file", at + 1), std::string::npos) << r.out;
      // The failure at the map step is also written to the summary file.
      EXPECT_NE(read("plane.sum").find(c.error), std::string::npos);
    }
  }
}

TEST_F(MapOutputProgramTest, LinkNodeDatasetsGetTheirHeaders) {
  const program_result r = run_valley("CHAN_DEPTH \"depth.lnd\"\nCHAN_DISCHARGE \"q.lnd\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string lines =
      "NUM_LINKS     1\nTIME_STEP     1\nNUM_TS        120\nSTART_TIME     1  6 2005  0  0  0\n";
  // The card and its newline take 28 characters here and 27 for the flow dataset below; the step
  // blocks after the header are not compared.
  EXPECT_EQ(read("depth.lnd").substr(0, 28 + lines.size()),
            "VESKA_LINKNODE_STREAM_DEPTH\n" + lines);
  EXPECT_EQ(read("q.lnd").substr(0, 27 + lines.size()), "VESKA_LINKNODE_STREAM_FLOW\n" + lines);
}

// A single event from a precipitation file starts the run at the event's first record.
TEST_F(MapOutputProgramTest, LinkNodeHeadersShowTheStartOfAPrecipitationFileEvent) {
  valley_project::write_inputs(dir_);
  // The event runs from 13:30 to 15:30 on 14 July, so date and time both differ from the project's
  // own 1 June at 0:00.
  write("rain.gag",
        "EVENT \"storm\"\nNRGAG 1\nNRPDS 2\nCOORD 515 1030\nGAGES 2005 7 14 13 30 10.0\n"
        "GAGES 2005 7 14 15 30 0.0\n");
  // This must match the project's text exactly, since it is looked up and replaced as one piece.
  const std::string uniform =
      "PRECIP_UNIF\nRAIN_INTENSITY 36\nRAIN_DURATION 120\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n";
  write("valley.prj",
        program_text::replaced(valley_project::kProject, uniform, "PRECIP_FILE \"rain.gag\"\n") +
            "CHAN_DEPTH \"depth.lnd\"\n");
  const program_result r = run_in_folder(VESKA_BIN, "valley.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The 112 characters are the whole header. The two-digit day takes one of the blanks ahead of
  // it, so the line keeps its length.
  EXPECT_EQ(read("depth.lnd").substr(0, 112),
            "VESKA_LINKNODE_STREAM_DEPTH\nNUM_LINKS     1\nTIME_STEP     1\nNUM_TS        120\n"
            "START_TIME    14  7 2005 13 30  0\n");
}

TEST_F(MapOutputProgramTest, LinkNodeDatasetRefusesAnIntervalBelowOneMinute) {
  valley_project::write_inputs(dir_);
  std::string project = valley_project::kProject;
  // The 11 characters replaced are "HYD_FREQ 1" and its newline.
  project.replace(project.find("HYD_FREQ 1\n"), 11, "HYD_FREQ 0.1\n");
  write("valley.prj", project + "CHAN_DEPTH \"depth.lnd\"\n");
  const program_result r = run_in_folder(VESKA_BIN, "valley.prj");
  // An exit status keeps only the low eight bits, so the code 400 of this refusal arrives as 400 -
  // 256 = 144.
  EXPECT_EQ(r.status, 144) << r.out;
  const std::size_t at = r.out.find("\nError: HYD_FREQ ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string message = r.out.substr(at);
  EXPECT_NE(message.find("at least one minute"), std::string::npos) << message;
  EXPECT_NE(message.find(plane_project::kPremature), std::string::npos) << message;
  // Without a link/node dataset the short interval is no error here.
  write("valley.prj", project);
  // The same interval runs to the end once no link/node dataset is asked for, so the refusal
  // belongs to the dataset and not to the card.
  EXPECT_EQ(run_in_folder(VESKA_BIN, "valley.prj").status, 0);
}

}  // namespace
