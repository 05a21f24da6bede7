#pragma once

struct elv_struct;

// The run's elevation-series store as the mapping-table reader sees it: the store belongs to
// the channel subsystem, which implements this lookup.
class elevation_series_lookup {
 public:
  virtual ~elevation_series_lookup() = default;

  // The first series whose name begins with `name` (compared over the length of `name`), or
  // null when there is none.
  virtual elv_struct* elPointerFromName(const char* name) = 0;

 protected:
  elevation_series_lookup() = default;
  elevation_series_lookup(const elevation_series_lookup&) = default;
  elevation_series_lookup& operator=(const elevation_series_lookup&) = default;
};

// The store as the project reader sees it: the ELEV_SERIES_FILE card fills it.
class elevation_series_store : public elevation_series_lookup {
 public:
  // Appends the series of an elevation-series file.
  virtual void elReadESFile(const char* name) = 0;
};
