// Whole-program runs of the valley with overland and channel contaminants: the contaminant
// table or the uniform cards, the load map, the point-source warning and the channel
// contaminant output file.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "program_folder_test.h"
#include "program_runner.h"
#include "table_row.h"
#include "valley_project.h"

namespace {

namespace fs = std::filesystem;
using program_runner::program_result;

const std::string kPremature =
    "VESKA ending prematurely. Please correct errors.VESKA Terminated.\n";
const std::string kTableLine =
    "reading contaminant transport table and map from master table file\n";
const std::string kCards =
    "OV_CON_TRANS\nCHAN_CON_TRANS\nIN_HYD_LOCATION \"hyd.loc\"\nOUT_HYD_LOCATION \"hyd.out\"\n"
    "OUT_CON_LOCATION \"con.out\"\n";

std::string contaminant_block(int n) {
  const std::string k = std::to_string(n);
  return "\"contaminant " + k + "\" \"SOILS\" \"c" + k +
         ".out\"\nPRECIP_CONC 0.0\nPARTITION 0.0\nNUM_IDS 1\nheader\n" +
         table_row("1", "0 0 0 0 0 0 0 0");
}

// Every line of a location file: the time, then one concentration per constituent.
void expect_location_lines(const std::string& text, std::size_t lines, int values) {
  std::istringstream in(text);
  std::string line;
  std::size_t count = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double v = 0.0;
    int n = 0;
    while (fields >> v) ++n;
    EXPECT_EQ(n, values + 1) << "line " << count + 1 << ": " << line;
    ++count;
  }
  EXPECT_EQ(count, lines);
}

class ContaminantProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    valley_project::write_inputs(dir_);
    const std::string ones = valley_project::kHeader + "1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n";
    write("soils.asc", ones);
    write("load.asc", ones);
    write("hyd.loc", "1\n1 6\n");
    write("mt.cmt",
          "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n"
          "CONTAMINANT_TRANSPORT\nNUM_CONTAM 2\n" +
              contaminant_block(1) + contaminant_block(2));
  }
  program_result run(const std::string& cards) {
    write("valley.prj", valley_project::kProject + kCards + cards);
    return run_in_folder(VESKA_BIN, "valley.prj");
  }
};

TEST_F(ContaminantProgramTest, TableRunReadsTheContaminantsAndOpensTheChannelFile) {
  const program_result r = run("MAPPING_TABLE \"mt.cmt\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::size_t line = r.out.find(kTableLine);
  ASSERT_NE(line, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\nReading contaminant table...  2 contaminants found\n"),
            line + kTableLine.size());
  EXPECT_NE(read("valley.sum").find(kTableLine), std::string::npos);
  ASSERT_TRUE(fs::is_regular_file(dir_ / "con_output"));
  EXPECT_EQ(fs::file_size(dir_ / "con_output"), 0u);
  expect_location_lines(read("con.out"), 121, 2);
}

TEST_F(ContaminantProgramTest, UniformRunNamesTheLoadMapAndTheUnreadPointSources) {
  const program_result r = run("CONTAM_MAP \"load.asc\"\nOV_POINT_SOURCE \"ps.txt\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string warning =
      "Warning: the overland point-source file ps.txt is not read; overland point sources add "
      "no water.\n";
  const std::string sum = read("valley.sum");
  EXPECT_NE(r.out.find("using uniform contaminant transport values\n"
                       "reading contamimant load map from file: load.asc\n" +
                       warning),
            std::string::npos)
      << r.out;
  EXPECT_NE(sum.find("using uniform contaminant transport values\n"
                     "reading contaminant load map from file: load.asc\n" +
                     warning),
            std::string::npos)
      << sum;
  EXPECT_EQ(r.out.find(kTableLine), std::string::npos);
  expect_location_lines(read("con.out"), 121, 1);
}

TEST_F(ContaminantProgramTest, ChannelOutputThatCannotOpenEndsTheRun) {
  fs::create_directory(dir_ / "con_output");
  const program_result r = run("MAPPING_TABLE \"mt.cmt\"\n");
  EXPECT_EQ(r.status, 144);
  const std::string tail =
      "\nError: Can't open output channel contaminant data file [con_output]\n" + kPremature;
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

}  // namespace
