// The nutrient datasets' binding to the module's states: which lists exist, which files open,
// and the stream species and totals as their link/node steps show them.

#include "nutrient_outputs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "err_struct.h"
#include "link_type.h"
#include "model_state.h"
#include "model_state_test.h"
#include "nutrient_states.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

using S = main_var_struct;

// One stream link of three nodes, node capacity 4, with nutrients on and nothing asked for.
class NutrientOutputsTest : public ModelStateTest {
 protected:
  working_folder folder_;
  err_struct err_;
  // The network arrays count from one, so element 0 is unused: nx_[1] = 3 gives link 1 its three
  // nodes.
  std::vector<long> nx_{0, 3};
  std::vector<long> ltype_{0, kLinkTrapezoid};
  std::vector<long> lake_{0, 0};
  std::vector<double> zeros_ = std::vector<double>(5 * 2, 0.0);
  // Row k points at zeros_[2k], so rows 1 to 4 have two columns each and row 0 stays null. zeros_
  // has to be declared before rows_, because members are initialised in declaration order and the
  // addresses are taken here.
  std::vector<double*> rows_{nullptr, &zeros_[2], &zeros_[4], &zeros_[6], &zeros_[8]};
  std::vector<double> spacing_{0.0, 1.0};
  // Borrowed from the module in s_->nutrient_main. It dangles once that module is reset or
  // replaced and must then be fetched again.
  nutrient_states* m_ = nullptr;

  // Builds the smallest stream network the module can work on. The module comes first, then the
  // network arrays in the state, then Malloc and Init on the module's stream part, which are
  // handed the same arrays. Opening any dataset is left to the tests.
  void SetUp() override {
    s_->nutrients = 1;
    s_->nutrient_main = std::make_unique<nutr_main>(&rio_);
    s_->links = 1;
    s_->maxnodes = 3;
    s_->nx = nx_.data();
    s_->nx1 = nx_.data();
    s_->ltype = ltype_.data();
    s_->lake2link = lake_.data();
    s_->bel = rows_.data();
    m_ = nutrient_states_of(s_->nutrient_main.get());
    // Keeps what Malloc prints out of the test log; the captured text is dropped.
    testing::internal::CaptureStdout();
    m_->st.Malloc(1, 3, rows_.data(), spacing_.data(), 20.0, nullptr, nullptr, nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    // Two links and four nodes are the sizes with the unused element 0 counted in, for one link of
    // three nodes. Node j of link 1 is therefore species element j + 1 x 4, that is 5, 6 and 7.
    m_->st.Init(2, 4, nx_.data(), ltype_.data(), 1, nullptr, s_->nutrient_main.get(), 7.2);
  }
  void TearDown() override {
    // The datasets close with the module, before the borrowed network arrays go.
    s_->nutrient_main.reset();
    // The state belongs to the base class and outlives the vectors of this class, so its pointers
    // into them are cleared while the vectors still exist.
    s_->nx = s_->nx1 = s_->ltype = s_->lake2link = nullptr;
    s_->bel = nullptr;
  }
};

// Checks the shape of the lists apart from any file: the opening builds the ten entries even when
// nothing is asked for, and a null FILE* marks a dataset that is not open.
TEST_F(NutrientOutputsTest, WithoutRequestsTheListsHoldTenEntriesOfThreeUnopenedDatasets) {
  Mapwrite_OpenTheNutrientFiles(*s_, err_);
  nutr_main& module = *s_->nutrient_main;
  // The sizes are asserted before the loops index into the lists.
  ASSERT_EQ(module.ov_output.datasets.size(), 10u);
  ASSERT_EQ(module.st_output.datasets.size(), 10u);
  for (std::size_t k = 0; k < 10; ++k) {
    ASSERT_EQ(module.ov_output.datasets[k].size(), 3u);
    ASSERT_EQ(module.st_output.datasets[k].size(), 3u);
    for (std::size_t d = 0; d < 3; ++d) {
      EXPECT_EQ(static_cast<FILE*>(module.ov_output.datasets[k][d]->fp), nullptr);
      EXPECT_EQ(static_cast<FILE*>(module.st_output.datasets[k][d]->fp), nullptr);
    }
  }
  EXPECT_EQ(static_cast<FILE*>(module.ov_output.total_n.fp), nullptr);
  EXPECT_EQ(static_cast<FILE*>(module.st_output.total_n.fp), nullptr);
  // Writing and ending with nothing open touches no file.
  ntr_WriteNutrients(*s_);
  // Ending without an open dataset must be as harmless as writing; the error code below covers
  // both calls.
  end_nutrient_datasets(*s_);
  EXPECT_EQ(err_.code, 0);
}

// Every overland species opens a mass and a concentration dataset with its own id and name;
// ids 1043 to 1045 and 1054 belong to no species.
TEST_F(NutrientOutputsTest, OverlandSpeciesDatasetsCarryTheirIdsAndNames) {
  // The row order is the species index, since the loop below uses i both for the flag and for the
  // stem. Mass ids rise by three and the concentration id is the mass id plus one. The gap at 1043
  // to 1045 puts alg at 1046 instead of 1043.
  const struct {
    const char* stem;
    int mass_id;
    int conc_id;
  } species[] = {{"no2", 1025, 1026}, {"no3", 1028, 1029},  {"nh4", 1031, 1032},
                 {"on", 1034, 1035},  {"op", 1037, 1038},   {"dp", 1040, 1041},
                 {"alg", 1046, 1047}, {"cbod", 1049, 1050}, {"do", 1052, 1053}};
  // A grid of one row and two columns, which the headers below show as ND 2 and NC 2.
  s_->grid_rows = 1;
  s_->grid_cols = 2;
  nutr_main& module = *s_->nutrient_main;
  for (int i = 0; i < 9; ++i) {
    module.ov_output.flag[i] = 1;
    std::snprintf(module.ov_output.file_name[i], kNutrientNameSize, "%s", species[i].stem);
  }
  Mapwrite_OpenTheNutrientFiles(*s_, err_);
  // Destroying the module closes the datasets, so the headers are on disk before they are read.
  s_->nutrient_main.reset();
  for (const auto& sp : species) {
    SCOPED_TRACE(sp.stem);
    const std::string stem = sp.stem;
    for (const auto& [suffix, id] :
         {std::pair{".mass", sp.mass_id}, std::pair{".conc", sp.conc_id}}) {
      // The whole file is compared, not just its start: without a map step and without
      // end_nutrient_datasets it holds the header alone, with no ENDDS. The name comes from the
      // file name with the dot turned into an underscore, so no2.mass is named OV_no2_mass.
      EXPECT_EQ(program_runner::read_file(stem + suffix),
                "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID " + std::to_string(id) +
                    "\nND 2\nNC 2\nNAME OV_" + stem + std::string(suffix).replace(0, 1, "_") +
                    "\n");
    }
  }
}

// The species mass is divided by its factor 1000 and the total multiplied by it; node j of the
// link comes from species element j + link x capacity.
TEST_F(NutrientOutputsTest, StreamSpeciesAndTotalNitrogenStepsReadTheirOwnNodes) {
  // Node 1 holds 1000 of nitrate mass. It must appear as 1000 / 1000 = 1.00000 in no3.mass and as
  // 1000 x 1000 = 1000000.00000 in the total, which tells the two uses of the factor apart.
  nutr_main& module = *s_->nutrient_main;
  module.st_output.flag[kNO3] = 1;
  std::snprintf(module.st_output.file_name[kNO3], kNutrientNameSize, "%s", "no3");
  s_->options.total_chan_n = 1;
  std::snprintf(s_->options.total_chan_n_file, sizeof s_->options.total_chan_n_file, "%s", "tn");
  for (long j = 1; j <= 3; ++j) {
    // The offset 4 is link 1 times the node capacity 4. Distinct values per node make a shifted
    // index visible.
    m_->st.species[kNO3].mass[j + 4] = 1000.0 * static_cast<double>(j);
    m_->st.species[kNO3].conc[j + 4] = 0.5 * static_cast<double>(j);
    // If this species were counted in the total, node 1 would show (1000 + 99) x 1000 = 1099000
    // instead of 1000000.
    m_->st.species[kDP].mass[j + 4] = 99.0;  // no nitrogen
  }
  Mapwrite_OpenTheNutrientFiles(*s_, err_);
  // Two calls give two steps, numbered 0 and 1 by the count of the calls, as no time is set in
  // between.
  ntr_WriteNutrients(*s_);
  ntr_WriteNutrients(*s_);
  // Ending adds the ENDDS line; the reset after it closes the files. Both have to happen before
  // the files are read.
  end_nutrient_datasets(*s_);
  s_->nutrient_main.reset();

  const std::string mass = program_runner::read_file("no3.mass");
  EXPECT_EQ(mass.rfind("VESKA_LINKNODE_NO3_MASS\nNUM_LINKS     1\n", 0), 0u) << mass;
  // A step line starts with the link's node count, 3, and then has a 1 before the value of each
  // node. Only the first two nodes are matched.
  EXPECT_NE(mass.find("TS    0\n3   1  1.00000   1  2.00000   "), std::string::npos) << mass;
  EXPECT_NE(mass.find("TS    1\n"), std::string::npos);
  EXPECT_EQ(mass.substr(mass.size() - 6), "ENDDS\n");
  const std::string conc = program_runner::read_file("no3.conc");
  EXPECT_EQ(conc.rfind("VESKA_LINKNODE_NO3_CONC\n", 0), 0u) << conc;
  EXPECT_NE(conc.find("TS    0\n3   1  0.50000   1  1.00000   "), std::string::npos) << conc;
  const std::string total = program_runner::read_file("tn");
  EXPECT_EQ(total.rfind("VESKA_LINKNODE_TOTAL_NITROGEN\n", 0), 0u) << total;
  EXPECT_NE(total.find("TS    0\n3   1  1000000.00000   1  2000000.00000   "), std::string::npos)
      << total;
}

// Each channel total opens its own link/node dataset, and gets steps, only when it is asked for.
TEST_F(NutrientOutputsTest, EachChannelTotalOpensOnlyItsOwnDataset) {
  using O = tavrinoption_values;
  // Pointers to members let one loop body set the option, its file name and the matching dataset
  // for each total.
  const struct {
    int64_t O::*on;
    char (O::*name)[kOptionNameSize];
    output_ln_dataset nutr_st_output::*dataset;
    const char* header;
  } cases[] = {
      {&O::total_chan_n, &O::total_chan_n_file, &nutr_st_output::total_n,
       "VESKA_LINKNODE_TOTAL_NITROGEN\n"},
      {&O::total_chan_kn, &O::total_chan_kn_file, &nutr_st_output::total_kn,
       "VESKA_LINKNODE_TOTAL_KJELDAHL_NITROGEN\n"},
      {&O::total_chan_p, &O::total_chan_p_file, &nutr_st_output::total_p,
       "VESKA_LINKNODE_TOTAL_PHOSPHORUS\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    // Each case gets a fresh module, so no dataset of the case before is still open. The
    // assignment destroys the old module, hence m_ is fetched again and the stream part is set up
    // anew as in SetUp.
    s_->nutrient_main = std::make_unique<nutr_main>(&rio_);
    m_ = nutrient_states_of(s_->nutrient_main.get());
    testing::internal::CaptureStdout();
    m_->st.Malloc(1, 3, rows_.data(), spacing_.data(), 20.0, nullptr, nullptr, nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    m_->st.Init(2, 4, nx_.data(), ltype_.data(), 1, nullptr, s_->nutrient_main.get(), 7.2);
    // The options live in the state, not in the module, and would carry over from the previous
    // case.
    for (const auto& other : cases) s_->options.*other.on = 0;
    s_->options.*c.on = 1;
    // The three cases share one file name. That works because each module is destroyed, and its
    // file closed, before the next case opens the name again.
    std::snprintf(s_->options.*c.name, kOptionNameSize, "%s", "total");
    Mapwrite_OpenTheNutrientFiles(*s_, err_);
    nutr_st_output& st = s_->nutrient_main->st_output;
    for (const auto& other : cases) {
      // Both loops run by reference over the same array, so equal addresses mean the same row.
      // Exactly the asked-for dataset must be open and the other two closed.
      EXPECT_EQ(static_cast<FILE*>((st.*other.dataset).fp) != nullptr, &other == &c)
          << other.header;
    }
    // A map step writes a step of the asked-for total only: an unopened dataset would complain.
    testing::internal::CaptureStdout();
    ntr_WriteNutrients(*s_);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    s_->nutrient_main.reset();
    const std::string total = program_runner::read_file("total");
    EXPECT_EQ(total.rfind(c.header, 0), 0u);
    // No species mass was set after Init, so the nodes show zero; the step itself is what counts
    // here.
    EXPECT_NE(total.find("TS    0\n3   1  0.00000   1  0.00000   "), std::string::npos) << total;
  }
}

// The channel totals open before the outlet graphs; the first that fails is recorded and ends
// the opening.
TEST_F(NutrientOutputsTest, ChannelTotalFileThatCannotBeCreatedIsRecordedWithItsRole) {
  using O = tavrinoption_values;
  const struct {
    int64_t O::*on;
    char (O::*name)[kOptionNameSize];
    const char* role;
  } cases[] = {
      {&O::total_chan_n, &O::total_chan_n_file, "output total channel nitrogen"},
      {&O::total_chan_kn, &O::total_chan_kn_file, "output total channel Kjeldahl nitrogen"},
      {&O::total_chan_p, &O::total_chan_p_file, "output total channel phosphorus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    // A separate error record and state for each case, so that a failure recorded for one total
    // cannot satisfy the checks of the next.
    err_struct err;
    S s(&rio_);
    s.nutrients = 1;
    s.nutrient_main = std::make_unique<nutr_main>(&rio_);
    // A species graph with a name that could be created is asked for too. That its handle is still
    // null at the end shows that the totals come first and that their failure stops the opening.
    s.nutrient_main->oh_output.flag[0] = 1;
    std::snprintf(s.nutrient_main->oh_output.file_name[0], kNutrientNameSize, "%s", "g");
    s.options.*c.on = 1;
    std::snprintf(s.options.*c.name, kOptionNameSize, "%s", "nodir/total");
    ntr_OpenNutrientHydOut(s, err);
    EXPECT_EQ(err.code, 4);
    EXPECT_EQ(err.stop, 1);
    EXPECT_STREQ(err.file_kind, c.role);
    EXPECT_STREQ(err.file_name, "nodir/total");
    EXPECT_EQ(static_cast<FILE*>(s.nutrient_main->oh_output.conc_files[0]), nullptr);
  }
}

TEST_F(NutrientOutputsTest, SpeciesMassFileThatCannotBeCreatedIsReportedAndEndsTheOpening) {
  nutr_oh_output& oh = s_->nutrient_main->oh_output;
  // The second species is flagged as well, so that its missing file proves the stop and not just a
  // missing request.
  for (int i : {0, 1}) {
    oh.flag[i] = 1;
    std::snprintf(oh.file_name[i], kNutrientNameSize, "%s", i == 0 ? "g" : "h");
  }
  // A folder that already has the name makes opening the file for writing fail, while g.conc next
  // to it can still be created.
  std::filesystem::create_directory("g.mass");  // the concentration file opens, the mass not
  testing::internal::CaptureStdout();
  ntr_OpenNutrientHydOut(*s_, err_);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error opening nutrient mass output file (hydrograph style )\nfor the "
                     "Nitrite (NO2-) hydrograph file. \nGiven filename: g.mass\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(err_.code, 4);
  EXPECT_EQ(err_.stop, 1);
  EXPECT_STREQ(err_.file_kind, "nutrient mass");
  EXPECT_STREQ(err_.file_name, "g.mass");
  // The failure does not close what was opened before it: the concentration stream of the first
  // species stays open and is closed at the end of the test.
  EXPECT_NE(static_cast<FILE*>(oh.conc_files[0]), nullptr);
  EXPECT_EQ(static_cast<FILE*>(oh.conc_files[1]), nullptr);  // the next species is not tried
  EXPECT_FALSE(std::filesystem::exists("h.conc"));
  oh.conc_files[0].close();
}

// The outlet graph lines of the first and the last species, each value to its own file, with
// the elapsed minutes or the long-term output time; a flag other than 1 writes nothing.
TEST_F(NutrientOutputsTest, OutletGraphsWriteEachFlaggedSpeciesConcentrationAndMass) {
  nutr_main& module = *s_->nutrient_main;
  nutr_oh_output& oh = module.oh_output;
  // Species 0 and 8 are the ends of the index range. Species 1 has flag 2, which is nonzero but
  // not 1, so a plain test for nonzero would write its lines and fail the comparison with empty
  // files.
  const struct {
    int species;
    int flag;
    double conc, mass;
  } rows[] = {{0, 1, 1.5, 2.25}, {1, 2, 3.0, 4.0}, {8, 1, 8.125, 9.5}};
  for (const auto& r : rows) {
    const auto k = static_cast<std::size_t>(r.species);
    oh.flag[r.species] = r.flag;
    module.outlet_conc[r.species] = r.conc;
    module.outlet_mass[r.species] = r.mass;
    // The files are opened by hand, for species 1 too. Its empty files thus come from the flag and
    // not from a handle that is not open.
    ASSERT_TRUE(oh.conc_files[k].open(("s" + std::to_string(r.species) + ".conc").c_str(), "w"));
    ASSERT_TRUE(oh.mass_files[k].open(("s" + std::to_string(r.species) + ".mass").c_str(), "w"));
  }
  // long_term selects the time of the line: while it is 0 the first call writes the elapsed 30
  // minutes, and after it is set to 1 the second call writes 2005.5. The elapsed minutes stay set,
  // so mixing up the two would show.
  s_->elapsed_minutes = 30.0;
  ntr_write_outlet_nutrient_graphs(*s_);
  s_->long_term = 1;
  s_->long_term_output_time = 2005.5;
  ntr_write_outlet_nutrient_graphs(*s_);
  for (const auto& r : rows) {
    // Closing flushes the lines, which the reads below depend on.
    oh.conc_files[static_cast<std::size_t>(r.species)].close();
    oh.mass_files[static_cast<std::size_t>(r.species)].close();
  }
  // The time is sixteen characters wide with eight decimals and the value twelve wide with four.
  // The input values need at most three decimals, so none of them is rounded.
  EXPECT_EQ(program_runner::read_file("s0.conc"),
            "     30.00000000      1.5000\n   2005.50000000      1.5000\n");
  EXPECT_EQ(program_runner::read_file("s0.mass"),
            "     30.00000000      2.2500\n   2005.50000000      2.2500\n");
  EXPECT_EQ(program_runner::read_file("s1.conc"), "");
  EXPECT_EQ(program_runner::read_file("s1.mass"), "");
  EXPECT_EQ(program_runner::read_file("s8.conc"),
            "     30.00000000      8.1250\n   2005.50000000      8.1250\n");
  EXPECT_EQ(program_runner::read_file("s8.mass"),
            "     30.00000000      9.5000\n   2005.50000000      9.5000\n");
}

}  // namespace
