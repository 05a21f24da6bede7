// Whole-program control-file calibrations on fixture K: each mode recovers the rain intensity
// of the true run from its equilibrium outflow.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture_k.h"
#include "program_folder_test.h"

namespace {

using program_runner::program_result;

using fixture_c::contains;

// The number that follows `after` in `text`.
double number_after(const std::string& text, const std::string& after, std::size_t from = 0) {
  const std::size_t at = text.find(after, from);
  if (at == std::string::npos) return -1.0;
  return std::atof(text.c_str() + at + after.size());
}

class ControlFileProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    fixture_k::write_files(dir_, observed_);
    write("case.kld", fixture_k::control_file(observed_));
  }
  program_result veska(const std::string& args) { return run_in_folder(VESKA_BIN, args); }
  double par_value() { return number_after(read("case.par"), ""); }
  // Residuals that sum to zero keep the estimate at 36 but leave phi above zero, so that the
  // search goes on into its second iteration; the first run after the restart file is written
  // asks for a stop.
  void stop_once_the_restart_file_exists() {
    const double noisy[3] = {observed_[0] * 1.001, observed_[1] * 0.999, observed_[2]};
    write("case.kld", fixture_k::control_file(noisy, "norestart", "restart"));
    fixture_c::write_post_run(
        dir_,
        "#!/bin/sh\necho run >> runs.txt\n"
        "if [ -f case.rst ] && [ ! -f stopped ]; then\n  echo 1 > kald.stp\n  touch stopped\nfi\n");
  }

  double observed_[3] = {};
};

TEST_F(ControlFileProgramTest, SlmRecoversTheRainIntensityAndDeletesAnOldStopFile) {
  write("kald.stp", "1");
  const program_result r = veska("-slm case.kld");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out,
                       "\nUsing the (Secant) Levenberg-Marquardt local search method,\nas "
                       "implemented directly in VESKA, to calibrate the current VESKA model.\n"));
  EXPECT_EQ(read("veska.in"), "1\n[ri] \"%16.8lf\"\n");
  const std::string rec = read("case.rec");
  const std::string opening =
      "\n                            RECORD FILE \n\n\nINPUT INFORMATION \n\n\nINPUT CONTROL FILE "
      "\n\nInput control file case name: case.kld\n\n\nALGORITHM \n\nThe LM method is employed "
      "for this case.\n\n\nCONTROL DATA INPUT\n\nThe number of parameters specified in the input "
      "control file is:\t\t\t\t1\n";
  EXPECT_EQ(rec.substr(0, opening.size()), opening);
  EXPECT_TRUE(contains(rec,
                       "The number of observation groups specified in the input control file "
                       "is:\t\t\t1\n\n\n                            OPTIMIZATION RECORD\n\n"));
  EXPECT_EQ(fixture_c::count_lines(read("case.par")), 1);
  EXPECT_NEAR(par_value(), 36.0, 1e-3);
  EXPECT_TRUE(read("case.mtt").empty());
  const std::string values = read("values.in");
  double v = 0.0;
  EXPECT_EQ(std::sscanf(values.c_str(), "%lE ", &v), 1);
  EXPECT_EQ(values.size(), 14u);
  EXPECT_EQ(values.back(), ' ');
}

TEST_F(ControlFileProgramTest, SlmRefusesCasesItCannotSearch) {
  struct refusal {
    const char* from;
    const char* to;
    const char* message;
    bool creates_record;
  };
  const refusal cases[] = {
      {"norestart estimation", "norestart prediction",
       "\nCurrently, slm_rvq does not support prediction capabilities similar to that within the "
       "KALD.\nPlease change the MODE parameter in the control\nfile to 'estimation' or "
       "'regularization' and recommence execution of slm_rvq.\n\n",
       false},
      {"ri none relative 20.0", "ri none relative 5.0",
       "\nThe intial value for the following parameter is outside of its specified bounds: "
       "ri\nModify the input control file and try again.",
       false},
      {"ri none relative 20.0", "ri fixed relative 20.0",
       "\n\nThe number of adjustable model parameters is zero. \nModify the input control file "
       "and try again. \n\n\n",
       false},
      {"norestart estimation", "norestart regularisation",
       "\nNo search is made in mode regularisation: only \"estimation\" runs a search.\n", true},
      {"10 0.005 3 3", "-2 0.005 3 3", "Error reading KALD control file case.kld near line 9.\n",
       false},
      // A phi history of 2^31 iterations cannot be held: the memory message, before any run.
      {"10 0.005 3 3", "2147483648 0.005 3 3", "Not enough memory to allocate buffer\n", true},
  };
  for (const refusal& c : cases) {
    for (const char* name : {"case.rec", "case.sen", "case.par", "runs.txt"}) {
      std::remove((dir_ / name).c_str());
    }
    write("case.kld", fixture_k::control_file(observed_, c.from, c.to));
    const program_result r = veska("-slm case.kld");
    EXPECT_EQ(r.status, 1) << c.to;
    EXPECT_TRUE(contains(r.out, c.message)) << r.out;
    EXPECT_EQ(std::filesystem::exists(dir_ / "case.rec"), c.creates_record) << c.to;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "runs.txt")) << c.to;
    if (c.creates_record) {
      EXPECT_FALSE(contains(read("case.rec"), "OPTIMIZATION RECORD"));
      EXPECT_TRUE(contains(read("case.rec"), "CONTROL DATA INPUT"));
    }
  }
  // A tied parameter whose parent starts at zero has no ratio to keep.
  std::remove((dir_ / "case.rec").c_str());
  write("case.kld",
        fixture_c::replaced(
            fixture_k::control_file(observed_, "ri none relative 20.0 10.0 100.0 rain 1.0 0.0 1\n",
                                    "ri none relative 20.0 10.0 100.0 rain 1.0 0.0 1\n"
                                    "z none relative 0.0 -1.0 1.0 rain 1.0 0.0 1\n"
                                    "t tied relative 1.0 0.0 10.0 rain 1.0 0.0 1\n"
                                    "t z\n"),
            "1 3 1 0 1\n", "3 3 1 0 1\n"));
  write("plane.tpl", "ktf $\n$ri      $ $z      $ $t      $\n");
  const program_result tied = veska("-slm case.kld");
  EXPECT_EQ(tied.status, 1);
  EXPECT_TRUE(contains(tied.out, "\nThe parent of tied parameter t has the value zero.\n"))
      << tied.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "case.rec"));

  write("case.kld", fixture_k::control_file(observed_));
  write("plane.tpl", "xtf $\n$ri      $\n");
  const program_result r = veska("-slm case.kld");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.out, "\nplane.tpl is not a valid KALD template file.\n\n"));
}

TEST_F(ControlFileProgramTest, SlmRestartsFromTheRestartFileAfterAStop) {
  stop_once_the_restart_file_exists();
  program_result r = veska("-slm case.kld");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(read("case.rec"), "OPTIMIZATION ITERATION NO.\t\t\t\t: 2\n"))
      << r.out << read("case.rec");
  r = veska("-slm case.kld /r");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string rec = read("case.rec");
  const std::string opening = "\n                            RECORD FILE \n\n";
  const std::size_t second = rec.find(opening, 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(rec.find(opening), 0u);
  EXPECT_TRUE(
      contains(rec.substr(second), "\n\n                             .....RESTART.....\n\n"));
  EXPECT_NEAR(par_value(), 36.0, 1e-3);
}

TEST_F(ControlFileProgramTest, SlmRefusesARestartFileWhoseCountsDoNotFitItsTables) {
  stop_once_the_restart_file_exists();
  ASSERT_EQ(veska("-slm case.kld").status, 0);
  // Line 4 holds the cyclic-update count and line 12 (after five settings and the two
  // three-row Jacobians) the iteration count; both size or index tables of the search.
  const struct {
    int line;
    const char* value;
    const char* message;
  } cases[] = {
      {12, "1000000",
       "The restart file case.rst does not hold the phi history of iteration 1000000.\n"},
      {4, "1000000000", "Not enough memory to allocate buffer\n"},
  };
  const std::string saved = read("case.rst");
  for (const auto& c : cases) {
    std::string rst = saved;
    std::size_t at = 0;
    for (int line = 1; line < c.line; ++line) at = rst.find('\n', at) + 1;
    rst.replace(at, rst.find('\n', at) - at, c.value);
    write("case.rst", rst);
    const program_result r = veska("-slm case.kld /r");
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_TRUE(contains(r.out, c.message)) << r.out;
  }
}

}  // namespace

namespace {

// The value on the line after the first `label` line of a results block.
double optimised_after(const std::string& rec, const std::string& label) {
  const std::size_t at = rec.find(label);
  if (at == std::string::npos) return -1.0;
  return std::atof(rec.c_str() + at + label.size());
}

TEST_F(ControlFileProgramTest, MultistartSearchesFromEverySeededSample) {
  write("ms.in", "12345 2\n");
  const program_result r = veska("-ms case.kld");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("parameters.prn"), "9.546154292089E+01\t\n6.260673259506E+01\t\n");
  EXPECT_EQ(read("RandomNumberSeeds.prn"), "394637623\n727266189\n");
  const std::string rec = read("slm_rvq_ms1.rec");
  const std::string head =
      "                        CT_MS1 CONTROL INFORMATION\n\nInput unsigned long random seed     "
      "                        : 12345\nNumber of pre-inversion runs to carry out                 "
      "  : 2\nName of existing control file : case\n\n                   RESULTS OF PRE-INVERSION "
      "SAMPLE RUNS\n\nri\tTotal\tflow\t\n95.461543\t";
  EXPECT_EQ(rec.substr(0, head.size()), head) << rec;
  const std::size_t first = rec.find(" Results of CT inversion run number 1 --->");
  const std::size_t second = rec.find(" Results of CT inversion run number 2 --->");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NEAR(optimised_after(rec.substr(first, second - first), "\tri\t95.461543\t"), 36.0, 1e-3);
  EXPECT_NEAR(optimised_after(rec.substr(second), "\tri\t62.606733\t"), 36.0, 1e-3);

  // The same seed gives byte-identical samples, seeds and records.
  const std::string parameters = read("parameters.prn");
  const std::string seeds = read("RandomNumberSeeds.prn");
  ASSERT_EQ(veska("-ms case.kld").status, 0);
  EXPECT_EQ(read("parameters.prn"), parameters);
  EXPECT_EQ(read("RandomNumberSeeds.prn"), seeds);
  EXPECT_EQ(read("slm_rvq_ms1.rec"), rec);
}

TEST_F(ControlFileProgramTest, MultistartSamplesCarryTiedAndFixedParameters) {
  std::string kld = fixture_k::control_file(observed_, "1 3 1 0 1", "3 3 1 0 1");
  kld = fixture_c::replaced(kld, "* observation groups\n",
                            "rt tied relative 40.0 1.0 1000.0 rain 1.0 0.0 1\n"
                            "fx fixed relative 5.0 5.0 5.0 rain 1.0 0.0 1\nrt ri\n"
                            "* observation groups\n");
  write("case.kld", kld);
  write("ms.in", "12345 1\n");
  program_result r = veska("-ms case.kld");
  EXPECT_EQ(r.status, 0) << r.err;
  // rt keeps its ratio 40/20 to the drawn ri; fx keeps its value; only ri is a record column.
  EXPECT_EQ(read("parameters.prn"),
            "9.546154292089E+01\t1.909230858418E+02\t5.000000000000E+00\t\n");
  EXPECT_TRUE(contains(read("slm_rvq_ms1.rec"), "SAMPLE RUNS\n\nri\tTotal\tflow\t\n95.461543\t"));

  // No samples: no header, no model run, only the heading of the optimisation runs.
  write("ms.in", "12345 0\n");
  std::remove((dir_ / "runs.txt").c_str());
  r = veska("-ms case.kld");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("slm_rvq_ms1.rec"),
            "\n\n                   RESULTS OF CT OPTIMIZATION RUNS\n\n\n");
  EXPECT_EQ(read("parameters.prn"), "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "runs.txt"));
}

TEST_F(ControlFileProgramTest, GlobalDriversRefuseARestartWordBeforeOpeningAnything) {
  write("ms.in", "12345 2\n");
  const program_result r = veska("-ms case.kld /r");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.out,
                       "\nThe global calibration drivers do not restart: run them without "
                       "\"/r\".\n"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "slm_rvq_ms1.rec"));
}

TEST_F(ControlFileProgramTest, GlobalDriversRefuseInputsTheyCannotRun) {
  struct refusal {
    const char* args;
    const char* input;  // file name and text of the driver's input, when written
    const char* text;
    const char* kld_from;  // edit of case.kld, when given
    const char* kld_to;
    const char* message;  // on standard output, or on standard error when `on_error`
    bool on_error;
  };
  const refusal cases[] = {
      {"-tr", "tr.in", "Y 1 2 3 0 0.01\n", "", "", "\nT must not exceed S in tr.in.\n", false},
      {"-mlsl", "mlsl.in", "4 0.5 2.0 0.01 X 777 1 2 3 3 0.01\n", "10 0.005 3 3", "-1 0.005 3 3",
       "\nNOPTMAX must not be -1 for the global drivers.\n", false},
      {"-ms", nullptr, "", "", "", "Cannot open ms.in \n", true},
      {"-ms", "ms.in", "12345\n", "", "", "Error reading ms.in.\n", false},
      {"-tr", "tr.in", "N 1 2 1 0 0.01\n", "", "", "Cannot open RandomNumberSeeds.prn \n", true},
      {"-ms", "ms.in", "12345 2\n", "norestart estimation", "norestart prediction",
       "\nCurrently, the slm_rvq_ms1 does not support prediction capabilities.\nPlease change the "
       "KALDMODE parameter in the input control\nfile to 'estimation' and recommence execution "
       "of slm_rvq_ms1.\n\n",
       false},
  };
  for (const refusal& c : cases) {
    for (const char* name : {"ms.in", "tr.in", "mlsl.in", "RandomNumberSeeds.prn", "runs.txt"}) {
      std::remove((dir_ / name).c_str());
    }
    if (c.input != nullptr) write(c.input, c.text);
    write("case.kld", fixture_k::control_file(observed_, c.kld_from, c.kld_to));
    const program_result r = veska(std::string(c.args) + " case.kld");
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_TRUE(contains(c.on_error ? r.err : r.out, c.message)) << c.message << r.out << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "runs.txt")) << c.message;
  }
}

TEST_F(ControlFileProgramTest, SeedFilesThatRunShortEndTheSamplingAsAFailure) {
  struct driver {
    const char* args;
    const char* input;
    const char* text;
    const char* record;
  };
  const driver drivers[] = {
      {"-tr", "tr.in", "N 999 3 2 0 0.01\n", "slm_rvq_ms2.rec"},
      {"-mlsl", "mlsl.in", "4 0.5 2.0 0.01 N 777 1 2 3 3 0.01\n", "slm_rvq_mlsl.rec"},
  };
  for (const driver& d : drivers) {
    write(d.input, d.text);
    // One seed for a phase of three or four samples.
    write("RandomNumberSeeds.prn", "-4103158374\n");
    const program_result r = veska(std::string(d.args) + " case.kld");
    EXPECT_EQ(r.status, 1) << d.args;
    EXPECT_TRUE(contains(r.out, "Error reading RandomNumberSeeds.prn.\n")) << d.args << r.out;
    EXPECT_FALSE(contains(read(d.record), "RESULTS OF GLOBAL SEARCH PROCESS")) << d.args;
  }
}

TEST_F(ControlFileProgramTest, TrajectoryRepulsionStartsFromTheBestSampleAndReplaysSeeds) {
  write("tr.in", "Y 4321 3 3 0 0.01\n");  // T may equal S
  program_result r = veska("-tr case.kld");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("RandomNumberSeeds.prn"),
            "-4103158374\n-6829810199434462\n-5195472809070184448\n");
  const std::string rec = read("slm_rvq_ms2.rec");
  EXPECT_TRUE(
      contains(rec, "Input unsigned long random seed                             : 4321\n"));
  EXPECT_TRUE(contains(rec,
                       "Number of pre-inversion runs to carry out                   : 3\n"
                       "Maximum number of CT inversions to carry out                : 3\n"
                       "Number of CT runs with no objective function improvement    : 0\n"
                       "Improvement fraction judged to be negligible                : 0.010000\n"));
  for (const char* line :
       {"\n6.2106198781E+01\t", "\n7.8243172675E+01\t", "\n3.0387538709E+01\t"}) {
    EXPECT_TRUE(contains(rec, line)) << line;
  }
  const std::size_t first = rec.find(" Results of CT inversion run number 1 --->");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(rec.find(" Results of CT inversion run number 2 --->"), std::string::npos);
  // One observation group: its row repeats the totals.
  EXPECT_TRUE(contains(rec.substr(first), "\n\tflow\t"));
  EXPECT_EQ(number_after(rec, "\n\tflow\t", first), number_after(rec, "\n\ttotal\t", first));
  EXPECT_NEAR(optimised_after(rec, "\tri\t3.0387538709E+01\t") / 36.0, 1.0, 1e-4);
  // The search's counted runs follow the three samples; a final run after the iteration limit
  // is made but not counted.
  const double runs = number_after(rec, " Number of model runs for latest CT run   = ");
  EXPECT_GT(runs, 2.0);
  EXPECT_EQ(number_after(rec, " Total number of model calls so far       = "), 3.0 + runs);
  const bool uncounted = contains(read("case.rec"), "Optimization complete: Maximum");
  EXPECT_EQ(fixture_c::count_lines(read("runs.txt")), 3 + static_cast<int>(runs) + uncounted);
  const std::string tail =
      "\n\n\n\n                   RESULTS OF GLOBAL SEARCH PROCESS\n\nThe global search process "
      "yielded a total objective function value of 0.000000\nThis value was obtained from "
      "inversion run number 1\n\n";
  ASSERT_GE(rec.size(), tail.size());
  EXPECT_EQ(rec.substr(rec.size() - tail.size()), tail);

  const std::string samples = rec.substr(0, rec.find("RESULTS OF CT OPTIMIZATION RUNS"));
  write("tr.in", "N 999 3 2 0 0.01\n");
  r = veska("-tr case.kld");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string replay = read("slm_rvq_ms2.rec");
  for (const char* line :
       {"\n6.2106198781E+01\t", "\n7.8243172675E+01\t", "\n3.0387538709E+01\t"}) {
    EXPECT_TRUE(contains(replay, line)) << line;
  }
}

TEST_F(ControlFileProgramTest, TrajectoryRepulsionChoosesASecondStartBesideAFixedParameter) {
  // The fixed parameter's bounds are equal, so its term of every distance would be 0/0.
  std::string kld = fixture_k::control_file(observed_, "1 3 1 0 1", "2 3 1 0 1");
  kld = fixture_c::replaced(kld, "* parameter data\n",
                            "* parameter data\nfx fixed relative 5.0 5.0 5.0 rain 1.0 0.0 1\n");
  write("case.kld", kld);
  write("tr.in", "Y 4321 3 3 1 0.01\n");
  const program_result r = veska("-tr case.kld");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string rec = read("slm_rvq_ms2.rec");
  const std::size_t second = rec.find(" Results of CT inversion run number 2 --->");
  ASSERT_NE(second, std::string::npos) << rec;
  // The second search starts from the sample farthest from the first search's points (30.4 and
  // about 36), not from the best one nor from the second best (6.2106198781E+01).
  EXPECT_TRUE(contains(rec.substr(second, 400), "\tri\t7.8243172675E+01\t"))
      << rec.substr(second, 400);
  EXPECT_TRUE(contains(rec, "This value was obtained from inversion run number 1\n\n"));
  // Both searches reach phi 0, which is no improvement: K = 1 ends the run before a third.
  EXPECT_FALSE(contains(rec, " Results of CT inversion run number 3 --->"));
  const char* runs_label = " Number of model runs for latest CT run   = ";
  const char* total_label = " Total number of model calls so far       = ";
  EXPECT_EQ(number_after(rec, total_label, second),
            3.0 + number_after(rec, runs_label) + number_after(rec, runs_label, second));
}

TEST_F(ControlFileProgramTest, TrajectoryRepulsionEndsAfterKSearchesWithoutImprovement) {
  // With noisy observations every search ends near the same phi above zero, which betters the
  // best by less than 1 %, but by more than -100 %.
  const double noisy[3] = {observed_[0] * 1.001, observed_[1] * 0.999, observed_[2]};
  write("case.kld", fixture_k::control_file(noisy));
  struct setting {
    const char* input;
    int searches;
  };
  for (const setting& c : {setting{"Y 4321 3 3 1 0.01\n", 2}, setting{"Y 4321 3 3 1 -1.0\n", 3}}) {
    write("tr.in", c.input);
    const program_result r = veska("-tr case.kld");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string rec = read("slm_rvq_ms2.rec");
    for (int i = 1; i <= 3; ++i) {
      const std::string heading = c_format(" Results of CT inversion run number %d --->", i);
      EXPECT_EQ(contains(rec, heading), i <= c.searches) << c.input << heading;
    }
  }
}

TEST_F(ControlFileProgramTest, TrajectoryRepulsionWithNoOrOneSample) {
  write("tr.in", "Y 4321 0 0 0 0.01\n");
  program_result r = veska("-tr case.kld");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "runs.txt"));
  EXPECT_EQ(read("slm_rvq_ms2.rec"),
            "\n\n                   RESULTS OF CT OPTIMIZATION RUNS\n\n\n\n\n\n\n"
            "                   RESULTS OF GLOBAL SEARCH PROCESS\n\nThe global search process "
            "yielded a total objective function value of -999.999000\nThis value was obtained "
            "from inversion run number 0\n\n");

  write("tr.in", "Y 4321 1 1 0 0.01\n");
  r = veska("-tr case.kld");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string rec = read("slm_rvq_ms2.rec");
  const std::size_t first = rec.find(" Results of CT inversion run number 1 --->");
  ASSERT_NE(first, std::string::npos) << rec;
  EXPECT_TRUE(contains(rec.substr(first), "\tri\t6.2106198781E+01\t")) << rec;
}

TEST_F(ControlFileProgramTest, MlslSearchesOnceAndStopsAtItsStepLimit) {
  write("mlsl.in", "4 0.5 2.0 0.01 X 777 1 2 3 3 0.01\n");
  const program_result r = veska("-mlsl case.kld");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string rec = read("slm_rvq_mlsl.rec");
  for (const char* piece :
       {"\nSampling Phase: Iteration 1\n\nri\tTotal\tflow\t\n85.094343\t",
        "Reduced Sample Set: Iteration 1\n\nri\tTotal\t\n23.660800\t",
        "\n\nFor iteration 1, alpha equals 31.191623\n\n",
        "\nA LS will be performed from vector 1 of the reduced sample in iteration 1\n",
        "No LS for vector 2 of the reduced sample. It is within an alpha distance of a previous LS "
        "end point\n",
        "Actual number of local searches performed is: 1\nThe number of local searches that "
        "yielded distinct local minima: 1\nThe number of MLSL iterations is: 1\nThe global "
        "search process yielded a total objective function value of 0.000000\nThis value was "
        "obtained from reported inversion run number 1\n\nTotal model calls    = "}) {
    EXPECT_TRUE(contains(rec, piece)) << piece << "\n----\n" << rec;
  }
  const std::string end =
      "Stopped because the maximum MLSL iterations, 1, to carry out were carried out\n\n";
  ASSERT_GE(rec.size(), end.size());
  EXPECT_EQ(rec.substr(rec.size() - end.size()), end);
}

// Each case's alpha is m·sigma·ln(kN)/(2·kN) for the one parameter's range m = 90; the
// Bayesian rule with one minimum stops once w = gamma·kN reaches 7, where (w-1)/(w-3) = 1.5.
TEST_F(ControlFileProgramTest, MlslStepsRuleOutStartsAndStopOnEachCriterion) {
  struct mlsl_case {
    const char* input;
    std::vector<std::string> pieces;
    const char* end;
  };
  const mlsl_case cases[] = {
      // No search without improvement is allowed: the first search ends the steps.
      {"4 0.5 2.0 0.01 X 777 3 5 0 3 0.01",
       {"The number of MLSL iterations is: 1\n"},
       "Stopped because there have been 0 actual local searches with no objective function "
       "improvement.\n\n"},
      {"4 0.5 2.0 0.01 X 777 3 1 3 3 0.01",
       {"The number of MLSL iterations is: 1\n"},
       "Stopped because there have been 1 local searches, the maximum set with input.\n\n"},
      // Step 2 ranks all eight samples and starts nothing, so it does not improve.
      {"4 0.5 2.0 0.01 X 777 3 5 3 1 0.01",
       {"Reduced Sample Set: Iteration 2\n\nri\tTotal\t\n41.920639\t0.000105\t\n23.660800\t"
        "0.000457\t\n50.559275\t0.000636\t\n53.981597\t0.000970\t\n",
        "\n\nFor iteration 2, alpha equals 23.393717\n\n"
        "No LS for vector 1 of the reduced sample. It is within an alpha distance of a previous "
        "LS end point\n"
        "No LS for vector 2 of the reduced sample. It is within an alpha distance of the vector 1 "
        "with a lower obj. function value\n"
        "No LS for vector 3 of the reduced sample. It is within an alpha distance of the vector 1 "
        "with a lower obj. function value\n"
        "No LS for vector 4 of the reduced sample. It is within an alpha distance of the vector 1 "
        "with a lower obj. function value\n"
        "No LS for vector 4 of the reduced sample. It is within an alpha distance of the vector 3 "
        "with a lower obj. function value\n",
        "The number of MLSL iterations is: 2\n", "Total model calls    = 14\n"},
       "Stopped because there have been 1 MLSL iterations with no objective function "
       "improvement.\n\n"},
      {"14 0.5 2.0 0.01 X 777 2 5 3 3 0.01",
       {"\n\nFor iteration 1, alpha equals 16.965369\n\n", "The number of MLSL iterations is: 1\n"},
       "Stopped because Bayesian stopping criteria were satisfied.\n\n"},
      // w = 6 after step 1 goes on; w = 12 after step 2 would stop, but the step limit comes
      // last.
      {"12 0.5 2.0 0.01 X 777 2 5 3 3 0.01",
       {"\n\nFor iteration 2, alpha equals 11.917702\n\n", "The number of MLSL iterations is: 2\n"},
       "Stopped because the maximum MLSL iterations, 2, to carry out were carried out\n\n"},
      {"4 0.5 0.01 30 X 777 1 5 3 3 0.01",
       {"\n\nFor iteration 1, alpha equals 0.155958\n\n",
        "No LS for vector 2 of the reduced sample. It is within a distance 30.000000 of a "
        "previous LS end point\n"},
       "Stopped because the maximum MLSL iterations, 1, to carry out were carried out\n\n"},
      // A small alpha lets both reduced vectors of step 1 search; both end points count as
      // minima (3.6e-6 apart). In step 2 the search from 41.92 ends 2.2e-7 from the first
      // minimum, and the first start point is not searched again.
      {"4 0.5 0.01 0.01 X 777 2 9 3 3 0.01",
       {"\nA LS will be performed from vector 2 of the reduced sample in iteration 1\n\n Results "
        "of MLSL supervised local search 2 which occured in step 1 --->\n\n",
        "Upgrade vectors for Local Search 2 which occured during step 1 of MLSL\n\n55.884864\t"
        "0.001186\t-999.999000\t\n",
        "\n\nFor iteration 2, alpha equals 0.116969\n\n\nA LS will be performed from vector 1 of "
        "the reduced sample in iteration 2\n",
        "\n THIS LOCAL SEARCH DID NOT RESULT IN A NEW LOCAL MINIMUM\n\n Results of MLSL "
        "supervised local search which occured in step 2 --->\n\n",
        "\tri\t41.920639\t35.99",
        "No LS for vector 2 of the reduced sample. It is too close to a previous LS start point\n"
        "\nA LS will be performed from vector 3 of the reduced sample in iteration 2\n",
        "The number of MLSL iterations is: 2\n"},
       "Stopped because the maximum MLSL iterations, 2, to carry out were carried out\n\n"},
      // Mode N replays one seed twice: of two samples with equal totals neither rules the other
      // out, so the first searches and the second lies on its start point.
      {"2 1.0 0.01 0.01 N 1 1 5 3 3 0.01",
       {"Reduced Sample Set: Iteration 1\n\nri\tTotal\t\n62.106199\t0.002045\t\n62.106199\t"
        "0.002045\t\n",
        "\nA LS will be performed from vector 1 of the reduced sample in iteration 1\n",
        "No LS for vector 2 of the reduced sample. It is too close to a previous LS start "
        "point\n\n\n\n\n                   RESULTS OF GLOBAL SEARCH PROCESS\n\nActual number of "
        "local searches performed is: 1\n"},
       "Stopped because the maximum MLSL iterations, 1, to carry out were carried out\n\n"},
  };
  write("RandomNumberSeeds.prn", "-4103158374\n-4103158374\n");
  for (const mlsl_case& c : cases) {
    write("mlsl.in", std::string(c.input) + "\n");
    const program_result r = veska("-mlsl case.kld");
    EXPECT_EQ(r.status, 0) << c.input << r.err;
    const std::string rec = read("slm_rvq_mlsl.rec");
    for (const std::string& piece : c.pieces) {
      EXPECT_TRUE(contains(rec, piece)) << c.input << "\n" << piece << "\n----\n" << rec;
    }
    const std::string end = c.end;
    ASSERT_GE(rec.size(), end.size()) << c.input;
    EXPECT_EQ(rec.substr(rec.size() - end.size()), end) << c.input;
  }
}

TEST_F(ControlFileProgramTest, MlslSearchesOfEqualObjectiveDoNotImprove) {
  // Weights of 0 make every objective exactly 0: with a negligible fraction of 0 the second
  // search is no improvement on the first, which stays the best.
  std::string kld = fixture_k::control_file(observed_);
  for (int i = 0; i < 3; ++i) kld = fixture_c::replaced(kld, " 1.0 flow\n", " 0.0 flow\n");
  write("case.kld", kld);
  write("mlsl.in", "4 0.5 0.01 0.01 X 777 2 5 1 3 0.0\n");
  const program_result r = veska("-mlsl case.kld");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string rec = read("slm_rvq_mlsl.rec");
  EXPECT_TRUE(contains(rec, "Results of MLSL supervised local search 2 which occured in step 1"));
  const std::string end =
      "Actual number of local searches performed is: 2\nThe number of local searches that "
      "yielded distinct local minima: 2\nThe number of MLSL iterations is: 1\nThe global search "
      "process yielded a total objective function value of 0.000000\nThis value was obtained "
      "from reported inversion run number 1\n\nTotal model calls    = 8\nStopped because there "
      "have been 1 actual local searches with no objective function improvement.\n\n";
  ASSERT_GE(rec.size(), end.size());
  EXPECT_EQ(rec.substr(rec.size() - end.size()), end);
}

}  // namespace
