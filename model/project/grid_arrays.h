// The per-cell arrays of the model-state record that the grid allocation creates, listed once
// so that the declaration and the release cannot drift apart. Each entry is the field's name
// and its allocation label; the label differs from the name only where two arrays share one.
#pragma once

// One-dimensional arrays of reals, cells 1 to N (a few have another length; see the
// allocation).
#define VESKA_GRID_REAL_ARRAYS(X)                                                             \
  X(h, "h") X(h_max_flood, "h_max_flood") X(h_old, "h_old") X(hold_ov, "hold_ov")            \
  X(h_dep, "h_dep") X(ri, "ri") X(dh, "dh") X(sox, "sox") X(soy, "soy") X(sox2, "sox2")      \
  X(soy2, "soy2") X(qx, "qx") X(qy, "qy") X(volx, "volx") X(voly, "voly") X(qmap, "qmap")    \
  X(qmap_cum, "qmap_cum") X(hdummy, "hdummy") X(qdummy, "qdummy")                             \
  X(ovr_flow_block_area_frac, "ovr_flow_block_area_frac") X(ks_map, "ks_map")                 \
  X(hc_map, "hc_map") X(phi_map, "phi_map") X(lam_map, "lam_map") X(thr_map, "thr_map")       \
  X(area_redux, "area_redux") X(thi, "thi") X(surf, "surf") X(infdep, "infdep")              \
  X(infdep2, "infdep") X(fav, "fav") X(theta_all, "theta_all") X(bottomfav, "bottomfav")      \
  X(gwrechage, "gwrechage") X(gwrechargecalc, "gwrechargecalc") X(bottomfav2, "bottomfav")    \
  X(infdep_all, "infdep_all") X(teta_n, "teta_n") X(vinf_n, "vinf_n")                         \
  X(field_capacity, "field_capacity") X(Wp, "Wp") X(L1L2_Flux, "L1L2_Flux")                   \
  X(soil_depth, "soil_depth") X(Ws1, "Ws1") X(Ws1_L1, "Ws1_L1") X(Ws1_L2, "Ws1_L2")           \
  X(sm_inf_depth, "sm_inf_depth") X(gw_inf_redist_theta, "gw_inf_redist_theta")               \
  X(topo_dex, "topo_dex") X(wetdep, "wetdep") X(dtr, "dtr") X(avgks, "avgks")                 \
  X(totaldz, "totaldz") X(elevgw, "elevgw") X(gw_flux, "gw_flux")                             \
  X(bottom_elev, "bottom_elev") X(inf_rich, "inf_rich") X(river_source, "river_source")       \
  X(Adummy, "Adummy") X(Bdummy, "Bdummy") X(Ddummy, "Ddummy") X(Edummy, "Edummy")             \
  X(Fdummy, "Fdummy") X(Hdummy, "Hdummy") X(Qdummy, "Qdummy")                                 \
  X(gw_unsat_exchange, "gw_unsat_exchange") X(qwell, "qwell") X(qwell_static, "qwell_static") \
  X(qrecharge, "qrecharge") X(source, "source") X(gwh, "gwh") X(elevgw_old, "elevgw_old")     \
  X(TXX, "TXX") X(TYY, "TYY") X(DELX, "DELX") X(DELY, "DELY") X(STOR, "STOR")                 \
  X(gw_array_porosity, "gw_array_porosity") X(gw_Kx_hycond, "gw_Kx_hycond")                   \
  X(gw_Ky_hycond, "gw_Ky_hycond") X(A, "A") X(B, "B") X(C, "C") X(D, "D")                     \
  X(exfiltrate, "exfiltrate") X(Intercepted_Snow, "Intercepted_Snow")                         \
  X(Sublimated_from_Canopy, "Sublimated_from_Canopy") X(Drip_from_Canopy, "Drip_from_Canopy") \
  X(SHD, "SHD") X(LAI_Max, "LAI_Max") X(LAI_Min, "LAI_Min") X(alb, "alb") X(Ts, "Ts")         \
  X(fTs, "fTs") X(snowdepth, "snowdepth") X(snowdepth_m, "snowdepth_m")                       \
  X(Snowpack_Temp, "Snowpack_Temp") X(Snowpack_Density, "Snowpack_Density")                   \
  X(Prev_Timestep_Temp, "Prev_Timestep_Temp") X(SCF, "SCF") X(CFGI, "CFGI")                   \
  X(root_depth, "root_depth") X(DIRECT_EVAP, "DIRECT_EVAP") X(pot_et, "pot_et")               \
  X(pot_aet, "pot_aet") X(SE, "SE") X(direct_gridded, "direct_gridded")                       \
  X(diffuse_gridded, "diffuse_gridded") X(cloud_cover_gridded, "cloud_cover_gridded")         \
  X(temper_gridded, "temper_gridded") X(rh_gridded, "rh_gridded")                             \
  X(pres_gridded, "pres_gridded") X(vel_gridded, "vel_gridded")                               \
  X(eff_temp_gridded, "eff_temp_gridded") X(veg, "veg") X(Kt, "Kt") X(Rs, "Rs")               \
  X(ATI_2, "ATI_2") X(D_2, "D_2") X(H_Val, "H_Val") X(snow_melt_to_ov, "snow_melt_to_ov")     \
  X(TSNOW_P, "TSNOW_P") X(TSNOW_T, "TSNOW_T") X(PSNOW_Total, "PSNOW_Total") X(Wq, "Wq")       \
  X(Wi, "Wi") X(R_short, "R_short") X(R_long, "R_long") X(inc_solar_rad, "inc_solar_rad")     \
  X(Cell_Aspect_Eff_Rad_Percent, "Cell_Aspect_Eff_Rad_Percent")                               \
  X(albedo_w_snow, "albedo_w_snow") X(temper_gridded_sum, "temper_gridded_sum")               \
  X(icep_stor, "icep_stor") X(icep_coef, "icep_coef") X(icep_dep, "icep_dep")                 \
  X(ri_eff, "ri_eff") X(retent_dep, "retent_dep") X(dist_rough, "dist_rough")                 \
  X(dist_rough_copy, "dist_rough_copy")                                                      \
  X(roughness_exp, "roughness_exp") X(ov_mann_exp, "ov_mann_exp")

// One-dimensional arrays of 64-bit integers: per-cell arrays, the Richards lists and the
// output-cell lists.
#define VESKA_GRID_INTEGER_ARRAYS(X)                                                          \
  X(belowcon, "belowcon") X(rightcon, "rightcon") X(abovecon, "abovecon")                     \
  X(leftcon, "leftcon") X(yes_exfil, "yes_exfil") X(sat_source_cell, "sat_source_cell")       \
  X(iter_pond_1, "iter_pond_1") X(iter_n, "iter_n") X(no_wat_prof, "no_wat_prof")             \
  X(iter_i_less_k, "iter_i_less_k") X(soiltype, "soiltype") X(num1, "num1") X(num2, "num2")   \
  X(num3, "num3") X(numcells, "numcells") X(numtot, "numtot") X(bound_type, "bound_type")     \
  X(gwbound, "gwbound") X(snow_no_infil_cell, "snow_no_infil_cell") X(St_Event, "St_Event")   \
  X(LR_Num, "LR_Num") X(Hours_Since_Snow, "Hours_Since_Snow")                                 \
  X(melt_occurred, "melt_occurred") X(Snow_Accumulated_Hr, "Snow_Accumulated_Hr")             \
  X(oland_lake_mask, "oland_lake_mask") X(oland_lake_new, "oland_lake_new")                   \
  X(permaf_mask, "permaf_mask") X(overland_depth_row, "overland_depth_row")                   \
  X(overland_depth_col, "overland_depth_col") X(overland_wse_row, "overland_wse_row")         \
  X(overland_wse_col, "overland_wse_col") X(overland_Q_cum_row, "overland_Q_cum_row")         \
  X(overland_Q_cum_col, "overland_Q_cum_col") X(well_row, "well_row")                         \
  X(well_column, "well_column")

// Two-dimensional tables of reals [0..rows][0..columns].
#define VESKA_GRID_REAL_TABLES(X)                                                      \
  X(ovr_flow_block_frac, "ovr_flow_block_frac") X(THETA_ML, "THETA_ML")                \
  X(sn_stat, "sn_stat") X(snap_veska_params, "snap_veska_params")                      \
  X(Temp_Daily_Avg, "Temp_Daily_Avg") X(SNOW_PRECIP_6HR, "SNOW_PRECIP_6HR")            \
  X(Gage_XYZ_Lev_P_rh_c_w_t_qh, "Gage_XYZ_Lev_P_rh_c_w_t_qh") X(GAGE_IDW, "GAGE_IDW") \
  X(Dist_Cell2Gage, "Dist_Cell2Gage")

// Three-level tables of reals.
#define VESKA_GRID_REAL_CUBES(X) \
  X(Melt_Waves, "Melt_Waves") X(wave, "wave") X(El_T_P_e_es_LR, "El_T_P_e_es_LR")
