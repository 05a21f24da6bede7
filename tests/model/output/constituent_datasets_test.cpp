// The per-contaminant datasets: which are opened, with which object ids and names, and their
// steps and end records.

#include "constituent_datasets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "link_type.h"
#include "model_state.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Expected text of a dataset file up to its first time step. ND and NC are fixed at 2, so it fits
// only the two-cell grid set up below.
std::string header(int id, const std::string& name) {
  return "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID " + std::to_string(id) + "\nND 2\nNC 2\nNAME " +
         name + "\n";
}

// A 1 x 2 grid with three constituents: two contaminants, then a nutrient species.
class ConstituentDatasetsTest : public ModelStateTest {
 protected:
  working_folder here_;
  err_struct err_;

  void SetUp() override {
    main_var_struct& s = *s_;
    s.grid_rows = 1;
    s.grid_cols = 2;
    s.cell_count = 2;
    s.map_dataset = 1;
    s.all_contam_output = 1;
    s.ov_con_trans = 1;
    // Rows, columns and cell numbers count from 1. Cell 1 is the left column and cell 2 the right,
    // which is the order the values take in the files.
    l2_alloc(1, 2, &s.mask, "mask");
    s.mask[1][1] = 1;
    s.mask[1][2] = 2;
    s.num_constituents = 3;
    s.constituent_type.add_cells(2, kContaminant);
    s.constituent_type.add_cells(1, kNutrientConstituent);
    // Storage covers all three constituents, while the file names below have rows for the two
    // contaminants only, so index 3 has values but no base name.
    s.ov_contam_conc.add_arrays(3, 0.0, 2);
    s.ov_contam_mass.add_arrays(3, 0.0, 2);
    s.num_contam = 2;
    c2_alloc(2, 300, &s.contam_output_files, "contamoutputfilenames");
    std::snprintf(s.contam_output_files[1], 300, "%s", "a");
    std::snprintf(s.contam_output_files[2], 300, "%s", "b");
  }
};

TEST_F(ConstituentDatasetsTest, EachContaminantGetsConcentrationAndMassGridsEndedOnce) {
  main_var_struct& s = *s_;
  main_write_open_constituentdatasets(s, err_);
  EXPECT_EQ(s.con_map_dataset_count, 2);
  // Set after the datasets are open: the expected 3.5, 350 and time 30 can reach the files only if
  // the step reads the state when it is written.
  s.ov_contam_conc[2][1] = 3.5;
  s.ov_contam_mass[2][2] = 350.0;
  s.elapsed_minutes = 30.0;
  write_constituent_map_steps(s);
  // The end records need the datasets still open, so this comes before the clear; the files are
  // read back only once closed.
  end_constituent_datasets(s);
  s.con_map_datasets.clear();  // closes the files
  // The object ids step by the number of constituents, nutrient species included.
  EXPECT_EQ(program_runner::read_file("a.conc"),
            header(5000, "conc_01") + "TS 1 30.000000\n1\n1\n0.000000\n0.000000\nENDDS\n");
  EXPECT_EQ(program_runner::read_file("a.mass"),
            header(5001, "mass_01") + "TS 1 30.000000\n1\n1\n0.000000\n0.000000\nENDDS\n");
  // With three constituents the second contaminant's ids are 5000 + 3 = 5003 and 5001 + 3 = 5004.
  // Comparing the whole file also catches a repeated step or a second ENDDS.
  EXPECT_EQ(program_runner::read_file("b.conc"),
            header(5003, "conc_02") + "TS 1 30.000000\n1\n1\n3.500000\n0.000000\nENDDS\n");
  EXPECT_EQ(program_runner::read_file("b.mass"),
            header(5004, "mass_02") + "TS 1 30.000000\n1\n1\n0.000000\n350.000000\nENDDS\n");
}

TEST_F(ConstituentDatasetsTest, NothingOpensWithoutAllContamOutputOrOverlandTransport) {
  main_var_struct& s = *s_;
  struct switches {
    int64_t all_contam_output, ov_con_trans;
  };
  // Each case turns off one switch and leaves the other on, so either one alone must be enough to
  // stop the opening.
  for (const switches& c : {switches{0, 1}, switches{1, 0}}) {
    s.all_contam_output = c.all_contam_output;
    s.ov_con_trans = c.ov_con_trans;
    s.chan_con_trans = 1;  // the channel datasets follow the overland count
    main_write_open_constituentdatasets(s, err_);
    EXPECT_EQ(s.con_map_dataset_count, 0);
    EXPECT_EQ(s.con_ln_dataset_count, 0);
    EXPECT_TRUE(s.con_ln_datasets.empty());
    // Ending must also cope with no dataset having been opened.
    end_constituent_datasets(s);
  }
  EXPECT_FALSE(fs::exists("a.conc"));
  EXPECT_FALSE(fs::exists("a.chan.conc"));
}

TEST_F(ConstituentDatasetsTest, ChannelDatasetsOfEachContaminantReadItsOwnRows) {
  main_var_struct& s = *s_;
  s.chan_con_trans = 1;
  s.links = 1;
  s.maxnodes = 3;
  for (long** list : {&s.nx, &s.nx1, &s.ltype, &s.lake2link}) l_alloc(list, 1, "links");
  s.nx[1] = 3;
  s.nx1[1] = 3;
  s.ltype[1] = kLinkTrapezoid;
  d2_alloc(3, 1, &s.bel, "bel");
  // Node j of the link at j + 4; constituent c holds c + j / 10 (mass: 100 times that).
  s.chan_node_conc.add_arrays(3, 0.0, 8);
  // The offset 4 equals maxnodes + 1 here, so nodes 1 to 3 sit at 5 to 7, within the size of 8.
  s.chan_node_mass.add_arrays(3, 0.0, 8);
  for (long c = 1; c <= 3; ++c) {
    for (long j = 1; j <= 3; ++j) {
      // Every constituent and node gets its own value, so a file that read the wrong row would
      // show it: constituent 2 at node 1 has concentration 2.1 and mass 210, constituent 1 has 1.1
      // and 110.
      s.chan_node_conc[c][j + 4] = c + j / 10.0;
      s.chan_node_mass[c][j + 4] = 100.0 * (c + j / 10.0);
    }
  }
  main_write_open_constituentdatasets(s, err_);
  // Stops the test on a wrong count, since the loop below indexes the datasets directly.
  ASSERT_EQ(s.con_ln_dataset_count, 2);
  for (std::size_t j = 1; j <= 2; ++j) {
    for (std::size_t e = 1; e <= 2; ++e) s.con_ln_datasets[j][e]->write_ts();
  }
  end_constituent_datasets(s);
  s.con_ln_datasets.clear();
  s.con_map_datasets.clear();
  const std::string start = "NUM_LINKS     1\nTIME_STEP     15\nNUM_TS        15\n";
  const std::string conc = program_runner::read_file("a.chan.conc");
  const std::string mass = program_runner::read_file("b.chan.mass");
  // A reverse search from position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(conc.rfind("VESKA_LINKNODE_CONCENTRATION\n" + start, 0), 0u) << conc;
  EXPECT_EQ(mass.rfind("VESKA_LINKNODE_MASS\n" + start, 0), 0u) << mass;
  EXPECT_NE(conc.find("TS    0\n3   1  1.10000   1  1.20000"), std::string::npos) << conc;
  EXPECT_NE(mass.find("TS    0\n3   1  210.00000   1  220.00000"), std::string::npos) << mass;
  EXPECT_TRUE(fs::exists("a.chan.mass"));
  EXPECT_TRUE(fs::exists("b.chan.conc"));
  EXPECT_FALSE(fs::exists(".chan.conc"));  // the nutrient species has no base name
}

}  // namespace
