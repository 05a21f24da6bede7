// The event report's sections beyond the single-event plane run: long-term titles and the
// separator, radar rainfall, the balance notes and the snow warning.

#include "event_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model_state.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

const std::string kDashes(78, '-');

class EventReportTest : public ::testing::Test {
 protected:
  scratch_folder folder_;
  replace_io rio_;
  std::unique_ptr<main_var_struct> s_ = std::make_unique<main_var_struct>(&rio_);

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
