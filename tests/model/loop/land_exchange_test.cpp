// The land-management exchange: day numbers, the read-back limits, the start-up clocks and maps,
// and the branches of the actions at an event's end.

#include "land_exchange.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "event_cycle_fixture.h"
#include "lumo_flux_record.h"
#include "overland_records.h"
#include "scratch_folder.h"
#include "xsec_update.h"

namespace {

// Day 0 begins at 1:00 on 31 December of the year before the reference year, and a day counts only
// once it is complete, so midnight still gives the number of the day before.
TEST(PurvDayNumbers, CountWholeDaysFromTheLastDayOfThePreviousYearAtOneOClock) {
  struct day_case {
    int64_t year, month, day, hour;
    int64_t expected;
  };
  // 3 February 2005 at 6:00 is 34 days and 5 hours after 31 December 2004 at 1:00, giving 34; at
  // 0:00 it is 33 days and 23 hours, giving 33. The 2006 case counts on past the year's end: 365 +
  // 2 = 367.
  const day_case cases[] = {
      {2005, 1, 15, 10, 15}, {2005, 2, 3, 6, 34}, {2005, 2, 3, 0, 33}, {2006, 1, 2, 12, 367}};
  for (const day_case& c : cases) {
    const double when = greg_2_jul(c.year, c.month, c.day, c.hour, 0, 0.0);
    // The reference year is that of the clock at the event end, 2005 here.
    EXPECT_EQ(purv_day_number(when, 2005), c.expected) << c.month << "/" << c.day << " " << c.hour;
  }
}

TEST(PurvReadBack, MoistureIsPulledInsideTheSoilsSpanAndRoughnessAboveZero) {
  struct moisture_case {
    double theta;
    bool long_term;
    double expected;
  };
  // The bounds passed in are 0.45 and 0.05, a span of 0.4. Long-term results stay 1 % of the span
  // inside each end: 0.45 - 0.004 = 0.446 and 0.05 + 0.004 = 0.054. The other mode stops at 0.4455
  // and 0.1 for the same bounds. A value between the ends comes back unaltered in both.
  const moisture_case cases[] = {{0.6, true, 0.446}, {0.04, true, 0.054},  {0.05, true, 0.054},
                                 {0.3, true, 0.3},   {0.6, false, 0.4455}, {0.05, false, 0.1},
                                 {0.3, false, 0.3}};
  for (const moisture_case& c : cases) {
    EXPECT_NEAR(limited_moisture(c.theta, 0.45, 0.05, c.long_term), c.expected, 1e-12)
        << c.theta << (c.long_term ? " long-term" : "");
  }
  // Zero and negative values are replaced by 0.04, while a positive value passes through exactly.
  EXPECT_EQ(limited_roughness(0.0), 0.04);
  EXPECT_EQ(limited_roughness(-1.0), 0.04);
  EXPECT_EQ(limited_roughness(0.06), 0.06);
}

TEST(SmallRecords, FreshLakeAndFluxRecordsHoldTheirStartingValues) {
  // The byte loop below checks the whole record without naming its fields; the fixed size stops
  // the build when a field is added or dropped.
  static_assert(sizeof(lk) == 9 * 8);
  const lk lake;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&lake);
  for (std::size_t b = 0; b < sizeof lake; ++b) EXPECT_EQ(bytes[b], 0) << "byte " << b;

  replace_io rio;
  lumo_data_struct* flux = new lumo_data_struct(&rio);
  EXPECT_EQ(flux->segment_count, 0);
  EXPECT_EQ(flux->step_count, 0);
  EXPECT_EQ(flux->node_count, 0);
  for (const int64_t* array : {flux->cell_segment, flux->segment_active, flux->link_list,
                               flux->node_list, flux->segment_list}) {
    EXPECT_EQ(array, nullptr);
  }
  EXPECT_EQ(flux->flux_sums, nullptr);
  EXPECT_TRUE(flux->flux_file == nullptr);
  EXPECT_EQ(flux->first_write, 1);
  EXPECT_EQ(flux->first_day, 0.0);
  lumoFluxFree(&flux);
}

// The watershed of the event cycle as a 2 x 2 grid, two events a day apart, in a working folder
// with its exchange/ folder.
class LandExchangeTest : public EventCycleTest {
 protected:
  // Constructed before SetUp runs, so the relative exchange/ paths below resolve inside it.
  working_folder folder_;
  const double next_start_ = start_ + 1.25;

  // Also called again by the table test after it replaces s_, so it has to fill a fresh state
  // completely. The folder then exists already, which create_directory accepts without an error.
  void SetUp() override {
    EventCycleTest::SetUp();
    std::filesystem::create_directory("exchange");
    main_var_struct& s = *s_;
    s.yrm = 1;
    s.purv = 1;
    s.event_count = 2;
    s.event_start_jul[1] = start_;
    s.event_start_jul[2] = next_start_;
    std::strcpy(s.purv_path, "exchange/pv.txt");
    s.grid_rows = s.grid_cols = s.map_rows = s.map_cols = 2;
    s.map_north = 1020.0;
    s.map_south = 1000.0;
    s.map_east = 520.0;
    s.map_west = 500.0;
    l2_alloc(3, 3, &s.mask, "mask");
    // Cells are numbered from 1 along the rows: 1 and 2 in the first row, 3 and 4 in the second.
    // Row, column and cell 0 are not used.
    long cell = 0;
    for (long r = 1; r <= 2; ++r) {
      for (long c = 1; c <= 2; ++c) s.mask[r][c] = ++cell;
    }
    for (double** array : {&s.dist_rough, &s.ks_map, &s.tmpv}) d_alloc(array, kCells, "cells");
    for (long i = 1; i <= kCells; ++i) s.dist_rough[i] = 0.05;
  }
  // Raises the event-over flag, runs the step and returns what it printed. If the step throws, the
  // capture stays open and the caller has to end it.
  std::string event_over() {
    s_->event_over = 1;
    testing::internal::CaptureStdout();
    xsec_update_state sections;
    mainloop_event_over(*s_, err_, sections);
    return testing::internal::GetCapturedStdout();
  }
  // A file that does not exist reads as empty text, so a test for absence has to ask the file
  // system instead.
  static std::string text_of(const char* name) {
    std::ifstream in(name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next line reads it.
  static void write_text(const char* name, const std::string& text) { std::ofstream(name) << text; }
};

TEST_F(LandExchangeTest, ExchangeMapWrittenReadsBackUnchanged) {
  main_var_struct& s = *s_;
  // Entry 0 is a placeholder because cells count from 1. The values fit in the six decimals the
  // map prints, so the round trip loses nothing.
  const double values[] = {0.0, 0.04, 0.5, 1.25, 3.6};
  write_exchange_map(s, err_, "exchange/m.asc", "roughness exchange", values);
  EXPECT_EQ(text_of("exchange/m.asc"),
            "north:   1020.00\nsouth:   1000.00\neast:    520.00\nwest:    500.00\nrows:     2\n"
            "cols:     2\n0.040000 0.500000 \n1.250000 3.600000 \n");
  testing::internal::CaptureStdout();
  read_exchange_map(s, err_, "exchange/m.asc", "roughness exchange", s.tmpv);
  testing::internal::GetCapturedStdout();
  for (long i = 1; i <= kCells; ++i) EXPECT_DOUBLE_EQ(s.tmpv[i], values[i]);
}

TEST_F(LandExchangeTest, StartUpInEventModePlacesTheFirstClocksAroundTheStart) {
  main_var_struct& s = *s_;
  const double now = s.current_time;
  const double dt = s.time_step_days;
  main_yrm_init(s, err_);
  EXPECT_EQ(s.ov_next_time, 0.0) << "no event mode, no clock moves";
  EXPECT_EQ(s.infil_next_time, 0.0);

  // With the flag set, overland flow is due at once and its last time lies one step back, while
  // infiltration and the channel first come due one step later. The transport clocks take the same
  // pair as overland flow.
  s.yrm_event_num_flag = 1;
  s.ov_con_trans = 1;
  main_yrm_init(s, err_);
  EXPECT_EQ(s.ov_next_time, now);
  EXPECT_EQ(s.ov_last_time, now - dt);
  EXPECT_EQ(s.infil_next_time, now + dt);
  EXPECT_EQ(s.infil_last_time, now);
  EXPECT_EQ(s.chan_next_time, now + dt);
  EXPECT_EQ(s.chan_last_time, now);
  EXPECT_EQ(s.ov_trans_next, now);
  EXPECT_EQ(s.ov_trans_last, now - dt);
}

TEST_F(LandExchangeTest, StartUpTakesTheEcologicalModelsMapsAsTheyAre) {
  main_var_struct& s = *s_;
  s.inf_green_ampt = 1;
  for (double** array : {&s.thi, &s.phi_map, &s.infdep_all, &s.theta_all}) {
    d_alloc(array, kCells, "cells");
  }
  const std::string header = "north: 1020\nsouth: 1000\neast: 520\nwest: 500\nrows: 2\ncols: 2\n";
  // limited_moisture would cut 0.6 to 0.4455 or 0.446 for an upper bound of 0.45; start-up has to
  // store it as read.
  write_text("exchange/m.asc", header + "0.6 0.6\n0.6 0.6\n");
  // The file holds cm/h and the model m/s: 3.6 cm/h is 0.036 m / 3600 s = 1e-5 m/s.
  write_text("exchange/k.asc", header + "3.6 3.6\n3.6 3.6\n");
  std::strcpy(s.moist_from_purv_file, "exchange/m.asc");
  std::strcpy(s.ksat_from_purv_file, "exchange/k.asc");
  // Both files exist and both switches are on, so only purv_first keeps the first call from
  // reading them.
  s.moist_from_purv = s.ksat_from_purv = 1;
  main_yrm_init(s, err_);
  EXPECT_EQ(s.thi[1], 0.0) << "read only when the ecological model ran first";

  s.purv_first = 1;
  testing::internal::CaptureStdout();
  main_yrm_init(s, err_);
  testing::internal::GetCapturedStdout();
  // Plain Green-Ampt's moisture, as the maps and the hotstart show it, follows the exchange.
  for (long i = 1; i <= kCells; ++i) {
    EXPECT_EQ(s.thi[i], 0.6);
    EXPECT_EQ(s.theta_all[i], 0.6);
    EXPECT_NEAR(s.ks_map[i], 1e-5, 1e-18);
  }
}

// A branch of the actions at an event's end and what it leaves.
struct end_case {
  const char* name;
  int64_t event;
  bool purv;
  bool event_mode;
  int condition;  // 0 none, 1 Richards, 2 groundwater, 3 redistribution, 4 channel lake, 5 BMP
  const char* screen;
  const char* day_file;  // null: none written
  // The test sets 7 beforehand, so 7 here means the branch left the flag alone.
  int64_t run_flag;
  // Whether the clocks jump over the dry gap to the start of the next event.
  bool moved;
};

TEST_F(LandExchangeTest, EventEndBranchesWriteReadAndMoveAsTheRunAsks) {
  // A further event lets the run go on and jump ahead; the last event or event mode sets the run
  // flag to 0. Any of the five conditions keeps the clocks and the flag as they are, although the
  // maps are still read and the day file written.
  const end_case cases[] = {
      {"next event", 1, true, false, 0, "reading PURV exchange maps\n", "  0   1\n", 1, true},
      {"last event", 2, true, false, 0, "", "999 999\n", 0, false},
      {"event mode", 1, true, true, 0, "End of YRM event 1\n", "  0   1\n", 0, false},
      {"event mode, last", 2, true, true, 0, "End of YRM event 2\n", "999 999\n", 0, false},
      {"Richards", 1, true, false, 1, "reading PURV exchange maps\n", "  0   1\n", 7, false},
      {"groundwater", 1, true, false, 2, "reading PURV exchange maps\n", "  0   1\n", 7, false},
      {"redistribution", 1, true, false, 3, "reading PURV exchange maps\n", "  0   1\n", 7, false},
      {"channel lake", 1, true, false, 4, "reading PURV exchange maps\n", "  0   1\n", 7, false},
      {"BMP releasing", 1, true, false, 5, "reading PURV exchange maps\n", "  0   1\n", 7, false},
      {"no PURV", 1, false, false, 0, "", nullptr, 7, false},
  };
  for (const end_case& c : cases) {
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    main_var_struct& s = *s_;
    // 1 June 2005 lies 151 days after the reference; keep the numbers small by moving it.
    s.current_year = 2006;
    // Counted from 31 December 2005 at 1:00, this end is 1 hour later, day 0, and the next start
    // is 1 day and 11 hours later, day 1. Hence "  0   1" in the day file; after the last event
    // both numbers are 999.
    s.event_start_jul[1] = s.current_time = greg_2_jul(2005, 12, 31, 2, 0, 0.0);
    s.event_start_jul[2] = greg_2_jul(2006, 1, 1, 12, 0, 0.0);
    const double end_time = s.current_time;
    const double dt = s.time_step_days;
    s.event_number = c.event;
    s.purv = c.purv ? 1 : 0;
    s.yrm_event_num_flag = c.event_mode ? 1 : 0;
    s.inf_richards = c.condition == 1;
    s.gw_simulation = c.condition == 2;
    s.inf_redistribution = c.condition == 3;
    s.lake_above_min = c.condition == 4;
    // On in all cases, so the first one shows that BMPs alone do not hold the clocks back; only an
    // active outflow does.
    s.ov_BMP = 1;
    s.bmp_outflow_active = c.condition == 5;
    s.ov_con_trans = 1;
    s.chan_explicit = 1;
    s.run_flag = 7;
    // No real clock is negative, so -1 surviving the call proves that the clock was not touched.
    s.ov_next_time = s.infil_next_time = s.chan_next_time = -1.0;
    // A file left by the case before would hide that the case without PURV writes none.
    std::filesystem::remove("exchange/pv.txt");

    EXPECT_EQ(event_over(), c.screen) << c.name;
    EXPECT_EQ(s.event_over, 0) << c.name;
    if (c.day_file == nullptr) {
      EXPECT_FALSE(std::filesystem::exists("exchange/pv.txt")) << c.name;
    } else {
      EXPECT_EQ(text_of("exchange/pv.txt"), c.day_file) << c.name;
    }
    EXPECT_EQ(s.run_flag, c.run_flag) << c.name;
    if (!c.moved) {
      EXPECT_EQ(s.current_time, end_time) << c.name;
      EXPECT_EQ(s.ov_next_time, -1.0) << c.name;
      EXPECT_EQ(s.infil_next_time, -1.0) << c.name;
      EXPECT_EQ(s.chan_next_time, -1.0) << c.name;
      continue;
    }
    const double next = s.event_start_jul[2];
    // The time is set one step short of the event, so that the next step lands on its start; the
    // clocks below are due exactly then.
    EXPECT_DOUBLE_EQ(s.current_time, next - dt) << c.name;
    EXPECT_DOUBLE_EQ(s.ov_next_time, next);
    EXPECT_DOUBLE_EQ(s.ov_last_time, next - dt);
    EXPECT_DOUBLE_EQ(s.infil_next_time, next);
    EXPECT_DOUBLE_EQ(s.chan_next_time, next);
    EXPECT_DOUBLE_EQ(s.chan_last_time, next - dt);
    // Only an upper limit is held here: transport may come due before infiltration but not after
    // it.
    EXPECT_LE(s.ov_trans_next, s.infil_next_time);
    EXPECT_DOUBLE_EQ(s.ov_chan_lat_src_next, next);
    EXPECT_DOUBLE_EQ(s.ov_chan_lat_src_last, next - dt);
    EXPECT_DOUBLE_EQ(s.bmp_next_time, next);
    EXPECT_DOUBLE_EQ(s.bmp_last_time, next - dt);
  }
}

TEST_F(LandExchangeTest, EventEndWritesMapsOutAndLimitsTheMapsReadBack) {
  main_var_struct& s = *s_;
  s.inf_green_ampt = 1;
  // The way out reverses the start-up conversion: 1e-5 m/s is written as 3.6 cm/h.
  for (long i = 1; i <= kCells; ++i) s.ks_map[i] = 1e-5;
  std::strcpy(s.ksat_to_purv_file, "exchange/kout.asc");
  std::strcpy(s.rough_from_purv_file, "exchange/r0.asc");
  s.ksat_to_purv = s.rough_from_purv = 1;
  write_text("exchange/r0.asc",
             "north: 1020\nsouth: 1000\neast: 520\nwest: 500\nrows: 2\ncols: 2\n0 -1\n0.06 0.06\n");
  // Only the beginning of the output is compared, since further lines may follow.
  EXPECT_EQ(event_over().rfind("reading PURV exchange maps\n", 0), 0u);
  EXPECT_NE(text_of("exchange/kout.asc").find("3.600000 3.600000 \n3.600000 3.600000 \n"),
            std::string::npos);
  // All cells started at 0.05, so each value comes from the map: 0 and -1 are raised to 0.04, and
  // 0.06 is kept.
  const double expected[] = {0.0, 0.04, 0.04, 0.06, 0.06};
  for (long i = 1; i <= kCells; ++i) EXPECT_EQ(s.dist_rough[i], expected[i]) << i;

  // A map that will not open stops the run with the file's kind and name.
  std::filesystem::remove("exchange/r0.asc");
  try {
    event_over();
    ADD_FAILURE() << "no stop";
  } catch (int code) {
    // The throw left event_over's capture open, and GoogleTest aborts when a second one is
    // started.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 400);
    EXPECT_NE(err_.message.str().find("roughness exchange (reading)"), std::string::npos)
        << err_.message.str();
  }
}

}  // namespace
