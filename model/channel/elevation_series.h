#pragma once

#include <cstdint>

#include "elevation_series_lookup.h"

struct err_struct;
class gFILE;
class timeseries;
class replace_io;
struct ts_struct;

// One elevation-keyed series: values[k] at elevations[k], k = 0 .. count - 1, ascending.
struct elv_struct {
  static constexpr int kNameSize = 150;  // 149 characters and the terminator

  double* elevations = nullptr;
  double* values = nullptr;
  elv_struct* next = nullptr;
  char name[kNameSize] = {};
  long count = 0;
};

// A pump: a channel pump from a PUMPTO card (kind 0) or an overland pump (kind 1).
struct pump_struct {
  long kind = 0;
  long row = 0;
  long col = 0;
  long cell = 0;
  pump_struct* next = nullptr;
  long dest_link = 0;
  long dest_node = 0;
  long flow_type = 0;                 // 0 ELEV, 1 TS
  ts_struct* time_series = nullptr;   // not owned
  elv_struct* elev_series = nullptr;  // not owned
};

// The run's store of elevation-keyed series (rating and rule curves) and pumps.
class elevseries : public elevation_series_store {
 public:
  elevseries(err_struct* err, timeseries* time_series, replace_io* replace);
  ~elevseries() override;
  elevseries(const elevseries&) = delete;
  elevseries& operator=(const elevseries&) = delete;

  err_struct* error_record() const { return err_; }
  timeseries* time_series() const { return time_series_; }
  replace_io* replacement_layer() const { return replace_; }

  // Appends every series of the file; a missing file is reported and adds nothing.
  void elReadESFile(const char* name) override;
  // Reads the next block of the open file: 1 when a series was appended, 0 at the end.
  long elReadESFromFile(gFILE& file);
  // 3 for an END_ES line, 0 for a VESKA_ES line, 4 otherwise.
  static int elReadCard(const char* line);

  elv_struct* elPointerFromName(const char* name) override;

  // Linear lookup; the step lookup returns the value of the interval's lower end. Errors put
  // their text in the error record and throw the integer 400.
  double elValFromElev(double z, const elv_struct* series) const;
  double elValFromElev_rating(double z, const elv_struct* series) const {
    return elValFromElev(z, series);
  }
  double elValFromElev_rule(double z, const elv_struct* series) const;

  // Builds a channel pump from the rest of a PUMPTO line and puts it at the head of the
  // channel pump list.
  pump_struct* pmAddPump(char* rest, long link, long ltype);
  // Reads the overland pump file: a count, then that many pump lines; each pump's cell comes
  // from the mask (rows x cols). -1 after storing 83 when the file does not open, else 0.
  long pmReadOVPumpFile(const char* name, long** mask, long rows, long cols);
  // Builds an overland pump from one line "row col ELEV|TS series" at the head of the list;
  // null, adding nothing, for a cell outside the watershed or another flow type word.
  pump_struct* pmAddOVPump(char* line, long** mask, long rows, long cols);
  pump_struct* overland_pumps() const { return overland_pumps_; }
  // Drains each overland pump's cell by its rate over dt seconds (cell size w).
  void pmOverlandPumping(double* h, double dt, double t, double w) const;

  void pmDestroyTheList();
  void elDestroyTheList();

  elv_struct* first_series() const { return series_; }
  pump_struct* channel_pumps() const { return channel_pumps_; }

 private:
  // Points a pump at the elevation series or the time series of that name.
  void bind_pump_series(pump_struct* pump, bool by_elevation, const char* name);
  double lookup(double z, const elv_struct* series, bool interpolate) const;
  [[noreturn]] void fail(const char* text) const;

  elv_struct* series_ = nullptr;
  pump_struct* channel_pumps_ = nullptr;
  pump_struct* overland_pumps_ = nullptr;
  err_struct* err_;
  timeseries* time_series_;
  replace_io* replace_;
};
