/*
 * Reads blocks of elevation and value pairs into a linked list, looks values up in them, and keeps
 * two lists of pumps whose rates come from such a series or from a time series. Pumps find their
 * series by name when they are built, so the series have to be loaded first. Pumps only point at
 * their series, which is why the destructor frees the pumps before the series.
 */
#include "elevation_series.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "replace_io.h"
#include "time_series.h"
#include "token_readers.h"

elevseries::elevseries(err_struct* err, timeseries* time_series, replace_io* replace)
    : err_(err), time_series_(time_series), replace_(replace) {}

elevseries::~elevseries() {
  pmDestroyTheList();
  elDestroyTheList();
}

void elevseries::fail(const char* text) const {
  err_->message << text;
  throw 400;
}

// Compares only the start of the line, so text after the keyword does not matter.
int elevseries::elReadCard(const char* line) {
  if (std::strncmp(line, "END_ES", 6) == 0) return 3;
  if (std::strncmp(line, "VESKA_ES", 8) == 0) return 0;
  return 4;
}

// A missing file is not fatal here: it is reported and the list stays as it was. A name that is
// too long, however, throws out of the loop.
void elevseries::elReadESFile(const char* name) {
  gFILE file(replace_);
  if (!file.open(name, "r")) {
    c_printf<const char*>("Error: Elevation series file not found [%s]\n", name);
    return;
  }
  long count = 0;
  while (elReadESFromFile(file) != 0) ++count;
  c_printf<long, const char*>("%ld elevation series read from file %s\n", count, name);
}

// Skips lines up to the next VESKA_ES, takes the line after it as the name and then reads pairs
// until END_ES or the end of the file.
long elevseries::elReadESFromFile(gFILE& file) {
  std::vector<char> line(kLineLength);
  bool found = false;
  while (replace_->GetLine(line.data(), file)) {
    if (elReadCard(line.data()) == 0) {
      found = true;
      break;
    }
  }
  if (!found) return 0;
  auto* series = new elv_struct;
  // Append before reading on, so that a failure below leaves nothing unowned.
  elv_struct** tail = &series_;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = series;
  if (replace_->GetLine(line.data(), file)) {
    char word[kTokenLength] = {};
    daReadString(line.data(), word);
    daRemoveQuote(word);
    // Keeps the strcpy below within name, which has room for 149 characters and the terminator.
    if (std::strlen(word) >= static_cast<size_t>(elv_struct::kNameSize)) {
      err_->message << "Error: the elevation series name " << word << " in the file " << file.name()
                    << " is longer than 149 characters.\n";
      throw 400;
    }
    std::strcpy(series->name, word);
  }
  // The block does not state its length, so the pairs gather in vectors and are copied to arrays
  // of exact size.
  std::vector<double> elevations;
  std::vector<double> values;
  while (replace_->GetLine(line.data(), file) && elReadCard(line.data()) != 3) {
    double z = 0.0;
    double v = 0.0;
    daReadDouble(line.data(), z);
    daReadDouble(line.data(), v);
    elevations.push_back(z);
    values.push_back(v);
  }
  series->count = static_cast<long>(elevations.size());
  // An empty block stays in the list with null arrays and count 0; looking a value up in it
  // throws.
  if (series->count > 0) {
    series->elevations = new double[elevations.size()];
    series->values = new double[values.size()];
    std::copy(elevations.begin(), elevations.end(), series->elevations);
    std::copy(values.begin(), values.end(), series->values);
  }
  return 1;
}

elv_struct* elevseries::elPointerFromName(const char* name) {
  const size_t length = std::strlen(name);
  for (elv_struct* s = series_; s != nullptr; s = s->next) {
    if (std::strncmp(s->name, name, length) == 0) return s;
  }
  return nullptr;
}

double elevseries::lookup(double z, const elv_struct* s, bool interpolate) const {
  if (s == nullptr) {
    fail("Error: attempting to extract a value from an elevation series that does not exist.\n");
  }
  const long n = s->count;
  if (n == 0) {
    err_->message << "Error: attempting to extract a value from an elevation series [" << s->name
                  << "] with no entries.\n";
    throw 400;
  }
  const double* e = s->elevations;
  const double* v = s->values;
  if (n == 1 || z <= e[0]) return v[0];
  if (z >= e[n - 1]) return v[n - 1];
  for (long i = 0; i + 1 < n; ++i) {
    // The first matching interval wins. In an ascending series a repeated elevation is therefore
    // caught by the interval before it, and the division below never meets a zero width.
    if (z <= e[i + 1] && z >= e[i]) {
      if (!interpolate) return v[i];
      const double f = (z - e[i]) / (e[i + 1] - e[i]);
      return v[i] * (1.0 - f) + v[i + 1] * f;
    }
  }
  // Reached when z is NaN or the elevations are not ascending, so that no interval matches.
  err_->message << "Error: something is really messed up with your elevation series [" << s->name
                << "].\n";
  throw 400;
}

double elevseries::elValFromElev(double z, const elv_struct* series) const {
  return lookup(z, series, true);
}

double elevseries::elValFromElev_rule(double z, const elv_struct* series) const {
  return lookup(z, series, false);
}

// Takes the destination link, destination node, flow type and series name from rest, in that
// order. The flow type is checked before the pump is allocated, so a refusal leaves nothing to
// free.
pump_struct* elevseries::pmAddPump(char* rest, long link, long ltype) {
  int64_t dest_link = 0;
  int64_t dest_node = 0;
  char flow_type[kTokenLength] = {};
  char name[kTokenLength] = {};
  replace_->ReadLong(rest, dest_link);
  replace_->ReadLong(rest, dest_node);
  replace_->ReadString(rest, flow_type);
  replace_->ReadString(rest, name);
  daRemoveQuote(name);
  const bool by_elevation = std::strncmp(flow_type, "ELEV", 4) == 0;
  if (!by_elevation && std::strncmp(flow_type, "TS", 2) != 0) {
    err_->message << "\n\nError in the channel input file: Flow type for pump is incorrectly\n"
                     "defined for link "
                  << link << ". Must be ELEV or TS.\n";
    throw 400;
  }
  auto* pump = new pump_struct;
  pump->dest_link = dest_link;
  pump->dest_node = ltype == 4 ? 1 : dest_node;
  bind_pump_series(pump, by_elevation, name);
  pump->next = channel_pumps_;
  channel_pumps_ = pump;
  return pump;
}

// An unknown name leaves a null series pointer and raises no error here; for an elevation series
// the error comes at the first lookup.
void elevseries::bind_pump_series(pump_struct* pump, bool by_elevation, const char* name) {
  if (by_elevation) {
    pump->flow_type = 0;
    pump->elev_series = elPointerFromName(name);
  } else {
    pump->flow_type = 1;
    pump->time_series = time_series_ != nullptr ? time_series_->tsPointerFromName(name) : nullptr;
  }
}

// An elevation series is read here with the cell's water depth as its key. Pumps act in list
// order, so a second pump on a cell sees the depth the first one left.
void elevseries::pmOverlandPumping(double* h, double dt, double t, double w) const {
  for (const pump_struct* p = overland_pumps_; p != nullptr; p = p->next) {
    const double q = p->flow_type == 1 ? time_series_->tsValFromTime(t, p->time_series)
                                       : elValFromElev(h[p->cell], p->elev_series);
    // Limits the drop to the water present. A rate of 2 m3/s over 10 s on a 10 m cell asks for 0.2
    // m; a cell holding 0.05 m loses just 0.05 m.
    const double d = std::min(q * dt / (w * w), h[p->cell]);
    h[p->cell] -= d;
  }
}

void elevseries::pmDestroyTheList() {
  for (pump_struct** list : {&channel_pumps_, &overland_pumps_}) {
    while (*list != nullptr) {
      // The successor is saved first because the node cannot be read after its deletion. The list
      // head ends up null, so a second call does nothing.
      pump_struct* next = (*list)->next;
      delete *list;
      *list = next;
    }
  }
}

// Pumps still in the lists would keep pointers to freed series, so pmDestroyTheList belongs before
// this.
void elevseries::elDestroyTheList() {
  while (series_ != nullptr) {
    elv_struct* next = series_->next;
    delete[] series_->elevations;
    delete[] series_->values;
    delete series_;
    series_ = next;
  }
}
