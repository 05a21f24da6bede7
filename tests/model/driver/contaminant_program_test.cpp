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
#include "veska_messages.h"

namespace {

namespace fs = std::filesystem;
using program_runner::program_result;

using veska_messages::kPremature;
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

// Each contaminant's grid datasets (object ids stepping by the two constituents) and its
// channel link/node datasets, a step per hydrograph step, all ended once.
TEST_F(ContaminantProgramTest, AllContamOutputWritesGridAndChannelDatasetsOfEachContaminant) {
  const program_result r = run("MAPPING_TABLE \"mt.cmt\"\nALL_CONTAM_OUTPUT\nMAP_TYPE 1\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const struct {
    const char* file;
    const char* start;
  } datasets[] = {
      {"c1.out.conc", "OBJID 5000\nND 18\nNC 18\nNAME conc_01\n"},
      {"c1.out.mass", "OBJID 5001\nND 18\nNC 18\nNAME mass_01\n"},
      {"c2.out.conc", "OBJID 5002\nND 18\nNC 18\nNAME conc_02\n"},
      {"c2.out.mass", "OBJID 5003\nND 18\nNC 18\nNAME mass_02\n"},
      {"c1.out.chan.conc", "VESKA_LINKNODE_CONCENTRATION\nNUM_LINKS     1\n"},
      {"c2.out.chan.mass", "VESKA_LINKNODE_MASS\nNUM_LINKS     1\n"},
  };
  for (const auto& d : datasets) {
    const std::string text = read(d.file);
    EXPECT_NE(text.find(d.start), std::string::npos) << d.file << ":\n" << text.substr(0, 200);
    EXPECT_TRUE(text.ends_with("ENDDS\n")) << d.file;
    EXPECT_EQ(text.find("ENDDS"), text.size() - 6) << d.file;
  }
  // 120 minutes of hydrograph steps every minute, from 0.
  const std::string channel = read("c1.out.chan.conc");
  std::size_t steps = 0;
  for (std::size_t at = channel.find("\nTS "); at != std::string::npos;
       at = channel.find("\nTS ", at + 1))
    ++steps;
  EXPECT_EQ(steps, 121u);
}

// A channel that starts wet starts with the mass of its start concentration, in the channel's
// initial total, so the channel balance counts it.
TEST_F(ContaminantProgramTest, WetChannelStartsWithTheMassOfItsStartConcentration) {
  write("valley.prj", valley_project::kProject + "WRITE_CHAN_HOTSTART \"hs\"\n");
  const program_result wet = run_in_folder(VESKA_BIN, "valley.prj");
  ASSERT_EQ(wet.status, 0) << wet.out << wet.err;
  // The start concentration goes to the nodes that are wet when the channel is set up, known
  // then from a flow area on the hotstart line; the section step recomputes the areas later.
  std::istringstream lines(read("hs.dht"));
  std::string with_areas;
  for (std::string line; std::getline(lines, line);) with_areas += line + " 0.5\n";
  write("hs.dht", with_areas);
  const program_result r = run("MAPPING_TABLE \"mt.cmt\"\nREAD_CHAN_HOTSTART \"hs\"\n"
                               "INIT_CHAN_CONC 1000\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string sum = read("valley.sum");
  const auto value_after = [&](const std::string& label) {
    const std::size_t at = sum.find(label);
    EXPECT_NE(at, std::string::npos) << label;
    return at == std::string::npos ? -1.0 : std::stod(sum.substr(at + label.size()));
  };
  const double volume = value_after("Initial volume in channels=");
  ASSERT_GT(volume, 0.1);
  // 1000 g/m3 is 1 kg/m3.
  EXPECT_NEAR(value_after("Initial Mass in Channels"), volume, 0.011);
}

}  // namespace
