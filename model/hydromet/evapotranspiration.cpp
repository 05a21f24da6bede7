/*
 * Works out, for one weather record, how much water each cell could lose and does lose to the air.
 * Values shared by the whole basin (sun and sky, air vapour pressure, incoming long-wave
 * radiation, seasonal factor) are computed once, before the cell loop. Each cell then gets its
 * absorbed solar radiation, a Newton solution for the ground temperature, and its two rates, taken
 * from either the Penman-Monteith formula or the bulk evaporation. The ground temperature stays in
 * the model state and is the next step's first guess, so steps must run in time order.
 */
#include "evapotranspiration.h"

#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "dates.h"
#include "model_state.h"
#include "parallel_work.h"

namespace {

constexpr double kCp = 1.013;
constexpr double kSigma = 5.67e-8;
constexpr double kRho = 1000.0;
constexpr double kRv = 461.0;
constexpr double kCh = 0.0025;
constexpr double kTstep = 1.0;
constexpr double kPi = 3.142857142857143;
constexpr double kWo = 1353.0;
constexpr double kTurbidity = 2.0;
constexpr double kCloudZ = 0.4;
constexpr int64_t kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Indexed directly by hour, so the 25 entries cover hours 0 to 24; canopy_resistance_ratio guards
// the range.
constexpr double kRsRatio[25] = {4.023803564, 3.837220945, 3.588557905, 3.210454452, 2.430375714,
                                 1.617231413, 1.196049428, 1.066950368, 1.014336754, 0.995198325,
                                 0.976059896, 0.976059896, 1,           1.052613613, 1.167444189,
                                 1.354095078, 1.636506383, 2.043283344, 2.660309947, 3.215256127,
                                 3.507134242, 3.688915186, 3.818082516, 3.923343877, 0};

// 1 March 2008 gives 1 + 31 + 28 = 60, plus 1 for the leap day, so 61. The `m <= 12` bound keeps
// the table read in range for a bad month.
int64_t day_of_year(int64_t year, int64_t month, int64_t day) {
  if (month <= 1) return day;
  int64_t total = day;
  for (int64_t m = 1; m < month && m <= 12; ++m) total += kMonthDays[m];
  if (month > 2 && is_leap_year(year)) ++total;
  return total;
}

// The once-per-call sun and sky values.
struct sky {
  double sin_elevation = 0.0, elevation = 0.0, air_mass = 0.0, rayleigh = 0.0;
  double sun_azimuth = 0.0, eccentricity = 0.0, cloud_coefficient = 0.0;
  bool sun_up = false;
};

sky sky_of(const et_station& w, double phi) {
  sky k;
  const int64_t doy = day_of_year(w.year, w.month, w.day);
  // Declination in radians: it peaks at 23.45 degrees on day 172 and swings to the negative side
  // half a year later.
  const double delta =
      (23.45 * kPi / 180.0) * std::cos(static_cast<double>(172 - doy) * 2.0 * kPi / 365.0);
  const double t = static_cast<double>(w.hour) * kTstep;
  // Hour 12 gives 360 degrees, the same as 0; hour 18 gives 90 and hour 6 gives 270. The sine is
  // therefore negative in the morning and positive in the afternoon, which the azimuth below
  // relies on.
  const double omega = (t <= 12.0 ? (t + 12.0) * 15.0 : (t - 12.0) * 15.0) * kPi / 180.0;
  k.sin_elevation =
      std::cos(omega) * std::cos(phi) * std::cos(delta) + std::sin(phi) * std::sin(delta);
  // Rounding can push the sine just past 1, where asin would return NaN, hence the clamp.
  k.elevation = std::asin(std::fmax(-1.0, std::fmin(1.0, k.sin_elevation)));
  const double degrees = k.elevation * 180.0 / kPi;
  k.sun_up = degrees > 0.0;
  // With the sun down both values stay 0; evapo_trans reads them for the beam only when `sun_up`
  // is set.
  if (k.sun_up) {
    k.air_mass = 1.0 / (std::sin(k.elevation) + 0.15 * std::pow(degrees + 3.885, -1.253));
    k.rayleigh = 0.128 - 0.054 * std::log10(k.air_mass);
  }
  // Azimuth from south, positive west. The southward part decides the half-plane: an arcsine
  // alone would put an early or late summer sun, north of the east-west line, to the south.
  k.sun_azimuth = std::atan2(std::sin(omega) * std::cos(delta) * std::cos(phi),
                             k.sin_elevation * std::sin(phi) - std::sin(delta));
  const double g = 2.0 * kPi * static_cast<double>(doy - 1) / 365.0;
  k.eccentricity = 1.00011 + 0.034221 * std::cos(g) + 0.00128 * std::sin(g) +
                   0.000719 * std::cos(2.0 * g) + 0.000077 * std::sin(2.0 * g);
  k.cloud_coefficient = 0.0853 * kCloudZ + 0.18;
  return k;
}

}  // namespace

double canopy_resistance_ratio(int64_t hour) {
  return hour >= 0 && hour <= 24 ? kRsRatio[hour] : 0.0;
}

double Es(double kelvin) {
  const double t = kelvin - 273.15;
  return 0.6108 * std::exp(17.27 * t / (t + 237.3));
}

// Between 263.15 K and 273.15 K the temperature is turned into a suction head and put through the
// retention curve. At 272.15 K the head is about -125 m; with psi_b = -0.5 and b = 5 the result is
// 250^(-0.2), about 0.33. Both heads must be negative, or the power has no real value.
double calculate_soil_ice(double kelvin, double /*unused*/, double b, double psi_b) {
  if (kelvin >= 273.15) return 1.0;
  if (kelvin <= 263.15) return 0.0;
  const double psi = 334000.0 * (kelvin - 273.15) / (kelvin * 9.81);
  return std::pow(psi / psi_b, -1.0 / b);
}

double seasonal_rs_factor(bool seasonal, int64_t spring, int64_t fall, int64_t summer_start,
                          int64_t summer_end, int64_t month, double latitude) {
  if (!seasonal) return 1.0;
  const double m = static_cast<double>(month);
  // User-given months: 4 up to spring and from fall on, 1 in summer, straight lines between. With
  // 3, 6, 8 and 11, April gives 4 - 3 * 1/3 = 3 and September 1 + 3 * 1/3 = 2. The earlier returns
  // keep both divisors above zero. A spring below 1 selects the fixed table, split at 37 degrees
  // latitude.
  if (spring >= 1) {
    if (month <= spring || month >= fall) return 4.0;
    if (month < summer_start) {
      return 4.0 -
             3.0 * (m - static_cast<double>(spring)) / static_cast<double>(summer_start - spring);
    }
    if (month <= summer_end) return 1.0;
    return 1.0 +
           3.0 * (m - static_cast<double>(summer_end)) / static_cast<double>(fall - summer_end);
  }
  const bool north = latitude >= 37.0;
  switch (month) {
    case 4:
      return north ? 4.0 : 2.5;
    case 5:
      return north ? 3.0 : 1.0;
    case 6:
      return north ? 2.0 : 1.0;
    case 7:
    case 8:
    case 9:
      return 1.0;
    case 10:
      return 2.5;
    default:
      return 4.0;
  }
}

double evapo_trans(main_var_struct& s, const et_station& w) {
  const int64_t n = s.cell_count;
  const double phi = kPi * s.basin_latitude / 180.0;
  const double p = w.pressure * 0.1;
  const double ta = w.temperature + 273.15;
  const double rh = w.humidity / 100.0;
  const double cloud = w.cloud_cover / 10.0;
  const double diffuse = w.diffuse / kTstep;
  const sky k = sky_of(w, phi);
  const double ea = rh * Es(ta);
  const double l_down =
      (1.0 + 0.17 * cloud * cloud) * (0.74 + 0.0049 * ea) * kSigma * std::pow(ta, 4.0);
  const bool penman = s.et_calc_penman != 0;
  const double seasonal = seasonal_rs_factor(s.seasonal_rs != 0, s.seasonal_rs_spring,
                                             s.seasonal_rs_fall, s.seasonal_rs_summer_start,
                                             s.seasonal_rs_summer_end, w.month, s.basin_latitude);

  // The first step has no earlier solution, so the air temperature seeds the iteration.
  if (w.record_count == 3) {
#pragma omp parallel for schedule(static) if (team_pays(n))
    for (int64_t c = 1; c <= n; ++c) s.Ts[c] = ta;
  }

  // The floor keeps some exchange with the air in a calm, so the balance below still responds to
  // temperature. The Penman branch tests the unfloored wind instead.
  const double u = std::fmax(w.wind, 1e-4);
  const double rho_a = 3.486 * p / ((ta - 273.15) + 275.0);
  const double qa = 0.622 * ea / (p - 0.378 * ea);
  const double lamda = (2.501 - 0.002361 * (ta - 273.15)) * 1000.0;
  for (int64_t c = 1; c <= n; ++c) {
    // Snow cover shuts off both rates and skips the balance; the ground under it may not be warmer
    // than freezing.
    if (s.snowdepth_m != nullptr && s.snowdepth_m[c] > 1e-16) {
      s.pot_et[c] = 0.0;
      s.pot_aet[c] = 0.0;
      if (s.Ts[c] > 273.15) s.Ts[c] = 273.15;
      continue;
    }
    if (cloud > 1.0) {
      std::fputs("WARNING: Cloud cover > 1.0 in evapo_trans.c - possible problem with hmet file ",
                 stdout);
    }
    const double cc = cloud > 1.0 ? 1.0 : cloud;
    const double h = penman ? s.veg[c] : 0.001;
    double albedo = s.alb[c];
    // Water standing at least as high as the plants (or 0.001 without Penman) hides the surface,
    // so the cell takes the water albedo.
    if (s.h != nullptr && s.h[c] >= h) albedo = 0.08;

    double rs = 0.0;
    double beam = 0.0;
    double cos_i = 0.0;
    if (k.sun_up) {
      const double sx = s.sox != nullptr ? s.sox[c] : 0.0;
      const double sy = s.soy != nullptr ? -s.soy[c] : 0.0;
      const double beta = std::atan(std::sqrt(sx * sx + sy * sy));
      // The downhill direction on the same circle as the sun's azimuth (sx falls to the
      // east, sy to the north), so east and west, north and south faces stay apart.
      const double aspect = std::atan2(-sx, -sy);
      // On a flat cell beta is 0 and this reduces to the sine of the sun's elevation.
      cos_i = std::cos(beta) * std::sin(k.elevation) +
              std::sin(beta) * std::cos(k.elevation) * std::cos(k.sun_azimuth - aspect);
      if (w.direct < 9999.0) {
        beam = w.direct * k.air_mass * cos_i;
      } else {
        beam = kWo * k.eccentricity * cos_i * std::exp(-kTurbidity * k.rayleigh * k.air_mass) *
               (1.0 - (1.0 - k.cloud_coefficient) * cc);
      }
      double tv = penman ? s.Kt[c] : 1.0;
      // A coefficient of about zero is reported but kept, which blocks the beam; only a negative
      // one is replaced by 1.0.
      if (tv < 1e-16) {
        c_printf("You have a vegetation transmission coefficient of 0.0 in cell %ld \n", c);
        if (tv < -1e-16) {
          c_printf(
              "Your vegetation transmission coefficient for cell %ld is less than zero, this is "
              "not allowed \n",
              c);
          std::fputs("VESKA will set the value to 1.0.  Check your evapotranspiration inputs ",
                     stdout);
          tv = 1.0;
        }
      }
      // A slope turned away from the sun has a negative beam, cut to 0 so that only diffuse light
      // remains. The squared cosine is the share of sky the slope sees: 1 when flat, 0.5 when
      // vertical.
      const double direct_part = beam < 0.0 ? 0.0 : tv * beam;
      const double half = std::cos(beta / 2.0);
      rs = (1.0 - albedo) * (direct_part + diffuse * half * half);
    }

    // Newton iteration on the energy balance for the ground temperature.
    const double start = s.Ts[c];
    double tg = start;
    double evap = 0.0, sensible = 0.0, net_long = 0.0;
    for (int64_t iteration = 1;; ++iteration) {
      const double es = Es(tg);
      const double qs = 0.622 * es / (p - 0.378 * es);
      // Air moister than the surface gives no evaporation; condensation is not counted.
      evap = qs > qa ? kCh * rho_a * u * (qs - qa) : 0.0;
      const double latent = lamda * evap;
      sensible = kCp * rho_a * kCh * u * (tg - ta);
      net_long = l_down - kSigma * std::pow(tg, 4.0);
      // All terms are in kW/m2, hence the division of the radiation by 1000. The ground heat flux
      // is taken as a third of the sensible heat.
      const double residual = latent + sensible + sensible / 3.0 - (net_long + rs) / 1000.0;
      if (s.fTs != nullptr) s.fTs[c] = (net_long + rs) / 1000.0 - latent - sensible;
      // Change of surface humidity with temperature, from the Clausius-Clapeyron relation. It
      // stays in the slope even when `evap` is 0, which alters the step length but not the
      // solution.
      const double dq = lamda / (tg * tg * kRv / 1000.0) * p / (p - 0.378 * es) * qs;
      const double slope = 4.0 * kSigma * tg * tg * tg / 1000.0 + kCp * rho_a * kCh * u +
                           kCh * rho_a * u * lamda * dq + rho_a * kCp * kCh * u / 3.0;
      const double next = tg - residual / slope;
      const double change = next - tg;
      tg = next;
      if (std::fabs(change) < 0.001) break;
      if (iteration >= 1000) {
        c_printf(
            "Ground temperature not converging in cell %ld, check your hydrometeorological "
            "inputs \n",
            c);
        c_printf(
            "P= %4.0lf KPa T= %4.0lf K rh= %4.3lf v= %4.2lf m/s cloud cover= %4.3lf direct= "
            "%6.0lf W/m^2 diffuse= %6.0lf W/m^2 \n",
            p, ta, rh, w.wind, cc, beam / (k.air_mass * cos_i), diffuse);
        // After 1000 passes a last change of up to 0.002 K is still accepted; a larger one puts
        // back the temperature the cell started with.
        if (std::fabs(change) > 0.002) tg = start;
        break;
      }
    }
    s.Ts[c] = tg;

    double pet = 0.0, aet = 0.0;
    if (penman) {
      const double vpd = Es(tg) - ea;
      const double delta = 4098.0 * Es(ta) / std::pow((ta - 273.15) + 237.3, 2.0);
      const double gamma = 1.6286173633440513 * p / lamda;
      const double available = (net_long + rs) / 1000.0 - sensible / 3.0;
      if (w.wind > 1e-4) {
        // The roughness logarithms divide by the height, so zero must not reach them. The floor is
        // written back to the state and lasts beyond this step.
        if (s.veg[c] < 0.001) s.veg[c] = 0.001;
        const double hv = s.veg[c];
        // Aerodynamic resistance, inversely proportional to wind: a height of 0.12 at 2 m/s gives
        // about 106 s/m.
        const double ra = std::log((2.0 + hv - 0.67 * hv) / (0.123 * hv)) *
                          std::log((2.0 + hv - 0.67 * hv) / (0.0123 * hv)) / (0.1681 * w.wind);
        if (ra < 0.0) c_printf("%ld %lf %lf\n", c, ra, w.wind);
        if (std::isnan(ra)) std::fputs("Ra is not a number in evapo-trans.c ", stdout);
        const double rc = canopy_resistance_ratio(w.hour) * s.Rs[c] * seasonal;
        const double top = available * delta + kCp * rho_a * vpd / ra;
        // The potential rate is the same expression with `rc` at 0, so canopy resistance is the
        // only difference between the two.
        aet = top / (delta + gamma * (1.0 + rc / ra)) / (kRho * lamda);
        pet = top / (kRho * lamda) / (delta + gamma);
      } else {
        // Without wind `ra` would be unbounded, so only the radiation term remains and both rates
        // are equal.
        pet = available * delta / (delta + gamma) / (kRho * lamda);
        aet = pet;
      }
      // From m/s to cm/s.
      pet *= 100.0;
      aet *= 100.0;
    } else {
      pet = 100.0 * evap / kRho;
      aet = pet;
    }
    if (s.area_reduction != 0 && s.area_redux != nullptr) aet *= s.area_redux[c];
    // NaN fails this comparison, so it reaches the message below and is stored as it is.
    if (pet < 0.0) pet = 0.0;
    if (std::isnan(pet)) {
      c_printf("A non-real number for PET has been detected for overland cell %ld \n", c);
    }
    if (std::isnan(aet)) {
      c_printf("A non-real number AET has been detected for overland cell %ld \n", c);
    }
    if (aet < 0.0) aet = 0.0;
    s.pot_et[c] = pet;
    s.pot_aet[c] = aet;
  }
  return w.temperature;
}
