// The hydrograph and time-series step: at every output pass one line for each requested
// outlet, rate and location file, written to the handles that start-up opened.

#include "hydrograph_output_step.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "c_format.h"
#include "hydrograph_dataset_steps.h"
#include "loop_steps.h"
#include "lumo_flux_record.h"
#include "lumo_writer.h"
#include "model_state.h"
#include "nutrient_outputs.h"
#include "startup_readers.h"
#include "xy_output_steps.h"

namespace {

using startup_readers::is_open;

// The LUMO day: day of year and clock time, seconds left out.
double lumo_day(const main_var_struct& s) {
  // Day 100 at 06:36 gives 100 + 6/24 + 36/1440 = 100.275.
  return static_cast<double>(s.day_of_year) + static_cast<double>(s.current_hour) / 24.0 +
         static_cast<double>(s.current_minute) / 1440.0;
}

// Dereferences lumo_options_ref without a test; the caller checks it first. Both records of a pass
// carry the same day value.
void lumo_lines(main_var_struct& s, lumo_write_data& lumo) {
  const lumo_options& options = *s.lumo_options_ref;
  const double day = lumo_day(s);
  if (options.lumo_input != 0) lumo.lumoWriteTimeStep(day, static_cast<float>(s.outlet_discharge));
  if (options.lumo_fluxes != 0) lumo.lumoWriteFlux(s.lumo_flux_data, day);
}

// Without strict Julian dates the time is a decimal year: the minutes into the year over the
// minutes of a 366-day or 365-day year. Day 182 of 2001 at 12:00 gives (262080 + 720) / 525600 =
// 0.5, so 2001.5.
double long_term_time(const main_var_struct& s) {
  if (s.strict_julian_date != 0) return s.current_time;
  const double minutes_in_year = s.current_year % 4 == 0 ? 527040.0 : 525600.0;
  return static_cast<double>(s.current_year) +
         static_cast<double>(1440 * s.day_of_year + 60 * s.current_hour + s.current_minute) /
             minutes_in_year;
}

// A Julian date needs the wider field and six decimals, since one minute is only about 0.0007 of a
// day; elapsed minutes manage with two.
void rate_line(FILE* out, const main_var_struct& s, double value) {
  if (s.strict_julian_date != 0) {
    c_fprintf(out, "%16.6lf %16.8lf\n", s.current_time, value);
  } else {
    c_fprintf(out, "%8.2lf %16.8lf\n", s.elapsed_minutes, value);
  }
}

// The discharge per second becomes a depth per hour over the whole grid area. A flow of 2 m3/s
// from 200 cells of 30 m gives 2 * 3600 / 180000 * 1000 = 40 mm/h. The cell count is tested first
// because it is part of the divisor.
void rates(const main_var_struct& s) {
  if (is_open(s.runoff_mmph_fp) && s.cell_count > 0) {
    const double area = static_cast<double>(s.cell_count) * s.grid_size * s.grid_size;
    rate_line(s.runoff_mmph_fp, s, s.outlet_discharge * 3600.0 / area * 1000.0);
  }
  if (is_open(s.rainfall_mmph_fp)) rate_line(s.rainfall_mmph_fp, s, s.mean_rainfall_rate);
}

// Writes the same flow to two files. The first file's layout depends on the time mode and the flow
// unit, while the second keeps one layout for all modes. Long-term mode is tested before the
// Julian date, so it wins when both are set.
void outlet_hydrograph(main_var_struct& s) {
  const bool cfs = s.q_in_cfs != 0;
  const double q = cfs ? s.outlet_discharge * s.ft3_per_m3 : s.outlet_discharge;
  const bool julian = s.strict_julian_date != 0;
  FILE* out = s.outlet_hydro_fp;
  if (s.long_term != 0) {
    if (cfs) {
      c_fprintf(out, "%16.8lf %16.8lf\n", s.long_term_output_time, q);
    } else {
      c_fprintf(out, "%16.8lf %11.4lf\n", s.long_term_output_time, q);
    }
  } else if (julian) {
    c_fprintf(out, "%16.8lf %16.8lf\n", s.current_time, q);
  } else if (cfs) {
    c_fprintf(out, "%8.2lf %10.3lf\n", s.elapsed_minutes, q);
  } else {
    c_fprintf(out, "%8.2lf %16.8lf\n", s.elapsed_minutes, q);
  }
  const double time =
      s.long_term != 0 ? s.long_term_output_time : (julian ? s.current_time : s.elapsed_minutes);
  c_fprintf(s.sig_outlet_hydro_fp, "%8.2lf %16.8lf\n", time, q);
  // Counts passes, not lines per file: it goes up once although two files are written.
  ++s.outlet_lines_written;
}

// Uses the same precedence as outlet_hydrograph, long-term, then Julian, then elapsed minutes, so
// sediment and flow rows of one pass carry the same time.
double outlet_time(const main_var_struct& s) {
  if (s.long_term != 0) return s.long_term_output_time;
  return s.strict_julian_date != 0 ? s.current_time : s.elapsed_minutes;
}

// Address of node `node` of link `link` in the flat node tables.
int64_t flat_node(const main_var_struct& s, int64_t link, int64_t node) {
  // The stride is maxnodes + 1 because nodes start at 1. The result is not range-checked here;
  // callers that cannot vouch for link and node have to test it.
  return link * (s.maxnodes + 1) + node;
}

// The outlet sediment graph: the overland export of the step, or with channel sediment the
// wash load of each fine class and the sand outflow of every sand slot at the outlet.
void outlet_sediment(const main_var_struct& s) {
  const bool cfs = s.q_in_cfs != 0;
  const double k = cfs ? s.ft3_per_m3 : 1.0;
  const double time = outlet_time(s);
  FILE* out = s.sed_flags.outlet_sed_flux_fp;
  const bool channel = s.channel_sediment != 0 && s.qs_out_chan_sand != nullptr;
  // Without channel sediment the only source is the overland volume of the step. It is divided by
  // the step length to give a rate: a volume of 0.6 over 10 s prints as 0.06. A missing overland
  // record or a step length of 0 prints 0.
  if (!channel) {
    const double volume = s.ov_sed != nullptr ? s.ov_sed->outlet_volume : 0.0;
    const double rate = s.time_step > 0.0 ? volume / s.time_step : 0.0;
    if (is_open(s.sed_flags.outlet_sed_flux_fp)) {
      c_fprintf(out, "%16.8lf %16.10lf\n", time, k * rate);
    }
    return;
  }
  if (is_open(s.sed_flags.outlet_sed_flux_fp)) {
    // The branches differ only in the trailing blank and the decimals of the time. Each value that
    // follows brings its own leading blank, so columns stay apart even where the time has no blank
    // after it.
    if (cfs && s.long_term == 0 && s.strict_julian_date != 0) {
      c_fprintf(out, "%16.8lf ", time);
    } else if (cfs || s.long_term != 0) {
      c_fprintf(out, "%16.8lf", time);
    } else {
      c_fprintf(out, "%16.10lf", time);
    }
    // The sand array is passed with its held size, num_classes + 2, so that the callee can stop at
    // the last element that exists.
    write_sediment_outflows(out, true, k, s.qs_out_chan_wash, s.num_fine_classes,
                            s.qs_out_chan_sand, s.sed_flags.num_classes + 2, s.num_sand_classes);
    c_fprintf(out, "\n");
  }
  if (is_open(s.sed_flags.outlet_sed_tss_fp) && s.chan_sed_conc != nullptr && s.links > 0) {
    // The outlet is the last node of the last link. Only column 0 of its concentration row is
    // printed, and no unit factor applies because it is not a flow.
    const double conc = s.chan_sed_conc[flat_node(s, s.links, s.nx[s.links])][0];
    c_fprintf(s.sed_flags.outlet_sed_tss_fp, "%16.4lf %16.4lf \n", time, conc);
  }
}

// Unlike outlet_time, this never switches to the Julian date: outside long-term mode the location
// files show elapsed minutes.
void location_time(FILE* out, const main_var_struct& s) {
  if (s.long_term != 0) {
    c_fprintf(out, "%16.8lf ", s.long_term_output_time);
  } else {
    c_fprintf(out, "%14.8lf ", s.elapsed_minutes);
  }
}

// A location cell from the mask; 0 (the spare element) for a cell outside the watershed.
int64_t cell_at(const main_var_struct& s, long row, long col) {
  // The bounds are tested before the mask is read, and the cell number found there is tested as
  // well, so the result can index any cell table that has an element 0.
  if (s.mask == nullptr || row < 1 || row > s.grid_rows || col < 1 || col > s.grid_cols) return 0;
  const long cell = s.mask[row][col];
  return cell >= 1 && cell <= s.cell_count ? cell : 0;
}

// Sediment rates and suspended concentrations at the sediment output nodes.
void sediment_locations(const main_var_struct& s) {
  if (s.channel_sediment == 0 || s.qsmax == nullptr || s.slink == nullptr) return;
  const double f = s.q_in_cfs != 0 ? s.ft3_per_m3 : 1.0;
  // One column more than the counted fine and sand classes, so each location takes up fine + sand
  // + 1 columns in the row.
  const int64_t columns = s.num_fine_classes + s.num_sand_classes + 1;
  if (is_open(s.out_sed_location_fp)) {
    FILE* out = s.out_sed_location_fp;
    location_time(out, s);
    for (int64_t j = 1; j <= s.n_sed_locations; ++j) {
      const double* row = s.qsmax[flat_node(s, s.slink[j], s.snode[j])];
      for (int64_t c = 1; c <= columns; ++c) c_fprintf(out, "%16.10lf ", f * row[c]);
    }
    c_fprintf(out, "\n");
  }
  if (is_open(s.sed_flags.out_tss_loc_fp) && s.chan_sed_conc != nullptr) {
    FILE* out = s.sed_flags.out_tss_loc_fp;
    location_time(out, s);
    for (int64_t j = 1; j <= s.n_sed_locations; ++j) {
      // Uses the same location list and order as the rate file, with one value per node instead of
      // one per class and without the flow unit factor.
      c_fprintf(out, "%16.4lf", s.chan_sed_conc[flat_node(s, s.slink[j], s.snode[j])][0]);
    }
    c_fprintf(out, "\n");
  }
}

// The link is tested before nx is read with it, since the node limit differs from link to link.
bool in_network(const main_var_struct& s, long link, long node) {
  return s.nx != nullptr && link >= 1 && link <= s.links && node >= 1 && node <= s.nx[link];
}

// The mean stream/groundwater exchange of each listed node over the steps since the last
// output step; the node's accumulator starts again from 0.
void gwflux_locations(main_var_struct& s, int64_t steps) {
  // The accumulators are cleared only further down, so while this output is off or its file is not
  // open they are left as they are.
  if (s.in_gwflux_location == 0 || !is_open(s.out_gwflux_location_fp)) return;
  const double f = s.q_in_cfs != 0 ? s.ft3_per_m3 : 1.0;
  FILE* out = s.out_gwflux_location_fp;
  location_time(out, s);
  // The list pointers are tested in the loop condition, so with no lists the row still gets its
  // time and line end.
  for (int64_t k = 1; s.gwflink != nullptr && s.gwfnode != nullptr && k <= s.n_gwflux_locations;
       ++k) {
    const long link = s.gwflink[k];
    const long node = s.gwfnode[k];
    double value = 0.0;
    if (s.av_qriv != nullptr && s.chan_dx != nullptr && in_network(s, link, node)) {
      // A reference, because the sum is both read and reset. With a sum of 0.06 over 12 steps and
      // a link dx of 100, the value is 0.06 / 12 * 100 = 0.5. The reset must follow the read, or
      // the mean would be 0.
      double& sum = s.av_qriv[node][link];
      value = sum / static_cast<double>(steps) * s.chan_dx[link];
      sum = 0.0;
    }
    c_fprintf(out, "%16.8lf ", f * value);
  }
  c_fprintf(out, "\n");
}

// The location lists are read before the pipe network, so each entry is checked here; an entry
// outside the network prints 0.
double superlink_junction_flow(const main_var_struct& s, long junction) {
  if (s.Q_junc == nullptr || junction < 1 || junction > s.num_superjunctions) return 0.0;
  return s.Q_junc[junction];
}

double superlink_node_flow(const main_var_struct& s, long link, long node) {
  if (s.Q_node == nullptr || s.nnodes == nullptr || link < 1 || link > s.num_superlinks) return 0.0;
  // The upper limit is nnodes + 1, so a link with 4 in nnodes accepts nodes 1 to 5.
  if (node < 1 || node > s.nnodes[link] + 1) return 0.0;
  if (s.superlink_c_opt != 0) {
    // Node numbers of the file become computational ones once the pipes are refined.
    if (s.otc_node == nullptr || s.superlink_cnodes == nullptr) return 0.0;
    // The number from the file is checked against nnodes before it indexes otc_node, and the
    // translated number is checked again against the refined count before it indexes Q_node.
    // Neither check can stand in for the other.
    node = s.otc_node[node][link];
    if (node < 1 || node > s.superlink_cnodes[link] + 1) return 0.0;
  }
  return s.Q_node[node][link];
}

void superlink_locations(const main_var_struct& s) {
  // Both files take one value per listed entry in list order. The lookups return 0 for a bad entry
  // instead of skipping it, which keeps later columns in place.
  if (s.storm_sewer == 0) return;
  const double f = s.q_in_cfs != 0 ? s.ft3_per_m3 : 1.0;
  if (s.superlink_junc_flow != 0 && is_open(s.superlink_junc_flow_fp)) {
    FILE* out = s.superlink_junc_flow_fp;
    location_time(out, s);
    for (int64_t k = 1; s.sjunc != nullptr && k <= s.n_sl_junc_locations; ++k) {
      c_fprintf(out, "%16.8lf ", f * superlink_junction_flow(s, s.sjunc[k]));
    }
    c_fprintf(out, "\n");
  }
  if (s.superlink_node_flow != 0 && is_open(s.superlink_node_flow_fp)) {
    FILE* out = s.superlink_node_flow_fp;
    location_time(out, s);
    for (int64_t k = 1; s.sl_link != nullptr && s.sl_node != nullptr && k <= s.n_sl_node_locations;
         ++k) {
      c_fprintf(out, "%16.8lf ", f * superlink_node_flow(s, s.sl_link[k], s.sl_node[k]));
    }
    c_fprintf(out, "\n");
  }
}

// The outflow of every drain-network outlet: into a cell, a channel node or a superjunction.
void drain_outlets(const main_var_struct& s) {
  if (s.storm_drain == 0 || s.drain_output == 0 || !is_open(s.drain_output_fp)) return;
  const double f = s.q_in_cfs != 0 ? s.ft3_per_m3 : 1.0;
  FILE* out = s.drain_output_fp;
  location_time(out, s);
  const drain_var_struct* d = s.drain.get();
  if (d != nullptr && d->inlet_type != nullptr && d->Q_junc != nullptr) {
    // Only junctions with one of these three codes get a column, so the columns follow junction
    // order but their number can be smaller than num_junctions. Without the drain tables the row
    // holds the time alone.
    for (int64_t j = 1; j <= d->num_junctions; ++j) {
      const int64_t code = d->inlet_type[0][j];
      if (code == 888 || code == 999 || code == 666) c_fprintf(out, "%16.8lf ", f * d->Q_junc[j]);
    }
  }
  c_fprintf(out, "\n");
}

// Writes the channel, exchange, cell, pipe and drain location files, each behind its own test, so
// one missing output does not stop the rest. The steps argument matters only to the exchange
// means.
void channel_locations(main_var_struct& s, int64_t steps) {
  const double f = s.q_in_cfs != 0 ? s.ft3_per_m3 : 1.0;
  if (s.in_hyd_location != 0 && is_open(s.out_hyd_location_fp) && s.qp != nullptr) {
    FILE* out = s.out_hyd_location_fp;
    location_time(out, s);
    for (int64_t k = 1; k <= s.n_hyd_locations; ++k) {
      c_fprintf(out, "%16.8lf ", f * s.qp[s.hnode[k]][s.hlink[k]]);
    }
    c_fprintf(out, "\n");
  }
  gwflux_locations(s, steps);
  if (s.in_celldepdis_location != 0 && is_open(s.out_celldepdis_location_fp) &&
      s.gnumlocater != nullptr && s.qx != nullptr && s.qy != nullptr) {
    FILE* out = s.out_celldepdis_location_fp;
    if (s.long_term != 0) {
      c_fprintf(out, "%16.8lf     ", s.long_term_output_time);
    } else {
      c_fprintf(out, "%14.8lf     ", s.elapsed_minutes);
    }
    // Entries outside 1 to cell_count fall back to element 0, so each listed location keeps its
    // column.
    auto cell = [&s](int64_t j) {
      const long i = s.gnumlocater[j];
      return i >= 1 && i <= s.cell_count ? i : 0;
    };
    // Depths are printed only in metric mode. With cfs output the row goes from the time straight
    // to the gap and the discharges, so the number of columns depends on the unit setting.
    if (s.q_in_cfs == 0) {
      for (int64_t j = 1; j <= s.n_celldepdis_locations; ++j) {
        c_fprintf(out, "%12.6lf  ", s.h_dep != nullptr ? s.h_dep[cell(j)] : 0.0);
      }
    }
    c_fprintf(out, "        ");
    for (int64_t j = 1; j <= s.n_celldepdis_locations; ++j) {
      const int64_t i = cell(j);
      // The discharge is the length of the x and y flow vector and has no sign: components 3 and
      // -4 give 5.
      const double q = std::sqrt(s.qx[i] * s.qx[i] + s.qy[i] * s.qy[i]);
      c_fprintf(out, "%12.6lf  ", f * q);
    }
    c_fprintf(out, "\n");
  }
  superlink_locations(s);
  drain_outlets(s);
  if (s.out_dep_location != 0 && is_open(s.out_dep_location_fp) && s.chan_node_depth != nullptr) {
    FILE* out = s.out_dep_location_fp;
    location_time(out, s);
    // Depths reuse the hydrograph location list, so column k here and in the discharge file belong
    // to the same node. No unit factor is applied.
    for (int64_t k = 1; k <= s.n_hyd_locations; ++k) {
      c_fprintf(out, "%12.6lf ", s.chan_node_depth[s.hnode[k]][s.hlink[k]]);
    }
    c_fprintf(out, "\n");
  }
}

// Channel concentration of every constituent at each hydrograph location, and its dissolved
// (with sediment-bound contaminants also its attached) mass flux.
void constituent_locations(main_var_struct& s) {
  if (s.hnode == nullptr || s.hlink == nullptr) return;
  // Gives the flat index of location k, or -1 when it lies outside the tables. The value lambda
  // turns -1 or a missing constituent row into 0, so the columns never shift.
  const auto slot = [&s](int64_t k) {
    const int64_t j = flat_node(s, s.hlink[k], s.hnode[k]);
    return j >= 0 && j < s.num_flat_nodes ? j : -1;
  };
  const auto value = [](flex_array_2d<double>& table, int64_t c, int64_t j) {
    const double* row = table[c];
    return row != nullptr && j >= 0 ? row[j] : 0.0;
  };
  if (is_open(s.out_con_location_fp)) {
    FILE* out = s.out_con_location_fp;
    location_time(out, s);
    for (int64_t k = 1; k <= s.n_hyd_locations; ++k) {
      // Constituents vary fastest: two locations with two constituents give location 1 with 1 and
      // 2, then location 2 with 1 and 2. The mass file keeps this order and places each attached
      // flux right after its dissolved one.
      for (int64_t c = 1; c <= s.num_constituents; ++c) {
        c_fprintf(out, "%12.6lf ", value(s.chan_node_conc, c, slot(k)));
      }
    }
    c_fprintf(out, "\n");
  }
  if (is_open(s.out_mass_location_fp)) {
    FILE* out = s.out_mass_location_fp;
    location_time(out, s);
    for (int64_t k = 1; k <= s.n_hyd_locations; ++k) {
      for (int64_t c = 1; c <= s.num_constituents; ++c) {
        c_fprintf(out, "%12.6lf ", value(s.dissolved_chan_flux, c, slot(k)));
        if (s.sediment_contam != 0) {
          c_fprintf(out, "%12.6lf ", value(s.attached_chan_flux, c, slot(k)));
        }
      }
    }
    c_fprintf(out, "\n");
  }
}

// The listed nodes of each location's soil column (checked against the column when read).
void richards_locations(const main_var_struct& s) {
  // Relies on the caller having checked that the file is open. The return comes before the time is
  // printed, so no partial row is left behind.
  if (s.THETA == nullptr) return;
  FILE* out = s.out_theta_location_fp;
  location_time(out, s);
  // The node lists share one flat array with a stride of width + 1, entries counting from 1. With
  // a width of 4, the third node of location 2 is at 2 * 5 + 3 = 13.
  const int64_t width = s.theta_loc_width + 1;
  for (int64_t k = 1; k < static_cast<int64_t>(s.cell_num.size()); ++k) {
    for (int64_t n = 1; n <= s.cell_num[k]; ++n) {
      const long node = s.theta_loc_nodes[static_cast<size_t>(k * width + n)];
      c_fprintf(out, "%12.6lf ", s.THETA[s.cell_loc[k]][node]);
    }
  }
  c_fprintf(out, "\n");
}

// The water content of the top layer and of the layer below it in one cell. A layer of no
// thickness holds no storage to divide: it reports its porosity, as a top layer deeper than
// the soil does.
void two_layer_theta(main_var_struct& s, int64_t i, double& theta1, double& theta2) {
  const auto at = [i](const double* a) { return a != nullptr ? a[i] : 0.0; };
  const layered* soil = nullptr;
  // The soil type is looked up with contains before the entry is read, so a type without a layered
  // entry falls back to the per-cell maps and the general depths.
  if (s.inf_multi_layer != 0 && s.soiltype != nullptr && s.layered_soils.contains(s.soiltype[i])) {
    soil = &s.layered_soils[s.soiltype[i]];
  }
  double d1 = s.top_layer_depth == 0.0 ? s.soil_moist_depth : s.top_layer_depth;
  if (soil != nullptr) {
    d1 = soil->depth[0];
    // The depth of the layered soil is written back to the shared state, which is why this
    // function and its caller take the state as non-const.
    s.top_layer_depth = d1;
  }
  const double depth = at(s.soil_depth);
  const double porosity1 = soil != nullptr ? soil->porosity[0] : at(s.phi_map);
  // This start value survives only when the cell has no layered soil and the moisture depth does
  // not reach below the top layer. It is printed only where the lower layer has no thickness of
  // its own.
  double porosity2 = 9999.99;
  if (soil != nullptr) {
    porosity2 = soil->porosity[1];
  } else if (s.soil_moist_depth > d1 + 1e-16) {
    porosity2 = at(s.phi_map);
  }
  // The soil reaches at least to the bottom of the top layer, so each storage is divided by its
  // own thickness. With d1 0.3, depth 1.0 and storages 0.06 and 0.21, the results are 0.2 and 0.3.
  // The 1e-16 tests prevent a division by zero.
  if (d1 < depth + 1e-16) {
    theta1 = d1 >= 1e-16 ? at(s.Ws1_L1) / d1 : porosity1;
    theta2 = depth - d1 >= 1e-16 ? at(s.Ws1_L2) / (depth - d1) : porosity2;
    return;
  }
  // Here the top layer is deeper than the soil, so its storage is spread over the real soil depth,
  // and a soil depth of 0 falls back to porosity.
  theta1 = depth >= 1e-16 ? at(s.Ws1_L1) / depth : porosity1;
  theta2 = porosity2;
}

// One file serves three layouts, tried in this order: the listed nodes of each column, two values
// per cell for long-term layered or redistribution runs, and otherwise one value per cell. Each
// branch returns, so a pass adds at most one row.
void soil_moisture_locations(main_var_struct& s) {
  if (s.in_theta_location == 0 || !is_open(s.out_theta_location_fp)) return;
  if (s.inf_richards != 0) {
    richards_locations(s);
    return;
  }
  // Element 0 of cell_loc is unused, so the count is held to size - 1; an empty list gives -1 and
  // the loops do not run.
  const int64_t listed =
      std::min<int64_t>(s.n_theta_locations, static_cast<int64_t>(s.cell_loc.size()) - 1);
  const bool layered = s.long_term != 0 && (s.inf_redistribution != 0 || s.inf_multi_layer != 0);
  if (layered) {
    FILE* out = s.out_theta_location_fp;
    location_time(out, s);
    for (int64_t k = 1; k <= listed; ++k) {
      const long i = s.cell_loc[k];
      double theta1 = 0.0;
      double theta2 = 0.0;
      // A cell number out of range keeps both values at 0 and still fills its two columns.
      if (i >= 1 && i <= s.cell_count) two_layer_theta(s, i, theta1, theta2);
      c_fprintf(out, "%12.6lf %12.6lf ", theta1, theta2);
    }
    c_fprintf(out, "\n");
    return;
  }
  if (s.theta_all == nullptr) return;
  FILE* out = s.out_theta_location_fp;
  location_time(out, s);
  for (int64_t k = 1; k <= listed; ++k) {
    const long i = s.cell_loc[k];
    c_fprintf(out, "%12.6lf ", i >= 1 && i <= s.cell_count ? s.theta_all[i] : 0.0);
  }
  c_fprintf(out, "\n");
}

// Shared row writer for the cell files: the caller passes its location list and a function that
// reads one cell. That function also receives index 0 for a location outside the watershed, so the
// tables it reads must have an element 0. It is a plain function pointer, so the lambdas passed in
// cannot capture and get the state as an argument.
void cell_series(FILE* out, const main_var_struct& s, int64_t count, const long* rows,
                 const long* cols, double (*value)(const main_var_struct&, int64_t)) {
  if (out == nullptr || rows == nullptr || cols == nullptr) return;
  location_time(out, s);
  for (int64_t k = 1; k <= count; ++k) {
    c_fprintf(out, "%12.6lf ", value(s, cell_at(s, rows[k], cols[k])));
  }
  c_fprintf(out, "\n");
}

// The tables are tested here, before cell_series, because the lambdas dereference them without a
// check. The file and the location lists are tested inside cell_series.
void cell_locations(const main_var_struct& s) {
  if (s.gw_well_level != 0 && s.elevgw != nullptr) {
    cell_series(s.gw_well_level_fp, s, s.well_location_count, s.well_row, s.well_column,
                [](const main_var_struct& m, int64_t i) { return m.elevgw[i]; });
  }
  if (s.overland_depths != 0 && s.h != nullptr) {
    cell_series(s.overland_depths_fp, s, s.overland_depth_count, s.overland_depth_row,
                s.overland_depth_col, [](const main_var_struct& m, int64_t i) { return m.h[i]; });
  }
  if (s.overland_wse != 0 && s.h != nullptr && s.elev != nullptr) {
    // The water surface is depth plus ground elevation: 0.25 of water on ground at 101.5 prints
    // 101.75. A dry cell therefore shows its ground elevation.
    cell_series(s.overland_wse_fp, s, s.overland_wse_count, s.overland_wse_row, s.overland_wse_col,
                [](const main_var_struct& m, int64_t i) { return m.h[i] + m.elev[i]; });
  }
  if (s.cum_discharge != 0 && s.qmap_cum != nullptr) {
    cell_series(s.cum_discharge_fp, s, s.overland_Q_cum_count, s.overland_Q_cum_row,
                s.overland_Q_cum_col,
                [](const main_var_struct& m, int64_t i) { return m.qmap_cum[i]; });
  }
}

void lake_line(const main_var_struct& s) {
  if (s.chan_lakes == 0 || !is_open(s.lake_output_fp)) return;
  FILE* out = s.lake_output_fp;
  // Long-term rows start with five calendar fields instead of the single time value of the other
  // location files.
  if (s.long_term != 0) {
    c_fprintf(out, "%4d %2d %2d %2d %2d ", s.current_year, s.current_month, s.current_day,
              s.current_hour, s.current_minute);
  } else {
    c_fprintf(out, "%14.8lf ", s.elapsed_minutes);
  }
  // Both vectors are read with the same index, so the shorter one sets the limit, less 1 for the
  // unused element 0. If either is empty the limit is -1 and only the time is printed.
  const int64_t lakes = std::min<int64_t>(
      s.num_lakes, static_cast<int64_t>(std::min(s.lake_elev.size(), s.lake_volume.size())) - 1);
  for (int64_t j = 1; j <= lakes; ++j) {
    c_fprintf(out, "%9.3lf  %9.3lf ", s.lake_elev[j], s.lake_volume[j]);
  }
  c_fprintf(out, "\n");
}

}  // namespace

// Prints the scaled fine classes and then the sand slots on the current line, without a line end,
// so the caller finishes the row. A null array simply adds no columns. The blank goes before or
// after each value to suit what the caller has already printed.
void write_sediment_outflows(FILE* out, bool leading_blank, double k, const double* fine,
                             int64_t fine_count, const double* sand, int64_t sand_held,
                             int64_t sand_count) {
  auto value = [out, leading_blank](double v) {
    if (leading_blank) {
      c_fprintf(out, " %16.10lf", v);
    } else {
      c_fprintf(out, "%16.10lf ", v);
    }
  };
  for (int64_t c = 1; fine != nullptr && c <= fine_count; ++c) value(k * fine[c]);
  // The sand part runs one slot past the counted classes but never past the array: with 2 classes
  // and 5 elements held, min(3, 4) prints slots 1 to 3.
  const int64_t last = std::min(sand_count + 1, sand_held - 1);
  for (int64_t c = 1; sand != nullptr && c <= last; ++c) value(k * sand[c]);
}

// Called for steps with and without output. The flux tracking stands before the pass test, so it
// also sees the steps that print nothing; moving it below the return would limit it to output
// passes.
void mainloop_hydrograph_output(main_var_struct& s, err_struct&, lumo_write_data* lumo) {
  const bool lumo_on = lumo != nullptr && s.lumo_options_ref != nullptr;
  if (lumo_on && s.lumo_options_ref->lumo_fluxes != 0) {
    lumo->lumoTrackFlux(s.lumo_flux_data, s.qx, s.qy, s.cell_count, s.rightcon, s.belowcon,
                        s.chan_explicit, s.qp, s.grid_size);
  }
  if (!hydrograph_pass(s)) return;
  // At least 1, because gwflux_locations divides by it.
  const int64_t every = std::max<int64_t>(1, s.hyd_interval_steps);
  // Has to be set before the writers below: in long-term mode they read long_term_output_time from
  // the state and would otherwise print the time of the previous pass.
  if (s.long_term != 0) s.long_term_output_time = long_term_time(s);
  if (lumo_on) lumo_lines(s, *lumo);
  rates(s);
  outlet_hydrograph(s);
  if (s.soil_erosion != 0) outlet_sediment(s);
  channel_locations(s, every);
  constituent_locations(s);
  soil_moisture_locations(s);
  cell_locations(s);
  lake_line(s);
  sediment_locations(s);
  // Flushing hands the outlet rows to the system on each pass, so they can be read while the run
  // continues.
  if (is_open(s.outlet_hydro_fp)) std::fflush(s.outlet_hydro_fp);
  if (is_open(s.sig_outlet_hydro_fp)) std::fflush(s.sig_outlet_hydro_fp);
  // The dataset writers come after the text series and take their own guards with them, so they
  // are called without conditions; only the nutrient graphs are tested here.
  write_channel_link_node_steps(s);
  write_superlink_link_node_steps(s);
  write_permafrost_profile(s);
  if (s.nutrients != 0) ntr_write_outlet_nutrient_graphs(s);
  write_contaminant_link_node_steps(s);
  do_xy_output(s);
}
