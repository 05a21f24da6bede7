// The end-of-run dike list, the sediment summaries and the updated bed-elevation file, on set
// totals.

#include "sediment_summaries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "err_struct.h"
#include "link_type.h"
#include "model_state.h"
#include "model_state_test.h"
#include "overland_sediment.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// Checks the sediment report writers by running them on hand-made totals and comparing the text
// they leave on disk. SetUp opens the summary file as s.out and points the model state at small
// tables held by the fixture. A test then sets the flags and amounts it needs, calls one writer
// and reads the result back through summary(), which closes the file first. The state holds only
// raw pointers into these tables and into vectors local to a test, so they have to be cleared
// before the tables go away. Class, cell, link, node and lake indices start at 1, and entry 0 is
// either padding or the sum over all.
class SedimentSummariesTest : public ModelStateTest {
 protected:
  working_folder folder_;
  err_struct err_;
  // Two classes: 1 fine, 2 sand; [class][eroded, suspended, deposited, outlet].
  std::vector<std::vector<double>> totals_{{}, {-10.0, 1.0, 4.0, 5.0}, {0.0, 0.0, 0.0, 0.0}};
  // Row pointers into totals_, so a test that changes an element of totals_ changes what the
  // writers see. Row 0 is an empty vector and offers nothing to read.
  std::vector<double*> total_rows_;
  // Indexed by class: entry 0 is padding, class 1 is not sand, class 2 is.
  std::vector<long> sand_{0, 0, 1};
  // Entry 0 is the wash load that enters the channel balance, entries 1 and 2 are the amounts
  // printed per class. 3.0 is deliberately not 2.0 + 0.5, so reading the wrong entry changes the
  // result.
  std::vector<double> to_channels_{3.0, 2.0, 0.5};

  // Leaves a state with two classes and an erosion code below 10, which selects the overland
  // summary. Channel sediment, lakes and sewers are not switched on here; each test that wants
  // them sets their flags itself.
  void SetUp() override {
    ASSERT_TRUE(s_->summary.open("s.out", "w"));
    s_->soil_erosion = 2;
    s_->sed_flags.num_classes = 2;
    s_->ov_sed = std::make_unique<ov_sed_var_struct>();
    // The outer table is passed on only after the last push_back, because growing total_rows_
    // could move its storage and leave tot_sed pointing at the old place.
    for (auto& row : totals_) total_rows_.push_back(row.data());
    s_->ov_sed->tot_sed = total_rows_.data();
    s_->sand = sand_.data();
  }
  // Runs before the fixture's vectors are destroyed, and those go before the base class part that
  // holds the state. Clearing the pointers here means the state does not outlive what it points
  // to. Pointers set by a single test and not listed here are cleared in that test.
  void TearDown() override {
    s_->ov_sed->tot_sed = nullptr;
    s_->sand = nullptr;
    s_->tot_sed_to_chan = nullptr;
    s_->low_spot_flow_cell = nullptr;
  }
  // Closing flushes the buffered text, without which the file could be read half written. After
  // this call the summary is no longer open, so a test that writes again has to reopen it first.
  std::string summary() {
    s_->summary.close();
    return program_runner::read_file("s.out");
  }
};

// The arguments are the amount in, the amount out and a threshold for the amount in. 10 in and 9
// out give (10 - 9) / 10 = 10 percent. An input equal to the threshold already counts as nothing,
// and with 0 in and 3 out the answer is 0 instead of a division by zero.
TEST(BalancePercentTest, ErrorIsZeroAtOrBelowTheThreshold) {
  EXPECT_DOUBLE_EQ(balance_percent(10.0, 9.0, 1e-16), 10.0);
  EXPECT_DOUBLE_EQ(balance_percent(1e-16, 0.0, 1e-16), 0.0);
  EXPECT_DOUBLE_EQ(balance_percent(0.5, 0.0, 1e-6), 100.0);
  EXPECT_DOUBLE_EQ(balance_percent(0.0, 3.0, 0.0), 0.0);
}

// Erosion is stored as a negative soil change and printed with its sign turned. For class 1 the 10
// m3 eroded are matched by 4 deposited, 1 in suspension and 5 through the outlet, so the error is
// 0.
TEST_F(SedimentSummariesTest, OverlandSummaryClosesThroughTheOutletWithoutChannelSediment) {
  ASSERT_TRUE(write_sediment_summaries(*s_, err_));
  const std::string text = summary();
  // The whole text is compared, blanks and empty lines included. Class 2 shows -0.00000000 because
  // turning the sign of a floating-point 0.0 gives negative zero, which printf writes with its
  // sign.
  EXPECT_EQ(text,
            "Overland Sediment Summary\n"
            "Total sediment 1 eroded from surface:             10.00000000 m3\n"
            "Total sediment 1 deposited on surface:             4.00000000 m3\n"
            "Total sediment 1 remaining in suspension:          1.00000000 m3\n"
            "Total sediment 1 routed through outlet             5.00000000 m3\n"
            "Mass balance error for sediment 1     0.0000 percent \n\n"
            "Total sediment 2 eroded from surface:             -0.00000000 m3\n"
            "Total sediment 2 deposited on surface:             0.00000000 m3\n"
            "Total sediment 2 remaining in suspension:          0.00000000 m3\n"
            "Total sediment 2 routed through outlet             0.00000000 m3\n"
            "Mass balance error for sediment 2     0.0000 percent \n\n\n\n");
}

// The report's running totals are the cells' books summed: a class eroded on one cell and
// settled, carried or exported on the others balances exactly.
TEST_F(SedimentSummariesTest, RunningTotalsSumTheCellsSedimentBooks) {
  // The cell books are one-based in all three dimensions, so the tables below have three cells and
  // three classes for two of each, and slot 0 stays unused.
  s_->cell_count = 2;
  // [cell][class][slot]: slot 1 soil change, 2 suspended, 3 deposited, 4 exported.
  std::vector<std::vector<std::vector<double>>> cells(
      3, std::vector<std::vector<double>>(3, std::vector<double>(5, 0.0)));
  // Class 1 loses 3 + 1 = 4 m3 over the two cells; 0.5 stay suspended, 1.0 + 0.5 are deposited and
  // 2.0 exported, which makes 4 again. Neither cell balances alone, only their sum does.
  cells[1][1] = {0.0, -3.0, 0.5, 1.0, 0.0};
  cells[2][1] = {0.0, -1.0, 0.0, 0.5, 2.0};
  cells[2][2] = {0.0, -2.0, 2.0, 0.0, 0.0};
  std::vector<std::vector<double*>> rows(3);
  std::vector<double**> planes(3);
  // Each pointer row is filled completely before its address goes into planes, since a later
  // push_back could move it.
  for (int i = 0; i < 3; ++i) {
    for (auto& v : cells[i]) rows[i].push_back(v.data());
    planes[i] = rows[i].data();
  }
  s_->ov_sed->vol_sed = planes.data();
  sum_overland_sediment_totals(*s_);
  // The tables are local to the test and the writer called below works from the totals alone, so
  // the pointer is dropped as soon as the sums are made.
  s_->ov_sed->vol_sed = nullptr;
  // Book slots 1 to 4 land in total entries 0 to 3. The fixture started class 1 at -10.0, so a
  // result of -4.0 and not -14.0 also shows that the old totals are replaced, not added to.
  EXPECT_EQ(totals_[1], (std::vector<double>{-4.0, 0.5, 1.5, 2.0}));
  EXPECT_EQ(totals_[2], (std::vector<double>{-2.0, 2.0, 0.0, 0.0}));
  ASSERT_TRUE(write_sediment_summaries(*s_, err_));
  const std::string text = summary();
  EXPECT_NE(text.find("Mass balance error for sediment 1     0.0000 percent \n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Mass balance error for sediment 2     0.0000 percent \n"), std::string::npos)
      << text;
}

// From code 10 on the overland summary is left out, while the channel part still appears because
// channel sediment is routed.
TEST_F(SedimentSummariesTest, ErosionCodeTenOrMoreKeepsOnlyTheChannelPart) {
  s_->soil_erosion = 12;
  s_->channel_sediment = 1;
  // The same table feeds two places: entries 1 and 2 give the lines per class, entry 0 the 3 m3 of
  // wash load in the balance.
  s_->tot_sed_to_chan = to_channels_.data();
  s_->chan_sand_init_vol = 1.0;
  s_->sand_to_chan_total = 0.5;
  s_->sand_out_total = 1.5;
  s_->wash_out_total = 1.0;
  ASSERT_TRUE(write_sediment_summaries(*s_, err_));
  const std::string text = summary();
  // The text is searched as a whole here, so the overland heading may not turn up after the
  // channel part either.
  EXPECT_EQ(text.find("Overland Sediment Summary"), std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("\nChannel sediment routing mass quantities\n"
                               "Total sediment 1 transported into channels:       2.00000000 m3\n"
                               "Total sediment 2 transported into channels:       0.50000000 m3\n"))
      << text;
  // No channel holds anything at the end: the 1.5 m3 of sand that came in left at the outlet,
  // 1 of the 3 m3 of wash load did: (3 - 1) / 3; overall (4.5 - 2.5) / 4.5. No lakes: none of
  // their terms count.
  EXPECT_NE(text.find("Mass conservation error for wash load:      66.666667 percent\n"
                      "Mass conservation error for sand load:       0.000000 percent\n"
                      "Overall channel sediment mass cons. error:  44.444444 percent\n"),
            std::string::npos)
      << text;
  // The same call also writes the bed-elevation file. It has to be closed before it is read, and
  // with no links set up it consists of the heading alone.
  s_->new_bed_elevations_fp.close();
  EXPECT_EQ(program_runner::read_file("new_bed_elevations.txt"),
            "Link Node  New Elev(m) Old ELev (m) struct_flag: 0 no structure, 1 - structure, 2 "
            "- lake \n");
}

// Covers both outcomes of the bed-elevation file: first a network with one link of each printed
// kind, then a path that cannot be opened.
TEST_F(SedimentSummariesTest, LakeLinkWritesOneLineAndAnUnwritableFileStopsWith4000) {
  s_->channel_sediment = 1;
  s_->soil_erosion = 12;
  s_->links = 3;
  // Nodes per link: two for link 1, one for link 2, four for link 3. The tables below have node
  // rows only up to 2, so the writer must not walk the nodes of the lake link.
  std::vector<long> nx{0, 2, 1, 4};
  // The last column of the file follows from these types: link 1 gives 0, the structure 1 and the
  // lake 2.
  std::vector<long> types{0, 0, kLinkStructure, kLinkLake};
  s_->nx = nx.data();
  s_->ltype = types.data();
  // Indexed [node][link], so org[2][1] is the old elevation at node 2 of link 1. In the file the
  // link comes first and the new elevation stands before the old: 1 2, 9.400, 9.500.
  std::vector<std::vector<double>> org(3, std::vector<double>(4, 0.0));
  std::vector<std::vector<double>> now(3, std::vector<double>(4, 0.0));
  org[1][1] = 10.0;
  org[2][1] = 9.5;
  org[1][2] = 9.0;
  now[1][1] = 9.9;
  now[2][1] = 9.4;
  now[1][2] = 9.0;
  std::vector<double*> org_rows{org[0].data(), org[1].data(), org[2].data()};
  std::vector<double*> now_rows{now[0].data(), now[1].data(), now[2].data()};
  s_->org_bel = org_rows.data();
  s_->new_bel = now_rows.data();
  ASSERT_TRUE(write_sediment_summaries(*s_, err_));
  s_->new_bed_elevations_fp.close();
  EXPECT_TRUE(program_runner::read_file("new_bed_elevations.txt")
                  .ends_with("- lake \n1 1      9.900     10.000  0 \n1 2      9.400      9.500  0 \n"
                             "2 1      9.000      9.000  1 \nLink     3 is a lake     2  \n"));
  // The network tables are taken away while links is still 3. The second call therefore passes
  // only if the writer gives up at the failed open, before it looks at a link.
  s_->org_bel = s_->new_bel = nullptr;
  s_->nx = s_->ltype = nullptr;

  // A folder with the file's name makes opening it for writing fail. The file from the first call
  // has to be removed first, or the folder could not be created.
  std::filesystem::remove("new_bed_elevations.txt");
  std::filesystem::create_directory("new_bed_elevations.txt");
  // The message is expected on standard output, so it is captured around this call alone.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(write_sediment_summaries(*s_, err_));
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Can't open the file for printing updated bed elevations: new_bed_elevations.txt\n"),
            std::string::npos);
  // The failure is reported in two ways that callers can use: the false return value and this code
  // in the error structure.
  EXPECT_EQ(err_.code, 4000);
}

// Entry 0 of flow is padding; cells 1, 2 and 7 of the 8 are marked. The first call is made with
// dikes but without low spots and must write nothing, so the expected text has the block once,
// from the second call.
TEST_F(SedimentSummariesTest, DikeListNamesTheOvertoppedCellsOnlyWithLowSpots) {
  std::vector<long> flow{0, 1, 1, 0, 0, 0, 0, 1, 0};
  s_->cell_count = 8;
  s_->low_spot_flow_cell = flow.data();
  s_->dike_map = 1;
  write_dike_overtopping(*s_);
  s_->lowspot_file_flag = 1;
  write_dike_overtopping(*s_);
  EXPECT_EQ(summary(),
            "You specifed overland dikes and lowspots \n"
            "The following cells experienced flow from over the embankment \n"
            "If no cells are listed then there was no flow overtopping the dike \n"
            "Check the 'maskmap' to see the location of these cells \n"
            "Dike Overtopped in cell:  1 \nDike Overtopped in cell:  2 \n"
            "Dike Overtopped in cell:  7 \n\n");
}

// The end of a run with two lakes on the network: the lake terms (entry 0, all lakes) enter the
// channel balances and each lake lists its own books. Sand: in = 4 from the overland + 1 at the
// start, out = 2 through the outlet + 1.5 into the lakes: 30 %. Wash load: in = 3 + 1 from the
// lakes, out = 2 + 0.5 into them: 37.5 %. Overall 3 of 9. Slot 1 of each lake row holds another
// class's amount, which none of the lines shows.
TEST_F(SedimentSummariesTest, RunWithLakesBooksThemInTheChannelBalancesAndListsTheirOwnBooks) {
  // A code above 9 keeps the overland summary out, which leaves the channel and lake parts as the
  // subject of the test.
  s_->soil_erosion = 12;
  s_->channel_sediment = 1;
  s_->chan_lakes = 1;
  s_->num_lakes = 2;
  s_->tot_sed_to_chan = to_channels_.data();
  s_->chan_sand_init_vol = 1.0;
  s_->sand_to_chan_total = 4.0;
  s_->sand_out_total = 2.0;
  s_->wash_out_total = 2.0;
  // These two are set apart from the rows per lake and do not match their sums (2.5 against 0.25 +
  // 0.5 from the overland). The expected lines show them unchanged, so the summary prints them as
  // given and does not add up the lakes.
  s_->lake_wash_in_total = 2.5;
  s_->lake_wash_settled_total = 1.3;
  // Entry 0 is the sum of the lakes, 1.0 + 0.5. It serves both the channel balance and the line
  // for all lakes, while entries 1 and 2 go to the lakes' own lists.
  std::vector<double> sand_in{1.5, 1.0, 0.5};
  std::vector<double> depo_in{0.6, 0.4, 0.2};
  s_->tot_lake_sand_in = sand_in.data();
  s_->tot_lake_depo_in = depo_in.data();
  // [lake][class]
  std::vector<std::vector<double>> to_chan{{1.0, 9.0}, {0.75, 9.0}, {0.25, 9.0}},
      from_chan{{0.5, 9.0}, {0.375, 9.0}, {0.125, 9.0}}, from_overland{{}, {0.25, 9.0}, {0.5, 9.0}},
      settled{{}, {0.125, 9.0}, {0.0625, 9.0}}, suspended{{}, {2.0, 9.0}, {1.0, 9.0}},
      volume_conc{{}, {1e-4, 9.0}, {2e-4, 9.0}}, conc{{}, {265.0, 9.0}, {530.0, 9.0}};
  // Holds the pointer rows of all seven tables. Their addresses are handed to the state only after
  // the loop, when no further push_back can move anything.
  std::vector<std::vector<double*>> rows;
  for (auto* table :
       {&to_chan, &from_chan, &from_overland, &settled, &suspended, &volume_conc, &conc}) {
    rows.push_back({(*table)[0].data(), (*table)[1].data(), (*table)[2].data()});
  }
  // The row numbers follow the order of the tables in the loop above; a table added or moved there
  // has to be moved here too. Where row 0 is empty, only the rows of the single lakes may be read.
  s_->GLOBAL_SS_vol_lake_to_chan = rows[0].data();
  s_->GLOBAL_SS_vol_chan_to_lake = rows[1].data();
  s_->GLOBAL_SS_vol_overland_to_lake = rows[2].data();
  s_->GLOBAL_SS_vol_lake_settled = rows[3].data();
  s_->SS_vol_lake = rows[4].data();
  s_->SS_conc_vol_lake = rows[5].data();
  s_->SS_conc_lake = rows[6].data();
  ASSERT_TRUE(write_sediment_summaries(*s_, err_));
  // The tables die with the test body and TearDown does not know these pointers, so they are
  // cleared right after the only call that uses them.
  s_->tot_lake_sand_in = s_->tot_lake_depo_in = nullptr;
  s_->GLOBAL_SS_vol_lake_to_chan = s_->GLOBAL_SS_vol_chan_to_lake = nullptr;
  s_->GLOBAL_SS_vol_overland_to_lake = s_->GLOBAL_SS_vol_lake_settled = nullptr;
  s_->SS_vol_lake = s_->SS_conc_vol_lake = s_->SS_conc_lake = nullptr;
  s_->new_bed_elevations_fp.close();
  const std::string text = summary();
  // Only the end of the text is compared, from the sand going to the lakes onward. The volume
  // fraction 1e-4 of lake 1 is expected as 100 cc/m3, a factor of one million, whereas the mg/L
  // value is printed as stored.
  EXPECT_TRUE(
      text.ends_with("Total sand from chan to lakes:                   1.50000000 m3\n"
                     "Total sand outlet discharge:                     2.00000000 m3\n"
                     "Final sand in channels:                          0.00000000 m3\n"
                     "\n"
                     "Total wash-load to chan from overland:           3.00000000 m3\n"
                     "Total wash-load from chan to lakes :             0.50000000 m3\n"
                     "Total wash-load from lake to chan:               1.00000000 m3\n"
                     "Total wash-load outlet discharge:                2.00000000 m3\n"
                     "Final wash-load remaining in suspension:         0.00000000 m3\n"
                     "\n Total channel sediment mass-balance:\n"
                     "Mass conservation error for wash load:      37.500000 percent\n"
                     "Mass conservation error for sand load:      30.000000 percent\n"
                     "Overall channel sediment mass cons. error:  33.333333 percent\n"
                     "\n"
                     "Lake Summary \n"
                     "Net wash-load into lakes from overland:                            2.5 m3\n"
                     "Total wash-load settled in lakes:                                  1.3 m3\n"
                     "Total sand-load from upstream channel settled in lake bed:         1.5 m3\n"
                     "Total overland sand-load settled in lake boundaries:               0.6 m3\n"
                     "\n"
                     "Summary for lake 1 \n"
                     "\n"
                     "Total vol of SS from lake to chan                 0.75000000 m3 \n"
                     "Total vol of SS from chan to lake                 0.37500000 m3 \n"
                     "Total net vol of SS from overland to lake         0.25000000 m3 \n"
                     "Total vol of SS settled in lake                   0.12500000 m3 \n"
                     "Total Suspended Sediment in lake                  2.00000000 m3 \n"
                     "\n"
                     "Suspended Sediment Concentration                  100.00000000 cc/m3\n"
                     "Suspended Sediment Concentration                  265.00000000 mg/L\n"
                     "\n"
                     "Total sand settled into lake bottom:              1.00000000 m3 \n"
                     "Total sand settled in lake boundary:              0.40000000 m3 \n"
                     "Summary for lake 2 \n"
                     "\n"
                     "Total vol of SS from lake to chan                 0.25000000 m3 \n"
                     "Total vol of SS from chan to lake                 0.12500000 m3 \n"
                     "Total net vol of SS from overland to lake         0.50000000 m3 \n"
                     "Total vol of SS settled in lake                   0.06250000 m3 \n"
                     "Total Suspended Sediment in lake                  1.00000000 m3 \n"
                     "\n"
                     "Suspended Sediment Concentration                  200.00000000 cc/m3\n"
                     "Suspended Sediment Concentration                  530.00000000 mg/L\n"
                     "\n"
                     "Total sand settled into lake bottom:              0.50000000 m3 \n"
                     "Total sand settled in lake boundary:              0.20000000 m3 \n"
                     "\n"))
      << text;
}

// Code 9 is the last one that still gets the overland summary, which pins the boundary to the test
// with code 12 from the other side.
TEST_F(SedimentSummariesTest, ErosionCodeNineStillWritesTheOverlandSummary) {
  s_->soil_erosion = 9;
  ASSERT_TRUE(write_sediment_summaries(*s_, err_));
  const std::string text = summary();
  EXPECT_TRUE(text.starts_with("Overland Sediment Summary\n")) << text;
}

TEST_F(SedimentSummariesTest, EventSuperlinkLineShowsTheEventWhileTheBalanceUsesTheRun) {
  s_->storm_sewer = 1;
  // The event amount (0.25) and the run's total (1.0) differ on purpose. The printed line has to
  // show the first, the balance has to use the second: 10 = 4 deposited + 1 suspended + 4 outlet +
  // 1 superlinks. With 0.25 the error would be 7.5 percent.
  s_->event_ov_to_superlink_sed = {0.0, 0.25, 0.0};
  s_->GLOBAL_OV_TO_SUPERLINK_SED = {0.0, 1.0, 0.0};
  totals_[1][3] = 4.0;  // the outlet and the superlinks take the 5 m3 that left
  s_->sed_water_to_sl_event = 12.0;
  // Only the underlying stream is taken; the state's summary still owns it, and summary() closes
  // it below.
  std::FILE* out = s_->summary;
  write_event_sediment_report(out, *s_);
  const std::string text = summary();
  EXPECT_NE(text.find("Total sediment 1 into superlinks (event)           0.25000000 m3\n\n"
                      "Total water carrying sediments to superlinks (event)      12.00000000 m3\n"
                      "Mass balance error for sediment 1     0.0000 percent \n"),
            std::string::npos)
      << text;
  // First and last occurrence are the same, and the search above has found one, so the water line
  // is printed once and not again for class 2.
  EXPECT_EQ(text.find("carrying"), text.rfind("carrying")) << text;
  EXPECT_EQ(text.find("Channel sediment"), std::string::npos) << text;
}

// Class 2 loses 4 m3: 2 deposited and 2 into the channels, which closes the balance. Its 2 m3 into
// the lakes are printed but not counted; counting them would make 6 m3 out of 4.
TEST_F(SedimentSummariesTest, SandClassGetsNoLakeNoteAndLeavesItsLakeVolumeOutOfItsBalance) {
  s_->channel_sediment = 1;
  s_->chan_lakes = 1;
  // The new row has four values like the old one, because SetUp has already taken the address of
  // its storage. A longer row could move it and leave total_rows_ behind.
  totals_[2] = {-4.0, 0.0, 2.0, 0.0};
  std::vector<double> to_channels{0.0, 5.0, 2.0};
  std::vector<double> to_lakes{0.0, 1.0, 2.0};
  // One row is enough, since row 0 stands for all lakes together and is indexed by class.
  std::vector<double*> lake_rows{to_lakes.data()};
  s_->tot_sed_to_chan = to_channels.data();
  s_->sed_vol_overland_to_lake = lake_rows.data();
  ASSERT_TRUE(write_sediment_summaries(*s_, err_));
  s_->sed_vol_overland_to_lake = nullptr;
  const std::string text = summary();
  EXPECT_NE(text.find("Net sediment 2 from overland to lakes:             2.00000000 m3\n"
                      "Mass balance error for sediment 2     0.0000 percent \n\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("NOTE:  Interactions between sediment 1 and lakes"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("sediment 2 and lakes"), std::string::npos) << text;
}

// Calls the writer twice on unchanged data and expects the same block twice, so the file is
// appended to and not started afresh.
TEST_F(SedimentSummariesTest, LateralSedimentFileGainsOneBlockPerRun) {
  s_->channel_sediment = 1;
  s_->options.fyssi = 1;
  std::snprintf(s_->options.fyssi_file, sizeof s_->options.fyssi_file, "%s", "f.txt");
  s_->links = 1;
  std::vector<long> nx{0, 2};
  // [node][link][class]
  std::vector<std::vector<double>> classes{{}, {0.0, 1.0, 0.5}, {0.0, 2.0, 0.25}};
  // Node 0 and link 0 are null pointers, so a loop that started at 0 would fail at once instead of
  // printing wrong numbers.
  std::vector<std::vector<double*>> links{{}, {nullptr, classes[1].data()},
                                          {nullptr, classes[2].data()}};
  std::vector<double**> nodes{nullptr, links[1].data(), links[2].data()};
  s_->nx = nx.data();
  s_->qlat_tot_sed = nodes.data();
  write_lateral_sediment_file(*s_);
  write_lateral_sediment_file(*s_);
  s_->nx = nullptr;
  s_->qlat_tot_sed = nullptr;
  // Each class takes a line and each node a column: class 1 has 1.00 at node 1 and 2.00 at node 2,
  // class 2 has 0.50 and 0.25. An empty line and 58 dashes end the block.
  const std::string block = "  1.00   2.00 \n  0.50   0.25 \n\n" + std::string(58, '-') + "\n";
  EXPECT_EQ(program_runner::read_file("f.txt"), block + block);
}

}  // namespace

namespace {

// The event's channel sediment: sand 4 m3 at the start + 6 from the overland, 9 through the
// outlet; wash load 2 + 3 from the overland, 4 through the outlet. With lakes the lakes give
// 1 m3 of wash load and take 0.5 of it and 0.25 of sand. The two nodes of the stream link
// hold 0.25 + 0.25 m3 of sand and 0.1 + 0.15 of wash load at the end; the lake link's node
// holds none of the channels' sediment.
// On the overland, class 1 (fine) loses 10 m3: 4 deposited, 1 in suspension, and with lakes
// 1 m3 into them; the rest is unaccounted (none reaches the outlet with channel sediment).
TEST_F(SedimentSummariesTest, EventChannelBalanceSumsEachLoadWithTheLakes) {
  // One pass of the test: whether lakes are on, the expected overland line and the expected
  // balance lines.
  struct lake_case {
    bool lakes;
    const char* overland;
    const char* lines;
  };
  // The overall error is taken from the summed loads, not from the mean of the two percentages.
  // Without lakes 15 in and 13.75 out give 1.25 / 15 = 8.33 percent; with lakes 16 in and 14.5 out
  // give 1.5 / 16 = 9.375 percent.
  const lake_case cases[] = {
      {false, "Mass balance error for sediment 1    50.0000 percent \n",
       "Mass conservation error for wash load:      15.000000 percent\n"  // 5 in, 4.25 out
       "Mass conservation error for sand load:       5.000000 percent\n"  // 10 in, 9.5 out
       "Overall channel sediment mass cons. error:   8.333333 percent\n"},
      {true, "Mass balance error for sediment 1    40.0000 percent \n",
       "Mass conservation error for wash load:      20.833333 percent\n"  // 6 in, 4.75 out
       "Mass conservation error for sand load:       2.500000 percent\n"  // 10 in, 9.75 out
       "Overall channel sediment mass cons. error:   9.375000 percent\n"},
  };
  // Entry 0 is the 3 m3 of wash load in the balance; entries 1 and 2 appear in the lines per
  // class. The sand from the overland does not come from here but from its own event total.
  std::vector<double> to_channels{3.0, 2.0, 1.0};
  std::vector<double> overland_to_lakes{0.0, 1.0, 0.0};
  double* overland_to_lakes_row = overland_to_lakes.data();
  // [node][link], slot 0: link 1 a stream of two nodes, link 2 a lake.
  std::vector<long> nodes{0, 2, 1};
  std::vector<long> types{0, kLinkTrapezoid, kLinkLake};
  // The 5.0 at node 1 of link 2 lies in the lake and must stay out of the sum. If it were counted,
  // more sand would leave than came in and the balance line would no longer match.
  double sand[3][3] = {{}, {0.0, 0.25, 5.0}, {0.0, 0.25, 0.0}};
  double wash[3][3] = {{}, {0.0, 0.1, 5.0}, {0.0, 0.15, 0.0}};
  // The state expects three levels of pointers, [node][link] and then the values of that node, of
  // which only the first exists here. These arrays supply the missing levels over the plain
  // tables.
  double* sand_cells[3][3];
  double* wash_cells[3][3];
  double** sand_rows[3];
  double** wash_rows[3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      sand_cells[i][j] = &sand[i][j];
      wash_cells[i][j] = &wash[i][j];
    }
    sand_rows[i] = sand_cells[i];
    wash_rows[i] = wash_cells[i];
  }
  std::vector<double> sand_to_lakes{0.25};
  std::vector<double> wash_to_lakes{0.5};
  std::vector<double> wash_from_lakes{1.0};
  double* to_lakes_row = wash_to_lakes.data();
  double* from_lakes_row = wash_from_lakes.data();
  for (const lake_case& c : cases) {
    SCOPED_TRACE(c.lakes);
    // The first pass finds the file from SetUp still open. The second finds it closed by summary()
    // and reopens it with "w", which empties it, so each text holds one case only.
    if (static_cast<FILE*>(s_->summary) == nullptr) {
      ASSERT_TRUE(s_->summary.open("s.out", "w"));
    }
    s_->channel_sediment = 1;
    s_->chan_lakes = c.lakes;
    s_->event_chan_sand_init = 4.0;
    s_->sand_to_chan_event = 6.0;
    s_->sand_out_event = 9.0;
    s_->event_chan_wash_init = 2.0;
    s_->event_sed_to_chan = to_channels.data();
    s_->wash_out_event = 4.0;
    // The lake amounts are set in both passes. In the pass without lakes they are there but must
    // not enter the balance, which the 15 percent for wash load checks.
    s_->event_lake_sand_in = sand_to_lakes.data();
    s_->SS_vol_chan_to_lake = &to_lakes_row;
    s_->SS_vol_lake_to_chan = &from_lakes_row;
    s_->sed_vol_overland_to_lake = &overland_to_lakes_row;
    s_->links = 2;
    s_->nx = nodes.data();
    s_->ltype = types.data();
    s_->ch_sand_vol = sand_rows;
    s_->ch_wash_vol = wash_rows;
    write_event_sediment_report(s_->summary, *s_);
    const std::string text = summary();
    EXPECT_NE(text.find(c.overland), std::string::npos) << text;
    EXPECT_NE(text.find(c.lines), std::string::npos) << text;
    EXPECT_NE(text.find("Total sediment 1 transported into channels this event:       2.00 m3\n"
                        "Total sediment 2 transported into channels this event:       1.00 m3\n"),
              std::string::npos)
        << text;
  }
  // Most of these point into arrays on the stack of this test, which are gone before TearDown
  // runs.
  s_->event_sed_to_chan = s_->event_lake_sand_in = nullptr;
  s_->SS_vol_chan_to_lake = s_->SS_vol_lake_to_chan = s_->sed_vol_overland_to_lake = nullptr;
  s_->nx = s_->ltype = nullptr;
  s_->ch_sand_vol = s_->ch_wash_vol = nullptr;
}

}  // namespace

namespace {

// The event report writes the overland summary for the first overland method (codes up to 9)
// and the channel part for every code when channel sediment is routed.
TEST_F(SedimentSummariesTest, EventReportWritesTheOverlandSummaryForErosionCodesUpToNine) {
  // 9 and 10 are the two sides of the boundary and 1 an ordinary low code. Comparing the result of
  // starts_with with code <= 9 checks presence and absence in one statement.
  for (const int64_t code : {1, 9, 10}) {
    SCOPED_TRACE(code);
    // From the second code on, the file was closed by summary() and has to be opened anew.
    if (static_cast<FILE*>(s_->summary) == nullptr) {
      ASSERT_TRUE(s_->summary.open("s.out", "w"));
    }
    s_->soil_erosion = code;
    s_->channel_sediment = 1;
    write_event_sediment_report(s_->summary, *s_);
    const std::string text = summary();
    EXPECT_EQ(text.starts_with("Overland Sediment Summary\n"
                               "Quantities, except for amounts to Superlinks, are running totals "
                               "for simulation - NOT EVENT \n"
                               "Quantities for amount of sediment to superlink is for the single "
                               "event\n"),
              code <= 9)
        << text;
    EXPECT_NE(text.find("Channel sediment routing mass quantities\nQuanties are this Event \n"),
              std::string::npos)
        << text;
  }
}

// Two lakes, each with amounts of its own; row 0 and element 0 stand for all lakes.
TEST_F(SedimentSummariesTest, EventLakeSummaryListsEachLakesAmounts) {
  // With code 10 the overland summary is absent, so the report consists of the channel and lake
  // parts.
  s_->soil_erosion = 10;
  s_->channel_sediment = 1;
  s_->chan_lakes = 1;
  s_->num_lakes = 2;
  s_->lake_wash_in_event = 4.5;
  s_->lake_wash_settled_event = 2.0;
  // In this and the next two vectors entry 0 is the sum of the lakes, here 0.0625 + 0.125 =
  // 0.1875. The line for all lakes is checked against it and the lists per lake against entries 1
  // and 2.
  std::vector<double> sand_in{0.1875, 0.0625, 0.125};
  std::vector<double> depo_in{1.0, 0.375, 0.625};
  std::vector<double> initial{1.5, 0.5, 1.0};
  // Per lake: to the channels, from the channels, from the overland, settled, in suspension,
  // volume fraction, concentration.
  std::vector<std::vector<double>> rows{{0.75, 0.375, 4.5, 2.0, 6.5, 0.0, 0.0},
                                        {0.25, 0.125, 1.5, 0.75, 2.5, 0.000002, 5.3},
                                        {0.5, 0.25, 3.0, 1.25, 4.0, 0.0000035, 9.25}};
  // The amounts above are easier to read per lake, but the state wants one table per quantity,
  // indexed [lake][class]. The loop turns rows[lake][quantity] into cells[quantity][lake], and
  // each pointer reaches a single value, the one at class 0.
  std::vector<std::vector<double>> cells(7, std::vector<double>(3));
  std::vector<std::vector<double*>> tables(7, std::vector<double*>(3));
  for (int t = 0; t < 7; ++t) {
    for (int l = 0; l < 3; ++l) {
      cells[t][l] = rows[l][t];
      tables[t][l] = &cells[t][l];
    }
  }
  s_->event_lake_sand_in = sand_in.data();
  s_->event_lake_depo_in = depo_in.data();
  s_->init_sed_vol_lake = initial.data();
  // Addresses of the state's own pointers, so that the same list can set them before the call and
  // clear them after it. The order has to match the columns of rows, or the quantities would be
  // printed under each other's labels.
  double*** fields[] = {
      &s_->SS_vol_lake_to_chan, &s_->SS_vol_chan_to_lake, &s_->SS_vol_overland_to_lake,
      &s_->SS_vol_lake_settled, &s_->SS_vol_lake,         &s_->SS_conc_vol_lake,
      &s_->SS_conc_lake};
  for (int t = 0; t < 7; ++t) *fields[t] = tables[t].data();
  write_event_sediment_report(s_->summary, *s_);
  for (double*** field : fields) *field = nullptr;
  s_->event_lake_sand_in = s_->event_lake_depo_in = s_->init_sed_vol_lake = nullptr;
  const std::string text = summary();
  EXPECT_NE(text.find("Event sand from chan to lakes:                   0.18750000 m3\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Event wash-load from chan to lakes :             0.37500000 m3\n"
                      "Event wash-load from lake to chan:               0.75000000 m3\n"),
            std::string::npos)
      << text;
  // The fractions 0.000002 and 0.0000035 are expected as 2 and 3.5 cc/m3, again times one million.
  // All amounts of the two lakes differ, so a value taken from the wrong lake shows up.
  EXPECT_TRUE(text.ends_with(
      "\n"
      "Lake Summary \n"
      "Quanties are for this event \n"
      "Net wash-load into lakes from overland:                           4.50000000 m3\n"
      "Total wash-load settled in lakes:                                 2.00000000 m3\n"
      "Total sand-load from upstream channel settled in lake bed:        0.18750000 m3\n"
      "Total overland sand-load settled in lake boundaries:              1.00000000 m3\n"
      "\n"
      "Summary for lake 1 \n"
      "Quanties are for this event \n"
      "Initial vol of SS in lake:                        0.50000000 m3 \n"
      "Event vol of SS from lake to chan                 0.25000000 m3 \n"
      "Event vol of SS from chan to lake                 0.12500000 m3 \n"
      "Event net vol of SS from overland to lake         1.50000000 m3 \n"
      "Event vol of SS settled in lake                   0.75000000 m3 \n"
      "Total Suspended Sediment in lake                  2.50000000 m3 \n"
      "\n"
      "Suspended Sediment Concentration                    2.00000000 cc/m3\n"
      "Suspended Sediment Concentration                    5.30000000 mg/L\n"
      "\n"
      "Event sand settled into lake bottom:              0.06250000 m3 \n"
      "Event sand settled in lake boundary:              0.37500000 m3 \n"
      "Summary for lake 2 \n"
      "Quanties are for this event \n"
      "Initial vol of SS in lake:                        1.00000000 m3 \n"
      "Event vol of SS from lake to chan                 0.50000000 m3 \n"
      "Event vol of SS from chan to lake                 0.25000000 m3 \n"
      "Event net vol of SS from overland to lake         3.00000000 m3 \n"
      "Event vol of SS settled in lake                   1.25000000 m3 \n"
      "Total Suspended Sediment in lake                  4.00000000 m3 \n"
      "\n"
      "Suspended Sediment Concentration                    3.50000000 cc/m3\n"
      "Suspended Sediment Concentration                    9.25000000 mg/L\n"
      "\n"
      "Event sand settled into lake bottom:              0.12500000 m3 \n"
      "Event sand settled in lake boundary:              0.62500000 m3 \n"
      "\n"))
      << text;
}

}  // namespace
