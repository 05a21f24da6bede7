// The overland constituent source-term and transport members on the small watershed's four
// cells (a 2 x 2 block of 10 m cells) with one contaminant.

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "allocators.h"
#include "constituent_registry.h"
#include "event_cycle_fixture.h"

namespace {

class OverlandConstituentStepsTest : public EventCycleTest {
 protected:
  static constexpr double kStep = 10.0 / 86400.0;

  void SetUp() override {
    EventCycleTest::SetUp();
    main_var_struct& s = *s_;
    for (double** a : {&s.h_old, &s.qx, &s.qy, &s.ri, &s.ri_eff, &s.Adummy, &s.Bdummy,
                       &s.Ddummy, &s.Edummy, &s.Fdummy, &s.Hdummy}) {
      d_alloc(a, kCells, "cells");
    }
    for (long** a : {&s.rightcon, &s.belowcon, &s.abovecon, &s.leftcon}) {
      l_alloc(a, kCells, "cells");
    }
    // 1 2 / 3 4
    s.rightcon[1] = 2;
    s.leftcon[2] = 1;
    s.rightcon[3] = 4;
    s.leftcon[4] = 3;
    s.belowcon[1] = 3;
    s.abovecon[3] = 1;
    s.belowcon[2] = 4;
    s.abovecon[4] = 2;
    s.outlet_cell = 4;
    s.ov_con_trans = 1;
    malloc_basic_constituents(s, err_, 1, kCells, 0, nullptr);
    for (long i = 1; i <= kCells; ++i) {
      s.h[i] = s.h_old[i] = 0.1;
      s.ov_contam_conc[1][i] = 2.0;
      s.ov_contam_mass[1][i] = 2.0 * 0.1 * 100.0;
    }
    s.ov_trans_interval_days = kStep;
    due_now();
  }

  // Every schedule due at the current clock, each covering the step before it.
  void due_now() {
    main_var_struct& s = *s_;
    const double now = s.current_time, before = now - kStep;
    for (auto [next, last] : {std::pair{&s.ov_trans_next, &s.ov_trans_last},
                              std::pair{&s.ov_precip_src_next, &s.ov_precip_src_last},
                              std::pair{&s.ov_infil_src_next, &s.ov_infil_src_last},
                              std::pair{&s.ov_uptake_src_next, &s.ov_uptake_src_last},
                              std::pair{&s.ov_decay_src_next, &s.ov_decay_src_last},
                              std::pair{&s.ov_outlet_src_next, &s.ov_outlet_src_last},
                              std::pair{&s.ov_chan_lat_src_next, &s.ov_chan_lat_src_last}}) {
      *next = now;
      *last = before;
    }
    s.infil_next_time = s.next_rain_time = now + kStep;
  }

  // A new record set up as for a test of its own.
  void fresh() {
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
  }

  void pass() {
    mainloop_ov_source_term(*s_, err_);
    mainloop_overland_transport(*s_, err_);
  }

  double grid_mass() {
    double m = 0.0;
    for (long i = 1; i <= kCells; ++i) m += s_->ov_contam_mass[1][i];
    return m;
  }
};

TEST_F(OverlandConstituentStepsTest, SourceTermsRunOnlyWhenTheirScheduleIsDue) {
  struct schedule_case {
    const char* what;
    void (*setup)(main_var_struct&);
    double* (*last)(main_var_struct&);
    bool runs;
  } const cases[] = {
      {"rain 0.009 s from due",
       [](main_var_struct& s) {
         s.raining = 1;
         s.ov_precip_src_next = s.current_time + 0.009 / 86400.0;
       },
       [](main_var_struct& s) { return &s.ov_precip_src_last; }, true},
      {"rain 0.01 s from due",
       [](main_var_struct& s) {
         s.raining = 1;
         s.ov_precip_src_next = s.current_time + 0.0101 / 86400.0;
       },
       [](main_var_struct& s) { return &s.ov_precip_src_last; }, false},
      {"rain not falling", [](main_var_struct& s) { s.raining = 0; },
       [](main_var_struct& s) { return &s.ov_precip_src_last; }, false},
      {"outlet without channel routing", [](main_var_struct& s) { s.chan_explicit = 0; },
       [](main_var_struct& s) { return &s.ov_outlet_src_last; }, true},
      {"no channel exchange without routing", [](main_var_struct& s) { s.chan_explicit = 0; },
       [](main_var_struct& s) { return &s.ov_chan_lat_src_last; }, false},
      {"no outlet with channel routing", [](main_var_struct& s) { s.chan_explicit = 1; },
       [](main_var_struct& s) { return &s.ov_outlet_src_last; }, false},
      {"decay with the contaminant table", [](main_var_struct& s) { s.first_order_reactions = 1; },
       [](main_var_struct& s) { return &s.ov_decay_src_last; }, true},
      {"no decay without it", [](main_var_struct& s) { s.first_order_reactions = 0; },
       [](main_var_struct& s) { return &s.ov_decay_src_last; }, false},
      {"nothing with transport off",
       [](main_var_struct& s) {
         s.ov_con_trans = 0;
         s.first_order_reactions = 1;
       },
       [](main_var_struct& s) { return &s.ov_decay_src_last; }, false},
  };
  for (const schedule_case& c : cases) {
    fresh();
    main_var_struct& s = *s_;
    c.setup(s);
    const double before = *c.last(s);
    mainloop_ov_source_term(s, err_);
    EXPECT_EQ(*c.last(s), c.runs ? s.current_time : before) << c.what;
  }
}

// A rain record ahead sets the next rain update; uniform rain, or rain past its last record,
// has none, and the term then follows the overland updates instead of never running again.
TEST_F(OverlandConstituentStepsTest, RainTermFollowsTheNextRecordOrElseTheOverlandUpdates) {
  for (const bool record_ahead : {true, false}) {
    fresh();
    main_var_struct& s = *s_;
    s.raining = 1;
    s.ov_interval_days = kStep;
    s.next_rain_time = record_ahead ? s.current_time + 5 * kStep : s.current_time - 5 * kStep;
    mainloop_ov_source_term(s, err_);
    EXPECT_EQ(s.ov_precip_src_last, s.current_time);
    EXPECT_DOUBLE_EQ(s.ov_precip_src_next, record_ahead ? s.next_rain_time : s.current_time + kStep)
        << record_ahead;
  }
}

TEST_F(OverlandConstituentStepsTest, KineticsFactorTwoRunsDecayEverySecondUpdate) {
  main_var_struct& s = *s_;
  s.first_order_reactions = 1;
  s.kinetics_timestep_factor = 2.0;
  for (long i = 1; i <= kCells; ++i) s.ov_decay_coef_grid[1][i] = 1e-3;
  mainloop_ov_source_term(s, err_);
  // Julian-day clocks resolve 10 s to about 1e-5 s.
  EXPECT_NEAR(s.ov_decay_src_interval, 10.0, 1e-4);
  EXPECT_NEAR(s.ov_decay_src_next, s.current_time + 2 * kStep, 1e-12);
  EXPECT_NEAR(s.ov_uptake_src_next, s.current_time + 2 * kStep, 1e-12);
  const double first = s.current_time;
  s.current_time += kStep;
  mainloop_ov_source_term(s, err_);
  EXPECT_EQ(s.ov_decay_src_last, first);
  s.current_time += kStep;
  mainloop_ov_source_term(s, err_);
  EXPECT_NEAR(s.ov_decay_src_interval, 20.0, 1e-4);

  // With soil transport the exchange follows every overland update; decay keeps the factor.
  fresh();
  s_->first_order_reactions = 1;
  s_->kinetics_timestep_factor = 2.0;
  s_->soil_con_trans = 1;
  mainloop_ov_source_term(*s_, err_);
  EXPECT_NEAR(s_->ov_uptake_src_next, s_->current_time + kStep, 1e-12);
  EXPECT_NEAR(s_->ov_decay_src_next, s_->current_time + 2 * kStep, 1e-12);
}

// The nutrient kinetics, overland and in the soil, run on the kinetics factor's multiple of
// the overland interval and carry the days since their own last run.
TEST_F(OverlandConstituentStepsTest, NutrientKineticsFollowTheKineticsFactor) {
  main_var_struct& s = *s_;
  s.nutrients = 1;
  s.soil_con_trans = 1;
  s.kinetics_timestep_factor = 2.0;
  s.ov_interval_days = kStep;
  s.ov_nutr_src_next = s.soil_nutr_src_next = s.current_time;
  s.ov_nutr_src_last = s.soil_nutr_src_last = s.current_time - 3 * kStep;
  mainloop_ov_source_term(s, err_);
  for (auto [next, last, days] :
       {std::tuple{s.ov_nutr_src_next, s.ov_nutr_src_last, s.ov_nutr_src_interval_days},
        std::tuple{s.soil_nutr_src_next, s.soil_nutr_src_last, s.soil_nutr_src_interval_days}}) {
    EXPECT_NEAR(next, s.current_time + 2 * kStep, 1e-12);  // 2 x 10 s
    EXPECT_EQ(last, s.current_time);
    EXPECT_NEAR(days, 3 * kStep, 1e-9);  // 30 s since the last run, to the clock's 1e-4 s
  }
}

TEST_F(OverlandConstituentStepsTest, DecayOfAStillPondFollowsTheDiscreteSolution) {
  main_var_struct& s = *s_;
  s.first_order_reactions = 1;
  const double k = 1e-3;
  for (long i = 1; i <= kCells; ++i) s.ov_decay_coef_grid[1][i] = k;
  const double m0 = grid_mass();
  // (1 - k dt)^n, with each step's dt as the Julian-day clock gives it.
  double expected = m0;
  for (int step = 0; step < 50; ++step) {
    pass();
    expected *= 1.0 - k * s.ov_decay_src_interval;
    s.current_time += kStep;
  }
  EXPECT_NEAR(expected, m0 * std::pow(1.0 - k * 10.0, 50), 1e-5 * m0);
  EXPECT_NEAR(grid_mass(), expected, 1e-9 * m0);
  EXPECT_NEAR(s.OV_MASS_DECAY[1] * 1000.0, m0 - expected, 1e-9 * m0);
  EXPECT_EQ(s.ov_decay_dmt[1], 0.0);
}

TEST_F(OverlandConstituentStepsTest, RainOnADryGridCarriesTheRainConcentration) {
  main_var_struct& s = *s_;
  s.raining = 1;
  s.precip_conc[1] = 1000.0;
  for (long i = 1; i <= kCells; ++i) {
    s.h[i] = s.h_old[i] = 0.0;
    s.ov_contam_conc[1][i] = s.ov_contam_mass[1][i] = 0.0;
    s.ri[i] = 36.0;  // 1e-5 m/s
  }
  for (int step = 0; step < 10; ++step) {
    for (long i = 1; i <= kCells; ++i) s.h[i] += 1e-4;  // the routing's depth of the step
    s.ov_precip_src_next = s.current_time;
    pass();
    s.current_time += kStep;
  }
  // Within the clock's resolution of the 10 s step (about 1e-6 relative).
  for (long i = 1; i <= kCells; ++i) EXPECT_NEAR(s.ov_contam_conc[1][i], 1000.0, 1e-2);
  EXPECT_NEAR(s.OV_PRECIP_MASS[1] * 1000.0, grid_mass(), 1e-9);
  EXPECT_NEAR(grid_mass(), 1000.0 * 1e-3 * 100.0 * kCells, 4e-3);
}

TEST_F(OverlandConstituentStepsTest, TransportUpdateBooksClearsFlipsAndKeepsDepths) {
  main_var_struct& s = *s_;
  s.h[2] = 0.2;
  s.ov_exit_mass[1] = 3.0;
  s.ov_outlet_src_interval = 10.0;
  s.ov_outlet_src_next = s.current_time + 1.0;  // the outlet term gathers nothing more now
  s.ov_qlat_dmt[1] = 7.0;                         // left over: never booked without channels
  mainloop_overland_transport(s, err_);
  EXPECT_EQ(s.ov_qlat_dmt[1], 0.0);
  EXPECT_NEAR(s.OV_MASS_OUT[1], 3.0 / 1000.0, 1e-15);
  EXPECT_NEAR(s.GLOBAL_MASS_OUT[1], 3.0 / 1000.0, 1e-15);
  EXPECT_EQ(s.OV_QLAT_MASS[1], 0.0);
  EXPECT_EQ(s.ov_out_dmt[1], 0.0);
  EXPECT_EQ(s.ov_sweep_order, 2);
  EXPECT_EQ(s.h_old[2], 0.2);
  EXPECT_NEAR(s.ov_trans_next, s.current_time + kStep, 1e-12);
  EXPECT_NEAR(grid_mass(), 80.0 - 3.0, 1e-12);

  fresh();
  s_->chan_explicit = 1;
  s_->ov_qlat_source[1][1] = 5.0;
  s_->ov_chan_lat_src_interval = 10.0;
  s_->ov_chan_lat_src_next = s_->current_time + 1.0;
  s_->ov_exit_mass[1] = 3.0;
  mainloop_overland_transport(*s_, err_);
  EXPECT_NEAR(s_->OV_QLAT_MASS[1], 5.0 / 1000.0, 1e-15);
  EXPECT_EQ(s_->OV_MASS_OUT[1], 0.0);
  EXPECT_EQ(s_->ov_exit_mass[1], 3.0);
}

TEST_F(OverlandConstituentStepsTest, SedimentBoundTotalsTakeTheDissolvedMassBack) {
  main_var_struct& s = *s_;
  s.sed_attached_mass.add_arrays(1, 0.0, kCells);
  for (auto* total : {&s.sed_source_dmt, &s.SED_SOURCE_MASS, &s.event_sed_source_mass}) {
    total->add_cells(1, 0.0);
  }
  s.sed_attached_mass[1][1] = 5.0;     // the sorbed part left by the sediment-bound step
  s.sed_attached_mass[1][2] = -100.0;  // more sorbed mass left than was there
  mainloop_overland_transport(s, err_);
  EXPECT_EQ(s.sed_attached_mass[1][1], 5.0);  // the option is off: nothing added
  s.sediment_contam = 1;
  due_now();
  s.sed_source_dmt[1] = 6.0;  // what the source application took from the sorbed part
  mainloop_overland_transport(s, err_);
  EXPECT_NEAR(s.sed_attached_mass[1][1], 5.0 + s.ov_contam_mass[1][1], 1e-12);
  EXPECT_EQ(s.sed_attached_mass[1][2], 0.0);
  EXPECT_NEAR(s.SED_SOURCE_MASS[1], 6.0 / 1000.0, 1e-15);
  EXPECT_NEAR(s.event_sed_source_mass[1], 6.0 / 1000.0, 1e-15);
  EXPECT_EQ(s.sed_source_dmt[1], 0.0);
}

// The infiltration term gathers the water's concentration times each cell's infiltrated volume
// of the interval, the first constituent included, and then starts the next interval at zero.
TEST_F(OverlandConstituentStepsTest, InfiltrationTermGathersTheInfiltratedMassAndClearsTheVolume) {
  main_var_struct& s = *s_;
  s.ov_infil_vol[2] = 0.5;
  mainloop_ov_source_term(s, err_);
  EXPECT_DOUBLE_EQ(s.ov_infil_source[1][2], 0.5 * 2.0);
  EXPECT_EQ(s.ov_infil_source[1][1], 0.0);
  EXPECT_EQ(s.ov_infil_vol[2], 0.0);
  EXPECT_NEAR(s.ov_infil_src_interval, 10.0, 1e-4);
  EXPECT_EQ(s.ov_infil_src_next, s.infil_next_time);
}

TEST_F(OverlandConstituentStepsTest, OffOrNotDueLeavesDepthsAndScheduleAlone) {
  main_var_struct& s = *s_;
  s.h[1] = 0.3;
  s.ov_con_trans = 0;
  const double next = s.ov_trans_next;
  mainloop_overland_transport(s, err_);
  EXPECT_EQ(s.h_old[1], 0.1);
  EXPECT_EQ(s.ov_trans_next, next);
  EXPECT_EQ(s.ov_sweep_order, 1);
  // The routing moving the overland flow schedule does not stop transport.
  s.ov_con_trans = 1;
  s.ov_next_time = s.current_time + 0.5;
  mainloop_overland_transport(s, err_);
  EXPECT_EQ(s.h_old[1], 0.3);
}

TEST_F(OverlandConstituentStepsTest, DryCellMassGoesToSoilLandSurfaceOrLake) {
  struct dry_case {
    long soil, lake;
    const char* what;
  } const cases[] = {{1, 0, "soil"}, {0, 0, "land surface"}, {0, 1, "lake"}};
  for (const dry_case& c : cases) {
    fresh();
    main_var_struct& s = *s_;
    s.soil_con_trans = c.soil;
    s.h[3] = 0.0;
    if (c.lake != 0) {
      s.chan_lakes = 1;
      l_alloc(&s.lake_mask, kCells, "lake_mask");
      l_alloc(&s.new_flooded_grid, kCells, "flood");
      s.lake_mask[3] = 1;
      s.new_flooded_grid[3] = 1;  // numbered, but not a lake cell
      s.lake_ov_inflow_mass.add_arrays(1, 0.0, 1);
      s.lake_ov_inflow_mass[1][1] = 4.0;  // handed over earlier, not yet taken by the lake
      s.lake_conc.add_arrays(1, 0.0, 1);
    }
    mainloop_overland_transport(s, err_);
    EXPECT_EQ(s.ov_contam_mass[1][3], 0.0) << c.what;
    EXPECT_EQ(s.ov_contam_conc[1][3], 0.0) << c.what;
    const double in_soil = s.soil_infil_mass[1][3];
    const double on_land = s.land_mass[1][3];
    const double in_lake = c.lake != 0 ? s.lake_ov_inflow_mass[1][1] - 4.0 : 0.0;
    EXPECT_NEAR(in_soil + on_land + in_lake, 20.0, 1e-9) << c.what;
    EXPECT_NEAR(s.OV_INFIL_MASS[1] * 1000.0, c.soil != 0 ? 20.0 : 0.0, 1e-9) << c.what;
    if (c.lake != 0) {
      EXPECT_NEAR(in_lake, 20.0, 1e-9);
    }
  }
}

TEST_F(OverlandConstituentStepsTest, SoilOnlySpeciesAreNeitherMovedNorBooked) {
  main_var_struct& s = *s_;
  s.constituent_type[1] = kTransportModuleConstituent;
  s.ov_exit_mass[1] = 3.0;
  s.h[3] = 0.0;
  mainloop_overland_transport(s, err_);
  EXPECT_EQ(s.ov_contam_mass[1][3], 20.0);
  EXPECT_EQ(s.ov_exit_mass[1], 3.0);
  EXPECT_EQ(s.OV_MASS_OUT[1], 0.0);
}

// The outlet term books the outlet cell's concentration times the outflow gathered since its
// last update, then clears the outflow; the outlet may be any cell, the first one included.
TEST_F(OverlandConstituentStepsTest, OutletTermBooksOutletConcentrationTimesOutflow) {
  for (const long outlet : {4L, 1L}) {
    fresh();
    main_var_struct& s = *s_;
    s.outlet_cell = outlet;
    s.ov_contam_conc[1][outlet] = 3.0;
    s.ov_exit_mass[1] = 0.25;
    s.ov_outflow_con = 0.5;
    mainloop_ov_source_term(s, err_);
    // 0.25 + 3.0 * 0.5 = 1.75
    EXPECT_DOUBLE_EQ(s.ov_exit_mass[1], 1.75) << outlet;
    EXPECT_EQ(s.ov_outflow_con, 0.0) << outlet;
  }
}

// Without redistribution every layer takes the cell's single water content, the top one too.
TEST_F(OverlandConstituentStepsTest, LayersTakeTheCellWaterContentWithoutRedistribution) {
  main_var_struct& s = *s_;
  s.soil_con_layers = 2;
  s.inf_redistribution = 0;
  d2_alloc(kCells, 2, &s.THETA, "THETA");
  if (s.theta_all == nullptr) d_alloc(&s.theta_all, kCells, "theta_all");
  for (long i = 1; i <= kCells; ++i) s.theta_all[i] = 0.1 * static_cast<double>(i);
  update_GAR_soil_moisture_in_layers(s);
  for (long i = 1; i <= kCells; ++i) {
    for (long j = 1; j <= 2; ++j) EXPECT_EQ(s.THETA[i][j], s.theta_all[i]) << i << " " << j;
  }
}

// A dry cell's deficit is booked in kg and the cell cleared; a small positive remainder in
// another dry cell is handed on whole, and two dry cells add up in the infiltration booking.
TEST_F(OverlandConstituentStepsTest, DryCellDeficitIsBookedAndRemaindersAddUp) {
  main_var_struct& s = *s_;
  s.soil_con_trans = 1;
  s.h[2] = s.h_old[2] = 0.0;
  s.ov_contam_mass[1][2] = -40.0;
  s.ov_contam_conc[1][2] = 0.0;
  s.h[3] = s.h[4] = 0.0;
  s.ov_contam_mass[1][3] = 0.5;
  s.ov_contam_conc[1][3] = 0.5;
  mainloop_overland_transport(s, err_);
  // -(-40 g) / 1000 = 0.04 kg
  EXPECT_NEAR(s.event_ov_neg_mass[1], 0.04, 1e-15);
  for (long i : {2L, 3L, 4L}) {
    EXPECT_EQ(s.ov_contam_mass[1][i], 0.0) << i;
    EXPECT_EQ(s.ov_contam_conc[1][i], 0.0) << i;
  }
  EXPECT_NEAR(s.soil_infil_mass[1][3], 0.5, 1e-12);
  EXPECT_NEAR(s.soil_infil_mass[1][4], 20.0, 1e-12);
  // (0.5 + 20) g / 1000
  EXPECT_NEAR(s.OV_INFIL_MASS[1], 0.0205, 1e-15);
}

// The sweep order alternates between updates, so neither direction leads every time.
TEST_F(OverlandConstituentStepsTest, SweepOrderAlternatesEveryUpdate) {
  main_var_struct& s = *s_;
  for (const int expected : {2, 1, 2}) {
    mainloop_overland_transport(s, err_);
    EXPECT_EQ(s.ov_sweep_order, expected);
    s.current_time += kStep;
  }
}

// A species whose soil counterpart has no pool keeps a dry cell's mass in the unmapped total.
TEST_F(OverlandConstituentStepsTest, DryCellMassWithoutASoilPoolIsKeptUnmapped) {
  main_var_struct& s = *s_;
  s.soil_con_trans = 1;
  s.first_dlv_constituent = 1;  // the first nutrient species, which has no soil counterpart
  s.h[3] = 0.0;
  mainloop_overland_transport(s, err_);
  EXPECT_NEAR(s.infil_mass_unmapped[1], 20.0, 1e-12);
  EXPECT_EQ(s.soil_infil_mass[1][3], 0.0);
  EXPECT_NEAR(s.OV_INFIL_MASS[1] * 1000.0, 20.0, 1e-9);
}

// Updates shorter than a second still move and book mass.
TEST_F(OverlandConstituentStepsTest, SubSecondUpdateStillBooksTheOutletMass) {
  main_var_struct& s = *s_;
  s.ov_trans_last = s.current_time - 0.5 / 86400.0;
  s.ov_exit_mass[1] = 3.0;
  s.ov_outlet_src_interval = 0.5;
  s.ov_outlet_src_next = s.current_time + 1.0;
  mainloop_overland_transport(s, err_);
  // All of the 3 g gathered over the 0.5 s, to the clock's resolution.
  EXPECT_NEAR(s.OV_MASS_OUT[1], 3.0 / 1000.0, 1e-7);
}

}  // namespace
