/*
 * Carries weather between the model state and the reader: the state's dates, facts and grid
 * pointers go into local structs, one read_hmet call is made, and its results are copied back. How
 * much is copied depends on the call number, on the end of the data and on the format. If the
 * reader throws, none of the copying back takes place.
 */
#include "hmet_gridded.h"
#include "hmet_reader.h"
#include "model_state.h"

int64_t read_hmet_into_state(main_var_struct& s, hmet_io& hmet, int64_t call_number,
                             int32_t* days_in_month, err_struct& err) {
  // Starts from the state's present date, so a date field the reader leaves alone is not turned
  // into 0 on the way back.
  hmet_values v;
  v.year = s.hmet_year;
  v.month = s.hmet_month;
  v.day = s.hmet_day;
  v.hour = s.hmet_hour;
  hmet_file_facts facts;
  facts.end_year = s.hmet_end_year;
  facts.end_month = s.hmet_end_month;
  facts.end_day = s.hmet_end_day;
  facts.end_hour = s.hmet_end_hour;
  facts.record_count = s.hmet_file_records;
  // Carried in so that new repairs add to the run's count instead of starting again from 0.
  facts.missing_count = s.hmet_missing_count;
  const hmet_formats formats{s.hmet_okb, s.hmet_samson, s.hmet_surfaways, s.hmet_ascii};
  hmet_model_grid grid;
  grid.west = s.map_west;
  grid.north = s.map_north;
  grid.cell = s.grid_size;
  grid.rows = static_cast<long>(s.grid_rows);
  grid.cols = static_cast<long>(s.grid_cols);
  grid.cells = static_cast<long>(s.cell_count);
  // Only pointers are handed over from here on; the per-cell arrays stay the state's own and are
  // written in place.
  grid.mask = s.mask;
  grid.direct = s.direct_gridded;
  grid.diffuse = s.diffuse_gridded;
  grid.cloud = s.cloud_cover_gridded;
  grid.temper = s.temper_gridded;
  grid.rh = s.rh_gridded;
  grid.pres = s.pres_gridded;
  grid.vel = s.vel_gridded;
  const int64_t result =
      hmet.read_hmet(s.hmet_fp, s.hmet_file, call_number, formats, s.super_quiet != 0,
                     s.calibration_quiet == 1, v, facts, days_in_month, err, &grid);
  // Stored ahead of the end-of-data return, so the count is kept on that path too.
  s.hmet_missing_count = facts.missing_count;
  if (call_number == 1) {
    s.hmet_end_year = facts.end_year;
    s.hmet_end_month = facts.end_month;
    s.hmet_end_day = facts.end_day;
    s.hmet_end_hour = facts.end_hour;
    s.hmet_file_records = facts.record_count;
    if (s.hmet_samson != 0) {
      s.hmet_station_latitude = facts.station_latitude;
      s.hmet_station_longitude = facts.station_longitude;
      s.hmet_station_text = facts.station_name;
    }
  }
  // At the end of the data the state keeps the last record's date and values.
  if (result == -1) return result;
  s.hmet_year = v.year;
  s.hmet_month = v.month;
  s.hmet_day = v.day;
  s.hmet_hour = v.hour;
  // The scan delivers a date but no weather; copying on would overwrite the state's weather with
  // the zeros of v.
  if (call_number == 1) return result;
  // The gridded format delivers its values per cell; of the gage values only the temperature.
  if (s.hmet_ascii != 0) {
    s.hmet_temperature = v.temperature;
    return result;
  }
  s.hmet_direct_rad = v.direct_rad;
  s.hmet_diffuse_rad = v.diffuse_rad;
  s.hmet_cloud_cover = v.cloud_cover;
  s.hmet_temperature = v.temperature;
  s.hmet_rel_humidity = v.rel_humidity;
  s.hmet_pressure = v.pressure;
  s.hmet_wind_speed = v.wind_speed;
  return result;
}
