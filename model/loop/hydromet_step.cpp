// The hourly hydrometeorology step of long-term runs: the next weather record, spread over the
// cells with the sun's position, the terrain shading and each cell's radiation.

#include <cstdio>

#include "basin_distribution.h"
#include "dates.h"
#include "err_struct.h"
#include "frost_index.h"
#include "hmet_reader.h"
#include "loop_steps.h"
#include "model_state.h"
#include "simulation_clock.h"
#include "sun_geometry.h"
#include "terrain_shading.h"

namespace {

constexpr double kLapseCeiling = 0.00981;  // C per m, the dry adiabatic rate

// No line is taken from the second gage while the record count is still 1, nor for runs with
// hmet_ascii set to 1. Both callers ask here, so catch-up and the normal step consume that file by
// the same rule.
bool orographic_line_due(const main_var_struct& s) {
  return s.hmet_orog_gages == 1 && s.hmet_record_count != 1 && s.hmet_ascii != 1;
}

// The second gage's line for this record gives the lapse rate between the two gages.
void read_orographic_line(main_var_struct& s, err_struct& err) {
  // The date fields are parsed only to move the file on to the temperature. They are not compared
  // with the station record, so the two files have to stay in step record for record.
  long year = 0, month = 0, day = 0, hour = 0;
  double temperature = 0.0;
  FILE* file = s.hmet_orog_gages_fp;
  if (file == nullptr ||
      std::fscanf(file, "%ld%ld%ld%ld%lf", &year, &month, &day, &hour, &temperature) != 5) {
    err.message << "Error: Premature end of file found for orog met data, file ["
                << s.hmet_orog_gages_file << "].\n";
    throw 400;
  }
  // With gage 1 at 1000 m and 10 C and gage 2 at 1500 m and 6 C, the rate is (6 - 10) / (1000 -
  // 1500) = 0.008 C per m, positive when it gets colder with height. At 4 C the quotient 0.012 is
  // cut to 0.00981, and at 12 C the negative rate of an inversion becomes 0.
  double rate = (temperature - s.hmet_temperature) / (s.orog_gage_elev_1 - s.orog_gage_elev_2);
  if (rate > kLapseCeiling) rate = kLapseCeiling;
  if (rate < 1e-16) rate = 0.0;
  s.orographic_lapse_rate = rate;
}

// Skips the records before a given start date, so that the step's read delivers the record
// of the start.
void catch_up(main_var_struct& s, err_struct& err, hmet_io& hmet, int32_t* days_in_month) {
  // Counted before the loop, so take_record does not come here a second time even if the data end
  // while records are being skipped.
  ++s.hmet_catch_up_done;
  // The first test uses the date already held in the state, without the interval that is added
  // after each read.
  double next_record = greg_2_jul(s.hmet_year, s.hmet_month, s.hmet_day, s.hmet_hour, 0, 0.0);
  while (s.current_time - next_record > kUpdateTolerance) {
    s.hmet_read_status = read_hmet_into_state(s, hmet, s.hmet_record_count, days_in_month, err);
    if (s.hmet_read_status == -1) return;
    if (orographic_line_due(s)) read_orographic_line(s, err);
    // This is the due date of the record after the one just read. For hourly data and a start at
    // 05:00, the loop stops after reading 04:00, because the next record is then due at the start,
    // and the read in take_record delivers 05:00.
    next_record = greg_2_jul(s.hmet_year, s.hmet_month, s.hmet_day, s.hmet_hour, 0, 0.0) +
                  s.hmet_interval_days;
  }
}

void station_to_cells(main_var_struct& s) {
  // Cells count from 1 to cell_count. Each gets the plain station value here, before the basin
  // distribution runs for the same record.
  for (int64_t c = 1; c <= s.cell_count; ++c) {
    s.direct_gridded[c] = s.hmet_direct_rad;
    s.diffuse_gridded[c] = s.hmet_diffuse_rad;
    s.cloud_cover_gridded[c] = s.hmet_cloud_cover;
    s.temper_gridded[c] = s.hmet_temperature;
    s.rh_gridded[c] = s.hmet_rel_humidity;
    s.pres_gridded[c] = s.hmet_pressure;
    s.vel_gridded[c] = s.hmet_wind_speed;
  }
}

void gage_row_and_sun(main_var_struct& s) {
  double* gage = s.Gage_XYZ_Lev_P_rh_c_w_t_qh[1];
  gage[kGageP] = s.hmet_pressure;
  gage[kGageRH] = s.hmet_rel_humidity;
  gage[kGageC] = s.hmet_cloud_cover;
  gage[kGageW] = s.hmet_wind_speed;
  gage[kGageT] = s.hmet_temperature;
  // Specific humidity is derived from the temperature, pressure and relative humidity of this same
  // record.
  gage[kGageQh] =
      Calculate_Specific_Humidity(s.hmet_temperature, s.hmet_pressure, s.hmet_rel_humidity);
  // The order matters: the day of year gives the declination, and the elevation, azimuth and
  // zenith below need both the declination and the hour angle of this record.
  s.hmet_day_of_year = Julian_Day(s.hmet_year, s.hmet_month, s.hmet_day);
  s.solar_declination = Solar_Declination_Angle(s.hmet_day_of_year);
  s.hour_angle = Hour_Angle(static_cast<double>(s.hmet_hour));
  s.solar_elevation = Solar_Elevation_Angle(s.hour_angle, s.solar_declination, s.basin_latitude);
  s.solar_azimuth = Sun_Azimuth_Angle(s.basin_latitude, s.hour_angle, s.solar_declination);
  s.solar_zenith = Sun_Zenith_Angle(s.basin_latitude, s.hour_angle, s.solar_declination);
}

shading_grid grid_of(const main_var_struct& s) {
  return {s.mask, s.elev, s.grid_rows, s.grid_cols, s.cell_count, s.grid_size};
}

// Evaluated at hour 12 with the mean basin elevation, which clear_sky_values has to set before the
// first call.
double noon_clear_sky(main_var_struct& s, int64_t month, int64_t day) {
  return Calculate_SW_Contribution(s.cell_count, month, day, 12, s.basin_latitude,
                                   s.Cell_Aspect_Eff_Rad_Percent, s.mean_basin_elevation);
}

void clear_sky_values(main_var_struct& s) {
  // The mean elevation and the yearly maximum are worked out only while the record count is 2 or
  // less. Later records keep them and refresh just the day's value, at hour 0.
  if (s.hmet_record_count <= 2) {
    double sum = 0.0;
    for (int64_t c = 1; c <= s.cell_count; ++c) sum += s.elev[c];
    s.mean_basin_elevation = s.cell_count > 0 ? sum / static_cast<double>(s.cell_count) : 0.0;
    // Index 0 is a filler so that months count from 1. February has 29 days, so the search for the
    // maximum covers 366 days.
    static constexpr int64_t kLeapYearDays[13] = {0,  31, 29, 31, 30, 31, 30,
                                                  31, 31, 30, 31, 30, 31};
    s.max_clear_sky_sw = 0.0;
    for (int64_t month = 1; month <= 12; ++month) {
      for (int64_t day = 1; day <= kLeapYearDays[month]; ++day) {
        const double value = noon_clear_sky(s, month, day);
        if (value > s.max_clear_sky_sw) s.max_clear_sky_sw = value;
      }
    }
    s.clear_sky_sw = noon_clear_sky(s, s.hmet_month, s.hmet_day);
  } else if (s.hmet_hour == 0) {
    s.clear_sky_sw = noon_clear_sky(s, s.hmet_month, s.hmet_day);
  }
}

// One weather record taken at its due date; false once the data have ended.
bool take_record(main_var_struct& s, err_struct& err, hmet_io& hmet, int32_t* days_in_month) {
  // Catch-up runs before the end-of-data test, so data that end before the start date are noticed
  // in this same call.
  if (s.start_date_given == 1 && s.hmet_catch_up_done == 0) {
    catch_up(s, err, hmet, days_in_month);
  }
  if (s.hmet_read_status == -1) {
    // If the last event is still running when the data end, run_flag is left alone and only the
    // weather and evapotranspiration times are set to -10. In the other cases run_flag is cleared.
    if (s.event_in_progress != 0 && s.event_number == s.event_count) {
      s.hmet_next_time = -10.0;
      s.et_next_time = -10.0;
      return false;
    }
    s.run_flag = 0;
    std::puts("End of meteorology data reached.  VESKA terminated");
    return false;
  }
  // A status of -1 from this read does not stop the current record from being processed; the test
  // above acts on it at the next call.
  s.hmet_read_status = read_hmet_into_state(s, hmet, s.hmet_record_count, days_in_month, err);
  const bool gridded = s.hmet_ascii == 1;
  if (!gridded) station_to_cells(s);
  gage_row_and_sun(s);
  // One-time setup at record count 2. It follows gage_row_and_sun because the shading raster needs
  // the solar declination. A cell with any snow starts with albedo 0.83, a bare one with its own
  // alb value.
  if (s.hmet_record_count == 2 && !gridded) {
    for (int64_t c = 1; c <= s.cell_count; ++c) {
      s.albedo_w_snow[c] = s.snowdepth[c] > 1e-16 ? 0.83 : s.alb[c];
    }
    s.albedo_hour_count = 0;
    Calculate_HOURLY_Shaded_Raster(s.shaded_hours, grid_of(s), s.basin_latitude,
                                   s.solar_declination);
  }
  // Once the data have ended the second gage has no line for the repeated record.
  if (orographic_line_due(s) && s.hmet_read_status != -1) read_orographic_line(s, err);
  if (!gridded) {
    // Filled only after the sun angles and the lapse rate have been updated, so the distribution
    // sees values of one and the same record.
    basin_record r;
    r.month = s.hmet_month;
    r.day = s.hmet_day;
    r.hour = s.hmet_hour;
    r.day_of_year = s.hmet_day_of_year;
    r.zenith = s.solar_zenith;
    r.hour_angle = s.hour_angle;
    r.declination = s.solar_declination;
    r.temperature = s.hmet_temperature;
    r.pressure = s.hmet_pressure;
    r.humidity = s.hmet_rel_humidity;
    r.cloud_cover = s.hmet_cloud_cover;
    r.wind = s.hmet_wind_speed;
    Determine_Variable_HMET_for_Entire_Basin(s, r);
  }
  if (s.nwsrfs_snow_w_rad == 1) clear_sky_values(s);
  advance_record_schedule(s.hmet_last_time, s.hmet_next_time, s.current_time, kUpdateTolerance,
                          s.hmet_interval_days);
  // Raised last: the orographic, albedo and clear-sky tests above all have to see the same count
  // for this record.
  ++s.hmet_record_count;
  return true;
}

}  // namespace

// Takes records until the next one lies beyond the current time, so a three-hour step over hourly
// data handles three. It stops at once when take_record reports the end of the data, without a
// frost index update for that pass.
void mainloop_Read_HMET(main_var_struct& s, err_struct& err, hmet_io& hmet,
                        int32_t* days_in_month) {
  if (s.long_term == 0) return;
  while (record_reached(s.hmet_next_time, s.current_time, kUpdateTolerance)) {
    if (!take_record(s, err, hmet, days_in_month)) return;
    // The index builds by the hour: each record the step passed adds its own hour, with its
    // own temperatures, also when one step spans several records.
    if (s.cfgi != 0 && s.snow_calibrate != 1) frost_index(s, err);
  }
}
