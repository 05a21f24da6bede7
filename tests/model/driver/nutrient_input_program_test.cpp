// Whole-program runs of the nutrient pond: the aquatic-environment file and the nutrient
// initial conditions at start-up, with their refusals.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pond_project.h"
#include "program_folder_test.h"
#include "program_runner.h"
#include "table_row.h"
#include "valley_project.h"
#include "veska_messages.h"

namespace {

using program_runner::program_result;

using veska_messages::kPremature;

// The project with one line left out.
std::string without_first(std::string text, const std::string& line) {
  const std::size_t at = text.find(line);
  if (at != std::string::npos) text.erase(at, line.size());
  return text;
}

// True when the texts stand in stdout in their order.
::testing::AssertionResult in_order(const std::string& out, const std::vector<std::string>& texts) {
  std::size_t from = 0;
  for (const std::string& t : texts) {
    const std::size_t at = out.find(t, from);
    if (at == std::string::npos) {
      return ::testing::AssertionFailure()
             << "missing after offset " << from << ": " << t << "\nin:\n"
             << out;
    }
    from = at + t.size();
  }
  return ::testing::AssertionSuccess();
}

// The wet cells' total of each step of a grid dataset.
double total_of(const std::vector<double>& step) {
  double total = 0.0;
  for (double v : step) total += v;
  return total;
}

// The values of the wet cells (all but the knoll, cell 9) of each step of a grid dataset.
std::vector<std::vector<double>> wet_cell_steps(const std::string& dataset) {
  std::istringstream in(dataset);
  std::string line;
  std::vector<std::vector<double>> steps;
  while (std::getline(in, line)) {
    if (line.rfind("TS ", 0) != 0) continue;
    for (int k = 0; k < 9; ++k) std::getline(in, line);  // the active-cell flags
    steps.emplace_back();
    for (int k = 1; k <= 9 && std::getline(in, line); ++k) {
      if (k < 9) steps.back().push_back(std::stod(line));
    }
  }
  return steps;
}

class NutrientInputProgramTest : public program_folder_test {
 protected:
  void SetUp() override { pond_project::write_nutrient_inputs(dir_); }

  program_result run(const std::string& project) {
    write("n.prj", project);
    return run_in_folder(VESKA_BIN, "n.prj");
  }
};

TEST_F(NutrientInputProgramTest, StartupReadsTheAquaticFileBeforeTheOverlandState) {
  const program_result r = run(pond_project::kNutrientProject);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(in_order(r.out, {"Reading the aquatic environment file aq.txt.\n",
                               "Allocating memory for overland DLV...Done\n",
                               "Assigning spatially uniform parameters for the Ammonium (NH4+) "
                               "constituent\n"}));
}

TEST_F(NutrientInputProgramTest, AquaticEnvironmentRefusalsStopWithTheirCodes) {
  const std::string aq_card = "AQ_ENV \"aq.txt\"\n";
  const struct {
    const char* what;
    bool card;
    std::string aq;
    std::vector<std::string> out;
    int status;
  } cases[] = {
      {"no AQ_ENV card",
       false,
       pond_project::kAquaticEnvironment,
       {"Reading the aquatic environment file .\n",
        "Error: unable to open the aquatic environment file .\n", kPremature},
       76},
      {"older header",
       true,
       "AQUATIC_ENV_DLV1\nOV_MAP aqid.asc\nNUM_IDS 1\nid blocks\n1\nDEFAULT\n",
       {"Error: The header for the aquatic environment file is invalid or does not match \n the "
        "current version. \n The aquatic environment file specified is: aq.txt\n The header "
        "should be : AQUATIC_ENV_DLV10",
        kPremature},
       77},
      {"header with more words",
       true,
       "AQUATIC_ENV_DLV10 v10 more words\nOV_MAP aqid.asc\nNUM_IDS 1\nid blocks\n1\nDEFAULT\n",
       {"Allocating memory for overland DLV...Done\n", "VESKA Terminated.\n"},
       0},
      {"id above NUM_IDS",
       true,
       "AQUATIC_ENV_DLV10\nOV_MAP aqid.asc\nNUM_IDS 3\nid blocks\n1\nDEFAULT\n4\nDEFAULT\n",
       {"In map aqid.asc category 1 has 9 values\n",
        "Error: An index [4] in the aquatic environment table is greater than the\nnumber of IDs "
        "specified [3]\n",
        kPremature},
       78},
      {"missing overland id map",
       true,
       "AQUATIC_ENV_DLV10\nOV_MAP nofile.asc\nNUM_IDS 1\nid blocks\n1\nDEFAULT\n",
       {"Error: Unable to open the overland Aquatic Environment map.\n", kPremature},
       81},
      {"id 0",
       true,
       "AQUATIC_ENV_DLV10\nOV_MAP aqid.asc\nNUM_IDS 1\nid blocks\n0\nDEFAULT\n",
       {"In map aqid.asc category 1 has 9 values\n",
        "Error: An index [0] on line 5 of the aquatic environment file aq.txt is below 1\n",
        kPremature},
       144},
  };
  // The overland id map is read after a refused id as well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("aq.txt", c.aq);
    const std::string project =
        c.card ? pond_project::kNutrientProject : without_first(pond_project::kNutrientProject, aq_card);
    const program_result r = run(project);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(in_order(r.out, c.out));
    if (c.status != 0) {
      EXPECT_EQ(r.out.find("Allocating memory for overland DLV"), std::string::npos)
          << "start-up ends with the aquatic environment";
    }
  }
}

TEST_F(NutrientInputProgramTest, ContinuousMapGivesEveryWetCellItsMass) {
  write("no3.asc", pond_project::map_of("1.5", "1.5"));
  const program_result r =
      run(pond_project::kNutrientProject + "OV_INIT_NO3 \"no3.asc\"\nOUT_OV_NO3 \"no3\"\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(in_order(
      r.out, {"Assigning parameters from a continuous map for the constituent Nitrate (NO3-)\n"}));
  // 1.5 g/m3 in 0.1 m over 100 m2. The pond's water sloshes a little between its cells, so
  // the first step, ten seconds in, is near the start; no nitrate enters or leaves the pond.
  const auto steps = wet_cell_steps(read("no3.mass"));
  ASSERT_EQ(steps.size(), 3u);
  for (std::size_t k = 0; k < steps.size(); ++k) {
    ASSERT_EQ(steps[k].size(), 8u);
    double total = 0.0;
    for (double m : steps[k]) {
      if (k == 0) {
        EXPECT_NEAR(m, 15.0, 0.3);
      }
      total += m;
    }
    EXPECT_NEAR(total, 8 * 15.0, 1e-4) << "step " << k;
  }
}

TEST_F(NutrientInputProgramTest, InitialConditionRefusalsStopWithTheirCodes) {
  write("mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"index.asc\" \"ALL\"\nDLV_OTH \"ALL\"\n"
        "NUM_IDS 1\nid description values\n" +
            table_row("1", "1 2 3"));
  const struct {
    const char* what;
    std::string cards;
    std::vector<std::string> out;
    int status;
  } cases[] = {
      {"algae from a table that is not there",
       "MAPPING_TABLE \"mt.cmt\"\nOV_INIT_ALG\n",
       {"Error: Nutrient constituent to use mapping table for input value but no mapping table "
        "exists (Grid): Algae",
        kPremature},
       119},
      {"missing map",
       "OV_INIT_NO2 \"none.asc\"\n",
       {"Error opening initial condition continuous map file \nfor the grid Nitrite (NO2-) "
        "constituent. \nGiven filename: none.asc\n",
        "Error: Unable to open the nutrient file none.asc\n", kPremature},
       80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const program_result r = run(pond_project::kNutrientProject + c.cards);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(in_order(r.out, c.out));
  }
}

TEST_F(NutrientInputProgramTest, TableGivesUncardedSpeciesAndUniformValuesWin) {
  write("mt.cmt",
        "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"index.asc\" \"ALL\"\nDLV_N \"ALL\"\n"
        "NUM_IDS 1\nid description values\n" +
            table_row("1", "1 2 3 4"));
  const program_result r =
      run(pond_project::kNutrientProject +
          "MAPPING_TABLE \"mt.cmt\"\nOV_INIT_NO3\nOUT_OV_NO3 \"no3\"\nOUT_OV_NO2 \"no2\"\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(in_order(
      r.out, {"Assigning parameters for the Nitrate (NO3-) constituent from the mapping table.\n",
              "Assigning spatially uniform parameters for the Ammonium (NH4+) constituent\n"}));
  EXPECT_EQ(r.out.find("Nitrite (NO2-) constituent"), std::string::npos) << "no card, no message";
  // Column 2 of the table over 8 cells of 10 m3; the uniform 2.0 replaces column 3; nitrite,
  // without_first a card, keeps column 1.
  const auto no3 = wet_cell_steps(read("no3.mass"));
  const auto nh4 = wet_cell_steps(read("nh4.mass"));
  const auto no2 = wet_cell_steps(read("no2.mass"));
  ASSERT_FALSE(no3.empty());
  ASSERT_FALSE(nh4.empty());
  ASSERT_FALSE(no2.empty());
  EXPECT_NEAR(total_of(no3.front()), 8 * 2.0 * 10.0, 1e-4);
  EXPECT_NEAR(total_of(nh4.front()), 8 * 2.0 * 10.0, 1e-4);
  EXPECT_NEAR(total_of(no2.front()), 8 * 1.0 * 10.0, 1e-4);
}

// The still pond with 2 g/m3 of ammonium and 1000 g/m3 of the tracer in its west column, the
// tracer's dispersion coefficient 0.2 m2/s from the contaminant table, the ammonium's 0.5 m2/s
// from the card or the nutrients' dispersion table, or none.
TEST_F(NutrientInputProgramTest, OverlandDispersionCoefficientSpreadsTheNutrientsAlone) {
  write("nh4.asc", pond_project::kHeader + "2 0 0\n2 0 0\n2 0 0\n");
  write("cidx.asc", pond_project::kHeader + "1 2 2\n1 2 2\n1 2 2\n");
  const std::string contaminants =
      "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"cidx.asc\" \"ALL\"\nCONTAMINANT_TRANSPORT\n"
      "NUM_CONTAM 1\n\"Tracer\" \"ALL\" \"tracer\"\nPRECIP_CONC 0\nPARTITION 0\n"
      "NUM_IDS 2\nid description values\n" +
      table_row("1", "0.2 0 0 0 0 1000 0 1000000") + table_row("2", "0.2 0 0 0 0 0 0 1000000");
  const std::string dispersion_table = "DISPERSION \"ALL\"\nNUM_IDS 2\nid description values\n" +
                                       table_row("1", "0.5") + table_row("2", "0.5");
  const std::string project = pond_project::kBase + pond_project::kStill +
                              "MAP_TYPE 1\nMAPPING_TABLE \"mt.cmt\"\nOV_CON_TRANS\n"
                              "ALL_CONTAM_OUTPUT\nNUTRIENTS\nAQ_ENV \"aq.txt\"\nWATER_TEMP 20\n"
                              "OV_INIT_NH4 \"nh4.asc\"\nOUT_OV_NH4 \"nh4\"\n";
  // One 10 s step in 0.1 m of water over 100 m2 cells (10 m3), the flows 0: a face between
  // concentrations u and c carries (u - c) x D x 0.1 g/s, the north-south faces nothing. With
  // a = D dt / 100, a row (C, 0, 0) is predicted as (C - f, f, 0), f = a C; the faces' means
  // of predictor and corrector move m1 = (f + a (C - 2 f)) / 2 and m2 = a f / 2 in
  // concentration. The knoll, dry, takes nothing from (3, 2).
  const auto row_masses = [](double c, double d) {
    const double a = d * 10.0 / 100.0;  // D dt / area
    const double f = c * a;
    const double m1 = (f + (c - 2.0 * f) * a) / 2.0;
    const double m2 = f * a / 2.0;
    const double west = (c - m1) * 10.0, middle = (m1 - m2) * 10.0, east = m2 * 10.0;
    return std::vector<double>{west, middle, east, west, middle, east, west, m1 * 10.0};
  };
  const struct {
    const char* what;
    const char* cards;
    std::string table;
    double nh4_dispersion;
  } cases[] = {{"with OV_DISPERSION", "OV_DISPERSION 0.5\n", contaminants, 0.5},
               {"from the DISPERSION table", "", contaminants + dispersion_table, 0.5},
               {"without", "", contaminants, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("mt.cmt", c.table);
    const program_result r = run(project + c.cards);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto nh4 = wet_cell_steps(read("nh4.mass"));
    const auto tracer = wet_cell_steps(read("tracer.mass"));
    ASSERT_FALSE(nh4.empty());
    ASSERT_FALSE(tracer.empty());
    const std::vector<double> want_nh4 = row_masses(2.0, c.nh4_dispersion);
    const std::vector<double> want_tracer = row_masses(1000.0, 0.2);
    ASSERT_EQ(nh4.front().size(), want_nh4.size());
    ASSERT_EQ(tracer.front().size(), want_tracer.size());
    for (std::size_t k = 0; k < want_nh4.size(); ++k) {
      EXPECT_NEAR(nh4.front()[k], want_nh4[k], 2e-6) << "ammonium, cell " << k + 1;
      EXPECT_NEAR(tracer.front()[k], want_tracer[k], 1e-3) << "tracer, cell " << k + 1;
    }
    EXPECT_NEAR(total_of(nh4.back()), 3 * 20.0, 1e-5) << "no ammonium enters or leaves";
  }
}

// The valley's one channel link, with the nutrient cards and the stream id map.
class StreamNutrientProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    valley_project::write_inputs(dir_);
    const std::string ones = valley_project::kHeader + "1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n";
    write("aqid.asc", ones);
    write("aqst.stm", "STREAM_MAP\nLINKS 1\n1\n");
    write("aq.txt",
          "AQUATIC_ENV_DLV10\nOV_MAP aqid.asc\nST_MAP aqst.stm\nNUM_IDS 1\nid blocks\n1\n"
          "DEFAULT\n");
  }
  program_result run(const std::string& stream_map) {
    write("st.stm", stream_map);
    std::string project = valley_project::tracer::replaced(valley_project::kProject,
                                                           "TOT_TIME 120\n", "TOT_TIME 2\n");
    project += "NUTRIENTS\nAQ_ENV \"aq.txt\"\nWATER_TEMP 20\nST_INIT_NH4 \"st.stm\"\n";
    write("valley.prj", project);
    return run_in_folder(VESKA_BIN, "valley.prj");
  }
};

TEST_F(StreamNutrientProgramTest, ChannelStartupReadsTheStreamInitialConditions) {
  const std::string read_text =
      "Assigning parameters from a continuous map for the stream constituent Ammonium (NH4+)\n";
  const program_result good = run("STREAM_MAP\nLINKS 1\n1.5\n");
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_TRUE(in_order(good.out, {"Allocating memory for DLV Streams...", read_text}));

  // The map that does not read stops the run once start-up has read the other inputs.
  const program_result bad = run("STREAMMAP\nLINKS 1\n1.5\n");
  EXPECT_EQ(bad.status, 144);
  EXPECT_TRUE(in_order(bad.out, {read_text,
                                 "Error: Unable to read the stream map [st.stm] for the stream "
                                 "Ammonium (NH4+) constituent.\n",
                                 kPremature}));
}

}  // namespace
