// Whole-program runs of the pond with nutrients (fixture N): the species and total-nitrogen
// datasets of the map steps, the outlet graphs of the hydrograph steps and their open failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pond_project.h"
#include "program_folder_test.h"

namespace {

using program_runner::program_result;

// One step of a 3 x 3 ASCII grid dataset: its time and the nine cell values.
struct dataset_step {
  std::string ts;
  std::vector<double> values;
};

// Walks the text line by line and starts a step at each line that begins with "TS ". After it,
// nine status flags are read and dropped and the next nine lines become the values, so a step uses
// nineteen lines in all. Text without a TS line gives an empty vector, which the tests' size
// checks catch.
std::vector<dataset_step> steps_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<dataset_step> steps;
  for (std::string line; std::getline(in, line);) {
    // Header cards and the closing ENDDS fall through here, since they stand outside a step.
    if (line.rfind("TS ", 0) != 0) continue;
    dataset_step step{line, {}};
    for (int k = 0; k < 9 && std::getline(in, line);) ++k;  // status flags
    // A text that ends early leaves fewer than nine values. A line that is no number, such as
    // ENDDS in a step cut short, makes std::stod throw and so fails the test.
    for (int k = 0; k < 9 && std::getline(in, line); ++k) step.values.push_back(std::stod(line));
    steps.push_back(step);
  }
  return steps;
}

// Gives the cards in file order for the nine cells of the 3 x 3 pond. The tests look for it with
// rfind(header, 0) == 0, which means "the text starts with it", so the steps that follow do not
// matter.
std::string nutrient_dataset_header(int id, const std::string& name) {
  return "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID " + std::to_string(id) + "\nND 9\nNC 9\nNAME " +
         name + "\n";
}

class NutrientOutputsProgramTest : public program_folder_test {
 protected:
  // The still pond: the retention holds its water where it stands.
  program_result run_pond(const std::string& project = pond_project::kNutrientProject +
                                                       pond_project::kStill) {
    // The inputs must lie in the folder before the program starts, because the project text names
    // them by relative path.
    pond_project::write_nutrient_inputs(dir_);
    write("n.prj", project);
    return run_in_folder(VESKA_BIN, "n.prj");
  }
};

TEST_F(NutrientOutputsProgramTest, SpeciesDatasetsHoldTheInitialAmmoniumAtEveryMapStep) {
  const program_result r = run_pond();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const struct {
    const char* file;
    int id;
    const char* name;
    double wet;  // every pond cell holds 0.1 m at 2 g/m3
  } datasets[] = {{"nh4.mass", 1031, "OV_nh4_mass", 20.0}, {"nh4.conc", 1032, "OV_nh4_conc", 2.0}};
  for (const auto& d : datasets) {
    SCOPED_TRACE(d.file);
    const std::string text = read(d.file);
    EXPECT_EQ(text.rfind(nutrient_dataset_header(d.id, d.name), 0), 0u) << text.substr(0, 120);
    const std::vector<dataset_step> steps = steps_of(text);
    // ASSERT and not EXPECT, because the lines below index the three steps directly.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].ts, "TS 1 0.166667");
    EXPECT_EQ(steps[1].ts, "TS 1 30.166667");
    EXPECT_EQ(steps[2].ts, "TS 1 60.166667");
    // Nothing converts one species into another, and the still pond moves nothing.
    for (const dataset_step& step : steps) {
      // Compared exactly, without a tolerance: any drift that shows in the printed value between
      // minute 0.17 and minute 60.17 fails the test.
      for (std::size_t c = 0; c < 8; ++c) EXPECT_EQ(step.values[c], d.wet) << step.ts << " " << c;
      EXPECT_EQ(step.values[8], 0.0) << "the dry knoll";
    }
    // "ENDDS\n" is six characters long. A text shorter than that would make substr throw instead
    // of comparing.
    EXPECT_EQ(text.substr(text.size() - 6), "ENDDS\n");
  }
}

// Total nitrogen over pure ammonium is the ammonium plus its un-ionised share.
TEST_F(NutrientOutputsProgramTest, TotalNitrogenAddsTheUnionisedAmmoniaOfEachCell) {
  const program_result r = run_pond();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string tn_text = read("tn");
  EXPECT_EQ(tn_text.rfind(nutrient_dataset_header(1055, "Total_ov_N"), 0), 0u) << tn_text.substr(0, 120);
  const std::vector<dataset_step> tn = steps_of(tn_text);
  const std::vector<dataset_step> nh4 = steps_of(read("nh4.mass"));
  ASSERT_EQ(tn.size(), 3u);
  ASSERT_EQ(nh4.size(), tn.size());
  // The exponent is 7.2 - 0.09018 - 9.31236 = -2.20254, which gives a power of about 0.006273. The
  // mass ratio 17.031 / 18.039 = 0.9441 brings the share to about 0.005922.
  const double share = std::pow(10.0, 7.2 - 0.09018 - 2729.92 / 293.15) * 17.031 / 18.039;
  // Pins the formula above to a fixed number, 0.005922 x 20 = 0.118444, so that a slip in the
  // test's own constants shows up before the program's values are judged.
  EXPECT_NEAR(share * 20.0, 0.118444, 1e-6);
  for (std::size_t k = 0; k < tn.size(); ++k) {
    EXPECT_EQ(tn[k].ts, nh4[k].ts);
    for (std::size_t c = 0; c < 9; ++c) {
      // Only the part beyond the ammonium is compared: about 0.118444 in a wet cell and 0 in the
      // dry one, where both datasets hold 0. Cells are counted from 1 in the message.
      EXPECT_NEAR(tn[k].values[c] - nh4[k].values[c], share * nh4[k].values[c], 2e-6)
          << "step " << k << " cell " << c + 1;
    }
  }
}

TEST_F(NutrientOutputsProgramTest, OutletGraphsShowTheUnchangedOutletRecordAtEveryHydrographStep) {
  const program_result r = run_pond();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string expected;
  // Seven lines, for minutes 0 to 60. One blank fewer from minute 10 on keeps the time column
  // sixteen characters wide: six blanks and "0.00000000", or five and "10.00000000".
  for (int minute = 0; minute <= 60; minute += 10) {
    expected +=
        (minute < 10 ? "      " : "     ") + std::to_string(minute) + ".00000000      0.0000\n";
  }
  EXPECT_EQ(read("g.conc"), expected);
  EXPECT_EQ(read("g.mass"), expected);
}

TEST_F(NutrientOutputsProgramTest, OutletGraphThatCannotBeCreatedStopsTheRunWithCodeFour) {
  std::string project = pond_project::kNutrientProject;
  const std::string card = "OUT_HYD_NH4 \"g\"";
  // Redirects the graph into a folder that does not exist. The card must stand in the project
  // exactly as spelled above, since replace throws when find returns npos.
  project.replace(project.find(card), card.size(), "OUT_HYD_NH4 \"nodir/g\"");
  const program_result r = run_pond(project);
  EXPECT_EQ(r.status, 4) << r.out << r.err;
  EXPECT_NE(r.out.find("Error opening nutrient concentration output file (hydrograph style )\n"
                       "for the Ammonium (NH4+) hydrograph file. \nGiven filename: nodir/g.conc\n"),
            std::string::npos)
      << r.out;
  // The concentration file is opened first and its failure ends the opening, so the message for
  // the mass file must not appear.
  EXPECT_EQ(r.out.find("nodir/g.mass"), std::string::npos) << "the mass file is not tried";
}

TEST_F(NutrientOutputsProgramTest, ShippedExampleWritesItsNutrientMapsAndLumoInflow) {
  // Copies the example into the test's folder, so that the run's output does not land in the
  // source tree. copy_file handles plain files, so the example folder has to stay flat.
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(SUITE_SOURCE_DIR) / "examples" / "watershed")) {
    std::filesystem::copy_file(entry.path(), dir_ / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  const program_result r = run_in_folder(VESKA_BIN, "example.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The example's maps are datasets (MAP_TYPE 1): one step per map step, six in three hours.
  for (const char* name : {"nh4.mass", "nh4.conc", "tn"}) {
    const std::string text = read(name);
    EXPECT_EQ(text.rfind("DATASET\nOBJTYPE grid2d\nBEGSCL\n", 0), 0u) << name;
    std::size_t steps = 0;
    // Searching with the leading newline counts TS only at the start of a line. Going on from at +
    // 1 finds the next step, and npos ends the loop.
    for (std::size_t at = text.find("\nTS "); at != std::string::npos;
         at = text.find("\nTS ", at + 1)) {
      ++steps;
    }
    EXPECT_EQ(steps, 6u) << name;
  }
  EXPECT_TRUE(read("nh4.mass").ends_with("ENDDS\n"));
  const std::string lumo = read("lumo.in");
  const std::string hydrograph = read("outlet.otl");
  EXPECT_EQ(lumo.rfind("  output from VESKA\n\n    JDAY     QIN\n", 0), 0u) << lumo;
  // The header matched above has three newlines, one of them for the blank line. What remains
  // after subtracting them is the number of inflow lines, which must equal the number of
  // hydrograph lines.
  EXPECT_EQ(std::count(lumo.begin(), lumo.end(), '\n') - 3,
            std::count(hydrograph.begin(), hydrograph.end(), '\n'));
}

}  // namespace
