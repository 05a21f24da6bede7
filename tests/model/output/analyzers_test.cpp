// Run-time analyzers: the analyzer file, the phase and timer rules, the stream tests and their
// printing, and the analyzer list that belongs to its run.

#include "analyzers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "allocators.h"
#include "dates.h"
#include "err_struct.h"
#include "model_state.h"
#include "model_state_test.h"
#include "plane_project.h"
#include "program_folder_test.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "stream_analyzers.h"
#include "valley_project.h"

namespace {

// An analyzer that counts its tests instead of comparing anything.
class counting_analyzer : public analyzer {
 public:
  using analyzer::analyzer;
  // There is no table behind this analyzer, so nothing is looked up. do_compare_print notes each
  // phase that reaches it, which leaves `phases` as the list of calls the base class's phase and
  // timer rules let through.
  void SetData(main_var_struct*, char*) override {}
  void do_compare_print(int64_t phase) override { phases.push_back(phase); }
  std::vector<int64_t> phases;
};

TEST(AnalyzerKeywords, KindsOperatorsAndFlagsReadAsTheFileFormatSays) {
  struct kind_case {
    const char* line;
    int64_t kind;
  };
  // The kind is chosen by the line's beginning, with case respected: DLV_STREAM counts as DLV_ST
  // and DLV_SLX as DLV_SL, while 1ds and the unfinished DLV_O match nothing and give -1.
  for (const kind_case& c : std::vector<kind_case>{{"2DGx a", 0},
                                                   {"1DS conc_1", 1},
                                                   {"2DS flow", 2},
                                                   {"DLV_OVER", 3},
                                                   {"DLV_ST", 4},
                                                   {"DLV_SL", 5},
                                                   {"DLV_STREAM", 4},
                                                   {"DLV_SLX", 5},
                                                   {"1ds flow", -1},
                                                   {"DLV_O", -1}}) {
    char line[64];
    std::snprintf(line, sizeof line, "%s", c.line);
    EXPECT_EQ(get_analyzer_type(line), c.kind) << c.line;
  }
  struct op_case {
    const char* token;
    opflag op;
  };
  // Only as much of the token is read as makes an operator: <> is taken as <, while => and != are
  // none. Division is written with a backslash.
  for (const op_case& c : std::vector<op_case>{{"<", op_less},
                                               {">", op_greater},
                                               {"==", op_equal},
                                               {"<=", op_less_equal},
                                               {">=", op_greater_equal},
                                               {"<>", op_less},
                                               {"=>", op_none},
                                               {"!=", op_none},
                                               {"+", op_plus},
                                               {"\\", op_divide}}) {
    EXPECT_EQ(get_op_flag(c.token), c.op) << c.token;
  }
  replace_io rio;
  counting_analyzer a(&rio);
  // Of t and v the one that comes first decides: vt gives the list and tvsf the table, with s and
  // f added. Each call starts afresh, since the second result has no trace of the first.
  a.ParsePrintFlags("vt");
  EXPECT_EQ(a.print_flags(), analyzer_print::list);
  a.ParsePrintFlags("tvsf");
  EXPECT_EQ(a.print_flags(), analyzer_print::table | analyzer_print::screen | analyzer_print::file);
  // The six known letters set one bit each, 1 + 2 + 4 + 8 + 16 + 32 = 63, and the unknown x adds
  // none.
  a.ParseTimeFlags("tEeSscx");
  EXPECT_EQ(a.time_flags(), 63);
}

class AnalyzerPhases : public ModelStateTest {};

TEST_F(AnalyzerPhases, IntervalEventAndCrashFlagsSelectThePhasesTheyName) {
  main_var_struct& state = *s_;
  state.current_time = greg_2_jul(2005, 6, 1, 0, 0, 0.0);
  const double start = state.current_time;
  counting_analyzer a(&rio_);
  // The fields are name, phase letters, operator, threshold, print letters and interval in
  // seconds. The line is an array, so ParseLine gets text it may write to.
  char line[] = "x tEe < 0 s 3600";
  a.ParseLine(&state, line);
  // one time-loop pass every 20 minutes for three hours, with an event start and end
  std::vector<double> fired;
  for (int k = 0; k <= 9; ++k) {
    state.current_time = start + k * 1200.0 / 86400.0;
    const size_t before = a.phases.size();
    a.Do_Analysis(analyzer_phase::time_step);
    if (a.phases.size() > before) fired.push_back(k * 20.0);
  }
  // The first pass fires at once and starts the interval; with passes 20 minutes apart, each third
  // one after it is an hour later.
  EXPECT_EQ(fired, (std::vector<double>{0.0, 60.0, 120.0, 180.0}));
  a.phases.clear();
  // Event phases are not held back by the timer, which fired last at this same clock time; phases
  // 8, 16 and 32 have no letter in tEe.
  for (int64_t phase : {2, 4, 8, 16, 32}) a.Do_Analysis(phase);
  EXPECT_EQ(a.phases, (std::vector<int64_t>{2, 4}));

  counting_analyzer crash(&rio_);
  crash.ParseTimeFlags("c");
  for (int64_t phase : {1, 2, 4, 8, 16, 32}) crash.Do_Analysis(phase);
  EXPECT_EQ(crash.phases, (std::vector<int64_t>{32}));
}

TEST_F(AnalyzerPhases, IntervalFiresAtThePassThatReachesItWhateverTheClocksRounding) {
  main_var_struct& state = *s_;
  // A minute is no exact fraction of a day in binary, so the clock can stand a hair before the
  // tenth pass's true time. The tolerance of 0.01 s lets the interval fire there instead of one
  // pass late.
  state.update_tolerance = 0.01 / 86400.0;
  const double origin = greg_2_jul(2005, 6, 1, 0, 0, 0.0);
  state.current_time = origin;
  counting_analyzer a(&rio_);
  char line[] = "x t < 0 s 600";
  a.ParseLine(&state, line);
  // One-minute passes for a day, the clock counted from its origin as the time loop counts it:
  // a ten-minute interval fires at every tenth pass.
  std::vector<int64_t> fired;
  std::vector<int64_t> expected;
  for (int64_t k = 0; k <= 1440; ++k) {
    state.current_time = origin + static_cast<double>(k) * (60.0 / 86400.0);
    const size_t before = a.phases.size();
    a.Do_Analysis(analyzer_phase::time_step);
    if (a.phases.size() > before) fired.push_back(k);
    if (k % 10 == 0) expected.push_back(k);
  }
  EXPECT_EQ(fired, expected);
}

// Two links of three and two nodes with hand-filled water levels, beds and discharges.
class StreamAnalyzerTest : public ModelStateTest {
 protected:
  err_struct err_;
  main_var_struct& s = *s_;
  scratch_folder folder_;

  void SetUp() override {
    s.links = 2;
    s.maxnodes = 3;
    l_alloc(&s.nx, 2, "nx");
    s.nx[1] = 3;
    s.nx[2] = 2;
    // The tables are indexed [node][link], both from 1. Link 2 has no node 3, so that slot is
    // filled but never tested, which makes 3 + 2 = 5 nodes in all.
    for (double*** table : {&s.yp, &s.bel, &s.qp, &s.area}) d2_alloc(3, 2, table, "t");
    for (int j = 1; j <= 3; ++j) {
      for (int i = 1; i <= 2; ++i) {
        s.bel[j][i] = 100.0 - j;
        // yp is the elevation of the water surface, not the depth: node 2 of link 2 has its bed at
        // 98 and its water at 98.4.
        s.yp[j][i] = s.bel[j][i] + 0.1 * j * i;  // depth 0.1 j i
        s.qp[j][i] = 0.0;
      }
    }
    s.current_time = greg_2_jul(2005, 6, 1, 0, 0, 0.0);
  }
  // Reads the analyzer file and runs `phase`; returns what the screen shows.
  std::string run(const std::string& file, int64_t phase) {
    // The list stays in s.analyzers after the call, so a test that calls run again resets it in
    // between, and each output then holds one file's analyzers.
    program_runner::write_file(folder_.file("an.txt"), file);
    testing::internal::CaptureStdout();
    add_analyzers(s, err_, folder_.file("an.txt").c_str());
    do_analyzers(s, err_, phase);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(StreamAnalyzerTest, DepthIsWaterSurfaceMinusBedAndEveryFormCountsItsPassingNodes) {
  // depths 0.1, 0.2, 0.3 on link 1 and 0.2, 0.4 on link 2: three exceed 0.25, the last link too
  const std::string out =
      run("2DS depth S > 0.25 sct\n2DS depth S > 0.25 scv\n2DS depth S > 0.25 std\n", 8);
  // The three lines of the file print three forms: sct names the passing nodes and counts them,
  // scv shows T or F with the value for each node, and std puts the value beside each passing
  // node.
  EXPECT_NE(out.find("\n\nResults for logic test of the 2D stream array depth at the beginning of "
                     "the simulation at 06-01-2005, 0:0: 0.  Nodes with values > 0.250000:\n"
                     "Link   1, Node   3\nLink   2, Node   2\n====> 2 out of 5 nodes passed the "
                     "logic test.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("   1:[F, 0.1000][F, 0.2000][T, 0.3000]\n   2:[F, 0.2000][T, 0.4000]\n"
                     "====> 2 out of 5 nodes passed the logic test.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(
      out.find(": \nLink   1, Node   3:        0.300000\nLink   2, Node   2:        0.400000\n"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("Set up 3 analyzers...\n"), std::string::npos);
}

TEST_F(StreamAnalyzerTest, EachOperatorTreatsAValueEqualToTheThresholdAsItsOwnDefinitionSays) {
  // discharges 11, 12, 13 on link 1 and 21, 22 on link 2; the threshold is the value 12
  for (int j = 1; j <= 3; ++j) {
    for (int i = 1; i <= 2; ++i) s.qp[j][i] = 10.0 * i + j;
  }
  const struct {
    const char* op;
    int passed;
  } cases[] = {{"<", 1}, {"<=", 2}, {">", 3}, {">=", 4}, {"==", 1}};
  // With 11, 12, 13, 21 and 22 against 12, one value is below, one equal and three above, so a
  // wrong choice between < and <= or > and >= changes the count.
  for (const auto& c : cases) {
    const std::string out = run(std::string("2DS flow S ") + c.op + " 12 sct\n", 8);
    EXPECT_NE(out.find("Nodes with values " + std::string(c.op) + " 12.000000:\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("====> " + std::to_string(c.passed) + " out of 5 nodes passed"),
              std::string::npos)
        << c.op << out;
    s.analyzers.reset();
  }
}

TEST_F(StreamAnalyzerTest, ArrayNamesSelectTheirTablesByPrefixWithoutRegardToCase) {
  // The other discharges are 0, so == 5 can pass at this node alone, and finding it shows that the
  // name led to the discharge table.
  s.qp[2][2] = 5.0;
  for (const char* name : {"flow", "Flow", "FLOW", "flowrate"}) {
    const std::string out = run(std::string("2DS ") + name + " S == 5 sct\n", 8);
    EXPECT_NE(out.find("Link   2, Node   2\n====> 1 out of 5"), std::string::npos) << name << out;
    s.analyzers.reset();
  }
  s.area[1][2] = 5.0;
  const std::string area = run("2DS Area S == 5 sct\n", 8);
  EXPECT_NE(area.find("Link   2, Node   1\n====> 1 out of 5"), std::string::npos) << area;
  s.analyzers.reset();
  // depth 0.1 j i: only node 2 of link 2 (0.4) is above 0.35, also for a longer name
  const std::string depths = run("2DS DEPTHS S > 0.35 sct\n", 8);
  EXPECT_NE(depths.find("Link   2, Node   2\n====> 1 out of 5"), std::string::npos) << depths;
  s.analyzers.reset();
  const std::string none = run("2DS velocity S == 5 sct\n", 8);
  EXPECT_EQ(none, "Set up 1 analyzers...\n");  // no table: never tested
}

TEST_F(StreamAnalyzerTest, RightHandDivisionByExactlyZeroGivesTheFixedValue) {
  st2d_logical_OP op;
  op.init_OP(s.qp, 2, s.nx, 4, &s.current_time, "flow");
  s.qp[1][1] = 3.0;
  s.bel[1][1] = 0.0;
  s.bel[1][2] = 2.0;
  op.set_rh_op(op_divide, s.bel);
  // 3 / 0 gives the fixed 9999.99 instead of infinity, and 0 divided by a value other than zero
  // stays 0.
  EXPECT_DOUBLE_EQ(op.compute_val(1, 1), 9999.99);
  EXPECT_DOUBLE_EQ(op.compute_val(2, 1), 0.0);
  // set_rh_op replaces the operator and table set before. yp was filled from the bed in SetUp and
  // keeps 99.1 although the bed is now 0, so the sum is 3 + 99.1 = 102.1.
  op.set_rh_op(op_plus, s.yp);
  EXPECT_DOUBLE_EQ(op.compute_val(1, 1), 3.0 + s.yp[1][1]);
  op.set_rh_op(op_times, s.yp);
  EXPECT_DOUBLE_EQ(op.compute_val(1, 1), 3.0 * s.yp[1][1]);
  op.set_rh_op(op_none, s.yp);  // no arithmetic operator: the table's own value
  EXPECT_DOUBLE_EQ(op.compute_val(1, 1), 3.0);
}

TEST_F(StreamAnalyzerTest, OneDimensionalNamesReportMissingConstituentsAndRanges) {
  // The whole output is compared: the analyzer is counted although it could not be set up, and it
  // must print no results.
  EXPECT_EQ(run("1DS conc_1 S < 0.5 s\n", 8),
            "Error: Setting up 1DS analyzer when no constituents are being modeled.\n"
            "Set up 1 analyzers...\n");
  s.analyzers.reset();
  // Valid indices are 1 and 2, so 0 and 3 fall just outside at either end. pointmass and fodecay
  // have valid indices but unknown names, which gives the other message.
  s.num_constituents = 2;
  const std::string out =
      run("1DS conc_0 S < 1 s\n1DS mass_3 S < 1 s\n1DS pointmass_1 S < 1 s\n"
          "1DS fodecay_2 S < 1 s\n",
          8);
  EXPECT_NE(out.find("Error: 1DS Analyzer for conc with index 0 is out of range. Range for index "
                     "is 1 to 2.\nError: 1DS Analyzer for mass with index 3 is out of range."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Error: unable to find 1DS array [pointmass]\n"
                     "Error: unable to find 1DS array [fodecay]\nSet up 4 analyzers...\n"),
            std::string::npos)
      << out;
  s.num_constituents = 0;
}

TEST_F(StreamAnalyzerTest, OneDimensionalNamesSelectTheConstituentsChannelVectors) {
  s.num_constituents = 2;
  // Flat node j of link i is j + 4 i. Table t of the list holds 100 t + 10 c + j at node j of
  // constituent c, so each value shows the table and the row it came from.
  const long flat = 3 * 4;
  int table_number = 0;
  for (flex_array_2d<double>* table :
       {&s.chan_node_conc, &s.chan_node_mass, &s.chan_point_conc, &s.conc_qlat, &s.chan_qlat_mass,
        &s.chan_gw_mass, &s.chan_dlv_source}) {
    ++table_number;
    table->add_arrays(2, 0.0, flat);
    for (long c = 1; c <= 2; ++c) {
      for (long i = 1; i <= 2; ++i) {
        for (long j = 1; j <= s.nx[i]; ++j) {
          (*table)[c][j + 4 * i] = 100.0 * table_number + 10.0 * c + j;
        }
      }
    }
  }
  // 321 for pointconc_2 is table 3, constituent 2, node 1. The last case shows that a longer name
  // is taken by its beginning, conc.
  const struct {
    const char* token;
    double first;  // the value of link 1, node 1
  } cases[] = {{"conc_2", 121.0},      {"mass_1", 211.0},         {"pointconc_2", 321.0},
               {"qlatconc_1", 411.0},  {"qlatmass_2", 521.0},     {"gwmass_1", 611.0},
               {"dlvsource_2", 721.0}, {"concentration_1", 111.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    // Nodes 2 and 3 of link 1 and node 2 of link 2 pass; the last link is tested too.
    const std::string out =
        run(std::string("1DS ") + c.token + " S > " + std::to_string(c.first + 0.5) + " scd\n", 8);
    char expected[200];
    // The threshold lies half above node 1. Values do not depend on the link, so link 2 repeats
    // the first two of link 1: 121, 122 and 123, then 121 and 122 for conc_2.
    std::snprintf(expected, sizeof expected,
                  "[F, %6.4lf][T, %6.4lf][T, %6.4lf][F, %6.4lf][T, %6.4lf]====> 3 out of 5 nodes",
                  c.first, c.first + 1, c.first + 2, c.first, c.first + 1);
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    s.analyzers.reset();
  }
  // Tables that lack nodes of the network select nothing rather than being read past their end.
  for (long* nodes : {&s.nx[1], &s.nx[2]}) {
    // Nine nodes would need entry 9 + 4 = 13 on link 1 or 9 + 8 = 17 on link 2, past the 12
    // allotted. The true count is put back before the next round, which changes the other link.
    const long kept = *nodes;
    *nodes = 9;
    EXPECT_EQ(run("1DS gwmass_1 S > 0 sct\n", 8),
              "Error: unable to find 1DS array [gwmass]\nSet up 1 analyzers...\n");
    *nodes = kept;
    s.analyzers.reset();
  }
  s.num_constituents = 0;
}

TEST_F(StreamAnalyzerTest, OverlongFieldsSkipTheLineAndAnUnopenableFileFallsBackToTheScreen) {
  const std::string out =
      run("#" + std::string(2000, 'x') + "\n2DS " + std::string(64, 'd') + " S < 1 s\n" +
              "2DS flow S <<<<<<<<<< 1 s\n2DS flow S < 1 sctf nodir/out.txt\n",
          8);
  EXPECT_NE(out.find("Warning: analyzer line 2 of file " + folder_.file("an.txt") +
                     " skipped: a field is longer than its limit.\n"
                     "Warning: analyzer line 3 of file "),
            std::string::npos)
      << out;
  // Skipped lines are left out of the count. The analyzer that remains cannot open its file, so
  // its result has to show on the screen.
  EXPECT_NE(out.find("Warning: unable to open analyzer output file nodir/out.txt\n"
                     "Set up 1 analyzers...\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("====> 5 out of 5 nodes passed the logic test.\n"), std::string::npos);
}

TEST_F(StreamAnalyzerTest, FieldsAtTheirLimitsAreKeptAndOneCharacterMoreSkipsTheLine) {
  // Lines of 1,023 and 1,024 characters, padded by leading zeros of the threshold.
  auto line_of = [](std::size_t length) {
    // Zeros in front of the 1 leave the threshold's value unchanged: of 1,023 characters, 13 are
    // the head, 3 the tail and 1,007 are zeros.
    const std::string head = "2DS flow S < ";
    const std::string tail = "1 s";
    return head + std::string(length - head.size() - tail.size(), '0') + tail;
  };
  ASSERT_EQ(line_of(1023).size(), 1023u);
  const std::string out =
      run("2DS " + std::string(63, 'd') + " S < 1 s\n" + "2DS flow S <<<<<<<<< 1 s\n" +
              line_of(1023) + "\n" + line_of(1024) + "\n",
          8);
  const std::string values =
      "\n\nValues in the 2D stream array flow at the beginning of the simulation at 06-01-2005, "
      "0:0: 0: \nTTTTT";
  // Three analyzers are set up but only two print: the name of 63 letters is kept, yet belongs to
  // no table. The nine-character operator and the line of 1,023 characters both test flow < 1.
  EXPECT_EQ(out, "Warning: analyzer line 4 of file " + folder_.file("an.txt") +
                     " skipped: a field is longer than its limit.\nSet up 3 analyzers...\n" +
                     values + values);
}

TEST_F(StreamAnalyzerTest, TheListBelongsToItsRunAndClosesItsFilesWithIt) {
  // Counts this process's open files. Reading the folder opens a descriptor of its own, but does
  // so in each call, so differences between counts hold.
  auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = open_descriptors();
  for (int run_number = 0; run_number < 2; ++run_number) {
    // A record of its own for each run: the analyzers close with the record that holds them.
    auto own = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& state = *own;
    state.links = 0;
    const std::string out_name = folder_.file("out" + std::to_string(run_number) + ".txt");
    program_runner::write_file(folder_.file("an.txt"), "2DS flow E < 1 scf " + out_name + "\n");
    testing::internal::CaptureStdout();
    add_analyzers(state, err_, folder_.file("an.txt").c_str());
    testing::internal::GetCapturedStdout();
    // The second round expects one more than `before` too, not two, so the first record must have
    // closed its file when it went out of scope.
    EXPECT_EQ(open_descriptors(), before + 1);
  }
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_TRUE(std::filesystem::exists(folder_.file("out1.txt")));
}

TEST_F(StreamAnalyzerTest, AMissingFileMeansNoAnalyzersAndNoMessage) {
  testing::internal::CaptureStdout();
  // Without a file no list is made, and do_analyzers has to accept the null pointer.
  add_analyzers(s, err_, folder_.file("none.txt").c_str());
  do_analyzers(s, err_, 8);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(s.analyzers, nullptr);
}

class AnalyzerProgramTest : public program_folder_test {};

TEST_F(AnalyzerProgramTest, PlaneRunReportsConstituentAnalyzerAndRunsToTheEnd) {
  plane_project::write_maps(dir_);
  // The 2DG line adds no analyzer and the 1DS line has no constituents to test, so the count is 1;
  // neither stops the run.
  write("an.txt", "#x\n2DG a\n1DS conc_1 t < 0.5 s 60\n");
  const std::string project = plane_project::kProject + plane_project::kRoughness +
                              plane_project::kUniformRain + "ANALYZERS \"an.txt\"\n";
  write("plane.prj", project);
  program_runner::program_result r = run_in_folder(VESKA_BIN, "plane.prj", "OMP_NUM_THREADS=1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Error: Setting up 1DS analyzer when no constituents are being modeled.\n"
                       "Set up 1 analyzers...\n"),
            std::string::npos)
      << r.out;
  write("plane.prj", project + "SUPER_QUIET\n");
  r = run_in_folder(VESKA_BIN, "plane.prj", "OMP_NUM_THREADS=1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Set up"), std::string::npos);
}

TEST_F(AnalyzerProgramTest, ValleyStreamTestsPrintAtStartUp) {
  valley_project::write_inputs(dir_);
  write("an.txt", "2DS flow S > 1e9 sct\n2DS depth S >= 0 sc\n");
  write("valley.prj", valley_project::kProject + "ANALYZERS \"an.txt\"\n");
  const program_runner::program_result r =
      run_in_folder(VESKA_BIN, "valley.prj", "OMP_NUM_THREADS=1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\n\nResults for logic test of the 2D stream array flow at the beginning of "
                       "the simulation at 06-01-2005, 0:0: 0.  Nodes with values > "
                       "1000000000.000000:\n====> 0 out of 6 nodes passed the logic test.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("====> 6 out of 6 nodes passed the logic test.\n"), std::string::npos)
      << r.out;
}

TEST_F(AnalyzerProgramTest, ValleyIntervalTestsFireEveryTenMinutesOfTheRun) {
  valley_project::write_inputs(dir_);
  // No node reaches 1e9, so each firing prints just its heading and count; only the times matter
  // here.
  write("an.txt", "2DS flow t > 1e9 sc 600\n");
  write("valley.prj", valley_project::kProject + "ANALYZERS \"an.txt\"\n");
  const program_runner::program_result r =
      run_in_folder(VESKA_BIN, "valley.prj", "OMP_NUM_THREADS=1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Ten-second passes for two hours: the first pass fires, then every sixtieth, to the last.
  std::string shown;
  const std::string before = "array flow at 06-01-2005, ";
  for (std::size_t at = r.out.find(before); at != std::string::npos;
       at = r.out.find(before, at + 1)) {
    // Cuts out the time between the date and the next full stop, such as 0:10: 0, and joins the
    // times in the order printed.
    shown +=
        r.out.substr(at + before.size(), r.out.find('.', at + before.size()) - at - before.size()) +
        " ";
  }
  EXPECT_EQ(shown,
            "0:0: 0 0:10: 0 0:20: 0 0:30: 0 0:40: 0 0:50: 0 1:0: 0 1:10: 0 1:20: 0 1:30: 0 "
            "1:40: 0 1:50: 0 2:0: 0 ");
}

TEST_F(AnalyzerProgramTest, ValleyTracerRunTestsItsChannelConstituentVectors) {
  valley_project::tracer::write_inputs(dir_);
  write("an.txt", "1DS pointconc_1 S > 50 sct\n1DS conc_1 S == 0 sct\n");
  // The tracer inputs include the project file itself, so they must be written before it is read
  // back and extended.
  write("valley.prj", read("valley.prj") + "ANALYZERS \"an.txt\"\n");
  const program_runner::program_result r =
      run_in_folder(VESKA_BIN, "valley.prj", "OMP_NUM_THREADS=1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Error: unable to find 1DS array"), std::string::npos) << r.out;
  // The point input feeds the head node at 100 g/m3; the channel starts clean.
  EXPECT_NE(r.out.find("array pointconc_1 at the beginning of the simulation at 06-01-2005, 0:0: "
                       "0.  Nodes with values > 50.000000:\nLink   1, Node   1\n====> 1 out of 6 "
                       "nodes passed the logic test.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Nodes with values == 0.000000:\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("====> 6 out of 6 nodes passed the logic test.\n"), std::string::npos)
      << r.out;
}

}  // namespace
