/*
 * Writes the headers of the run's link/node datasets. A table pairs each kind with the condition
 * that requests it and the model state's handle for its file; the start-up routine walks it and
 * writes one header per requested, open file. The single-file opener opens its own file and shares
 * the same header code. Both work out the common interval, step count and start time first, and
 * both refuse an interval shorter than a minute.
 */
#include "link_node_datasets.h"

#include <cstdio>

#include "err_struct.h"
#include "g_file.h"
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

// The header values every dataset of the run shares: the output interval in whole minutes, the
// announced step count and the start of the run.
struct header_values {
  int64_t interval;
  int64_t steps;
  int64_t day, month, year, hour, minute;
};

// The cast drops the fraction: 10 steps of 45 s are 450 s or 7.5 minutes, announced as 7. The step
// count is an integer division too, so a remainder of the run time is not announced. A start of
// 20240315 and 1430 splits into 15, 3, 2024, 14 and 30.
header_values run_header_values(const S& s, err_struct& err) {
  const auto interval =
      static_cast<int64_t>(static_cast<double>(s.hyd_interval_steps) * s.time_step / 60.0);
  // Below one minute the cast gives 0, which would then be the divisor of the step count.
  if (interval < 1) {
    err.message << "Error: HYD_FREQ gives an output interval below one minute; the link/node "
                   "datasets need an interval of at least one minute.\n";
    throw 400;
  }
  return {interval,
          s.run_total_time / interval,
          s.start_yyyymmdd % 100,
          (s.start_yyyymmdd / 100) % 100,
          s.start_yyyymmdd / 10000,
          s.start_hhmm / 100,
          s.start_hhmm % 100};
}

void write_header(FILE* file, const S& s, const header_values& v, int64_t kind) {
  const int64_t links = superlink_kind(kind) ? s.num_superlinks : s.links;
  WriteLNHeader(file, kind, links, v.interval, v.steps, v.day, v.month, v.year, v.hour, v.minute,
                0);
}

}  // namespace

void main_write_openlinknodedatasets(main_var_struct& s, err_struct& err) {
  bool any = false;
  for (const header_row& row : kRows) any = any || row.requested(s);
  // Leaving before the interval is computed means a run without any link/node dataset is not
  // stopped by a short HYD_FREQ.
  if (!any) return;
  const header_values values = run_header_values(s, err);
  for (const header_row& row : kRows) {
    FILE* file = s.*row.handle;
    if (!row.requested(s) || file == nullptr) continue;
    write_header(file, s, values, row.kind);
  }
}

void Mapwrite_OpenAStreamFile(main_var_struct& s, err_struct& err, gFILE& file, const char* name,
                              int64_t kind) {
  // Checked first, so that a refused interval leaves no empty file behind.
  const header_values values = run_header_values(s, err);
  if (!file.open(name, "w")) {
    err_struct failure;
    failure.code = 59;
    failure.stop = 1;
    failure.set_file_name(name);
    throw failure;
  }
  write_header(file, s, values, kind);
}
