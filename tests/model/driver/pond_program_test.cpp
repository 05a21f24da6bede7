// Whole-program runs of the pond Q, a closed box of 80000 g of dissolved tracer: its overland
// concentration and mass datasets, and what decay, rain and infiltration do to them.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "c_format.h"
#include "model_state.h"
#include "pond_project.h"
#include "program_folder_test.h"
#include "program_runner.h"
#include "veska_sim.h"

namespace {

namespace fs = std::filesystem;
using program_runner::program_result;

constexpr int kCells = 9;
constexpr int kPondCells = 8;  // cells 1 to 8; cell 9 is the knoll

// One step of a grid dataset: its time as written, the status flags and the values.
struct dataset_step {
  std::string time;
  std::vector<std::string> flags;
  std::vector<double> values;
};

struct grid_dataset {
  std::string header;  // everything before the first step
  std::vector<dataset_step> steps;
  bool ended = false;  // the text ends with "ENDDS\n"
};

grid_dataset parse_dataset(const std::string& text) {
  grid_dataset d;
  const std::size_t first = text.find("TS 1 ");
  d.header = text.substr(0, first);
  d.ended = text.ends_with("ENDDS\n");
  if (first == std::string::npos) return d;
  std::istringstream in(text.substr(first));
  std::string word;
  while (in >> word && word == "TS") {
    dataset_step step;
    in >> word >> step.time;
    step.flags.resize(kCells);
    for (auto& flag : step.flags) in >> flag;
    step.values.resize(kCells);
    for (double& v : step.values) in >> v;
    d.steps.push_back(step);
  }
  return d;
}

double pond_sum(const dataset_step& step) {
  return std::accumulate(step.values.begin(), step.values.end(), 0.0);
}

// Green-Ampt soil under the pond (1.0 cm/h, 10 cm, 0.45, 0.25) with the soil column.
const std::string kInfiltration =
    "GREEN_AMPT\nCONDUCTIVITY \"ks.asc\"\nCAPILLARY \"hc.asc\"\nPOROSITY \"phi.asc\"\n"
    "MOISTURE \"thi.asc\"\nSOIL_CON_TRANS\nDEPTH \"depth.vul\"\n";

class PondProgramTest : public program_folder_test {
 protected:
  void SetUp() override { pond_project::write_inputs(dir_); }

  program_result run(const std::string& extra, const std::string& base = pond_project::kProject) {
    write("q.prj", base + extra);
    return run_in_folder(VESKA_BIN, "q.prj");
  }

  void write_soil_maps() {
    write("ks.asc", pond_project::map_of("1.0", "1.0"));
    write("hc.asc", pond_project::map_of("10", "10"));
    write("phi.asc", pond_project::map_of("0.45", "0.45"));
    write("thi.asc", pond_project::map_of("0.25", "0.25"));
  }

  grid_dataset dataset(const std::string& name) const { return parse_dataset(read(name)); }
};

void expect_pond_concentrations(const grid_dataset& conc, double expected, double relative) {
  for (const dataset_step& step : conc.steps) {
    for (int i = 0; i < kPondCells; ++i) {
      EXPECT_NEAR(step.values[static_cast<std::size_t>(i)], expected, relative * expected)
          << "cell " << i + 1 << " at " << step.time;
    }
  }
}

TEST_F(PondProgramTest, ClosedPondWritesConcentrationAndMassDatasetsEndingWithEndds) {
  const program_result r = run("");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const grid_dataset conc = dataset("tracer.conc");
  const grid_dataset mass = dataset("tracer.mass");
  EXPECT_EQ(conc.header, "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 5000\nND 9\nNC 9\nNAME conc_01\n");
  EXPECT_EQ(mass.header, "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 5001\nND 9\nNC 9\nNAME mass_01\n");
  for (const grid_dataset* d : {&conc, &mass}) {
    ASSERT_EQ(d->steps.size(), 3u);
    EXPECT_EQ(d->steps[0].time, "0.166667");
    EXPECT_EQ(d->steps[1].time, "30.166667");
    EXPECT_EQ(d->steps[2].time, "60.166667");
    for (const dataset_step& step : d->steps) {
      EXPECT_EQ(step.flags, std::vector<std::string>(kCells, "1")) << step.time;
    }
    EXPECT_TRUE(d->ended);
  }
  for (const dataset_step& step : mass.steps) {
    EXPECT_NEAR(pond_sum(step), 80000.0, 80000.0 * 1e-6) << step.time;
  }
}

// The knoll's trace of rain, run off into the flat pond, is enough to start the routing's
// depths sloshing between the pond cells, and the direction-split transport then lets equal
// concentrations drift apart; the still pond keeps that rain on the knoll.
TEST_F(PondProgramTest, StillPondKeepsItsConcentrationEverywhere) {
  const program_result r = run(pond_project::kStill);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const grid_dataset conc = dataset("tracer.conc");
  const grid_dataset mass = dataset("tracer.mass");
  ASSERT_EQ(conc.steps.size(), 3u);
  // The rain carries the pond's own concentration.
  for (const dataset_step& step : conc.steps) {
    for (int i = 0; i < kPondCells; ++i) {
      EXPECT_EQ(c_format("%lf", step.values[static_cast<std::size_t>(i)]), "1000.000000")
          << "cell " << i + 1 << " at " << step.time;
    }
  }
  for (const dataset_step& step : mass.steps) {
    EXPECT_NEAR(pond_sum(step), 80000.0, 80000.0 * 1e-6) << step.time;
  }
}

TEST_F(PondProgramTest, WithoutAllContamOutputNoConstituentDatasetIsWritten) {
  const std::string cards = "MAPPING_TABLE \"mt.cmt\"\nOV_CON_TRANS\nMAP_TYPE 1\n";
  const program_result r = run(cards, pond_project::kBase);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "tracer.conc"));
  EXPECT_FALSE(fs::exists(dir_ / "tracer.mass"));
}

// 8.64 per day is 1e-4 per second: 361 explicit decay updates of 10 s leave 80000 (1 - 1e-3)^n,
// close to 80000 e^(-0.361). With the kinetics factor 2 decay runs every second update over a
// doubled interval, which gives the same loss.
TEST_F(PondProgramTest, DecayFollowsTheFirstOrderLawWithAndWithoutKineticsFactor) {
  pond_project::write_inputs(dir_, "8.64");
  for (const std::string& factor : {std::string(), std::string("KINETICS_TIMESTEP_FACTOR 2\n")}) {
    SCOPED_TRACE(factor);
    const program_result r = run(pond_project::kStill + factor);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const grid_dataset conc = dataset("tracer.conc");
    const grid_dataset mass = dataset("tracer.mass");
    ASSERT_EQ(mass.steps.size(), 3u);
    EXPECT_NEAR(pond_sum(mass.steps[2]), 80000.0 * std::exp(-0.361),
                0.005 * 80000.0 * std::exp(-0.361));
    for (const dataset_step& step : conc.steps) {
      for (int i = 1; i < kPondCells; ++i) {
        EXPECT_NEAR(step.values[static_cast<std::size_t>(i)], step.values[0], 1e-6 * step.values[0])
            << "cell " << i + 1 << " at " << step.time;
      }
    }
  }
}

// 36 mm/h for 10 minutes is 6 mm over the nine cells: 5.4 m3 at 1000 g/m3, most of the knoll's
// share running off into the pond. Retention of 10 mm keeps the knoll's rain off the pond
// (the outlet drains it), and each pond cell then gains its own 600 g at the pond's
// concentration.
TEST_F(PondProgramTest, RainAtThePondsConcentrationAddsItsMassOnly) {
  std::string project = pond_project::kProject;
  project.replace(project.find("RAIN_INTENSITY 0.001"), 20, "RAIN_INTENSITY 36");
  project.replace(project.find("RAIN_DURATION 1\n"), 16, "RAIN_DURATION 10\n");
  const program_result r = run("", project);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const grid_dataset mass = dataset("tracer.mass");
  ASSERT_EQ(mass.steps.size(), 3u);
  EXPECT_NEAR(pond_sum(mass.steps[1]), 85400.0, 0.002 * 85400.0);
  EXPECT_NEAR(pond_sum(mass.steps[2]), 85400.0, 0.002 * 85400.0);

  const program_result still = run("RETENTION 10\n", project);
  ASSERT_EQ(still.status, 0) << still.out << still.err;
  const grid_dataset cells = dataset("tracer.mass");
  ASSERT_EQ(cells.steps.size(), 3u);
  for (std::size_t t = 1; t < 3; ++t) {
    for (std::size_t i = 0; i < kPondCells; ++i) {
      EXPECT_NEAR(cells.steps[t].values[i], 10600.0, 0.002 * 10600.0)
          << "cell " << i + 1 << " at " << cells.steps[t].time;
    }
  }
  expect_pond_concentrations(dataset("tracer.conc"), 1000.0, 0.002);
}

// Infiltration takes the water's own concentration, so each cell's mass follows its depth.
TEST_F(PondProgramTest, InfiltrationTakesTheWatersConcentrationIntoTheSoil) {
  write_soil_maps();
  const program_result r = run(kInfiltration);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const grid_dataset conc = dataset("tracer.conc");
  const grid_dataset mass = dataset("tracer.mass");
  const grid_dataset depth = dataset("depth.vul");
  expect_pond_concentrations(conc, 1000.0, 1e-3);
  ASSERT_EQ(mass.steps.size(), 3u);
  ASSERT_EQ(depth.steps.size(), 3u);
  for (std::size_t t = 0; t < 3; ++t) {
    for (std::size_t i = 0; i < kPondCells; ++i) {
      const double expected = 1000.0 * 100.0 * depth.steps[t].values[i];
      EXPECT_NEAR(mass.steps[t].values[i], expected, 1e-3 * expected)
          << "cell " << i + 1 << " at " << mass.steps[t].time;
    }
  }
  EXPECT_LT(pond_sum(mass.steps[2]), 72000.0);
}

// The soil column takes in what the overland grid lost to infiltration; only the amount the
// last pass handed over after the column's own step is still waiting at the top of the column.
TEST_F(PondProgramTest, SoilColumnEndsHoldingTheInfiltratedMass) {
  write_soil_maps();
  write("q.prj", pond_project::kProject + kInfiltration);
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  veska_sim sim;
  ::testing::internal::CaptureStdout();
  const int64_t code = sim.main_veska("q.prj", nullptr, "q.prj");
  const std::string out = ::testing::internal::GetCapturedStdout();
  fs::current_path(before);
  ASSERT_EQ(code, 0) << out;
  main_var_struct& s = *sim.state;
  double held = 0.0;
  double waiting = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    held += s.soil_mass[1][i][1];
    waiting += s.soil_infil_mass[1][i];
  }
  const double infiltrated = 1000.0 * s.OV_INFIL_MASS[1];
  ASSERT_GT(infiltrated, 1000.0);
  EXPECT_NEAR(held, 1000.0 * s.SOIL_INFIL_MASS[1], 1e-9 * infiltrated);
  EXPECT_NEAR(held + waiting, infiltrated, 1e-9 * infiltrated);
  // One pass of 10 s out of 366 at most.
  EXPECT_LT(waiting, infiltrated / 100.0);
}

}  // namespace
