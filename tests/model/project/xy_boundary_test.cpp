/*
 * Checks both directions of the XY boundary exchange: xy_output samples an outer grid and writes
 * files, and xy_input reads such files and drives boundary cells from them. Input runs in steps: a
 * read call turns the file into points and time series in a shared store, an Init call ties points
 * to cells by type, and the put calls then set depths or heads for a given time and book the gain
 * and loss. Stream points are instead matched to a link and node. On the output side init fixes
 * the sample points, init_streams finds where links cross the nested mask, and write adds a row.
 * Cell, link and node arrays count from 1, whereas point lists count from 0.
 */
#include "xy_boundary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "allocators.h"
#include "dates.h"
#include "err_struct.h"
#include "link_type.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "time_series.h"

namespace {

using program_runner::read_file;
using program_runner::write_file;

class XyInputTest : public ::testing::Test {
 protected:
  // Declared first and so destroyed last: the folder is still there while the store and the input
  // are taken down.
  working_folder folder;
  timeseries store;
  xy_input input;
  err_struct err;

  // Runs `read` with standard output captured and gives what it printed.
  template <class Read>
  std::string printed(Read read) {
    testing::internal::CaptureStdout();
    read();
    return testing::internal::GetCapturedStdout();
  }
};

// A table row at 2005-06-01 00:00 of the given values.
std::string row(const std::string& values) { return "2005 06 01 00 00\t" + values + "\n"; }

TEST_F(XyInputTest, ReaderMessagesLeaveTheCardWithoutEffect) {
  const struct {
    const char* what;
    const char* file;  // null: no file
    const char* message;
  } cases[] = {
      {"wrong header", "ABC\n2\nDATE TIME 1 2\n",
       "Error: file used for groundwater xy boundary input file is not of appropriate type. File "
       "header does not match XY_GW_HEAD.\n"},
      {"missing file", nullptr, "Error: unable to open groundwater xy boundary input file.\n"},
      {"no points", "XY_GW_HEAD\n0\n",
       "Warning: No points in groundwater xy boundary input file.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the file of the case before would still open, and the missing-file case would
    // never be reached.
    std::remove("g.xy");
    if (c.file != nullptr) write_file("g.xy", c.file);
    // A new object for each case, so that points or flags of one case can't show up in the next.
    xy_input fresh;
    EXPECT_EQ(printed([&] { fresh.readgwts("g.xy", nullptr, &store); }), c.message);
    EXPECT_FALSE(fresh.do_gw());
    EXPECT_EQ(fresh.gwpts.get_num_cells(), 0);
  }
  // The header is compared over its own length, so the point-form header passes.
  write_file("g.xy", "XY_GW_HEAD_INTERP\n1\nDATE TIME 4\n" + row("1.5"));
  EXPECT_EQ(printed([&] { input.readgwts("g.xy", nullptr, &store); }), "");
  // The file is taken as plain form: the 4 in the third line is a cell number, although the header
  // is that of the other form.
  EXPECT_EQ(input.num_gwpts, 1);
  EXPECT_EQ(input.gwpts[0].cell, 4);
}

TEST_F(XyInputTest, WrittenOverlandFileReadsBackAsOneSeriesPerPoint) {
  // An outer grid of 2 x 2 cells numbered 1 to 4 and two points at cell centres.
  long** cells = nullptr;
  i2_alloc(&cells, 2, 2, "outer");
  cells[1][1] = 1;
  cells[1][2] = 2;
  cells[2][1] = 3;
  cells[2][2] = 4;
  double depth[5] = {0, 0.1, 0.2, 0.3, 0.4};
  // Each line gives x, y and the number of the receiving cell. With the top edge at 1020 and the
  // left edge at 500, (505, 1015) falls in cell 1 and (515, 1005) in cell 4, which feed the
  // receiving cells 7 and 9.
  write_file("pts.txt", "2\n505 1015 7\n515 1005 9\n");
  const double t0 = greg_2_jul(2005, 6, 1, 0, 0, 0.0);
  {
    xy_output out(nullptr);
    out.SetInput("pts.txt", kXYOutputPoints);
    out.SetOVOutputFile("ov.xy");
    out.init(1020, 500, 2, 2, 10, cells, depth, nullptr, nullptr);
    out.write(t0);
    // The writer reads the depth array anew at each write, so changing it in place is enough. It
    // also means that the array must outlive the writer.
    depth[1] = 1.25;
    depth[4] = 2.5;
    // Times are in days, so one minute is 1/1440.
    out.write(t0 + 1.0 / 1440.0);
  }
  i2_free(&cells);
  // The block above has ended the writer by now, so the file is complete with its END_TS. The
  // depths have at most three decimals, as many as the file keeps, which is why they can be read
  // back to within 1e-12.
  EXPECT_EQ(read_file("ov.xy"),
            "XY_OV_DEPTH\n2\nDATE       TIME \t         7         9\n"
            "2005 06 01 00 00\t     0.100     0.400\n"
            "2005 06 01 00 01\t     1.250     2.500\nEND_TS\n");

  EXPECT_EQ(printed([&] { input.readovts("ov.xy", nullptr, &store); }), "");
  ASSERT_EQ(input.num_ovpts, 2);
  EXPECT_TRUE(input.do_ov());
  const double expected[2][2] = {{0.1, 1.25}, {0.4, 2.5}};
  for (long i = 0; i < 2; ++i) {
    const tspointholder& p = input.ovpts[i];
    EXPECT_EQ(p.cell, i == 0 ? 7 : 9);
    ASSERT_NE(p.series, nullptr);
    // The store needs a separate name for each column: the header word followed by the point's
    // index from 0 in four digits.
    EXPECT_STREQ(p.series->name, i == 0 ? "XY_OV_DEPTH_0000" : "XY_OV_DEPTH_0001");
    EXPECT_NEAR(store.tsValFromTime(t0, p.series), expected[i][0], 1e-12);
    EXPECT_NEAR(store.tsValFromTime(t0 + 1.0 / 1440.0, p.series), expected[i][1], 1e-12);
  }
}

TEST_F(XyInputTest, UpdatesBookRisesAndFallsSeparatelyAndClipOverlandDepths) {
  write_file("ov.xy", "XY_OV_DEPTH\n3\nDATE TIME 1 2 3\n" + row("0.3 0.3 -0.5") + "END_TS\n");
  write_file("st.xy", "XY_OV_DEPTH\n3\nDATE TIME 1 2 3\n" + row("1.3 1.3 0.5") + "END_TS\n");
  write_file("gw.xy", "XY_GW_HEAD\n3\nDATE TIME 1 2 3\n" + row("0.3 0.3 -0.5") + "END_TS\n");
  input.readovts("ov.xy", nullptr, &store);
  input.readgwts("gw.xy", nullptr, &store);
  const double cx[4] = {0, 5, 15, 25};
  const double cy[4] = {0, 5, 5, 5};
  long types[4] = {0, 0, 0, 0};
  // Marks the cells named in the file directly in the type array. The same array then goes to both
  // Init calls, so this has to come first.
  input.set_ov_point_types(types, 3, err);
  EXPECT_EQ(types[1] + types[2] + types[3], 27);
  input.InitOvInterpBdy(types, 3, cx, cy, err);
  input.InitGwInterpBdy(types, 3, cx, cy, err);
  const double t = greg_2_jul(2005, 6, 1, 0, 0, 0.0);
  const double area = 100.0;  // 10 m cells

  double h[4] = {0, 0.2, 0.4, 0.0};
  // The negative start shows that the call sets gain and loss instead of adding to them: 10 is
  // expected, not 9.
  double gain = -1.0;
  double loss = -1.0;
  // Cell 1 rises from 0.2 to 0.3 and cell 2 falls from 0.4 to 0.3. Booked apart, they give a gain
  // of 10 and a loss of 10, where a net sum would hide both.
  input.put_ovts(h, 10, gain, loss, t, &store);
  EXPECT_NEAR(gain, 0.1 * area, 1e-9);
  EXPECT_NEAR(loss, 0.1 * area, 1e-9);
  EXPECT_DOUBLE_EQ(h[3], 0.0);  // a negative value is depth 0

  double head[4] = {0, 0.2, 0.4, 0.0};
  const double factor[4] = {0, 0.2, 0.2, 0.2};
  // Groundwater volumes are scaled by the cell's factor: the rise of 0.1 gives 0.2 * 0.1 * 100 =
  // 2, and the falls of 0.1 and 0.5 give 12.
  input.put_gwts(head, factor, 10, gain, loss, t, &store);
  EXPECT_NEAR(gain, 0.2 * 0.1 * area, 1e-9);
  EXPECT_NEAR(loss, 0.2 * (0.1 + 0.5) * area, 1e-9);
  EXPECT_DOUBLE_EQ(head[3], -0.5);  // heads are not clipped

  // As water-surface elevations over ground at 1 m: the third level lies below the ground.
  xy_input stage;
  stage.readovts("st.xy", nullptr, &store);
  stage.InitOvInterpBdy(types, 3, cx, cy, err);
  double d[4] = {0, 0.2, 0.4, 0.1};
  const double ground[4] = {0, 1, 1, 1};
  // The depth is the level less the ground: 1.3 - 1 = 0.3 for cells 1 and 2. For cell 3 it is 0.5
  // - 1, which is below 0 and becomes a dry cell, so its 0.1 of water is booked as loss along with
  // the 0.1 from cell 2.
  stage.put_ovtsstage(d, ground, 10, gain, loss, t, &store);
  EXPECT_NEAR(d[1], 0.3, 1e-12);
  EXPECT_NEAR(d[2], 0.3, 1e-12);
  EXPECT_DOUBLE_EQ(d[3], 0.0);
  EXPECT_NEAR(gain, 0.1 * area, 1e-9);
  EXPECT_NEAR(loss, 0.2 * area, 1e-9);
}

TEST_F(XyInputTest, BoundaryHeadsFollowTheRecordsAtTheClock) {
  write_file("gw.xy",
             "XY_GW_HEAD\n1\nDATE TIME 1\n2005 06 01 00 00\t1.0\n2005 06 01 01 00\t3.0\n"
             "2005 06 01 02 00\t2.0\nEND_TS\n");
  input.readgwts("gw.xy", nullptr, &store);
  long types[2] = {0, 0};
  const double c[2] = {0, 0};
  input.InitGwInterpBdy(types, 1, c, c, err);
  const double start = greg_2_jul(2005, 6, 1, 0, 0, 0.0);
  // The first and last records are held outside their range, and values in between are linear:
  // minute 105 is three quarters of the way from 3.0 to 2.0, so 2.25. The step from 30 to 105
  // jumps over the peak at 60, which therefore never shows in the head or the volumes.
  const struct {
    const char* what;
    double minutes;
    double head;
  } steps[] = {
      {"before the first record", -60, 1.0}, {"at the first record", 0, 1.0},
      {"between records", 30, 2.0},          {"past a record within one step", 105, 2.25},
      {"at the last record", 120, 2.0},      {"after the last record", 300, 2.0},
  };
  // Each step books only the change from the head it finds: 0.5 of the rise or fall on 100 m².
  const double factor[2] = {0, 0.5};
  double head[2] = {0, 0.0};
  double before = 0.0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    double gain = -1.0;
    double loss = -1.0;
    input.put_gwts(head, factor, 10, gain, loss, start + step.minutes / 1440.0, &store);
    // Near this date a double resolves about 4.7e-10 day. The steepest slope is 2 per hour or 48
    // per day, so the head can be off by some 2e-8, too much for the 1e-12 used elsewhere.
    EXPECT_NEAR(head[1], step.head, 1e-7);  // the clock is a Julian date
    EXPECT_NEAR(gain, 50.0 * std::max(step.head - before, 0.0), 1e-6);
    EXPECT_NEAR(loss, 50.0 * std::max(before - step.head, 0.0), 1e-6);
    // Carries the head on to the next step. The first step starts from 0, so it books the full
    // rise to 1.0 as 50.
    before = step.head;
  }
}

TEST_F(XyInputTest, InterpolatedCellsUseUpToFivePointsInFileOrderWithInverseSquareWeights) {
  // Three points; the first sits on the centre of cell 2.
  write_file("ov.xy", "XY_OV_DEPTH_INTERP\n3\nX 15 0 30\nY 5 0 5\n" + row("1 2 4") + "END_TS\n");
  write_file("gw.xy", "XY_GW_HEAD_INTERP\n3\nX 15 0 30\nY 5 0 5\n" + row("1 2 4") + "END_TS\n");
  input.readovtsinterp("ov.xy", nullptr, &store);
  input.readgwtsinterp("gw.xy", nullptr, &store);
  const double cx[4] = {0, 5, 15, 25};
  const double cy[4] = {0, 5, 5, 5};
  long ov_types[4] = {0, 8, 8, 1};
  long gw_types[4] = {0, 8, 8, 1};
  input.InitOvInterpBdy(ov_types, 3, cx, cy, err);
  input.InitGwInterpBdy(gw_types, 3, cx, cy, err);
  // Type 8 marks a cell to be interpolated. The overland call leaves that type in place, while the
  // groundwater call turns it into 2; cells of another type keep theirs in both.
  EXPECT_EQ(std::vector<long>(ov_types + 1, ov_types + 4), (std::vector<long>{8, 8, 1}));
  EXPECT_EQ(std::vector<long>(gw_types + 1, gw_types + 4), (std::vector<long>{2, 2, 1}));
  ASSERT_EQ(input.num_ovInterpPts, 2);
  const XYInterpData& first = input.ovInterpPts[0];
  EXPECT_EQ(first.cell, 1);
  ASSERT_EQ(first.num_points, 3);
  // From the centre (5, 5) the squared distances are 100, 50 and 625. The second point is nearest
  // yet stays second: with five points or fewer nothing is sorted, so weights and series follow
  // the file.
  EXPECT_NEAR(first.weights[0], 1.0 / 100.0, 1e-15);
  EXPECT_NEAR(first.weights[1], 1.0 / 50.0, 1e-15);
  EXPECT_NEAR(first.weights[2], 1.0 / 625.0, 1e-15);
  EXPECT_EQ(first.series_list[0], input.ovInterpSrc[0].series);
  EXPECT_EQ(first.series_list[2], input.ovInterpSrc[2].series);
  // The distance is 0 here, and the weight is a large finite number in place of a division by
  // zero.
  EXPECT_DOUBLE_EQ(input.ovInterpPts[1].weights[0], 1e8);

  const double t = greg_2_jul(2005, 6, 1, 0, 0, 0.0);
  double h[4] = {0, 0, 0, 0.7};
  double gain = 0.0;
  double loss = 0.0;
  input.put_ovts(h, 10, gain, loss, t, &store);
  const double w1 = 0.01, w2 = 0.02, w3 = 1.0 / 625.0;
  // The weighted sum is divided by the sum of weights: 0.0564 / 0.0316, about 1.785.
  EXPECT_NEAR(h[1], (w1 * 1 + w2 * 2 + w3 * 4) / (w1 + w2 + w3), 1e-12);
  EXPECT_NEAR(h[2], 1.0, 1e-6);  // the point on the centre dominates
  // Cell 3 has type 1, so it gets no interpolation entry and its depth is left alone; it adds
  // nothing to the gain either.
  EXPECT_DOUBLE_EQ(h[3], 0.7);
  EXPECT_NEAR(gain, (h[1] + h[2]) * 100.0, 1e-9);
}

TEST_F(XyInputTest, MoreThanFivePointsKeepTheFiveNearestInTheSortedOrder) {
  // Distances from the cell centre (0, 0): 5, 1, 3, 3, 2, 4; points 2 and 3 are equally far.
  write_file("ov.xy", "XY_OV_DEPTH_INTERP\n6\nX 5 1 3 0 2 0\nY 0 0 0 3 0 4\n" + row("1 2 3 4 5 6") +
                          "END_TS\n");
  input.readovtsinterp("ov.xy", nullptr, &store);
  const double cx[2] = {0, 0};
  const double cy[2] = {0, 0};
  long types[2] = {0, 8};
  input.InitOvInterpBdy(types, 1, cx, cy, err);
  ASSERT_EQ(input.num_ovInterpPts, 1);
  const XYInterpData& cell = input.ovInterpPts[0];
  ASSERT_EQ(cell.num_points, 5);
  std::vector<long> chosen;
  // The list holds series pointers, so each is traced back to its source point to get an index
  // that can be compared.
  for (ts_struct* s : cell.series_list) {
    for (long p = 0; p < 6; ++p) {
      if (input.ovInterpSrc[p].series == s) chosen.push_back(p);
    }
  }
  // Point 0, at distance 5, is the one left out. Points 3 and 2 tie at 3 and come out in the order
  // the sort leaves them.
  EXPECT_EQ(chosen, (std::vector<long>{1, 4, 3, 2, 5}));
  // Equal neighbours are allowed because of that tie: the weights are 1, 1/4, 1/9, 1/9 and 1/16.
  for (std::size_t k = 1; k < 5; ++k) EXPECT_GE(cell.weights[k - 1], cell.weights[k]);
}

TEST(DoQuickDistSort, SortsTheIndexListByDistance) {
  const double d[7] = {4, 1, 3, 3, 0.5, 9, 2};
  int64_t idx[7] = {0, 1, 2, 3, 4, 5, 6};
  // The bounds 0 and 6 are both inclusive. The distances stay as they are and the index list alone
  // is reordered.
  doQuickDistSort(d, idx, 7, 0, 6);
  std::vector<int64_t> sorted(idx, idx + 7);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                             [&](int64_t a, int64_t b) { return d[a] < d[b]; }));
  // Being in order is not enough, since a list that repeats one index would pass too. Sorting by
  // number shows that all seven are still there once.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6}));

  // Ties keep the order the partition leaves them in: 5 before 2, and 0 before 1.
  const double tied[6] = {3, 3, 1, 4, 2, 1};
  int64_t order[6] = {0, 1, 2, 3, 4, 5};
  doQuickDistSort(tied, order, 6, 0, 5);
  EXPECT_EQ(std::vector<int64_t>(order, order + 6), (std::vector<int64_t>{5, 2, 4, 0, 1, 3}));
}

TEST_F(XyInputTest, RefusesPointCellsOutsideTheGridAndType8CellsWithoutPoints) {
  write_file("ov.xy", "XY_OV_DEPTH\n2\nDATE TIME 3 40\n" + row("1 1") + "END_TS\n");
  input.readovts("ov.xy", nullptr, &store);
  std::vector<long> types(37, 0);
  std::vector<double> c(37, 0.0);
  // Cell 3 is valid and comes first, but cell 40 is not. The whole list is checked before a cell
  // is marked, so a refusal leaves the type array as it was.
  EXPECT_THROW(input.set_ov_point_types(types.data(), 36, err), int);
  EXPECT_EQ(err.message.str(),
            "Error: XY boundary point 2 of file ov.xy names cell 40, but the grid has 36 "
            "cells.\n");
  EXPECT_EQ(types[3], 0);  // nothing marked before the check

  // A number past the integer range is reported as it stands, not wrapped round to a negative.
  write_file("big.xy", "XY_OV_DEPTH\n1\nDATE TIME 1e30\n" + row("1") + "END_TS\n");
  xy_input big;
  big.readovts("big.xy", nullptr, &store);
  // Messages are added to a stream, so an exact comparison needs a record that has not been used.
  err_struct refused;
  // 1e30 is held at the largest 64-bit integer. Wrapped to a negative number, it would name a cell
  // that the file never mentions.
  EXPECT_THROW(big.set_ov_point_types(types.data(), 36, refused), int);
  EXPECT_EQ(refused.message.str(),
            "Error: XY boundary point 1 of file big.xy names cell 9223372036854775807, but the "
            "grid has 36 cells.\n");

  err_struct none;
  // One cell asks for interpolation, but this input has read no point-form file, so there would be
  // nothing to average.
  types[5] = 8;
  xy_input empty;
  EXPECT_THROW(empty.InitGwInterpBdy(types.data(), 36, c.data(), c.data(), none), int);
  EXPECT_EQ(none.message.str(),
            "Error: the groundwater boundary map has 1 cells of type 8 but no XY point-form "
            "boundary file was read.\n");
}

TEST_F(XyInputTest, StreamCardFileTakesLinkNodesAndNamedSeries) {
  write_file("q.ts", "VESKA_TS\nq1\nABSOLUTE\n2005 6 1 0 0 2.5\nEND_TS\n");
  // The series file has to be read first, because the cards look up their series by name while
  // they are read. That is why q1 is found and q2 is not.
  store.tsReadTSFile("q.ts", nullptr);
  write_file("st.txt",
             "VESKA_XY_ST_BDY_TS\nVESKA_TS\nXY 10 20\nTIMESERIES \"q1\"\nEND_TS\n"
             "VESKA_TS\nLINKNODE 4 2\nTIMESERIES \"q2\"\nEND_TS\nXY 1 1\nEND_TS\n");
  const std::string out = printed([&] { input.readst_VESKAts("st.txt", nullptr, &store); });
  EXPECT_EQ(out,
            "Error!!! unable to find time series [q2] for the xy boundary stream time series "
            "file.\n         Perhaps the related TIME_SERIES_FILE card in the project file is "
            "below the XYBDYINPUT_STTIMESERIES card?\n"
            "Warning: more END_TS than VESKA_TS lines in stream xy boundary file st.txt.\n");
  // The third block has an END_TS but no VESKA_TS in front of it, so it brings a warning and no
  // point. The point whose series is unknown is kept, with a null series.
  ASSERT_EQ(input.stpts.get_num_cells(), 2);
  EXPECT_EQ(input.stpts[0].x, 10.0);
  EXPECT_EQ(input.stpts[0].series, store.tsPointerFromName("q1"));
  EXPECT_EQ(input.stpts[1].linknode_given, 1);
  EXPECT_EQ(input.stpts[1].link, 4);
  EXPECT_EQ(input.stpts[1].series, nullptr);
  EXPECT_FALSE(input.do_st());  // these points take no part in the matching

  // The call cuts the card word out of the line itself and leaves the arguments, so it needs a
  // writable array and not a string literal. Leading blanks and letter case do not matter.
  char line[] = "  linknode 3 4";
  EXPECT_EQ(xy_input::translate_card(line), 4);
  EXPECT_STREQ(line, " 3 4");
}

TEST_F(XyInputTest, MatchesStreamPointsToTheNearestNodeMidpoint) {
  // The nodes of link 7 stand at x = 10 to 50, so the midpoint of nodes 3 and 4 is x = 35. The
  // point lies 0.1 m off it, and the pair is known by its lower node, 3.
  write_file("s.xy", "XY_STREAM_HYDROGRAPHS\n1\nX 35\nY 0.1\n" + row("1") + "END_TS\n");
  input.readstts("s.xy", nullptr, &store);
  ASSERT_TRUE(input.do_st());
  // Link 7 has nodes every 10 m along y = 0; links 1 to 6 are lakes far away.
  constexpr long kLinks = 7;
  std::vector<long> nodes(kLinks + 1, 5);
  std::vector<long> types(kLinks + 1, kLinkLake);
  types[7] = kLinkTrapezoid;
  double** x = nullptr;
  double** y = nullptr;
  d2_alloc(6, kLinks, &x, "x");
  d2_alloc(6, kLinks, &y, "y");
  // Just link 7 gets coordinates. The lakes stay at the origin, and their type keeps them out of
  // the search.
  for (long j = 1; j <= 5; ++j) x[j][7] = 10.0 * j;
  EXPECT_EQ(printed([&] { input.set_st_linknodes(kLinks, nodes.data(), types.data(), x, y); }),
            "Matching up stream input to current link/node network \nFor input 0 the closest "
            "link/node pair is 0.100000 m from link 7 node 3 \n \n\n");
  EXPECT_EQ(input.stpts[0].link, 7);
  EXPECT_EQ(input.stpts[0].node, 3);

  types[7] = kLinkTrapezoid;
  // A midpoint needs two nodes, so no candidate is left. The output then shows the starting
  // distance of the search, with link 0 and node 0 for no match.
  nodes[7] = 1;  // no stream link of more than one node
  EXPECT_EQ(printed([&] { input.set_st_linknodes(kLinks, nodes.data(), types.data(), x, y); }),
            "Matching up stream input to current link/node network \nFor input 0 the closest "
            "link/node pair is 999999.990000 m from link 0 node 0 \n \n\n");
  d2_free(&x);
  d2_free(&y);
}

TEST_F(XyInputTest, ASecondStreamHydrographFileRefillsThePointsFromTheFirst) {
  write_file("a.xy", "XY_STREAM_HYDROGRAPHS\n1\nX 145\nY 0\n" + row("1") + "END_TS\n");
  write_file("b.xy", "XY_STREAM_HYDROGRAPHS\n1\nX 75\nY 0\n" + row("2") + "END_TS\n");
  input.readstts("a.xy", nullptr, &store);
  input.readstts("b.xy", nullptr, &store);
  // The count in use is that of the second file, while the list has grown to 2 entries. Loops over
  // the points must go by num_stpts, or they would take in an entry that the last file did not
  // fill.
  ASSERT_EQ(input.num_stpts, 1);
  EXPECT_EQ(input.stpts.get_num_cells(), 2);
  EXPECT_EQ(input.stpts[0].x, 75.0);
  EXPECT_EQ(input.stpts[0].series, input.st_table);

  // One stream link with nodes every 10 m along y = 0 from x = 110: the second file's point is
  // matched, to the first pair; no pair reaches past the last node.
  const long nodes[2] = {0, 5};
  const long types[2] = {0, kLinkTrapezoid};
  double** x = nullptr;
  double** y = nullptr;
  d2_alloc(6, 1, &x, "x");
  d2_alloc(6, 1, &y, "y");
  // The midpoints run from x = 115 to 145. The second file's point at 75 is 40 m from the first;
  // the first file's point at 145 would have matched node 4 at distance 0, so the message shows
  // which one was used.
  for (long j = 1; j <= 5; ++j) x[j][1] = 100.0 + 10.0 * j;
  EXPECT_EQ(printed([&] { input.set_st_linknodes(1, nodes, types, x, y); }),
            "Matching up stream input to current link/node network \nFor input 0 the closest "
            "link/node pair is 40.000000 m from link 1 node 1 \n \n\n");
  d2_free(&x);
  d2_free(&y);
}

// Sets up an outer grid of 6 x 6 cells of 10 m, numbered 1 to 36 by rows from the top left corner
// at (500, 1060), with a nested mask and a channel file to go with it.
class XyOutputStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i2_alloc(&cells, 6, 6, "outer");
    long n = 0;
    for (int r = 1; r <= 6; ++r) {
      for (int c = 1; c <= 6; ++c) cells[r][c] = ++n;
    }
    // The mask covers rows 2 to 4 and columns 2 to 4 of the outer grid, so there are outer cells
    // on all sides of it.
    write_file("nest.asc",
               "north: 1050\nsouth: 1020\neast: 540\nwest: 510\nrows: 3\ncols: 3\n1 1 1\n1 1 1\n"
               "1 1 1\n");
    // Link 2 runs east along y = 1035 through the nested mask (x 510 to 540), crossing its
    // outline between nodes 1-2 and 4-5; link 3 stays outside.
    write_file("c.cif",
               "LINK 2\nNODE 1\nX_Y 505 1035\nNODE 2\nX_Y 515 1035\nNODE 3\nX_Y 525 1035\n"
               "NODE 4\nX_Y 535 1035\nNODE 5\nX_Y 545 1035\nLINK 3\nNODE 1\nX_Y 501 1001\n"
               "NODE 2\nX_Y 505 1005\n");
  }
  void TearDown() override { i2_free(&cells); }

  working_folder folder;
  long** cells = nullptr;
  // Entry 0 is unused, which makes 37 entries for cells 1 to 36.
  double depth[37] = {};
};

TEST_F(XyOutputStreamsTest, EachCrossingLinkGetsOnePointAtItsCrossingOfHighestNode) {
  double** q = nullptr;
  d2_alloc(6, 3, &q, "q");
  // Discharge is stored as [node][link]. Node 4 of link 2 is the single entry that is not 0, so
  // 1.5000 in the file proves that this pair was sampled.
  q[4][2] = 1.5;
  testing::internal::CaptureStdout();
  {
    xy_output out(nullptr);
    out.SetInput("nest.asc", kXYOutputMask);
    out.SetSTOutputFile("st.xy");
    out.init(1060, 500, 6, 6, 10, cells, depth, nullptr, nullptr);
    // Comes after init, which has read the nested mask, and before write, which samples the pairs
    // found here.
    out.init_streams("c.cif", q, nullptr);
    out.write(greg_2_jul(2005, 6, 1, 0, 5, 0.0));
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  d2_free(&q);
  // Link 2 enters at x = 510 between nodes 1 and 2 and leaves at x = 540 between nodes 4 and 5.
  // One point per link is kept, the later crossing, so the pair is 2,4 and the point (540, 1035)
  // on the outline.
  EXPECT_EQ(printed,
            "VESKA identified 1 stream link/nodes as crossing the inset mask boundary.\n2,4\t\n");
  EXPECT_EQ(read_file("st.xy"),
            "XY_STREAM_HYDROGRAPHS\n1\nX                 \t        540.000\n"
            "Y                 \t       1035.000\n2005 06 01 00 05\t         1.5000\nEND_TS\n");
}

TEST_F(XyOutputStreamsTest, ANestedMaskOfOneRowGivesAPointForEachCell) {
  write_file("row.asc",
             "north: 1050\nsouth: 1040\neast: 540\nwest: 510\nrows: 1\ncols: 3\n1 1 1\n");
  // Each depth equals its cell number, so the values in the file tell which outer cells were
  // sampled.
  for (long k = 1; k <= 36; ++k) depth[k] = static_cast<double>(k);
  {
    xy_output out(nullptr);
    // The single row lies in row 2 of the outer grid, columns 2 to 4, hence cells 8, 9 and 10.
    out.SetInput("row.asc", kXYOutputMask);
    out.SetOVOutputFile("ov.xy");
    out.init(1060, 500, 6, 6, 10, cells, depth, nullptr, nullptr);
    out.write(greg_2_jul(2005, 6, 1, 0, 0, 0.0));
  }
  // The points sit on the centres of outer cells 8, 9 and 10, which outweigh their neighbours.
  EXPECT_EQ(read_file("ov.xy"),
            "XY_OV_DEPTH\n3\nDATE       TIME \t         1         2         3\n"
            "2005 06 01 00 00\t     8.000     9.000    10.000\nEND_TS\n");

  // Names keep up to 1023 characters.
  xy_output named(nullptr);
  named.SetOVOutputFile(std::string(1023, 'a').c_str());
  // Seven characters too long: the name is cut to the first 1023 and not refused.
  named.SetGWOutputFile(std::string(1030, 'b').c_str());
  EXPECT_EQ(std::string(named.names[xy_output::kOverland]), std::string(1023, 'a'));
  EXPECT_EQ(std::string(named.names[xy_output::kGroundwater]), std::string(1023, 'b'));
}

TEST_F(XyOutputStreamsTest, PointFileSourceFindsNoCrossingAndStillWritesAHeader) {
  // The point sits right on node 2 of link 2. It still counts as no crossing, because a list of
  // points has no outline for a link to cross.
  write_file("pts.txt", "1\n515 1035 1\n");
  double** q = nullptr;
  d2_alloc(6, 3, &q, "q");
  testing::internal::CaptureStdout();
  {
    xy_output out(nullptr);
    out.SetInput("pts.txt", kXYOutputPoints);
    out.SetSTOutputFile("st.xy");
    out.init(1060, 500, 6, 6, 10, cells, depth, nullptr, nullptr);
    out.init_streams("c.cif", q, nullptr);
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  d2_free(&q);
  EXPECT_EQ(printed,
            "VESKA identified 0 stream link/nodes as crossing the inset mask boundary.\n\n");
  // The file is complete even with no points and no call to write: a count of 0, empty X and Y
  // lines and the closing END_TS.
  EXPECT_EQ(read_file("st.xy"),
            "XY_STREAM_HYDROGRAPHS\n0\nX                 \t\nY                 \t\nEND_TS\n");
}

}  // namespace
