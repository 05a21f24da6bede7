// The hourly Sacramento and conceptual groundwater members: gating, inputs and totals.

#include <gtest/gtest.h>

#include "err_struct.h"
#include "loop_steps.h"
#include "model_state_test.h"
#include "sacramento_basin.h"

namespace {

class LumpedStepsTest : public ModelStateTest {
 protected:
  void SetUp() override {
    s.cell_count = 18;
    s.watershed_area = 1800.0;
    s.update_tolerance = 1e-6;
    s.current_time = 100.0;
    s.sac_params = sacramento_basin::valley();
    s.sac_params.uztwc = 1.0;  // nearly empty tension water
    s.sacramento = 1;
    s.sac_interval_days = 1.0 / 24.0;
    s.sac_next_time = 100.0;
  }

  main_var_struct& s = *s_;
  err_struct err;
};

TEST_F(LumpedStepsTest, SacramentoOffScheduleChangesNothing) {
  s.sac_next_time = 100.5;
  s.sac_infil_depth = 1.0;
  mainloop_sac_sma(s, err);
  EXPECT_EQ(s.sac_call_count, 0);
  EXPECT_EQ(s.sac_input_total, 0.0);
  EXPECT_EQ(s.sac_baseflow_rate, 0.0);
  EXPECT_EQ(s.sac_params.uztwc, 1.0);
}

TEST_F(LumpedStepsTest, SacramentoFirstUpdateTakesAllInfiltrationAndBooksItsTotals) {
  s.sac_infil_depth = 0.018 * 18;  // 18 mm over the cells since the start
  s.sac_infil_prev = 0.5;          // a stale mark is ignored on the first update
  s.avg_aet = 0.5;                 // 5 mm demand; the nearly empty tension water cannot meet it
  mainloop_sac_sma(s, err);
  EXPECT_EQ(s.sac_call_count, 1);
  EXPECT_DOUBLE_EQ(s.sac_initial_storage, 226.0);
  EXPECT_NEAR(s.sac_input_total, 18.0, 1e-12);
  EXPECT_NEAR(s.event_sac_input_volume, 1800.0 * 18.0 / 1000.0, 1e-9);
  // The event report's "infil water SAC recieves" is the input the update took in.
  EXPECT_NEAR(s.event_sac_infil_volume, 1800.0 * 18.0 / 1000.0, 1e-9);
  EXPECT_DOUBLE_EQ(s.sac_pet_total, 5.0);
  EXPECT_LT(s.sac_aet_total, s.sac_pet_total);
  EXPECT_NEAR(s.sac_baseflow_rate * 3600.0, s.sac_baseflow_volume, 1e-12);
  EXPECT_NEAR(s.sac_baseflow_volume, 1800.0 * s.sac_runoff_total / 1000.0, 1e-12);
  EXPECT_DOUBLE_EQ(s.sac_next_time, 100.0 + 1.0 / 24.0);
  EXPECT_EQ(s.sac_infil_prev, s.sac_infil_depth);
  // Storage change balances input, evapotranspiration and runoff.
  const fland_params& p = s.sac_params;
  EXPECT_NEAR(226.0 + 18.0 - s.sac_aet_total - s.sac_runoff_total,
              p.uztwc + p.uzfwc + p.lztwc + p.lzfsc + p.lzfpc, 1e-9);
}

// Over two updates every run and event total grows by each update's own figure: the second
// takes only what infiltrated since the first, and the basin volumes are the depths over its
// 1800 m2.
TEST_F(LumpedStepsTest, SacramentoTotalsAddEachUpdatesInputAndEvapotranspiration) {
  s.avg_aet = 0.05;  // 0.5 mm of demand per update
  s.sac_infil_depth = 0.010 * 18;
  mainloop_sac_sma(s, err);
  const double et1 = s.sac_aet_total;
  s.current_time = s.sac_next_time;
  s.sac_infil_depth = 0.016 * 18;  // 6 mm more
  mainloop_sac_sma(s, err);
  EXPECT_EQ(s.sac_call_count, 2);
  EXPECT_NEAR(s.sac_input_total, 16.0, 1e-12);
  EXPECT_NEAR(s.sac_vol_precip, 16.0, 1e-12);
  EXPECT_NEAR(s.event_sac_input_volume, 1800.0 * 16.0 / 1000.0, 1e-9);
  EXPECT_DOUBLE_EQ(s.sac_pet_total, 1.0);
  EXPECT_GT(s.sac_aet_total, et1);
  EXPECT_DOUBLE_EQ(s.sac_vol_et, s.sac_aet_total);
  EXPECT_NEAR(s.event_sac_et_volume, 1800.0 * s.sac_aet_total / 1000.0, 1e-12);
  EXPECT_DOUBLE_EQ(s.sac_initial_storage, 226.0);  // kept from the first update
}

TEST_F(LumpedStepsTest, ConceptualUpdateTurnsTheIntervalsInfiltrationIntoARate) {
  s.conceptual_gw = 1;
  s.cgw_interval_days = 1.0 / 24.0;
  s.cgw_next_time = 100.0;
  s.congw = congw_params{100, 20, 0.02, 0.1, 50, 10, 0.01, 0, 0};
  mainloop_conceptual_groundwater(s, err);
  EXPECT_NEAR(s.cgw_outflow_rate, 1800.0 * 2.0 / 3600000.0, 1e-15);
  // The second update sees only what infiltrated since the first.
  s.current_time = s.cgw_next_time;
  s.cgw_infil_depth = 0.001 * 18;
  const double stored = s.congw.slow_content + s.congw.fast_content;
  mainloop_conceptual_groundwater(s, err);
  EXPECT_EQ(s.cgw_call_count, 2.0);
  EXPECT_NEAR(s.congw.slow_content + s.congw.fast_content,
              stored + 1.0 - s.cgw_outflow_rate * 3600000.0 / 1800.0, 1e-12);
}

}  // namespace
