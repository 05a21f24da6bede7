// The network file and grid-pipe file reader on small files: computational nodes, pipe
// refusals, card ranges and the grid-pipe shares.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "model_state.h"
#include "model_state_test.h"
#include "pipe_network_startup.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "superlink_network.h"

namespace {

// A test calls read() with card text and then inspects the model record in s_, the captured stdout
// in out and the refusal text in err.
class SuperlinkReaderTest : public ModelStateTest {
 protected:
  void SetUp() override { fresh(); }

  // A new model-state record on a 2 x 3 grid whose last cell lies outside the watershed.
  main_var_struct& fresh() {
    // Replacing s_ destroys the previous record together with its arrays. A reference taken before
    // fresh() is then dangling, so tests that loop over cases call it first and use the reference
    // it returns.
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& s = *s_;
    s.job.rows = 2;
    s.job.cols = 3;
    l2_alloc(3, 4, &s.mask, "mask");
    long k = 0;
    for (long r = 1; r <= 2; ++r) {
      for (long c = 1; c <= 3; ++c) s.mask[r][c] = ++k;
    }
    s.mask[2][3] = 0;
    // err belongs to the fixture and outlives the record, so text from an earlier case would
    // otherwise remain in front of the next one.
    err.message.str("");
    return s;
  }

  // Reads `text` as the network file (and `gpi` as the grid-pipe file when given); returns the
  // thrown code or the reader's result.
  long read(const std::string& text, long c_opt = 0, const std::string& gpi = "",
            bool drains = false) {
    std::ofstream(folder.file("net.txt")) << text;
    gFILE network;
    gFILE grid_pipe;
    network.open(folder.file("net.txt").c_str(), "r");
    // With an empty gpi the handle is passed on unopened, which is how a project without a
    // grid-pipe file is presented to the reader.
    if (!gpi.empty()) {
      std::ofstream(folder.file("net.gpi")) << gpi;
      grid_pipe.open(folder.file("net.gpi").c_str(), "r");
    }
    main_var_struct& s = *s_;
    // Messages quote these names, so the expected texts can say net.txt without the scratch
    // folder's path.
    std::snprintf(s.storm_sewer_file, sizeof s.storm_sewer_file, "net.txt");
    std::snprintf(s.storm_drain_file, sizeof s.storm_drain_file, "net.txt");
    testing::internal::CaptureStdout();
    long result = 0;
    // The catch sits inside the capture, so stdout is restored after a refusal too and the next
    // read can start a capture. The drain branch dereferences s.drain, which the test must have
    // created, and does not use c_opt.
    try {
      result =
          drains
              ? pipes.read_drains(network, grid_pipe, drain_fields(s, *s.drain), &err, &rio_)
              : pipes.read_superlink(network, grid_pipe, superlink_fields(s), c_opt, &err, &rio_);
    } catch (int code) {
      result = code;
    }
    out = testing::internal::GetCapturedStdout();
    return result;
  }

  // Collects dxc, indexed by pipe and then link, over the superlink_cnodes pipes of the link. That
  // number counts pipes, so the link has one node more.
  std::vector<double> computational_lengths(long link) const {
    const main_var_struct& s = *s_;
    std::vector<double> lengths;
    for (long k = 1; k <= s.superlink_cnodes[link]; ++k) lengths.push_back(s.dxc[k][link]);
    return lengths;
  }

  scratch_folder folder;
  err_struct err;
  superlinks pipes;
  std::string out;
};

// Two superjunctions joined by one superlink of the given pipe lengths (straight invert).
std::string chain(const std::vector<double>& lengths,
                  const std::string& pipe_tail = "0.0 0.0 0.0") {
  // Type 888 on superjunction 2 makes it a boundary: the reader sets bound[2] to 1 and leaves
  // bound[1] at 0.
  std::string t = "CONNECT 1 1 2\nSJUNC 1 101 100 1.0 10 1 1 0 0\nSJUNC 2 100 99 1.0 888 1 2 0 0\n";
  t += "SLINK 1 " + std::to_string(lengths.size()) + "\n";
  // One node more than pipes. Ground and bottom drop by 1 per node, from 100 and 99 at node 1, and
  // the inlet type equals the node number, so a node can still be recognised after refinement has
  // renumbered it.
  for (std::size_t k = 1; k <= lengths.size() + 1; ++k) {
    t += "NODE " + std::to_string(k) + " " + std::to_string(101.0 - k) + " " +
         std::to_string(100.0 - k) + " 0.5 " + std::to_string(k) + " 1 1 0 0\n";
  }
  for (std::size_t k = 1; k <= lengths.size(); ++k) {
    // The diameter 0.1 * k marks each pipe in the same way. pipe_tail holds the conductivity, the
    // drain spacing and the multiplier; zero conductivity means not leaky.
    t += "PIPE " + std::to_string(k) + " 1 " + std::to_string(0.1 * k) + " 0.0 0.01 0.013 " +
         std::to_string(lengths[k - 1]) + " " + pipe_tail + "\n";
  }
  return t;
}

TEST_F(SuperlinkReaderTest, NodeRefinementOfASinglePipeKeepsItsLengthAndEndPipes) {
  // A single pipe becomes two end pipes and four equal inner ones. With s a quarter of the length,
  // the end length is 10 for s above 100, 2 above 50 and 1 otherwise. For 500, s is 125 and (500 -
  // 20) / 4 gives 120. A pipe shorter than six end lengths is cut into four equal parts, so 5
  // gives 1.25.
  const struct {
    double length;
    std::vector<double> pieces;
  } cases[] = {
      {500.0, {10, 120, 120, 120, 120, 10}},
      {20.0, {1, 4.5, 4.5, 4.5, 4.5, 1}},
      {400.0, {2, 99, 99, 99, 99, 2}},  // s of exactly 100 keeps the end length 2
      {300.0, {2, 74, 74, 74, 74, 2}},
      {200.0, {1, 49.5, 49.5, 49.5, 49.5, 1}},  // s of exactly 50 keeps 1
      {6.0, {1, 1, 1, 1, 1, 1}},                // exactly six end lengths: six pipes
      {5.0, {1.25, 1.25, 1.25, 1.25}},
  };
  for (const auto& c : cases) {
    main_var_struct& s = fresh();
    ASSERT_EQ(0, read(chain({c.length}), 1)) << out;
    EXPECT_EQ(computational_lengths(1), c.pieces) << c.length;
    const long m = static_cast<long>(c.pieces.size());
    EXPECT_EQ(s.otc_node[2][1], m + 1);
    // The last node takes node 2 of the file; interior nodes lie on the straight line.
    EXPECT_EQ(s.inlet_type[m + 1][1], 2);
    // The bottom falls from 99 to 98 along the pipe. For a length of 500 the first added node lies
    // 10 along it, at 99 - 10 / 500 = 98.98.
    EXPECT_DOUBLE_EQ(s.slink_node_Zinv[2][1], 99.0 - c.pieces[0] / c.length);
    // Measured back from the far end, where the ground is 99; the 500 case gives 99 + 10 / 500 =
    // 99.02.
    EXPECT_DOUBLE_EQ(s.node_ground_elev[m][1], 99.0 + c.pieces[m - 1] / c.length);
    EXPECT_EQ(s.inlet_type[2][1], 0);
    EXPECT_EQ(s.As[2][1], 0.0);
    EXPECT_EQ(s.As[m + 1][1], 0.5);
  }
}

TEST_F(SuperlinkReaderTest, NodeRefinementOfAChainAddsEndNodesAndMapsTheFileNumbers) {
  main_var_struct& s = *s_;
  // The total length is 250 and 5 % of it is 12.5, capped at 10. Both 100 m pipes therefore give
  // up a 10 m end and keep 90, while the middle pipe stays whole.
  ASSERT_EQ(0, read(chain({100, 50, 100}), 1)) << out;
  EXPECT_EQ(computational_lengths(1), (std::vector<double>{10, 90, 50, 90, 10}));
  EXPECT_EQ(s.superlink_cnodes[1], 5);
  // nnodes still counts the three pipes of the file, while superlink_cnodes counts the five
  // computational ones. otc_node and otc_pipe lead from file numbers to computational numbers.
  EXPECT_EQ(s.nnodes[1], 3);
  const long otc_node[] = {1, 3, 4, 6};
  const long otc_pipe[] = {1, 3, 4};
  for (long k = 1; k <= 4; ++k) EXPECT_EQ(s.otc_node[k][1], otc_node[k - 1]) << k;
  for (long k = 1; k <= 3; ++k) EXPECT_EQ(s.otc_pipe[k][1], otc_pipe[k - 1]) << k;
  // Diameters of the file are 0.1, 0.2, 0.3: pipes 1-2, 3 and 4-5 carry them.
  const double diameters[] = {0.1, 0.1, 0.2, 0.3, 0.3};
  for (long k = 1; k <= 5; ++k) EXPECT_NEAR(s.diameter[k][1], diameters[k - 1], 1e-12) << k;
  // Node 4 of the file (its outlet) is node 6 now; the added nodes carry no inlet.
  EXPECT_EQ(s.inlet_type[6][1], 4);
  EXPECT_EQ(s.inlet_type[2][1], 0);
  EXPECT_EQ(s.inlet_type[5][1], 0);
  EXPECT_EQ(s.As[5][1], 0.0);
  // The added nodes lie on their pipe's straight line, 10 m from the ends.
  EXPECT_DOUBLE_EQ(s.node_ground_elev[2][1], 99.9);
  EXPECT_DOUBLE_EQ(s.slink_node_Zinv[2][1], 98.9);
  EXPECT_DOUBLE_EQ(s.node_ground_elev[5][1], 97.1);
  EXPECT_DOUBLE_EQ(s.slink_node_Zinv[5][1], 96.1);
  EXPECT_DOUBLE_EQ(s.slink_node_Zinv[6][1], 96.0);
  // The text is printed although the read returns 0, so it does not stop the run.
  EXPECT_NE(out.find("Your first node in Superlink 1 is greater than 10.000000 from the SuperNode"),
            std::string::npos);
}

TEST_F(SuperlinkReaderTest, EndNodesOfAChainComeFromItsEndLengthAndItsEndPipes) {
  // The end length e is the smallest of 5 % of the total, 10, the first pipe and the last pipe. An
  // end pipe is split only when it is longer than 2 e.
  const struct {
    std::vector<double> pipes;
    std::vector<double> pieces;
  } cases[] = {
      // 5 % of 305 m is capped at 10, then at the first pipe's 5: only the last end splits.
      {{5, 200, 100}, {5, 200, 95, 5}},
      // 5 % of 153 m is 7.65, capped at the last pipe's 3: only the first end splits.
      {{100, 50, 3}, {3, 97, 50, 3}},
      // e is 10: a first pipe of exactly 2 e keeps its end, the last one of 50 m splits.
      {{20, 130, 50}, {20, 130, 40, 10}},
  };
  for (const auto& c : cases) {
    fresh();
    ASSERT_EQ(0, read(chain(c.pipes), 1)) << out;
    EXPECT_EQ(computational_lengths(1), c.pieces) << c.pipes[0];
  }
}

TEST_F(SuperlinkReaderTest, BottomsAboveTheGroundWarnAndEqualLevelsDoNot) {
  const std::string text =
      "CONNECT 1 1 2\nSJUNC 1 100 100 1 10 1 1 0 0\nSJUNC 2 100 100.5 1 888 1 2 0 0\n"
      "SLINK 1 1\nNODE 1 100 100 0 0 1 1 0 0\nNODE 2 99 99.5 0 0 1 2 0 0\n"
      "PIPE 1 1 0.3 0 0.01 0.013 5 0 0 0\n";
  ASSERT_EQ(0, read(text)) << out;
  // Comparing the whole output also shows that superjunction 1 and node 1, whose ground equals
  // their bottom at 100, print nothing.
  EXPECT_EQ(out,
            "WARNING: ground elevation less than node bottom. superjunction 2\n"
            "WARNING: ground elevation less than node bottom. superlink 1, node 2\n");
}

TEST_F(SuperlinkReaderTest, WithoutRefinementComputationalPipesAreThePipesRead) {
  main_var_struct& s = *s_;
  ASSERT_EQ(0, read(chain({100, 50, 100}))) << out;
  EXPECT_EQ(computational_lengths(1), (std::vector<double>{100, 50, 100}));
  EXPECT_EQ(s.num_superjunctions, 2);
  EXPECT_EQ(s.num_superlinks, 1);
  EXPECT_EQ(s.slink_dim, 6);  // max(1, 2, 3) + 3
  EXPECT_EQ(s.bound[2], 1);
  EXPECT_EQ(s.bound[1], 0);
  EXPECT_EQ(s.superlink_leaky, 0);
}

TEST_F(SuperlinkReaderTest, InvalidPipesStopTheReadWithTheirMessage) {
  // Each card has one bad entry: type 4, roughness 0, conductivity 0.5 with spacing 0, or length
  // 0. The detail goes to stdout, while err gets one general sentence that is the same for all
  // four.
  const struct {
    std::string pipe;
    std::string message;
  } cases[] = {
      {"PIPE 1 4 0.3 0.0 0.01 0.013 10.0 0.0 0.0 0.0",
       "Error: pipe cross-section type not valid: node 1 link 1.\n"},
      {"PIPE 1 1 0.3 0.0 0.01 0.0 10.0 0.0 0.0 0.0",
       "Error: pipe roughness value not valid: node 1 link 1.\n"},
      {"PIPE 1 1 0.3 0.0 0.01 0.013 10.0 0.5 0.0 0.0",
       "Error: drain spacing cannot be zero if pipe conductivity greater than zero: node 1 link "
       "1.\n"},
      {"PIPE 1 1 0.3 0.0 0.01 0.013 0.0 0.0 0.0 0.0",
       "Error: pipe length is zero or negative: node 1 link 1.\n"},
  };
  for (const auto& c : cases) {
    fresh();
    const std::string text =
        "CONNECT 1 1 2\nSJUNC 1 1 0 1 10 1 1 0 0\nSJUNC 2 1 0 1 888 1 2 0 0\n"
        "SLINK 1 1\nNODE 1 1 0 0 0 1 1 0 0\nNODE 2 1 0 0 0 1 2 0 0\n" +
        c.pipe + "\n";
    EXPECT_EQ(400, read(text)) << c.pipe;
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(err.message.str(),
              "Reading of the pipe network file net.txt stopped at an invalid pipe.\n");
  }
}

TEST_F(SuperlinkReaderTest, NegativeSlopeWarnsAndKeepsThePipe) {
  main_var_struct& s = *s_;
  std::string text = chain({10});
  // The 11 is the length of the searched text. If chain() wrote slope and roughness differently,
  // find would return npos and replace would throw std::out_of_range.
  text.replace(text.find(" 0.01 0.013"), 11, " -0.01 0.013");
  ASSERT_EQ(0, read(text)) << out;
  EXPECT_EQ(out, "Warning: pipe slope is negative: node 1 link 1\n");
  EXPECT_DOUBLE_EQ(s.S0[1][1], -0.01);
}

TEST_F(SuperlinkReaderTest, CardNumbersOutsideTheCountsAreRefused) {
  // The limits come from the file itself. One CONNECT card allows only number 1, and SLINK 1 1
  // declares one pipe, hence pipe 1 and nodes 1 and 2. A PIPE card without a number counts as 0
  // and is refused too.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"CONNECT 2 1 2\nSJUNC 1 1 0 1 10 1 1 0 0\n", "card CONNECT number 2"},
      {"CONNECT 1 1 3\nSJUNC 1 1 0 1 10 1 1 0 0\nSJUNC 2 1 0 1 10 1 1 0 0\n",
       "card CONNECT junction number 3"},
      {"SJUNC 0 1 0 1 10 1 1 0 0\n", "card SJUNC number 0"},
      {"CONNECT 1 1 1\nSJUNC 1 1 0 1 10 1 1 0 0\nSLINK 1 1\nNODE 3 1 0 0 0 1 1 0 0\n",
       "card NODE number 3"},
      {"CONNECT 1 1 1\nSJUNC 1 1 0 1 10 1 1 0 0\nSLINK 1 1\nPIPE 2 1 0.3 0 0 0.013 1 0 0 0\n",
       "card PIPE number 2"},
      {"CONNECT 1 1 1\nSJUNC 1 1 0 1 10 1 1 0 0\nSLINK 1 1\nPIPE\n", "card PIPE number 0"},
  };
  for (const auto& c : cases) {
    fresh();
    EXPECT_EQ(400, read(c.text)) << c.text;
    EXPECT_NE(err.message.str().find("Error: " + c.message + " in the pipe network file net.txt"),
              std::string::npos)
        << err.message.str();
  }
}

TEST_F(SuperlinkReaderTest, ACardInsideASuperlinkBlockEndsItAndIsDropped) {
  main_var_struct& s = *s_;
  // The CONNECT card of link 2 stands before link 1's last PIPE card.
  const std::string text =
      "CONNECT 1 1 2\nSJUNC 1 1 0 1 10 1 1 0 0\nSJUNC 2 1 0 1 888 1 2 0 0\n"
      "SLINK 1 2\nPIPE 1 1 0.3 0 0.01 0.013 5 0 0 0\nCONNECT 2 2 1\n"
      "PIPE 2 1 0.3 0 0.01 0.013 5 0 0 0\n";
  // Two CONNECT cards are counted, but the second is never stored.
  ASSERT_EQ(0, read(text)) << out;
  // The count includes the dropped card, so superlink 2 exists with upstream junction 0. PIPE 2
  // comes after the block has ended and is not stored either, which leaves its length at 0.
  EXPECT_EQ(s.num_superlinks, 2);
  EXPECT_EQ(s.us_sjunc[2], 0);
  EXPECT_DOUBLE_EQ(s.dx[2][1], 0.0);
}

TEST_F(SuperlinkReaderTest, LeakyPipesNeedTheGridPipeFile) {
  // Conductivity 0.5 with spacing 10 makes the pipe leaky, and no gpi text is given, so the read
  // ends with code 4.
  EXPECT_EQ(4, read(chain({10}, "0.5 10.0 0.0"))) << out;
  EXPECT_EQ(err.message.str(),
            "\n Since you have leaky pipes you must include the GRID_PIPE card and grid pipe input "
            "file in your project file");
  EXPECT_STREQ(err.file_kind, "tile drain grid pipe");
}

TEST_F(SuperlinkReaderTest, GridPipeFileListsTheSharesOfEachPipeCell) {
  main_var_struct& s = *s_;
  // Blanks before the header word are passed over.
  const std::string gpi =
      " \tGRIDPIPEFILE\nPIPECELLS 3\nCELLIJ 1 2\nNUMPIPES 2\nSPIPE 1 1 0.25\nSPIPE 1 2 0.75\n"
      "CELLIJ 2 1\nNUMPIPES 1\nSPIPE 1 2 0.5\nCELLIJ 2 2\nNUMPIPES 1\nSPIPE 0 0 0.00005\n";
  // Two pipes are needed because the SPIPE cards name pipe 2 of superlink 1.
  ASSERT_EQ(0, read(chain({10, 10}, "0.5 10.0 0.0"), 0, gpi)) << out;
  EXPECT_EQ(out, "Finished reading gridpipe file.\n");
  EXPECT_EQ(s.superlink_leaky, 1);
  EXPECT_EQ(s.npipecells, 3);
  // The largest NUMPIPES of any cell. The gpi tables are indexed by cell in file order, then by
  // share within the cell.
  EXPECT_EQ(s.maxnumpipes, 2);
  EXPECT_EQ(s.gpi_ncellsingrid[1], 2);
  EXPECT_EQ(s.gpi_ncellsingrid[2], 1);
  // The grid number is taken from the mask: row 1 column 2 is cell 2, and row 2 column 1 is cell
  // 4.
  EXPECT_EQ(s.gpi_gnum[1][2], 2);
  EXPECT_EQ(s.gpi_gnum[2][1], 4);
  EXPECT_EQ(s.gpi_node[1][2], 2);
  EXPECT_DOUBLE_EQ(s.gpi_pct[1][2], 0.75);
  // Superlink 0, node 0 and a tiny share are kept as they stand.
  EXPECT_EQ(s.gpi_link[3][1], 0);
  EXPECT_EQ(s.gpi_node[3][1], 0);
  EXPECT_EQ(s.gpi_gnum[3][1], 5);
  EXPECT_DOUBLE_EQ(s.gpi_pct[3][1], 0.00005);
}

TEST_F(SuperlinkReaderTest, GridPipeFileErrors) {
  // A wrong header word only prints a message and the read still returns 0. A missing or zero
  // PIPECELLS returns -9, and numbers out of range give 400. The network has one superlink with
  // one pipe, so 0 and 1 are the accepted numbers on an SPIPE card.
  const struct {
    std::string gpi;
    long result;
    std::string text;  // stdout, or the error text for a refusal
  } cases[] = {
      {"PIPES\n", 0, "The gridpipe file format is invalid\nFinished reading gridpipe file.\n"},
      {"GRIDPIPEFILE\nCELLIJ 1 1\n", -9,
       "The second card in the grid-pipe file must be PIPECELLS\nFile format error, program "
       "terminating.\n"},
      {"GRIDPIPEFILE\nPIPECELLS 0\n", -9,
       "The number of PIPECELLS in the gridpipe (.gpi) file\nmust be greater than 0.  File "
       "format error, program terminating\n"},
      {"GRIDPIPEFILE\nPIPECELLS 1\nCELLIJ 1 1\nNUMPIPES 1\nSPIPE 1 1 1\nCELLIJ 1 2\nNUMPIPES 1\n",
       400,
       "Error: card NUMPIPES number 2 in the pipe network file net.txt lies outside 1 to 1.\n"},
      {"GRIDPIPEFILE\nPIPECELLS 1\nCELLIJ 2 3\nNUMPIPES 1\nSPIPE 1 1 1\n", 400,
       "Error: card CELLIJ row 2 column 3 in the pipe network file net.txt lies outside the "
       "watershed.\n"},
      // The exchange would index the pipe tables of a superlink or a pipe the network lacks.
      {"GRIDPIPEFILE\nPIPECELLS 1\nCELLIJ 1 1\nNUMPIPES 1\nSPIPE 2 1 1\n", 400,
       "Error: card SPIPE superlink number 2 in the pipe network file net.txt lies outside 0 to "
       "1.\n"},
      {"GRIDPIPEFILE\nPIPECELLS 1\nCELLIJ 1 1\nNUMPIPES 1\nSPIPE 1 2 1\n", 400,
       "Error: card SPIPE node number 2 in the pipe network file net.txt lies outside 0 to 1.\n"},
      {"GRIDPIPEFILE\nPIPECELLS 1\nCELLIJ 1 1\nNUMPIPES 1\nSPIPE 1 -1 1\n", 400,
       "Error: card SPIPE node number -1 in the pipe network file net.txt lies outside 0 to "
       "1.\n"},
  };
  for (const auto& c : cases) {
    fresh();
    EXPECT_EQ(c.result, read(chain({10}, "0.5 10.0 0.0"), 0, c.gpi)) << c.gpi;
    // A refusal with 400 leaves its text in err; the other outcomes print theirs to stdout.
    EXPECT_EQ(c.result == 400 ? err.message.str() : out, c.text) << c.gpi;
  }
}

TEST_F(SuperlinkReaderTest, DrainFileFillsTheDrainRecordWithItsMultiplier) {
  main_var_struct& s = *s_;
  // Must exist before read(), which passes *s.drain to the drain reader.
  s.drain = std::make_unique<drain_var_struct>();
  const std::string text =
      "CONNECT 1 1 2\nSJUNC 1 99.7 98.7 1.0 10 1 2 0.0 0.0\nSJUNC 2 99.6 98.5 1.0 888 1 3 0 0\n"
      "SLINK 1 1\nNODE 1 99.7 98.7 0.0 0 1 2 0.0 0.0\nNODE 2 99.6 98.6 0.0 0 1 3 0.0 0.0\n"
      "PIPE 1 1 0.3 0.0 0.01 0.013 10.0 0.0 0.0 2.5\n";
  ASSERT_EQ(0, read(text, 0, "", true)) << out;
  const drain_var_struct& d = *s.drain;
  EXPECT_EQ(d.num_junctions, 2);
  EXPECT_EQ(d.num_links, 1);
  EXPECT_EQ(d.array_dim, 3);  // max(1, 2, 1) + 1
  EXPECT_EQ(d.ds_junc[1], 2);
  // Row 0 of inlet_type holds the types of the superjunctions, here that of junction 2.
  EXPECT_EQ(d.inlet_type[0][2], 888);
  EXPECT_EQ(d.junct_j[2], 3);
  // The last number of the PIPE card.
  EXPECT_DOUBLE_EQ(d.multiplier[1][1], 2.5);
  EXPECT_DOUBLE_EQ(d.slink_node_Zinv[2][1], 98.6);
  EXPECT_EQ(s.num_superjunctions, 0);  // the superlink labels stay untouched
}

}  // namespace
