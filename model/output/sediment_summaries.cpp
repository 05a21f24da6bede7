/*
 * Prints the overland, channel and lake sediment books for a whole run or a single event, and
 * closes them with percentage balance errors. The overland part reads per-class totals that
 * sum_overland_sediment_totals must refresh from the cells first. The run path goes from the
 * overland section to the channel section, which then writes the lakes and the bed elevation file;
 * the event path uses the event's own counters. Most tables are read through small lookups that
 * turn a missing array into 0, so a report still prints when an option left its tables out.
 */
#include "sediment_summaries.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "link_type.h"
#include "model_state.h"

namespace {

// In m3. Inflow at or below this reports a 0 percent error, so a run that moved no sediment never
// divides by zero.
constexpr double kSedimentThreshold = 1e-16;

bool channel_sediment(const main_var_struct& s) { return s.channel_sediment != 0; }
bool lakes(const main_var_struct& s) { return s.chan_lakes != 0; }

// Class c's entry of a per-class array, 0 where the array is missing.
double at(const double* values, int64_t c) { return values != nullptr ? values[c] : 0.0; }
// The row pointer is checked as well as the table, but neither index is range checked; callers
// keep both within the allocated size.
double at(double* const* values, int64_t row, int64_t c) {
  return values != nullptr && values[row] != nullptr ? values[row][c] : 0.0;
}
// Without a sand table no class counts as sand, so overland_summary then adds the lake inflow of
// each class to its balance.
bool is_sand(const main_var_struct& s, int64_t c) { return s.sand != nullptr && s.sand[c] != 0; }

// The sand and the wash load the channel nodes hold at the end of the run (slot 0 of each node).
void channel_contents(const main_var_struct& s, double& sand, double& wash) {
  // Both results are cleared before the early return, so a caller gets 0 and not stale values when
  // there are no channel tables.
  sand = 0.0;
  wash = 0.0;
  if (s.nx == nullptr || s.ltype == nullptr) return;
  for (int64_t j = 1; j <= s.links; ++j) {
    // Only stream links count; what lakes hold is printed from the lake tables instead.
    if (!is_stream(s.ltype[j])) continue;
    for (long i = 1; i <= s.nx[j]; ++i) {
      // Volumes are indexed by node first and link second, the reverse of the loop nesting, and
      // either level may be null.
      if (s.ch_sand_vol != nullptr && s.ch_sand_vol[i] != nullptr && s.ch_sand_vol[i][j] != nullptr) {
        sand += s.ch_sand_vol[i][j][0];
      }
      if (s.ch_wash_vol != nullptr && s.ch_wash_vol[i] != nullptr && s.ch_wash_vol[i][j] != nullptr) {
        wash += s.ch_wash_vol[i][j][0];
      }
    }
  }
}

// One lake's sediment lines, over the run ("Total") or over the event ("Event").
struct lake_books {
  // Starts most of the printed lines. The pointers that follow are borrowed from the run's state,
  // and a null one prints as 0.
  const char* word;
  // This table and the next three are indexed by lake and then by slot, of which only slot 0 is
  // read; the last two arrays are indexed by lake alone.
  double* const* to_chan;
  double* const* from_chan;
  double* const* from_overland;
  double* const* settled;
  const double* sand_in;
  const double* depo_in;
};

void lake_lines(FILE* out, const main_var_struct& s, int64_t l, const lake_books& b) {
  c_fprintf(out, "%s vol of SS from lake to chan           %16.8lf m3 \n", b.word,
            at(b.to_chan, l, 0));
  c_fprintf(out, "%s vol of SS from chan to lake           %16.8lf m3 \n", b.word,
            at(b.from_chan, l, 0));
  c_fprintf(out, "%s net vol of SS from overland to lake   %16.8lf m3 \n", b.word,
            at(b.from_overland, l, 0));
  c_fprintf(out, "%s vol of SS settled in lake             %16.8lf m3 \n", b.word,
            at(b.settled, l, 0));
  // The suspended volume and both concentrations come from the state and not from the books, since
  // they describe the lake as it is now and are the same in either report.
  c_fprintf(out, "Total Suspended Sediment in lake            %16.8lf m3 \n",
            at(s.SS_vol_lake, l, 0));
  c_fprintf(out, "\n");
  // A volume fraction times 1,000,000 gives cubic centimetres per cubic metre: 0.00002 prints as
  // 20 cc/m3.
  c_fprintf(out, "Suspended Sediment Concentration              %16.8lf cc/m3\n",
            at(s.SS_conc_vol_lake, l, 0) * 1000000.0);
  c_fprintf(out, "Suspended Sediment Concentration              %16.8lf mg/L\n",
            at(s.SS_conc_lake, l, 0));
  c_fprintf(out, "\n");
  c_fprintf(out, "%s sand settled into lake bottom:        %16.8lf m3 \n", b.word,
            at(b.sand_in, l));
  c_fprintf(out, "%s sand settled in lake boundary:        %16.8lf m3 \n", b.word,
            at(b.depo_in, l));
}

void lake_summary(main_var_struct& s) {
  FILE* out = s.summary;
  c_fprintf(out, "\n");
  c_fprintf(out, "Lake Summary \n");
  c_fprintf(out, "Net wash-load into lakes from overland:                     %10.1lf m3\n",
            s.lake_wash_in_total);
  c_fprintf(out, "Total wash-load settled in lakes:                           %10.1lf m3\n",
            s.lake_wash_settled_total);
  // Slot 0 is printed as the sum over the lakes, which is why the lake numbers below start at 1.
  c_fprintf(out, "Total sand-load from upstream channel settled in lake bed:  %10.1lf m3\n",
            at(s.tot_lake_sand_in, 0));
  c_fprintf(out, "Total overland sand-load settled in lake boundaries:        %10.1lf m3\n",
            at(s.tot_lake_depo_in, 0));
  c_fprintf(out, "\n");
  for (int64_t l = 1; l <= s.num_lakes; ++l) {
    c_fprintf(out, "Summary for lake %ld \n", l);
    c_fprintf(out, "\n");
    // The values are matched to lake_books by position. Several share one type, so swapping two
    // would still compile and print under the wrong label.
    lake_lines(out, s, l, {"Total", s.GLOBAL_SS_vol_lake_to_chan, s.GLOBAL_SS_vol_chan_to_lake,
                           s.GLOBAL_SS_vol_overland_to_lake, s.GLOBAL_SS_vol_lake_settled,
                           s.tot_lake_sand_in, s.tot_lake_depo_in});
  }
}

// The file goes to the working directory under a fixed name, and mode "w" replaces the one from an
// earlier run. The handle belongs to the state and is still open on return.
bool write_bed_elevations(main_var_struct& s, err_struct& err) {
  const char* name = "new_bed_elevations.txt";
  if (!s.new_bed_elevations_fp.open(name, "w")) {
    c_printf("Can't open the file for printing updated bed elevations: %s\n", name);
    // The code is set before main_err is called, and the false result travels up through
    // channel_summary to write_sediment_summaries.
    err.code = 4000;
    err.main_err();
    return false;
  }
  FILE* out = s.new_bed_elevations_fp;
  c_fprintf(out,
            "Link Node  New Elev(m) Old ELev (m) struct_flag: 0 no structure, 1 - structure, 2 "
            "- lake \n");
  // Either flag is enough. The new elevation is then read from bel; otherwise it is read from
  // new_bel, and the old one comes from org_bel in both cases.
  const bool adjusted = s.sed_flags.adjust_channel_bed != 0 || s.adjust_channel_bed != 0;
  // The null tests sit in the loop condition, so a run without link tables still gets the heading
  // line.
  for (int64_t j = 1; j <= s.links && s.ltype != nullptr && s.nx != nullptr; ++j) {
    // A lake takes a single line for the whole link, with no node rows, so a reader of this file
    // must expect two line shapes.
    if (is_lake(s.ltype[j])) {
      c_fprintf(out, "Link %5ld is a lake %5ld  \n", j, 2);
      continue;
    }
    const long flag = is_structure(s.ltype[j]) ? 1 : 0;
    for (long i = 1; i <= s.nx[j]; ++i) {
      const double old_bed = at(s.org_bel, i, j);
      if (adjusted) {
        c_fprintf(out, "%ld %ld %10.3lf %10.3lf %ld \n", j, i, at(s.bel, i, j), old_bed, flag);
      } else {
        c_fprintf(out, "%ld %ld %10.3lf %10.3lf  %ld \n", j, i, at(s.new_bel, i, j), old_bed,
                  flag);
      }
    }
  }
  return true;
}

// Prints the run's channel books, their balance errors and the lakes. The result reflects only the
// bed elevation file, which is written last so that the summary text is complete even when that
// file fails.
bool channel_summary(main_var_struct& s, err_struct& err) {
  FILE* out = s.summary;
  const bool with_lakes = lakes(s);
  c_fprintf(out, "Channel sediment routing mass quantities\n");
  for (int64_t c = 1; c <= s.sed_flags.num_classes; ++c) {
    c_fprintf(out, "Total sediment %ld transported into channels: %16.8lf m3\n", c,
              at(s.tot_sed_to_chan, c));
  }
  c_fprintf(out, "\n");
  double final_sand = 0.0;
  double final_wash = 0.0;
  channel_contents(s, final_sand, final_wash);
  const double sand_to_lakes = at(s.tot_lake_sand_in, 0);
  // Slot 0 is taken as the wash load total, while the class lines above use slots 1 to
  // num_classes.
  const double wash_in = at(s.tot_sed_to_chan, 0);
  // Row 0, slot 0 is used as the total over the lakes, as opposed to the single lakes in rows 1
  // and up.
  const double wash_to_lakes = at(s.GLOBAL_SS_vol_chan_to_lake, 0, 0);
  const double wash_from_lakes = at(s.GLOBAL_SS_vol_lake_to_chan, 0, 0);
  c_fprintf(out, "Initial volume of sand in channels:        %16.8lf m3\n", s.chan_sand_init_vol);
  c_fprintf(out, "Total sand to chan from overland:          %16.8lf m3\n", s.sand_to_chan_total);
  if (with_lakes) {
    c_fprintf(out, "Total sand from chan to lakes:             %16.8lf m3\n", sand_to_lakes);
  }
  c_fprintf(out, "Total sand outlet discharge:               %16.8lf m3\n", s.sand_out_total);
  c_fprintf(out, "Final sand in channels:                    %16.8lf m3\n", final_sand);
  c_fprintf(out, "\n");
  c_fprintf(out, "Total wash-load to chan from overland:     %16.8lf m3\n", wash_in);
  if (with_lakes) {
    c_fprintf(out, "Total wash-load from chan to lakes :       %16.8lf m3\n", wash_to_lakes);
    c_fprintf(out, "Total wash-load from lake to chan:         %16.8lf m3\n", wash_from_lakes);
  }
  c_fprintf(out, "Total wash-load outlet discharge:          %16.8lf m3\n", s.wash_out_total);
  c_fprintf(out, "Final wash-load remaining in suspension:   %16.8lf m3\n", final_wash);

  // The lake terms are forced to 0 when lakes are off, so the balance holds the same items as the
  // printed lines.
  const double lake_sand = with_lakes ? sand_to_lakes : 0.0;
  const double lake_wash_in = with_lakes ? wash_from_lakes : 0.0;
  const double lake_wash_out = with_lakes ? wash_to_lakes : 0.0;
  // Sand in is the initial store plus the overland supply; sand out is what remains, what left at
  // the outlet and what settled in lakes. With 10 + 40 in and 30 + 15 + 4 out, the error is (50 -
  // 49) / 50, or 2 percent.
  const double sand_error =
      balance_percent(s.sand_to_chan_total + s.chan_sand_init_vol,
                      final_sand + s.sand_out_total + lake_sand, kSedimentThreshold);
  const double wash_error = balance_percent(
      wash_in + lake_wash_in, final_wash + s.wash_out_total + lake_wash_out, kSedimentThreshold);
  // Pools the volumes instead of averaging the two percentages, so opposite errors can cancel.
  // Sand 50 in and 49 out with wash 10 in and 11 out give 2 and -10 percent, yet 0 overall.
  const double overall_error = balance_percent(
      s.sand_to_chan_total + wash_in + s.chan_sand_init_vol + lake_wash_in,
      final_wash + s.wash_out_total + final_sand + s.sand_out_total + lake_sand + lake_wash_out,
      kSedimentThreshold);
  c_fprintf(out, "\n Total channel sediment mass-balance:\n");
  c_fprintf(out, "Mass conservation error for wash load:     %10.6f percent\n", wash_error);
  c_fprintf(out, "Mass conservation error for sand load:     %10.6lf percent\n", sand_error);
  c_fprintf(out, "Overall channel sediment mass cons. error: %10.6lf percent\n", overall_error);
  if (with_lakes) lake_summary(s);
  return write_bed_elevations(s, err);
}

// A vector knows its size, so this overload can also return 0 for an index outside it. The sign
// test comes before the cast, which would turn a negative index into a huge one.
double at(const std::vector<double>& values, int64_t c) {
  return c >= 0 && static_cast<std::size_t>(c) < values.size() ? values[static_cast<std::size_t>(c)]
                                                               : 0.0;
}

// The overland sediment summary of the end of the run and of the event report: the same running
// totals; the event form adds its heading lines and shows the event's amounts to superlinks.
void overland_summary(FILE* out, const main_var_struct& s, bool event) {
  c_fprintf(out, "Overland Sediment Summary\n");
  if (event) {
    c_fprintf(out,
              "Quantities, except for amounts to Superlinks, are running totals for simulation - "
              "NOT EVENT \n");
    c_fprintf(out, "Quantities for amount of sediment to superlink is for the single event\n");
  }
  for (int64_t c = 1; c <= s.sed_flags.num_classes; ++c) {
    // The record keeps eroded (< 0), in suspension, deposited and through the outlet.
    const double* totals =
        s.ov_sed != nullptr && s.ov_sed->tot_sed != nullptr ? s.ov_sed->tot_sed[c] : nullptr;
    // Negated so that erosion prints as a positive amount and serves as the inflow of the balance:
    // a stored -12 becomes 12.
    const double eroded = totals != nullptr ? -totals[0] : 0.0;
    const double suspended = totals != nullptr ? totals[1] : 0.0;
    const double deposited = totals != nullptr ? totals[2] : 0.0;
    const double outlet = totals != nullptr ? totals[3] : 0.0;
    c_fprintf(out, "Total sediment %ld eroded from surface:        %16.8lf m3\n", c, eroded);
    c_fprintf(out, "Total sediment %ld deposited on surface:       %16.8lf m3\n", c, deposited);
    c_fprintf(out, "Total sediment %ld remaining in suspension:    %16.8lf m3\n", c, suspended);
    // Gathers each place the eroded sediment went. With 12 eroded, 7 deposited, 1 suspended and
    // 3.5 sent to channels, 11.5 is accounted for and the error prints as 4.1667 percent.
    double lost = deposited + suspended;
    // Channels and the overland outlet are alternatives: with channel routing on, the outlet total
    // is neither printed nor counted here.
    if (channel_sediment(s)) {
      c_fprintf(out, "Total sediment %ld transported into channels:  %16.8lf m3\n", c,
                at(s.tot_sed_to_chan, c));
      lost += at(s.tot_sed_to_chan, c);
      if (lakes(s)) {
        const double to_lakes = at(s.sed_vol_overland_to_lake, 0, c);
        c_fprintf(out, "Net sediment %ld from overland to lakes:       %16.8lf m3\n", c, to_lakes);
        // The lake amount is printed for sand too, but only classes that are not sand add it to
        // the balance.
        if (!is_sand(s, c)) lost += to_lakes;
      }
    } else {
      c_fprintf(out, "Total sediment %ld routed through outlet       %16.8lf m3\n", c, outlet);
      lost += outlet;
    }
    if (s.storm_sewer != 0) {
      // The balance is over the run in both forms.
      lost += at(s.GLOBAL_OV_TO_SUPERLINK_SED, c);
      if (!event) {
        c_fprintf(out, "Total sediment %ld into superlinks:            %16.8lf m3\n", c,
                  at(s.GLOBAL_OV_TO_SUPERLINK_SED, c));
      } else {
        // Only the event's share is shown here although the run's total went into the balance, so
        // the printed lines need not add up to the error below.
        c_fprintf(out, "Total sediment %ld into superlinks (event)     %16.8lf m3\n", c,
                  at(s.event_ov_to_superlink_sed, c));
        // The water volume is one figure for all classes, so it is printed once, with the first
        // class.
        if (c == 1) {
          c_fprintf(out, "\n");
          c_fprintf(out, "Total water carrying sediments to superlinks (event) %16.8lf m3\n",
                    s.sed_water_to_sl_event);
        }
      }
    }
    // A class with no erosion reports 0 percent even if some of it was deposited or exported.
    c_fprintf(out, "Mass balance error for sediment %ld %10.4lf percent \n", c,
              balance_percent(eroded, lost, kSedimentThreshold));
    if (!is_sand(s, c) && lakes(s)) {
      c_fprintf(out,
                "NOTE:  Interactions between sediment %ld and lakes in the watershed prevent an "
                "exact mass balance calculation \n",
                c);
      c_fprintf(out, "       Reported errors are likely accounting errors only \n");
    }
    c_fprintf(out, "\n");
  }
  c_fprintf(out, "\n");
}

// Follows the layout of lake_summary with the event's counters, and adds the volume each lake
// started the event with.
void event_lakes(FILE* out, const main_var_struct& s) {
  c_fprintf(out, "\n");
  c_fprintf(out, "Lake Summary \n");
  c_fprintf(out, "Quanties are for this event \n");
  c_fprintf(out, "Net wash-load into lakes from overland:                     %16.8lf m3\n",
            s.lake_wash_in_event);
  c_fprintf(out, "Total wash-load settled in lakes:                           %16.8lf m3\n",
            s.lake_wash_settled_event);
  c_fprintf(out, "Total sand-load from upstream channel settled in lake bed:  %16.8lf m3\n",
            at(s.event_lake_sand_in, 0));
  c_fprintf(out, "Total overland sand-load settled in lake boundaries:        %16.8lf m3\n",
            at(s.event_lake_depo_in, 0));
  c_fprintf(out, "\n");
  for (int64_t l = 1; l <= s.num_lakes; ++l) {
    c_fprintf(out, "Summary for lake %ld \n", l);
    c_fprintf(out, "Quanties are for this event \n");
    c_fprintf(out, "Initial vol of SS in lake:                  %16.8lf m3 \n",
              at(s.init_sed_vol_lake, l));
    // The tables without the GLOBAL_ prefix hold the event's exchanges; the positional order is
    // the same as in lake_summary.
    lake_lines(out, s, l, {"Event", s.SS_vol_lake_to_chan, s.SS_vol_chan_to_lake,
                           s.SS_vol_overland_to_lake, s.SS_vol_lake_settled, s.event_lake_sand_in,
                           s.event_lake_depo_in});
  }
}

// The event's counterpart of channel_summary. It writes no bed elevation file and changes nothing
// in the state, so it can be called for one event after another.
void event_channels(FILE* out, const main_var_struct& s) {
  const bool with_lakes = lakes(s);
  c_fprintf(out, "Channel sediment routing mass quantities\n");
  c_fprintf(out, "Quanties are this Event \n");
  for (int64_t c = 1; c <= s.sed_flags.num_classes; ++c) {
    c_fprintf(out, "Total sediment %ld transported into channels this event: %10.2lf m3\n", c,
              at(s.event_sed_to_chan, c));
  }
  c_fprintf(out, "\n");
  double final_sand = 0.0;
  double final_wash = 0.0;
  channel_contents(s, final_sand, final_wash);
  // These are the channel stores at the start of the event. The final stores come from
  // channel_contents, which reads the channels as they are at the time of the call.
  const double initial_sand = s.event_chan_sand_init;
  const double initial_wash = s.event_chan_wash_init;
  const double lake_sand = with_lakes ? at(s.event_lake_sand_in, 0) : 0.0;
  const double wash_in = at(s.event_sed_to_chan, 0);
  // Zeroed here when lakes are off, so the sums below can add the lake terms without testing
  // again.
  const double to_lakes = with_lakes ? at(s.SS_vol_chan_to_lake, 0, 0) : 0.0;
  const double from_lakes = with_lakes ? at(s.SS_vol_lake_to_chan, 0, 0) : 0.0;
  c_fprintf(out, "Initial volume of sand in channels:        %16.8lf m3\n", initial_sand);
  c_fprintf(out, "Event sand to chan from overland:          %16.8lf m3\n", s.sand_to_chan_event);
  if (with_lakes) {
    c_fprintf(out, "Event sand from chan to lakes:             %16.8lf m3\n", lake_sand);
  }
  c_fprintf(out, "Event sand outlet discharge:               %16.8lf m3\n", s.sand_out_event);
  c_fprintf(out, "Final sand in channels:                    %16.8lf m3\n", final_sand);
  c_fprintf(out, "\n");
  c_fprintf(out, "Initial wash load in suspension:           %16.8lf m3 \n", initial_wash);
  c_fprintf(out, "Event wash-load to chan from overland:     %16.8lf m3\n", wash_in);
  if (with_lakes) {
    c_fprintf(out, "Event wash-load from chan to lakes :       %16.8lf m3\n", to_lakes);
    c_fprintf(out, "Event wash-load from lake to chan:         %16.8lf m3\n", from_lakes);
  }
  c_fprintf(out, "Event wash-load outlet discharge:          %16.8lf m3\n", s.wash_out_event);
  c_fprintf(out, "Final wash-load remaining in suspension:   %16.8lf m3\n", final_wash);
  c_fprintf(out, "\n");
  c_fprintf(out, "Maximum rate of wash-load discharge: %16.8lf cms\n", s.wash_out_peak);
  const double sand_in = initial_sand + s.sand_to_chan_event;
  const double sand_out = final_sand + s.sand_out_event + lake_sand;
  // Unlike the run's books, the wash side starts from an initial load, because an event can begin
  // with sediment already in suspension.
  const double wash_total_in = initial_wash + wash_in + from_lakes;
  const double wash_total_out = final_wash + s.wash_out_event + to_lakes;
  c_fprintf(out, "\n Event channel sediment mass-balance:\n");
  c_fprintf(out, "Mass conservation error for wash load:     %10.6lf percent\n",
            balance_percent(wash_total_in, wash_total_out, kSedimentThreshold));
  c_fprintf(out, "Mass conservation error for sand load:     %10.6lf percent\n",
            balance_percent(sand_in, sand_out, kSedimentThreshold));
  c_fprintf(out, "Overall channel sediment mass cons. error: %10.6lf percent\n",
            balance_percent(sand_in + wash_total_in, sand_out + wash_total_out,
                            kSedimentThreshold));
  if (with_lakes) event_lakes(out, s);
  c_fprintf(out, "\n");
}

}  // namespace

// The caller supplies the open stream and keeps it. Erosion settings above 9 skip the overland
// section but can still print the channel one.
void write_event_sediment_report(FILE* out, const main_var_struct& s) {
  if (s.soil_erosion == 0) return;
  if (s.soil_erosion <= 9) overland_summary(out, s, true);
  if (channel_sediment(s)) event_channels(out, s);
}

void sum_overland_sediment_totals(main_var_struct& s) {
  if (s.ov_sed == nullptr || s.ov_sed->tot_sed == nullptr || s.ov_sed->vol_sed == nullptr) return;
  double*** cells = s.ov_sed->vol_sed;
  for (int64_t c = 1; c <= s.sed_flags.num_classes; ++c) {
    double* totals = s.ov_sed->tot_sed[c];
    // Cleared before summing, so calling this ahead of each report replaces the totals and does
    // not count the cells twice.
    std::fill_n(totals, 4, 0.0);
    for (int64_t i = 1; i <= s.cell_count; ++i) {
      const double* v = cells[i][c];
      // Cell entries 1 to 4 go to totals 0 to 3 and entry 0 is left out. Two cells with -5 and -7
      // in entry 1 give totals[0] = -12, which overland_summary prints as 12 eroded.
      for (int k = 0; k < 4; ++k) totals[k] += v[k + 1];
    }
  }
}

// A positive result means some inflow is unaccounted for, a negative one that more came out than
// went in: 200 in and 210 out give -5 percent. The comparison is strict, so an inflow equal to the
// threshold gives 0.
double balance_percent(double in, double out, double threshold) {
  return in > threshold ? (in - out) / in * 100.0 : 0.0;
}

// Both the dike map and the low-spot file must be in use. The heading is printed even when no cell
// overflowed, and its text tells the reader how to take an empty list.
void write_dike_overtopping(main_var_struct& s) {
  if (s.dike_map == 0 || s.lowspot_file_flag == 0) return;
  FILE* out = s.summary;
  c_fprintf(out, "You specifed overland dikes and lowspots \n");
  c_fprintf(out, "The following cells experienced flow from over the embankment \n");
  c_fprintf(out, "If no cells are listed then there was no flow overtopping the dike \n");
  c_fprintf(out, "Check the 'maskmap' to see the location of these cells \n");
  // A missing table ends the loop at once and leaves the list empty; only cells marked exactly 1
  // are named.
  for (int64_t c = 1; c <= s.cell_count && s.low_spot_flow_cell != nullptr; ++c) {
    if (s.low_spot_flow_cell[c] == 1) c_fprintf(out, "Dike Overtopped in cell:  %ld \n", c);
  }
  c_fprintf(out, "\n");
}

// The overland section reads tot_sed as it stands, so the totals have to be summed before this
// call.
bool write_sediment_summaries(main_var_struct& s, err_struct& err) {
  if (s.soil_erosion != 0) {
    if (s.soil_erosion <= 9) {
      overland_summary(s.summary, s, false);
    } else {
      // Keeps an empty line where the overland section would have been.
      c_fprintf(s.summary, "\n");
    }
    // A failed bed elevation file returns here, before the closing empty line; the channel and
    // lake text is already in the summary by then.
    if (channel_sediment(s) && !channel_summary(s, err)) return false;
  }
  c_fprintf(s.summary, "\n");
  return true;
}

void write_lateral_sediment_file(main_var_struct& s) {
  if (s.soil_erosion == 0 || !channel_sediment(s) || s.options.fyssi == 0 ||
      s.qlat_tot_sed == nullptr || s.nx == nullptr) {
    return;
  }
  gFILE file(s.rio);
  // Append mode keeps the blocks of earlier calls. If the file cannot be opened the block is
  // skipped without an error, unlike the bed elevation file.
  if (!file.open(s.options.fyssi_file, "a")) return;
  // Each class fills one line, running through the nodes of link 1, then link 2 and so on. With 3
  // and 2 nodes, node 1 of link 2 is the fourth value.
  for (int64_t c = 1; c <= s.sed_flags.num_classes; ++c) {
    for (int64_t j = 1; j <= s.links; ++j) {
      for (long i = 1; i <= s.nx[j]; ++i) {
        // A node without data still writes 0, which keeps the later values in their columns.
        const double value = s.qlat_tot_sed[i] != nullptr && s.qlat_tot_sed[i][j] != nullptr
                                 ? s.qlat_tot_sed[i][j][c]
                                 : 0.0;
        c_fprintf(file, "%6.2lf ", value);
      }
    }
    c_fprintf(file, "\n");
  }
  // The rule marks the end of a block, so that blocks appended one after another can be told
  // apart.
  c_fprintf(file, "\n----------------------------------------------------------\n");
  file.close();
}
