/*
 * Turns gage weather into values for each active cell and hands them to the radiation balance.
 * Assign_Elevation_Bands_to_Cells fixes the level elevations and each cell's band;
 * Determine_Variable_HMET_for_Entire_Basin then rebuilds the gage profiles on those levels at each
 * call and interpolates between the two levels around a cell. The placement must therefore come
 * first and use the same gage level index. With a single lapse rate the bands are bypassed and the
 * record's own values are spread instead. Snow albedo, temperature sums and hour counters live in
 * the model state and carry over from call to call.
 */
#include "basin_distribution.h"

#include <cmath>
#include <cstdio>

#include "model_state.h"
#include "sun_geometry.h"
#include "terrain_shading.h"

namespace {

constexpr double kPiPrime = 22.0 / 7.0;
constexpr const char* kBandMessage = "\nError in Assigning Elevation Bands!!!!";

// Only prints: the callers go on afterwards, with a clamped band, an extrapolated value or the
// cell's earlier band number.
void band_message() { std::fputs(kBandMessage, stdout); }

}  // namespace

int64_t gage_level_index(double level) {
  // The 0.001 lifts a level just under a whole number over it: 2.9995 gives 3, while 2.9985 still
  // gives 2.
  const double index = std::trunc(level + 0.001);
  // The magnitude test comes before the cast because converting a NaN, an infinity or a huge real
  // to int64_t is undefined. The -1 fails the kg range checks of both users of the index.
  return std::isfinite(index) && std::fabs(index) < 1e15 ? static_cast<int64_t>(index) : -1;
}

bool Assign_Elevation_Bands_to_Cells(int64_t cells, const double* elev, double band_height,
                                     double zmin, double gage_elevation, int64_t kg, int64_t nbands,
                                     long* LR_Num, double** band_table) {
  if (kg < 0 || kg > nbands) return false;
  double** el = band_table;
  // The levels are anchored at the gage, not at zmin, and built outwards from it in both
  // directions. With kg = 2, a gage at 1030 m and 100 m bands, levels 0 to 3 lie at 830, 930, 1030
  // and 1130 m.
  el[kg][kBandEl] = gage_elevation;
  for (int64_t b = kg + 1; b <= nbands; ++b) el[b][kBandEl] = el[b - 1][kBandEl] + band_height;
  for (int64_t b = kg - 1; b >= 0; --b) el[b][kBandEl] = el[b + 1][kBandEl] - band_height;
  // A band between levels lo and hi, where both levels exist.
  const auto between = [&](int64_t lo, int64_t hi, double z) {
    return lo >= 0 && hi <= nbands && el[lo][kBandEl] <= z && z <= el[hi][kBandEl];
  };
  for (int64_t c = 1; c <= cells; ++c) {
    const double z = elev[c];
    // The level counted from zmin is only a first guess, since the gage-anchored levels are
    // shifted against it by up to a band. With the levels above and zmin = 1000 m, a cell at 1080
    // m gets k = 2, but lies between levels 2 and 3, so the second test stores 3.
    const double level = std::trunc((z - zmin) / band_height);
    const int64_t k =
        std::isfinite(level) && std::fabs(level) < 1e15 ? static_cast<int64_t>(level) + 2 : -1;
    // LR_Num holds the index of the band's upper level, which the interpolation reads together
    // with the level below it. Both ends are inclusive and the first match wins, so a cell exactly
    // on level k goes to the band beneath it.
    if (between(k - 1, k, z)) {
      LR_Num[c] = k;
    } else if (between(k, k + 1, z)) {
      LR_Num[c] = k + 1;
    } else if (between(k - 2, k - 1, z)) {
      LR_Num[c] = k - 1;
    } else {
      // No band fits: LR_Num[c] keeps the value it had before the call.
      band_message();
    }
    if (LR_Num[c] < 0 || LR_Num[c] > nbands || k < 0 || k > nbands) band_message();
  }
  return true;
}

double Calculate_Lapse_Rate(double gage_pressure, double theta, double vapour_ratio,
                            double level_temperature, double previous_rate, double* row) {
  constexpr double g = 9.81, cp = 1005.0, rd = 287.04;
  constexpr double dry = g / cp;
  const double t = level_temperature;
  const double tk = t + 273.15;
  // Pressure follows from the ratio of the level's temperature to the gage's, with previous_rate
  // as the lapse rate between them, so that rate must not be zero. At the gage level the ratio is
  // 1 and the pressure stays the gage's whatever the rate.
  const double p = gage_pressure * std::pow(tk / theta, g / (previous_rate * rd));
  const double es = 6.112 * std::exp(17.67 * t / (t + 243.5));
  // The ratio of vapour pressure to air pressure is held constant with height, so e falls with p
  // and can exceed es at cold levels.
  const double e = vapour_ratio * p;
  const double latent = (2.501 - 0.00236 * t) * 1e6;
  const double slope = 4105.29 * es / ((t + 237.3) * (t + 237.3));
  const double d = p - 0.378 * es;
  const double saturated = (dry + (0.622 * es / (d * d)) * (latent / cp) * p * g / (rd * tk)) /
                           (1.0 + (latent / cp) * slope * (0.622 / d + 0.235116 * es / (d * d)));
  row[kBandP] = p;
  row[kBandE] = e;
  row[kBandEs] = es;
  // Unsaturated air takes the dry rate, 9.81 / 1005 or about 0.0098 K per metre; once e reaches es
  // the smaller saturated rate applies, because condensation releases heat.
  row[kBandLR] = es > e ? dry : saturated;
  return row[kBandLR];
}

void Distribute_Lapse_Rates(double band_height, double gage_elevation, int64_t kg, int64_t nbands,
                            double gage_temperature, double gage_pressure, double gage_humidity,
                            double** table) {
  if (kg < 0 || kg > nbands) return;
  const double es_g = 6.112 * std::exp(17.67 * gage_temperature / (gage_temperature + 243.5));
  const double e_g = gage_humidity * es_g;
  const double theta = gage_temperature + 273.15;
  const double r = e_g / gage_pressure;
  // The rate 1.0 is just a non-zero filler, as it has no effect at the gage level.
  const auto gage_level = [&] {
    table[kg][kBandEl] = gage_elevation;
    table[kg][kBandT] = gage_temperature;
    return Calculate_Lapse_Rate(gage_pressure, theta, r, gage_temperature, 1.0, table[kg]);
  };
  // The elevations are not written here except at kg; a mismatch with those set at placement is
  // printed and the calculation continues.
  const auto check = [&](int64_t b, double expected) {
    if (std::fabs(table[b][kBandEl] - expected) > 1e-6) {
      std::fputs("\nError in Elevation Bands for Lapse Rates", stdout);
    }
  };
  double rate = gage_level();
  for (int64_t b = kg + 1; b <= nbands; ++b) {
    check(b, gage_elevation + static_cast<double>(b - kg) * band_height);
    // Each level uses the rate of its neighbour nearer the gage, so the loop must run outwards.
    // From 10 degrees at the gage, a dry rate and 100 m bands give about 9.02 one level up and
    // 10.98 one level down.
    table[b][kBandT] = table[b - 1][kBandT] - band_height * rate;
    rate = Calculate_Lapse_Rate(gage_pressure, theta, r, table[b][kBandT], rate, table[b]);
  }
  // The upward pass leaves the top level's rate in `rate`; the gage level is evaluated again so
  // that the downward pass starts from its own.
  rate = gage_level();
  for (int64_t b = kg - 1; b >= 0; --b) {
    check(b, gage_elevation - static_cast<double>(kg - b) * band_height);
    table[b][kBandT] = table[b + 1][kBandT] + band_height * rate;
    rate = Calculate_Lapse_Rate(gage_pressure, theta, r, table[b][kBandT], rate, table[b]);
  }
}

cell_weather Interpolate_Gage_Data_Based_on_Bands(double zl, double zu, double z,
                                                  double*** band_tables, double** gages,
                                                  int64_t gage_count, int64_t b,
                                                  const double* distances, double cell_size) {
  if (zl > z || z > zu) band_message();
  cell_weather sum;
  double weights = 0.0;
  for (int64_t g = 1; g <= gage_count; ++g) {
    double** t = band_tables[g];
    // Linear in elevation, with the same zl, zu and b for every gage's table; zu must differ from
    // zl. For zl = 900, zu = 1000 and z = 925, a quarter of the step is added to the lower level's
    // value.
    const auto at = [&](int column) {
      return t[b - 1][column] + (z - zl) * (t[b][column] - t[b - 1][column]) / (zu - zl);
    };
    cell_weather v;
    v.temperature = at(kBandT);
    v.pressure = at(kBandP);
    v.vapour = at(kBandE);
    v.saturation = at(kBandEs);
    v.humidity = v.vapour / v.saturation;
    if (v.humidity > 1.0) v.humidity = 1.0;
    v.cloud_cover = gages[g][kGageC];
    v.wind = gages[g][kGageW];
    // A gage closer than one cell size supplies the cell alone, and whatever earlier gages added
    // to the sum is dropped. This also keeps a zero distance out of the division below.
    if (cell_size > distances[g]) return v;
    // Inverse square of the distance in kilometres: a gage at 1 km weighs 1, one at 2 km weighs
    // 0.25.
    const double w = gage_count == 1 ? 1.0 : 1.0 / std::pow(distances[g] / 1000.0, 2.0);
    sum.temperature += w * v.temperature;
    sum.humidity += w * v.humidity;
    sum.pressure += w * v.pressure;
    sum.cloud_cover += w * v.cloud_cover;
    sum.wind += w * v.wind;
    sum.vapour += w * v.vapour;
    sum.saturation += w * v.saturation;
    weights += w;
  }
  if (weights <= 0.0) return sum;
  sum.temperature /= weights;
  sum.humidity /= weights;
  sum.pressure /= weights;
  sum.cloud_cover /= weights;
  sum.wind /= weights;
  sum.vapour /= weights;
  sum.saturation /= weights;
  return sum;
}

// Daily step for one cell, called at hour 0 before the new hour's temperature is added, so the
// mean covers the hours since the last such call. Without counted hours the current temperature
// stands in for the mean.
void Calculate_Snow_Albedo_Values(int64_t c, const double* alb, double* albedo_w_snow,
                                  const long* Hours_Since_Snow, const double* snowdepth,
                                  long* melt_occurred, int64_t hour_count,
                                  const double* temper_gridded, double* temper_gridded_sum) {
  const double mean =
      hour_count != 0 ? temper_gridded_sum[c] / static_cast<double>(hour_count) : temper_gridded[c];
  if (snowdepth[c] >= 1e-16) {
    if (melt_occurred[c] > 0) {
      albedo_w_snow[c] = 0.83 - static_cast<double>(Hours_Since_Snow[c]) * 0.011 / 24.0;
      melt_occurred[c] = 0;
    } else {
      // From 0.80, a mean above zero gives 0.63 and a colder one 0.787; the limits below then keep
      // the result within 0.38 to 0.83.
      albedo_w_snow[c] -= mean > 0.0 ? 0.17 : 0.013;
    }
    if (albedo_w_snow[c] > 0.83) albedo_w_snow[c] = 0.83;
    if (albedo_w_snow[c] < 0.38) albedo_w_snow[c] = 0.38;
  } else {
    albedo_w_snow[c] = alb[c];
  }
  temper_gridded_sum[c] = 0.0;
}

double Calculate_LAI(int64_t month, double lai_max, double lai_min) {
  switch (month) {
    case 1:
    case 2:
    case 3:
    case 11:
    case 12:
      return lai_min;
    case 4:
    case 10:
      return 0.5 * lai_min + 0.5 * lai_max;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      return lai_max;
    default:
      return 0.0;
  }
}

double Calculate_Specific_Humidity(double temperature, double pressure, double humidity) {
  const double e =
      humidity / 100.0 * 0.6108 * std::exp(17.27 * temperature / (237.3 + temperature));
  // The factor 0.1 turns millibar into kPa, the unit of e. At 20 degrees, 1000 millibar and 50
  // percent, e is about 1.17 kPa and the result about 0.0073.
  return 0.622 * e / (0.1 * pressure);
}

namespace {

double canopy_transmission(const main_var_struct& s, int64_t c, double lai) {
  if (s.et_calc_penman == 0 || s.veg == nullptr || s.Kt == nullptr) return 1.0;
  // Snow as deep as the vegetation buries the canopy, so nothing is held back.
  if (s.snowdepth_m[c] >= s.veg[c] - 1e-16) return 1.0;
  const double lo = s.LAI_Min[c], hi = s.LAI_Max[c];
  // Only a leaf area strictly between the limits is interpolated, as in April and October, where
  // the result is the mean of Kt and veg_trans_min. Equal limits never get here, which avoids a
  // division by zero.
  if (lai > -0.0001 && std::fabs(lai - hi) > 0.0001 && std::fabs(lai - lo) > 0.0001) {
    return (1.0 - (lai - lo) / (hi - lo)) * (s.Kt[c] - s.veg_trans_min) + s.veg_trans_min;
  }
  return s.Kt[c];
}

}  // namespace

void Determine_Variable_HMET_for_Entire_Basin(main_var_struct& s, const basin_record& r) {
  const double phi = s.basin_latitude * kPiPrime / 180.0;
  const bool single_rate = s.yes_dalr_flag != 0 || s.hmet_orog_gages != 0;
  const int64_t nbands = s.hmet_band_count;
  const double delta_z = s.hmet_band_width;
  double** gages = s.Gage_XYZ_Lev_P_rh_c_w_t_qh;
  if (!single_rate) {
    for (int64_t g = 1; g <= s.hmet_station_count; ++g) {
      const int64_t kg = gage_level_index(gages[g][kGageLev]);
      Distribute_Lapse_Rates(delta_z, gages[g][kGageZ], kg, nbands, gages[g][kGageT],
                             gages[g][kGageP], gages[g][kGageRH] / 100.0, s.El_T_P_e_es_LR[g]);
    }
  }
  const shading_grid grid{s.mask, s.elev, s.grid_rows, s.grid_cols, s.cell_count, s.grid_size};
  // The shading raster is reused between these days, so it must stay in the state from one call to
  // the next.
  if (r.hour == 0 && (r.day == 1 || r.day == 8 || r.day == 15 || r.day == 22 || r.day == 29)) {
    Calculate_HOURLY_Shaded_Raster(s.shaded_hours, grid, s.basin_latitude, r.declination);
  }
  const cell_radiation out{s.R_short, s.R_long, s.inc_solar_rad, s.eff_temp_gridded};
  const sun_position sun{.day_of_year = r.day_of_year, .hour = r.hour, .zenith = r.zenith};
  const int64_t n = s.cell_count;
  double** levels = s.El_T_P_e_es_LR != nullptr ? s.El_T_P_e_es_LR[1] : nullptr;
  for (int64_t c = 1; c <= n; ++c) {
    const double lai =
        s.LAI_Max[c] > 1e-16 ? Calculate_LAI(r.month, s.LAI_Max[c], s.LAI_Min[c]) : 0.0;
    double vapour = 0.0;
    if (single_rate) {
      // A positive rate cools cells above the first gage: at 0.0065 per metre, a cell 500 m higher
      // is 3.25 degrees colder than the record.
      const double t = (gages[1][kGageZ] - s.elev[c]) * s.orographic_lapse_rate + r.temperature;
      s.temper_gridded[c] = t;
      s.pres_gridded[c] = r.pressure;
      const double es = 6.108 * std::exp(17.27 * t / (237.3 + t));
      double humidity = r.humidity / 100.0;
      if (humidity > 1.0) humidity = 1.0;
      s.rh_gridded[c] = humidity;
      vapour = es * humidity;
      s.cloud_cover_gridded[c] = r.cloud_cover;
      s.vel_gridded[c] = r.wind;
    } else {
      int64_t b = s.LR_Num[c];
      if (b < 1 || b > nbands - 1) band_message();
      // Outside the table the nearest pair of levels extrapolates.
      if (b < 1) b = 1;
      if (b > nbands) b = nbands;
      const cell_weather w = Interpolate_Gage_Data_Based_on_Bands(
          levels[b - 1][kBandEl], levels[b][kBandEl], s.elev[c], s.El_T_P_e_es_LR, gages,
          s.hmet_station_count, b, s.Dist_Cell2Gage[c], s.grid_size);
      s.temper_gridded[c] = w.temperature;
      s.rh_gridded[c] = w.humidity;
      s.pres_gridded[c] = w.pressure;
      s.cloud_cover_gridded[c] = w.cloud_cover;
      s.vel_gridded[c] = w.wind;
      vapour = w.vapour;
    }
    // Both branches leave humidity as a fraction of at most 1; the state's array holds percent.
    s.rh_gridded[c] *= 100.0;
    const double tau = canopy_transmission(s, c, lai);
    Calculate_Aspect_Angle_To_Each_Cell_Duffie(c, s.Cell_Aspect_Eff_Rad_Percent, s.sox2[c],
                                               s.soy2[c], r.declination, r.hour_angle, phi);
    if (r.hour == 0) {
      Calculate_Snow_Albedo_Values(c, s.alb, s.albedo_w_snow, s.Hours_Since_Snow, s.snowdepth,
                                   s.melt_occurred, s.albedo_hour_count, s.temper_gridded,
                                   s.temper_gridded_sum);
      // The counter is shared by all cells, so it is reset, and below advanced, only at the last
      // one; doing so earlier would give later cells a different divisor.
      if (c == n) s.albedo_hour_count = 0;
    }
    if (c == n) ++s.albedo_hour_count;
    s.temper_gridded_sum[c] += s.temper_gridded[c];
    // Runs after the daily ageing so that fresh snow overrides it. The flag is consumed here, and
    // without it the age grows by one per call.
    if (s.Snow_Accumulated_Hr[c] == 1) {
      s.albedo_w_snow[c] = 0.83;
      s.Hours_Since_Snow[c] = 0;
      s.Snow_Accumulated_Hr[c] = 0;
    } else {
      ++s.Hours_Since_Snow[c];
    }
    cell_radiation_inputs in;
    in.air_temperature = s.temper_gridded[c];
    in.cloud_cover = s.cloud_cover_gridded[c];
    in.snowdepth = s.snowdepth[c];
    in.tau = tau;
    in.albedo_w_snow = s.albedo_w_snow[c];
    in.shaded = s.shaded_hours[c];
    in.incidence = s.Cell_Aspect_Eff_Rad_Percent;
    in.vapour_pressure = vapour;
    in.lai = lai;
    in.elevation = s.elev[c];
    Calculate_Radiation_Using_VESKA_Methods(c, in, sun, out);
  }
}
