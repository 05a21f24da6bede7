// Start-up of the Sacramento and conceptual groundwater models with test doubles in place of
// their parameter-file readers, and the link map of the conceptual model.

#include "lumped_models.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "model_state_test.h"
#include "scratch_folder.h"

namespace {

// Fixture for the start-up tests: it builds a small grid with numbered active cells and a one-line
// parameter file. Each test then sets its model flag and file name and calls the reader under
// test, which works on the shared state s.
class LumpedModelsTest : public ModelStateTest {
 protected:
  // A 3 x 3 grid whose active cells are (1, 1), (1, 3), (2, 2) and (3, 3).
  void SetUp() override {
    s.grid_rows = s.job.rows = 3;
    s.grid_cols = s.job.cols = 3;
    s.cell_count = 4;
    s.calibration_quiet = 1;
    l2_alloc(4, 4, &s.mask, "mask");
    l2_alloc(4, 4, &s.data, "data");
    // Active cells are numbered from 1 in row order, and con_link is indexed by these numbers; the
    // five cells left unset count as inactive.
    s.mask[1][1] = 1;
    s.mask[1][3] = 2;
    s.mask[2][2] = 3;
    s.mask[3][3] = 4;
    // The doubles only need a file that opens; its text is no valid header, which the default
    // reader's test relies on.
    std::ofstream("params.txt") << "parameters\n";
  }

  working_folder folder;
  main_var_struct& s = *s_;
  err_struct err;
};

TEST_F(LumpedModelsTest, SacramentoKeepsTheInitialContentsAndClearsTheResidual) {
  s.sacramento = 1;
  s.topo_index = 1;
  std::strcpy(s.sacramento_file, "params.txt");
  // A non-zero start value makes the clearing visible.
  s.sac_params.residual_balance = 5.0;
  bool index_ready = false;
  read_sacramento(s, err, [&](gFILE& file, main_var_struct& m, err_struct&) {
    // Recorded inside the double, because the file is closed again by the time read_sacramento
    // returns.
    index_ready = m.topo_dex != nullptr && static_cast<FILE*>(file) != nullptr;
    m.num_basins = 1;
    // Five different values, so that a store copied into the wrong initial field would show.
    m.sac_params.uztwc = 1.0;
    m.sac_params.uzfwc = 2.0;
    m.sac_params.lztwc = 3.0;
    m.sac_params.lzfpc = 4.0;
    m.sac_params.lzfsc = 5.0;
  });
  EXPECT_TRUE(index_ready) << "topo_dex exists before the reader fills it";
  EXPECT_EQ(s.sac_params.residual_balance, 0.0);
  EXPECT_EQ(s.uztwc_init, 1.0);
  EXPECT_EQ(s.uzfwc_init, 2.0);
  EXPECT_EQ(s.lztwc_init, 3.0);
  EXPECT_EQ(s.lzfpc_init, 4.0);
  EXPECT_EQ(s.lzfsc_init, 5.0);
  EXPECT_EQ(static_cast<FILE*>(s.sacramento_fp), nullptr) << "closed after reading";
}

TEST_F(LumpedModelsTest, ConceptualModelMakesUpslopeAreasBeforeItsReader) {
  s.conceptual_gw = 1;
  std::strcpy(s.conceptual_gw_file, "params.txt");
  bool area_ready = false;
  read_conceptual_gw(s, err, [&](gFILE&, main_var_struct& m, err_struct&) {
    area_ready = m.upslope_area != nullptr;
    m.num_basins = 2;
  });
  EXPECT_TRUE(area_ready);
  EXPECT_EQ(s.num_basins, 2);
}

TEST_F(LumpedModelsTest, DefaultReaderRefusesAFileWithoutItsHeader) {
  s.sacramento = 1;
  std::strcpy(s.sacramento_file, "params.txt");
  // Stays 0 if nothing is thrown, so a reader that accepts the file fails the check below as well.
  int code = 0;
  try {
    read_sacramento(s, err);
  } catch (int c) {
    code = c;
  }
  EXPECT_EQ(code, 144);
}

TEST_F(LumpedModelsTest, LinkMapGivesEachActiveCellItsLink) {
  // The 9s lie on inactive cells and must not turn up in the result. Row 1 gives cell 1 link 0 and
  // cell 2 link 4, row 2 gives cell 3 link 4, row 3 gives cell 4 link 7.
  std::ofstream("links.asc") << "north: 30\nsouth: 0\neast: 30\nwest: 0\nrows: 3\ncols: 3\n"
                                "0 9 4\n9 4 9\n9 9 7\n";
  std::strcpy(s.links_file, "links.asc");
  s.chan_explicit = 1;
  s.sacramento = 1;
  read_old_streams(s, err);
  EXPECT_EQ(s.con_link, nullptr) << "the Sacramento model reads no link map";

  // The sacramento flag is still set here, so the conceptual flag alone brings the map in.
  s.conceptual_gw = 1;
  testing::internal::CaptureStdout();
  read_old_streams(s, err);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(s.con_link, nullptr);
  const long expected[] = {0, 0, 4, 4, 7};
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.con_link[i], expected[i]) << i;
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.con_node[i], 0);
  // Cell 1 has link 0 and is therefore not listed.
  EXPECT_EQ(out,
            "reading link map from file: links.asc\n"
            "2  conlink  4 \n3  conlink  4 \n4  conlink  7 \n");

  // Link 1 is a link like any other and is listed.
  std::ofstream("links.asc") << "north: 30\nsouth: 0\neast: 30\nwest: 0\nrows: 3\ncols: 3\n"
                                "1 9 0\n9 0 9\n9 9 2\n";
  // Releases the first map's arrays before the second call makes them again.
  l_free(&s.con_link);
  l_free(&s.con_node);
  testing::internal::CaptureStdout();
  read_old_streams(s, err);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "reading link map from file: links.asc\n1  conlink  1 \n4  conlink  2 \n");
  EXPECT_EQ(s.con_link[1], 1);
}

}  // namespace
