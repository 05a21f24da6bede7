// The event report's sections beyond the single-event plane run: long-term titles and the
// separator, radar rainfall, the balance notes and the snow warning.

#include "event_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "model_state.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

const std::string kDashes(78, '-');

class EventReportTest : public ModelStateTest {
 protected:
  scratch_folder folder_;

  void SetUp() override {
    s_->time_step = 30.0;
    s_->event_water_in = 100.0;
    s_->event_water_out = 100.0;
  }
  std::string report() {
    EXPECT_TRUE(s_->summary.open(folder_.file("s.sum").c_str(), "w"));
    run_report(*s_);
    s_->summary.close();
    return program_runner::read_file(folder_.file("s.sum"));
  }
  void long_term_event(int64_t number) {
    s_->long_term = 1;
    s_->event_number = number;
    s_->event_year = 2004;
    s_->event_month = 3;
    s_->event_day = 7;
    s_->event_hour = 5;
    s_->event_minute = 9;
    s_->event_start_julian = 2453071.5;
    s_->current_time = 2453072.25;
    s_->gmt_offset = -6.0;
    s_->hmet_year = 2004;
    s_->hmet_month = 1;
    s_->hmet_day = 1;
    s_->hmet_hour = 0;
    s_->hmet_end_year = 2004;
    s_->hmet_end_month = 12;
    s_->hmet_end_day = 31;
    s_->hmet_end_hour = 23;
    s_->hmet_missing_count = 3;
  }
};

TEST_F(EventReportTest, LongTermEventsAfterTheFirstStartWithTheSeparator) {
  long_term_event(2);
  s_->hmet_samson = 1;
  s_->hmet_station_text = "DENVER CO 1234";
  s_->soil_water_start_avg = 0.2512;
  const std::string text = report();
  EXPECT_TRUE(text.starts_with("\n\n" + kDashes + "\n" +
                               "       VESKA LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT 2\n"
                               "Event began on strict Julian date:                    "
                               "2453071.50000000\n"
                               "Event ended on strict Julian date:                    "
                               "2453072.25000000\n"
                               "Event began on 03/07/2004 at 05:09  GMT -6.0 hours.\n\n"
                               "VESKA used NCDC/SAMSON hydrometeorological data from the DENVER "
                               "station\n"
                               "Hydrometeorology data began on: 01/01/2004 at  0:00\n"
                               "and ended on:                   12/31/2004 at 23:00\n"
                               "The following number of hydromet. data points were repaired:3\n"
                               "\n"))
      << text;
  EXPECT_NE(text.find("initial basin-averaged soil water content: 25.12 percent\n"),
            std::string::npos)
      << text;

  long_term_event(1);
  s_->hmet_station_text = "1ABC";
  const std::string first = report();
  EXPECT_TRUE(first.starts_with("       VESKA LONG-TERM")) << first;
  EXPECT_NE(first.find("data from the  station\n"), std::string::npos) << first;
}

TEST_F(EventReportTest, RadarPhraseRunsIntoTheUnitsLine) {
  s_->radar_event = 1;
  EXPECT_NE(report().find("\nWith radar-rainfall estimates elevation and gridsize are in meters\n"),
            std::string::npos);
}

TEST_F(EventReportTest, BalanceNotesFollowTheSignAndSnowWarns) {
  struct row {
    double fraction;
    const char* error_line;
    const char* note;
  };
  const row rows[] = {
      {-0.0125, "mass conservation error:                         -1.250000 percent\n",
       "Note: negative mass conservation error indicates mass was gained.\n"},
      {0.0, "mass conservation error:                          0.000000 percent\n",
       "Note: positive mass conservation error indicates mass was created.\n"},
      {0.5, "mass conservation error:                         50.000000 percent\n",
       "Note: positive mass conservation error indicates mass was created.\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fraction);
    s_->event_balance_fraction = r.fraction;
    const std::string text = report();
    EXPECT_NE(text.find(std::string(r.error_line) + r.note), std::string::npos) << text;
    EXPECT_EQ(text.find("Note: no rainfall was input."), std::string::npos);
    EXPECT_EQ(text.find("WARNING - YOU HAVE SNOW"), std::string::npos);
  }
  s_->snow_volume_end = 0.1;
  EXPECT_NE(report().find("final volume of melt water (cu. m):               0.0\n \n"
                          "********WARNING - YOU HAVE SNOW ACCUMULATION !!!!!!!!!!!!!!!!\n"
                          "mass conservation error:"),
            std::string::npos);
}

TEST_F(EventReportTest, ChannelRunListsLateralFlowsWithTheOutflowNegative) {
  s_->chan_explicit = 1;
  s_->event_chan_lateral_volume = 7.5;
  s_->event_chan_lat_in = 9.0;
  s_->event_chan_lat_out = 1.5;
  s_->chan_volume = 2.5;
  const std::string text = report();
  EXPECT_NE(text.find("net volume of lateral inflow:                     7.5\n"
                      "lateral flow into channel                         9.0\n"
                      "lateral flow out of channel                      -1.5\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("final volume in channels (cu. m):                 2.5\n"), std::string::npos)
      << text;
}

}  // namespace

namespace {

class ReportTailTest : public EventReportTest {
 protected:
  // The report and what the screen showed while it was written.
  std::pair<std::string, std::string> report_and_screen() {
    testing::internal::CaptureStdout();
    const std::string text = report();
    return {text, testing::internal::GetCapturedStdout()};
  }
};

TEST_F(ReportTailTest, WarningsCountStrictlyAboveOnePercentAndTheStorageRuleHasNoText) {
  struct warning_case {
    double fraction;
    double remaining;  // m3 left on the surface of 100 m3 of rain
    bool balance_text;
    bool no_warnings;
  };
  for (const warning_case& c : {warning_case{0.01, 0.0, false, true},
                                warning_case{-0.0100001, 0.0, true, false},
                                warning_case{0.0, 6.0, false, false},
                                warning_case{-1.0, 0.0, true, false}}) {
    s_->event_balance_fraction = c.fraction;
    s_->rain_volume = 100.0;
    s_->ov_volume = c.remaining;
    const auto [text, screen] = report_and_screen();
    const std::size_t tail = text.find("THE FOLLOWING WARNINGS ARE GIVEN:\n");
    ASSERT_NE(tail, std::string::npos) << text;
    EXPECT_EQ(text.find(" Mass conservation error is larger", tail) != std::string::npos,
              c.balance_text)
        << c.fraction;
    EXPECT_EQ(text.find("No Warnings.\n", tail) != std::string::npos, c.no_warnings)
        << c.fraction;
    EXPECT_EQ(screen.find("Check the Summary File (*.sum) for more detail. \n \n") !=
                  std::string::npos,
              c.balance_text);
  }
  EXPECT_NE(report_and_screen().second.find(
                " Mass conservation error is high for this event! -100.000000 percent. \n"),
            std::string::npos);
}

TEST_F(ReportTailTest, LookUpTableDepthsWarnAndMapTypesChooseTheirHeadings) {
  s_->xsec_table_exceeded = 1;
  s_->rain_volume = 100.0;
  s_->depth = 1;
  s_->map_interval_steps = 6;
  s_->job.map_type = 2;
  std::string text = report_and_screen().first;
  EXPECT_NE(text.find("THE FOLLOWING WARNINGS ARE GIVEN:\n"
                      "-Depths exceeded the range of look-up table X-section data.\n"
                      " This is usually a source of error, particularly near hydrograph peaks.\n"
                      "\n THE FOLLOWING INPUTS WERE READ:\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" THE FOLLOWING OUTPUT MAPS WERE WRITTEN EVERY 6 TIMESTEP(S):\n"
                      "ASCII VUL maps of:\nBINARY VUL maps of:\n     overland flow depth.\n"),
            std::string::npos)
      << text;
  s_->job.map_type = 3;
  text = report_and_screen().first;
  EXPECT_NE(text.find("TIMESTEP(S):\n     overland flow depth.\n"), std::string::npos) << text;
}

TEST_F(ReportTailTest, RichardsSectionListsItsElevenLinesAndAnEmptyColumnHasNoError) {
  s_->inf_richards = 1;
  s_->soil_volume_start = 0.0;
  s_->richards_balance_error = 0.0;
  s_->soil_cell_count_start = 12;
  s_->soil_cell_count_end = 12;
  const std::string text = report_and_screen().first;
  EXPECT_NE(text.find("\n \n Richard's EQ. Computations \n \n"
                      "Initial volume in soils (cu. m.):                            "
                      "             0.0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Richard equation mass balance error         0.0000 percent\n"
                      "Number of cells at start of event             12\n\n"
                      "Number of cells at end of event               12\n"
                      "net volume of infiltration is infiltration minus evaporation\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("GROUNDWATER CALCULATION SUMMARIES"), std::string::npos);
}

TEST_F(ReportTailTest, GroundwaterSectionShowsChannelAndLakeLinesOnlyWithThem) {
  s_->gw_simulation = 1;
  s_->chan_explicit = 1;
  std::string text = report_and_screen().first;
  EXPECT_NE(text.find("vol from chan to gw  this event (cu. m):"), std::string::npos) << text;
  EXPECT_EQ(text.find("vol from gw to lakes"), std::string::npos);
  s_->chan_lakes = 1;
  text = report_and_screen().first;
  EXPECT_NE(text.find("vol from lakes to gw this event (cu. m):"), std::string::npos);
}

}  // namespace
