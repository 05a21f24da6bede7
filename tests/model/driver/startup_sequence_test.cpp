// Start-up inside the process: the order of the stages through a recording simulation object,
// the quiet modes, the calibration sink, the run variables and the option copy.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dates.h"
#include "model_state.h"
#include "run_results.h"
#include "scratch_folder.h"
#include "small_watershed.h"
#include "veska_sim.h"

namespace {

namespace fs = std::filesystem;

using small_watershed::kRunnableProject;

// Records every stage and reader it enters; the stage named `failing` stores a code with the
// stop request instead of running, and the one named `throwing` throws 400 as a reader whose
// file is missing does.
class startup_recording_sim : public veska_sim {
 public:
  // Names in the order of entry. A name is added before the failure tests, so the stage that fails
  // is the last entry.
  std::vector<std::string> entered;
  std::string failing;
  std::string throwing;
  std::vector<int64_t> analyzer_phases;

  // Replaces the real analyzers and does not call them, so the test sees the phases without
  // running anything at them.
  void do_analyzers(int64_t phase) override { analyzer_phases.push_back(phase); }

 protected:
  // Start-up hands each stage and each reader to this hook as a name and a body, which is why a
  // reader's name appears after that of the stage that calls it. Both failure paths skip the body.
  void run_startup_stage(const char* name, const std::function<void()>& body) override {
    entered.emplace_back(name);
    // Compares the text, not the pointers. While failing is empty it matches no stage, so an
    // untouched object records and runs everything.
    if (failing == name) {
      // The quiet way to fail: the stage returns normally and leaves the stop request in err, so
      // nothing ends until a caller looks at it.
      err.code = 4000;
      err.stop = 1;
      return;
    }
    if (throwing == name) {
      err.message << "Error: no such file\n";
      // The literal is an int, and a C++ handler catches by exact type, so one written for int64_t
      // alone would miss it. main_veska must turn it into its return value.
      throw 400;
    }
    body();
  }
};

class StartupSequenceTest : public ::testing::Test {
 protected:
  // Declared before dir_, which is initialised from it; members are built in the order of
  // declaration. The tests use bare file names, so they depend on this folder being the current
  // one.
  working_folder folder_;
  const fs::path dir_ = folder_.path();

  void SetUp() override { small_watershed::write_maps(dir_); }
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before a run opens it. Cards given here come after the runnable project.
  void project(const std::string& cards) { std::ofstream("p.prj") << kRunnableProject << cards; }

  // Runs the project in `sim` and returns what it printed.
  std::string run(veska_sim& sim, const char* mode = "p.prj", run_results* sink = nullptr) {
    ::testing::internal::CaptureStdout();
    // The default mode is the project name, which is no quiet flag. The returned code is kept in
    // code_, so a test reads it after run and before the next one.
    code_ = sim.main_veska("p.prj", sink, mode);
    return ::testing::internal::GetCapturedStdout();
  }

  int64_t code_ = 0;
};

// Used as a whole for a good run and cut into prefixes for failing ones. The prefixes are found by
// name, so a name may stand here once. A new stage or reader must be entered at its place in the
// order.
const std::vector<std::string> kStages = {
    "main_startup", "main_readprj", "main_consistency_checks", "main_openfiles",
    "main_sumfile_start", "main_prjvarinit", "main_alloc_and_read",
    // the readers of main_alloc_and_read
    "read_watershed_mask", "Read_Elevation_Map", "Determine_HMET_Elevation_Bands_Information",
    "Alloc_memory", "Read_Dikes", "Read_Wetlands", "Read_OV_Boundary", "Setup_GIPL",
    "Read_Infiltration", "Read_GW2", "Read_Sacramento", "Read_Conceptual_GW", "Read_Old_Streams",
    "Read_NWSRFS_Model", "Setup_NWSRFS_Ret", "Read_OrogVar_HMET", "Setup_Snow_Variables",
    "Read_Interception", "Read_Overland_Lakes", "Read_Retention_Depth", "Read_Overland_Roughness",
    "Copy_Overland_Roughness_Values", "Read_Ovr_Flow_Block", "Read_Sediments",
    "Read_Overland_Contaminants", "Read_Theta_Locations", "Read_BMPs", "ReadOVHotstart",
    "ReadSMHotstart", "Read_New_Streams", "Read_Superlink", "Read_Drain_Pipe_Network",
    // the later stages
    "main_mapwrite_startfiles", "main_write_open_constituentdatasets",
    "main_BuildCheckConnectivity", "main_calc_slopes", "main_calc_slopes_2_Sides",
    "main_setup_hmet_elevation_adjustments", "main_precip_hmet_init", "main_infil_init",
    "main_set_start_time_info", "main_write_openlinknodedatasets", "main_timeseries_init",
    "main_channel_init", "main_calib_init", "main_yrm_init", "main_init_Graphics",
    "compute_OV_VOLSTART", "init_ov_constituent_mb", "main_time_step_setup"};

TEST_F(StartupSequenceTest, RunsTheStagesAndReadersInTheirOrder) {
  project("ANALYZERS a.txt\n");
  startup_recording_sim sim;
  run(sim);
  std::vector<std::string> expected = kStages;
  // This stage is entered because the project has an ANALYZERS card, so it is kept out of kStages,
  // which the failing runs use without that card.
  expected.push_back("add_analyzers");
  EXPECT_EQ(sim.entered, expected);
  EXPECT_EQ(code_, 0);
  // The single event ends at the first pass: phase 4 comes before the pass's phase 1.
  EXPECT_EQ(sim.analyzer_phases, (std::vector<int64_t>{8, 4, 1, 16}));
}

TEST_F(StartupSequenceTest, StopRequestInAReaderEndsStartUpAtOnce) {
  project("");
  // Covers the first reader, some in the middle, the last one in both ways of failing, and a stage
  // after the readers, since a stop must pass from a reader through main_alloc_and_read to the
  // top.
  const struct {
    std::string stage;
    bool throws;
  } cases[] = {{"read_watershed_mask", true},
               {"Read_Dikes", false},
               {"Read_BMPs", false},
               {"Read_Drain_Pipe_Network", false},
               {"Read_Drain_Pipe_Network", true},
               {"main_calc_slopes", false}};
  for (const auto& c : cases) {
    const std::string& failing = c.stage;
    SCOPED_TRACE(failing + (c.throws ? " throwing" : ""));
    startup_recording_sim sim;
    (c.throws ? sim.throwing : sim.failing) = failing;
    const std::string out = run(sim);
    // The assertion after this guards the last + 1 below, which would step past the end if a stage
    // name were not in the list.
    const auto last = std::find(kStages.begin(), kStages.end(), failing);
    ASSERT_NE(last, kStages.end());
    // The failing stage itself is included. For read_watershed_mask, the eighth name, eight
    // entries are expected and the ninth must not appear.
    EXPECT_EQ(sim.entered, std::vector<std::string>(kStages.begin(), last + 1));
    // Inside the process the code comes back whole, so 4000 is not cut to eight bits as an exit
    // status would be.
    EXPECT_EQ(code_, c.throws ? 400 : 4000);
    // No phase may be reported at all, not even the closing one that a good run ends with.
    EXPECT_TRUE(sim.analyzer_phases.empty());
    EXPECT_TRUE(
        out.ends_with("VESKA ending prematurely. Please correct errors.VESKA Terminated.\n"))
        << out;
  }
}

// Read_Old_Streams is read without a check, so its stop request ends start-up at the next
// reader's check.
TEST_F(StartupSequenceTest, ReaderWithoutCheckLeavesItsStopToTheNextCheck) {
  project("");
  startup_recording_sim sim;
  sim.failing = "Read_Old_Streams";
  run(sim);
  const auto next = std::find(kStages.begin(), kStages.end(), "Read_NWSRFS_Model");
  // The next reader is still entered, and its name recorded, before the stop is noticed, hence
  // next + 1.
  EXPECT_EQ(sim.entered, std::vector<std::string>(kStages.begin(), next + 1));
}

TEST_F(StartupSequenceTest, QuietModesSilenceTheirLines) {
  std::ofstream("mt.cmt") << "VESKA_INDEX_MAP_TABLES\n";
  // The flags tell which lines must still be printed. Only the exact text -slm silences a run: the
  // longer -slmx and the shorter -s behave like no flag. SUPER_QUIET leaves the reading line,
  // printed before the card is known, and the run time.
  const struct {
    const char* name;
    const char* mode;
    std::string cards;
    bool reading, list, finished, init_time, running, run_time;
  } cases[] = {
      {"calibration-quiet", "-slm", "MAPPING_TABLE mt.cmt\n", false, false, false, false, false,
       false},
      {"-slmx", "-slmx", "MAPPING_TABLE mt.cmt\n", true, true, true, true, true, true},
      {"-s", "-s", "MAPPING_TABLE mt.cmt\n", true, true, true, true, true, true},
      {"super-quiet", "p.prj", "SUPER_QUIET\n", true, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for each case, since the last one is switched by a card in the project and the
    // others by the mode argument.
    project(c.cards);
    veska_sim sim;
    const std::string out = run(sim, c.mode);
    EXPECT_EQ(code_, 0) << out;
    const auto has = [&out](const char* text) { return out.find(text) != std::string::npos; };
    EXPECT_EQ(has("reading run parameters from project file: p.prj\n"), c.reading) << out;
    EXPECT_EQ(has("Checking for presence"), c.list) << out;
    EXPECT_EQ(has("\nfinished reading project file\n"), c.finished) << out;
    EXPECT_EQ(has("total time to init(s): "), c.init_time) << out;
    EXPECT_EQ(has("Running...."), c.running) << out;
    EXPECT_EQ(has("Run time: "), c.run_time) << out;
  }
}

TEST_F(StartupSequenceTest, HandedInSinkIsBorrowedAndKeepsTheOptimiseFlag) {
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "refused project" : "good project");
    // CHAN_DRAIN is refused with code 35 after the sink was handed over, so the second round shows
    // that a failed start-up gives it back too.
    project(failing ? "CHAN_DRAIN\n" : "");
    // A plain pointer owned by the test, created outside the block so that it outlives the
    // simulation object.
    auto* sink = new run_results;
    int64_t optimize = 0;
    {
      startup_recording_sim sim;
      run(sim, "p.prj", sink);
      EXPECT_EQ(code_, failing ? 35 : 0);
      // Copied out because the state goes with sim at the end of the block.
      optimize = sim.state->optimize;
      EXPECT_FALSE(sim.state->calib_results_owned);
      EXPECT_EQ(sim.state->calib_results, nullptr);  // the run gives it back
    }
    EXPECT_EQ(optimize, 1);
    // If the simulation object had freed the sink, this call would touch released memory and the
    // delete below would free it twice; the address sanitizer would report either.
    sink->allocate(1, 1);  // still the caller's to use and release
    delete sink;
  }
}

TEST_F(StartupSequenceTest, OptimizeCardWithoutSinkGivesAnOwnedSink) {
  project("OPTIMIZE opt.out\n");
  startup_recording_sim sim;
  run(sim);
  EXPECT_EQ(sim.state->optimize, 1);
  EXPECT_STREQ(sim.state->optimize_file, "opt.out");
  // Ends the test on a null sink, because the checks below read through the pointer.
  ASSERT_NE(sim.state->calib_results, nullptr);
  EXPECT_TRUE(sim.state->calib_results_owned);
  // The project's uniform rain is its one event.
  EXPECT_EQ(sim.state->calib_results->event_count, 1);
  EXPECT_EQ(sim.state->calib_results->event_slots(), 3);
  // Released with the simulation object; the address sanitizer reports a leak otherwise.
}

// Batch and calibration runs make one simulation object per model run in one process; what a
// run creates (the nutrient objects, an owned sink, the grid tables) goes with its object. The
// address sanitizer's leak check reports whatever a run leaves behind.
TEST_F(StartupSequenceTest, FiftySimulationObjectsInARowReleaseWhatTheyCreate) {
  // With nutrients the module also sizes its states and lends their rows to the tables.
  std::ofstream("aq.txt") << "AQUATIC_ENV_DLV10\nOV_MAP m.asc\nNUM_IDS 1\nids\n1\nDEFAULT\n";
  for (const bool nutrients : {true, false}) {
    project(nutrients ? "NUTRIENTS\nNO2_KOC 3.0\nNUTRIENTS\nAQ_ENV aq.txt\nOPTIMIZE opt.out\n"
                      : "OPTIMIZE opt.out\n");
    // sim is declared inside the loop, so each object is destroyed before the next is made, as in
    // a calibration run.
    for (int run_number = 0; run_number < 50; ++run_number) {
      SCOPED_TRACE(run_number);
      veska_sim sim;
      run(sim);
      ASSERT_EQ(code_, 0);
      // Confirms that the run made its own sink. Without one the round would say nothing about its
      // release.
      ASSERT_TRUE(sim.state->calib_results_owned);
    }
  }
}

// The checks on the options alone, without a project file.
TEST(ConsistencyChecks, FirstFailingCheckWinsAndTheSwitchesAreDerived) {
  using setup = std::function<void(main_var_struct&)>;
  // Meets the conditions on infiltration and albedo, so that a case gets through to the vegetation
  // checks. Those go by height, transmission coefficient, canopy and wilting point: height alone
  // gives 23, the first three together give 25.
  const auto penman = [](main_var_struct& s) {
    s.options.long_term = 1;
    s.options.et_calc_penman = 1;
    s.options.albedo = 1;
    s.job.infiltration_method = 2;
  };
  // An empty printed means that the output is not compared. Code 0 stands for a combination that
  // is accepted.
  const struct {
    const char* name;
    setup set;
    int64_t code;
    std::string printed;
  } cases[] = {
      {"both ET methods",
       [](main_var_struct& s) {
         s.options.long_term = 1;
         s.options.et_calc_penman = s.options.et_calc_deardorff = 1;
       },
       7, ""},
      {"two weather formats",
       [](main_var_struct& s) { s.options.hmet_okb = s.options.hmet_samson = 1; }, 8, ""},
      {"surface airways with SAMSON",
       [](main_var_struct& s) { s.options.hmet_surfaways = s.options.hmet_samson = 1; }, 8, ""},
      {"surface airways with OKB",
       [](main_var_struct& s) { s.options.hmet_surfaways = s.options.hmet_okb = 1; }, 8, ""},
      {"one weather format", [](main_var_struct& s) { s.options.hmet_samson = 1; }, 0, ""},
      {"uniform rain without duration", [](main_var_struct& s) { s.precip.rain_duration = 0; }, 11,
       ""},
      {"uniform rain of one minute", [](main_var_struct& s) { s.precip.rain_duration = 1; }, 0, ""},
      {"long term without ET", [](main_var_struct& s) { s.options.long_term = 1; }, 9, ""},
      {"Penman without transmission coefficient",
       [&](main_var_struct& s) {
         penman(s);
         s.options.vheight = 1;
       },
       23, ""},
      {"Penman without wilting point",
       [&](main_var_struct& s) {
         penman(s);
         s.options.vheight = s.options.tcoeff = s.options.canopy = 1;
       },
       25, ""},
      {"Penman with Richards needs no vegetation maps",
       [&](main_var_struct& s) {
         penman(s);
         s.job.infiltration_method = 4;
         // The value -999.9 means that no depth was given. It is harmless here without
         // groundwater, while the next case switches groundwater on and gets code 32 for the same
         // value.
         s.options.aquifer_delta_z = -999.9;
       },
       0, ""},
      {"Richards groundwater without aquifer depth",
       [](main_var_struct& s) {
         s.job.infiltration_method = 4;
         s.options.gw_simulation = 1;
         s.options.gw_porosity_map = s.options.gw_hycond_map = 1;
         s.options.aquifer_delta_z = -999.9;
       },
       32, ""},
      {"hydraulic conductivity warning does not hide Sacramento",
       [](main_var_struct& s) {
         s.options.gw_simulation = 1;
         s.options.gw_porosity_map = 1;
         // Giving the conductivity both as a map and as one value raises the warning. The
         // Sacramento switch then has to replace it with error 42.
         s.options.gw_hycond_map = s.options.gw_unif_hycond = 1;
         s.options.sacramento = 1;
       },
       42, ""},
      {"framework with PURV and an event",
       [](main_var_struct& s) {
         s.options.yrm = s.options.purv = s.options.yrm_event_num_flag = 1;
         s.options.yrm_event_num = 3;
         std::strcpy(s.options.purv_file, "pv");
       },
       0,
       "Running VESKA in YRM environment\nVESKA will share data with PURV through file: pv\n"
       "This is an event call of VESKA by YRM, yrm_event_num=3\n"},
      {"framework alone", [](main_var_struct& s) { s.options.yrm = 1; }, 43,
       "Running VESKA in YRM environment\n"},
      {"event number without value",
       [](main_var_struct& s) {
         s.options.yrm = s.options.purv = s.options.yrm_event_num_flag = 1;
         // The flag says that the card was given and -1 that it carried no number, which is code
         // 44. A framework run without PURV stops earlier with 43.
         s.options.yrm_event_num = -1;
       },
       44, ""},
      {"PURV alone", [](main_var_struct& s) { s.options.purv = 1; }, 46, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    veska_sim sim;
    // Valid uniform rain is set for every case, as the check for missing rain would otherwise
    // answer 11. It comes before c.set so that the rain cases can override it.
    sim.state->precip.rain_intensity = 10;
    sim.state->precip.rain_duration = 30;
    c.set(*sim.state);
    ::testing::internal::CaptureStdout();
    // Called directly, with no project read, so the options hold defaults plus what the case has
    // set.
    sim.main_consistency_checks();
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (c.code == 42) {
      EXPECT_NE(out.find("hydraulic\nconductivity"), std::string::npos) << out;  // warning 40
    } else if (!c.printed.empty()) {
      // Compares the start alone, because a refused case may print its error text after the
      // expected lines.
      EXPECT_EQ(out.substr(0, c.printed.size()), c.printed) << out;
    }
    EXPECT_EQ(sim.err.code, c.code);
  }

  // Method 3 stands for a run with channel routing and 0 for one without. Sediment in channels and
  // discharge from overland to channel need a channel, so both must be 0 in the second round.
  for (const int32_t channel : {3, 0}) {
    SCOPED_TRACE(channel);
    veska_sim sim;
    main_var_struct& s = *sim.state;
    s.precip.rain_intensity = 10;
    s.precip.rain_duration = 30;
    s.job.channel_routing_method = channel;
    s.job.infiltration_method = 3;
    s.options.soil_erosion = 1;
    // Set beforehand, as are the two soil map flags below, so that the test sees the checks clear
    // them instead of finding zeros that were there from the start.
    s.overland_chan_discharge = 1;
    s.conductivity = s.moisture = 1;
    sim.main_consistency_checks();
    EXPECT_EQ(sim.err.code, 0);
    EXPECT_EQ(s.channel_sediment, channel == 3 ? 1 : 0);
    EXPECT_EQ(s.overland_chan_discharge, channel == 3 ? 1 : 0);
    EXPECT_EQ(s.conductivity + s.moisture, 0);  // layered soil has no Green-Ampt maps
  }
}

TEST(ConsistencyChecks, GroundwaterNeedsARelaxationCoefficientBetweenZeroAndTwo) {
  // Both ends are excluded: 0 and 2 are refused, 1 and 1.99 accepted.
  for (const double relax : {0.0, -0.5, 2.0, 1.0, 1.99}) {
    SCOPED_TRACE(relax);
    veska_sim sim;
    main_var_struct& s = *sim.state;
    s.precip.rain_intensity = 10;
    s.precip.rain_duration = 30;
    s.options.gw_simulation = 1;
    s.options.gw_porosity_map = s.options.gw_hycond_map = 1;
    s.options.gw_relax_coeff = relax;
    sim.main_consistency_checks();
    const bool refused = relax <= 0.0 || relax >= 2.0;
    // The refusal has the general code 400, so the next check looks for the card's name in the
    // message to tell it from other errors.
    EXPECT_EQ(sim.err.code, refused ? 400 : 0);
    EXPECT_EQ(sim.err.message.str().find("GW_RELAX_COEFF") != std::string::npos, refused);
  }
}

TEST(RunResults, SlotsHoldEveryEventAtEveryLocation) {
  run_results sink;
  EXPECT_EQ(sink.peaks, nullptr);
  // Two events at three locations need 6 values but take 8 slots. Events and locations count from
  // 1: the first pair is at index 2 and the last at 7, the end of the array.
  sink.allocate(2, 3);
  EXPECT_EQ(sink.event_slots(), 8);
  EXPECT_EQ(sink.slot(1, 1), 2);
  EXPECT_EQ(sink.slot(2, 3), 7);
  // Events the run never reaches keep -1, which scores as a failed event.
  for (int64_t k = 0; k < sink.event_slots(); ++k) {
    EXPECT_EQ(sink.peaks[k], -1.0);
    EXPECT_EQ(sink.volumes[k], -1.0);
    sink.volumes[k] = 1.0;
  }
  // Runs up to and including location_count, so the arrays must have one element more than there
  // are locations. Like the writes above, this lets the address sanitizer see an array that is too
  // short.
  for (int64_t l = 0; l <= sink.location_count; ++l) sink.qp_loc[l] = sink.vol_loc[l] = 2.0;
  sink.release();
  EXPECT_EQ(sink.peaks, nullptr);
  EXPECT_EQ(sink.qp_loc, nullptr);
  // A second release must do nothing; it depends on the first one having set the pointers to null.
  sink.release();
}

TEST_F(StartupSequenceTest, RunVariablesFollowTheTimeStepRules) {
  // In the second row the station step of 10 s is below the 30 s step and wins, so 15 minutes
  // become 900 / 10 = 90 steps. Step counts are cut, not rounded: 900 / 7 = 128.57 gives 128. A
  // map interval of 0 gives 2160 steps of 10 s, which is 6 hours.
  const struct {
    double timestep, st_time_step, hyd_freq;
    int64_t map_freq, snow_calibrate;
    double time_step, new_st_time_step;
    int64_t hyd_steps, map_steps, super_quiet;
  } rows[] = {
      {30, 0, 15, 60, 0, 30, 30, 30, 120, 0},  {30, 10, 15, 60, 0, 10, 10, 90, 360, 0},
      {10, 30, 15, 60, 0, 10, 30, 90, 360, 0}, {10, 0, 0, 60, 0, 10, 10, 360, 360, 0},
      {7, 0, 15, 1, 0, 7, 7, 128, 8, 0},       {10, 0, 15, 0, 0, 10, 10, 90, 2160, 0},
      {30, 10, 15, 60, 1, 30, 30, 30, 120, 1},
      // 0.01 s is the smallest step time given on its own card.
      {30, 0.01, 15, 60, 0, 0.01, 0.01, 90000, 360000, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.timestep << "/" << r.st_time_step << " hyd " << r.hyd_freq
                                    << " map " << r.map_freq << " snow " << r.snow_calibrate);
    veska_sim sim;
    tavrinjobcontrolrecord& job = sim.state->job;
    job.timestep = r.timestep;
    job.st_time_step = r.st_time_step;
    job.hyd_freq = r.hyd_freq;
    job.map_freq = r.map_freq;
    // Needed in every row, since a slope of 0 would be refused before the steps could be compared.
    job.outslope = 0.001;
    // With snow calibration on, the 10 s station step is ignored, the run keeps 30 s, and
    // super_quiet is switched on.
    sim.state->snow_calibrate = r.snow_calibrate;
    ::testing::internal::CaptureStdout();
    sim.main_prjvarinit();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sim.state->time_step, r.time_step);
    EXPECT_EQ(sim.state->base_time_step, r.time_step);
    EXPECT_EQ(job.st_time_step, r.new_st_time_step);
    EXPECT_EQ(sim.state->hyd_interval_steps, r.hyd_steps);
    EXPECT_EQ(sim.state->map_interval_steps, r.map_steps);
    EXPECT_EQ(sim.state->super_quiet, r.super_quiet);
    EXPECT_EQ(out.find("hydrograph time step not specified") != std::string::npos, r.hyd_freq == 0)
        << out;
    EXPECT_EQ(out.find("solution time step not specified") != std::string::npos, r.map_freq == 0)
        << out;
    EXPECT_EQ(job.hyd_freq, r.hyd_freq);  // the project value is left as given
  }
}

// Start-up stops at the hotstart readers, which come right after the pressure-head array's
// allocation; the switch under test is set by the last reader before it.
class head_array_sim : public startup_recording_sim {
 public:
  // A pointer to member, so each row can name the switch to set; null leaves all of them off.
  int64_t main_var_struct::*flag = nullptr;
  bool allocated = false;

 protected:
  void run_startup_stage(const char* name, const std::function<void()>& body) override {
    // Set when the last reader before the allocation is entered. Setting it sooner would let the
    // other readers act on a switch that the project did not ask for.
    if (std::strcmp(name, "Read_BMPs") == 0 && flag != nullptr) (*state).*flag = 1;
    if (std::strcmp(name, "ReadOVHotstart") == 0) {
      // Noted while start-up is at this point, then the throw ends the run, so nothing after the
      // allocation has to work with the forced switch.
      allocated = state->PHEADOLD != nullptr;
      throw 400;
    }
    startup_recording_sim::run_startup_stage(name, body);
  }
};

TEST_F(StartupSequenceTest, PressureHeadArrayOnlyForRichardsGroundwaterOrExplicitChannels) {
  project("");
  const struct {
    const char* name;
    int64_t main_var_struct::*flag;
    bool allocated;
  } rows[] = {
      {"none of them", nullptr, false},
      {"Richards infiltration", &main_var_struct::inf_richards, true},
      {"groundwater", &main_var_struct::gw_simulation, true},
      {"explicit channel routing", &main_var_struct::chan_explicit, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    head_array_sim sim;
    sim.flag = r.flag;
    run(sim);
    EXPECT_EQ(sim.allocated, r.allocated);
  }
}

// The outlet slope, basin position and time-zone offset are refused only below their limits.
TEST_F(StartupSequenceTest, RunVariablesRefuseOnlyValuesBelowTheirLimits) {
  // Limits are tried in pairs: 1e-9 and 0.01 are accepted, 0.99e-9 and 0.0099 refused. The event
  // run passes with -90 for both coordinates because long_term is 0.
  const struct {
    const char* name;
    double outslope;
    int64_t long_term;
    double latitude, longitude;
    int64_t gmt_flag;
    int64_t code;  // 0 when accepted
  } rows[] = {
      {"smallest outlet slope", 1e-9, 0, 0, 0, 0, 0},
      {"outlet slope below it", 0.99e-9, 0, 0, 0, 0, 56},
      {"event run needs no position", 0.001, 0, -90, -90, 0, 0},
      {"smallest basin position", 0.001, 1, 0.01, 0.01, 1, 0},
      {"latitude below it", 0.001, 1, 0.0099, 0.01, 1, 57},
      {"longitude below it", 0.001, 1, 0.01, 0.0099, 1, 57},
      {"no time-zone offset", 0.001, 1, 40, 90, 0, 58},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    veska_sim sim;
    tavrinjobcontrolrecord& job = sim.state->job;
    job.timestep = 10;
    job.hyd_freq = 15;
    job.map_freq = 60;
    job.outslope = r.outslope;
    job.latitude = r.latitude;
    job.longitude = r.longitude;
    // The offset is the same in all rows, so gmt_flag alone decides. That way an offset of 0 can
    // still count as given.
    job.gmt = -5;
    job.gmt_flag = r.gmt_flag;
    sim.state->long_term = r.long_term;
    int64_t thrown = 0;
    // main_veska is not in between here, so the refusal arrives as a thrown int64_t that the test
    // must catch itself. thrown stays 0 when the values are accepted.
    try {
      sim.main_prjvarinit();
    } catch (int64_t code) {
      thrown = code;
    }
    EXPECT_EQ(thrown, r.code);
    if (r.code != 0) continue;
    EXPECT_EQ(sim.state->outlet_slope, r.outslope);
    EXPECT_EQ(sim.state->basin_latitude, r.latitude);
    EXPECT_EQ(sim.state->basin_longitude, r.longitude);
    EXPECT_EQ(sim.state->gmt_offset, -5.0);
    EXPECT_EQ(sim.state->gmt_given, r.gmt_flag);
  }
}

TEST_F(StartupSequenceTest, OptionCopySetsTheDerivedRunVariables) {
  std::ofstream("lu.asc") << "north: 20\nsouth: 0\neast: 20\nwest: 0\nrows: 1\ncols: 1\n1\n";
  std::ofstream("mt.cmt")
      << "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"lu.asc\" \"LANDUSE\"\nROUGHNESS \"LANDUSE\"\n";
  // Reads the project with the given cards and stops at the next stage, so check sees the state
  // just after the option copy. The state belongs to sim, so it must be examined inside check and
  // not kept.
  const auto copied = [&](const std::string& cards, auto check) {
    SCOPED_TRACE(cards);
    project(cards);
    startup_recording_sim sim;
    sim.failing = "main_consistency_checks";  // the copy alone, whatever the checks say
    run(sim);
    check(*sim.state);
  };
  copied("END_TIME 2005 6 1 12 0\n", [](main_var_struct& s) {
    EXPECT_EQ(s.abs_end_flag, 1);
    EXPECT_DOUBLE_EQ(s.abs_end_time, greg_2_jul(2005, 6, 1, 12, 0, 0.0));
    // Noon is half a day after midnight, which shows that the time is held in days.
    EXPECT_DOUBLE_EQ(s.abs_end_time - greg_2_jul(2005, 6, 1, 0, 0, 0.0), 0.5);
  });
  copied("", [](main_var_struct& s) { EXPECT_EQ(s.abs_end_flag, 0); });
  // Without LONG_TERM the card has no effect and the limit stays at 0.05; the next line gives the
  // same card in a long-term run and gets 0.3.
  copied("EVENT_MIN_Q 0.3\n", [](main_var_struct& s) { EXPECT_EQ(s.event_min_q, 0.05); });
  copied("LONG_TERM\nEVENT_MIN_Q 0.3\n", [](main_var_struct& s) { EXPECT_EQ(s.event_min_q, 0.3); });
  copied("CHAN_BACKWATER\n", [](main_var_struct& s) {
    EXPECT_EQ(s.chan_drain_routing, 1);
    EXPECT_EQ(s.chan_drain_network + s.chan_explicit + s.chan_mesh_routing, 0);
  });
  copied("CHAN_EXPLIC\nREAD_CHAN_HOTSTART hs\nWRITE_CHAN_HOTSTART out\n", [](main_var_struct& s) {
    // One name on the card gives two files, one for depth and one for flow, told apart by the
    // endings added here.
    EXPECT_STREQ(s.chan_hotstart_in_depth, "hs.dht");
    EXPECT_STREQ(s.chan_hotstart_in_flow, "hs.qht");
    EXPECT_STREQ(s.chan_hotstart_out_depth, "out.dht");
    EXPECT_EQ(s.read_chan_hotstart, 1);
    EXPECT_EQ(s.new_streams, 1);
  });
  copied("PURV pv\nMOIST_TO_PURV m.asc\n", [](main_var_struct& s) {
    EXPECT_STREQ(s.purv_path, "exchange/pv");
    EXPECT_STREQ(s.moist_to_purv_file, "exchange/m.asc");
  });
  copied("", [](main_var_struct& s) { EXPECT_EQ(s.gipl_timestep_given, 0); });
  copied("GIPL_TIMESTEP 7200\n", [](main_var_struct& s) {
    EXPECT_EQ(s.gipl_timestep_given, 1);
    EXPECT_EQ(s.gipl_timestep, 7200.0);
  });
  copied("RATE_OF_INFIL r.out\n", [](main_var_struct& s) { EXPECT_EQ(s.rate_of_infil, 0); });
  copied("GREEN_AMPT\nRATE_OF_INFIL r.out\n", [](main_var_struct& s) {
    EXPECT_EQ(s.rate_of_infil, 1);
    EXPECT_EQ(s.inf_green_ampt, 1);
  });
  copied("MANNING_N 0.05\nMAPPING_TABLE mt.cmt\n", [](main_var_struct& s) {
    EXPECT_EQ(s.mtable_flags.roughness, 1);
    EXPECT_EQ(s.roughness, 0);
    EXPECT_EQ(s.moisture, 1);
  });
  {
    // The table's ROUGHNESS switches distributed roughness on only without a uniform value.
    std::string base = kRunnableProject;
    // Fifteen characters are the card and its line end: 9 for the keyword, 1 blank, 4 for the
    // value, 1 newline.
    base.erase(base.find("MANNING_N 0.05\n"), 15);
    // Written directly because project() would put the runnable project, with its uniform value,
    // in front again.
    std::ofstream("p.prj") << base << "MAPPING_TABLE mt.cmt\n";
    startup_recording_sim sim;
    sim.failing = "main_consistency_checks";
    run(sim);
    EXPECT_EQ(sim.state->roughness, 1);
  }
  copied("RADAR_MM\n", [](main_var_struct& s) { EXPECT_EQ(s.radar_mm, 1); });
  copied("", [](main_var_struct& s) { EXPECT_EQ(s.radar_mm, 0); });
  // Groundwater needs a water table: the card alone leaves the switch at 0, and stream loss
  // follows it.
  copied("GW_SIMULATION\n", [](main_var_struct& s) {
    EXPECT_EQ(s.gw_simulation, 0);
    EXPECT_EQ(s.stream_loss, 0);
  });
  copied("WATER_TABLE wt.asc\nGW_SIMULATION\n", [](main_var_struct& s) {
    EXPECT_EQ(s.gw_simulation, 1);
    EXPECT_EQ(s.stream_loss, 1);
  });
  copied(
      "START_DATE 2005 6 1\nSTART_TIME 13 30\nSOIL_MOIST_DEPTH 0.5\nTOP_LAYER_DEPTH 0.1\n"
      "MIXING_LAYER_DEPTH 0.02\n",
      [](main_var_struct& s) {
        EXPECT_EQ(s.uniform_rain, 1);
        EXPECT_EQ(s.rain_on, 1);
        // The packed forms are 13 * 100 + 30 = 1330 and 2005 * 10000 + 6 * 100 + 1 = 20050601.
        EXPECT_EQ(s.start_hhmm, 1330);
        EXPECT_EQ(s.start_yyyymmdd, 20050601);
        const double start = greg_2_jul(2005, 6, 1, 13, 30, 0.0);
        EXPECT_DOUBLE_EQ(s.current_time, start);
        EXPECT_DOUBLE_EQ(s.run_start_time, start);
        // Events count from 1, so the uniform rain, as the one event, has its start at index 1.
        EXPECT_DOUBLE_EQ(s.event_start_jul[1], start);
        EXPECT_EQ(s.first_rain_date.day, 1);
        EXPECT_EQ(s.first_rain_date.minute, 30);
        // The three depths are multiplied by 100 in the copy, so 0.5 on the card becomes 50.
        EXPECT_DOUBLE_EQ(s.soil_moist_depth, 50.0);
        EXPECT_DOUBLE_EQ(s.top_layer_depth, 10.0);
        EXPECT_DOUBLE_EQ(s.mixing_layer_depth, 2.0);
      });
  // The mapping table's soil table stands in for the five soil maps of Green-Ampt runs, with or
  // without redistribution, and of long-term runs; other runs take the cards alone.
  std::ofstream("ga.cmt") << "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"lu.asc\" \"LANDUSE\"\n"
                             "GREEN_AMPT_INFILTRATION \"LANDUSE\"\n";
  for (const char* method : {"GREEN_AMPT\n", "INF_REDIST\n", "LONG_TERM\n", "INF_RICHARDS\n"}) {
    // Richards runs do not take the soil maps from this table, although its flag is set for them
    // as well. Porosity is 1 for all four methods because it has a card of its own, whose file
    // name must survive.
    const int64_t from_table = std::string(method) == "INF_RICHARDS\n" ? 0 : 1;
    copied(std::string(method) + "MAPPING_TABLE ga.cmt\nPOROSITY p.asc\n",
           [from_table](main_var_struct& s) {
             EXPECT_EQ(s.mtable_flags.ga_infiltration, 1);
             EXPECT_EQ(s.conductivity, from_table);
             EXPECT_EQ(s.capillary, from_table);
             EXPECT_EQ(s.porosity, 1);
             EXPECT_EQ(s.pore_index, from_table);
             EXPECT_EQ(s.residual_sat, from_table);
             EXPECT_STREQ(s.porosity_file, "p.asc");
           });
  }
  // Each infiltration method sets its own flags: green_ampt, redistribution, moisture_state,
  // continuous_redist, multi_layer, richards.
  const struct {
    // NO_CONT_INF_REDIST clears just the fourth flag, and layered soil shares the moisture state
    // with redistribution.
    const char* cards;
    int64_t flags[6];
  } methods[] = {
      {"", {0, 0, 0, 0, 0, 0}},
      {"GREEN_AMPT\n", {1, 0, 0, 0, 0, 0}},
      {"INF_REDIST\n", {0, 1, 1, 1, 0, 0}},
      {"INF_REDIST\nNO_CONT_INF_REDIST\n", {0, 1, 1, 0, 0, 0}},
      {"INF_LAYERED_SOIL\n", {0, 0, 1, 0, 1, 0}},
      {"INF_RICHARDS\n", {0, 0, 0, 0, 0, 1}},
  };
  for (const auto& m : methods) {
    copied(m.cards, [&m](main_var_struct& s) {
      // The order must match the flags in the table above, since the two lists are compared by
      // position.
      const int64_t got[6] = {s.inf_green_ampt,        s.inf_redistribution, s.inf_moisture_state,
                              s.inf_continuous_redist, s.inf_multi_layer,    s.inf_richards};
      EXPECT_EQ(std::vector<int64_t>(got, got + 6), std::vector<int64_t>(m.flags, m.flags + 6));
    });
  }
  // Precipitation from a file: its interpolation switch, and no uniform rain.
  copied("PRECIP_FILE r.gag\n", [](main_var_struct& s) {
    EXPECT_EQ(s.rain_from_file, 1);
    EXPECT_EQ(s.uniform_rain + s.rain_on + s.rain_thiessen, 0);
    EXPECT_EQ(s.rain_inv_distance, 1);
  });
  copied("PRECIP_FILE r.gag\nRAIN_THIESSEN\n", [](main_var_struct& s) {
    EXPECT_EQ(s.rain_thiessen, 1);
    EXPECT_EQ(s.rain_inv_distance, 0);
  });
  // Either LUMO switch gives the run the LUMO options.
  for (const char* cards : {"LUMO_INPUT li.out\n", "LUMO_FLUXES\n"}) {
    // Compares addresses: the reference must point at the options inside this same state, not at a
    // copy.
    copied(cards, [](main_var_struct& s) { EXPECT_EQ(s.lumo_options_ref, &s.options.lumo); });
  }
  copied("", [](main_var_struct& s) { EXPECT_EQ(s.lumo_options_ref, nullptr); });
  copied("SACRAMENTO sac.txt\n", [](main_var_struct& s) {
    // Set when Sacramento runs without TOPO_INDEX; the next case adds that card and the switch
    // goes back to 0.
    EXPECT_EQ(s.sac_no_topo_index, 1);
    EXPECT_STREQ(s.sacramento_file, "sac.txt");
  });
  copied("SACRAMENTO sac.txt\nTOPO_INDEX\n", [](main_var_struct& s) {
    EXPECT_EQ(s.topo_index, 1);
    EXPECT_EQ(s.sac_no_topo_index, 0);
  });
  // The gage and elevation-band names come over with their switches, in long-term runs only.
  const std::string snow_files = "HMET_OROG_GAGES g.txt\nNWSRFS_ELEV_SNOW e.txt\n";
  copied("LONG_TERM\n" + snow_files, [](main_var_struct& s) {
    EXPECT_STREQ(s.hmet_orog_gages_file, "g.txt");
    EXPECT_STREQ(s.nwsrfs_elev_snow_file, "e.txt");
  });
  copied(snow_files, [](main_var_struct& s) {
    EXPECT_EQ(s.hmet_orog_gages + s.nwsrfs_elev_snow, 0);
    // An empty name shows that the file names are held back together with their switches in an
    // event run.
    EXPECT_STREQ(s.hmet_orog_gages_file, "");
    EXPECT_STREQ(s.nwsrfs_elev_snow_file, "");
  });
  // Values behind a switch replace the model state's defaults only when the switch is given.
  copied("", [](main_var_struct& s) {
    EXPECT_EQ(s.flush_buffer_on, 0);
    EXPECT_EQ(s.flush_buffer, 5000);
    EXPECT_EQ(s.snow_darcy_on, 0);
    EXPECT_EQ(s.snow_darcy, -1.0);
  });
  copied("SNOW_REYNOLDS 600\n", [](main_var_struct& s) { EXPECT_EQ(s.snow_reynolds_value, 600.0); });
  copied("FLUSH_BUFFER 200\nSNOW_DARCY 0.3\n", [](main_var_struct& s) {
    EXPECT_EQ(s.flush_buffer_on, 1);
    EXPECT_EQ(s.flush_buffer, 200);
    EXPECT_EQ(s.snow_darcy_on, 1);
    EXPECT_EQ(s.snow_darcy, 0.3);
  });
  // The season days come over only with a spring day above 0, and only in a long-term run.
  const std::string seasons = "SEASONAL_RS\nSEASONAL_RS_FALL 250\nSEASONAL_RS_SUMMER_END 240\n";
  copied("LONG_TERM\n" + seasons + "SEASONAL_RS_SPRING 90\n", [](main_var_struct& s) {
    EXPECT_EQ(s.seasonal_rs, 1);
    EXPECT_EQ(s.seasonal_rs_spring, 90);
    EXPECT_EQ(s.seasonal_rs_fall, 250);
    EXPECT_EQ(s.seasonal_rs_summer_end, 240);
  });
  // A spring day of 0 counts as not given. The switch itself still comes over, but fall and summer
  // end stay at 0 even though their cards have values.
  copied("LONG_TERM\n" + seasons + "SEASONAL_RS_SPRING 0\n", [](main_var_struct& s) {
    EXPECT_EQ(s.seasonal_rs, 1);
    EXPECT_EQ(s.seasonal_rs_fall, 0);
    EXPECT_EQ(s.seasonal_rs_summer_end, 0);
  });
  copied(seasons + "SEASONAL_RS_SPRING 90\n", [](main_var_struct& s) {
    EXPECT_EQ(s.seasonal_rs, 0);
    EXPECT_EQ(s.seasonal_rs_spring, 0);
  });
}

}  // namespace
