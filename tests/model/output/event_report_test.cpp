// The event report's sections beyond the single-event plane run: long-term titles and the
// separator, radar rainfall, the balance notes and the snow warning.

#include "event_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "drain_bmp_records.h"
#include "model_state.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// Separator line that the report is expected to print, after two newlines, ahead of the title of a
// long-term event numbered 2.
const std::string kDashes(78, '-');

// Base fixture for the report tests. A test sets fields on the inherited s_, calls report() and
// compares the returned text. Fields keep their values between report() calls within one test, so
// a later check sees whatever earlier steps left behind unless it builds a new s_.
class EventReportTest : public ModelStateTest {
 protected:
  scratch_folder folder_;

  // Also called by hand in tests that replace s_, because GoogleTest runs it just once per test.
  // The non-zero water input matters: the balance tests expect no "no rainfall was input" note
  // with these values.
  void SetUp() override {
    s_->time_step = 30.0;
    s_->event_water_in = 100.0;
    s_->event_water_out = 100.0;
  }
  // Runs the report against the current s_ and returns the whole summary file as one string. It
  // can be called repeatedly in a test.
  std::string report() {
    // Mode "w" starts the file afresh, so each call returns its own report alone. The long-term
    // test depends on this: its second report must open with the title, not with the separator
    // left from the first.
    EXPECT_TRUE(s_->summary.open(folder_.file("s.sum").c_str(), "w"));
    run_report(*s_);
    // The file has to be closed before it is read back, or text still held in a buffer could be
    // missing from the result.
    s_->summary.close();
    return program_runner::read_file(folder_.file("s.sum"));
  }
  // Fills in the dates and data range that the long-term title block prints. Only the event number
  // varies. The station text and the hmet_samson flag are left alone, so a test can set them
  // before or after this call.
  void long_term_event(int64_t number) {
    s_->long_term = 1;
    s_->event_number = number;
    s_->event_year = 2004;
    s_->event_month = 3;
    s_->event_day = 7;
    s_->event_hour = 5;
    s_->event_minute = 9;
    // This Julian date is midnight at the start of 7 March 2004, while the clock fields above say
    // 05:09. The title prints the two separately, so they need not agree. The end date in the
    // title comes from current_time.
    s_->event_start_julian = 2453071.5;
    s_->current_time = 2453072.25;
    s_->gmt_offset = -6.0;
    // These fields feed the "data began on" line, expected as 01/01/2004 at 0:00. The current
    // record set below, 8 March at hour 6, must not turn up there.
    s_->hmet_first_year = 2004;
    s_->hmet_first_month = 1;
    s_->hmet_first_day = 1;
    s_->hmet_first_hour = 0;
    // The reader has moved on to the record of the event's end.
    s_->hmet_year = 2004;
    s_->hmet_month = 3;
    s_->hmet_day = 8;
    s_->hmet_hour = 6;
    // Printed as the "and ended on" line: 12/31/2004 at 23:00.
    s_->hmet_end_year = 2004;
    s_->hmet_end_month = 12;
    s_->hmet_end_day = 31;
    s_->hmet_end_hour = 23;
    // Appears right after the colon, with no space, as "repaired:3".
    s_->hmet_missing_count = 3;
  }
};

// Checks the separator for event 2 and its absence for event 1, and how the station name is cut
// out of the station text.
TEST_F(EventReportTest, LongTermEventsAfterTheFirstStartWithTheSeparator) {
  long_term_event(2);
  s_->hmet_samson = 1;
  s_->hmet_station_text = "DENVER CO 1234";
  s_->soil_water_start_avg = 0.2512;
  const std::string text = report();
  // starts_with pins the block to the very first character of the file, so anything printed ahead
  // of the separator fails the test. The station name is expected to stop before the state:
  // "DENVER CO 1234" gives "DENVER".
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
  // The stored value is a fraction and the report shows a percentage: 0.2512 becomes 25.12.
  EXPECT_NE(text.find("initial basin-averaged soil water content: 25.12 percent\n"),
            std::string::npos)
      << text;

  // Same state, now as event 1. The hmet_samson flag stays on from the first half because
  // long_term_event does not reset it.
  long_term_event(1);
  s_->hmet_station_text = "1ABC";
  const std::string first = report();
  EXPECT_TRUE(first.starts_with("       VESKA LONG-TERM")) << first;
  // A station text that begins with a digit yields an empty name, which leaves two spaces before
  // "station".
  EXPECT_NE(first.find("data from the  station\n"), std::string::npos) << first;
  s_->hmet_station_text = "ALBANY NY";
  EXPECT_NE(report().find("data from the ALBANY station\n"), std::string::npos);
}

// The radar phrase has no newline of its own, so the units text has to continue on the same line.
// The expected string would not match if a line break were put between them.
TEST_F(EventReportTest, RadarPhraseRunsIntoTheUnitsLine) {
  s_->radar_event = 1;
  EXPECT_NE(report().find("\nWith radar-rainfall estimates elevation and gridsize are in meters\n"),
            std::string::npos);
}

// Covers a negative, a zero and a positive balance error. The stored value is a fraction, so
// -0.0125 prints as -1.250000 percent. Zero takes the "positive" note.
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
  // Only the balance fraction changes from row to row; the rest of s_ carries over.
  for (const row& r : rows) {
    SCOPED_TRACE(r.fraction);
    s_->event_balance_fraction = r.fraction;
    const std::string text = report();
    // Joining the two strings requires the note to follow directly on the error line, with nothing
    // between them.
    EXPECT_NE(text.find(std::string(r.error_line) + r.note), std::string::npos) << text;
    EXPECT_EQ(text.find("Note: no rainfall was input."), std::string::npos);
    EXPECT_EQ(text.find("WARNING - YOU HAVE SNOW"), std::string::npos);
  }
  // A final snow volume above zero puts the warning between the melt water line and the error
  // line. The fraction is still 0.5 from the last row, but the searched text stops before the
  // number, so that has no effect.
  s_->snow_volume_end = 0.1;
  EXPECT_NE(report().find("final volume of melt water (cu. m):               0.0\n \n"
                          "********WARNING - YOU HAVE SNOW ACCUMULATION !!!!!!!!!!!!!!!!\n"
                          "mass conservation error:"),
            std::string::npos);
}

// The outflow is held as a positive volume and its sign is changed in the report: 1.5 prints as
// -1.5. The figures agree with each other, as 9.0 in less 1.5 out gives the net 7.5, although the
// net has a field of its own.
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

// Adds the screen output to what the base fixture captures, for the parts of the report checked
// together with the messages on standard output.
class ReportTailTest : public EventReportTest {
 protected:
  // The report and what the screen showed while it was written.
  std::pair<std::string, std::string> report_and_screen() {
    // Capturing has to start before the report runs and be ended by GetCapturedStdout afterwards.
    // GoogleTest allows one capture of standard output at a time, so each start needs its matching
    // end before the next call.
    testing::internal::CaptureStdout();
    const std::string text = report();
    return {text, testing::internal::GetCapturedStdout()};
  }
};

TEST_F(ReportTailTest, WarningsCountStrictlyAboveOnePercentAndTheStorageRuleHasNoText) {
  struct warning_case {
    double fraction;
    double remaining;    // m3 left on the surface of 100 m3 of rain that reached the grid
    double intercepted;  // m3 held by the canopy, which never reached the grid
    // Expected both for the warning text in the file and for the pointer to the summary file on
    // the screen.
    bool balance_text;
    // Not simply the opposite of balance_text: both are false when only the storage rule is
    // broken.
    bool no_warnings;
  };
  // The case with 50 m3 intercepted fixes what the storage share is measured against. 6 of 100 is
  // 6 percent and counts; measured against 150, with interception added, it would be 4 percent and
  // would not.
  for (const warning_case& c :
       {warning_case{0.01, 0.0, 0.0, false, true}, warning_case{-0.0100001, 0.0, 0.0, true, false},
        warning_case{0.0, 6.0, 0.0, false, false}, warning_case{0.0, 6.0, 50.0, false, false},
        warning_case{0.0, 5.0, 0.0, false, true}, warning_case{-1.0, 0.0, 0.0, true, false}}) {
    s_->event_balance_fraction = c.fraction;
    s_->rain_volume = 100.0;
    s_->event_interception_volume = c.intercepted;
    s_->ov_volume = c.remaining;
    const auto [text, screen] = report_and_screen();
    // Later searches start here, so matching words earlier in the report cannot satisfy them.
    const std::size_t tail = text.find("THE FOLLOWING WARNINGS ARE GIVEN:\n");
    // An assertion that ends the test, because the searches below need a valid starting position.
    ASSERT_NE(tail, std::string::npos) << text;
    EXPECT_EQ(text.find(" Mass conservation error is larger", tail) != std::string::npos,
              c.balance_text)
        << c.fraction;
    EXPECT_EQ(text.find("No Warnings.\n", tail) != std::string::npos, c.no_warnings)
        << c.fraction;
    // The screen message follows the balance rule alone. A case that breaks only the storage rule
    // must leave it out.
    EXPECT_EQ(screen.find("Check the Summary File (*.sum) for more detail. \n \n") !=
                  std::string::npos,
              c.balance_text);
  }
  // Relies on the state left by the last case of the loop, whose fraction of -1.0 prints as
  // -100.000000 percent. Adding or moving cases at the end of the list would change the expected
  // number.
  EXPECT_NE(report_and_screen().second.find(
                " Mass conservation error is high for this event! -100.000000 percent. \n"),
            std::string::npos);
}

// Checks the look-up table warning, then which format headings precede the list of output maps.
// Type 2 gives both the ASCII and the BINARY heading, type 3 gives none, and types 1 and 4 give
// ASCII alone.
TEST_F(ReportTailTest, LookUpTableDepthsWarnAndMapTypesChooseTheirHeadings) {
  s_->xsec_table_exceeded = 1;
  s_->rain_volume = 100.0;
  s_->depth = 1;
  s_->map_interval_steps = 6;
  s_->job.map_type = 2;
  std::string text = report_and_screen().first;
  // The warning must follow the heading at once and lead straight into the list of inputs, so no
  // other warning and no "No Warnings." line may stand between them.
  EXPECT_NE(text.find("THE FOLLOWING WARNINGS ARE GIVEN:\n"
                      "-Depths exceeded the range of look-up table X-section data.\n"
                      " This is usually a source of error, particularly near hydrograph peaks.\n"
                      "\n THE FOLLOWING INPUTS WERE READ:\n"),
            std::string::npos)
      << text;
  // The interval comes from map_interval_steps, here 6, and the single map listed comes from the
  // depth flag.
  EXPECT_NE(text.find(" THE FOLLOWING OUTPUT MAPS WERE WRITTEN EVERY 6 TIMESTEP(S):\n"
                      "ASCII VUL maps of:\nBINARY VUL maps of:\n     overland flow depth.\n"),
            std::string::npos)
      << text;
  s_->job.map_type = 3;
  text = report_and_screen().first;
  // With type 3 the map follows directly on the heading line, which rules out either format
  // heading.
  EXPECT_NE(text.find("TIMESTEP(S):\n     overland flow depth.\n"), std::string::npos) << text;
  for (const int64_t ascii : {1, 4}) {
    s_->job.map_type = ascii;
    text = report_and_screen().first;
    // Having the depth line right after the ASCII heading also shows that no BINARY heading is
    // printed.
    EXPECT_NE(text.find("TIMESTEP(S):\nASCII VUL maps of:\n     overland flow depth.\n"),
              std::string::npos)
        << ascii << text;
  }
}

// A starting soil volume of zero must still give a readable error line, 0.0000 percent. The
// groundwater section stays out because this test does not switch gw_simulation on.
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

// Turns on channels first and lakes second in the same state, so the lake lines can be traced to
// chan_lakes. The test does not set m_lake, the flag that governs the similar lake exchange lines
// of the volume section.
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

// Each Richards and groundwater line shows its own quantity: every field has a value of its own.
TEST_F(ReportTailTest, RichardsAndGroundwaterLinesShowTheirOwnQuantities) {
  // All the flags behind the optional lines go on together, so that both sections can be compared
  // as one unbroken block.
  s_->inf_richards = 1;
  s_->gw_simulation = 1;
  s_->chan_explicit = 1;
  s_->chan_lakes = 1;
  s_->storm_sewer = 1;
  s_->xy_gw_input = 1;
  s_->soil_volume_start = 501.2;
  s_->event_net_infil_volume = 42.5;
  // Recharge appears in both sections, as does the exchange with the unsaturated zone below it
  // (3.5), so each of these values is expected twice.
  s_->event_bottom_flux_volume = 7.7;
  s_->event_gw_to_unsat_volume = 3.5;
  s_->soil_volume_end = 528.5;
  // Already a percentage, unlike event_balance_fraction: -0.25 prints as -0.2500 percent with no
  // scaling.
  s_->richards_balance_error = -0.25;
  s_->soil_cell_count_start = 1234;
  s_->soil_cell_count_end = 1230;
  s_->event_exfiltration_volume = 6.5;
  // The exfiltration figures fit together: 10.0 at the start plus 6.5 in this event gives the run
  // total of 16.5.
  s_->exfiltration_start = 10.0;
  s_->exfiltration_volume = 16.5;
  s_->event_gw_to_chan_volume = 1.3;
  s_->event_chan_to_gw_volume = 2.5;
  s_->event_gw_to_lake_volume = 4.5;
  s_->event_lake_to_gw_volume = 5.5;
  s_->gw_to_sl_tile_event = 8.5;
  s_->event_xy_gw_gain = 9.5;
  s_->event_xy_gw_loss = 11.5;
  const std::string text = report_and_screen().first;
  // One search for the whole text checks values, order and spacing together. A swapped pair of
  // fields or an extra line anywhere in the block makes it fail.
  EXPECT_NE(
      text.find("\n \n Richard's EQ. Computations \n \n"
                "Initial volume in soils (cu. m.):                                       501.2\n"
                "net vol infiltrated to soil (cu. m.):                                    42.5\n"
                "vol groundwater recharge (cu. m):                                         7.7\n"
                "vol exchanged with groundwater for domain changes (cu. m):                3.5\n"
                "Final volume in soils (cu. m.):                                         528.5\n"
                "Richard equation mass balance error         -0.2500 percent\n"
                "Number of cells at start of event           1234\n\n"
                "Number of cells at end of event             1230\n"
                "net volume of infiltration is infiltration minus evaporation\n"
                "\n \n GROUNDWATER CALCULATION SUMMARIES FOR EVENT \n \n"
                "volume of water directly to surface from groundwater (cu. m):              6.5\n"
                "beginning vol of water exfiltrated this event (cu. m):                    10.0\n"
                "total vol of water exfiltrated this run (cu. m):                          16.5\n"
                "vol from gw to unsat this event, w/o recharge (cu. m):                     3.5\n"
                "vol groundwater recharge (cu. m):                                          7.7\n"
                "vol from gw to chan  this event (cu. m):                                   1.3\n"
                "vol from chan to gw  this event (cu. m):                                   2.5\n"
                "vol from gw to lakes this event (cu. m):                                   4.5\n"
                "vol from lakes to gw this event (cu. m):                                   5.5\n"
                "vol gw to tile dtrains (cu. m):                                            8.5\n"
                "vol gain for gw from XY boundaries:                                        9.5\n"
                "vol loss for gw from XY boundaries:                                       11.5\n"
                "\n"),
      std::string::npos)
      << text;
}

}  // namespace

namespace {

// Every process of the volume section on, each quantity with a value of its own.
void every_volume_process(main_var_struct& s) {
  // The flags may be combined in ways a single run might not use, such as two infiltration methods
  // together. The aim is to have all the optional lines present, so that the flag cases can take
  // them away.
  s.long_term = 1;
  s.chan_lakes = 1;
  s.chan_explicit = 1;
  s.stream_loss = 1;
  s.m_lake = 1;
  s.inf_redistribution = 1;
  s.inf_richards = 1;
  s.ov_boundary = 1;
  s.ov_BMP = 1;
  // The two drain networks have separate flags: storm_sewer brings in the superlink lines and
  // storm_drain the non-SL ones.
  s.storm_sewer = 1;
  s.tile_drains = 1;
  s.storm_drain = 1;
  // This record and the BMP record must exist before the assignments below write through them.
  s.drain = std::make_unique<drain_var_struct>();
  s.drain->leaky_pipes = 1;
  s.bmp = std::make_unique<BMP_struct>();

  s.lake_volume_start = 11.0;
  s.ov_volume_start = 12.0;
  s.chan_volume_start = 13.0;
  // The initial drain volume is reported from this field, the remaining volume from
  // sewer_volume_final.
  s.sewer_report_volume = 14.0;
  s.snow_volume_start = 15.0;
  s.melt_volume_start = 16.0;
  // Interception is added back to the rain in the "rainfall to overland" line: 20.0 + 1.5 = 21.5.
  // It is also listed by itself as 1.5.
  s.event_interception_volume = 1.5;
  s.rain_volume = 20.0;
  s.event_et_removed_volume = 2.3;
  s.event_infil_volume = 30.0;
  s.event_exfiltration_volume = 3.1;
  s.event_discharge_volume = 40.0;
  s.event_bottom_flux_volume = 4.2;
  s.event_chan_lateral_volume = 5.5;
  s.event_chan_lat_in = 6.5;
  s.event_chan_lat_out = 1.0;
  s.event_gw_to_chan_volume = 0.7;
  s.event_chan_to_gw_volume = 0.8;
  s.event_lake_rain_volume = 2.1;
  s.event_lake_in = 3.2;
  s.event_lake_out = 4.3;
  s.event_gw_to_lake_volume = 0.4;
  s.event_lake_to_gw_volume = 0.6;
  s.event_chan_point_volume = 7.1;
  // The names of these three fields do not match the printed labels. This one is printed as stream
  // point sinks (7.2), event_chan_src_in as lake point sources (7.3) and event_chan_src_loss as
  // lake point sinks (7.4).
  s.event_chan_src_out = 7.2;
  s.event_chan_src_in = 7.3;
  s.event_chan_src_loss = 7.4;
  s.event_lake_evap = 7.5;
  s.event_et_volume = 8.8;
  s.event_point_source_volume = 9.9;
  s.event_ov_bdy_head_out = 10.1;
  s.event_ov_bdy_head_in = 10.2;
  s.event_ov_bdy_slope_out = 10.3;
  s.event_ov_bdy_q_in = 10.4;
  s.event_ov_bdy_q_out = 10.5;
  s.event_ov_bdy_q_unmet = 10.6;
  // The direction is seen from the overland surface: both "out" volumes are printed as water going
  // to the BMPs, and event_bmp_in as water coming back to overland.
  s.event_bmp_out_1 = 11.1;
  s.event_bmp_out_2 = 11.2;
  s.event_bmp_in = 11.3;
  // The run totals of earlier events differ from the event's own exchanges.
  s.bmp_to_gw_volume = 91.4;
  s.bmp->event_to_gw = 11.4;
  s.ov_to_sl_event = 12.1;
  s.sl_to_ov_event = 12.2;
  s.sl_to_chan_event = 12.3;
  // A decoy, like the other values in the nineties: it must not show up in place of the event's
  // 12.4 set on the next line.
  s.sewer_tile_in = 92.4;
  s.gw_to_sl_tile_event = 12.4;
  s.drain_to_sewer = 92.5;
  // Expected twice: once among the superlink lines as "volume from non-SL drains" and again at the
  // end of the non-SL lines.
  s.drain->drain_to_sl_event = 12.5;
  // Held in the main state, not in the drain record, so this figure is still printed when that
  // record is absent.
  s.event_drain_out = 13.1;
  s.drain->drain_to_ov_event = 13.2;
  s.drain->drain_to_chan_event = 13.3;
  s.drain->gw_to_tile_event = 13.4;
  s.lake_volume_end = 14.1;
  s.ov_volume = 14.2;
  s.chan_volume = 14.3;
  s.sewer_volume_final = 14.4;
  // No final snow volume is set here. A positive one would put the snow warning into the block
  // that the next test compares.
  s.melt_volume_end = 14.6;
  // Printed as 0.125 percent. It is deliberately not what the totals below would give (0.5 of
  // 250.5 is about 0.2 percent), so the test shows that the stored fraction is used.
  s.event_balance_fraction = 0.00125;
  s.event_water_in = 250.5;
  s.event_water_out = 250.0;
  // Equal to 1/64, which is exact in binary and has six decimals, so the printed value involves no
  // rounding.
  s.event_ov_cleanup_volume = 0.015625;
  s.soil_water_end_avg = 0.3141;
}

// Compares the full volume section in one search. Because the text is continuous, a line that is
// missing, repeated, moved or filled from the wrong field breaks the match.
TEST_F(EventReportTest, EveryVolumeLineShowsItsOwnQuantityInOrder) {
  every_volume_process(*s_);
  const std::string text = report();
  EXPECT_NE(text.find("Note: all volumes in cubic meters.\n"
                      "initial volume in lakes                           11.0\n"
                      "initial volume of overland flow:                  12.0\n"
                      "initial volume in channels:                       13.0\n"
                      "initial volume in sub-surface drains:             14.0\n \n"
                      "initial liquid-equiv. volume of snow:             15.0\n \n"
                      "volume of melt water:                             16.0\n \n"
                      "volume of rainfall to overland:                  21.5\n"
                      "volume of interception:                           1.5\n"
                      "volume of direct evaporation:                     2.3\n"
                      "volume of infiltrated water:                     30.0\n"
                      "volume of water exfiltrated:                      3.1\n"
                      "volume of discharge:                             40.0\n"
                      "volume of groundwater recharge:                   4.2\n"
                      "net volume of lateral inflow:                     5.5\n"
                      "lateral flow into channel                         6.5\n"
                      "lateral flow out of channel                      -1.0\n"
                      "volume of gw to chan:                             0.7\n"
                      "volume of water from chan to gw:                  0.8\n"
                      "volume precip to lake:                            2.1\n"
                      "volume overland to lake:                          3.2\n"
                      "volume overland from lake:                        4.3\n"
                      "volume of gw to lakes:                            0.4\n"
                      "volume of water from lakes to gw:                 0.6\n"
                      "volume of stream point sources:                   7.1\n"
                      "volume of stream point sinks:                     7.2\n"
                      "volume of lake point sources:                     7.3\n"
                      "volume of lake point sinks:                       7.4\n"
                      "volume of lake evaporation:                       7.5\n"
                      "volume of total evaporation:                      8.8\n"
                      "volume from overland point sources:               9.9\n"
                      "\n"
                      "Volume to specified head (out):                  10.1\n"
                      "Volume from specified head (in):                 10.2\n"
                      "Volume to specified slope (out):                 10.3\n"
                      "Volume from specified discharge (in):            10.4\n"
                      "Volume to specified discharge (out):             10.5\n"
                      "Volume of specified discharge unmet:             10.6\n"
                      "\n"
                      "\n"
                      "Volume of precip to the BMPs:                    11.1\n"
                      "Volume to BMPs from overland:                    11.2\n"
                      "Volume from BMPs to overland:                    11.3\n"
                      "Volume from BMPs to groundwater:                 11.4\n"
                      "overland inputs to superlink:                    12.1\n"
                      "volume of superlink to overland:                 12.2\n"
                      "volume of superlink to channels:                 12.3\n"
                      "volume of gw to SL tile drains:                  12.4\n"
                      "volume from non-SL drains:                       12.5\n"
                      "overland inputs to non-SL drains:                13.1\n"
                      "volume of non-SL drains to overland:             13.2\n"
                      "volume of non-SL drains to channels:             13.3\n"
                      "volume of gw to non-SL tile drains:              13.4\n"
                      "volume of non-SL drains to superlink:            12.5\n"
                      "\n"
                      "volume remaining in lakes                        14.1\n"
                      "volume remaining on surface:                     14.2\n"
                      "final volume in channels (cu. m):                14.3\n"
                      "volume remaining in drains:                      14.4\n"
                      "final volume of snow (cu. m):                     0.0\n \n"
                      "final volume of melt water (cu. m):              14.6\n \n"
                      "mass conservation error:                          0.125000 percent\n"
                      "Note: positive mass conservation error indicates mass was created.\n"
                      "Mass input + original mass:                 250.500000 m3\n"
                      "Mass output + final mass:                   250.000000 m3\n"
                      "mass cleanup error from overland:             0.015625 m3\n"
                      "\n"
                      "final basin-averaged soil water content: 31.41 percent\n"),
            std::string::npos)
      << text;
}

// Lines that belong to one option of a group: starting from every process on, each case turns
// flags off and names the lines that stay and those that go.
TEST_F(EventReportTest, VolumeLinesFollowTheirOwnFlags) {
  // One variation on the state with every process on. The change function is a plain function
  // pointer, so the lambdas in the table cannot capture anything.
  struct flag_case {
    const char* name;
    void (*change)(main_var_struct&);
    // The lists do not own their strings' arrays. Those live as long as the table below because it
    // is initialised with braces; a list copied out to outlive the table would dangle. Many
    // entries span several lines, to prove that the lines around a removed one now touch.
    std::initializer_list<const char*> kept;
    // Fragments that must not occur anywhere in the volume section. Short ones such as "BMPs" rule
    // out a whole group of lines.
    std::initializer_list<const char*> gone;
  };
  // When adding a case, remember that one flag can govern lines far apart. Turning channels off,
  // for example, also removes the lake lines and the network-to-channel lines, while the lake flag
  // itself stays on.
  const flag_case cases[] = {
      {"overland depths from an XY file give only the head lines",
       [](main_var_struct& s) {
         s.ov_boundary = 0;
         s.xy_ov_depth_input = 1;
       },
       {"volume from overland point sources:               9.9\n\n"
        "Volume to specified head (out):                  10.1\n"
        "Volume from specified head (in):                 10.2\n\n\n"
        "Volume of precip to the BMPs:"},
       {"Volume to specified slope", "specified discharge"}},
      {"no boundary and no BMPs",
       [](main_var_struct& s) {
         s.ov_boundary = 0;
         s.ov_BMP = 0;
       },
       {"volume from overland point sources:               9.9\n"
        "overland inputs to superlink:"},
       {"specified head", "BMPs"}},
      {"Sacramento hides the river exchange",
       [](main_var_struct& s) { s.sacramento = 1; },
       {"lateral flow out of channel                      -1.0\n"
        "volume precip to lake:"},
       {"volume of gw to chan:", "from chan to gw:"}},
      {"lakes without their groundwater exchange",
       [](main_var_struct& s) { s.m_lake = 0; },
       {"volume overland from lake:                        4.3\n"
        "volume of stream point sources:"},
       {"volume of gw to lakes:", "from lakes to gw:"}},
      {"no channels: no channel, lake-exchange or network-to-channel lines",
       [](main_var_struct& s) { s.chan_explicit = 0; },
       {"volume of discharge:                             40.0\n"
        "volume of groundwater recharge:                   4.2\n"
        "volume of total evaporation:",
        "volume of superlink to overland:                 12.2\n"
        "volume of gw to SL tile drains:",
        "volume of non-SL drains to overland:             13.2\n"
        "volume of gw to non-SL tile drains:",
        "volume remaining on surface:                     14.2\n"
        "volume remaining in drains:"},
       {"initial volume in channels:", "lateral", "lake:", "stream point", "lake point",
        "lake evaporation", "to channels:", "final volume in channels"}},
      {"the superlink network alone",
       [](main_var_struct& s) {
         // The leaky_pipes flag stays on here, yet the non-SL tile line must go, since the network
         // it belongs to is off.
         s.storm_drain = 0;
         s.tile_drains = 0;
       },
       {"volume of superlink to channels:                 12.3\n\n"
        "volume remaining in lakes"},
       {"non-SL", "SL tile"}},
      {"the plain drains alone, without leaky pipes",
       [](main_var_struct& s) {
         // The tile_drains flag stays on, but without the superlink network its tile line goes,
         // and so do the initial and remaining drain volumes.
         s.storm_sewer = 0;
         s.drain->leaky_pipes = 0;
       },
       {"Volume from BMPs to groundwater:                 11.4\n"
        "overland inputs to non-SL drains:                13.1\n"
        "volume of non-SL drains to overland:             13.2\n"
        "volume of non-SL drains to channels:             13.3\n\n"
        "volume remaining in lakes                        14.1\n"
        "volume remaining on surface:                     14.2\n"
        "final volume in channels (cu. m):                14.3\n"
        "final volume of snow"},
       {"superlink", "tile drains", "sub-surface drains", "remaining in drains"}},
      {"a drain network without its totals record shows none",
       [](main_var_struct& s) { s.drain.reset(); },
       {"overland inputs to non-SL drains:                13.1\n"
        "volume of non-SL drains to overland:              0.0\n"
        "volume of non-SL drains to channels:              0.0\n"
        "volume of non-SL drains to superlink:             0.0\n"},
       {"gw to non-SL tile"}},
      {"no lakes",
       [](main_var_struct& s) { s.chan_lakes = 0; },
       {"Note: all volumes in cubic meters.\ninitial volume of overland flow:",
        "volume of water from chan to gw:                  0.8\n"
        "volume of stream point sources:",
        "\nvolume remaining on surface:"},
       {"in lakes", "lake:", "lakes"}},
      {"a long-term Green-Ampt event without input",
       [](main_var_struct& s) {
         // With Green-Ampt in place of the two other methods, recharge and total evaporation
         // disappear while lake evaporation stays. With no water in or out, the fraction of -1.0
         // is expected with the "positive" note, and the no-rainfall note closes the section.
         s.inf_redistribution = 0;
         s.inf_richards = 0;
         s.inf_green_ampt = 1;
         s.event_water_in = 0.0;
         s.event_water_out = 0.0;
         s.event_balance_fraction = -1.0;
       },
       {"volume of discharge:                             40.0\nnet volume",
        "lake evaporation:                       7.5\nvolume from overland point sources:",
        "mass conservation error:                         -100.000000 percent\n"
        "Note: positive mass conservation error indicates mass was created.\n",
        "\nfinal basin-averaged soil water content: 31.41 percent\n"
        "Note: no rainfall was input.\n"},
       {"recharge:", "total evaporation"}},
      {"an event run keeps no soil-water line",
       [](main_var_struct& s) { s.long_term = 0; },
       {"mass cleanup error from overland:             0.015625 m3\n\n"},
       {"soil water content", "total evaporation"}},
  };
  for (const flag_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each case keeps flags changed by one case from reaching the next.
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    // Must run before the case's change. The other way round, it would switch the flags back on
    // and create the drain record again.
    every_volume_process(*s_);
    c.change(*s_);
    const std::string all = report();
    // The volume section only: the Richards summary and the run description repeat some words.
    const std::size_t begin = all.find("Note: all volumes");
    // Ends the section at whichever marker comes first. A missing marker gives npos, the largest
    // possible value, so min ignores it; that is how the Green-Ampt case, which has no Richards
    // summary, ends at the warnings.
    const std::size_t end =
        std::min(all.find("\n \n Richard"), all.find("THE FOLLOWING WARNINGS ARE GIVEN"));
    // If the opening note were missing, begin would be npos and substr would throw, so the case
    // fails instead of searching the wrong text.
    const std::string text = all.substr(begin, end - begin);
    for (const char* line : c.kept) EXPECT_NE(text.find(line), std::string::npos) << line << text;
    for (const char* line : c.gone) EXPECT_EQ(text.find(line), std::string::npos) << line << text;
  }
}

}  // namespace

namespace {

// Roughness, moisture and retention from the mapping table count as distributed, but only when
// the table is in use.
TEST_F(ReportTailTest, MappingTableProcessesNeedTheTable) {
  // The look-up table line is expected in both halves of the test, so it does not depend on
  // mapping_table.
  s_->ntables = 1;
  s_->mtable_flags.roughness = 1;
  s_->mtable_flags.ga_soil_moisture = 1;
  s_->mtable_flags.retention = 1;
  s_->mapping_table = 1;
  // The blank line that ends the expected text closes the list, so no further process may be
  // printed after these.
  EXPECT_NE(report_and_screen().first.find(" THE FOLLOWING PROCESSES WERE SIMULATED:\n"
                                           "Look-up table data were read.\n"
                                           "Distributed overland roughness.\n"
                                           "Distributed initial soil moisture.\n"
                                           "Spatially varied retention.\n\n"),
            std::string::npos);
  // The three table flags stay set; only the use of the table is turned off, and that alone must
  // remove their lines.
  s_->mapping_table = 0;
  EXPECT_NE(report_and_screen().first.find(" THE FOLLOWING PROCESSES WERE SIMULATED:\n"
                                           "Look-up table data were read.\n\n"),
            std::string::npos);
}

}  // namespace

namespace {

// The infiltration-rate map is only listed for a run that infiltrates.
TEST_F(ReportTailTest, InfiltrationRateMapNeedsAnInfiltrationMethod) {
  // First with no method chosen by the test: asking for the map must not be enough to list it.
  s_->rate_of_infil = 1;
  EXPECT_EQ(report_and_screen().first.find("distributed infiltration rate"), std::string::npos);
  // Pointers to members let the same check run once for each of the four method flags.
  for (int64_t main_var_struct::*method :
       {&main_var_struct::inf_green_ampt, &main_var_struct::inf_redistribution,
        &main_var_struct::inf_richards, &main_var_struct::inf_multi_layer}) {
    // Starting over leaves just one method switched on at a time, so each flag has to bring out
    // the line by itself. The map flag has to be set again because it belonged to the replaced
    // state.
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    s_->rate_of_infil = 1;
    (*s_).*method = 1;
    EXPECT_NE(report_and_screen().first.find("     distributed infiltration rate.\n"),
              std::string::npos);
  }
}

}  // namespace
