// The sun's position, the beam's incidence on a cell and a cell's radiation balance.

#include "sun_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Two values of pi run through these tests and are not interchangeable. Hour angles and sun
// azimuths are compared with this eight-decimal one, slope azimuths and the yearly day angle with
// 22/7. Putting an exact pi in either place breaks the comparisons made to the last digits.
constexpr double kPiSun = 3.14159265;

TEST(SunGeometry, DayOfYearAndHourAngle) {
  // February has 28 days in every year tried, the leap year 2004 included: 31 + 28 + 1 = 60.
  for (int64_t year : {2004, 2005, 2100}) EXPECT_EQ(Julian_Day(year, 3, 1), 60);
  EXPECT_EQ(Julian_Day(2005, 1, 1), 1);
  EXPECT_EQ(Julian_Day(2005, 12, 31), 365);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Julian_Day(2005, 13, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "We have an Issue with the Julian Day, Please Fix!!!!     ");
  // At 15 degrees an hour, 12.005 would give about 0.0013 rad. An exact 0 shows that times very
  // close to noon are snapped to noon.
  EXPECT_EQ(Hour_Angle(12.005), 0.0);
  EXPECT_DOUBLE_EQ(Hour_Angle(18.0), 1.570796325);
  EXPECT_DOUBLE_EQ(Hour_Angle(6.0), -1.570796325);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Hour_Angle(25.0), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "We have an Issue with the Hour Angle, Please Fix!!!!     ");
}

TEST(SunGeometry, NoonSunStandsDueSouthAndTheDayIsSymmetric) {
  for (double latitude : {10.0, 40.0, 65.0}) {
    for (int64_t day : {15, 152, 355}) {
      const double delta = Solar_Declination_Angle(day);
      // Latitude goes in here in degrees, while the incidence function further down takes it in
      // radians.
      EXPECT_DOUBLE_EQ(Sun_Azimuth_Angle(latitude, Hour_Angle(12.0), delta), kPiSun);
      // Morning and afternoon mirror each other about noon.
      for (double hour : {8.0, 10.0, 11.0}) {
        const double morning = Hour_Angle(hour), afternoon = Hour_Angle(24.0 - hour);
        EXPECT_NEAR(Sun_Zenith_Angle(latitude, morning, delta),
                    Sun_Zenith_Angle(latitude, afternoon, delta), 1e-12);
        const double a = Sun_Azimuth_Angle(latitude, morning, delta);
        const double b = Sun_Azimuth_Angle(latitude, afternoon, delta);
        // East of the meridian before noon, west of it after.
        EXPECT_LT(a, kPiSun);
        // Azimuth runs clockwise from north over the whole circle, so mirrored hours add up to a
        // full turn: 122.73 degrees pairs with 237.27.
        EXPECT_NEAR(a + b, 2.0 * kPiSun, 1e-9) << latitude << " " << day << " " << hour;
        // The two functions take latitude, hour angle and declination in different orders. The
        // tolerance is 1e-8 because kPiSun / 2 already lies about 1.8e-9 below the true right
        // angle.
        EXPECT_NEAR(Sun_Zenith_Angle(latitude, morning, delta) +
                        Solar_Elevation_Angle(morning, delta, latitude),
                    kPiSun / 2.0, 1e-8);
      }
    }
  }
}

TEST(SunGeometry, HorizontalCellIncidence) {
  const double phi = 40.0 * (22.0 / 7.0) / 180.0;
  const double delta = Solar_Declination_Angle(152);
  // Cells count from 1, so slot 0 stays unused and cells 1 and 2 need three slots.
  double incidence[3] = {};
  const double noon =
      Calculate_Aspect_Angle_To_Each_Cell_Duffie(1, incidence, 0.0, 0.0, delta, 0.0, phi);
  // On level ground at noon the incidence reduces to cos(phi - delta), here about cos(0.698 -
  // 0.383).
  EXPECT_NEAR(noon, 0.950716, 5e-7);
  EXPECT_DOUBLE_EQ(incidence[1], noon);
  const double w = 1.0;
  EXPECT_NEAR(Calculate_Aspect_Angle_To_Each_Cell_Duffie(2, incidence, 0.0, 0.0, delta, w, phi),
              std::cos(delta) * std::cos(phi) * std::cos(w) + std::sin(delta) * std::sin(phi),
              1e-12);
  // At midnight the formula gives about 0.24 - 0.71, a negative cosine, and the result is held at
  // 0.
  EXPECT_EQ(Calculate_Aspect_Angle_To_Each_Cell_Duffie(2, incidence, 0.0, 0.0, delta, kPiSun, phi),
            0.0);
}

TEST(SunGeometry, SurfaceAzimuthOfSlopes) {
  EXPECT_DOUBLE_EQ(Calculate_Aspect_of_Cell(0.0, 0.1), 2.0 * 22.0 / 7.0);
  EXPECT_DOUBLE_EQ(Calculate_Aspect_of_Cell(0.0, -0.1), 0.0);
  EXPECT_DOUBLE_EQ(Calculate_Aspect_of_Cell(-0.1, 0.0), 11.0 / 7.0);
  EXPECT_DOUBLE_EQ(Calculate_Aspect_of_Cell(0.1, 0.0), -11.0 / 7.0);
  EXPECT_DOUBLE_EQ(Calculate_Aspect_of_Cell(0.1, 0.1), -11.0 / 7.0 - std::atan(1.0));
  // 2 pi' becomes about 3.1441 before use: the same incidence as that angle itself.
  double incidence[2] = {};
  const double delta = 0.3, w = 0.4, phi = 0.7;
  const double via_slope =
      Calculate_Aspect_Angle_To_Each_Cell_Duffie(1, incidence, 0.0, 0.1, delta, w, phi);
  // gamma misses pi by about 0.0025 because 22/7 is not pi. The sin(gamma) term below therefore
  // adds roughly 1e-4, which the 1e-12 tolerance does detect.
  const double gamma = 2.0 * 22.0 / 7.0 - kPiSun, beta = std::atan(0.1);
  const double expected =
      std::sin(delta) * std::sin(phi) * std::cos(beta) -
      std::sin(delta) * std::cos(phi) * std::sin(beta) * std::cos(gamma) +
      std::cos(delta) * std::cos(phi) * std::cos(beta) * std::cos(w) +
      std::cos(delta) * std::sin(phi) * std::sin(beta) * std::cos(gamma) * std::cos(w) +
      std::cos(delta) * std::sin(beta) * std::sin(gamma) * std::sin(w);
  EXPECT_NEAR(via_slope, expected, 1e-12);
}

// GoogleTest builds a new fixture for each test, so the outputs start at zero, but they carry over
// between balance() calls within one test. Cell 1 is the one computed.
class RadiationTest : public ::testing::Test {
 protected:
  double r_short_[2] = {}, r_long_[2] = {}, inc_[2] = {}, eff_[2] = {};
  // The incidence is set by hand, so changing the zenith in balance() does not change the beam's
  // angle on the cell.
  double incidence_[2] = {0.0, 0.9};
  // Indexed by hour of the day; balance() runs hour 12, so only slot 12 matters here.
  bool shaded_[24] = {};
  // Holds pointers to the arrays above, so each balance() call writes straight into them.
  const cell_radiation out_{r_short_, r_long_, inc_, eff_};

  void balance(double snow, double lai, double zenith = 0.5, double vapour = 10.0) {
    const cell_radiation_inputs in{.air_temperature = 20.0,
                                   .cloud_cover = 2.0,
                                   .snowdepth = snow,
                                   .tau = 1.0,
                                   .albedo_w_snow = 0.2,
                                   .shaded = shaded_,
                                   .incidence = incidence_,
                                   .vapour_pressure = vapour,
                                   .lai = lai,
                                   .elevation = 100.0};
    Calculate_Radiation_Using_VESKA_Methods(
        1, in, {.day_of_year = 152, .hour = 12, .zenith = zenith}, out_);
  }
};

TEST_F(RadiationTest, EmissivityAndCanopyFractionOfTheLongWave) {
  const double sigma_t4 = 5.67e-8 * std::pow(293.15, 4.0);
  balance(0.1, 0.0, 0.5, 10.0);
  // Over snow the emissivity stays 0.757 whether the vapour pressure is 10 or 30. The 0.04 is the
  // cloud fraction squared, (2 / 10)^2.
  EXPECT_NEAR(r_long_[1], 0.757 * sigma_t4 * (1.0 + 0.17 * 0.04), 1e-9);
  balance(0.1, 0.0, 0.5, 30.0);
  EXPECT_NEAR(r_long_[1], 0.757 * sigma_t4 * (1.0 + 0.17 * 0.04), 1e-9);
  balance(0.0, 1.0, 0.5, 10.0);
  const double open = (0.74 + 0.049) * sigma_t4 * (1.0 + 0.17 * 0.04);
  // With a leaf area index of 1, 0.45 of the sky's long wave comes through and the canopy supplies
  // the other 0.55 as a black body at air temperature.
  EXPECT_NEAR(r_long_[1], 0.45 * open + 0.55 * sigma_t4, 1e-9);
}

TEST_F(RadiationTest, ShadedCellKeepsItsIncomingShortWave) {
  balance(0.0, 0.0);
  const double reaching = inc_[1];
  EXPECT_GT(reaching, 0.0);
  // The net short wave is what the albedo of 0.2 leaves, even with no snow on the cell.
  EXPECT_DOUBLE_EQ(r_short_[1], 0.8 * reaching);
  shaded_[12] = true;
  balance(0.0, 0.0);
  EXPECT_DOUBLE_EQ(inc_[1], reaching);
  EXPECT_EQ(r_short_[1], 0.0);
}

TEST_F(RadiationTest, NoShortWaveBelowTheHorizonAndTheExcessTemperatureIsKept) {
  balance(0.0, 0.0, 0.5);
  const double day_excess = eff_[1];
  // Inverts the Stefan-Boltzmann law: the temperature that would radiate the net short wave plus
  // the long wave, less the air temperature of 20 C.
  EXPECT_NEAR(std::pow((r_short_[1] + r_long_[1]) / 5.67e-8, 0.25) - 273.15 - 20.0, day_excess,
              1e-9);
  // A zenith of 1.7 is past pi/2, so the sun is down. The daytime call has to come first, as it
  // leaves the value that must survive.
  balance(0.0, 0.0, 1.7);
  EXPECT_EQ(r_short_[1], 0.0);
  EXPECT_EQ(eff_[1], day_excess);
}

TEST(ClearSky, NoonReferenceOnALevelSurface) {
  // With a first argument of 1, the reference incidence lands in slot 2, so the array needs three
  // slots.
  double incidence[3] = {};
  const double value = Calculate_SW_Contribution(1, 6, 1, 12, 40.0, incidence, 0.0);
  // 1 June is day 152, which makes dr about 1.0142 and the beam about 1328 W/m2 before the
  // atmosphere.
  const double dr = 1.0 + 0.017 * std::cos((2.0 * 22.0 / 7.0 / 365.0) * (186 - 152));
  EXPECT_NEAR(value, 0.75 * 1366.0 / (dr * dr) * incidence[2], 1e-9);
  EXPECT_NEAR(incidence[2], 0.950716, 5e-7);
  // Higher ground sees more of the beam.
  EXPECT_GT(Calculate_SW_Contribution(1, 6, 1, 12, 40.0, incidence, 2000.0), value);
}

TEST(SunGeometry, DayOfYearOfTheFirstOfEachMonth) {
  const int64_t first[13] = {0, 1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
  for (int64_t month = 1; month <= 12; ++month) {
    EXPECT_EQ(Julian_Day(2004, month, 1), first[month]) << "month " << month;
  }
}

TEST(SunGeometry, SurfaceAzimuthInEveryQuadrant) {
  const double half = 11.0 / 7.0;
  struct row {
    double sx, sy, expected;
  };
  // A positive sx gives -half - atan(sy / sx), a negative one half - atan(sy / sx). For (0.1,
  // -0.2) that is -1.5714 + 1.1071 = -0.464.
  for (const row r : {row{0.1, -0.2, std::atan(2.0) - half}, row{-0.2, -0.1, half - std::atan(0.5)},
                      row{-0.1, 0.2, half + std::atan(2.0)}}) {
    EXPECT_DOUBLE_EQ(Calculate_Aspect_of_Cell(r.sx, r.sy), r.expected) << r.sx << " " << r.sy;
  }
}

TEST(SunGeometry, SurfaceAzimuthBelowMinusPiIsRaisedByPi) {
  // Nearly due along y, -pi'/2 - atan(1e5) falls just below -pi and comes back near 0.
  double incidence[2] = {};
  const double delta = 0.3, w = 0.4, phi = 0.7;
  const double value =
      Calculate_Aspect_Angle_To_Each_Cell_Duffie(1, incidence, 1e-6, 0.1, delta, w, phi);
  // The raw angle is about -3.14221, just under -3.14159, so adding pi leaves about -0.0006.
  const double gamma = -11.0 / 7.0 - std::atan(1e5) + kPiSun;
  const double beta = std::atan(std::sqrt(1e-12 + 0.01));
  const double expected =
      std::sin(delta) * std::sin(phi) * std::cos(beta) -
      std::sin(delta) * std::cos(phi) * std::sin(beta) * std::cos(gamma) +
      std::cos(delta) * std::cos(phi) * std::cos(beta) * std::cos(w) +
      std::cos(delta) * std::sin(phi) * std::sin(beta) * std::cos(gamma) * std::cos(w) +
      std::cos(delta) * std::sin(beta) * std::sin(gamma) * std::sin(w);
  EXPECT_NEAR(value, expected, 1e-12);
}

TEST_F(RadiationTest, ShortWaveReachingTheSurface) {
  // Cloud 2 tenths, transmission 1, incidence 0.9, 100 m, 1 June.
  balance(0.0, 0.0);
  const double dr = 1.0 + 0.017 * std::cos((2.0 * 22.0 / 7.0 / 365.0) * (186 - 152));
  // Cloud passes 1 - 0.65 × 0.04 = 0.974 and the air 0.752 at 100 m, so about 875 W/m2 reaches the
  // cell.
  const double expected = 1366.0 / (dr * dr) * 0.9 * (1.0 - 0.65 * 0.04) * (0.75 + 0.002);
  EXPECT_NEAR(inc_[1], expected, 1e-9);
  EXPECT_NEAR(r_short_[1], 0.8 * expected, 1e-9);
}

TEST_F(RadiationTest, LowSunStillCountsAsDayAndAWeakBeamIsShaded) {
  balance(0.0, 0.0, 1.5);
  EXPECT_GT(r_short_[1], 0.0);
  EXPECT_NEAR(eff_[1], std::pow((r_short_[1] + r_long_[1]) / 5.67e-8, 0.25) - 273.15 - 20.0, 1e-9);
  // Scaled from 875 W/m2 at 0.9, this gives about 0.49 incoming and 0.39 absorbed.
  incidence_[1] = 0.0005;  // under one W/m2 absorbed
  shaded_[12] = true;
  balance(0.0, 0.0, 1.5);
  EXPECT_GT(inc_[1], 0.0);
  EXPECT_EQ(r_short_[1], 0.0);
}

TEST(SunGeometry, AzimuthAtWorkedHoursOnTheWholeCircle) {
  // Latitude 40: at the equinox at 9:00 tan(A - pi) = tan(-45 deg) / sin(40 deg), 122.73 deg;
  // at 15:00 with a declination of 0.3 rad, 252.90 deg; with 0.4 rad at 6:00 the sun rises
  // north of east, 72.05 deg, and at 18:00 it sets north of west, 287.95 deg.
  struct row {
    double hour, declination, azimuth;
  };
  // At 6:00 with declination 0.4 the arctangent alone already gives 72.05 degrees; adding pi, as
  // the 9:00 row needs, would point the sunrise to the south-west.
  for (const row r : {row{9.0, 0.0, 2.1420846015003545}, row{15.0, 0.3, 4.4139122075360415},
                      row{6.0, 0.4, 1.257579215420032}, row{18.0, 0.4, 5.025606084579969}}) {
    EXPECT_NEAR(Sun_Azimuth_Angle(40.0, Hour_Angle(r.hour), r.declination), r.azimuth, 1e-12)
        << r.hour;
  }
  // A noon sun in the zenith still counts as due south.
  EXPECT_EQ(Sun_Azimuth_Angle(0.0, 0.0, 0.0), kPiSun);
}

}  // namespace
