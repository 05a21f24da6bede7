#include "hmet_reader.h"

#include "err_struct.h"
#include "hmet_gridded.h"

void hmet_memory::remember(int64_t hour, double value) {
  if (hour >= 0 && hour < kHours) {
    by_hour_[static_cast<std::size_t>(hour)] = value;
    known_[static_cast<std::size_t>(hour)] = true;
  }
  latest_ = value;
  any_ = true;
}

// The same hour's last value where one was read, else the field's latest.
bool hmet_memory::recall(int64_t hour, double& value) const {
  if (hour >= 0 && hour < kHours && known_[static_cast<std::size_t>(hour)]) {
    value = by_hour_[static_cast<std::size_t>(hour)];
    return true;
  }
  if (!any_) return false;
  value = latest_;
  return true;
}

hmet_io::hmet_io() = default;

hmet_io::~hmet_io() = default;

void hmet_missing_first_value(const char* format, const char* name, int64_t line, const char* field,
                              err_struct& err) {
  err.message << "Error: " << format << " file " << name << ", line " << line << ": the " << field
              << " is missing and no earlier record gives a value to use in its place.\n";
  throw 400;
}

double hmet_repaired(bool missing, double value, int64_t hour, hmet_memory& memory,
                     const char* format, const char* name, int64_t line, const char* field,
                     hmet_file_facts& facts, err_struct& err) {
  if (!missing) {
    memory.remember(hour, value);
    return value;
  }
  double kept = 0.0;
  if (!memory.recall(hour, kept)) hmet_missing_first_value(format, name, line, field, err);
  ++facts.missing_count;
  return kept;
}

int64_t hmet_io::read_hmet(FILE* file, const char* file_name, int64_t call_number,
                           const hmet_formats& formats, bool quiet, hmet_values& values,
                           hmet_file_facts& facts, int32_t* days_in_month, err_struct& err,
                           const hmet_model_grid* grid) {
  const char* name = file_name != nullptr ? file_name : "";
  if (file == nullptr) {
    err.message << "Error: the hydrometeorological file " << name << " is not open.\n";
    throw 400;
  }
  if (formats.ascii != 0 && formats.okb == 0) {
    if (call_number == 1) return gridded_scan(file, quiet, values, facts, err);
    if (grid == nullptr) {
      err.message << "Error: the gridded hydrometeorological files of " << name
                  << " need the model grid to be sampled for.\n";
      throw 400;
    }
    return gridded_read(file, call_number, values, *grid, err);
  }
  if (call_number == 1) {
    if (formats.okb == 1) return okb_scan(file, name, quiet, values, facts, err);
    if (formats.surfaways == 1) return surfaways_scan(file, name, quiet, values, facts, err);
    if (formats.samson != 0) return samson_scan(file, name, values, facts, days_in_month, err);
  } else {
    if (formats.okb != 0) return okb_read(file, name, values, facts, err);
    if (formats.samson != 0) return samson_read(file, name, values, facts, days_in_month, err);
    if (formats.surfaways != 0) return surfaways_read(file, name, values, facts, err);
  }
  err.message << "Error: no hydrometeorological file format (HMET_OKB, HMET_SAMSON or "
                 "HMET_SURFAWAYS) is given for "
              << name << ".\n";
  throw 400;
}
