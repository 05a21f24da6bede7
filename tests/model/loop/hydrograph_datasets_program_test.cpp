// The link/node datasets of runs of the valley V: one step per hydrograph line in each file,
// velocities that are the discharges over the trapezoid's flow area, and the datasets of a
// channel contaminant.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program_folder_test.h"
#include "table_row.h"
#include "valley_project.h"

namespace {

using program_runner::program_result;

// One link/node dataset of a single link: the header lines and, per step, its number and the
// node values (the fillers beyond the computational nodes left out).
struct dataset {
  std::vector<std::string> header;
  std::vector<long> steps;
  std::vector<std::vector<double>> values;
};

dataset parse(const std::string& text) {
  dataset d;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line) && line.rfind("TS", 0) != 0) d.header.push_back(line);
  while (line.rfind("TS", 0) == 0) {
    d.steps.push_back(std::stol(line.substr(2)));
    std::getline(in, line);
    std::istringstream fields(line);
    long count = 0;
    fields >> count;
    std::vector<double> nodes;
    for (long j = 0; j < count; ++j) {
      long flag = 0;
      double value = 0.0;
      fields >> flag >> value;
      if (flag == 1) nodes.push_back(value);
    }
    d.values.push_back(nodes);
    std::getline(in, line);  // the empty line after the block
    if (!std::getline(in, line)) break;
  }
  return d;
}

long count_lines(const std::string& text) {
  long n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

class ValleyDatasetsTest : public program_folder_test {
 protected:
  void SetUp() override { valley_project::write_inputs(dir_); }
  program_result run(const std::string& cards) {
    write("valley.prj", valley_project::kProject + cards);
    return run_in_folder(VESKA_BIN, "valley.prj");
  }
};

TEST_F(ValleyDatasetsTest, EachDatasetGetsOneNumberedStepPerHydrographLine) {
  const program_result r =
      run("CHAN_DEPTH \"d.lnd\"\nCHAN_DISCHARGE \"q.lnd\"\nCHAN_VELOCITY \"v.lnd\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("link/node"), std::string::npos) << r.err;
  const long lines = count_lines(read("valley.hyd"));
  ASSERT_GT(lines, 100);

  const dataset depth = parse(read("d.lnd"));
  const dataset flow = parse(read("q.lnd"));
  const dataset velocity = parse(read("v.lnd"));
  EXPECT_EQ(depth.header.front(), "VESKA_LINKNODE_STREAM_DEPTH");
  EXPECT_EQ(flow.header.front(), "VESKA_LINKNODE_STREAM_FLOW");
  EXPECT_EQ(velocity.header.front(), "VESKA_LINKNODE_STREAM_VELOCITY");
  for (const dataset* d : {&depth, &flow, &velocity}) {
    ASSERT_EQ(static_cast<long>(d->steps.size()), lines);
    for (long n = 0; n < lines; ++n) ASSERT_EQ(d->steps[n], n);
  }

  // Bottom width 1 m and side slopes 1: the flow area is y (1 + y) at depth y.
  int compared = 0;
  for (long n = 0; n < lines; ++n) {
    ASSERT_EQ(velocity.values[n].size(), depth.values[n].size());
    for (std::size_t j = 0; j < depth.values[n].size(); ++j) {
      const double y = depth.values[n][j];
      const double v = velocity.values[n][j];
      if (y < 0.02) continue;  // five decimals leave too few digits of a shallow depth
      const double expected = flow.values[n][j] / (y * (1.0 + y));
      EXPECT_NEAR(v, expected, 1e-5 + 2e-3 * expected) << "step " << n << " node " << j + 1;
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);
}

TEST_F(ValleyDatasetsTest, ChannelContaminantDatasetsGetTheSameSteps) {
  const std::string ones = valley_project::kHeader + "1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n";
  write("index.asc", ones);
  write("mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"index.asc\" \"ALL\"\nCONTAMINANT_TRANSPORT\n"
        "NUM_CONTAM 1\n\"Tracer\" \"ALL\" \"tracer\"\nPRECIP_CONC 10\nPARTITION 0\n"
        "NUM_IDS 1\nid description values\n" +
            table_row("1", "0 0 0 0 0 0 0 0"));
  const program_result r = run(
      "MAPPING_TABLE \"mt.cmt\"\nOV_CON_TRANS\nCHAN_CON_TRANS\nALL_CONTAM_OUTPUT\nMAP_TYPE 1\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const long lines = count_lines(read("valley.hyd"));
  ASSERT_GT(lines, 100);
  const struct {
    const char* file;
    const char* card;
  } datasets[] = {{"tracer.chan.conc", "VESKA_LINKNODE_CONCENTRATION"},
                  {"tracer.chan.mass", "VESKA_LINKNODE_MASS"}};
  for (const auto& d : datasets) {
    const dataset set = parse(read(d.file));
    ASSERT_FALSE(set.header.empty()) << d.file;
    EXPECT_EQ(set.header.front(), d.card);
    ASSERT_EQ(static_cast<long>(set.steps.size()), lines) << d.file;
    for (long n = 0; n < lines; ++n) ASSERT_EQ(set.steps[n], n) << d.file;
  }
}

}  // namespace
