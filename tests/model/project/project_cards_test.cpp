/*
 * Checks the table of project cards and the reader that carries the cards out. The first tests ask
 * caGetTAVRINCommand for the code of a keyword and compare project_card_rows with a catalogue
 * written out here. The others go through the fixture: a short project text is read, and then the
 * options, job and precip records are examined field by field or byte by byte. The byte
 * comparisons count on a reading starting from default records, so one fixture can read many texts
 * in a row.
 */
#include "project_cards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "nutrient_module.h"
#include "project_reader_fixture.h"

namespace {

// Several keywords may carry one code, as vul, metric and simulation_input do with 185, so the
// code does not identify a keyword; the pair does. The spelling counts too, since the pairs are
// compared with the table letter by letter: ov_BMP and overland_Q_cum_location keep their capitals
// here.
struct keyword_code {
  const char* keyword;
  int64_t code;
};

// The catalogue of project cards, keyword by keyword.
constexpr keyword_code kCatalogue[] = {
    {"units", 0},
    {"gridsize", 1},
    {"rows", 2},
    {"cols", 3},
    {"tot_time", 4},
    {"timestep", 5},
    {"start_date", 39},
    {"start_time", 40},
    {"end_time", 382},
    {"outslope", 6},
    {"outrow", 7},
    {"outcol", 8},
    {"latitude", 22},
    {"longitude", 23},
    {"gmt", 24},
    {"long_term", 25},
    {"strict_julian_date", 82},
    {"event_min_q", 33},
    {"st_time_step", 391},
    {"qout_cfs", 37},
    {"hyd_freq", 11},
    {"map_freq", 12},
    {"map_type", 13},
    {"watershed_mask", 106},
    {"elevation", 107},
    {"mapping_table", 9},
    {"st_mapping_table", 395},
    {"materials", 167},
    {"time_series_file", 312},
    {"elev_series_file", 314},
    {"precip_unif", 16},
    {"rain_intensity", 17},
    {"rain_duration", 18},
    {"precip_file", 132},
    {"rain_inv_distance", 176},
    {"rain_thiessen", 177},
    {"radar_mm", 178},
    {"radar_intensity", 124},
    {"quiet", 38},
    {"super_quiet", 385},
    {"num_threads", 390},
    {"pause", 307},
    {"flush_buffer", 308},
    {"suppress_printing", 164},
    {"analyzers", 397},
    {"project_folder", 396},
    {"project_path", 396},
    {"replace_params", 376},
    {"replace_vals", 377},
    {"replace_line", 378},
    {"replace_folder", 379},
    {"output_folder", 379},
    {"vul", 185},
    {"metric", 185},
    {"simulation_input", 185},
    {"fline", 168},
    {"summary", 179},
    {"outlet_hydro", 180},
    {"sig_outlet_hydro", 181},
    {"vul_hydro", 182},
    {"cell_hydro", 183},
    {"runoff_mmph", 470},
    {"rainfall_mmph", 471},
    {"discharge", 133},
    {"cum_discharge", 134},
    {"cum_discharge_map", 135},
    {"overland_chan_discharge", 136},
    {"depth", 137},
    {"inf_depth", 138},
    {"surf_moist", 139},
    {"rate_of_infil", 140},
    {"dis_rain", 141},
    {"gw_recharge_cum", 142},
    {"gw_recharge_inc", 143},
    {"chan_depth", 144},
    {"chan_sed_flux", 145},
    {"chan_discharge", 146},
    {"chan_stage", 147},
    {"chan_velocity", 148},
    {"in_hyd_location", 149},
    {"out_hyd_location", 150},
    {"in_gwflux_location", 151},
    {"out_gwflux_location", 152},
    {"in_celldepdis_location", 153},
    {"out_celldepdis_location", 154},
    {"out_dep_location", 239},
    {"out_con_location", 240},
    {"out_mass_location", 241},
    {"overland_depths", 208},
    {"overland_depth_location", 209},
    {"overland_wse", 210},
    {"overland_wse_location", 211},
    {"overland_Q_cum_location", 212},
    {"daily_output", 384},
    {"flood_grid", 309},
    {"flood_stream", 310},
    {"include_channel_depth", 15},
    {"dis_profile", 128},
    {"dis_profile_out", 129},
    {"wat_surf_profile", 130},
    {"wat_surf_profile_out", 131},
    {"fyssi", 383},
    {"overtype", 98},
    {"overland_momentum", 99},
    {"overland_strict_dt", 100},
    {"roughness", 112},
    {"manning_n", 10},
    {"ovr_flow_block", 468},
    {"ov_BMP", 469},
    {"reten_depth", 14},
    {"retention", 170},
    {"initial_depth", 108},
    {"ov_boundary", 311},
    {"overland_backwater", 53},
    {"dike_map", 274},
    {"embankment", 274},
    {"lowspot_file", 275},
    {"overland_lake_map", 286},
    {"overland_lake_file", 287},
    {"ov_pump", 380},
    {"chan_preiss", 19},
    {"chan_explic", 20},
    {"diffusive_wave", 20},
    {"chan_drain", 21},
    {"chan_backwater", 184},
    {"chan_mesh", 277},
    {"non_ortho_channels", 272},
    {"stream_cell", 273},
    {"links", 125},
    {"nodes", 126},
    {"channel_input", 127},
    {"section_table", 169},
    {"max_courant_number", 276},
    {"first_order_chan_q", 278},
    {"overbank_flow", 44},
    {"overbank_max_dv", 45},
    {"head_bound", 46},
    {"bound_depth", 47},
    {"bound_ts", 48},
    {"k_river", 49},
    {"m_river", 50},
    {"stream_loss", 54},
    {"alpha", 155},
    {"beta", 156},
    {"theta", 157},
    {"channel_gridsize", 158},
    {"channel_deltat", 159},
    {"drain_time", 160},
    {"q_min", 161},
    {"n_links", 162},
    {"max_nodes", 163},
    {"m_lake", 123},
    {"lake", 120},
    {"lake_elev", 121},
    {"lakes_mask", 165},
    {"lakes_elevation", 166},
    {"lake_output", 122},
    {"lake_pump", 315},
    {"explic_backwater", 51},
    {"explic_hotstart", 52},
    {"write_chan_hotstart", 279},
    {"hotstart_is_depth", 280},
    {"read_chan_hotstart", 281},
    {"write_ov_hotstart", 282},
    {"ov_init_depth", 283},
    {"read_ov_hotstart", 283},
    {"read_sm_hotstart", 284},
    {"write_sm_hotstart", 285},
    {"init_elev_head", 381},
    {"storm_sewer", 292},
    {"grid_pipe", 293},
    {"superlink_c_opt", 294},
    {"high_head_release", 295},
    {"superlink_drainmod", 296},
    {"pipe_flow", 297},
    {"pipe_head", 298},
    {"pipe_tile", 299},
    {"superlink_junc_location", 300},
    {"superlink_node_location", 301},
    {"superlink_junc_flow", 302},
    {"superlink_node_flow", 303},
    {"storm_drain", 304},
    {"drain_grid_pipe", 305},
    {"drain_output", 306},
    {"green_ampt", 171},
    {"inf_redist", 172},
    {"no_cont_inf_redist", 173},
    {"inf_layered_soil", 55},
    {"inf_richards", 86},
    {"soil_type_map", 56},
    {"soil_layer_input_file", 85},
    {"conductivity", 113},
    {"capillary", 115},
    {"porosity", 116},
    {"moisture", 117},
    {"pore_index", 118},
    {"residual_sat", 119},
    {"soil_moist_depth", 41},
    {"top_layer_depth", 42},
    {"mixing_layer_depth", 43},
    {"area_reduction", 174},
    {"unif_area_reduction", 175},
    {"richards_weight", 87},
    {"richards_dtheta_max", 88},
    {"richards_k_option", 89},
    {"richards_c_option", 90},
    {"richards_upper_option", 91},
    {"richards_iter_max", 92},
    {"water_table", 93},
    {"aquifer_bottom", 94},
    {"aquifer_delta_z", 95},
    {"in_theta_location", 96},
    {"out_theta_location", 97},
    {"gw_simulation", 191},
    {"gw_assign_theta", 192},
    {"gw_lsor_dir", 193},
    {"gw_timestep", 194},
    {"gw_lsor_con", 195},
    {"single_unsat_sat", 196},
    {"gw_leakage_rate", 197},
    {"gw_relax_coeff", 198},
    {"gw_fluxboundtable", 199},
    {"gw_flux_boundtable", 199},
    {"gw_boundfile", 200},
    {"gw_output", 201},
    {"gw_porosity_map", 202},
    {"gw_unif_porosity", 203},
    {"gw_hycond_map", 204},
    {"gw_unif_hycond", 205},
    {"gw_well_level", 206},
    {"out_well_location", 207},
    {"use_wells", 313},
    {"sacramento", 288},
    {"sacramento_pars", 288},
    {"topo_index", 289},
    {"conceptual_gw", 290},
    {"topo_index_cgs", 291},
    {"cfgi", 213},
    {"cfgi_index", 214},
    {"gtfsm", 215},
    {"cfgi_k", 216},
    {"permafrost_gipl", 217},
    {"out_gipl_temp", 218},
    {"gipl_timestep", 219},
    {"multi_layer_infil_gipl", 220},
    {"hmet_surfaways", 34},
    {"hmet_samson", 35},
    {"hmet_okb", 36},
    {"hmet_ascii", 58},
    {"hmet_ascii_pet", 59},
    {"hmet_orog_gages", 60},
    {"orogvar_hmet", 435},
    {"hmet_elev_gage", 441},
    {"hmet_xcoord_gage", 442},
    {"hmet_ycoord_gage", 443},
    {"hmet_lapse_rate", 444},
    {"yes_dalr_flag", 451},
    {"veg_trans_min", 453},
    {"et_calc_penman", 31},
    {"et_calc_deardorff", 32},
    {"albedo", 26},
    {"vheight", 27},
    {"tcoeff", 28},
    {"canopy", 29},
    {"wilting_point", 30},
    {"seasonal_rs", 101},
    {"seasonal_rs_spring", 102},
    {"seasonal_rs_fall", 103},
    {"seasonal_rs_summer_start", 104},
    {"seasonal_rs_summer_end", 105},
    {"storage_capacity", 109},
    {"interception_coeff", 110},
    {"interception", 111},
    {"snow_roughness", 186},
    {"snow_darcy", 187},
    {"snow_reynolds", 188},
    {"snow_no_infiltrate", 189},
    {"snow_calibrate", 190},
    {"init_swe_depth", 419},
    {"snow_swe_file", 420},
    {"snow_sd_file", 421},
    {"snow_temp", 455},
    {"snow_canopy_intercept", 422},
    {"nwsrfs_snow", 423},
    {"nwsrfs_snow_w_rad", 424},
    {"eb_snow", 425},
    {"hy_snow", 426},
    {"reb_snow", 427},
    {"nwsrfs_retention", 428},
    {"tessik_waves", 429},
    {"snap_retention", 430},
    {"multiple_melt_waves", 431},
    {"snap_snow_depth", 432},
    {"route_lat_snow", 433},
    {"nwsrfs_elev_snow", 434},
    {"nwsrfs_mf_constant", 436},
    {"nwsrfs_mf_max", 437},
    {"nwsrfs_mf_min", 438},
    {"nwsrfs_fr_use", 439},
    {"nwsrfs_scf", 440},
    {"nwsrfs_tipm", 445},
    {"nwsrfs_nmf", 446},
    {"nwsrfs_fua", 447},
    {"nwsrfs_plwhc", 448},
    {"snow_temp_base", 449},
    {"snow_pxtemp", 450},
    {"soil_erosion", 61},
    {"adjust_channel_bed", 62},
    {"soil_erodability", 63},
    {"crop_management", 64},
    {"conservation_practice", 65},
    {"sand_map", 66},
    {"silt_map", 67},
    {"in_sed_loc", 68},
    {"vol_sed_susp", 69},
    {"max_sed_flux", 70},
    {"net_sed_volume", 71},
    {"outlet_sed_flux", 72},
    {"outlet_sed_tss", 73},
    {"out_tss_loc", 74},
    {"out_sed_loc", 75},
    {"sand_size", 76},
    {"silt_size", 77},
    {"clay_size", 78},
    {"water_temp", 79},
    {"sed_porosity", 80},
    {"adjust_elev", 81},
    {"contam_map", 114},
    {"chan_con_trans", 242},
    {"chan_point_input", 243},
    {"chan_decay_coef", 244},
    {"chan_disp_coef", 245},
    {"init_chan_conc", 246},
    {"ov_con_trans", 247},
    {"all_contam_output", 248},
    {"ov_point_source", 249},
    {"ov_con_map", 250},
    {"ov_decay_coef", 251},
    {"ov_disp_coef", 252},
    {"ov_uptake_rate", 253},
    {"kinetics_timestep_factor", 254},
    {"soil_kinetics_timestep_factor", 255},
    {"ov_mass_load", 256},
    {"soil_con_trans", 257},
    {"soil_contam", 257},
    {"soil_static_conc", 258},
    {"soil_noflux", 259},
    {"sediment_contam", 260},
    {"sourcefile", 346},
    {"nutrients", 323},
    {"total_ov_n", 398},
    {"total_ov_p", 399},
    {"total_chan_n", 400},
    {"total_chan_kn", 401},
    {"total_chan_p", 402},
    {"chan_ph", 403},
    {"soils_dlv_p", 404},
    {"soils_dlv_c", 405},
    {"soils_dlv_n", 406},
    {"ntr_sum", 375},
    {"optimize", 83},
    {"optimize_sed", 84},
    {"calib_comp_data", 392},
    {"calib_obs_data", 393},
    {"calib_obj_func", 394},
    {"yrm", 222},
    {"purv", 223},
    {"yrm_event_num", 224},
    {"purv_first", 225},
    {"moist_to_purv", 226},
    {"ksat_to_purv", 227},
    {"rough_to_purv", 228},
    {"poros_to_purv", 229},
    {"erosivity_to_purv", 230},
    {"crop_fact_to_purv", 231},
    {"net_erosion_to_purv", 232},
    {"moist_from_purv", 233},
    {"ksat_from_purv", 234},
    {"rough_from_purv", 235},
    {"erosivity_from_purv", 236},
    {"crop_fact_from_purv", 237},
    {"et_demand_from_purv", 238},
    {"lumo_input", 322},
    {"lumo_fluxes", 386},
    {"lumo_nodes_to_segs", 387},
    {"lumo_segment_map", 388},
    {"lumo_segment_fluxes", 389},
    {"xybdyoutput_pts", 456},
    {"xybdyoutput_mask", 457},
    {"xybdyoutput_ovdep", 458},
    {"xybdyoutput_gwhead", 459},
    {"xybdyoutput_stflow", 460},
    {"xybdyinput_ovdep", 461},
    {"xybdyinput_gwhead", 462},
    {"xybdyinput_stflow", 463},
    {"xybdyinput_sttimeseries", 464},
    {"xybdyinput_gwheadinterp", 465},
    {"xybdyinput_ovdepthinterp", 466},
    {"xybdyinput_ov_stage_interp", 467},
    {"trof_file", 316},
    {"trof_base_grid", 317},
    {"trof_base_stream", 318},
    {"trof_compression", 319},
    {"trof_datasetgroup", 320},
    {"xwindows", 261},
    {"xrain", 262},
    {"xgwrecharge", 263},
    {"xdepth", 264},
    {"xinfdep", 265},
    {"x_freq", 266},
    {"xchan", 267},
    {"xwin_width", 268},
    {"xwin_height", 269},
    {"xbig", 270},
    {"xsurf", 271},
    {"stream_info", 321},
    {"ov_init_no2", 325},
    {"st_init_no2", 337},
    {"out_ov_no2", 347},
    {"out_st_no2", 356},
    {"out_hyd_no2", 365},
    {"ov_init_no3", 326},
    {"st_init_no3", 338},
    {"out_ov_no3", 348},
    {"out_st_no3", 357},
    {"out_hyd_no3", 366},
    {"ov_init_nh4", 327},
    {"st_init_nh4", 339},
    {"out_ov_nh4", 349},
    {"out_st_nh4", 358},
    {"out_hyd_nh4", 367},
    {"ov_init_on", 328},
    {"st_init_on", 340},
    {"out_ov_on", 350},
    {"out_st_on", 359},
    {"out_hyd_on", 368},
    {"ov_init_op", 329},
    {"st_init_op", 341},
    {"out_ov_op", 351},
    {"out_st_op", 360},
    {"out_hyd_op", 369},
    {"ov_init_dp", 330},
    {"st_init_dp", 342},
    {"out_ov_dp", 352},
    {"out_st_dp", 361},
    {"out_hyd_dp", 370},
    {"ov_init_alg", 331},
    {"st_init_alg", 343},
    {"out_ov_alg", 353},
    {"out_st_alg", 362},
    {"out_hyd_alg", 371},
    {"ov_init_cbod", 332},
    {"st_init_cbod", 344},
    {"out_ov_cbod", 354},
    {"out_st_cbod", 363},
    {"out_hyd_cbod", 372},
    {"ov_init_do", 333},
    {"st_init_do", 345},
    {"out_ov_do", 355},
    {"out_st_do", 364},
    {"out_hyd_do", 373},
    {"aq_env", 324},
    {"ov_doc_init", 334},
    {"ov_doc_foc", 335},
    {"ov_dispersion", 336},
    {"no2_km", 413},
    {"no3_km", 414},
    {"nh4_km", 415},
    {"on_km", 416},
    {"op_km", 417},
    {"dp_km", 418},
    {"no2_koc", 407},
    {"no3_koc", 408},
    {"nh4_koc", 409},
    {"on_koc", 410},
    {"op_koc", 411},
    {"dp_koc", 412},
};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Every other letter in capitals: "Overland_q_cum_location" style spellings.
std::string mixed(std::string text) {
  // The index steps over characters, not letters, so an underscore uses up a turn: gw_output
  // becomes Gw_oUtPuT.
  for (size_t i = 0; i < text.size(); i += 2) {
    text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  }
  return text;
}

int64_t lookup(const std::string& text, int64_t quiet = 0) {
  // The function takes a writable char pointer, so it gets a copy and the caller's text stays out
  // of its reach. With quiet left at 0, an unknown word prints its warning, which the tests below
  // capture.
  std::string line = text;
  return caGetTAVRINCommand(line.data(), quiet);
}

// Three spellings per keyword cover the ways a line can be cut: the bare word, capitals with a
// blank before the value, and leading blanks with mixed letters and a comma as the separator. For
// the keyword rows these are "rows", "ROWS 1" and "  RoWs,x", and each must give 2.
TEST(ProjectCardTable, MapsEveryCatalogueKeywordToItsCodeInAnyLetterCase) {
  testing::internal::CaptureStdout();
  for (const keyword_code& entry : kCatalogue) {
    SCOPED_TRACE(entry.keyword);
    EXPECT_EQ(lookup(entry.keyword), entry.code);
    EXPECT_EQ(lookup(upper(entry.keyword) + " 1"), entry.code);
    EXPECT_EQ(lookup("  " + mixed(entry.keyword) + ",x"), entry.code);
  }
  // An unknown word also yields 185, so for vul, metric and simulation_input the code alone proves
  // nothing; the missing warning shows that they were recognised.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // The loop above notices a keyword that the table lacks. Comparing the two sets also catches the
  // opposite case, a row in the table that the catalogue does not list.
  std::set<std::pair<std::string, int64_t>> expected;
  for (const keyword_code& entry : kCatalogue) expected.insert({entry.keyword, entry.code});
  std::set<std::pair<std::string, int64_t>> table;
  for (const card_row& row : project_card_rows()) table.insert({row.keyword, row.code});
  // The set drops repeated pairs, so an entry copied twice into the catalogue does not raise this
  // number. Adding a card with a new keyword means raising it by one.
  EXPECT_EQ(expected.size(), 477u);
  EXPECT_EQ(table, expected);
}

// The 472 numbers from 0 to 471 less the five gaps leave 467 codes. The catalogue has 477 keywords
// because ten of them are further names for a code that another keyword already has, such as
// embankment for 274 or read_ov_hotstart for 283.
TEST(ProjectCardTable, UsesTheCodesZeroTo471WithoutTheFiveUnusedOnes) {
  std::set<int64_t> codes;
  for (const card_row& row : project_card_rows()) codes.insert(row.code);
  std::set<int64_t> expected;
  for (int64_t code = 0; code <= 471; ++code) {
    if (code != 57 && code != 221 && code != 374 && code != 452 && code != 454) {
      expected.insert(code);
    }
  }
  EXPECT_EQ(codes, expected);
  // The values just outside either end of the range give a null pointer and not a neighbouring
  // row, as does kNone.
  EXPECT_EQ(project_card_effect(-1), nullptr);
  EXPECT_EQ(project_card_effect(472), nullptr);
  EXPECT_EQ(project_card_effect(project_card::kNone), nullptr);
}

// Code 185 stands for a line with nothing to do: an empty or blank line, a # comment, and three
// words that are accepted but have no effect.
TEST(ProjectCardTable, GivesTheIgnoredCodeForCommentsEmptyLinesAndAcceptedWords) {
  testing::internal::CaptureStdout();
  for (const char* line : {"", "   ", "# units 1", "#", "vul", "VUL 3", "Metric",
                           "simulation_input x", "Overland_q_cum_location"}) {
    SCOPED_TRACE(line);
    // The catalogue spells this keyword with a capital Q and the line has a small one. A search
    // that minded the case of that letter would fall through to 185 here.
    EXPECT_EQ(lookup(line), std::strcmp(line, "Overland_q_cum_location") == 0 ? 212 : 185);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  // Neither a longer word nor a shorter one may match units. Both give the ignored code, and the
  // warning shows the word in small letters without the value after it, so "UNITSX 1" is reported
  // as unitsx.
  EXPECT_EQ(lookup("UNITSX 1"), 185);
  EXPECT_EQ(lookup("unit 1"), 185);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warning: unknown card found in the project file: unitsx\n"
            "Warning: unknown card found in the project file: unit\n");
}

// Adds byte copies of the records to the base fixture, for tests that must show what a card left
// alone as well as what it set.
class ProjectCardsTest : public ProjectReaderTest {
 protected:
  // The records' bytes, to show that a card stored nothing.
  std::vector<unsigned char> snapshot() const {
    std::vector<unsigned char> bytes;
    // The options go in whole, with the pointers they hold, so a card that creates an object
    // changes the snapshot too. What such a pointer refers to is not followed.
    append(bytes, *options);
    append(bytes, job);
    append(bytes, precip);
    return bytes;
  }

  template <class T>
  static void append(std::vector<unsigned char>& bytes, const T& record) {
    const auto* begin = reinterpret_cast<const unsigned char*>(&record);
    bytes.insert(bytes.end(), begin, begin + sizeof(T));
  }

  // Reads a project that must fail with an error record and gives it.
  err_struct refused(const std::string& text) {
    // Only an err_struct is caught here. The int codes that the calibration cards throw pass
    // through to the test, which then fails.
    try {
      read(text);
    } catch (const err_struct& thrown) {
      return thrown;
    }
    ADD_FAILURE() << "accepted: " << text;
    return {};
  }
};

// Reads one project per table row with the value 1, which passes as a number and as a file name
// alike. The calibration cards accept fixed words, so for them 1 ends in code 103 or 104.
TEST_F(ProjectCardsTest, AcceptsEveryKeywordWithAValueAndWarnsAboutNone) {
  for (const card_row& row : project_card_rows()) {
    SCOPED_TRACE(row.keyword);
    const std::string keyword = row.keyword;
    int64_t expected = 0;
    if (keyword == "calib_comp_data") expected = 103;
    if (keyword == "calib_obj_func") expected = 104;
    // The missing replacement files and the XY boundary input end the reading.
    if (keyword == "replace_params" || keyword == "replace_vals") expected = 400;
    // A layer of its own, as the folder cards change it.
    replace_io layer;
    layer.SetErrorPtr(&err);
    tavrinoptions own_options(&layer);
    // NUTRIENTS goes first because the nutrient cards are refused with code 79 without it. For the
    // nutrients row itself the card then simply comes twice, which the reader accepts.
    write_file("p.prj", "VESKAPROJECT\nNUTRIENTS\n" + upper(keyword) + " 1\n");
    int64_t thrown = 0;
    testing::internal::CaptureStdout();
    try {
      // The reader is called directly because this row has its own layer and options. It reports
      // failure in two ways, as a bare int or as an err_struct, and both are brought down to one
      // number for the comparison.
      caReadTAVRINProject("p.prj", own_options, job, precip, 0, layer, series, elev);
    } catch (int code) {
      thrown = code;
    } catch (const err_struct& error) {
      thrown = error.code;
    }
    // Fetched after the try block so that capturing ends on the failing rows too; a capture left
    // open would break the next one.
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(thrown, expected);
    // Other output is allowed: RETEN_DEPTH 1 takes the number but prints a usage warning.
    EXPECT_EQ(output.find("unknown card"), std::string::npos) << output;
  }
}

TEST_F(ProjectCardsTest, ReadsTheExampleProjectWithoutAWarning) {
  const std::string example =
      read_file(std::string(SUITE_SOURCE_DIR) + "/examples/watershed/example.prj");
  ASSERT_FALSE(example.empty());
  EXPECT_EQ(read(example), "");
  EXPECT_STREQ(options->watershed_mask_file, "mask.msk");
  EXPECT_EQ(job.start_hour, 13);
  EXPECT_EQ(options->overtype, 2);
}

TEST_F(ProjectCardsTest, PrintsTheValuesOfThePrintingCardsAndStoresOnlyTheUnits) {
  // Real values are printed with six decimals and whole-number ones are cut, not rounded: Q_MIN
  // 0.25 gives 0.250000 and DRAIN_TIME 7.9 gives 7. The lines come out in the order of the cards.
  EXPECT_EQ(read("VESKAPROJECT\nUNITS 1\nALPHA 0.5\nBETA 2\nTHETA 0.75\nCHANNEL_GRIDSIZE 30\n"
                 "CHANNEL_DELTAT 5\nDRAIN_TIME 7.9\nQ_MIN 0.25\nN_LINKS 12\nMAX_NODES 3\n"),
            "Units flag = 1\nAlpha = 0.500000\nBeta = 2.000000\nTheta = 0.750000\n"
            "Channel grid size = 30.000000\nChannel time step = 5\nDrainage time = 7\n"
            "Minimum channel flow = 0.250000\nNumber of links = 12\nNumber of nodes = 3\n");
  EXPECT_EQ(job.units, 1);
}

// Equal bytes mean that the records end at their defaults, which is not quite the same as nothing
// being written: OVERTYPE ADE_PC gives 2, and 2 is also the starting value. The row case that sets
// 1 first and then Ade shows that such a word can store its number.
TEST_F(ProjectCardsTest, ChangesNothingForCardsThatStoreNothing) {
  read("VESKAPROJECT\n");
  const std::vector<unsigned char> fresh = snapshot();
  for (const char* lines :
       {"ALPHA 0.5\nBETA 2\nTHETA 0.75\nCHANNEL_GRIDSIZE 30\nCHANNEL_DELTAT 5\nDRAIN_TIME 7\n"
        "Q_MIN 0.25\nN_LINKS 12\nMAX_NODES 3\n",
        "GW_BOUNDFILE\n", "TESSIK_WAVES 1\n", "HMET_ASCII_PET\n", "RADAR_INTENSITY 3\n",
        "LAKE 1\nLAKE_ELEV 2\nLAKES_MASK m\nLAKES_ELEVATION e\n", "FLINE\n", "NTR_SUM\n",
        "NUM_THREADS 2\n", "OVERTYPE ADE_PC\n", "RICHARDS_C_OPTION foo\n",
        "RICHARDS_K_OPTION geo\n"}) {
    SCOPED_TRACE(lines);
    read(std::string("VESKAPROJECT\n") + lines);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both byte vectors; the trace
    // names the cards.
    EXPECT_TRUE(snapshot() == fresh);
  }
}

// Bundles the three records so that one argument reaches the check functions; it holds references
// and must not outlive the records.
struct records_view {
  const tavrinoptions& o;
  const tavrinjobcontrolrecord& j;
  const tavrinprecip& p;
};

struct row_case {
  const char* lines;
  // A plain function pointer, so the lambdas in the table capture nothing and take the records
  // through the argument.
  void (*check)(const records_view& r);
};

// Each row pins down a rule about values, order or shared fields. GRIDSIZE 10 followed by 30 gives
// 30, and GRIDSIZE abc gives 0 because text without a leading number reads as zero. An option word
// that is not known leaves the default, as RICHARDS_C_OPTION foo does. These words match in any
// letter case, yet close spellings differ: OVERTYPE ADE-PC gives 3 and ADE_PC gives 2.
const row_case kRowCases[] = {
    {"START_DATE 2005 6 1\nSTART_TIME 13\nEND_TIME 2005 6 2 12 30",
     [](const records_view& r) {
       EXPECT_EQ(r.j.start_year, 2005);
       EXPECT_EQ(r.j.start_month, 6);
       EXPECT_EQ(r.j.start_day, 1);
       EXPECT_EQ(r.j.start_hour, 13);
       // START_TIME 13 names no minute; a missing second number counts as 0.
       EXPECT_EQ(r.j.start_minute, 0);
       EXPECT_EQ(r.j.end_year, 2005);
       EXPECT_EQ(r.j.end_month, 6);
       EXPECT_EQ(r.j.end_day, 2);
       EXPECT_EQ(r.j.end_hour, 12);
       EXPECT_EQ(r.j.end_minute, 30);
     }},
    {"PRECIP_FILE r.dat\nPRECIP_UNIF",
     [](const records_view& r) {
       // PRECIP_UNIF switches the file off but leaves its name in the record, so precip_file
       // decides and a filled name proves nothing.
       EXPECT_EQ(r.p.precip_file, 0);
       EXPECT_STREQ(r.p.precip_file_name, "r.dat");
     }},
    {"PRECIP_FILE \"rain gauges.dat\"\nRAIN_THIESSEN\nRAIN_INTENSITY 2.5\nRAIN_DURATION 30",
     [](const records_view& r) {
       EXPECT_EQ(r.p.precip_file, 1);
       EXPECT_STREQ(r.p.precip_file_name, "rain gauges.dat");
       EXPECT_EQ(r.p.rain_interpolation, 1);
       EXPECT_EQ(r.p.rain_intensity, 2.5);
       EXPECT_EQ(r.p.rain_duration, 30);
     }},
    {"GMT",
     [](const records_view& r) {
       EXPECT_EQ(r.j.gmt, 0.0);
       // A missing offset is stored as 0.0, the same as an explicit zero; the flag is what records
       // that the card was given.
       EXPECT_EQ(r.j.gmt_flag, 1);
     }},
    {"HYD_FREQ 2.5\nMAP_FREQ 2.5",
     [](const records_view& r) {
       EXPECT_EQ(r.j.hyd_freq, 2.5);
       // map_freq holds a whole number, so 2.5 is cut to 2, while hyd_freq keeps the fraction.
       EXPECT_EQ(r.j.map_freq, 2);
     }},
    {"GRIDSIZE 10\nGRIDSIZE 30", [](const records_view& r) { EXPECT_EQ(r.j.gridsize, 30.0); }},
    {"GRIDSIZE 10\nGRIDSIZE abc", [](const records_view& r) { EXPECT_EQ(r.j.gridsize, 0.0); }},
    {"  Watershed_Mask,mask.msk",
     [](const records_view& r) { EXPECT_STREQ(r.o.watershed_mask_file, "mask.msk"); }},
    {"MAPPING_TABLE m.cmt\nST_MAPPING_TABLE s.smt\nFLUSH_BUFFER 200\nSOIL_EROSION 3",
     [](const records_view& r) {
       EXPECT_STREQ(r.o.mapping_table_file, "m.cmt");
       EXPECT_EQ(r.o.mapping_table, 1);
       EXPECT_STREQ(r.o.st_mapping_table_file, "s.smt");
       EXPECT_EQ(r.o.st_mapping_table, 1);
       EXPECT_EQ(r.o.flush_buffer, 1);
       // The number goes into a field of its own beside the on/off flag, here 200 next to 1, and
       // SOIL_EROSION 3 is split the same way into flag and method.
       EXPECT_EQ(r.o.flush_buffer_value, 200);
       EXPECT_EQ(r.o.soil_erosion, 1);
       EXPECT_EQ(r.o.soil_erosion_method, 3);
     }},
    {"SIG_OUTLET_HYDRO\nCELL_HYDRO c.out",
     [](const records_view& r) {
       EXPECT_EQ(r.o.sig_outlet_hydro, 1);  // the flag is set without a name
       EXPECT_STREQ(r.o.sig_outlet_hydro_file, "");
       EXPECT_STREQ(r.o.cell_hydro_file, "c.out");
     }},
    {"RICHARDS_WEIGHT", [](const records_view& r) { EXPECT_EQ(r.o.richards_weight, 0.0); }},
    {"OVERTYPE 3", [](const records_view& r) { EXPECT_EQ(r.o.overtype, 3); }},
    {"OVERTYPE ADE-PC", [](const records_view& r) { EXPECT_EQ(r.o.overtype, 3); }},
    {"overtype ade-pc", [](const records_view& r) { EXPECT_EQ(r.o.overtype, 3); }},
    {"OVERTYPE ADE_PC", [](const records_view& r) { EXPECT_EQ(r.o.overtype, 2); }},
    {"OVERTYPE explicit", [](const records_view& r) { EXPECT_EQ(r.o.overtype, 1); }},
    {"OVERTYPE 1\nOVERTYPE Ade", [](const records_view& r) { EXPECT_EQ(r.o.overtype, 2); }},
    {"OVERTYPE 7", [](const records_view& r) { EXPECT_EQ(r.o.overtype, 7); }},
    {"OVERTYPE", [](const records_view& r) { EXPECT_EQ(r.o.overtype, 2); }},
    {"RICHARDS_K_OPTION ARIT", [](const records_view& r) { EXPECT_EQ(r.o.richards_k_option, 1); }},
    {"RICHARDS_K_OPTION arithmetic\nRICHARDS_K_OPTION Geometric",
     [](const records_view& r) { EXPECT_EQ(r.o.richards_k_option, 2); }},
    {"RICHARDS_C_OPTION foo", [](const records_view& r) { EXPECT_EQ(r.o.richards_c_option, 0); }},
    {"RICHARDS_C_OPTION HAVERCAMP\nRICHARDS_C_OPTION brook",
     [](const records_view& r) { EXPECT_EQ(r.o.richards_c_option, 1); }},
    {"RICHARDS_C_OPTION Havercamp",
     [](const records_view& r) { EXPECT_EQ(r.o.richards_c_option, 2); }},
    {"RICHARDS_UPPER_OPTION xyz",
     [](const records_view& r) { EXPECT_EQ(r.o.richards_upper_option, 0); }},
    {"RICHARDS_UPPER_OPTION aver",
     [](const records_view& r) { EXPECT_EQ(r.o.richards_upper_option, 3); }},
    {"RICHARDS_UPPER_OPTION Green_Ampt",
     [](const records_view& r) { EXPECT_EQ(r.o.richards_upper_option, 2); }},
    {"CHAN_EXPLIC\nCHAN_DRAIN",
     [](const records_view& r) {
       // The last routing card decides the method, 2 for CHAN_DRAIN after 3 for CHAN_EXPLIC, but
       // it does not undo the side effect of the first: CHAN_EXPLIC also set non_ortho_channels,
       // and that stays on.
       EXPECT_EQ(r.j.channel_routing_method, 2);
       EXPECT_EQ(r.o.non_ortho_channels, 1);
     }},
    {"CHAN_PREISS\nDIFFUSIVE_WAVE",
     [](const records_view& r) { EXPECT_EQ(r.j.channel_routing_method, 3); }},
    {"CHAN_MESH\nCHAN_BACKWATER",
     [](const records_view& r) { EXPECT_EQ(r.j.channel_routing_method, 5); }},
    {"BOUND_TS f.dat",
     [](const records_view& r) {
       EXPECT_EQ(r.o.bound_ts, 1);
       // BOUND_TS sets the head boundary flag as well, so HEAD_BOUND need not be given beside it.
       EXPECT_EQ(r.o.head_bound, 1);
       EXPECT_STREQ(r.o.bound_ts_file, "f.dat");
     }},
    {"EXPLIC_HOTSTART a\nREAD_CHAN_HOTSTART b",
     [](const records_view& r) {
       EXPECT_EQ(r.o.explic_hotstart, 1);
       EXPECT_EQ(r.o.read_chan_hotstart, 1);
       // Both cards write the one input name, so the later b replaces a while both flags stay set.
       // The output name is a separate field and stays empty.
       EXPECT_STREQ(r.o.chan_hotstart_in_file, "b");
       EXPECT_STREQ(r.o.chan_hotstart_out_file, "");
     }},
    {"OVERBANK_MAX_DV 0.2\nM_LAKE 4\nEMBANKMENT d.asc\nREAD_OV_HOTSTART h.ovh",
     [](const records_view& r) {
       EXPECT_EQ(r.o.overbank_max_dv, 1);
       EXPECT_EQ(r.o.overbank_max_dv_value, 0.2);
       EXPECT_EQ(r.o.m_lake, 1);
       EXPECT_EQ(r.o.m_lake_value, 4.0);
       EXPECT_EQ(r.o.dike_map, 1);
       // EMBANKMENT is a second keyword for DIKE_MAP and fills the same field and flag;
       // READ_OV_HOTSTART does so for OV_INIT_DEPTH.
       EXPECT_STREQ(r.o.dike_map_file, "d.asc");
       EXPECT_EQ(r.o.ov_init_depth, 1);
       EXPECT_STREQ(r.o.ov_init_depth_file, "h.ovh");
     }},
    {"GREEN_AMPT\nINF_RICHARDS",
     [](const records_view& r) { EXPECT_EQ(r.j.infiltration_method, 4); }},
    {"INF_LAYERED_SOIL\nINF_REDIST",
     [](const records_view& r) { EXPECT_EQ(r.j.infiltration_method, 2); }},
    {"MOISTURE",
     [](const records_view& r) {
       EXPECT_EQ(r.o.moisture, 1);
       // A bare MOISTURE sets the flag without a name. The row after this one shows that it also
       // leaves an earlier name in place.
       EXPECT_STREQ(r.o.moisture_file, "");
     }},
    {"MOISTURE m.asc\nMOISTURE",
     [](const records_view& r) { EXPECT_STREQ(r.o.moisture_file, "m.asc"); }},
    {"AREA_REDUCTION a.asc\nAREA_REDUCTION",
     [](const records_view& r) {
       EXPECT_EQ(r.o.area_reduction, 1);
       // Unlike MOISTURE, a bare AREA_REDUCTION wipes the name given before it, so the two cards
       // cannot share one handling of a missing value.
       EXPECT_STREQ(r.o.area_reduction_file, "");
     }},
    {"GW_BOUNDFILE b.dat\nGW_BOUNDFILE",
     [](const records_view& r) {
       EXPECT_EQ(r.o.gw_boundfile, 1);
       // A bare GW_BOUNDFILE changes nothing: flag and name here come from the first line, and on
       // its own the card leaves the records at their defaults.
       EXPECT_STREQ(r.o.gw_boundfile_file, "b.dat");
     }},
    {"GW_FLUX_BOUNDTABLE t.dat\nSACRAMENTO_PARS s.dat",
     [](const records_view& r) {
       EXPECT_EQ(r.j.gw_fluxboundtable, 1);
       EXPECT_STREQ(r.o.gw_fluxboundtable_file, "t.dat");
       EXPECT_EQ(r.o.sacramento, 1);
       EXPECT_STREQ(r.o.sacramento_file, "s.dat");
     }},
    {"PERMAFROST_GIPL g.in\nMULTI_LAYER_INFIL_GIPL h.in",
     [](const records_view& r) {
       EXPECT_EQ(r.o.permafrost_gipl, 1);
       EXPECT_EQ(r.o.multi_layer_infil_gipl, 1);
       // Both cards keep their file in gipl_file, so the later name wins although both flags are
       // set.
       EXPECT_STREQ(r.o.gipl_file, "h.in");
     }},
    {"HMET_SAMSON s.dat\nHMET_OKB o.dat",
     [](const records_view& r) {
       EXPECT_STREQ(r.o.hmet_file, "o.dat");
       // The HMET cards share hmet_file, while their flags add up: the second card replaces the
       // name but does not clear the flag of the first.
       EXPECT_EQ(r.o.hmet_samson, 1);
       EXPECT_EQ(r.o.hmet_okb, 1);
       EXPECT_EQ(r.o.hmet_surfaways, 0);
     }},
    {"HMET_OROG_GAGES g.dat",
     [](const records_view& r) {
       EXPECT_STREQ(r.o.hmet_orog_gages_file, "g.dat");
       EXPECT_EQ(r.o.hmet_orog_gages, 1);
       EXPECT_EQ(r.o.orogvar_hmet, 1);
     }},
    {"INTERCEPTION",
     [](const records_view& r) {
       // INTERCEPTION switches on the flags that belong to INTERCEPTION_COEFF and
       // STORAGE_CAPACITY, so it stands for both.
       EXPECT_EQ(r.o.interception_coeff, 1);
       EXPECT_EQ(r.o.storage_capacity, 1);
     }},
    {"NWSRFS_MF_MAX 1.5\nSNOW_TEMP t.dat",
     [](const records_view& r) {
       EXPECT_EQ(r.o.nwsrfs_mf_max, 1);
       EXPECT_EQ(r.o.nwsrfs_mf_max_value, 1.5);
       EXPECT_EQ(r.o.snow_temp, 1);
       EXPECT_STREQ(r.o.snow_temp_file, "t.dat");
       // SNOW_TEMP has code 455 and the XY output cards begin at 456, so this watches the border
       // between the two groups: a snow card must leave the XY output off.
       EXPECT_EQ(r.o.xybdyoutput, 0);
     }},
    {"YRM_EVENT_NUM",
     [](const records_view& r) {
       // Without a number the event is -1 and not 0, so a missing value stays distinct from a
       // given zero, and the flag is still set.
       EXPECT_EQ(r.o.yrm_event_num, -1);
       EXPECT_EQ(r.o.yrm_event_num_flag, 1);
     }},
    {"YRM_EVENT_NUM 4", [](const records_view& r) { EXPECT_EQ(r.o.yrm_event_num, 4); }},
    {"SOILS_DLV_P\nSOILS_DLV_C",
     [](const records_view& r) {
       // These fields hold 2 when their card is given, not 1, so a test for equality with 1 would
       // miss them.
       EXPECT_EQ(r.o.soils_dlv_p, 2);
       EXPECT_EQ(r.o.soils_dlv_c, 2);
       EXPECT_EQ(r.o.soils_dlv_n, 0);
     }},
    {"TROF_COMPRESSION 5", [](const records_view& r) { EXPECT_EQ(r.o.trof_compression, 5); }},
    {"RADAR_MM\nPAUSE\nSUPPRESS_PRINTING 2",
     [](const records_view& r) {
       EXPECT_EQ(r.o.radar_mm, 1);
       EXPECT_EQ(r.o.pause, 1);
       EXPECT_EQ(r.o.suppress_printing, 2);
     }},
    {"LUMO_INPUT l.dat\nLUMO_FLUXES\nLUMO_SEGMENT_MAP s.map",
     [](const records_view& r) {
       EXPECT_EQ(r.o.lumo.lumo_input, 1);
       EXPECT_STREQ(r.o.lumo.lumo_input_file, "l.dat");
       EXPECT_EQ(r.o.lumo.lumo_fluxes, 1);
       EXPECT_STREQ(r.o.lumo.lumo_segment_map_file, "s.map");
     }},
    {"XYBDYOUTPUT_MASK nest.msk\nXYBDYOUTPUT_OVDEP ov.xy\nXYBDYOUTPUT_GWHEAD gw.xy\n"
     "XYBDYOUTPUT_STFLOW st.xy",
     [](const records_view& r) {
       EXPECT_EQ(r.o.xybdyoutput, 1);
       EXPECT_EQ(r.o.xyoutput.kind, kXYOutputMask);
       // The mask file goes into the kSource slot, and kind says that it is a mask.
       // XYBDYOUTPUT_PTS in the next row uses the same slot with another kind, so the name cannot
       // be interpreted without kind.
       EXPECT_STREQ(r.o.xyoutput.names[xy_output::kSource], "nest.msk");
       EXPECT_STREQ(r.o.xyoutput.names[xy_output::kOverland], "ov.xy");
       EXPECT_STREQ(r.o.xyoutput.names[xy_output::kGroundwater], "gw.xy");
       EXPECT_STREQ(r.o.xyoutput.names[xy_output::kStream], "st.xy");
     }},
    {"XYBDYOUTPUT_PTS p.xy",
     [](const records_view& r) {
       EXPECT_EQ(r.o.xybdyoutput, 1);
       EXPECT_EQ(r.o.xyoutput.kind, kXYOutputPoints);
       EXPECT_STREQ(r.o.xyoutput.names[xy_output::kSource], "p.xy");
     }},
};

TEST_F(ProjectCardsTest, CarriesOutEachCardRow) {
  for (const row_case& c : kRowCases) {
    SCOPED_TRACE(c.lines);
    // A fresh options record, so that the XY output object starts as constructed.
    options = std::make_unique<tavrinoptions>(&rio);
    EXPECT_EQ(read(std::string("VESKAPROJECT\n") + c.lines + "\n"), "");
    c.check(records_view{*options, job, precip});
  }
}

// ---- every row of the time, run-control, output, surface-water and pipe-network cards ---------

using V = tavrinoption_values;
using J = tavrinjobcontrolrecord;
using P = tavrinprecip;

// One field a card changes: where it lies in the bytes of the three records and what it holds.
struct field_change {
  // Counted from the start of the option values, with the job record and the precipitation record
  // following directly, not from the start of the record that owns the field.
  size_t offset;
  std::vector<unsigned char> bytes;
};

// Gives the place of a record in the joined bytes: 0 for the option values, sizeof(V) for the job
// record, sizeof(V) + sizeof(J) for the precipitation record. The order must match the one in
// which the test below appends them, or the expected bytes land in the wrong fields.
template <class R>
size_t record_start() {
  if constexpr (std::is_same_v<R, V>) return 0;
  if constexpr (std::is_same_v<R, J>) return sizeof(V);
  if constexpr (std::is_same_v<R, P>) return sizeof(V) + sizeof(J);
}

template <class R, class T>
size_t offset_of(T R::*member) {
  // offsetof needs a member name, but here the field comes as a pointer to member, so its distance
  // is measured on a real object. The object is built once for each pairing of record and field
  // type and then kept.
  static const auto probe = std::make_unique<R>();
  return record_start<R>() + static_cast<size_t>(reinterpret_cast<const char*>(&(*probe.*member)) -
                                                 reinterpret_cast<const char*>(probe.get()));
}

template <class R, class T, class U>
field_change holds(T R::*member, U value) {
  // The value takes the type of the field before its bytes are copied: the literal 1 for an
  // int64_t flag becomes eight bytes and not those of an int. Without this the expected pattern
  // would have the wrong length.
  const T typed = static_cast<T>(value);
  const auto* begin = reinterpret_cast<const unsigned char*>(&typed);
  return {offset_of(member), std::vector<unsigned char>(begin, begin + sizeof(T))};
}

template <class R>
field_change holds(char (R::*member)[kOptionNameSize], const char* name) {
  // The whole name array is expected, zeros behind the text included, so leftovers of a longer
  // earlier name count as a difference. The fill also supplies the terminator, which memcpy does
  // not copy, so a name must be shorter than kOptionNameSize.
  std::vector<unsigned char> bytes(kOptionNameSize, 0);
  std::memcpy(bytes.data(), name, std::strlen(name));
  return {offset_of(member), bytes};
}

// Card lines with the complete list of what they change. A field that is not listed is expected to
// keep its default, and an empty list means that the records end as they began.
struct change_case {
  std::string lines;
  std::vector<field_change> changes;
};

struct name_row {
  const char* keyword;
  char (V::*name)[kOptionNameSize];
  int64_t V::*flag;  // null for cards that set no flag
};

// Some cards share a name field and differ in the flag: explic_hotstart and read_chan_hotstart
// both write chan_hotstart_in_file, and explic_backwater and write_chan_hotstart both write
// chan_hotstart_out_file. Others, such as dike_map and embankment, share both and are plain
// synonyms.
constexpr name_row kNameRows[] = {
    {"watershed_mask", &V::watershed_mask_file, nullptr},
    {"elevation", &V::elevation_file, nullptr},
    {"mapping_table", &V::mapping_table_file, &V::mapping_table},
    {"st_mapping_table", &V::st_mapping_table_file, &V::st_mapping_table},
    {"materials", &V::materials_file, nullptr},
    {"analyzers", &V::analyzers_file, &V::analyzers},
    {"summary", &V::summary_file, nullptr},
    {"outlet_hydro", &V::outlet_hydro_file, nullptr},
    {"sig_outlet_hydro", &V::sig_outlet_hydro_file, &V::sig_outlet_hydro},
    {"vul_hydro", &V::vul_hydro_file, &V::vul_hydro},
    {"cell_hydro", &V::cell_hydro_file, nullptr},
    {"runoff_mmph", &V::runoff_mmph_file, &V::runoff_mmph},
    {"rainfall_mmph", &V::rainfall_mmph_file, &V::rainfall_mmph},
    {"discharge", &V::discharge_file, &V::discharge},
    {"cum_discharge", &V::cum_discharge_file, &V::cum_discharge},
    {"cum_discharge_map", &V::cum_discharge_map_file, &V::cum_discharge_map},
    {"depth", &V::depth_file, &V::depth},
    {"inf_depth", &V::inf_depth_file, &V::inf_depth},
    {"surf_moist", &V::surf_moist_file, &V::surf_moist},
    {"rate_of_infil", &V::rate_of_infil_file, &V::rate_of_infil},
    {"dis_rain", &V::dis_rain_file, &V::dis_rain},
    {"gw_recharge_cum", &V::gw_recharge_cum_file, &V::gw_recharge_cum},
    {"gw_recharge_inc", &V::gw_recharge_inc_file, &V::gw_recharge_inc},
    {"chan_depth", &V::chan_depth_file, &V::chan_depth},
    {"chan_sed_flux", &V::chan_sed_flux_file, &V::chan_sed_flux},
    {"chan_discharge", &V::chan_discharge_file, &V::chan_discharge},
    {"chan_stage", &V::chan_stage_file, &V::chan_stage},
    {"chan_velocity", &V::chan_velocity_file, &V::chan_velocity},
    {"in_hyd_location", &V::in_hyd_location_file, &V::in_hyd_location},
    {"out_hyd_location", &V::out_hyd_location_file, nullptr},
    {"in_gwflux_location", &V::in_gwflux_location_file, &V::in_gwflux_location},
    {"out_gwflux_location", &V::out_gwflux_location_file, nullptr},
    {"in_celldepdis_location", &V::in_celldepdis_location_file, &V::in_celldepdis_location},
    {"out_celldepdis_location", &V::out_celldepdis_location_file, nullptr},
    {"out_dep_location", &V::out_dep_location_file, &V::out_dep_location},
    {"out_con_location", &V::out_con_location_file, &V::out_con_location},
    {"out_mass_location", &V::out_mass_location_file, &V::out_mass_location},
    {"overland_depths", &V::overland_depths_file, &V::overland_depths},
    {"overland_depth_location", &V::overland_depth_location_file, nullptr},
    {"overland_wse", &V::overland_wse_file, &V::overland_wse},
    {"overland_wse_location", &V::overland_wse_location_file, nullptr},
    {"overland_Q_cum_location", &V::overland_Q_cum_location_file, nullptr},
    {"daily_output", &V::daily_output_file, &V::daily_output},
    {"flood_grid", &V::flood_grid_file, &V::flood_grid},
    {"flood_stream", &V::flood_stream_file, &V::flood_stream},
    {"dis_profile", &V::dis_profile_file, nullptr},
    {"dis_profile_out", &V::dis_profile_out_file, nullptr},
    {"wat_surf_profile", &V::wat_surf_profile_file, nullptr},
    {"wat_surf_profile_out", &V::wat_surf_profile_out_file, nullptr},
    {"fyssi", &V::fyssi_file, &V::fyssi},
    {"roughness", &V::roughness_file, &V::roughness},
    {"initial_depth", &V::initial_depth_file, &V::initial_depth},
    {"dike_map", &V::dike_map_file, &V::dike_map},
    {"embankment", &V::dike_map_file, &V::dike_map},
    {"lowspot_file", &V::lowspot_file, &V::lowspot_file_flag},
    {"overland_lake_map", &V::overland_lake_map_file, &V::overland_lake_map},
    {"overland_lake_file", &V::overland_lake_file, nullptr},
    {"ov_pump", &V::ov_pump_file, &V::ov_pump},
    {"stream_cell", &V::stream_cell_file, nullptr},
    {"links", &V::links_file, nullptr},
    {"nodes", &V::nodes_file, nullptr},
    {"channel_input", &V::channel_input_file, nullptr},
    {"section_table", &V::section_table_file, nullptr},
    {"lake_output", &V::lake_output_file, &V::lake_output},
    {"lake_pump", &V::lake_pump_file, &V::lake_pump},
    {"explic_backwater", &V::chan_hotstart_out_file, &V::explic_backwater},
    {"explic_hotstart", &V::chan_hotstart_in_file, &V::explic_hotstart},
    {"write_chan_hotstart", &V::chan_hotstart_out_file, &V::write_chan_hotstart},
    {"read_chan_hotstart", &V::chan_hotstart_in_file, &V::read_chan_hotstart},
    {"write_ov_hotstart", &V::write_ov_hotstart_file, &V::write_ov_hotstart},
    {"ov_init_depth", &V::ov_init_depth_file, &V::ov_init_depth},
    {"read_ov_hotstart", &V::ov_init_depth_file, &V::ov_init_depth},
    {"read_sm_hotstart", &V::read_sm_hotstart_file, &V::read_sm_hotstart},
    {"write_sm_hotstart", &V::write_sm_hotstart_file, &V::write_sm_hotstart},
    {"storm_sewer", &V::storm_sewer_file, &V::storm_sewer},
    {"grid_pipe", &V::grid_pipe_file, nullptr},
    {"pipe_flow", &V::pipe_flow_file, &V::pipe_flow},
    {"pipe_head", &V::pipe_head_file, &V::pipe_head},
    {"pipe_tile", &V::pipe_tile_file, &V::pipe_tile},
    {"superlink_junc_location", &V::superlink_junc_location_file, &V::superlink_junc_location},
    {"superlink_node_location", &V::superlink_node_location_file, &V::superlink_node_location},
    {"superlink_junc_flow", &V::superlink_junc_flow_file, &V::superlink_junc_flow},
    {"superlink_node_flow", &V::superlink_node_flow_file, &V::superlink_node_flow},
    {"storm_drain", &V::storm_drain_file, &V::storm_drain},
    {"drain_grid_pipe", &V::drain_grid_pipe_file, nullptr},
    {"drain_output", &V::drain_output_file, &V::drain_output},
};

std::vector<change_case> change_cases() {
  std::vector<change_case> cases;
  for (const name_row& row : kNameRows) {
    // The name holds a blank, so each of these cards is also checked for quoted values. FLOOD_GRID
    // "a b.dat", for example, must write a b.dat into flood_grid_file and, through the next line,
    // 1 into flood_grid.
    change_case c{upper(row.keyword) + " \"a b.dat\"", {holds(row.name, "a b.dat")}};
    // Without a flag the list stops at the name, and the byte comparison then fails if the card
    // sets some flag after all.
    if (row.flag != nullptr) c.changes.push_back(holds(row.flag, 1));
    cases.push_back(c);
  }
  // These rows also state side effects and missing values. CHAN_EXPLIC lists two changes because
  // it sets non_ortho_channels besides method 3. RAIN_THIESSEN followed by RAIN_INV_DISTANCE has
  // an empty list, as the second card puts the interpolation back to its default. EVENT_MIN_Q
  // without a number is expected to store 0.0.
  const std::vector<change_case> others = {
      {"UNITS 1", {holds(&J::units, 1)}},
      {"GRIDSIZE 2.5", {holds(&J::gridsize, 2.5)}},
      {"ROWS 7\nCOLS 8", {holds(&J::rows, 7), holds(&J::cols, 8)}},
      {"TOT_TIME 90\nTIMESTEP 2.5", {holds(&J::tot_time, 90), holds(&J::timestep, 2.5)}},
      {"START_DATE 2005 6 1\nSTART_TIME 13 30",
       {holds(&J::start_year, 2005), holds(&J::start_month, 6), holds(&J::start_day, 1),
        holds(&J::start_hour, 13), holds(&J::start_minute, 30)}},
      {"END_TIME 2006 7 2 14 45",
       {holds(&J::end_year, 2006), holds(&J::end_month, 7), holds(&J::end_day, 2),
        holds(&J::end_hour, 14), holds(&J::end_minute, 45)}},
      {"OUTSLOPE 0.25\nOUTROW 3\nOUTCOL 4",
       {holds(&J::outslope, 0.25), holds(&J::outrow, 3), holds(&J::outcol, 4)}},
      {"LATITUDE 42.5\nLONGITUDE 91.25", {holds(&J::latitude, 42.5), holds(&J::longitude, 91.25)}},
      {"GMT -6", {holds(&J::gmt, -6.0), holds(&J::gmt_flag, 1)}},
      {"LONG_TERM\nSTRICT_JULIAN_DATE",
       {holds(&V::long_term, 1), holds(&V::strict_julian_date, 1)}},
      {"EVENT_MIN_Q 2.5", {holds(&V::event_min_q, 2.5)}},
      {"EVENT_MIN_Q", {holds(&V::event_min_q, 0.0)}},
      {"ST_TIME_STEP 2.5\nQOUT_CFS", {holds(&J::st_time_step, 2.5), holds(&J::qout_cfs, 1)}},
      {"HYD_FREQ 2.5\nMAP_FREQ 7\nMAP_TYPE 1",
       {holds(&J::hyd_freq, 2.5), holds(&J::map_freq, 7), holds(&J::map_type, 1)}},
      {"RAIN_INTENSITY 2.5\nRAIN_DURATION 30",
       {holds(&P::rain_intensity, 2.5), holds(&P::rain_duration, 30)}},
      {"PRECIP_FILE r.gag", {holds(&P::precip_file, 1), holds(&P::precip_file_name, "r.gag")}},
      {"RAIN_THIESSEN", {holds(&P::rain_interpolation, 1)}},
      {"RAIN_THIESSEN\nRAIN_INV_DISTANCE", {}},
      {"PRECIP_UNIF\nRADAR_INTENSITY\nFLINE\nVUL\nMETRIC\nSIMULATION_INPUT", {}},
      {"RADAR_MM", {holds(&V::radar_mm, 1)}},
      {"QUIET\nSUPER_QUIET\nPAUSE",
       {holds(&J::quiet, 1), holds(&V::super_quiet, 1), holds(&V::pause, 1)}},
      {"FLUSH_BUFFER 20\nSUPPRESS_PRINTING 3",
       {holds(&V::flush_buffer, 1), holds(&V::flush_buffer_value, 20),
        holds(&V::suppress_printing, 3)}},
      {"OVERLAND_CHAN_DISCHARGE\nINCLUDE_CHANNEL_DEPTH",
       {holds(&V::overland_chan_discharge, 1), holds(&V::include_channel_depth, 1)}},
      {"OVERLAND_MOMENTUM\nOVERLAND_STRICT_DT",
       {holds(&V::overland_momentum, 1), holds(&V::overland_strict_dt, 1)}},
      {"MANNING_N 0.035", {holds(&V::manning_n_value, 0.035), holds(&V::manning_n, 1)}},
      {"OVR_FLOW_BLOCK\nOV_BMP\nOV_BOUNDARY\nOVERLAND_BACKWATER",
       {holds(&V::ovr_flow_block, 1), holds(&V::ov_BMP, 1), holds(&V::ov_boundary, 1),
        holds(&V::overland_backwater, 1)}},
      {"RETENTION 2.5", {holds(&V::retention_value, 2.5), holds(&V::retention, 1)}},
      {"CHAN_PREISS", {holds(&J::channel_routing_method, 1)}},
      {"CHAN_DRAIN", {holds(&J::channel_routing_method, 2)}},
      {"CHAN_EXPLIC", {holds(&J::channel_routing_method, 3), holds(&V::non_ortho_channels, 1)}},
      {"DIFFUSIVE_WAVE", {holds(&J::channel_routing_method, 3), holds(&V::non_ortho_channels, 1)}},
      {"CHAN_MESH", {holds(&J::channel_routing_method, 4)}},
      {"CHAN_BACKWATER", {holds(&J::channel_routing_method, 5)}},
      {"NON_ORTHO_CHANNELS", {holds(&V::non_ortho_channels, 1)}},
      {"MAX_COURANT_NUMBER 2.5\nFIRST_ORDER_CHAN_Q 0.25",
       {holds(&V::max_courant_number, 2.5), holds(&V::first_order_chan_q, 0.25)}},
      {"MAX_COURANT_NUMBER\nM_RIVER",
       {holds(&V::max_courant_number, 0.0), holds(&V::m_river, 0.0)}},
      {"OVERBANK_FLOW\nOVERBANK_MAX_DV 0.25",
       {holds(&V::overbank_flow, 1), holds(&V::overbank_max_dv, 1),
        holds(&V::overbank_max_dv_value, 0.25)}},
      {"HEAD_BOUND\nBOUND_DEPTH 2.5", {holds(&V::head_bound, 1), holds(&V::bound_depth, 2.5)}},
      {"BOUND_TS b.ts",
       {holds(&V::bound_ts, 1), holds(&V::head_bound, 1), holds(&V::bound_ts_file, "b.ts")}},
      {"K_RIVER 0.5\nM_RIVER 2.5\nSTREAM_LOSS",
       {holds(&V::k_river, 0.5), holds(&V::m_river, 2.5), holds(&V::stream_loss, 1)}},
      {"M_LAKE 2.5", {holds(&V::m_lake, 1), holds(&V::m_lake_value, 2.5)}},
      {"M_LAKE", {holds(&V::m_lake, 1), holds(&V::m_lake_value, 0.0)}},
      {"LAKE\nLAKE_ELEV\nLAKES_MASK\nLAKES_ELEVATION", {}},
      {"HOTSTART_IS_DEPTH", {holds(&V::hotstart_is_depth, 1)}},
      {"INIT_ELEV_HEAD 2.5", {holds(&V::init_elev_head_value, 2.5), holds(&V::init_elev_head, 1)}},
      {"SUPERLINK_C_OPT\nHIGH_HEAD_RELEASE\nSUPERLINK_DRAINMOD",
       {holds(&V::superlink_c_opt, 1), holds(&V::high_head_release, 1),
        holds(&V::superlink_drainmod, 1)}},
  };
  cases.insert(cases.end(), others.begin(), others.end());
  return cases;
}

TEST_F(ProjectCardsTest, EachCardSetsItsOwnFieldsAndNoOthers) {
  // Differs from snapshot: just the tavrinoption_values part of the options goes in, so that the
  // job record starts at sizeof(V), as record_start assumes.
  const auto bytes = [this] {
    std::vector<unsigned char> all;
    append(all, static_cast<const V&>(*options));
    append(all, job);
    append(all, precip);
    return all;
  };
  read("VESKAPROJECT\n");
  const std::vector<unsigned char> fresh = bytes();
  for (const change_case& c : change_cases()) {
    SCOPED_TRACE(c.lines);
    read("VESKAPROJECT\n" + c.lines + "\n");
    // Starts from the defaults and lays the listed fields over them, so a byte changed by a card
    // but not listed fails just like a listed one left unchanged. For ROWS 7 and COLS 8 two fields
    // are overlaid and the rest must equal the fresh bytes.
    std::vector<unsigned char> expected = fresh;
    for (const field_change& f : c.changes) {
      std::copy(f.bytes.begin(), f.bytes.end(), expected.begin() + static_cast<long>(f.offset));
    }
    const std::vector<unsigned char> got = bytes();
    // mismatch reads the second range as far as the first goes, which works because both vectors
    // have the same length. The printed number leads to the field: below sizeof(V) it lies in the
    // option values, below sizeof(V) + sizeof(J) in the job record, and beyond that in the
    // precipitation record.
    const auto differ = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_TRUE(differ.first == got.end()) << "first differing byte " << differ.first - got.begin();
  }
}

TEST_F(ProjectCardsTest, TakesAValueOfANumberOrNameCardAsANumberOnlyWhenItReadsAsOne) {
  // The number is taken as a uniform depth, as the RETENTION card would do, with a warning about
  // the usage. So retention is on with 0.5 and reten_depth is off, yet reten_depth_file still
  // holds the text 0.5; a name in that field therefore does not mean that a file is in use.
  EXPECT_EQ(read("VESKAPROJECT\nRETEN_DEPTH 0.5\n"),
            "Warning: Incorrect use of RETEN_DEPTH card\n  Usage: RETEN_DEPTH <filename>-or-\n"
            "RETENTION <value>  -or-\nRETEN_DEPTH \n  Using 0.500000 for the uniform retention "
            "depth\n\n");
  EXPECT_EQ(options->retention, 1);
  EXPECT_EQ(options->retention_value, 0.5);
  EXPECT_EQ(options->reten_depth, 0);
  EXPECT_STREQ(options->reten_depth_file, "0.5");

  // The number parser of the C library would read infil.asc as infinity, from its first three
  // letters, and nan as not-a-number. Both must count as file names here, and a card without a
  // value sets the flag with an empty name.
  const struct {
    const char* line;
    int64_t reten_depth;
    const char* name;
  } names[] = {{"RETEN_DEPTH ret.asc", 1, "ret.asc"},
               {"RETEN_DEPTH", 1, ""},
               {"RETEN_DEPTH infil.asc", 1, "infil.asc"},
               {"RETEN_DEPTH nan", 1, "nan"}};
  for (const auto& c : names) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(read(std::string("VESKAPROJECT\n") + c.line + "\n"), "");
    EXPECT_EQ(options->reten_depth, c.reten_depth);
    EXPECT_EQ(options->retention, 0);
    EXPECT_STREQ(options->reten_depth_file, c.name);
  }

  read("VESKAPROJECT\nINIT_SWE_DEPTH 0.25\n");
  // Kind 3 marks a uniform number and kind 1 a file name, so the kind tells which of the two other
  // fields to read.
  EXPECT_EQ(options->init_swe_depth_kind, 3);
  EXPECT_EQ(options->init_swe_depth_value, 0.25);
  read("VESKAPROJECT\nINIT_SWE_DEPTH swe.asc\n");
  EXPECT_EQ(options->init_swe_depth_kind, 1);
  EXPECT_STREQ(options->init_swe_depth_file, "swe.asc");
  read("VESKAPROJECT\nINIT_SWE_DEPTH -.5\n");
  EXPECT_EQ(options->init_swe_depth_kind, 3);
  EXPECT_EQ(options->init_swe_depth_value, -0.5);
}

TEST_F(ProjectCardsTest, AcceptsOnlyTheCalibrationWordsAsWritten) {
  const struct {
    const char* line;
    int thrown;  // 0 when accepted
    // The value 2 is what remains when a word is refused or the card is absent; DAILY and RMSE
    // store 0, EVENT and HMLE store 1. Small letters, a trailing blank or an extra letter lead to
    // a refusal, although the keywords themselves match in any letter case.
    int32_t comp_data;
    int32_t obj_func;
  } cases[] = {
      {"CALIB_COMP_DATA daily", 103, 2, 2}, {"CALIB_COMP_DATA DAILY", 0, 0, 2},
      {"CALIB_COMP_DATA EVENT", 0, 1, 2},   {"CALIB_COMP_DATA", 103, 2, 2},
      {"CALIB_OBJ_FUNC RMSE ", 104, 2, 2},  {"CALIB_OBJ_FUNC RMSE", 0, 2, 0},
      {"CALIB_OBJ_FUNC HMLE", 0, 2, 1},     {"CALIB_OBJ_FUNC RMSEX", 104, 2, 2},
      {"CALIB_OBJ_FUNC,RMSE", 0, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    int thrown = 0;
    try {
      read(std::string("VESKAPROJECT\n") + c.line + "\n");
    } catch (int code) {
      thrown = code;
    }
    // The checks run after a throw as well, because the fixture owns the options: a refused word
    // must leave both fields at 2.
    EXPECT_EQ(thrown, c.thrown);
    EXPECT_EQ(options->calib_comp_data, c.comp_data);
    EXPECT_EQ(options->calib_obj_func, c.obj_func);
  }
  // The issued messages of the two codes.
  for (const auto& [code, text] :
       {std::pair<int, const char*>{103,
                                    "\nError: unable to read value for CALIB_COMP_DATA. "
                                    "Please provide one of DAILY, EVENT. \n"},
        std::pair<int, const char*>{104,
                                    "\nError: unable to read value for CALIB_OBJ_FUNC. "
                                    "Please provide one of RMSE, HMLE. \n"}}) {
    // The reader throws a bare number for these two cards, so the text belonging to it is checked
    // separately, by giving the code to an error record and printing that.
    err_struct issued;
    issued.code = code;
    testing::internal::CaptureStdout();
    issued.main_err();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
  }
}

TEST_F(ProjectCardsTest, RefusesNutrientCardsBeforeTheNutrientsCard) {
  const struct {
    const char* line;
    // The name in the message can be that of a group and not of the card: OV_DISPERSION is
    // reported as OV_INIT_XXX.
    const char* kind;
  } cases[] = {
      {"AQ_ENV aq.dat", "AQ_ENV"},        {"OUT_HYD_DO d.out", "OUT_HYD_XXX"},
      {"OV_INIT_NO2", "OV_INIT_XXX"},     {"OV_DISPERSION 0.3", "OV_INIT_XXX"},
      {"ST_INIT_NO2 1", "ST_INIT_XXX"},   {"OUT_OV_NO2 n.asc", "OUT_OV_XX"},
      {"OUT_ST_NO2 n.out", "OUT_ST_XX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // NUTRIENTS stands after the card here, which shows that the order counts and that a later
    // NUTRIENTS line does not help.
    err_struct thrown = refused(std::string("VESKAPROJECT\n") + c.line + "\nNUTRIENTS\n");
    EXPECT_EQ(thrown.code, 79);
    EXPECT_STREQ(thrown.file_kind, c.kind);
    // The reading stopped before the NUTRIENTS line. From the second case on, this also shows that
    // the object made at the end of the previous case is gone.
    EXPECT_EQ(options->nutrient_object, nullptr);
    testing::internal::CaptureStdout();
    thrown.main_err();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("\nError: The NUTRIENTS card in the project file must be specified "
                          "before the ") +
                  c.kind + " card\n");

    EXPECT_EQ(read(std::string("VESKAPROJECT\nNUTRIENTS\n") + c.line + "\n"), "");
    EXPECT_EQ(options->nutrients, 1);
    EXPECT_NE(options->nutrient_object, nullptr);
  }
}

TEST_F(ProjectCardsTest, WritesTheNutrientCardsIntoTheNutrientObject) {
  read(
      "VESKAPROJECT\nNUTRIENTS\nOV_INIT_NO3\nOV_INIT_NH4 1.5\nOV_INIT_ON no3.asc\n"
      "ST_INIT_DO 2\nST_INIT_ALG \"st alg.asc\"\nOV_DISPERSION 0.3\nOV_DOC_INIT d.asc\n"
      "OUT_OV_NO2 n.asc\nOUT_ST_CBOD c.out\nOUT_HYD_DO d.out\nAQ_ENV aq.dat\n");
  ASSERT_NE(options->nutrient_object, nullptr);
  const nutr_main& module = *options->nutrient_object;
  EXPECT_EQ(module.rio, &rio);
  const nutr_ov_input& ov = module.ov_input;
  // The option tells four situations apart: no card, a card without a value, a number and a file
  // name. The slots follow the codes of the cards: OV_INIT_NO2 has code 325, so OV_INIT_NH4 with
  // 327 is slot 2 and OV_DISPERSION with 336 is slot 11.
  EXPECT_EQ(ov.option[0], kNutrientNoCard);
  EXPECT_EQ(ov.option[1], kNutrientNoValue);
  EXPECT_EQ(ov.option[2], kNutrientUniform);
  EXPECT_EQ(ov.value[2], 1.5);
  EXPECT_EQ(ov.option[3], kNutrientFromFile);
  EXPECT_STREQ(ov.file_name[3], "no3.asc");
  EXPECT_EQ(ov.option[11], kNutrientUniform);
  EXPECT_EQ(ov.value[11], 0.3);
  EXPECT_EQ(ov.option[9], kNutrientFromFile);
  EXPECT_STREQ(ov.file_name[9], "d.asc");
  const nutr_st_input& st = module.st_input;
  EXPECT_EQ(st.option[8], kNutrientUniform);
  EXPECT_EQ(st.value[8], 2.0);
  EXPECT_EQ(st.option[6], kNutrientFromFile);
  EXPECT_STREQ(st.file_name[6], "st alg.asc");
  // The output cards have a flag and a name per item, with slots counted from the NO2 card of the
  // group: OUT_ST_CBOD is 363 - 356 = 7 and OUT_HYD_DO is 373 - 365 = 8.
  EXPECT_EQ(module.ov_output.flag[0], 1);
  EXPECT_STREQ(module.ov_output.file_name[0], "n.asc");
  EXPECT_EQ(module.ov_output.flag[1], 0);
  EXPECT_EQ(module.st_output.flag[7], 1);
  EXPECT_STREQ(module.st_output.file_name[7], "c.out");
  EXPECT_EQ(module.oh_output.flag[8], 1);
  EXPECT_STREQ(module.oh_output.file_name[8], "d.out");
  EXPECT_STREQ(module.aqenv.file_name, "aq.dat");
}

// A value is a number only when it starts as one: a file whose name begins with "inf" or
// "nan" is not read as infinity or not-a-number.
TEST_F(ProjectCardsTest, NutrientInitialValuesSpellingInfOrNanAreFileNames) {
  // inflow.asc and NaN.map begin with the spellings of special values, in small and in mixed
  // letters, while -.25 is a real number without a digit before the point.
  read("VESKAPROJECT\nNUTRIENTS\nOV_INIT_NO2 inflow.asc\nST_INIT_NO3 NaN.map\nOV_DOC_FOC -.25\n");
  ASSERT_NE(options->nutrient_object, nullptr);
  const nutr_main& module = *options->nutrient_object;
  EXPECT_EQ(module.ov_input.option[0], kNutrientFromFile);
  EXPECT_STREQ(module.ov_input.file_name[0], "inflow.asc");
  EXPECT_EQ(module.st_input.option[1], kNutrientFromFile);
  EXPECT_STREQ(module.st_input.file_name[1], "NaN.map");
  EXPECT_EQ(module.ov_input.option[10], kNutrientUniform);
  EXPECT_EQ(module.ov_input.value[10], -0.25);
}

TEST_F(ProjectCardsTest, ASecondNutrientsCardGivesAFreshObject) {
  read("VESKAPROJECT\nNUTRIENTS\nOV_INIT_NO3 1.5\nNUTRIENTS\n");
  ASSERT_NE(options->nutrient_object, nullptr);
  // The 1.5 of the first object is not carried over, so initial values given before a second
  // NUTRIENTS line are lost.
  EXPECT_EQ(options->nutrient_object->ov_input.option[1], kNutrientNoCard);
}

TEST_F(ProjectCardsTest, ReleasesTheNutrientObjectOnceWhetherOrNotItWasHandedOver) {
  // Handed over: the new owner keeps it after the options record is gone.
  read("VESKAPROJECT\nNUTRIENTS\nAQ_ENV aq.dat\n");
  // Moving leaves the options record with a null pointer, so its destruction in the next line has
  // nothing of this object to release.
  std::unique_ptr<nutr_main> taken = std::move(options->nutrient_object);
  options.reset();
  ASSERT_NE(taken, nullptr);
  EXPECT_STREQ(taken->aqenv.file_name, "aq.dat");
  taken.reset();

  // Not handed over: a run that fails after the card leaves it to the options record.
  options = std::make_unique<tavrinoptions>(&rio);
  // The order of the lines matters: NO2_KOC creates the property record, the second NUTRIENTS
  // replaces an object, and the refused calibration word then throws an int while the options
  // still hold both.
  EXPECT_THROW(read("VESKAPROJECT\nNUTRIENTS\nNO2_KOC 3.0\nNUTRIENTS\nCALIB_COMP_DATA daily\n"),
               int);
  EXPECT_NE(options->nutrient_object, nullptr);
  options.reset();  // the sanitizer build reports a leak or a double free here
}

TEST_F(ProjectCardsTest, CreatesTheNutrientPropertyRecordAtTheFirstPropertyCard) {
  read("VESKAPROJECT\nNUTRIENTS\n");
  EXPECT_EQ(options->nutrient_properties, nullptr);
  read("VESKAPROJECT\nNO2_KOC 3.0\n");
  ASSERT_NE(options->nutrient_properties, nullptr);
  // Property cards work without NUTRIENTS, unlike the initial-value and output cards; they fill a
  // record of their own.
  EXPECT_EQ(options->nutrient_object, nullptr);
  for (int entry = 0; entry < 12; ++entry) {
    // NO2_KOC lands in entry 6: the six KM values take entries 0 to 5 and the six KOC values 6 to
    // 11. The card codes run the other way, KOC from 407 to 412 and KM from 413 to 418, so
    // subtracting the lowest code does not give the entry.
    EXPECT_EQ(options->nutrient_properties->values[entry], entry == 6 ? 3.0 : 0.0) << entry;
  }
  read("VESKAPROJECT\nNO2_KM 1\nDP_KOC 2\nDP_KM\n");
  // NO2_KM fills entry 0 and DP_KOC entry 11. DP_KM has no value and leaves 0, and the 3.0 of the
  // previous reading in entry 6 is gone.
  const double expected[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  for (int entry = 0; entry < 12; ++entry) {
    EXPECT_EQ(options->nutrient_properties->values[entry], expected[entry]) << entry;
  }
}

TEST_F(ProjectCardsTest, XYBoundaryInputCardsReadTheirFileAtOnceAndGoOnWhenItIsMissing) {
  const struct {
    const char* keyword;
    const char* printed;
    int64_t ov_flags;  // 0 none, 1 boundary and depth input, 2 also the stage input
  } cases[] = {
      {"XYBDYINPUT_OVDEP", "Error: unable to open overland xy boundary input file.\n", 1},
      {"XYBDYINPUT_GWHEAD", "Error: unable to open groundwater xy boundary input file.\n", 0},
      {"XYBDYINPUT_STFLOW", "Error: unable to open stream xy boundary input file.\n", 0},
      {"XYBDYINPUT_STTIMESERIES", "Error: unable to open stream xy boundary input file.\n", 0},
      {"XYBDYINPUT_GWHEADINTERP", "Error: unable to open groundwater xy boundary input file.\n",
       0},
      {"XYBDYINPUT_OVDEPTHINTERP", "Error: unable to open overland xy boundary input file.\n",
       1},
      {"XYBDYINPUT_OV_STAGE_INTERP", "Error: unable to open overland xy boundary input file.\n",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    options = std::make_unique<tavrinoptions>(&rio);
    const std::string printed = read(std::string("VESKAPROJECT\n") + c.keyword +
                                     " missing.xy\nWATERSHED_MASK \"m.asc\"\n");
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    // The flags are set although the file could not be opened, so a set flag does not mean that
    // boundary data was read. The stage card switches on the depth input as well, giving three
    // flags against two for the depth cards.
    EXPECT_EQ(options->ov_boundary, c.ov_flags >= 1 ? 1 : 0);
    EXPECT_EQ(options->xy_ov_depth_input, c.ov_flags >= 1 ? 1 : 0);
    EXPECT_EQ(options->xy_ov_stage_input, c.ov_flags >= 2 ? 1 : 0);
    EXPECT_STREQ(options->watershed_mask_file, "m.asc");  // the reading went on
  }
}

}  // namespace
