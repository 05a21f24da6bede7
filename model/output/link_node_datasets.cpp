#include "link_node_datasets.h"

#include <cstdio>

#include "err_struct.h"
#include "link_node_format.h"
#include "model_state.h"

namespace {

using S = main_var_struct;

struct header_row {
  int64_t kind;
  bool (*requested)(const S&);
  gFILE S::*handle;
};

bool channels(const S& s) { return s.chan_explicit != 0; }
bool sewer(const S& s) { return s.storm_sewer != 0; }

const header_row kRows[] = {
    {0, [](const S& s) { return channels(s) && s.chan_depth != 0; }, &S::chan_depth_fp},
    {31, [](const S& s) { return channels(s) && s.chan_sed_flux != 0; }, &S::chan_sed_flux_fp},
    {1, [](const S& s) { return channels(s) && s.chan_discharge != 0; }, &S::chan_discharge_fp},
    {2, [](const S& s) { return channels(s) && s.chan_stage != 0; }, &S::chan_stage_fp},
    {3, [](const S& s) { return channels(s) && s.chan_velocity != 0; }, &S::chan_velocity_fp},
    {4, [](const S& s) { return s.flood_stream != 0; }, &S::flood_stream_fp},
    {5, [](const S& s) { return sewer(s) && s.options.pipe_flow != 0; }, &S::pipe_flow_fp},
    {6, [](const S& s) { return sewer(s) && s.options.pipe_head != 0; }, &S::pipe_head_fp},
    {7, [](const S& s) { return sewer(s) && s.options.pipe_tile != 0; }, &S::pipe_tile_fp},
};

// The superlink datasets count superlinks where the channel datasets count links.
bool superlink_kind(int64_t kind) { return kind >= 5 && kind <= 7; }

}  // namespace

void main_write_openlinknodedatasets(main_var_struct& s, err_struct& err) {
  bool any = false;
  for (const header_row& row : kRows) any = any || row.requested(s);
  if (any) {
    const auto interval =
        static_cast<int64_t>(static_cast<double>(s.hyd_interval_steps) * s.time_step / 60.0);
    if (interval < 1) {
      err.message << "Error: HYD_FREQ gives an output interval below one minute; the link/node "
                     "datasets need an interval of at least one minute.\n";
      throw 400;
    }
    const int64_t steps = s.run_total_time / interval;
    const int64_t day = s.start_yyyymmdd % 100;
    const int64_t month = (s.start_yyyymmdd / 100) % 100;
    const int64_t year = s.start_yyyymmdd / 10000;
    const int64_t hour = s.start_hhmm / 100;
    const int64_t minute = s.start_hhmm % 100;
    for (const header_row& row : kRows) {
      FILE* file = s.*row.handle;
      if (!row.requested(s) || file == nullptr) continue;
      const int64_t links = superlink_kind(row.kind) ? s.num_superlinks : s.links;
      WriteLNHeader(file, row.kind, links, interval, steps, day, month, year, hour, minute, 0);
    }
  }
}
