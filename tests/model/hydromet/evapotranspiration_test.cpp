// The energy balance and the evapotranspiration rates, checked against the worked noon and
// midnight examples and against the balance they solve.

#include "evapotranspiration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "allocators.h"
#include "model_state.h"
#include "model_state_test.h"
#include "replace_io.h"

namespace {

constexpr long kCells = 2;

class EvapoTransTest : public ModelStateTest {
 protected:
  et_station noon_;

  void SetUp() override {
    main_var_struct& s = *s_;
    s.cell_count = kCells;
    s.basin_latitude = 40.0;
    for (double** a : {&s.alb, &s.Ts, &s.fTs, &s.pot_et, &s.pot_aet, &s.sox, &s.soy, &s.h,
                       &s.snowdepth_m, &s.veg, &s.Kt, &s.Rs}) {
      d_alloc(a, kCells, "et");
    }
    for (long c = 1; c <= kCells; ++c) s.alb[c] = 0.2;
    // 29.92 inHg, 40 %, 1 tenth, 10 knots, 80 F, direct 600 and diffuse 200 W/m2.
    noon_.pressure = 1013.25;
    noon_.humidity = 40.0;
    noon_.cloud_cover = 1.0;
    noon_.wind = 5.14444;
    noon_.temperature = (80.0 - 32.0) * 0.5555555555555556;
    noon_.direct = 600.0;
    noon_.diffuse = 200.0;
    noon_.year = 2005;
    noon_.month = 6;
    noon_.day = 1;
    noon_.hour = 12;
    noon_.record_count = 3;
  }
  void penman(double height, double transmission, double resistance) {
    main_var_struct& s = *s_;
    s.et_calc_penman = 1;
    for (long c = 1; c <= kCells; ++c) {
      s.veg[c] = height;
      s.Kt[c] = transmission;
      s.Rs[c] = resistance;
    }
  }
  double per_hour(const double* rate) const { return rate[1] * 3600.0; }
  double celsius() const { return s_->Ts[1] - 273.15; }
};

TEST_F(EvapoTransTest, DeardorffNoonExampleBalancesAtTheGroundTemperature) {
  main_var_struct& s = *s_;
  EXPECT_DOUBLE_EQ(evapo_trans(s, noon_), noon_.temperature);
  EXPECT_NEAR(celsius(), 27.24, 0.005);
  EXPECT_NEAR(per_hour(s.pot_et), 0.07518, 0.000005);
  EXPECT_DOUBLE_EQ(s.pot_et[1], s.pot_aet[1]);
  EXPECT_DOUBLE_EQ(s.pot_et[2], s.pot_et[1]);
  // At convergence latent + sensible + ground (a third of sensible) equal the net radiation:
  // the remaining ground heat flux is then a third of the sensible flux.
  const double rho_a = 3.486 * 101.325 / (noon_.temperature + 275.0);
  const double sensible =
      1.013 * rho_a * 0.0025 * 5.14444 * (s.Ts[1] - (noon_.temperature + 273.15));
  EXPECT_NEAR(s.fTs[1], sensible / 3.0, 1e-5);
}

TEST_F(EvapoTransTest, DeardorffMidnightRunsOnLongWaveAlone) {
  main_var_struct& s = *s_;
  et_station night = noon_;
  night.hour = 0;
  night.humidity = 60.0;
  night.cloud_cover = 4.0;
  night.temperature = (68.0 - 32.0) * 0.5555555555555556;
  night.direct = 0.0;
  night.diffuse = 0.0;
  evapo_trans(s, night);
  EXPECT_NEAR(celsius(), 14.29, 0.005);
  EXPECT_NEAR(per_hour(s.pot_et), 0.007774, 0.0000005);
  // Neither measured nor clear-sky light reaches the ground at night.
  night.direct = 9999.0;
  s.Ts[1] = s.Ts[2] = 0.0;
  evapo_trans(s, night);
  EXPECT_NEAR(per_hour(s.pot_et), 0.007774, 0.0000005);
}

TEST_F(EvapoTransTest, PenmanMonteithNoonExample) {
  penman(0.3, 0.8, 80.0);
  main_var_struct& s = *s_;
  evapo_trans(s, noon_);
  EXPECT_NEAR(per_hour(s.pot_et), 0.09066, 0.000005);
  EXPECT_NEAR(per_hour(s.pot_aet), 0.05434, 0.000005);
  EXPECT_NEAR(celsius(), 25.94, 0.005);
}

TEST_F(EvapoTransTest, PenmanMonteithWithoutWindGivesEqualRates) {
  penman(0.3, 0.8, 80.0);
  noon_.wind = 0.0;
  evapo_trans(*s_, noon_);
  EXPECT_GT(s_->pot_et[1], 0.0);
  EXPECT_DOUBLE_EQ(s_->pot_et[1], s_->pot_aet[1]);
}

TEST_F(EvapoTransTest, StoredGroundTemperatureIsKeptAfterTheFirstStep) {
  main_var_struct& s = *s_;
  noon_.record_count = 4;
  s.Ts[1] = s.Ts[2] = 290.0;
  evapo_trans(s, noon_);
  // Newton's method reaches the same root from another start.
  EXPECT_NEAR(celsius(), 27.24, 0.005);
}

TEST_F(EvapoTransTest, SnowStopsEvaporationAndCapsTheGroundAtFreezing) {
  main_var_struct& s = *s_;
  s.snowdepth_m[1] = 0.5;
  evapo_trans(s, noon_);
  EXPECT_EQ(s.pot_et[1], 0.0);
  EXPECT_EQ(s.pot_aet[1], 0.0);
  EXPECT_LE(s.Ts[1], 273.15);
  EXPECT_GT(s.pot_et[2], 0.0);
}

TEST_F(EvapoTransTest, PondedWaterTakesTheWaterAlbedo) {
  main_var_struct& s = *s_;
  s.h[1] = 0.002;
  evapo_trans(s, noon_);
  // Albedo 0.08 instead of 0.2 warms the ponded cell and raises its rate.
  EXPECT_GT(s.Ts[1], s.Ts[2]);
  EXPECT_GT(s.pot_et[1], s.pot_et[2]);
}

TEST_F(EvapoTransTest, CloudCoverAboveOneIsCappedWithAWarningPerCell) {
  noon_.cloud_cover = 12.0;
  testing::internal::CaptureStdout();
  evapo_trans(*s_, noon_);
  const std::string warning =
      "WARNING: Cloud cover > 1.0 in evapo_trans.c - possible problem with hmet file ";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), warning + warning);
}

TEST_F(EvapoTransTest, NegativeTransmissionWarnsAndCountsAsOne) {
  penman(0.3, -0.1, 80.0);
  testing::internal::CaptureStdout();
  evapo_trans(*s_, noon_);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("You have a vegetation transmission coefficient of 0.0 in cell 1 \n"),
            std::string::npos);
  EXPECT_NE(out.find("Your vegetation transmission coefficient for cell 2 is less than zero, "
                     "this is not allowed \n"),
            std::string::npos);
  const double warmed = s_->Ts[1];
  penman(0.3, 1.0, 80.0);
  evapo_trans(*s_, noon_);
  EXPECT_NEAR(s_->Ts[1], warmed, 1e-9);
}

TEST_F(EvapoTransTest, DirectRadiationOf9999SelectsTheClearSkyBeam) {
  main_var_struct& s = *s_;
  noon_.direct = 9998.0;
  evapo_trans(s, noon_);
  const double measured = s.Ts[1];
  noon_.direct = 9999.0;
  noon_.record_count = 3;
  evapo_trans(s, noon_);
  // The clear-sky beam (about 800 W/m2) is far weaker than 9998 taken as measured.
  EXPECT_LT(s.Ts[1], measured - 20.0);
  EXPECT_GT(celsius(), 27.24);
}

TEST(CanopyResistance, HourAndSeasonFactors) {
  EXPECT_DOUBLE_EQ(canopy_resistance_ratio(0), 4.023803564);
  EXPECT_DOUBLE_EQ(canopy_resistance_ratio(12), 1.0);
  EXPECT_DOUBLE_EQ(canopy_resistance_ratio(24), 0.0);
  EXPECT_DOUBLE_EQ(seasonal_rs_factor(true, 0, 0, 0, 0, 4, 36.9), 2.5);
  EXPECT_DOUBLE_EQ(seasonal_rs_factor(true, 0, 0, 0, 0, 4, 37.0), 4.0);
  EXPECT_DOUBLE_EQ(seasonal_rs_factor(false, 3, 11, 6, 8, 4, 40.0), 1.0);
  const double expected[13] = {0, 4, 4, 4, 3, 2, 1, 1, 1, 2, 3, 4, 4};
  for (int64_t month = 1; month <= 12; ++month) {
    EXPECT_DOUBLE_EQ(seasonal_rs_factor(true, 3, 11, 6, 8, month, 40.0), expected[month])
        << "month " << month;
  }
}

TEST(SoilIce, UnfrozenFractionBetweenFreezingAndTenBelow) {
  EXPECT_EQ(calculate_soil_ice(273.15, 0.0, 4.0, -0.2), 1.0);
  EXPECT_EQ(calculate_soil_ice(263.15, 0.0, 4.0, -0.2), 0.0);
  EXPECT_NEAR(calculate_soil_ice(273.10, 0.0, 4.0, -0.2), 0.4232, 0.00005);
  EXPECT_LT(calculate_soil_ice(270.0, 0.0, 4.0, -0.2), calculate_soil_ice(272.0, 0.0, 4.0, -0.2));
  EXPECT_NEAR(Es(273.15), 0.6108, 1e-12);
}

TEST_F(EvapoTransTest, DayOfYearFollowsTheGregorianLeapRule) {
  // 1 March 2100 (no leap day) is day 60 like 1 March 2005; the declination depends on it.
  main_var_struct& s = *s_;
  noon_.month = 3;
  noon_.day = 1;
  noon_.year = 2005;
  evapo_trans(s, noon_);
  const double common = s.pot_et[1];
  noon_.year = 2100;
  evapo_trans(s, noon_);
  EXPECT_DOUBLE_EQ(s.pot_et[1], common);
  noon_.year = 2004;
  evapo_trans(s, noon_);
  EXPECT_NE(s.pot_et[1], common);
}

TEST(CanopyResistance, RatioFollowsTheHourlyTable) {
  const double ratio[24] = {4.023803564, 3.837220945, 3.588557905, 3.210454452, 2.430375714,
                            1.617231413, 1.196049428, 1.066950368, 1.014336754, 0.995198325,
                            0.976059896, 0.976059896, 1.0,         1.052613613, 1.167444189,
                            1.354095078, 1.636506383, 2.043283344, 2.660309947, 3.215256127,
                            3.507134242, 3.688915186, 3.818082516, 3.923343877};
  for (int64_t hour = 0; hour < 24; ++hour) {
    EXPECT_DOUBLE_EQ(canopy_resistance_ratio(hour), ratio[hour]) << "hour " << hour;
  }
}

TEST_F(EvapoTransTest, MeasuredLightIsSymmetricInTheDayAboutTheSolstice) {
  // With measured direct light the date acts only through the declination, a cosine of
  // (172 - day of year): days 172 - x and 172 + x give the same results. 1 December is day 335
  // (336 in a leap year), whose partners are 9 (8) January.
  main_var_struct& s = *s_;
  struct pair {
    int64_t year, day_in_january;
  };
  for (const pair p : {pair{2005, 9}, pair{2004, 8}}) {
    noon_.year = p.year;
    noon_.month = 12;
    noon_.day = 1;
    evapo_trans(s, noon_);
    const double december = s.pot_et[1], ground = s.Ts[1];
    noon_.month = 1;
    noon_.day = p.day_in_january;
    evapo_trans(s, noon_);
    EXPECT_DOUBLE_EQ(s.pot_et[1], december) << p.year;
    EXPECT_DOUBLE_EQ(s.Ts[1], ground) << p.year;
    noon_.day = p.day_in_january + 1;
    evapo_trans(s, noon_);
    EXPECT_NE(s.pot_et[1], december) << p.year;
  }
}

TEST_F(EvapoTransTest, ClearSkyBeamMatchesItsMeasuredEquivalent) {
  // The clear-sky beam on a flat cell, worked out here from the sun's position on 1 June at
  // noon, 40 degrees north, half cloud: the run with it as measured light is the same run.
  const double pi = 22.0 / 7.0;
  const double doy = 152.0;
  const double delta = 23.45 * pi / 180.0 * std::cos((172.0 - doy) * 2.0 * pi / 365.0);
  const double omega = 360.0 * pi / 180.0;
  const double phi = 40.0 * pi / 180.0;
  const double sin_a =
      std::cos(omega) * std::cos(phi) * std::cos(delta) + std::sin(phi) * std::sin(delta);
  const double degrees = std::asin(sin_a) * 180.0 / pi;
  const double air_mass = 1.0 / (sin_a + 0.15 * std::pow(degrees + 3.885, -1.253));
  const double rayleigh = 0.128 - 0.054 * std::log10(air_mass);
  const double g = 2.0 * pi * (doy - 1.0) / 365.0;
  const double e0 = 1.00011 + 0.034221 * std::cos(g) + 0.00128 * std::sin(g) +
                    0.000719 * std::cos(2.0 * g) + 0.000077 * std::sin(2.0 * g);
  const double cloud_factor = 1.0 - (1.0 - (0.0853 * 0.4 + 0.18)) * 0.5;
  const double normal_beam =
      1353.0 * e0 * std::exp(-2.0 * rayleigh * air_mass) * cloud_factor / air_mass;

  main_var_struct& s = *s_;
  noon_.cloud_cover = 5.0;
  noon_.direct = 9999.0;
  evapo_trans(s, noon_);
  const double clear_et = s.pot_et[1], clear_ground = s.Ts[1];
  noon_.direct = normal_beam;
  evapo_trans(s, noon_);
  EXPECT_NEAR(s.Ts[1], clear_ground, 1e-9);
  EXPECT_NEAR(s.pot_et[1], clear_et, 1e-9 * clear_et);
}

TEST_F(EvapoTransTest, PondedCellMatchesADryCellOfWaterAlbedo) {
  main_var_struct& s = *s_;
  s.h[1] = 0.001;  // exactly the vegetation height of the bulk method
  s.alb[2] = 0.08;
  evapo_trans(s, noon_);
  EXPECT_DOUBLE_EQ(s.Ts[1], s.Ts[2]);
  EXPECT_DOUBLE_EQ(s.pot_et[1], s.pot_et[2]);
}

TEST_F(EvapoTransTest, PenmanMonteithRaisesAShortCanopyToOneMillimetre) {
  penman(0.3, 0.8, 80.0);
  main_var_struct& s = *s_;
  s.veg[1] = 0.0005;
  s.veg[2] = 0.001;
  evapo_trans(s, noon_);
  EXPECT_EQ(s.veg[1], 0.001);
  EXPECT_DOUBLE_EQ(s.pot_et[1], s.pot_et[2]);
  EXPECT_DOUBLE_EQ(s.pot_aet[1], s.pot_aet[2]);
}

TEST_F(EvapoTransTest, PenmanMonteithWithoutWindTakesTheRadiationTerm) {
  // Without wind both rates are A delta / (delta + gamma) / (rho lamda), with the available
  // energy A = Ln + Rs - H/3 rebuilt from the balance the cell settled on.
  penman(0.3, 0.8, 80.0);
  noon_.wind = 0.0;
  main_var_struct& s = *s_;
  evapo_trans(s, noon_);
  const auto es = [](double k) { return 0.6108 * std::exp(17.27 * (k - 273.15) / (k - 35.85)); };
  const double p = 101.325, ta = noon_.temperature + 273.15, u = 1e-4;
  const double ea = 0.4 * es(ta);
  const double rho_a = 3.486 * p / (noon_.temperature + 275.0);
  const double lamda = (2.501 - 0.002361 * noon_.temperature) * 1000.0;
  const double qa = 0.622 * ea / (p - 0.378 * ea);
  const double qs = 0.622 * es(s.Ts[1]) / (p - 0.378 * es(s.Ts[1]));
  const double latent = lamda * 0.0025 * rho_a * u * std::fmax(qs - qa, 0.0);
  const double sensible = 1.013 * rho_a * 0.0025 * u * (s.Ts[1] - ta);
  const double available = s.fTs[1] + latent + sensible * 2.0 / 3.0;
  const double slope = 4098.0 * es(ta) / std::pow(noon_.temperature + 237.3, 2.0);
  const double gamma = 1.6286173633440513 * p / lamda;
  const double expected = 100.0 * available * slope / (slope + gamma) / (1000.0 * lamda);
  EXPECT_NEAR(s.pot_et[1], expected, 1e-3 * expected);
}

TEST_F(EvapoTransTest, SlopedCellTakesTheBeamAtItsIncidenceAngle) {
  // On 1 June, 40 degrees north, cos i is worked out here as the dot product of the sun's
  // direction and the slope's normal, with no azimuth or aspect: the beam falls at cos i and
  // the diffuse light at cos^2(beta / 2). A flat cell whose measured light carries those
  // factors is the same run. The slopes face every quarter, and at 6 h the sun stands north
  // of the east-west line.
  const double pi = 22.0 / 7.0;
  const double doy = 152.0;
  const double delta = 23.45 * pi / 180.0 * std::cos((172.0 - doy) * 2.0 * pi / 365.0);
  const double phi = 40.0 * pi / 180.0;
  struct slope_case {
    const char* what;
    int64_t hour;
    double sox, soy;  // fall to the east, rise to the north
  };
  const slope_case cases[] = {
      {"south-east face in the morning", 10, 0.3, 0.2},
      {"south-west face in the morning", 10, -0.3, 0.2},
      {"south-west face in the afternoon", 14, -0.3, 0.2},
      {"north face at noon", 12, 0.0, -0.3},
      {"south face at noon", 12, 0.0, 0.3},
      {"north-east face at sunrise", 6, 0.2, -0.2},
  };
  for (const slope_case& c : cases) {
    // The hour angle as the model counts it, from midnight and with 22/7 for pi, so the
    // morning's differs from a true one by the 2 x 22/7 - 2 pi it never takes off.
    const double hour = static_cast<double>(c.hour);
    const double hour_angle = (hour <= 12.0 ? hour + 12.0 : hour - 12.0) * 15.0 * pi / 180.0;
    const double sin_a = std::cos(hour_angle) * std::cos(phi) * std::cos(delta) +
                         std::sin(phi) * std::sin(delta);
    const double east = -std::cos(delta) * std::sin(hour_angle);
    const double north = std::sin(delta) * std::cos(phi) -
                         std::cos(delta) * std::cos(hour_angle) * std::sin(phi);
    const double length = std::sqrt(1.0 + c.sox * c.sox + c.soy * c.soy);
    const double cos_i = (c.sox * east - c.soy * north + sin_a) / length;
    ASSERT_GT(cos_i, 0.0) << c.what;
    const double beta = std::atan(std::sqrt(c.sox * c.sox + c.soy * c.soy));

    main_var_struct& s = *s_;
    s.sox[1] = c.sox;
    s.soy[1] = c.soy;
    et_station w = noon_;
    w.hour = c.hour;
    evapo_trans(s, w);
    const double sloped_et = s.pot_et[1], sloped_ground = s.Ts[1], sloped_flux = s.fTs[1];
    const double half = std::cos(beta / 2.0);
    w.direct *= cos_i / sin_a;
    w.diffuse *= half * half;
    evapo_trans(s, w);
    const double tolerance = 1e-9;
    EXPECT_NEAR(s.Ts[2], sloped_ground, tolerance) << c.what;
    EXPECT_NEAR(s.fTs[2], sloped_flux, tolerance * std::fabs(sloped_flux)) << c.what;
    EXPECT_NEAR(s.pot_et[2], sloped_et, tolerance * sloped_et) << c.what;
  }
}

TEST_F(EvapoTransTest, CondensingNightGivesNoNegativeRates) {
  // A clear, humid, windy midnight: the ground cools below the air, so the vapour deficit and
  // the available energy are negative and both Penman-Monteith rates are held at 0.
  penman(0.3, 0.8, 80.0);
  main_var_struct& s = *s_;
  et_station night = noon_;
  night.hour = 0;
  night.humidity = 100.0;
  night.cloud_cover = 0.0;
  night.direct = 0.0;
  night.diffuse = 0.0;
  evapo_trans(s, night);
  ASSERT_LT(s.Ts[1], night.temperature + 273.15);
  EXPECT_EQ(s.pot_et[1], 0.0);
  EXPECT_EQ(s.pot_aet[1], 0.0);
}

}  // namespace
