// The per-cell arrays of the options the project chose, the run values of long-term runs and
// the overland output-cell lists.
#include "allocators.h"
#include "location_pairs.h"
#include "model_state.h"
#include "startup_readers.h"
#include "veska_sim.h"

namespace {

// The three Richards lists have this fixed length whatever the number of cells; it is also kept in
// richards_list_length.
constexpr long kRichardsListLength = 151;
constexpr long kHoursPerDay = 24;

// Names and labels agree for all but infdep2 and bottomfav2, which are allocated explicitly.
#define VESKA_REAL(name) d_alloc(&s.name, n, #name)
// Both macros expect variables called s and n where they are used, and pass the field's own name
// as the allocation label. Each expands to one call, so it can follow an if without braces.
#define VESKA_INTEGER(name) l_alloc(&s.name, n, #name)

// These arrays are made for every run, apart from those behind an option. Code that touches an
// optional array must test the same flag, as nothing is allocated when the option is off.
void overland_arrays(main_var_struct& s, long n) {
  VESKA_REAL(h);
  if (s.flood_grid != 0) VESKA_REAL(h_max_flood);
  VESKA_REAL(h_old);
  VESKA_REAL(hold_ov);
  VESKA_REAL(h_dep);
  VESKA_REAL(ri);
  VESKA_REAL(dh);
  VESKA_REAL(sox);
  VESKA_REAL(soy);
  VESKA_REAL(sox2);
  VESKA_REAL(soy2);
  VESKA_REAL(qx);
  VESKA_REAL(qy);
  VESKA_REAL(volx);
  VESKA_REAL(voly);
  // Four outputs share the qmap array, so one combined test allocates it once; the cumulative
  // array below serves just two of them.
  if (s.discharge != 0 || s.overland_chan_discharge != 0 || s.cum_discharge != 0 ||
      s.cum_discharge_map != 0) {
    VESKA_REAL(qmap);
  }
  if (s.cum_discharge_map != 0 || s.cum_discharge != 0) VESKA_REAL(qmap_cum);
  VESKA_REAL(hdummy);
  VESKA_REAL(qdummy);
  VESKA_INTEGER(belowcon);
  VESKA_INTEGER(rightcon);
  VESKA_INTEGER(abovecon);
  VESKA_INTEGER(leftcon);
  if (s.ovr_flow_block != 0) {
    d2_alloc(n, 5, &s.ovr_flow_block_frac, "ovr_flow_block_frac");
    VESKA_REAL(ovr_flow_block_area_frac);
  }
  VESKA_INTEGER(yes_exfil);
  VESKA_INTEGER(sat_source_cell);
  if (s.conductivity != 0) VESKA_REAL(ks_map);
  if (s.capillary != 0) VESKA_REAL(hc_map);
  if (s.porosity != 0) VESKA_REAL(phi_map);
  if (s.pore_index != 0) VESKA_REAL(lam_map);
  if (s.residual_sat != 0) VESKA_REAL(thr_map);
  if (s.area_reduction != 0) VESKA_REAL(area_redux);
}

// Alloc_memory calls this when at least one of four infiltration schemes is on. The first group is
// common to them, and the blocks below add what a single scheme or option needs.
void infiltration_arrays(main_var_struct& s, long n) {
  VESKA_REAL(thi);
  VESKA_REAL(surf);
  VESKA_REAL(infdep);
  d_alloc(&s.infdep2, n, "infdep");
  VESKA_REAL(fav);
  VESKA_REAL(theta_all);
  VESKA_REAL(bottomfav);
  VESKA_REAL(gwrechage);
  VESKA_REAL(gwrechargecalc);
  d_alloc(&s.bottomfav2, n, "bottomfav");
  VESKA_REAL(infdep_all);
  if (s.inf_redistribution != 0) {
    VESKA_REAL(teta_n);
    VESKA_REAL(vinf_n);
    VESKA_REAL(field_capacity);
    VESKA_REAL(Wp);
    VESKA_INTEGER(iter_pond_1);
    VESKA_INTEGER(iter_n);
    VESKA_INTEGER(no_wat_prof);
    VESKA_INTEGER(iter_i_less_k);
  }
  // exfiltrate is made here only with both the moisture state and a water table; Read_GW1 makes it
  // later if it is still null.
  if (s.inf_moisture_state != 0) {
    VESKA_REAL(L1L2_Flux);
    VESKA_REAL(soil_depth);
    VESKA_REAL(Ws1);
    VESKA_REAL(Ws1_L1);
    VESKA_REAL(Ws1_L2);
    VESKA_REAL(sm_inf_depth);
    if (s.gw_simulation != 0) VESKA_REAL(gw_inf_redist_theta);
    if (s.water_table != 0) VESKA_REAL(exfiltrate);
  }
  if (s.sacramento != 0 && s.topo_index != 0) VESKA_REAL(topo_dex);
  // The multi-layer and Richards schemes both need soil types; a single test keeps the array from
  // being allocated twice when both are on.
  if (s.inf_multi_layer != 0 || s.inf_richards != 0) VESKA_INTEGER(soiltype);
  if (s.inf_multi_layer != 0) {
    VESKA_REAL(wetdep);
    d2_alloc(n, 4, &s.THETA_ML, "THETA_ML");
  }
  if (s.inf_richards == 0) return;
  VESKA_REAL(dtr);
  VESKA_REAL(avgks);
  VESKA_REAL(totaldz);
  s.richards_list_length = kRichardsListLength;
  l_alloc(&s.num1, kRichardsListLength, "num1");
  l_alloc(&s.num2, kRichardsListLength, "num2");
  l_alloc(&s.num3, kRichardsListLength, "num3");
  VESKA_INTEGER(numcells);
  VESKA_INTEGER(numtot);
  VESKA_INTEGER(bound_type);
  // elevgw, gw_flux and bottom_elev are needed by the groundwater part too. subsurface_arrays
  // skips them for Richards runs, since a second allocation would replace these pointers.
  VESKA_REAL(elevgw);
  VESKA_REAL(gw_flux);
  VESKA_REAL(bottom_elev);
  VESKA_REAL(inf_rich);
  // Every cell starts with bound_type 1, so the array has a defined code before other code sets
  // one. The loop runs from 1 to n with n included, as cells are numbered from 1.
  for (long i = 1; i <= n; ++i) s.bound_type[i] = 1;
}

// This is the counterpart of infiltration_arrays: whatever that function made for Richards must be
// left alone here.
void subsurface_arrays(main_var_struct& s, long n) {
  const bool richards = s.inf_richards != 0;
  const bool groundwater = s.gw_simulation != 0;
  // Read_New_Streams can switch chan_con_trans on for channel sediment, so testing both flags
  // covers that case whichever step runs first.
  if (s.water_table != 0 || s.stream_loss != 0 || s.chan_con_trans != 0 ||
      s.channel_sediment != 0) {
    VESKA_INTEGER(gwbound);
    if (s.chan_explicit != 0) VESKA_REAL(river_source);
    if (!richards) {
      VESKA_REAL(elevgw);
      VESKA_REAL(gw_flux);
    }
  }
  // One set of work arrays serves groundwater, overland transport, nutrients and Richards.
  if (groundwater || s.ov_con_trans != 0 || s.nutrients != 0 || richards) {
    VESKA_REAL(Adummy);
    VESKA_REAL(Bdummy);
    VESKA_REAL(Ddummy);
    VESKA_REAL(Edummy);
    VESKA_REAL(Fdummy);
    VESKA_REAL(Hdummy);
    VESKA_REAL(Qdummy);
  }
  // From here on the arrays belong to the groundwater solver; the boundary and work arrays above
  // can be needed without it.
  if (!groundwater) return;
  VESKA_REAL(gw_unsat_exchange);
  VESKA_REAL(qwell);
  VESKA_REAL(qwell_static);
  VESKA_REAL(qrecharge);
  VESKA_REAL(source);
  VESKA_REAL(gwh);
  VESKA_REAL(elevgw_old);
  VESKA_REAL(TXX);
  VESKA_REAL(TYY);
  VESKA_REAL(DELX);
  VESKA_REAL(DELY);
  VESKA_REAL(STOR);
  VESKA_REAL(gw_array_porosity);
  VESKA_REAL(gw_Kx_hycond);
  VESKA_REAL(gw_Ky_hycond);
  // With Richards the unsaturated-zone start-up creates the solver coefficients.
  if (richards) return;
  VESKA_REAL(bottom_elev);
  VESKA_REAL(A);
  VESKA_REAL(B);
  VESKA_REAL(C);
  VESKA_REAL(D);
}

// Besides allocating, this sets run values, and some of them size later arrays: the gage count
// must be set before the gage tables, and the elevation bands must have been counted beforehand.
void long_term_arrays(main_var_struct& s, long n) {
  VESKA_REAL(Intercepted_Snow);
  VESKA_REAL(Sublimated_from_Canopy);
  VESKA_REAL(Drip_from_Canopy);
  VESKA_REAL(SHD);
  VESKA_REAL(LAI_Max);
  VESKA_REAL(LAI_Min);

  VESKA_REAL(alb);
  VESKA_REAL(Ts);
  VESKA_REAL(fTs);
  VESKA_REAL(snowdepth);
  VESKA_REAL(snowdepth_m);
  VESKA_REAL(Snowpack_Temp);
  VESKA_REAL(Snowpack_Density);
  VESKA_REAL(Prev_Timestep_Temp);
  // Room for six waves per cell is made whatever the option; melt_wave_count, set at the end, says
  // whether six or one are used.
  d3_alloc(n, 6, 3, &s.Melt_Waves, "Melt_Waves");
  VESKA_INTEGER(snow_no_infil_cell);
  d2_alloc(n, 23, &s.sn_stat, "sn_stat");
  d3_alloc(n, 51, 5, &s.wave, "wave");
  d2_alloc(n, 11, &s.snap_veska_params, "snap_veska_params");
  VESKA_REAL(SCF);
  VESKA_REAL(CFGI);
  VESKA_REAL(root_depth);
  VESKA_REAL(DIRECT_EVAP);
  VESKA_REAL(pot_et);
  VESKA_REAL(pot_aet);
  // A factor of 1 leaves a product unchanged until another value is stored.
  for (long i = 1; i <= n; ++i) s.SCF[i] = 1.0;

  if (s.gtfsm != 0) VESKA_REAL(SE);
  VESKA_REAL(direct_gridded);
  VESKA_REAL(diffuse_gridded);
  VESKA_REAL(cloud_cover_gridded);
  VESKA_REAL(temper_gridded);
  VESKA_REAL(rh_gridded);
  VESKA_REAL(pres_gridded);
  VESKA_REAL(vel_gridded);
  VESKA_REAL(eff_temp_gridded);
  d2_alloc(2, kHoursPerDay, &s.Temp_Daily_Avg, "Temp_Daily_Avg");
  if (s.et_calc_penman != 0) {
    VESKA_REAL(veg);
    VESKA_REAL(Kt);
    VESKA_REAL(Rs);
  }
  VESKA_REAL(ATI_2);
  VESKA_REAL(D_2);
  d2_alloc(n, 8, &s.SNOW_PRECIP_6HR, "SNOW_PRECIP_6HR");
  VESKA_INTEGER(St_Event);
  VESKA_REAL(H_Val);
  VESKA_REAL(snow_melt_to_ov);
  VESKA_REAL(TSNOW_P);
  VESKA_REAL(TSNOW_T);
  VESKA_REAL(PSNOW_Total);
  VESKA_REAL(Wq);
  VESKA_REAL(Wi);

  s.yes_dalr_flag = s.options.yes_dalr_flag;
  // The value is copied only when the flag is 1; with other flags the field keeps what it had.
  if (s.yes_dalr_flag == 1) s.yes_dalr_flag_value = s.options.yes_dalr_flag_value;
  // Without the option the minimum falls back to 0.4.
  s.veg_trans_min = s.options.veg_trans_min != 0 ? s.options.veg_trans_min_value : 0.4;
  // One gage is assumed here, so the gage tables below have room for a single one.
  s.hmet_station_count = 1;

  const long gages = s.hmet_station_count;
  d2_alloc(gages, 10, &s.Gage_XYZ_Lev_P_rh_c_w_t_qh, "Gage_XYZ_Lev_P_rh_c_w_t_qh");
  d2_alloc(gages, 7, &s.GAGE_IDW, "GAGE_IDW");
  d2_alloc(n, gages, &s.Dist_Cell2Gage, "Dist_Cell2Gage");
  // The middle extent is the count from Determine_HMET_Elevation_Bands_Information, which is at
  // least 4.
  d3_alloc(gages, s.hmet_band_count, 6, &s.El_T_P_e_es_LR, "El_T_P_e_es_LR");

  // The empty parentheses clear the memory: row 0 stays a null pointer, and the hours of rows 1 to
  // n start as false. Each row is a separate new[], so release needs delete[] for the rows and
  // then for the pointer array.
  s.shaded_hours = new bool*[n + 1]();
  for (long i = 1; i <= n; ++i) s.shaded_hours[i] = new bool[kHoursPerDay]();

  VESKA_REAL(R_short);
  VESKA_REAL(R_long);
  VESKA_REAL(inc_solar_rad);
  d_alloc(&s.Cell_Aspect_Eff_Rad_Percent, n + 1, "Cell_Aspect_Eff_Rad_Percent");
  VESKA_INTEGER(LR_Num);
  VESKA_INTEGER(Hours_Since_Snow);
  VESKA_INTEGER(melt_occurred);
  VESKA_REAL(albedo_w_snow);
  VESKA_INTEGER(Snow_Accumulated_Hr);
  VESKA_REAL(temper_gridded_sum);

  s.melt_wave_count = s.snap_retention != 0 ? 6 : 1;
}

// The effective rain array is needed with interception or with snow held in the canopy. The
// else-if makes it once when both are on.
void surface_arrays(main_var_struct& s, long n) {
  if (s.interception_coeff != 0 || s.options.storage_capacity != 0) {
    VESKA_REAL(icep_stor);
    VESKA_REAL(icep_coef);
    VESKA_REAL(icep_dep);
    VESKA_REAL(ri_eff);
  } else if (s.snow_canopy_intercept != 0) {
    VESKA_REAL(ri_eff);
  }
  VESKA_REAL(retent_dep);
  VESKA_REAL(dist_rough);
  VESKA_REAL(roughness_exp);
  VESKA_REAL(ov_mann_exp);
  if (s.overland_lake_map != 0) {
    VESKA_INTEGER(oland_lake_mask);
    VESKA_INTEGER(oland_lake_new);
  }
}

#undef VESKA_REAL
#undef VESKA_INTEGER

}  // namespace

// The cell count and option flags must be final before this runs, because they decide which arrays
// exist and how long they are. Infiltration comes before the subsurface arrays, which rely on what
// Richards has already made.
void veska_sim::Alloc_memory() {
  main_var_struct& s = *state;
  const long n = s.cell_count;
  overland_arrays(s, n);
  const bool infiltration = s.inf_green_ampt != 0 || s.inf_redistribution != 0 ||
                            s.inf_multi_layer != 0 || s.inf_richards != 0;
  if (infiltration) infiltration_arrays(s, n);
  subsurface_arrays(s, n);
  if (s.long_term != 0) long_term_arrays(s, n);
  surface_arrays(s, n);

  // The reference members point into the run state, so the count and the two arrays filled by
  // read_location_pairs land there directly, with no copying back.
  struct location_list {
    int64_t option;
    gFILE& file;
    const char* name;
    const char* kind;
    const char* row_label;
    const char* col_label;
    int64_t& count;
    long*& rows;
    long*& cols;
  };
  const location_list lists[] = {
      {s.overland_depths, s.overland_depth_location_fp, s.overland_depth_location_file,
       "overland depth locations", "overland_depth_row", "overland_depth_col",
       s.overland_depth_count, s.overland_depth_row, s.overland_depth_col},
      {s.overland_wse, s.overland_wse_location_fp, s.overland_wse_location_file,
       "overland wse locations", "overland_wse_row", "overland_wse_col", s.overland_wse_count,
       s.overland_wse_row, s.overland_wse_col},
      {s.cum_discharge, s.overland_Q_cum_location_fp, s.overland_Q_cum_location_file,
       "overland cummulative discharge locations", "overland_Q_cum_row", "overland_Q_cum_col",
       s.overland_Q_cum_count, s.overland_Q_cum_row, s.overland_Q_cum_col},
  };
  for (const location_list& list : lists) {
    // An option that is off leaves its count and pointers untouched, and its file is not asked
    // for.
    if (list.option == 0) continue;
    startup_readers::require_input(err, list.file, list.name, list.kind);
    read_location_pairs(list.file, list.name, s.grid_rows, s.grid_cols, list.row_label,
                        list.col_label, err, list.count, list.rows, list.cols);
  }
}
