/*
 * Checks the run modes and the partition operations inside the test process, without starting the
 * program. The modes are templates over the simulation or optimiser class, so most tests
 * instantiate them with fakes. A mode builds its fake itself, out of the test's reach, so the
 * fakes take their scripted results from the globals batch_codes, mc and sce and leave what they
 * were given in batch_log, mc and sce. A test must therefore reset and script those globals before
 * calling the mode, and read them afterwards. The partition tests work on small inputs whose
 * results can be checked by hand.
 */
#include "run_mode.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <string>
#include <vector>

#include "open_descriptors.h"
#include "plane_project.h"
#include "replace_io.h"
#include "scratch_folder.h"

// A declaration is enough here, because recording_sim only takes a pointer to this type and
// compares it with null.
class run_results;

namespace {

TEST(RunModeObject, IsOneProcessOfOnePartitionWithTheStartThreadCount) {
  EXPECT_EQ(mpidata.GetMyId(), 0);
  EXPECT_EQ(mpidata.GetMyPartitionRank(), 0);
  EXPECT_EQ(mpidata.GetMyPartition(), 0);
  EXPECT_EQ(mpidata.GetNPartitions(), 1);
  EXPECT_EQ(mpidata.GetNPes(), omp_get_max_threads());
  EXPECT_GE(mpidata.GetNPes(), 1);
}

// The requested thread count has no influence: 1, 2 and 64 all give one partition with index 0.
TEST(RunModeObject, SetupPartitionsMakesOnePartitionWhateverItIsGiven) {
  for (const int64_t threads : {1, 2, 64}) {
    EXPECT_EQ(mpidata.SetupPartitions(threads), 1);
    EXPECT_EQ(mpidata.GetNPartitions(), 1);
    EXPECT_EQ(mpidata.GetMyPartition(), 0);
  }
}

// --- the run modes with stand-ins for the simulation object and the optimisers ---

struct no_model_type : calibration_model {
  // Returns null because the fakes only keep the model's address. The tests compare that address
  // with &no_model to see that the mode handed over the same object.
  std::unique_ptr<calibration_trial> make_simulation() const override { return nullptr; }
} const no_model;

// What one run saw when it started. main_veska fills it by position, so the order of the fields
// matters.
struct batch_record {
  int64_t line, batch_on, batch_run;
  std::string project, mode;
};
// Has to be cleared before a batch, since recording_sim derives the number of the current run from
// its size.
std::vector<batch_record> batch_log;
std::vector<int64_t> batch_codes;  // the error code of run k; 0 past the end

struct recording_sim {
  replace_io replace;
  // Logs first and then takes size - 1 as the run number. With codes {0, 144, 0} the second call
  // finds two records, so k is 1 and it returns 144.
  int64_t main_veska(const char* project, run_results* sink, const char* mode) {
    EXPECT_EQ(sink, nullptr);
    batch_log.push_back({replace.value_line, replace.batch_on, replace.batch_run, project, mode});
    const std::size_t k = batch_log.size() - 1;
    return k < batch_codes.size() ? batch_codes[k] : 0;
  }
};

TEST(RunModes, BatchMakesOneFreshRunPerValueLineAndNoneForACountBelowOne) {
  batch_log.clear();
  batch_codes = {7, 7, 7};  // a failed run does not stop the batch
  testing::internal::CaptureStdout();
  EXPECT_EQ(batch_runs<recording_sim>(3, "p.prj", "-b3"), 7);
  // A count of 0 still prints the heading but makes no run. The log is not cleared between the two
  // calls, so its size of 3 below also proves that this call added nothing.
  EXPECT_EQ(batch_runs<recording_sim>(0, "p.prj", "-b0"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "VESKA is running in batch mode, and is running 3 runs...\n"
            "VESKA is running in batch mode, and is running 0 runs...\n");
  ASSERT_EQ(batch_log.size(), 3u);
  // Value lines and run numbers both count from 0, so run k replaces its parameters from line k.
  for (int64_t k = 0; k < 3; ++k) {
    const batch_record& r = batch_log[static_cast<std::size_t>(k)];
    EXPECT_EQ(r.line, k);
    EXPECT_EQ(r.batch_on, 1);
    EXPECT_EQ(r.batch_run, k);
    EXPECT_EQ(r.project, "p.prj");
    EXPECT_EQ(r.mode, "-b3");
  }
}

TEST(RunModes, BatchReturnsTheCodeOfItsFirstFailedRun) {
  // The case {0, 3, 400} separates the first failure from the largest and the last one: the result
  // is 3, not 400.
  const struct {
    std::vector<int64_t> codes;
    int64_t result;
  } cases[] = {{{0, 0, 0}, 0}, {{0, 144, 0}, 144}, {{0, 3, 400}, 3}, {{0, 0, 400}, 400}};
  for (const auto& c : cases) {
    batch_log.clear();
    batch_codes = c.codes;
    testing::internal::CaptureStdout();
    const int64_t result = batch_runs<recording_sim>(3, "p.prj", "-b3");
    // Ends the capture; the text itself is checked in the test above.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(batch_log.size(), 3u);  // every run is made whatever failed before it
  }
}

TEST(RunModes, BatchOfRealRunsLeavesNoFileOpen) {
  working_folder folder;
  plane_project::write_maps(folder.path());
  program_runner::write_file(folder.path() / "p.prj", plane_project::kProject + "TOT_TIME 2\n" +
                                                          plane_project::kRoughness +
                                                          plane_project::kUniformRain);
  // Counted before the capture starts and again after it ends, because gtest's capture holds a
  // temporary file open in between and would change the count.
  const std::size_t before = open_descriptor_count();
  testing::internal::CaptureStdout();
  EXPECT_EQ(mpidata.main_batch(2, "p.prj", "-b2"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(open_descriptor_count(), before);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "0001_plane.sum"));
}

// Record and script of the Monte Carlo fake. find_best is a counter, not a flag, so a second call
// would show as well.
struct monte_carlo_calls {
  int64_t runs = 0;
  std::string input;
  mpi_setup* layout = nullptr;
  const calibration_model* model = nullptr;
  bool go_result = false;
  int find_best = 0;
} mc;

struct fake_montecarlo {
  fake_montecarlo(int64_t runs, const char* input, mpi_setup* layout) {
    mc.runs = runs;
    mc.input = input;
    mc.layout = layout;
  }
  void setmodel(const calibration_model* model) { mc.model = model; }
  bool go() { return mc.go_result; }
  void find_best() { ++mc.find_best; }
};

TEST(RunModes, MonteCarloReportsTheBestRunOnlyWhenTheRunsWereMade) {
  for (const bool made : {true, false}) {
    SCOPED_TRACE(made);
    // The reset has to come before go_result is set, or it would wipe the scripted value. It also
    // returns find_best to 0 for the second pass.
    mc = monte_carlo_calls{};
    mc.go_result = made;
    EXPECT_EQ(montecarlo_runs<fake_montecarlo>(mpidata, 2, "mc.in", no_model), made ? 1 : 0);
    EXPECT_EQ(mc.runs, 2);
    EXPECT_EQ(mc.input, "mc.in");
    // Comparing addresses shows that the mode passes on the caller's layout and not a copy of it.
    EXPECT_EQ(mc.layout, &mpidata);
    EXPECT_EQ(mc.model, &no_model);
    EXPECT_EQ(mc.find_best, made ? 1 : 0);
  }
}

// The caller gives no run count; the 500 comes from the mode itself.
TEST(RunModes, SensitivityIsMonteCarloWithFiveHundredRuns) {
  mc = monte_carlo_calls{};
  mc.go_result = true;
  EXPECT_EQ(sensitivity_runs<fake_montecarlo>(mpidata, "s.in", no_model), 1);
  EXPECT_EQ(mc.runs, 500);
  EXPECT_EQ(mc.input, "s.in");
  EXPECT_EQ(mc.find_best, 1);
}

// Script and record of the SCE fake. The defaults describe a search that makes 0 runs, which the
// mode treats as a failure, so a test of success must set runs.
struct sce_script {
  int64_t read_obs = 0;
  int64_t runs = 0;
  std::vector<double> best;
  std::string input, output;
  int64_t write_output = 0, second = 0, log = 0;
  const calibration_model* model = nullptr;
  int64_t thrown = 0;
} sce;

struct fake_sce {
  void init_sce(const char* input, const char* output, int64_t write_output, int64_t second) {
    sce.input = input;
    sce.output = output;
    sce.write_output = write_output;
    sce.second = second;
  }
  int64_t read_obs() {
    // The cast matters: a C++ handler matches the thrown type without integer conversion, so a
    // catch of int would miss an int64_t.
    if (sce.thrown != 0) throw static_cast<int>(sce.thrown);
    return sce.read_obs;
  }
  void set_veska_model(const calibration_model* model) { sce.model = model; }
  void Set_log(int64_t on) { sce.log = on; }
  int64_t run_sceua() { return sce.runs; }
  int64_t get_num_params() const { return static_cast<int64_t>(sce.best.size()); }
  // Fills from index 1 and leaves out[0] alone. For best = {0.5, 2.0} it writes out[1] = 0.5 and
  // out[2] = 2.0, so the buffer needs get_num_params() + 1 elements.
  void get_best(double* out) const {
    for (std::size_t i = 0; i < sce.best.size(); ++i) out[i + 1] = sce.best[i];
  }
  const char* get_obs_file_name() const { return "obs.dat"; }
};

TEST(RunModes, SceWritesTheBestValuesAfterASuccessfulSearch) {
  // The mode is given no folder for sce_best.out, so the working folder must be in place before
  // the call.
  working_folder folder;
  sce = sce_script{};
  sce.runs = 7;
  sce.best = {0.5, 2.0};
  testing::internal::CaptureStdout();
  EXPECT_TRUE(sce_calibration<fake_sce>("sce.in", no_model));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "The best results of the SCE calibration after 7 runs:\n5.000000e-01\n2.000000e+00\n");
  EXPECT_EQ(program_runner::read_file(folder.path() / "sce_best.out"),
            "The best results of the SCE calibration 7 runs:\n5.000000e-01\n2.000000e+00\n");
  EXPECT_EQ(sce.input, "sce.in");
  EXPECT_EQ(sce.output, "sce_output.out");
  EXPECT_EQ(sce.write_output, 1);
  EXPECT_EQ(sce.second, 1);
  EXPECT_EQ(sce.log, 1);
  EXPECT_EQ(sce.model, &no_model);
}

TEST(RunModes, SceFailuresPrintTheirLineAndWriteNoFile) {
  // In the first case the search would succeed with 7 runs, yet the failed reading of the
  // observations ends the mode first. In the second the reading succeeds and 0 runs count as
  // failure.
  const struct {
    int64_t read_obs, runs;
    const char* out;
  } cases[] = {
      {-1, 7,
       "Error: unable to open the observation file for reading or problem while reading it.\n"
       "Attempted to read file: obs.dat\n"},
      {0, 0, "Error: unable to successfully run the SCE method"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    working_folder folder;
    sce = sce_script{};
    sce.read_obs = c.read_obs;
    sce.runs = c.runs;
    // A best value is at hand in both cases, so its absence from the output shows that the mode
    // holds it back.
    sce.best = {1.0};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(sce_calibration<fake_sce>("sce.in", no_model));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "sce_best.out"));
  }
}

// A malformed observed-event file throws its code while the mode sets up; the mode issues it.
TEST(RunModes, SceIssuesACodeThrownWhileSettingUpAndFails) {
  working_folder folder;
  sce = sce_script{};
  sce.thrown = 135;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(sce_calibration<fake_sce>("sce.in", no_model));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: observed data file improperly formatted.\n");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "sce_best.out"));
}

TEST(RunModes, SceStillPrintsTheValuesWhenTheResultFileCannotBeOpened) {
  working_folder folder;
  // A directory of the same name makes opening the file for writing fail, even for a user whom
  // file permissions would not stop.
  std::filesystem::create_directory(folder.path() / "sce_best.out");
  sce = sce_script{};
  sce.runs = 3;
  sce.best = {0.25};
  testing::internal::CaptureStdout();
  // The search itself succeeded, so the mode still returns true.
  EXPECT_TRUE(sce_calibration<fake_sce>("sce.in", no_model));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: unable to open sce_best.out for writing.\n"
            "The best results of the SCE calibration after 3 runs:\n2.500000e-01\n");
}

// --- the partition operations ---

TEST(PartitionBalancing, CountOptSplitsConsecutiveLinesIntoTheMostEvenBlocks) {
  // The spread is the largest block sum less the smallest, plus one. Splitting 1, 1, 1, 9 as {3,
  // 1} gives sums 3 and 9 and so 7; equal sums give 1.
  const struct {
    std::vector<int64_t> counts;  // from index 1
    int64_t blocks;
    int64_t spread, candidates;
    std::vector<int64_t> split;
  } cases[] = {
      {{0, 5, 5, 5, 5}, 2, 1, 5, {2, 2}},
      // The first block may not take the last line, whatever its target.
      {{0, 1, 1, 1, 9}, 2, 7, 29, {3, 1}},
      {{0, 9, 1, 1, 1}, 2, 7, 29, {1, 3}},
      {{0, 2, 2, 2, 2, 2, 2}, 3, 1, 5, {2, 2, 2}},
  };
  for (const auto& c : cases) {
    const int64_t lines = static_cast<int64_t>(c.counts.size()) - 1;
    int64_t total = 0;
    for (int64_t i = 1; i <= lines; ++i) total += c.counts[static_cast<std::size_t>(i)];
    count_opt split(c.blocks);
    split.init(total, c.counts.data(), lines);
    EXPECT_EQ(split.spread(), c.spread);
    EXPECT_EQ(split.candidates(), c.candidates);
    // The -1 filling makes a block that get_best leaves unwritten visible. Blocks count from 1, so
    // element 0 is skipped in the comparison.
    std::vector<int64_t> out(static_cast<std::size_t>(c.blocks) + 1, -1);
    split.get_best(out.data());
    EXPECT_EQ(std::vector<int64_t>(out.begin() + 1, out.end()), c.split);
  }
}

// A 4 x 2 grid of eight cells, numbered in row order, with the border ring of zeros.
struct small_grid {
  int64_t cells[6][4] = {};
  // These pointers lead into this object's own cells, so a copied small_grid would still point at
  // the original.
  int64_t* rows[6] = {};
  small_grid() {
    int64_t n = 0;
    for (int r = 0; r < 6; ++r) {
      rows[r] = cells[r];
      // Rows 1 to 4 get 1 2, 3 4, 5 6 and 7 8. The test on r skips the border rows, which stay 0.
      for (int c = 1; r >= 1 && r <= 4 && c <= 2; ++c) cells[r][c] = ++n;
    }
  }
};

TEST(PartitionBalancing, InitMaskWithOnePartitionCreatesNothing) {
  small_grid grid;
  mpi_setup layout;
  layout.init_mask(8, 4, 2, grid.rows);
  EXPECT_EQ(layout.cell_index, nullptr);
  EXPECT_EQ(layout.mask_cells, 0);
  EXPECT_EQ(layout.cells_per_row, nullptr);
  EXPECT_EQ(layout.row_mask, nullptr);
  // Nine values for eight cells, since index 0 belongs to no cell. Without masks the merge must
  // leave them unchanged.
  std::vector<double> values(9, 1.0);
  layout.merge_in_x(values.data());
  EXPECT_EQ(values, std::vector<double>(9, 1.0));
}

TEST(PartitionBalancing, TwoMembersTakeTheNorthernHalfOfTheRowsOnRankZero) {
  small_grid grid;
  mpi_setup layout;
  // Must be set before init_mask, which creates the masks only for more than one member. The
  // layout is local, so the shared mpidata keeps its single partition.
  layout.partition_size = 2;
  layout.init_mask(8, 4, 2, grid.rows);
  EXPECT_EQ(std::vector<int64_t>(layout.row_mask + 1, layout.row_mask + 5),
            (std::vector<int64_t>{1, 1, 0, 0}));
  EXPECT_EQ(std::vector<int64_t>(layout.col_mask + 1, layout.col_mask + 3),
            (std::vector<int64_t>{1, 0}));
  std::vector<double> values(9, 1.0);
  // Rows 1 and 2 hold cells 1 to 4, which keep their values; cells 5 to 8 become 0. Element 0 is
  // untouched.
  layout.merge_in_x(values.data());
  EXPECT_EQ(values, (std::vector<double>{1, 1, 1, 1, 1, 0, 0, 0, 0}));
  // Works on the result of the row merge. Column 1 holds cells 1, 3, 5 and 7, of which only 1 and
  // 3 are still nonzero.
  layout.merge_in_y(values.data());
  EXPECT_EQ(values, (std::vector<double>{1, 1, 0, 1, 0, 0, 0, 0, 0}));
  const double sent[] = {3.0, 4.0};
  EXPECT_EQ(layout.communicate_through_partitions(2, sent), (std::vector<double>{3.0, 4.0}));
}

}  // namespace
