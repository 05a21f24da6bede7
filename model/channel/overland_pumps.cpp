// The overland pump file of the elevation-series store.
#include <cstring>
#include <string>

#include "c_format.h"
#include "elevation_series.h"
#include "err_struct.h"
#include "g_file.h"
#include "replace_io.h"
#include "time_series.h"
#include "token_readers.h"

// The pump is created only after every test has passed, so a null return leaves nothing allocated
// and the list unchanged. New pumps go to the head of overland_pumps_: a file naming pumps 1, 2, 3
// leaves 3 first.
pump_struct* elevseries::pmAddOVPump(char* line, long** mask, long rows, long cols) {
  int64_t row = 0;
  int64_t col = 0;
  char flow_type[kTokenLength] = {};
  char name[kTokenLength] = {};
  if (!daReadLong(line, row) || !daReadLong(line, col) || !daReadString(line, flow_type)) {
    return nullptr;
  }
  daReadString(line, name);
  daRemoveQuote(name);
  // The bounds are tested before mask is read, since mask is indexed with numbers straight from
  // the file.
  if (row < 1 || row > rows || col < 1 || col > cols || mask[row][col] < 1) return nullptr;
  // Only the leading letters count, in upper case: ELEVATION passes as ELEV.
  const bool by_elevation = std::strncmp(flow_type, "ELEV", 4) == 0;
  if (!by_elevation && std::strncmp(flow_type, "TS", 2) != 0) return nullptr;
  auto* pump = new pump_struct;
  pump->kind = 1;
  pump->row = static_cast<long>(row);
  pump->col = static_cast<long>(col);
  pump->cell = mask[row][col];
  bind_pump_series(pump, by_elevation, name);
  pump->next = overland_pumps_;
  overland_pumps_ = pump;
  return pump;
}

// A file that does not open gives code 83 and -1, while bad content throws 400; pumps linked
// before the bad line stay in the list.
long elevseries::pmReadOVPumpFile(const char* name, long** mask, long rows, long cols) {
  gFILE file(replace_);
  if (!file.open(name, "r")) {
    err_->code = 83;
    return -1;
  }
  std::string line(kLineLength, '\0');
  const auto next_line = [&] {
    return replace_ != nullptr ? replace_->GetLine(line.data(), file)
                               : daGetLine_noreplace(line.data(), file);
  };
  int64_t count = 0;
  if (!next_line() || !daReadLong(line.data(), count) || count < 0) {
    err_->message << "Error: the overland pump file " << name
                  << " does not begin with the number of pumps (line 1).\n";
    throw 400;
  }
  for (int64_t k = 1; k <= count; ++k) {
    if (!next_line()) {
      err_->message << c_format<const char*, int64_t, int64_t>(
          "Error: the overland pump file %s ends after %ld of its %ld pumps.\n", name, k - 1,
          count);
      throw 400;
    }
    if (pmAddOVPump(line.data(), mask, rows, cols) == nullptr) {
      err_->message << c_format<int64_t, const char*>(
          "Error: line %ld of the overland pump file %s needs the row and column of a "
          "watershed cell and the flow type ELEV or TS with a series name.\n",
          k + 1, name);
      throw 400;
    }
  }
  return 0;
}
