// The once-per-run files of whole runs: the still pond's maximum-depth map as a grid and as a
// dataset, the valley's VUL hydrograph with its cell hydrographs, the shipped example's depth
// dataset and VUL hydrograph, the eroding valley's lateral sediment file, and the end-of-run
// failures that stop the run after what was already written.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "map_text.h"
#include "pond_project.h"
#include "program_folder_test.h"
#include "program_runner.h"
#include "sediment_valley.h"
#include "valley_project.h"

namespace {

namespace fs = std::filesystem;
using program_runner::program_result;

using valley_project::tracer::replaced;

// Runs the built program on small projects and on the shipped example, then checks exit status,
// standard output and the files left at the end of the run. Most tests write inputs and a project
// into the fixture's folder, run it there and read the results back, so files from an earlier run
// in the same test are still present. Expected hydrographs are rebuilt from the program's own
// plain text outputs: column_of picks a series and ten_per_line lays it out as the VUL file does.
// The failure table instead gives each case a folder of its own.
class EndOfRunProgramTest : public program_folder_test {
 protected:
  // The extra cards go between the base project and the still-pond cards. Inputs and q.prj are
  // rewritten on each call, but outputs of an earlier call stay in the folder.
  program_result run_pond(const std::string& decay, const std::string& cards) {
    pond_project::write_inputs(dir_, decay);
    write("q.prj", pond_project::kBase + cards + pond_project::kStill);
    return run_in_folder(VESKA_BIN, "q.prj");
  }
};

// A map path whose folder is missing does not fail the run: the same grid lands in
// maxdep_failsafe.asc and the exit status stays 0.
TEST_F(EndOfRunProgramTest, PondDepthMapIsAnEsriGridOrItsFailsafeWhenTheFolderIsMissing) {
  const std::string grid =
      "ncols \t3\nnrows \t3\nxllcenter    505.00\nyllcenter   1005.00\ncellsize     10.00\n"
      "NODATA_value -9999.9999\n0.1000 0.1000 0.1000 \n0.1000 0.1000 0.1000 \n"
      "0.1000 0.1000 0.0000 \n";
  // Pairs the name given on the card with the file expected to hold the grid.
  struct depth_case {
    const char* card_name;
    const char* written;
  };
  for (const depth_case& c : {depth_case{"fg.asc", "fg.asc"},
                              depth_case{"missing/fg.asc", "maxdep_failsafe.asc"}}) {
    SCOPED_TRACE(c.card_name);
    // Both cases share one folder, so the first case's fg.asc has to go, or the existence check of
    // the second would find it.
    fs::remove(dir_ / "fg.asc");
    const program_result r =
        run_pond("0", replaced(pond_project::kRunA, "\"fg.asc\"",
                               std::string("\"") + c.card_name + "\""));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Write aborted"), std::string::npos) << r.out;
    EXPECT_EQ(read(c.written), grid);
    // For the missing folder, fg.asc must not appear in the run's folder either.
    EXPECT_EQ(fs::exists(dir_ / "fg.asc"), std::string(c.written) == "fg.asc");
  }
}

TEST_F(EndOfRunProgramTest, PondDepthDatasetGetsOneStepAndItsEndRecord) {
  const std::string cards = pond_project::kTransport + "FLOOD_GRID \"fg.vul\"\n";
  program_result r = run_pond("8.64", cards);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The text step is a time line, nine flags of 1 and nine depths. Eight depths are 0.100000; the
  // ninth, 0.000000, is added in the comparison just before ENDDS.
  std::string step = "TS 1 61.000000\n";
  for (int k = 0; k < 9; ++k) step += "1\n";
  for (int k = 0; k < 8; ++k) step += "0.100000\n";
  EXPECT_EQ(read("fg.vul"),
            "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1021\nND 9\nNC 9\nNAME flood_grid\n" + step +
                "0.000000\nENDDS\n");

  // The dataset is opened with the others at start-up: a name that cannot be created stops the
  // run before it starts.
  r = run_pond("8.64", pond_project::kTransport + "FLOOD_GRID \"missing/fg.vul\"\n");
  EXPECT_NE(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("missing/fg.vul"), std::string::npos) << r.out;
  // The refusal must come before the time loop announces itself.
  EXPECT_EQ(r.out.find("Running"), std::string::npos) << r.out;

  // Binary: the 160-byte header, the step (200, 1, the time, nine flags, nine depths), then 210.
  r = run_pond("8.64", cards + "MAP_TYPE 2\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string bytes = read("fg.vul");
  // 160 header bytes, a step of 8 + 2 + 8 + 9 * 2 = 36 bytes before the depths, 9 * 8 = 72 bytes
  // of depths and the closing 8 add up to 276.
  ASSERT_EQ(bytes.size(), 276u);
  std::ostringstream head;
  // Appends the bytes of one value as they lie in memory. The argument's type fixes the width, so
  // the literals below need their int64_t and int16_t; writing a struct instead could add padding
  // between the fields.
  auto put = [&head](const auto value) {
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    head.write(raw, sizeof value);
  };
  put(int64_t{200});
  put(int16_t{1});
  put(61.0);
  for (int k = 0; k < 9; ++k) put(int16_t{1});
  EXPECT_EQ(bytes.substr(160, 36), head.str());
  for (int k = 0; k < 9; ++k) {
    double depth = 0.0;
    // The depths start at 160 + 36 = 196, which is not a multiple of 8, so each is copied out
    // rather than read through a double pointer.
    std::memcpy(&depth, bytes.data() + 196 + 8 * k, sizeof depth);
    // The rain's trace of 1.7e-8 m stays on every cell.
    EXPECT_NEAR(depth, k < 8 ? 0.1 : 0.0, 1e-7) << k;
  }
  int64_t end = 0;
  // 196 + 72 = 268 is where the end record starts.
  std::memcpy(&end, bytes.data() + 268, sizeof end);
  EXPECT_EQ(end, 210);
}

// Ten values to a line, as the VUL file lays out each series.
std::string ten_per_line(const std::vector<double>& values) {
  // The separator follows each value, so only a full line of ten ends with a newline. A series of
  // 121 values gives twelve full lines and a last value followed by a space; the caller adds the
  // newline before the next series.
  std::string text;
  for (std::size_t k = 0; k < values.size(); ++k) {
    char value[32];
    std::snprintf(value, sizeof value, "%11.4lf%c", values[k], (k + 1) % 10 == 0 ? '\n' : ' ');
    text += value;
  }
  return text;
}

// Column `column` (0 the time) of every line of `text`.
std::vector<double> column_of(const std::string& text, int column) {
  // Each line yields exactly one value, so the size of the result is also the line count. An empty
  // line yields 0.0.
  std::vector<double> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    double value = 0.0;
    // Reads and overwrites up to the wanted field, so only the last one read is kept.
    for (int k = 0; k <= column; ++k) fields >> value;
    values.push_back(value);
  }
  return values;
}

TEST_F(EndOfRunProgramTest, ValleyVulHydrographCarriesTheCellHydrographsAfterTheOutlet) {
  valley_project::write_inputs(dir_);
  // The location file gives the count and then a row and column for each cell; the same pairs
  // return in the header of v.hyd.
  write("hyd.loc", "2\n1 3\n1 6\n");
  write("valley.prj", valley_project::kProject +
                          "IN_HYD_LOCATION \"hyd.loc\"\nOUT_HYD_LOCATION \"hyd.out\"\n"
                          "VUL_HYDRO \"v.hyd\"\n");
  const program_result r = run_in_folder(VESKA_BIN, "valley.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Write aborted"), std::string::npos) << r.out;
  const std::vector<double> outlet = column_of(read("valley.hyd"), 1);
  const std::string cells = read("hyd.out");
  // The expected header below states 121 values, so the series taken from the text outputs must
  // have that length first.
  ASSERT_EQ(outlet.size(), 121u);
  ASSERT_EQ(column_of(cells, 2).size(), 121u);
  const std::string vul = read("v.hyd");
  // The outlet series comes first, then one series for each location in the order of hyd.loc. With
  // 121 values each series ends in an open line, hence the added newlines between them.
  EXPECT_EQ(vul, "VEISKA_VUL_HYDROGRAPH_FILE\n2\n20050601\n0\n6\n121\n   1    3\n   1    6\n" +
                     ten_per_line(outlet) + "\n" + ten_per_line(column_of(cells, 1)) + "\n" +
                     ten_per_line(column_of(cells, 2)));
  // The outlet node's block repeats the outlet's discharges.
  EXPECT_TRUE(vul.ends_with("\n" + ten_per_line(outlet)));
}

TEST_F(EndOfRunProgramTest, ShippedExampleEndsWithItsDepthDatasetAndVulHydrograph) {
  // The example is copied so that its outputs land in the test's folder and not in the source
  // tree.
  fs::copy(fs::path(SUITE_SOURCE_DIR) / "examples" / "watershed", dir_,
           fs::copy_options::recursive);
  const program_result r = run_in_folder(VESKA_BIN, "example.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Write aborted"), std::string::npos) << r.out;

  const std::vector<double> outlet = column_of(read("outlet.otl"), 1);
  ASSERT_EQ(outlet.size(), 37u);  // minute 0 to 180 every 5 minutes
  // No cell locations here: the header's count is 0 and the outlet series follows the header
  // directly.
  EXPECT_EQ(read("outlet.vhd"),
            "VEISKA_VUL_HYDROGRAPH_FILE\n0\n20050601\n1300\n30\n37\n" + ten_per_line(outlet));

  // One step at the end of the run: the mask's flags, then depths no lower than the last ones.
  const std::string dataset = read("max_depth.asc");
  const std::string head =
      "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1021\nND 48\nNC 48\nNAME flood_grid\n"
      "TS 1 180.000000\n";
  ASSERT_TRUE(dataset.starts_with(head)) << dataset;
  ASSERT_TRUE(dataset.ends_with("ENDDS\n")) << dataset;
  std::vector<double> step;
  std::istringstream in(dataset.substr(head.size()));
  // Extraction stops at ENDDS, which is no number, leaving the 48 flags followed by the 48 depths.
  for (double v = 0.0; in >> v;) step.push_back(v);
  const std::vector<double> mask = map_values(read("mask.msk"));
  const std::vector<double> last = map_values(read("end_depth.asc"));
  ASSERT_EQ(step.size(), 96u);
  ASSERT_EQ(mask.size(), 48u);
  ASSERT_EQ(last.size(), 48u);
  for (std::size_t k = 0; k < 48; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(step[k], mask[k] != 0.0 ? 1.0 : 0.0);
    // The maximum cannot be below the final depth. The allowance of 5e-7 is half a unit in the
    // sixth decimal, the last one the dataset prints.
    EXPECT_GE(step[48 + k], last[k] - 5e-7);
    if (mask[k] == 0.0) {
      EXPECT_EQ(step[48 + k], 0.0);
    }
  }
}

TEST_F(EndOfRunProgramTest, LateralSedimentFileSumsToTheChannelInflowAndGainsABlockPerRun) {
  sediment_valley::write_inputs(dir_);
  write("valley.prj", valley_project::kProject + sediment_valley::kCards + "FYSSI \"f.txt\"\n");
  // The second run finds the f.txt of the first and must add to it, not replace it.
  for (int run = 0; run < 2; ++run) {
    const program_result r = run_in_folder(VESKA_BIN, "valley.prj");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  const std::string dashes = "\n" + std::string(58, '-') + "\n";
  const std::string file = read("f.txt");
  const std::size_t first_end = file.find(dashes);
  ASSERT_NE(first_end, std::string::npos) << file;
  // One block runs up to and including its line of 58 dashes.
  const std::string block = file.substr(0, first_end + dashes.size());
  // Identical inputs must give identical blocks, and nothing may stand before, between or after
  // them.
  EXPECT_EQ(file, block + block);

  // Each class's line holds its lateral inflow per node; together they are what the summary
  // says went into the channels.
  const std::string summary = read("valley.sum");
  std::istringstream lines(block);
  for (int c = 1; c <= 2; ++c) {
    SCOPED_TRACE(c);
    std::string line;
    std::getline(lines, line);
    std::istringstream values(line);
    double sum = 0.0;
    int nodes = 0;
    for (double v = 0.0; values >> v; ++nodes) sum += v;
    const std::string label =
        "\nTotal sediment " + std::to_string(c) + " transported into channels: ";
    // The label starts with a newline, so it matches only at the start of a line; rfind takes the
    // last such line in the summary.
    const std::size_t at = summary.rfind(label);
    ASSERT_NE(at, std::string::npos) << summary;
    EXPECT_GT(nodes, 0);
    // Each node may contribute an error of 0.005, so ten nodes would allow 0.05 on the sum.
    EXPECT_NEAR(sum, std::strtod(summary.c_str() + at + label.size(), nullptr), 0.005 * nodes);
  }
}

TEST_F(EndOfRunProgramTest, EndOfRunFailureStopsTheRunAfterWhatCameBefore) {
  // One case: the cards, an obstacle placed beforehand, and what must and must not exist
  // afterwards. Together the cases fix the order of the files: new_bed_elevations.txt, then the
  // adjusted map, then satsource_file.
  struct failure_case {
    const char* name;
    std::string cards;
    const char* folder;  // made before the run, "" for none
    int status;
    const char* message;  // on standard output, "" for none
    const char* summary;  // a line the summary holds
    std::vector<const char*> written;
    std::vector<const char*> not_written;
  };
  const std::string eroding = sediment_valley::kCards + "ADJUST_ELEV \"elev.out\"\n";
  // The first two cases stop with status 160 at different files. The third has no sediment cards,
  // so its ADJUST_ELEV path into a missing folder does no harm and the run ends normally.
  const failure_case cases[] = {
      {"bed elevations unwritable", eroding, "new_bed_elevations.txt", 160,
       "Can't open the file for printing updated bed elevations: new_bed_elevations.txt\n",
       "\n Total channel sediment mass-balance:\n",
       {},
       {"elev.out", "satsource_file"}},
      {"adjusted elevations in a missing folder",
       replaced(eroding, "\"elev.out\"", "\"missing/elev.out\""), "", 160,
       "Can't open adjusted elevation map for writing: missing/elev.out\n",
       "\n Total channel sediment mass-balance:\n",
       {"new_bed_elevations.txt"},
       {"satsource_file"}},
      {"adjusted elevations without erosion", "ADJUST_ELEV \"missing/elev.out\"\n", "", 0, "",
       "SIMULATION TOTALS",
       {"satsource_file"},
       {}},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no file of an earlier case can satisfy or break the
    // lists.
    scratch_folder folder;
    sediment_valley::write_inputs(folder.path());
    // A directory that already bears the output's name keeps the program from opening that file
    // for writing.
    if (c.folder[0] != '\0') fs::create_directory(folder.file(c.folder));
    program_runner::write_file(folder.file("valley.prj"), valley_project::kProject + c.cards);
    const program_result r =
        program_runner::run(folder.path(), VESKA_BIN, "valley.prj", "OMP_NUM_THREADS=1");
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.message[0] != '\0') {
      EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out.find("Can't open"), std::string::npos) << r.out;
    }
    // The summary's sections come before the end-of-run files.
    EXPECT_NE(program_runner::read_file(folder.file("valley.sum")).find(c.summary),
              std::string::npos);
    // A plain existence test would also accept a directory; here it has to be a regular file.
    for (const char* name : c.written) EXPECT_TRUE(fs::is_regular_file(folder.file(name))) << name;
    for (const char* name : c.not_written) EXPECT_FALSE(fs::exists(folder.file(name))) << name;
  }
}

}  // namespace
