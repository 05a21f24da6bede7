// The sediment-bound constituent members of the time loop: on the grid once per overland
// update and in the channel network once per channel transport step, the sorbed part of every
// constituent moves with the sediment, each cell, node and lake is split between water and
// sediment, and the change of dissolved mass is handed to the dissolved transport as a source.
//
// The record holds the overland sediment-bound arrays under the names its constituent
// registry grows them with: the cell totals (dissolved plus sorbed) in sed_attached_mass, the
// bed exchange in sed_deposited_mass, the sorbed concentrations in sed_sorbed_conc, the sorbed
// shares in sed_contam_work4, the dissolved shares in sed_contam_work1, the outlet's sorbed
// mass in sed_contam_work2 and the exchange source in sed_source.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "c_format.h"
#include "channel_sorbed_contaminants.h"
#include "channel_state_views.h"
#include "link_type.h"
#include "loop_steps.h"
#include "model_state.h"
#include "simulation_clock.h"
#include "sorbed_contaminants.h"
#include "transport_records.h"

namespace {

constexpr double kTiny = 1e-16;

long classes_of(const main_var_struct& s) { return static_cast<long>(s.sed_flags.num_classes); }

// Constituents are numbered from 1, so a count equal to the highest number used is taken as
// enough.
bool has_rows(const flex_array_2d<double>& t, long k) { return t.row_count >= k; }
bool has_planes(const flex_array_3d& t, long k) { return t.plane_count >= k; }

// ---- grid ----------------------------------------------------------------------------------

bool overland_arrays_ready(const main_var_struct& s) {
  // A missing or short array makes the overland step return before it changes anything, so the
  // loops further down index without checks of their own.
  const long k = static_cast<long>(s.num_constituents);
  return k >= 1 && s.ov_sed != nullptr && classes_of(s) >= 1 && s.sand != nullptr &&
         s.sed_density != nullptr && s.ov_sed_conc != nullptr && s.ov_sed_vol_susp != nullptr &&
         s.ov_vol_sed_susp != nullptr && s.ov_sed_vol_eroded != nullptr &&
         s.ov_sed_vol_deposited != nullptr && s.ov_sed_vol_qsx != nullptr &&
         s.ov_sed_vol_qsy != nullptr && has_rows(s.sed_attached_mass, k) &&
         has_rows(s.sed_deposited_mass, k) && has_rows(s.sed_contam_work1, k) &&
         has_rows(s.sed_contam_work2, k) && has_rows(s.sed_source, k) &&
         has_rows(s.ov_contam_mass, k) && has_planes(s.sed_sorbed_conc, k) &&
         has_planes(s.sed_contam_work4, k);
}

// Two kinds of storage are tested: the per-constituent planes the values come from and the
// per-cell work rows they are copied into. When this is false, the transport gets null pointers
// for the top soil layer.
bool soil_column_ready(const main_var_struct& s, long k) {
  return s.soil_con_trans != 0 && s.soil_con_layers >= 1 && s.soil_mass.plane_count >= k &&
         s.soil_diss_fraction.plane_count >= k && s.soil_mass_work.row_count >= s.cell_count &&
         s.soil_dissolved_fraction.row_count >= s.cell_count;
}

// The suspended volumes at the end of the erosion step's update, index 0 the fine sum.
void refreshed_volumes(main_var_struct& s, double** into) {
  const long classes = classes_of(s);
  double*** vol_sed = s.ov_sed->vol_sed;
  for (long i = 1; i <= s.cell_count; ++i) {
    into[i][0] = 0.0;
    for (long c = 1; c <= classes; ++c) {
      // Negative volumes are raised to zero before they enter the fine sum. Classes of 0.2 and
      // -0.01 with sand 0, and 0.5 with sand 1, give a fine sum of 0.2.
      into[i][c] = std::max(vol_sed[i][c][2], 0.0);
      if (s.sand[c] == 0) into[i][0] += into[i][c];
    }
    into[i][0] = std::max(into[i][0], 0.0);
  }
}

// Takes one constituent through the update: load its top soil values, reset the suspended volumes,
// move the sorbed mass, split the cells, then book source and outlet. The reset is needed because
// the split overwrites the shared work volumes with those of the end of the update, which the next
// constituent must not start from.
void overland_constituent(main_var_struct& s, ov_sediment_contam_args& a, long k) {
  const long cells = static_cast<long>(s.cell_count);
  const long classes = classes_of(s);
  const bool soil = soil_column_ready(s, k);
  for (long i = 1; i <= cells; ++i) {
    if (soil) {
      s.soil_dissolved_fraction[i][1] = s.soil_diss_fraction[k][i][1];
      s.soil_mass_work[i][1] = s.soil_mass[k][i][1];
    }
    // Every constituent starts from the volumes the update began with.
    for (long c = 0; c <= classes; ++c) s.ov_vol_sed_susp[i][c] = s.ov_sed_vol_susp[i][c];
  }
  a.k = k;
  // The work rows hold this constituent's top layer, loaded in the loop above, so the pointers are
  // set again for each constituent.
  a.soil_mass_top = soil ? static_cast<double**>(s.soil_mass_work) : nullptr;
  a.soil_dfrac_top = soil ? static_cast<double**>(s.soil_dissolved_fraction) : nullptr;
  ov_sediment_contam(a);

  // The split at the end of the update follows the erosion step's suspended volumes.
  refreshed_volumes(s, s.ov_vol_sed_susp);
  update_sed_contam_conc(sed_contam_split_args(a));

  double* total = s.sed_attached_mass[k];
  const double* fd = s.sed_contam_work1[k];
  double* source = s.sed_source[k];
  const double* dissolved = s.ov_contam_mass[k];
  double* outlet = s.sed_contam_work2[k];
  for (long i = 1; i <= cells; ++i) {
    // Cells under a channel lake are passed over here, so their totals and sources stay as the
    // calls above left them.
    if (s.chan_lakes != 0 && s.lake_mask != nullptr && s.lake_mask[i] > 0) continue;
    // With a total of 10, a dissolved share of 0.3 and 4 dissolved so far, equilibrium is 3: the
    // source gets -1 as mass goes onto the sediment, and the total keeps 7 as the sorbed part.
    const double equilibrium = fd[i] * total[i];
    source[i] += equilibrium - dissolved[i];
    total[i] -= equilibrium;  // the sorbed part, until the transport step adds the dissolved
    if (std::isnan(source[i])) c_printf("Sed source contam %ld cell %ld NAN", k, i);
    // The outlet mass is added to the run and event totals and then zeroed, so the next update
    // cannot count it twice. With chan_explicit set, it is left in the array.
    if (s.chan_explicit == 0) {
      s.SED_OUT_MASS[k] += outlet[i] / 1000.0;
      s.event_sed_out_mass[k] += outlet[i] / 1000.0;
      outlet[i] = 0.0;
    }
  }
}

// Runs once after the last constituent, since clearing between constituents would leave the later
// ones without the update's erosion, deposition and fluxes.
void clear_update_volumes(main_var_struct& s) {
  const long classes = classes_of(s);
  for (long i = 1; i <= s.cell_count; ++i) {
    for (long c = 0; c <= classes; ++c) {
      s.ov_sed_vol_eroded[i][c] = 0.0;
      s.ov_sed_vol_deposited[i][c] = 0.0;
      s.ov_sed_vol_qsx[i][c] = 0.0;
      s.ov_sed_vol_qsy[i][c] = 0.0;
    }
  }
  if (s.chan_explicit == 0)
    std::fill(s.ov_sed_outlet_volume.begin(), s.ov_sed_outlet_volume.end(), 0.0);
}

// ---- channel network -----------------------------------------------------------------------

long fine_count(const main_var_struct& s) { return static_cast<long>(s.num_fine_classes); }

// Besides the arrays, this asks for at least one link and one fine class. When it is false, the
// channel step returns without touching masses or totals.
bool channel_arrays_ready(const main_var_struct& s) {
  const long r = static_cast<long>(s.num_constituents);
  return r >= 1 && s.links >= 1 && s.ov_sed != nullptr && s.qsmax != nullptr &&
         s.ch_wash_vol != nullptr && s.chan_sed_conc != nullptr && s.sand != nullptr &&
         s.sed_density != nullptr && s.area != nullptr && fine_count(s) >= 1 &&
         s.chan_tot_node_mass.row_count >= r && s.chan_node_mass.row_count >= r &&
         s.chan_node_sed_source_mass.row_count >= r &&
         s.chan_node_fraction_dissolved.row_count >= r && s.attached_chan_flux.row_count >= r &&
         s.chan_qlat_sed_mass.plane_count >= r && s.chan_sed_contam_node_conc.plane_count >= r &&
         s.chan_sed_fract_attached.plane_count >= r &&
         static_cast<long>(s.temp_advect_flux.size()) >= s.num_flat_nodes &&
         static_cast<long>(s.source_chan_node.size()) >= s.num_flat_nodes;
}

void report_negative_total(double total) {
  // This only prints and the run goes on. Round-off such as -1e-17 stays silent.
  if (total <= -kTiny) std::fputs("error", stdout);
}

// Moves one constituent's sorbed mass through the network, books what left at the outlet, then
// splits nodes and lakes. The transport call comes first because the split and the source work on
// the totals it leaves behind.
void channel_constituent(main_var_struct& s, const chan_network& net, double h, long r) {
  const chan_sed_contam_args a = chan_sed_contam_args_of(s, net, h, r);
  const long lakes = a.lake_count;
  chan_sediment_contam(a);

  // The outlet is the last node of the last link, so the network's links must be numbered with the
  // outlet link at the end.
  const long outlet = chan_node_slot(net.nlinks, net.nx[net.nlinks], net.maxnodes);
  const double out = a.face_mass[outlet] / 1000.0;
  s.event_chan_outlet_sed_mass[r] += out;
  s.CHAN_OUTLET_SED_MASS[r] += out;
  s.GLOBAL_MASS_OUT[r] += out;

  const chan_sed_split_args split = chan_sed_split_args_of(s, net, r);
  update_chan_sed_contam_conc(split);

  double* total = a.chan_tot_node_mass;
  const double* fd = split.chan_node_fraction_dissolved;
  const double* dissolved = s.chan_node_mass[r];
  double* source = s.chan_node_sed_source_mass[r];
  double* flux = s.attached_chan_flux[r];
  for (long j = 1; j <= net.nlinks; ++j) {
    // Structure, lake and flooded links have no node split here, so their node totals and sources
    // are not changed by this loop.
    if (is_structure_lake_or_flooded(net.ltype[j])) continue;
    for (long k = 1; k <= net.nx[j]; ++k) {
      const long n = chan_node_slot(j, k, net.maxnodes);
      const double equilibrium = total[n] * fd[n];
      // The source is the change that brings the dissolved mass to equilibrium: a total of 8 with
      // share 0.25 and 1.5 dissolved gives 2 - 1.5 = 0.5 released to the water, and 6 stays
      // sorbed.
      source[n] += equilibrium - dissolved[n];
      total[n] -= equilibrium;
      report_negative_total(total[n]);
      // The mass that crossed the face becomes a mean rate over the step, 50 in 25 s giving 2. A
      // step of no length gives zero instead of a division by zero.
      flux[n] = h > 0.0 ? a.face_mass[n] / h : 0.0;
    }
  }
  // Without lakes the lake records are not built.
  if (lakes == 0) return;

  const lake_sed_split_args lk = lake_sed_split_args_of(s, r);
  update_lake_sed_contam_conc(lk);
  for (long l = 1; l <= lakes; ++l) {
    // Lakes follow the same rule as nodes: the source takes equilibrium minus dissolved mass, and
    // the total keeps the sorbed remainder.
    const double equilibrium = a.lake_tot_mass[l] * lk.lake_fraction_dissolved[l];
    s.lake_sed_contam_source[r][l] += equilibrium - s.lake_mass[r][l];
    a.lake_tot_mass[l] -= equilibrium;
    report_negative_total(a.lake_tot_mass[l]);
    // These are references into the source arrays, so zeroing them after booking clears the stored
    // amounts, and the next step starts its count from nothing.
    double& from_channel = a.chan_lake_sed_source[l];
    s.event_chan_lake_sed_contam_mass[r] += from_channel / 1000.0;
    s.CHAN_LAKE_SED_CONTAM_MASS[r] += from_channel / 1000.0;
    from_channel = 0.0;
    double& from_grid = a.ov_lake_sed_source[l];
    s.event_ov_lake_sed_contam_mass[r] += from_grid / 1000.0;
    s.OV_LAKE_SED_CONTAM_MASS[r] += from_grid / 1000.0;
    from_grid = 0.0;
  }
}

// Called after the constituent loop, so the settled volumes stay in place until the last
// constituent is done. Index 0 is cleared along with the fine classes.
void clear_settled_copy(main_var_struct& s) {
  if (s.SS_vol_lake_settled_copy == nullptr || s.chan_lakes == 0) return;
  for (long l = 1; l <= s.num_lakes; ++l) {
    for (long c = 0; c <= fine_count(s); ++c) s.SS_vol_lake_settled_copy[l][c] = 0.0;
  }
}

}  // namespace

void mainloop_ov_sediment_contam(main_var_struct& s, err_struct&) {
  if (s.sediment_contam == 0) return;
  if (!update_reached(s.ov_trans_next, s.current_time, s.time_step_days, kUpdateTolerance)) return;
  if (!overland_arrays_ready(s)) return;
  // One record serves all constituents; the number and the soil pointers in it are replaced on
  // each turn.
  ov_sediment_contam_args a = ov_sediment_contam_args_of(s);
  for (long k = 1; k <= s.num_constituents; ++k) overland_constituent(s, a, k);
  // The end volumes become the next update's starting volumes. This has to wait until the loop is
  // over, because each constituent copies its start from this array.
  refreshed_volumes(s, s.ov_sed_vol_susp);
  clear_update_volumes(s);
}

void mainloop_chan_sediment_contam(main_var_struct& s, err_struct&) {
  if (s.chan_con_trans == 0 || s.sediment_contam == 0) return;
  if (!update_reached(s.chan_trans_next, s.current_time, s.time_step_days, s.update_tolerance))
    return;
  if (!channel_arrays_ready(s)) return;
  // Days to seconds since the last channel transport, so 0.001 day is 86.4 s. The transport clock
  // is read here but not moved.
  const double h = (s.current_time - s.chan_trans_last) * 86400.0;
  const chan_network net = channel_network_of(s);
  for (long r = 1; r <= s.num_constituents; ++r) channel_constituent(s, net, h, r);
  clear_settled_copy(s);
}
