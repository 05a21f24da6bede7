// The infiltration step: the run's infiltration method moves ponded water into the soil, and
// each cell's increment since the last update is booked into the run totals.
#include "err_struct.h"
#include "green_ampt.h"
#include "green_ampt_redistribution.h"
#include "infiltration_records.h"
#include "loop_steps.h"
#include "model_state.h"
#include "multi_layer_green_ampt.h"
#include "ordered_sum.h"
#include "permafrost_profile.h"
#include "richards_column.h"
#include "seepage_pass.h"
#include "simulation_clock.h"

namespace {

// Either of the two options counts as coupling. The answer switches off the plain frozen-soil flag
// in surroundings and turns on the permafrost links of the multi-layer method.
bool permafrost_coupled(const main_var_struct& s) {
  return s.options.permafrost_gipl != 0 || s.options.multi_layer_infil_gipl != 0;
}

// The part of the input that the redistribution and multi-layer kernels share. Both callers assign
// it to the base part of their own record and then add their own fields.
infiltration_surroundings surroundings(main_var_struct& s) {
  infiltration_surroundings c;
  c.area_reduction = s.area_reduction;
  c.area_factor = s.area_redux;
  c.channel_flag = s.chan_lakes;
  c.channel_marker = s.lake_mask;
  c.boundary_flag = s.ov_boundary;
  c.boundary_type = s.boundary_type;
  // An address, not a value: what a kernel writes here lands in the run's own boundary volume.
  c.boundary_volume = &s.ov_bdy_head_in;
  c.cell_size = s.grid_size;
  c.long_term = s.long_term;
  c.snow_flag = s.snow_no_infiltrate;
  c.snow_cover = s.snow_no_infil_cell;
  c.cfgi_flag = s.cfgi;
  c.cfgi = s.CFGI;
  c.cfgi_threshold = s.cfgi_index;
  // The flag is 1 only when gtfsm is on and no permafrost coupling is active; with coupling it
  // stays 0 whatever gtfsm says.
  c.frozen_soil = s.gtfsm != 0 && !permafrost_coupled(s) ? 1 : 0;
  c.liquid_fraction = s.SE;
  c.gw_saturated = s.yes_exfil;
  return c;
}

void redistribute(main_var_struct& s, double dt) {
  redistribution_cells c;
  // The cast selects the base part of the record, so this assignment fills the shared fields and
  // leaves the others to the lines below.
  static_cast<infiltration_surroundings&>(c) = surroundings(s);
  c.n = s.cell_count;
  c.dt = dt;
  // The caller raises the count after this call, so the kernel sees the number of redistribution
  // steps completed before this one.
  c.step = s.infil_step_count;
  c.h = s.h;
  c.F = s.infdep;
  c.theta0 = s.teta_n;
  c.Fw = s.vinf_n;
  c.theta_out = s.surf;
  c.rate = s.fav;
  c.front_state = s.no_wat_prof;
  c.ponding_step = s.iter_pond_1;
  c.redist_step = s.iter_n;
  c.uninterrupted = s.iter_i_less_k;
  c.K = s.ks_map;
  c.psi = s.hc_map;
  c.porosity = s.phi_map;
  c.theta_r = s.thr_map;
  c.lambda = s.lam_map;
  c.theta_i = s.thi;
  c.olake_flag = s.overland_lake_map;
  c.olake_marker = s.oland_lake_new;
  INF_REDIST(c);
}

void infiltrate_layers(main_var_struct& s, double dt, err_struct& err) {
  multi_layer_cells c;
  static_cast<infiltration_surroundings&>(c) = surroundings(s);
  c.n = s.cell_count;
  c.dt = dt;
  c.soiltype = s.soiltype;
  c.F = s.infdep;
  c.rate = s.fav;
  c.h = s.h;
  c.Zf = s.wetdep;
  c.soils = &s.layered_soils;
  c.theta_i = s.THETA_ML;
  c.permafrost_coupling = permafrost_coupled(s) ? 1 : 0;
  // The links are fetched only when coupling is on; otherwise the field keeps its default.
  if (c.permafrost_coupling != 0) c.permafrost = permafrost_links_of(s);
  inf_gna_multi(c, err);
}

// The infiltration of a step summed over the cells.
struct infiltration_sums {
  double volume = 0.0;            // m3
  double sacramento_depth = 0.0;  // m, summed over cells
  double conceptual_depth = 0.0;

  // Merges the sums of one part of the cells into another, so a new total has to be added here as
  // well or it would be lost in the merge.
  infiltration_sums& operator+=(const infiltration_sums& o) {
    volume += o.volume;
    sacramento_depth += o.sacramento_depth;
    conceptual_depth += o.conceptual_depth;
    return *this;
  }
};

// Books each cell's infiltration since the last booking into the cell and run totals.
struct increment_booking {
  double area = 0.0;
  double* before = nullptr;  // the cumulative depths at the last booking
  const double* now = nullptr;
  const double* blocked = nullptr;
  double* total_depth = nullptr;
  bool sacramento = false;
  bool conceptual = false;
  double* moisture_depth = nullptr;
  double* constituent_volume = nullptr;

  void operator()(int64_t i, infiltration_sums& part) const {
    // The infiltration methods keep cumulative depths, so the step's share is the difference. With
    // 0.012 m now, 0.010 m before, an area of 100 m2 and a blocked fraction of 0.25, the depth is
    // 0.002 m and the volume 0.2 * 0.75 = 0.15 m3. The blocked fraction reduces only the volumes;
    // the depth totals take the full 0.002 m.
    const double depth = now[i] - before[i];
    double volume = depth * area;
    if (blocked != nullptr && blocked[i] < 1.0) volume *= 1.0 - blocked[i];
    part.volume += volume;
    if (total_depth != nullptr) total_depth[i] += depth;
    if (sacramento) part.sacramento_depth += depth;
    if (conceptual) part.conceptual_depth += depth;
    if (moisture_depth != nullptr) moisture_depth[i] += depth;
    if (constituent_volume != nullptr) constituent_volume[i] += volume;
    // Moving the mark forward keeps the same water from being counted again at the next booking.
    before[i] = now[i];
  }
};

// The switches and arrays of the booking, read once: the compiler cannot tell that the cells'
// stores leave them alone.
increment_booking booking_of(main_var_struct& s) {
  // On first use the marks are created as zeros, so the first booking counts the whole cumulative
  // depth so far. This has to come before data() is taken below, since assign may move the
  // storage.
  if (s.infdep_b.size() < static_cast<size_t>(s.cell_count + 1)) {
    s.infdep_b.assign(static_cast<size_t>(s.cell_count + 1), 0.0);
  }
  return {.area = s.grid_size * s.grid_size,
          .before = s.infdep_b.data(),
          .now = s.infdep,
          .blocked = s.ovr_flow_block != 0 ? s.ovr_flow_block_area_frac : nullptr,
          .total_depth = s.infdep_all,
          .sacramento = s.sacramento != 0,
          .conceptual = s.conceptual_gw != 0,
          .moisture_depth = s.inf_moisture_state != 0 ? s.sm_inf_depth : nullptr,
          // The overland constituents lose the infiltrated water's mass at their next source
          // update.
          .constituent_volume = s.ov_con_trans != 0 ? s.ov_infil_vol : nullptr};
}

// The running totals serve as the starting value of the sum. keep_sums therefore overwrites the
// state with the result; adding it would count earlier steps twice.
infiltration_sums sums_so_far(const main_var_struct& s) {
  return {s.total_infil_volume, s.sac_infil_depth, s.cgw_infil_depth};
}

void keep_sums(main_var_struct& s, const infiltration_sums& sums) {
  s.total_infil_volume = sums.volume;
  s.sac_infil_depth = sums.sacramento_depth;
  s.cgw_infil_depth = sums.conceptual_depth;
}

void book_increments(main_var_struct& s) {
  // Without a cumulative depth array there is nothing to take differences from, and the totals
  // stay as they are.
  if (s.infdep == nullptr) return;
  keep_sums(s, ordered_cell_sum(s.cell_count, sums_so_far(s), true, booking_of(s)));
}

// Green-Ampt without the boundary switch, each block of cells booked right after its step, while
// it is in the caches: the same arithmetic per cell, and the same sums, as the step followed by
// the booking.
void infiltrate_green_ampt_and_book(main_var_struct& s, double dt) {
  const green_ampt_state state = green_ampt_state_of(s);
  const green_ampt_soil soil = green_ampt_soil_of(s);
  const green_ampt_options opt = green_ampt_options_of(s);
  // Fetched once before the blocks start, because booking_of may resize the array of marks that
  // all blocks then write into.
  const increment_booking book = booking_of(s);
  // The Newton iterations are the heavy part: blocks go to the threads one at a time.
  keep_sums(s, ordered_block_sum(s.cell_count, sums_so_far(s), true, true,
                                 [&](int64_t first, int64_t last, infiltration_sums& part) {
                                   green_ampt_range(dt, state, soil, opt, first, last);
                                   // The range is inclusive at both ends. Each cell is booked only
                                   // after the kernel has finished the block, so its cumulative
                                   // depth is final for this step.
                                   for (int64_t i = first; i <= last; ++i) book(i, part);
                                 }));
}

// The solver returns the evapotranspiration depth of this step, which is turned into a volume with
// the area of one cell and added to both the event and the run totals.
void infiltrate_richards(main_var_struct& s, double dt, err_struct& err) {
  s.soil_et_depth = richards_solver(s, dt, err);
  const double area = s.grid_size * s.grid_size;
  s.event_et_volume += s.soil_et_depth * area;
  s.total_et_volume += s.soil_et_depth * area;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    // Lake cells keep their earlier theta_all value; the others take the first entry of their
    // moisture column.
    if (s.overland_lake_map != 0 && s.oland_lake_new != nullptr && s.oland_lake_new[i] > 0)
      continue;
    s.theta_all[i] = s.THETA[i][1];
  }
}

}  // namespace

// Advances infiltration when its update is due. The first matching method wins, in the order
// redistribution, Green-Ampt, multi-layer, Richards. The increments are then booked once,
// whichever method ran.
void mainloop_infiltrate(main_var_struct& s, err_struct& err) {
  if (!update_reached(s.infil_next_time, s.current_time, s.time_step_days, s.update_tolerance))
    return;
  // Times are in days and the kernels take seconds. The step runs from the last infiltration
  // update, so it can span several model steps.
  const double dt = (s.current_time - s.infil_last_time) * 86400.0;
  bool booked = false;
  if (s.inf_redistribution == 1) {
    redistribute(s, dt);
    ++s.infil_step_count;
    // Seepage follows the redistribution and multi-layer methods but comes before the Richards
    // solver, so the order differs between the branches.
    seepage_pass(s, seepage_variant::redistribution, dt, err);
  } else if (s.inf_green_ampt == 1 && s.ov_boundary == 0 && s.infdep != nullptr) {
    infiltrate_green_ampt_and_book(s, dt);
    booked = true;
  } else if (s.inf_green_ampt == 1) {
    inf_gna(s.cell_count, dt, green_ampt_state_of(s), green_ampt_soil_of(s),
            green_ampt_options_of(s));
  } else if (s.inf_multi_layer == 1) {
    infiltrate_layers(s, dt, err);
    seepage_pass(s, seepage_variant::multi_layer, dt, err);
  } else if (s.inf_richards == 1) {
    seepage_pass(s, seepage_variant::richards, dt, err);
    infiltrate_richards(s, dt, err);
  }
  // The block-wise path has already moved the marks forward, so a second pass would only find zero
  // increments.
  if (!booked) book_increments(s);
  s.infil_last_time = s.current_time;
  s.infil_next_time = s.current_time + s.infil_interval_days;

  // Between events, with no overland flow, no wet overland cells and no saturated surface, there
  // is nothing to infiltrate, so the next update jumps to the start of the next event plus one
  // overland interval.
  if (s.inf_moisture_state != 0 && s.ov_active == 0 && s.ov_wet == 0 && s.surface_saturated == 0 &&
      s.event_in_progress == 0) {
    if (s.inf_redistribution != 0) s.redist_in_progress = 0;
    s.infil_next_time =
        s.event_start_jul.at(s.event_number + 1, s.precip_file_name, err) + s.ov_interval_days;
    // The constituent source, transport and reaction times move to the same moment, so they resume
    // together with infiltration.
    if (s.ov_con_trans != 0) {
      s.ov_infil_src_next = s.infil_next_time;
      s.ov_trans_next = s.infil_next_time;
      if (s.first_order_reactions != 0) {
        s.ov_uptake_src_next = s.infil_next_time;
        s.ov_decay_src_next = s.infil_next_time;
      }
    }
  }
}
