#include "channel_network.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "allocators.h"
#include "channel_network_checks.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

std::string contents(const char* name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A 2 x 3 grid, cells numbered 1 .. 6 in row order; cell 6 is mapped as number 9.
TEST(ChannelNetwork, EveryChannelCellNamesItsNodeAndTheLaterOfTwoWins) {
  long** mask = nullptr;
  l2_alloc(2, 3, &mask, "mask");
  long g = 0;
  for (long r = 1; r <= 2; ++r) {
    for (long c = 1; c <= 3; ++c) mask[r][c] = ++g;
  }
  mask[2][3] = 9;
  // Cell: 1 -> (link 1, node 2); 2 has no link; 3 and 4 -> (link 2, node 1); 5 -> link 3,
  // which lies outside the two links.
  const long con_link[] = {0, 1, 0, 2, 2, 3, 0};
  const long con_node[] = {0, 2, 1, 1, 1, 1, 0};
  const long node_dim = 4, link_dim = 3;
  long** con_vect = nullptr;
  l2_alloc(node_dim, link_dim, &con_vect, "con_vect");
  testing::internal::CaptureStdout();
  c_connect(6, node_dim * link_dim, node_dim, 2, 3, mask, con_link, con_node, con_vect);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning in cconnect, vect>GNUM\n");
  for (long n = 0; n <= node_dim; ++n) {
    for (long k = 0; k <= link_dim; ++k) {
      const long expected = n == 2 && k == 1 ? 1 : n == 1 && k == 2 ? 4 : 0;
      EXPECT_EQ(con_vect[n][k], expected) << n << " " << k;
    }
  }
  l2_free(&mask);
  l2_free(&con_vect);
}

TEST(ChannelNetwork, ShortLinkReportListsEveryLinkOfOneNode) {
  working_folder folder;
  replace_io rio;
  const long nx[] = {0, 3, 1, 2, 1};
  check_short_links(4, nx, &rio);
  EXPECT_EQ(contents("short_links.out"), "Links with 1 node:\n2\n4\n");
  check_short_links(1, nx, &rio);
  EXPECT_EQ(contents("short_links.out"), "Links with 1 node:\n");
}

// Stream cell 1 holds node 1 of link 1 (bed 100.1 over ground 100.0) and node 2 of link 1
// (bed equal to its ground); stream cell 2 holds node 1 of link 2 (bed below), a pair naming
// node 9, outside the network, and the last node of the last link in the last cell (bed 0.25
// above its ground).
TEST(ChannelNetwork, ThalwegReportListsOnlyBedsAboveTheirCells) {
  working_folder folder;
  replace_io rio;
  double** bel = nullptr;
  d2_alloc(3, 3, &bel, "bel");
  bel[1][1] = 100.1;
  bel[2][1] = 99.5;
  bel[1][2] = 98.0;
  bel[3][2] = 99.25;
  const double elev[] = {0.0, 100.0, 99.5, 99.0};
  long** gnum = nullptr;
  long** link = nullptr;
  long** node = nullptr;
  for (long*** t : {&gnum, &link, &node}) l2_alloc(2, 3, t, "gst");
  const long ncells[] = {0, 2, 3};
  gnum[1][1] = 1, link[1][1] = 1, node[1][1] = 1;
  gnum[1][2] = 2, link[1][2] = 1, node[1][2] = 2;
  gnum[2][1] = 3, link[2][1] = 2, node[2][1] = 1;
  gnum[2][2] = 3, link[2][2] = 2, node[2][2] = 9;
  gnum[2][3] = 3, link[2][3] = 2, node[2][3] = 3;
  check_bad_thalweg(2, ncells, gnum, link, node, elev, bel, 2, 3, 3, &rio);
  EXPECT_EQ(contents("check_thalweg.out"),
            "VESKA has found potential issues in your channel thalweg profile\n"
            "Potenial Issues Codes and reccomendations \n"
            "--> Issue Codes: 0 - thalweg elevation higher than overland flow cell elevation\n"
            "                 Reccomended - correct if performing groundwater simulations or "
            "using the OVERBANK_FLOW or OVERBANK_BACKWATER cards \n"
            "\n"
            "Issues identified \n"
            "Issue     link    node    thalweg     cell    cell       elevation \n"
            "Code      number  number  elevation   number  elevation  difference\n"
            "0           1       1     100.100     1     100.000     0.100000\n"
            "0           2       3      99.250     3      99.000     0.250000\n");
  // Without a bed above its ground no report is written.
  std::filesystem::remove("check_thalweg.out");
  bel[1][1] = 100.0;
  bel[3][2] = 99.0;
  check_bad_thalweg(2, ncells, gnum, link, node, elev, bel, 2, 3, 3, &rio);
  EXPECT_FALSE(std::filesystem::exists("check_thalweg.out"));
  for (long*** t : {&gnum, &link, &node}) l2_free(t);
  d2_free(&bel);
}

}  // namespace
