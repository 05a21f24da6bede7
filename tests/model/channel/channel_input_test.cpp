/*
 * Feeds channel files, and sometimes a grid-stream file, to the channel reader and checks the
 * model state, the printed summary and the error texts that result. Small builders compose a valid
 * text, which a test then alters by replacing the first match of a card. read() leaves its results
 * in mv and result and returns the printed output, while failure() returns the error text of a
 * file that must be refused. Expected numbers follow from simple trapezoid and V sections, so they
 * can be worked out by hand. State stays in a channel_reading between calls, so further files in
 * one test mostly get an object of their own.
 */
#include "channel_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "allocators.h"
#include "c_format.h"
#include "channel_reading.h"
#include "err_struct.h"
#include "g_file.h"
#include "link_type.h"
#include "model_state.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// The valley's channel: one trapezoid link of 7 end nodes, beds 99.05 - 0.1 (j - 1).
std::string valley_channel(const std::string& header = "VESKA_CHAN", long links = 1,
                           const std::string& n = "0.04", long nodes = 7) {
  // MANNINGS_N is kept as text so that a test can pass "0". The one XSEC, at node 1, serves the
  // whole link.
  std::string text = header + "\nALPHA 1\nBETA 1\nTHETA 1\nLINKS " + std::to_string(links) +
                     "\nMAXNODES 7\nCONNECT 1 0 0\nLINK 1\nDX 10\nNODES " + std::to_string(nodes) +
                     "\nTRAPEZOID\nMANNINGS_N " + n +
                     "\nNODE 1\nELEV 99.05\nXSEC\nBOTTOM_WIDTH 1\nSIDE_SLOPE 1\nBANKFULL_DEPTH 1\n";
  // Seven NODE cards are written whatever `nodes` says, so with NODES 2 the file still names nodes
  // 3 to 7. The reader accepts them because it checks a NODE card against MAXNODES.
  for (int j = 2; j <= 7; ++j) {
    text += c_format<long, double>("NODE %ld\nELEV %.2f\n", j, 99.05 - 0.1 * (j - 1));
  }
  return text;
}

// The complete summary for a network of trapezoid links without upstream links or special
// attributes. It is compared as a whole, so a change of spacing or wording in the printed text
// shows up here.
std::string summary_with_trapezoids(long count) {
  return c_format<long>(
      "\n\nChannel input data:\n"
      "  max. number of u.s. dependencies:      0\n"
      "  number of trapezoidal links:           %ld\n"
      "    num w/ subsurface attribute:           0\n"
      "    num w/ erodible attribute:             0\n"
      "  number of breakpoint links:            0\n"
      "    num w/ subsurface attribute:           0\n"
      "    num w/ erodible attribute:             0\n"
      "    max number of xsec in any bp link:     0\n"
      "    max number of xsec pairs:              0\n"
      "  number of lake links:                  0\n"
      "  number of hydraulic structure links:   0\n"
      "    total no. of hydr. structure elements: 0\n"
      "  number of groundwater links:           0\n",
      count);
}

// The fixture is itself a channel_reading, so tests use read(), failure(), mv, options and result
// directly. The test framework builds a new fixture for each test, so no channel carries over from
// one test to the next.
class ChannelInputTest : public testing::Test, public channel_reading {};

TEST_F(ChannelInputTest, ValleyLinkGivesSummaryAndAveragedComputationalBeds) {
  EXPECT_EQ(read(valley_channel()), summary_with_trapezoids(1));
  EXPECT_EQ(mv.links, 1);
  // NODES counts end nodes, and computational nodes lie between neighbouring ones, so 7 end nodes
  // give 6. nx holds the computational count and nx1 the end nodes.
  EXPECT_EQ(mv.nx[1], 6);
  EXPECT_EQ(mv.nx1[1], 7);
  // strick is the reciprocal of Manning's n: 1 / 0.04 = 25.
  EXPECT_DOUBLE_EQ(mv.strick[1], 25.0);
  EXPECT_EQ(mv.dslink[1], 0);
  for (long i = 1; i <= 6; ++i) {
    // The first bed is the mean of the first two end nodes, (99.05 + 98.95) / 2 = 99.0. The
    // starting water elevation yp equals the bed and the flow qp is zero, so the channel begins
    // dry.
    EXPECT_NEAR(mv.bel[i][1], 99.0 - 0.1 * (i - 1), 1e-12);
    EXPECT_EQ(mv.yp[i][1], mv.bel[i][1]);
    EXPECT_EQ(mv.qp[i][1], 0.0);
    // One section for the whole link, from its last XSEC node.
    EXPECT_EQ(mv.bottom[i][1], 1.0);
    EXPECT_EQ(mv.sslope[i][1], 1.0);
    EXPECT_EQ(mv.bankfull_dep[i][1], 1.0);
  }
}

TEST_F(ChannelInputTest, GridStreamFileGivesOnePairPerCell) {
  std::string gst = "GRIDSTREAMFILE\nSTREAMCELLS 6\n";
  for (int r = 1; r <= 6; ++r) {
    gst += c_format<long, long>("CELLIJ %ld 2\nNUMNODES 1\nLINKNODE 1 %ld 1.0\n", r, r);
  }
  const std::string out = read(valley_channel(), gst);
  EXPECT_NE(out.find("Finished reading non-orthogonal channel information from gst file.\n"),
            std::string::npos);
  EXPECT_EQ(mv.n_stream_cells, 6);
  for (long k = 1; k <= 6; ++k) {
    EXPECT_EQ(mv.gst_ncellsingrid[k], 1);
    EXPECT_EQ(mv.gst_node[k][1], k);
    // gst_gnum holds the cell number that mask gives for row k, column 2, not the row and column
    // from the CELLIJ card.
    EXPECT_EQ(mv.gst_gnum[k][1], mv.mask[k][2]);
    EXPECT_EQ(mv.gst_pct[k][1], 1.0);
  }
  // A wrong first word (the comparison is case-sensitive) leaves the file unread; blanks
  // before the right one do not.
  for (const char* header : {"STREAMS", "gridstreamfile", " \tGRIDSTREAMFILE"}) {
    channel_reading other;
    other.read(valley_channel(), std::string(header) + "\nSTREAMCELLS 1\nCELLIJ 1 2\nNUMNODES 1\n");
    EXPECT_EQ(other.mv.n_stream_cells, header[0] == ' ' ? 1 : 0) << header;
  }
  // A node outside the link is refused.
  channel_reading bad;
  // Node 7 exists as an end node of the link, but LINKNODE refers to computational nodes, which
  // stop at 6.
  EXPECT_NE(bad.failure(valley_channel(),
                        "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 2\nNUMNODES 1\nLINKNODE 1 7 1\n")
                .find("card LINKNODE: node 7 lies outside nodes 1 to 6 of link 1"),
            std::string::npos);
}

// Two trapezoid links of 4 end nodes, link 1 into link 2; the grid-stream file puts node n of
// link k in cell (k, n).
const char* const kTwoLinks =
    "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 4\n"
    "CONNECT 1 2 0\nCONNECT 2 0 1 1\n"
    "LINK 1\nDX 10\nNODES 4\nTRAPEZOID\nMANNINGS_N 0.035\n"
    "NODE 1\nELEV 100.0\nXSEC\nBOTTOM_WIDTH 2\nSIDE_SLOPE 1\nBANKFULL_DEPTH 1\n"
    "NODE 2\nELEV 99.99\nNODE 3\nELEV 99.98\nNODE 4\nELEV 99.97\n"
    "LINK 2\nDX 20\nNODES 4\nTRAPEZOID\nMANNINGS_N 0.03\n"
    "NODE 1\nELEV 99.97\nXSEC\nBOTTOM_WIDTH 3\nSIDE_SLOPE 2\nBANKFULL_DEPTH 1.5\n"
    "NODE 2\nELEV 99.95\nNODE 3\nELEV 99.93\nNODE 4\nELEV 99.91\n";

// Passing 2 puts link 2 in grid row 2, as the channel expects; passing 7 puts it below the grid.
// The loop stops at node 3 because 4 end nodes give 3 computational nodes, so cells 1 to 3 belong
// to link 1 and cells 4 to 6 to link 2.
std::string two_link_grid_stream(long row_of_link2) {
  std::string text = "GRIDSTREAMFILE\nSTREAMCELLS 6\n";
  for (long link = 1; link <= 2; ++link) {
    for (long n = 1; n <= 3; ++n) {
      text += c_format<long, long>("CELLIJ %ld %ld\nNUMNODES 1\n", link == 1 ? 1 : row_of_link2, n);
      text += c_format<long, long>("LINKNODE %ld %ld 1.0\n", link, n);
    }
  }
  return text;
}

// Link 1 gives its own river bed; link 2 takes the project's K_RIVER and M_RIVER.
TEST_F(ChannelInputTest, LinksWithoutTheirOwnBedTakeTheProjectsRiverBed) {
  std::string channel = kTwoLinks;
  // find() stops at the first TRAPEZOID, which is link 1's type card; link 2 keeps its plain type
  // and gives no bed cards.
  channel.replace(channel.find("TRAPEZOID"), 9,
                  "TRAPEZOID_SUBSURFACE\nGW_BED_CONDUCTIVITY 0.7\nGW_BED_THICKNESS 0.3");
  mv.k_river = 0.25;
  mv.m_river = 2.0;
  // The options are derived from mv, so the river bed values have to be in mv before this call,
  // and the options in place before read().
  options = run_chan_input_options(mv);
  read(channel);
  ASSERT_NE(mv.Krb, nullptr);
  ASSERT_NE(mv.Mrb, nullptr);
  for (long i = 1; i <= 4; ++i) {
    EXPECT_EQ(mv.Krb[i][1], 0.7);
    EXPECT_EQ(mv.Mrb[i][1], 0.3);
    EXPECT_EQ(mv.Krb[i][2], 0.25);
    EXPECT_EQ(mv.Mrb[i][2], 2.0);
  }
}

TEST_F(ChannelInputTest, TwoLinksJoinAndEveryNodeFindsItsCell) {
  read(kTwoLinks, two_link_grid_stream(2));
  EXPECT_EQ(result.alpha, 1.0);
  ASSERT_EQ(mv.links, 2);
  EXPECT_EQ(mv.maxnodes, 4);
  // CONNECT gives the link, its downstream link, the number of upstream links and then their
  // names. "CONNECT 1 2 0" sends link 1 into link 2 with nothing above it; "CONNECT 2 0 1 1" makes
  // link 2 the outlet, with one upstream link, number 1.
  EXPECT_EQ(mv.dslink[1], 2);
  EXPECT_EQ(mv.dslink[2], 0);
  EXPECT_EQ(mv.ndep[1], 0);
  EXPECT_EQ(mv.ndep[2], 1);
  EXPECT_EQ(mv.uslinks[2][1], 1);
  struct link_row {
    double dx, strick, first_bel, b, z, bankfull;
  };
  // The empty first entry keeps the index equal to the link number. The first beds are means of
  // two end nodes: (100.0 + 99.99) / 2 = 99.995 and (99.97 + 99.95) / 2 = 99.96.
  const link_row links[] = {
      {}, {10.0, 1.0 / 0.035, 99.995, 2.0, 1.0, 1.0}, {20.0, 1.0 / 0.03, 99.96, 3.0, 2.0, 1.5}};
  for (long k = 1; k <= 2; ++k) {
    const link_row& r = links[k];
    EXPECT_EQ(mv.nx[k], 3) << k;
    EXPECT_TRUE(is_trapezoid(mv.ltype[k])) << k;
    EXPECT_EQ(mv.chan_dx[k], r.dx) << k;
    EXPECT_DOUBLE_EQ(mv.strick[k], r.strick) << k;
    // Section geometry is stored by the column ldex gives, while the beds, ltype and nx use the
    // link number itself.
    const long col = mv.ldex[k];
    for (long i = 1; i <= 3; ++i) {
      // Each computational bed lies halfway between its two end nodes.
      EXPECT_NEAR(mv.bel[i][k], r.first_bel - (k == 1 ? 0.01 : 0.02) * (i - 1), 1e-12) << k;
      EXPECT_EQ(mv.bottom[i][col], r.b) << k;
      EXPECT_EQ(mv.sslope[i][col], r.z) << k;
      EXPECT_EQ(mv.bankfull_dep[i][col], r.bankfull) << k;
    }
  }
  EXPECT_EQ(mv.n_stream_cells, 6);
  for (long c = 1; c <= 6; ++c) {
    const long link = c <= 3 ? 1 : 2;
    const long n = c <= 3 ? c : c - 3;
    EXPECT_EQ(mv.gst_node[c][1], n) << c;
    EXPECT_EQ(mv.gst_link[c][1], link) << c;
    // Cell 4, for example, belongs to link 2, node 1, so its number must be the one mask holds at
    // row 2, column 1.
    EXPECT_EQ(mv.gst_gnum[c][1], mv.mask[link][n]) << c;
  }
  // A cell below the grid's last row is refused.
  channel_reading outside;
  EXPECT_NE(
      outside.failure(kTwoLinks, two_link_grid_stream(7)).find("cell 7 1 lies outside the grid"),
      std::string::npos);
}

// Link 1 gives a second section at node 3, which holds for the whole link, and an ERODE card
// before its type card, which that card overwrites; link 2 turns erodible after its type card
// and spreads its node-1 erosion limit.
TEST_F(ChannelInputTest, LastSectionOfATrapezoidLinkHoldsForAllItsNodes) {
  std::string chn = kTwoLinks;
  chn.replace(chn.find("TRAPEZOID"), 9, "ERODE\nTRAPEZOID");
  chn.replace(chn.find("NODE 3\nELEV 99.98\n"), 19,
              "NODE 3\nELEV 99.98\nXSEC\nBOTTOM_WIDTH 5\nSIDE_SLOPE 0.5\nBANKFULL_DEPTH 2\n");
  // The newline in the search text matters: without it the match would be link 1's "MANNINGS_N
  // 0.035".
  chn.replace(chn.find("MANNINGS_N 0.03\n"), 16, "MANNINGS_N 0.03\nERODE\n");
  chn.replace(chn.find("BANKFULL_DEPTH 1.5\n"), 19, "BANKFULL_DEPTH 1.5\nMAX_EROSION 0.4\n");
  const std::string out = read(chn);
  EXPECT_NE(out.find("  number of trapezoidal links:           2\n"
                     "    num w/ subsurface attribute:           0\n"
                     "    num w/ erodible attribute:             1\n"),
            std::string::npos);
  // A type card sets the whole type value, which drops the flag of an earlier ERODE; an ERODE
  // after the type card adds its flag to the type. That is why the summary counts one erodible
  // link although both links carry the card.
  EXPECT_EQ(mv.ltype[1], kLinkTrapezoid);
  EXPECT_EQ(mv.ltype[2], kLinkTrapezoid | kLinkErodible);
  for (long i = 1; i <= 4; ++i) {
    EXPECT_EQ(mv.bottom[i][1], 5.0) << i;
    EXPECT_EQ(mv.sslope[i][1], 0.5) << i;
    EXPECT_EQ(mv.bankfull_dep[i][1], 2.0) << i;
    EXPECT_EQ(mv.max_eros[i][2], 0.4) << i;
  }
}

TEST_F(ChannelInputTest, ReaderErrorsCarryTheirTexts) {
  // The roughness is inverted to give strick, so zero has to be refused rather than divided by.
  EXPECT_EQ(failure(valley_channel("VESKA_CHAN", 1, "0")),
            "Error encountered when reading the channel input file, link 1\n"
            "    Manning's Roughness is 0.000\n");
  channel_reading two;
  EXPECT_EQ(two.failure(valley_channel("VESKA_CHAN", 2)),
            "Your channel input file contains 2 links, and 1 CONNECT cards\n"
            "These two numbers must be equal.  Therefore, you have a major problem with your "
            "channel input file.\n");
  // The summary has been printed by the time the links and CONNECT cards are compared. It counts
  // one trapezoid, because the file defines only link 1 whatever LINKS says.
  EXPECT_EQ(two.printed, summary_with_trapezoids(1));
  channel_reading header;
  const std::string text = header.failure(valley_channel("CHANNELS"));
  // The message contains the scratch folder's path, which differs between runs, so only the parts
  // on either side of it are compared.
  EXPECT_NE(text.find("The channel input file: "), std::string::npos);
  EXPECT_NE(text.find("chan.chn does not start with the VESKA_CHAN card.\nThe file format is "
                      "invalid.\n"),
            std::string::npos);
}

// The valley channel with `cards` after a CONNECT card that stands among the header cards.
std::string among_header(const std::string& cards) {
  std::string text = valley_channel();
  // The cards land between ALPHA and BETA, while the header is still incomplete. The CONNECT card
  // further down stays in the text as well.
  text.replace(text.find("BETA 1\n"), 7, "CONNECT 1 0 0\n" + cards + "BETA 1\n");
  return text;
}

TEST_F(ChannelInputTest, HeaderCutShortGivesTheFatalChannelFileMessage) {
  try {
    // THETA, LINKS and MAXNODES are missing, so the search for header cards runs into the end of
    // the file.
    read("VESKA_CHAN\nALPHA 1\nBETA 1\nLINK 1\nDX 10\n");
    ADD_FAILURE() << "the read did not fail";
  } catch (err_struct& e) {
    // The error object itself is thrown, and its text appears only when main_err() prints it. The
    // capture therefore starts here, after the read.
    EXPECT_EQ(e.code, 200);
    EXPECT_EQ(e.fatal, 1);
    testing::internal::CaptureStdout();
    e.main_err();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nPremature end-of-file in the channel input file.\nThe channel input file does "
              "not contain all the required parameter cards.\nThese include: ALPHA, BETA, THETA, "
              "DX, LINKS, and MAXNODES.\nRepair your channel input file and try again.  These "
              "cards must appear at\nThe beginning of the file before and COORD or LINK cards.\n"
              "Program termanated due to invalid channel input file " +
                  folder.file("chan.chn") + "\n");
  }
}

TEST_F(ChannelInputTest, CardsOutsideTheDeclaredNetworkAreRefused) {
  struct row {
    std::string channel;
    const char* message;
  };
  const std::string base = valley_channel();
  for (const row& r :
       {row{base + "LINK 3\n", "card LINK: link 3 lies outside links 1 to 1"},
        row{base + "NODE 9\n", "card NODE: node 9 lies outside nodes 1 to 7"},
        row{valley_channel("VESKA_CHAN", 1, "0.04", 9), "card NODES: 9 nodes exceed MAXNODES 7"},
        row{base + "STRUCTTYPE GATE\n", "card STRUCTTYPE: unknown structure kind GATE"},
        // Pass 1 starts after the header: a card before its end finds no room counted for it.
        row{among_header("LINK 1\nNODE 1\nPOINTSOURCE q\n"),
            "card POINTSOURCE: the card stands "
            "among the header cards"},
        row{among_header("LINK 1\nSTRUCTTYPE WEIR\n"), "card STRUCTTYPE: the card stands among"},
        row{among_header("LINK 1\nNODE 1\nPUMPTO 1 2 TS q\n"), "card PUMPTO: the card stands"}}) {
    channel_reading t;
    const std::string text = t.failure(r.channel);
    EXPECT_NE(text.find(r.message), std::string::npos) << text;
    EXPECT_NE(text.find("chan.chn"), std::string::npos);
  }
}

TEST_F(ChannelInputTest, TwoEndNodesWarnAndReadingGoesOn) {
  // Two end nodes leave a single computational node between them. That is accepted with a warning,
  // so the read completes and nx is 1.
  const std::string out = read(valley_channel("VESKA_CHAN", 1, "0.04", 2));
  EXPECT_NE(out.find("WARNING: When reading the channel input file, link 1\n"
                     "    The number of channel defining end nodes in the link is less than 3 \n"
                     "    Which results only 1 computational node in this link.\n"
                     "    Consider increasing the number of end nodes to at least 3 \n"
                     "\tor removing this link \n"),
            std::string::npos);
  EXPECT_EQ(mv.nx[1], 1);
}

TEST_F(ChannelInputTest, RepeatedHeaderCardLeavesMaxnodesAsPassedIn) {
  std::string chn = valley_channel();
  // The reader stops the header after five cards, whether or not they differ: ALPHA, ALPHA, BETA,
  // THETA, LINKS. The later ALPHA overrides the first, which is why alpha ends as 1.
  chn.replace(chn.find("ALPHA 1\n"), 8, "ALPHA 2\nALPHA 1\n");
  // The fifth header card is LINKS; MAXNODES then comes too late to count.
  mv.maxnodes = 7;
  read(chn);
  EXPECT_EQ(mv.maxnodes, 7);
  EXPECT_EQ(mv.links, 1);
  EXPECT_EQ(mv.nx[1], 6);
  EXPECT_EQ(result.alpha, 1.0);
  // A new reading has no node count from before, so the same file leaves MAXNODES at 0 and is
  // refused.
  channel_reading none;
  EXPECT_NE(none.failure(chn).find("LINKS 1 and MAXNODES 0 must both be at least 1"),
            std::string::npos);
}

// A 7-node breakpoint link with V sections at nodes 2 and 5.
std::string breakpoint_channel(const std::string& second_section) {
  // Each X1 card is a station and a height. The section at node 2 is a V with sides 1 to 1, so at
  // depth d its width is 2d and its area d^2, and NUM_INTERP 2 tabulates it at 1 m and 2 m. With
  // an empty second_section the NODE 5 card has no section and the V at node 2 holds for the whole
  // link.
  return "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 1\nMAXNODES 7\nCONNECT 1 0 0\nLINK 1\n"
         "DX 10\nNODES 7\nBREAKPOINT\nMANNINGS_N 0.04\nNODE 2\nNPAIRS 3\nNUM_INTERP 2\n"
         "X1 -2 2\nX1 0 0\nX1 2 2\nNODE 5\n" +
         second_section;
}

TEST_F(ChannelInputTest, BreakpointSectionsGiveTablesAndInterpolateBetweenThem) {
  read(breakpoint_channel("NPAIRS 3\nNUM_INTERP 2\nX1 -4 2\nX1 0 0\nX1 4 2\n"));
  // Nodes before the first section share its table and nodes after the last share that one.
  // Between them each node has a table of its own, so nodes 2, 3, 4 and 5 account for the four
  // tables.
  EXPECT_EQ(mv.table_num[1][1], mv.table_num[2][1]);
  EXPECT_EQ(mv.table_num[5][1], mv.table_num[7][1]);
  EXPECT_EQ(mv.table_num[5][1] - mv.table_num[1][1], 3);  // 4 tables
  EXPECT_EQ(mv.xi1, nullptr);                             // only when asked for
  const long t = mv.table_num[1][1];
  EXPECT_DOUBLE_EQ(mv.ht_spc[t], 1.0);
  EXPECT_DOUBLE_EQ(mv.xarea[1][t], 1.0);
  EXPECT_DOUBLE_EQ(mv.xtw[1][t], 2.0);
  EXPECT_DOUBLE_EQ(mv.xp[1][t], 2.0 * std::sqrt(2.0));
  // Conveyance is area * (area / perimeter)^(2/3) / n. At 1 m that is 25 * 1 * (1 / 2.828)^(2/3) =
  // 25 * 0.5 = 12.5.
  EXPECT_DOUBLE_EQ(mv.xk[1][t], 12.5);
  EXPECT_DOUBLE_EQ(mv.xarea[2][t], 4.0);
  EXPECT_DOUBLE_EQ(mv.xtw[2][t], 4.0);
  EXPECT_DOUBLE_EQ(mv.xp[2][t], 4.0 * std::sqrt(2.0));
  EXPECT_NEAR(mv.xk[2][t], 79.37005, 1e-5);
  // At 1 m the V at node 2 has area 1 and the one at node 5 has area 2. Node 3 lies a third of the
  // way, giving 1 + 1/3, and node 4 two thirds, giving 1 + 2/3.
  EXPECT_NEAR(mv.xarea[1][mv.table_num[3][1]], 1.333333, 1e-6);
  EXPECT_NEAR(mv.xarea[1][mv.table_num[4][1]], 1.666667, 1e-6);
}

TEST_F(ChannelInputTest, ErodibleBreakpointLinkGivesEveryNodeItsOwnSectionAndTable) {
  std::string chn = breakpoint_channel("NPAIRS 3\nNUM_INTERP 2\nX1 -4 2\nX1 0 0\nX1 4 2\n");
  chn.replace(chn.find("BREAKPOINT"), 10, "BREAKPOINT_ERODE");
  read(chn);
  // The resampled sections are stored by breakpoint link number, which bplink gives for a link,
  // then by node and point.
  const long b = mv.bplink[1];
  ASSERT_GE(b, 1);
  for (long i = 2; i <= 7; ++i) EXPECT_EQ(mv.table_num[i][1], mv.table_num[i - 1][1] + 1) << i;
  // Nodes up to 2 keep the first section, nodes from 5 the last; between them the stations
  // move linearly with the node, so the level-1 areas are those of V sections 2.67 and 3.33
  // wide at depth 1.
  const double areas[] = {0.0, 1.0, 1.0, 4.0 / 3.0, 5.0 / 3.0, 2.0, 2.0, 2.0};
  for (long i = 1; i <= 7; ++i) {
    const long t = mv.table_num[i][1];
    EXPECT_DOUBLE_EQ(mv.ht_spc[t], 1.0) << i;
    EXPECT_NEAR(mv.xarea[1][t], areas[i], 1e-12) << i;
    EXPECT_NEAR(mv.xtw[1][t], 2.0 * areas[i], 1e-12) << i;
  }
  EXPECT_DOUBLE_EQ(mv.xbp_lnn[b][7][1], -4.0);
  EXPECT_DOUBLE_EQ(mv.ybp_lnn[b][7][2], 0.0);
  // The left station moves from -2 at node 2 to -4 at node 5, so a third of the way it is -2 -
  // 2/3.
  EXPECT_NEAR(mv.xbp_lnn[b][3][1], -2.0 - 2.0 / 3.0, 1e-12);

  channel_reading flat;
  std::string level = breakpoint_channel("");
  level.replace(level.find("BREAKPOINT"), 10, "BREAKPOINT_ERODE");
  // With the middle point raised to 2 m the three points are level, so there is no depth to divide
  // into levels.
  level.replace(level.find("X1 0 0"), 6, "X1 0 2");  // a flat section has no levels
  EXPECT_EQ(flat.failure(level),
            "Your breakpoint channel cross section table is invalid for link 1\nCheck your cross "
            "section\n");
}

// A 3-node erodible link of a network whose MAXNODES is 20 may give a section at node 18:
// the resampled sections have a row for every node up to MAXNODES.
TEST_F(ChannelInputTest, LinkCardBetweenTwoSectionsOfOneLinkKeepsBoth) {
  const std::string second = "NPAIRS 3\nNUM_INTERP 2\nX1 -4 2\nX1 0 0\nX1 4 2\n";
  std::string chn = breakpoint_channel(second);
  // A second LINK card for the same link must select the link again without discarding the section
  // already read at node 2. If that were lost, the areas below would no longer run from 1 to 2.
  chn.replace(chn.find("NODE 5"), 6, "LINK 1\nNODE 5");
  read(chn);
  // V sections 2 and 4 wide at depth 1 at nodes 2 and 5, the nodes between interpolated.
  const double areas[] = {0.0, 1.0, 1.0, 4.0 / 3.0, 5.0 / 3.0, 2.0, 2.0, 2.0};
  for (long i = 1; i <= 7; ++i) {
    const long t = mv.table_num[i][1];
    ASSERT_GE(t, 1) << i;
    EXPECT_NEAR(mv.xarea[1][t], areas[i], 1e-6) << i;
  }
  EXPECT_EQ(mv.table_num[5][1] - mv.table_num[1][1], 3);
}

// The valley's reach as link 1, flowing into link 2, a structure link with `elements`.
std::string structure_channel(long count, const std::string& elements) {
  // The valley text already has LINKS 2 here but only one CONNECT card; the replacement supplies
  // the second, joins the links and keeps the two counts equal. The STRUCTTYPE cards in `elements`
  // must match `count` unless a test wants the mismatch error.
  std::string chn = valley_channel("VESKA_CHAN", 2);
  chn.replace(chn.find("CONNECT 1 0 0\n"), 14, "CONNECT 1 2 0\nCONNECT 2 0 1 1\n");
  return chn + "LINK 2\nSTRUCTURE\nNODE 1\nELEV 98.0\nNODE 2\nELEV 97.0\nNUMSTRUCTS " +
         std::to_string(count) + "\n" + elements;
}

TEST_F(ChannelInputTest, StructureElementsTakeTheirCardsInFileOrder) {
  const std::string chn = structure_channel(
      2,
      "STRUCTTYPE WEIR\nCREST_LENGTH 2\nCREST_LOW_ELEV 98.8\nCREST_LOW_LOC 0.5\n"
      "DISCHARGE_COEFF_FORWARD 1.1\nDISCHARGE_COEFF_REVERSE 0.9\nSTEEP_SLOPE 0.3\n"
      "SHALLOW_SLOPE 0.05\n"
      "STRUCTTYPE Round_Culvert_A\nDIAMETER 0.6\nLENGTH 12\nUPINVERT 98.1\nDOWNINVERT 97.9\n"
      "SLOPE 0.01\nROUGH_COEFF 0.013\nINLET_DISCH_COEFF 0.8\nREV_FLOW_DISCH_COEFF 0.7\n"
      "HEIGHT 0.4\n");
  // The kind is recognised in "Round_Culvert_A" despite its mixed case and its suffix. Each card
  // after a STRUCTTYPE goes to the element that STRUCTTYPE opened.
  const std::string out = read(chn);
  EXPECT_NE(out.find("  number of hydraulic structure links:   1\n"
                     "    total no. of hydr. structure elements: 2\n"),
            std::string::npos);
  ASSERT_NE(mv.strels, nullptr);
  ASSERT_NE(mv.hydr_elements, nullptr);
  EXPECT_EQ(mv.hydr_element_count, 2);
  EXPECT_EQ(mv.strels[2].num, 2);
  EXPECT_EQ(mv.strels[2].first, 1);
  EXPECT_EQ(mv.strels[2].last, 2);
  // A link without elements visits none.
  EXPECT_EQ(mv.strels[1].first, 10000);
  EXPECT_EQ(mv.strels[1].last, 0);
  // Elements of different kinds share the same fields. For a weir, length holds the crest length,
  // up_invert the low crest elevation, width the steep slope and height the shallow slope; for the
  // culvert below, width holds the diameter.
  const hydr_element& weir = mv.hydr_elements[1];
  EXPECT_EQ(weir.kind, kStructWeir);
  EXPECT_EQ(weir.length, 2.0);
  EXPECT_EQ(weir.up_invert, 98.8);
  EXPECT_EQ(weir.crest_low_loc, 0.5);
  EXPECT_EQ(weir.disch_coeff_forward, 1.1);
  EXPECT_EQ(weir.disch_coeff_reverse, 0.9);
  EXPECT_EQ(weir.width, 0.3);
  EXPECT_EQ(weir.height, 0.05);
  const hydr_element& culvert = mv.hydr_elements[2];
  EXPECT_EQ(culvert.kind, kStructRoundCulvert);
  EXPECT_EQ(culvert.width, 0.6);
  EXPECT_EQ(culvert.height, 0.4);
  EXPECT_EQ(culvert.length, 12.0);
  EXPECT_EQ(culvert.up_invert, 98.1);
  EXPECT_EQ(culvert.down_invert, 97.9);
  EXPECT_EQ(culvert.slope, 0.01);
  EXPECT_EQ(culvert.roughness, 0.013);
  EXPECT_EQ(culvert.disch_coeff_forward, 0.8);
  EXPECT_EQ(culvert.disch_coeff_reverse, 0.7);
  // A structure link keeps both its nodes; the last one is averaged with the empty row after.
  EXPECT_EQ(mv.ltype[2], kLinkStructure);
  EXPECT_EQ(mv.nx1[2], 2);
  EXPECT_EQ(mv.nx[2], 2);
  EXPECT_EQ(mv.ldex[2], 2);
  // The end nodes lie at 98 and 97, so the first bed is 97.5. Node 2 has no node after it, and the
  // mean with a zero row is (97 + 0) / 2 = 48.5.
  EXPECT_DOUBLE_EQ(mv.bel[1][2], 97.5);
  EXPECT_DOUBLE_EQ(mv.bel[2][2], 48.5);
  EXPECT_EQ(mv.dslink[1], 2);
  EXPECT_EQ(mv.uslinks[2][1], 1);

  channel_reading unequal;
  EXPECT_EQ(unequal.failure(structure_channel(3, "STRUCTTYPE WEIR\nSTRUCTTYPE SAG_WEIR\n")),
            "\nThe sum of NUMSTRUCTS arguments is 3 while the total number\nof hydraulic structure "
            "element cards (e.g. WEIR, ROUND_CULVERT,\netc.) is 2. This inconstency is "
            "intolerable.  Check your channel\ninput file.\n");
}

// Link 1, erodible with one V section 4 m wide and 1 m deep, into link 2, subsurface with its
// bed, whose sections at nodes 1 and 3 are 8 and 16 m wide: tables are numbered in file order,
// one level each; the erodible link has one table per node, but counts one.
TEST_F(ChannelInputTest, BreakpointLinksNumberTheirTablesInFileOrder) {
  const std::string nodes =
      "DX 10\nNODES 3\nMANNINGS_N 0.04\nNODE 1\nELEV 99\nNODE 2\nELEV 98\nNODE 3\nELEV 97\n";
  const std::string chn =
      "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 3\nCONNECT 1 2 0\n"
      "CONNECT 2 0 1 1\nLINK 1\nBREAKPOINT_ERODE\n" +
      nodes +
      "NODE 1\nNPAIRS 3\nNUM_INTERP 1\nX1 -2 1\nX1 0 0\nX1 2 1\n"
      "LINK 2\nSUBSURFACE_BREAKPOINT\nK_RIVER 0.5\nM_RIVER 1\n" +
      nodes +
      "NODE 1\nNPAIRS 3\nNUM_INTERP 1\nX1 -4 1\nX1 0 0\nX1 4 1\n"
      "NODE 3\nNPAIRS 3\nNUM_INTERP 1\nX1 -8 1\nX1 0 0\nX1 8 1\n";
  // The first moment and conveyance slope tables, xi1 and xdkda, exist only when this option is
  // set before the read.
  options.extra_tables = 1;
  const std::string out = read(chn);
  EXPECT_NE(mv.xi1, nullptr);
  EXPECT_NE(mv.xdkda, nullptr);
  EXPECT_NE(out.find("  number of breakpoint links:            2\n"
                     "    num w/ subsurface attribute:           1\n"),
            std::string::npos);
  EXPECT_NE(out.find("  number of groundwater links:           1\n"), std::string::npos);
  // The count is a size, not the number of tables in use: (1 + 3) tables times a node dimension of
  // MAXNODES + 1 = 4 gives 16, while the numbers used below run from 1 to 6.
  EXPECT_EQ(mv.ntables, 4 * 4);  // one and three tables, times the node dimension
  // A V of width w and depth 1 has area w / 2. Link 1 has 4 / 2 = 2 at each node; link 2 goes from
  // 8 / 2 = 4 to 16 / 2 = 8, with the mean 6 at node 2.
  const double areas[][4] = {{}, {0.0, 2.0, 2.0, 2.0}, {0.0, 4.0, 6.0, 8.0}};
  for (long i = 1; i <= 3; ++i) {
    EXPECT_EQ(mv.table_num[i][1], i) << i;
    EXPECT_EQ(mv.table_num[i][2], 3 + i) << i;
    for (long k = 1; k <= 2; ++k) {
      EXPECT_NEAR(mv.xarea[1][mv.table_num[i][k]], areas[k][i], 1e-12) << k << " " << i;
    }
  }
  // K_RIVER and M_RIVER fill the same arrays as the GW_BED_CONDUCTIVITY and GW_BED_THICKNESS
  // cards, and the value holds for the link's nodes.
  EXPECT_EQ(mv.Krb[1][2], 0.5);
  EXPECT_EQ(mv.Mrb[3][2], 1.0);
}

// A curve or release without its series name, or naming none that exists, throws its code.
TEST_F(ChannelInputTest, StructureSeriesNamesThrowTheirCodes) {
  struct row {
    const char* kind;
    int code;
  };
  // Each kind has two codes, the odd one for a missing name and the even one for a name that
  // matches no series. They are thrown as plain integers, so the test catches int instead of
  // calling failure().
  for (const row& r :
       {row{"RATING_CURVE", 85}, row{"RATING_CURVE \"pond\"", 86}, row{"SCHEDULED_RELEASE", 87},
        row{"SCHEDULED_RELEASE \"gate\"", 88}, row{"RULE_CURVE", 89}, row{"RULE_CURVE p", 90}}) {
    channel_reading t;
    try {
      t.read(structure_channel(1, std::string("STRUCTTYPE ") + r.kind + "\n"));
      ADD_FAILURE() << r.kind;
    } catch (int code) {
      EXPECT_EQ(code, r.code) << r.kind;
    }
  }
}

TEST_F(ChannelInputTest, BreakpointSectionErrors) {
  // A depth of 5 m in 4 levels gives a spacing of 5 / 4 = 1.25 m, above the allowed 1.0.
  std::string tall = breakpoint_channel("");
  tall.replace(tall.find("NUM_INTERP 2\nX1 -2 2\nX1 0 0\nX1 2 2"), 34,
               "NUM_INTERP 4\nX1 -2 5\nX1 0 0\nX1 2 5");
  EXPECT_EQ(failure(tall),
            "\n\nError: The interpolation distance [1.25] produced by the number of "
            "interpolation points [4]\nfor table 1 in link 1 is invalid. (Range is 0.0001 to "
            "1.0)\n");
  channel_reading fewer;
  // The section at node 2 has 3 pairs and this one 5, which gives the 2 surplus pairs in the text.
  EXPECT_EQ(fewer.failure(breakpoint_channel("NPAIRS 5\nNUM_INTERP 2\nX1 -4 2\nX1 -1 1\nX1 0 0\n"
                                             "X1 2 1\nX1 4 2\n")),
            "\n\nWARNING!!!! When using two break-point cross-sections the number of pairs \n"
            "            must be equal, which they are not for link 1.\n\n"
            "  ---> Disregarding the last 2 pairs of the second cross-section. <---\n\n");

  const std::string v4 = "NPAIRS 3\nNUM_INTERP 2\nX1 -4 2\nX1 0 0\nX1 4 2\n";
  // The type card is moved to the end of the file, so NPAIRS arrives while the reader does not yet
  // know that the link takes breakpoint sections.
  std::string untyped = breakpoint_channel(v4);
  untyped.replace(untyped.find("BREAKPOINT\n"), 11, "");
  untyped += "BREAKPOINT\n";
  // Array sizes are counted from the cards after the header. The 4 pairs placed before BETA exceed
  // the 3 counted there, so accepting them would write past the room set aside.
  std::string wider = breakpoint_channel(v4);
  wider.replace(wider.find("BETA 1\n"), 7,
                "CONNECT 1 0 0\nLINK 1\nNODE 3\nNPAIRS 4\nX1 -4 2\nX1 -1 1\nX1 1 1\nX1 4 2\n"
                "BETA 1\n");
  // Here NPAIRS 3 is no larger than what the later cards count, so it gets by, and the refused
  // card is NUM_INTERP 8 against a counted 2.
  std::string deeper = breakpoint_channel(v4);
  deeper.replace(deeper.find("BETA 1\n"), 7,
                 "CONNECT 1 0 0\nLINK 1\nNODE 3\nNPAIRS 3\nNUM_INTERP 8\nX1 -4 2\nX1 0 0\n"
                 "X1 4 2\nBETA 1\n");
  // Only the first section loses its NUM_INTERP; the second still has one, so the error names
  // table 1. In no_levels below, the single section loses it, no table has a count, and a
  // different message results.
  std::string erodible_without_levels = breakpoint_channel(v4);
  erodible_without_levels.replace(erodible_without_levels.find("BREAKPOINT"), 10,
                                  "BREAKPOINT_ERODE");
  erodible_without_levels.replace(erodible_without_levels.find("NUM_INTERP 2\n"), 13, "");
  std::string no_levels = breakpoint_channel("");
  no_levels.replace(no_levels.find("NUM_INTERP 2\n"), 13, "");
  struct row {
    std::string channel;
    const char* message;
  };
  for (const row& r :
       {row{breakpoint_channel("NPAIRS 2\nNUM_INTERP 2\nX1 -4 2\nX1 4 2\n"),
            "Error encountered when reading the channel input file, link 1\n"
            " Number of break point cross section pairs is less than 3\n"},
        row{breakpoint_channel(v4 + v4), "link 1: 3 NPAIRS cards stand at only 2 nodes"},
        row{breakpoint_channel("NPAIRS 3\nNUM_INTERP 2\nX1 -4 2\nX1 0 0\n"),
            "There are fewer X1 cards than the NPAIRS card specified \nfor table 2 in link 1.\n"},
        row{untyped, "card NPAIRS: the link's cross sections must follow its type card"},
        row{wider, "card NPAIRS: the card stands among the header cards"},
        row{deeper, "card NUM_INTERP: the card stands among the header cards"},
        row{erodible_without_levels,
            "The number of interpolation points [0] for table 1 in link 1 "
            "is invalid."},
        row{no_levels,
            "Error: the number of interpolation points has not been specifiedfor any "
            "table. Each break-point cross-section table should have a NUM_INTERP ### "
            "card below the NPAIRS card\n"}}) {
    channel_reading t;
    const std::string text = t.failure(r.channel);
    EXPECT_NE(text.find(r.message), std::string::npos) << text;
  }
}

// Sections of unequal height and interpolation counts: every table takes the larger count, each
// given section its own spacing, and the tables between them read both at their own spacing
// (interpolating, or extrapolating above the top level) and weigh them by the node number.
TEST_F(ChannelInputTest, InterpolatedTablesReadBothSectionsAtTheirOwnSpacing) {
  std::string chn = breakpoint_channel("NPAIRS 3\nNUM_INTERP 8\nX1 -6 3\nX1 0 0\nX1 8 4\n");
  // Only node 2's section is changed, as its card comes first. Its 4 levels are then raised to the
  // 8 of the other section, which gives it a spacing of 2 / 8 = 0.25 m instead of 0.5.
  chn.replace(chn.find("NUM_INTERP 2"), 12, "NUM_INTERP 4");
  const std::string out = read(chn);
  EXPECT_NE(out.find("\nUsing the greater of the two number of interpolation points \nfor both "
                     "cross-section in link 1.\n"),
            std::string::npos);
  for (long i = 1; i <= 7; ++i) EXPECT_EQ(mv.numhts[mv.table_num[i][1]], 8) << i;
  EXPECT_DOUBLE_EQ(mv.ht_spc[mv.table_num[2][1]], 0.25);
  EXPECT_DOUBLE_EQ(mv.ht_spc[mv.table_num[5][1]], 0.5);  // up to the last point, 4 m
  // Node 3 lies a third of the way: spacing 1/3 m. Its levels reach 8/3 m, past the 2 m top of
  // the V at node 2 (area d^2, width 2d) and within the wider V at node 5 (2d^2, 4d).
  const long t3 = mv.table_num[3][1];
  EXPECT_NEAR(mv.ht_spc[t3], 1.0 / 3.0, 1e-12);
  // The values come from straight lines between table rows, not from the exact areas. At 1/3 m the
  // first table lies between 0.0625 (at 0.25 m) and 0.25 (at 0.5 m) and gives 0.125; the second
  // lies between 0 and 0.5 (at 0.5 m) and gives 0.3333. Weighted 2/3 and 1/3 that is 0.0833 +
  // 0.1111 = 0.1944.
  const double area3[] = {0.0,      0.194444, 0.638889, 1.333333, 2.416667,
                          3.750000, 5.333333, 7.166667, 9.111111};
  for (long p = 1; p <= 8; ++p) EXPECT_NEAR(mv.xarea[p][t3], area3[p], 1e-6) << p;
  // Widths grow linearly with depth, so here reading between rows is exact: 2/3 * 0.6667 + 1/3 *
  // 1.3333 = 0.8889.
  EXPECT_NEAR(mv.xtw[1][t3], 0.888889, 1e-6);
  EXPECT_NEAR(mv.xtw[8][t3], 7.111111, 1e-6);
  const long t4 = mv.table_num[4][1];
  // Node 4 has the weights the other way round: 0.25 / 3 + 2 * 0.5 / 3 = 5/12 m.
  EXPECT_NEAR(mv.ht_spc[t4], 5.0 / 12.0, 1e-12);
  EXPECT_NEAR(mv.xarea[1][t4], 0.340278, 1e-6);
  EXPECT_NEAR(mv.xtw[1][t4], 1.388889, 1e-6);
}

// A V section 2 m deep in four levels of 0.5 m: area d^2, width 2d, perimeter 2 sqrt(2) d.
TEST_F(ChannelInputTest, ExtraTablesHoldTheFirstMomentAndTheConveyanceSlope) {
  std::string chn = breakpoint_channel("");
  chn.replace(chn.find("NUM_INTERP 2"), 12, "NUM_INTERP 4");
  options.extra_tables = 1;
  read(chn);
  const long t = mv.table_num[1][1];
  // Conveyance of this V at depth d: 25 is 1 / 0.04, d * d the area, and d / (2 sqrt(2)) the area
  // over the perimeter.
  const auto k = [](double d) {
    return 25.0 * d * d * std::pow(d / (2.0 * std::sqrt(2.0)), 2.0 / 3.0);
  };
  // From the second level on, the moment is a sum over the lower levels of spacing * width * depth
  // below the surface. At 2 m that is 0.5 * (1 * 1.5 + 2 * 1 + 3 * 0.5) = 2.5. The first level has
  // no level beneath it and takes half of spacing^2 * width: 0.5 * 0.25 * 1 = 0.125.
  const double xi1[] = {0.0, 0.125, 0.25, 1.0, 2.5};
  for (long p = 1; p <= 4; ++p) {
    EXPECT_NEAR(mv.xk[p][t], k(0.5 * p), 1e-12) << p;
    EXPECT_NEAR(mv.xi1[p][t], xi1[p], 1e-12) << p;
  }
  // Change of conveyance over change of area between levels a and b; the area at level p is (0.5
  // p)^2 = 0.25 p^2. Inner levels average the slopes on both sides, while the first and last have
  // a single slope each, and the first does not use the zero row.
  const auto slope = [&](long a, long b) {
    return (k(0.5 * b) - k(0.5 * a)) / (0.25 * (b * b - a * a));
  };
  EXPECT_NEAR(mv.xdkda[1][t], slope(1, 2), 1e-10);
  EXPECT_NEAR(mv.xdkda[2][t], (slope(2, 3) + slope(1, 2)) / 2.0, 1e-10);
  EXPECT_NEAR(mv.xdkda[3][t], (slope(3, 4) + slope(2, 3)) / 2.0, 1e-10);
  EXPECT_NEAR(mv.xdkda[4][t], slope(3, 4), 1e-10);

  // One level: the slope from the zero row.
  channel_reading single;
  single.options.extra_tables = 1;
  std::string one = breakpoint_channel("");
  one.replace(one.find("NUM_INTERP 2\nX1 -2 2\nX1 0 0\nX1 2 2"), 34,
              "NUM_INTERP 1\nX1 -1 1\nX1 0 0\nX1 1 1");
  single.read(one);
  const long t1 = single.mv.table_num[1][1];
  // The section is 1 m deep with area 1, so the slope from the zero row is the conveyance itself
  // divided by 1.
  EXPECT_NEAR(single.mv.xdkda[1][t1], 25.0 * std::pow(1.0 / (2.0 * std::sqrt(2.0)), 2.0 / 3.0),
              1e-12);
  EXPECT_DOUBLE_EQ(single.mv.xi1[1][t1], 0.5 * 1.0 * 1.0 * 2.0);
}

TEST_F(ChannelInputTest, InterpolationCountsUpTo30000AreAccepted) {
  const char* too_many =
      "\n\nError: The number of interpolation points [30001] for table 1 in link 1 is "
      "invalid. (Range is 1-30000.) \n";
  struct row {
    const char* levels;
    const char* kind;
    const char* message;  // empty: accepted
  };
  for (const row& r : {row{"30000", "BREAKPOINT", ""}, row{"30001", "BREAKPOINT", too_many},
                       row{"30001", "BREAKPOINT_ERODE", too_many}}) {
    channel_reading one;
    std::string chn = breakpoint_channel("");
    chn.replace(chn.find("BREAKPOINT"), 10, r.kind);
    // A depth of 6 m keeps the spacing within its own range: 6 / 30000 = 0.0002 m is above the
    // least allowed 0.0001. With 30001 levels it is therefore the count that is refused, not the
    // spacing.
    chn.replace(chn.find("NUM_INTERP 2\nX1 -2 2\nX1 0 0\nX1 2 2"), 34,
                std::string("NUM_INTERP ") + r.levels + "\nX1 -6 6\nX1 0 0\nX1 6 6");
    if (r.message[0] != '\0') {
      EXPECT_EQ(one.failure(chn), r.message) << r.levels << " " << r.kind;
      continue;
    }
    one.read(chn);
    const long t = one.mv.table_num[1][1];
    EXPECT_DOUBLE_EQ(one.mv.ht_spc[t], 0.0002);
    EXPECT_NEAR(one.mv.xarea[30000][t], 36.0, 1e-9);
  }
}

// One section at node 2 in place of the V of breakpoint_channel.
std::string breakpoint_section(const std::string& pairs, long count) {
  // The replaced text ends without a newline and the one after it stays in the file, so `pairs`
  // must not end with a newline either. `count` goes on the NPAIRS card and should equal the
  // number of X1 cards in `pairs`.
  const std::string v = "NPAIRS 3\nNUM_INTERP 2\nX1 -2 2\nX1 0 0\nX1 2 2";
  std::string chn = breakpoint_channel("");
  chn.replace(chn.find(v), v.size(), c_format<long>("NPAIRS %ld\nNUM_INTERP 2\n", count) + pairs);
  return chn;
}

// Two V dips 2 m deep side by side, their beds at 100 m: at 1 m two wet stretches 1 m wide; at
// 2 m they meet at the middle crest.
TEST_F(ChannelInputTest, TwoWetStretchesAddTheirWidthsAreasAndPerimeters) {
  // Depth is measured from the lowest point, so beds at 100 m give levels at 1 and 2 m. At 1 m
  // each dip is 1 m wide with area 0.5 and two sides of sqrt(0.5^2 + 1^2) = sqrt(1.25); the two
  // dips add up to width 2, area 1 and four such sides.
  read(breakpoint_section("X1 0 102\nX1 1 100\nX1 2 102\nX1 3 100\nX1 4 102", 5));
  const long t = mv.table_num[1][1];
  EXPECT_DOUBLE_EQ(mv.ht_spc[t], 1.0);
  EXPECT_DOUBLE_EQ(mv.xtw[1][t], 2.0);
  EXPECT_DOUBLE_EQ(mv.xarea[1][t], 1.0);
  EXPECT_DOUBLE_EQ(mv.xp[1][t], 4.0 * std::sqrt(1.25));
  EXPECT_DOUBLE_EQ(mv.xtw[2][t], 4.0);
  EXPECT_DOUBLE_EQ(mv.xarea[2][t], 4.0);
  EXPECT_DOUBLE_EQ(mv.xp[2][t], 4.0 * std::sqrt(5.0));
}

TEST_F(ChannelInputTest, JaggedSectionsAndFlatOpeningsStopTheReader) {
  std::string dips;  // 50 dips wet at 1 m, the 50th stretch one too many
  // Even stations stand at 2 m and odd ones at 0, so 101 points form 50 dips. At the 1 m level
  // each dip is a separate wet stretch 1 m wide.
  for (long k = 0; k <= 100; ++k)
    dips += c_format<long, long>("X1 %ld %ld\n", k, k % 2 == 0 ? 2 : 0);
  dips.pop_back();
  struct row {
    std::string pairs;
    long count;
    const char* message;
  };
  for (const row& r :
       {row{"X1 0 2\nX1 1 0\nX1 2 1\nX1 3 1\nX1 4 2", 5,
            "Error in your channel (1). Each Z values must be different from it's neighbor\n"},
        row{dips, 101,
            "\n\nThere is a serious problem with a channel cross-section in\n"
            "link 1.  The cross-section interpolation routine has found\n"
            "that this cross-section is very jagged, with over 50 'islands'\n"
            "for certain depths.  Calculating cross-section properties in\n"
            "this case is very dubious.  Check your cross section, smooth\n"
            "it if necessary and try again.\n"}}) {
    channel_reading one;
    EXPECT_EQ(one.failure(breakpoint_section(r.pairs, r.count)), r.message) << r.count;
  }
  // 49 stretches are allowed.
  std::string fewer;
  // Two points fewer leave 49 dips, and 49 stretches of 1 m give the width checked below.
  for (long k = 0; k <= 98; ++k)
    fewer += c_format<long, long>("X1 %ld %ld\n", k, k % 2 == 0 ? 2 : 0);
  fewer.pop_back();
  channel_reading allowed;
  allowed.read(breakpoint_section(fewer, 99));
  EXPECT_DOUBLE_EQ(allowed.mv.xtw[1][allowed.mv.table_num[1][1]], 49.0);
}

// A section's NODE card may name any node up to MAXNODES, but only the link's own nodes have
// tables and sections.
TEST_F(ChannelInputTest, BreakpointSectionBeyondTheLinksNodesIsRefused) {
  for (const char* kind : {"BREAKPOINT\n", "BREAKPOINT_ERODE\n"}) {
    channel_reading wide;
    std::string chn = breakpoint_channel("NPAIRS 3\nNUM_INTERP 2\nX1 -4 2\nX1 0 0\nX1 4 2\n");
    // With MAXNODES 7 the NODE 15 card would be refused by itself. Raising it to 20 lets the card
    // through, so the later check against the link's own 7 nodes is the one that answers.
    chn.replace(chn.find("MAXNODES 7"), 10, "MAXNODES 20");
    chn.replace(chn.find("NODE 5\n"), 7, "NODE 15\n");
    chn.replace(chn.find("BREAKPOINT\n"), 11, kind);
    EXPECT_EQ(wide.failure(chn),
              "\n\nError: the cross-section of node 15 in link 1 lies outside the link's nodes 1 "
              "to 7.\n")
        << kind;
  }
}

TEST_F(ChannelInputTest, OnlyProcessZeroPrintsTheReadingLines) {
  std::string gst = "GRIDSTREAMFILE\nSTREAMCELLS 6\n";
  for (int r = 1; r <= 6; ++r) {
    gst += c_format<long, long>("CELLIJ %ld 2\nNUMNODES 1\nLINKNODE 1 %ld 1.0\n", r, r);
  }
  const std::string chn = breakpoint_channel("NPAIRS 3\nNUM_INTERP 2\nX1 -4 2\nX1 0 0\nX1 4 2\n");
  // The summary must come first in the output, which is why find() is compared with 0 and not just
  // with npos.
  const std::string first = read(chn, gst);
  EXPECT_EQ(first.find("\n\nChannel input data:\n"), 0u);
  EXPECT_NE(first.find("Reading and interpolating break-point cross-sections .\n"),
            std::string::npos);
  EXPECT_NE(first.find("Finished reading non-orthogonal"), std::string::npos);
  // Elsewhere only the progress dots are printed, and the file is checked all the same.
  channel_reading other;
  other.mv.process_id = 1;
  // The dot is printed while the breakpoint sections are interpolated, on whatever process; the
  // summary and the lines around the dot are left out.
  EXPECT_EQ(other.read(chn, gst), ".\n");
  EXPECT_EQ(other.mv.n_stream_cells, 6);
  channel_reading unmatched;
  unmatched.mv.process_id = 1;
  std::string sub = valley_channel();
  // The link is typed as subsurface but gives no bed cards. The mismatch has to be reported on
  // process 1 too, through the error text, while nothing at all is printed.
  sub.replace(sub.find("TRAPEZOID"), 9, "TRAPEZOID_SUBSURFACE");
  EXPECT_NE(unmatched.failure(sub).find("the number of specified subsurface links does not match"),
            std::string::npos);
  EXPECT_EQ(unmatched.printed, "");
}

}  // namespace
