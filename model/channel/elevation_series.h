#pragma once

struct err_struct;
class timeseries;
class replace_io;

// The run's store of elevation-keyed series (rating and rule curves) and pumps.
//
// Not built yet: the store keeps the run's record, time-series store and replacement layer
// and holds no series; the readers and lookups come with the channel hydraulics.
class elevseries {
 public:
  elevseries(err_struct* err, timeseries* time_series, replace_io* replace);
  elevseries(const elevseries&) = delete;
  elevseries& operator=(const elevseries&) = delete;

  err_struct* error_record() const { return err_; }
  timeseries* time_series() const { return time_series_; }
  replace_io* replacement_layer() const { return replace_; }

 private:
  err_struct* err_;
  timeseries* time_series_;
  replace_io* replace_;
};
