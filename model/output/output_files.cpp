/*
 * Opens the run's input and output files by walking a fixed table of rows, and picks the file type
 * number of the map datasets. Each row says when it applies, which handle and name it uses, and
 * what a failed open means; open_row_file carries out one row and record_failure fills the error
 * record. The order of the rows matters, because some conditions look at handles that earlier rows
 * opened and because most failures end the sequence. The nutrient files are opened between the two
 * tables. Callers learn of a failure from the error record alone, as nothing is returned.
 */
#include "output_files.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "c_format.h"
#include "err_struct.h"
#include "mapping_table.h"
#include "model_state.h"
#include "nutrient_outputs.h"

namespace {

using S = main_var_struct;
using O = tavrinoption_values;
using name_field = char (S::*)[kOptionNameSize];
using option_name_field = char (O::*)[kOptionNameSize];
using table_flag = int64_t master_table_flags::*;

// A relative name, so the file lands in the working directory of the process, and two runs started
// in the same directory write to the same file.
constexpr const char kEvapOutName[] = "evap_out";
// This text is handed to c_fprintf as the format itself, so a percent sign added to it would be
// read as a conversion. It carries no line end, since the layer columns may still follow on the
// same line.
constexpr const char kEvapOutHeader[] =
    "yr/mo/day  hour     avg_theta    avg_pot      avgetrate    avgfav      avgbottomfav  CFGI"
    "         temp(C) gridded_temp(C) soil_temp(C)  ";
constexpr const char kLayerHeader[] = " avg_theta_L1  avg_theta_L2";

// How a failed open is reported: code 4 with the row's role text, or one of the location-output
// codes, whose texts name the output and the location file it belongs to.
enum class failure { open_code_4, theta_code_48, location_code_49, depth_code_50, pair_code_51 };

// One file of the opening sequence. The name is the record's field, the options record's where
// the option copy keeps none, or a fixed name.
struct open_row {
  // Evaluated when the sequence reaches the row, not once at the start. A condition can therefore
  // depend on what earlier rows did, as the second water table and aquifer bottom rows do with
  // is_open.
  bool (*applies)(const S&);
  // A pointer to member, not to a handle: the table is constant and shared, and the state passed
  // to open_row_file supplies the actual object.
  gFILE S::*handle;
  // Each row sets one of the three name sources. A row with none of them would make name_of apply
  // a null member pointer, which is undefined behaviour.
  name_field name = nullptr;
  option_name_field option_name = nullptr;
  const char* fixed_name = nullptr;
  const char* mode = "r";
  // Used only in reports with code 4. Rows with another report kind leave it empty and set the
  // partner instead.
  const char* role = "";
  // A failed open is no error while this table is in the mapping table.
  table_flag tolerant = nullptr;
  // A failed open is no error unless this holds.
  bool (*required)(const S&) = nullptr;
  // Rows that choose a code from 48 to 51 must also set the partner, or the message would have an
  // empty text where the location file belongs.
  failure report = failure::open_code_4;
  name_field partner = nullptr;  // the location file named by codes 48 to 51
  // Set for the overland and soil moisture hotstart files only. The stop request is still made for
  // them; going on just lets later files be tried in the same run.
  bool goes_on = false;          // a failure is recorded and the sequence goes on
  // Runs before the name is looked up, so it may still fill in the name field. It is called for
  // every row that applies, whatever the open then gives.
  void (*before)(S&, GISMTable&) = nullptr;
  // Runs only after a successful open, so it can write to the handle straight away.
  void (*after)(S&) = nullptr;
};

// Looks first for a fixed name, then for one in the options record, then for one in the state. The
// result points into that storage, so it follows later changes of the field and must not outlive
// the state.
const char* name_of(const S& s, const open_row& row) {
  if (row.fixed_name != nullptr) return row.fixed_name;
  if (row.option_name != nullptr) return s.options.*row.option_name;
  return s.*row.name;
}

bool is_open(const gFILE& handle) { return static_cast<FILE*>(handle) != nullptr; }

// --- conditions --------------------------------------------------------------------------------

bool always(const S&) { return true; }
// Only the value 1 counts as a groundwater run here; any other value leaves out all rows built on
// this test.
bool groundwater(const S& s) { return s.gw_simulation == 1; }
// Any one of the three infiltration methods is enough. The soil type map, the soil table and the
// evaporation output share this test, so they are considered together.
bool soil_layers_used(const S& s) {
  return s.inf_multi_layer == 1 || s.inf_richards == 1 || s.inf_redistribution == 1;
}
// Covers the maps both methods use. The pore index and residual saturation rows test
// inf_redistribution by itself, so a plain Green-Ampt run does not open those two.
bool green_ampt_maps(const S& s) { return s.inf_green_ampt != 0 || s.inf_redistribution != 0; }
// Guards the vegetation and wilting point maps. The albedo row does not use it and opens in any
// long-term run that asks for albedo.
bool penman(const S& s) { return s.long_term != 0 && s.et_calc_penman != 0; }
bool explicit_channels(const S& s) { return s.chan_explicit != 0; }

// Without a name the boundary map comes from the mapping table's GROUNDWATER_BOUNDARY table.
bool groundwater_boundary(const S& s) {
  // The row is left out only when the name is empty and the table exists. With an empty name and
  // no table the open is still attempted, and a failure is then reported as code 4. A given name
  // is opened even if the table is there too.
  return groundwater(s) && !(s.gw_boundfile_file[0] == '\0' && s.mtable_flags.groundwater_boundary);
}

bool soil_table_required(const S& s) {
  // Tells whether the soil files are the only source of the layer data. Richards runs need them
  // when neither of its two tables is present, multi-layer runs when their own table is absent.
  // With inf_richards 1, richards_brooks 1 and inf_multi_layer 0 the result is false, so a failed
  // open passes silently. Redistribution alone never makes the files required.
  const master_table_flags& t = s.mtable_flags;
  return (s.inf_richards != 0 && t.richards_havercamp == 0 && t.richards_brooks == 0) ||
         (s.inf_multi_layer != 0 && t.multi_layer_ga_infil == 0);
}

// --- row actions -------------------------------------------------------------------------------

void name_soil_type_map(S& s, GISMTable& mtable) {
  // Only the two Richards forms name a table; any other option leaves the name empty.
  if (s.soil_type_map_file[0] != '\0') return;
  // A name already given is kept, and the mapping table is asked for one only with option 1 or 2.
  // In the other cases the open goes ahead with the empty name, and soil_table_required decides
  // whether its failure counts.
  if (s.richards_c_option != 1 && s.richards_c_option != 2) return;
  std::string name;
  mtable.GetSoilFileNameFromMappingTable(s.mapping_table_file, s.richards_c_option, name);
  // The field has a fixed size, so a longer name is cut to kOptionNameSize - 1 characters to leave
  // room for the terminator. std::string::copy does not write one, which is why the zero is stored
  // separately afterwards.
  const std::size_t length = std::min(name.size(), std::size_t{kOptionNameSize - 1});
  name.copy(s.soil_type_map_file, length);
  s.soil_type_map_file[length] = '\0';
}

// Builds the heading as one line in up to three pieces: the common columns, the two layer columns
// when inf_moisture_state is set, and the line end last. It runs as the row's after action, so the
// file is known to be open.
void write_evap_header(S& s) {
  c_fprintf(s.evap_out_fp, kEvapOutHeader);
  if (s.inf_moisture_state != 0) c_fprintf(s.evap_out_fp, kLayerHeader);
  c_fprintf(s.evap_out_fp, "\n");
}

// --- the sequence ------------------------------------------------------------------------------

const open_row kRows[] = {
    {.applies = always,
     .handle = &S::watershed_mask_fp,
     .name = &S::watershed_mask_file,
     .role = "watershed mask"},
    {.applies = always,
     .handle = &S::elevation_fp,
     .name = &S::elevation_file,
     .role = "elevation data"},
    {.applies = always,
     .handle = &S::summary,
     .name = &S::summary_file,
     .mode = "w",
     .role = "output summary"},
    {.applies = always,
     .handle = &S::outlet_hydro_fp,
     .name = &S::outlet_hydro_file,
     .mode = "w",
     .role = "output hydrograph"},
    {.applies = [](const S& s) { return s.overland_depths != 0; },
     .handle = &S::overland_depth_location_fp,
     .name = &S::overland_depth_location_file,
     .role = "overland depth locations"},
    {.applies = [](const S& s) { return s.overland_depths != 0; },
     .handle = &S::overland_depths_fp,
     .name = &S::overland_depths_file,
     .mode = "w",
     .role = "overland depth output"},
    {.applies = [](const S& s) { return s.overland_wse != 0; },
     .handle = &S::overland_wse_location_fp,
     .name = &S::overland_wse_location_file,
     .role = "overland wse locations"},
    {.applies = [](const S& s) { return s.overland_wse != 0; },
     .handle = &S::overland_wse_fp,
     .name = &S::overland_wse_file,
     .mode = "w",
     .role = "overland wse output"},
    {.applies = [](const S& s) { return s.cum_discharge != 0; },
     .handle = &S::overland_Q_cum_location_fp,
     .name = &S::overland_Q_cum_location_file,
     .role = "overland cummulative discharge locations"},
    {.applies = [](const S& s) { return s.cum_discharge != 0; },
     .handle = &S::cum_discharge_fp,
     .name = &S::cum_discharge_file,
     .mode = "w",
     .role = "overland cumulative discharge output"},
    {.applies = groundwater_boundary,
     .handle = &S::gw_boundfile_fp,
     .name = &S::gw_boundfile_file,
     .role = "groundwater boundary"},
    {.applies = [](const S& s) { return groundwater(s) && s.gw_well_level != 0; },
     .handle = &S::out_well_location_fp,
     .name = &S::out_well_location_file,
     .role = "well location"},
    {.applies = [](const S& s) { return groundwater(s) && s.gw_well_level != 0; },
     .handle = &S::gw_well_level_fp,
     .name = &S::gw_well_level_file,
     .mode = "w",
     .role = "well level output"},
    {.applies = [](const S& s) { return groundwater(s) && s.gw_hycond_map == 1; },
     .handle = &S::gw_hycond_map_fp,
     .name = &S::gw_hycond_map_file,
     .role = "groundwater hycond"},
    {.applies = [](const S& s) { return groundwater(s) && s.gw_porosity_map == 1; },
     .handle = &S::gw_porosity_map_fp,
     .name = &S::gw_porosity_map_file,
     .role = "groundwater porosity"},
    {.applies =
         [](const S& s) { return groundwater(s) && s.inf_richards == 0 && s.water_table == 1; },
     .handle = &S::water_table_fp,
     .name = &S::water_table_file,
     .role = "water table"},
    {.applies = [](const S& s) { return groundwater(s) && s.inf_richards == 0; },
     .handle = &S::aquifer_bottom_fp,
     .name = &S::aquifer_bottom_file,
     .role = "aquifer bottom"},
    {.applies = soil_layers_used,
     .handle = &S::soil_type_map_fp,
     .name = &S::soil_type_map_file,
     .role = "soil type",
     .required = soil_table_required,
     .before = name_soil_type_map},
    {.applies = soil_layers_used,
     .handle = &S::soil_layer_input_file_fp,
     .name = &S::soil_layer_input_file_file,
     .role = "multi-layer soil table",
     .required = soil_table_required},
    {.applies =
         [](const S& s) {
           // A second chance for the water table map. The earlier row skips Richards runs, so with
           // gw_simulation 1, inf_richards 1 and water_table 1 the file is opened here. With
           // inf_richards 0 and inf_redistribution 1 the earlier row has already opened it, and
           // the handle test keeps it from being opened again, which would lose the first stream
           // or its position.
           return soil_layers_used(s) && s.water_table != 0 && !is_open(s.water_table_fp);
         },
     .handle = &S::water_table_fp,
     .name = &S::water_table_file,
     .role = "water table"},
    {.applies =
         [](const S& s) {
           // The same arrangement for the aquifer bottom: the earlier row serves groundwater runs
           // without Richards, this one the soil-layer runs whose handle is still closed. The row
           // must stay behind the earlier one, or the test would find nothing open yet.
           return soil_layers_used(s) && s.gw_simulation != 0 && !is_open(s.aquifer_bottom_fp);
         },
     .handle = &S::aquifer_bottom_fp,
     .name = &S::aquifer_bottom_file,
     .role = "aquifer bottom"},
    {.applies = soil_layers_used,
     .handle = &S::evap_out_fp,
     .fixed_name = kEvapOutName,
     .mode = "w",
     .role = "evaporation output",
     .after = write_evap_header},
    {.applies =
         [](const S& s) {
           // One output serves both options, so either of them is enough to open it. The switches
           // are in the options record, while the name is taken from the state.
           return s.options.permafrost_gipl == 1 || s.options.multi_layer_infil_gipl == 1;
         },
     .handle = &S::out_gipl_temp_fp,
     .name = &S::out_gipl_temp_file,
     .mode = "w",
     .role = "permafrost_temperature_output"},
    {.applies = [](const S& s) { return green_ampt_maps(s) && s.moisture == 1; },
     .handle = &S::moisture_fp,
     .name = &S::moisture_file,
     .role = "soil moisture",
     .tolerant = &master_table_flags::ga_soil_moisture},
    {.applies = [](const S& s) { return green_ampt_maps(s) && s.conductivity == 1; },
     .handle = &S::conductivity_fp,
     .name = &S::conductivity_file,
     .role = "Ks",
     .tolerant = &master_table_flags::ga_infiltration},
    {.applies = [](const S& s) { return green_ampt_maps(s) && s.capillary == 1; },
     .handle = &S::capillary_fp,
     .name = &S::capillary_file,
     .role = "Hc",
     .tolerant = &master_table_flags::ga_infiltration},
    {.applies = [](const S& s) { return green_ampt_maps(s) && s.porosity == 1; },
     .handle = &S::porosity_fp,
     .name = &S::porosity_file,
     .role = "soil porosity",
     .tolerant = &master_table_flags::ga_infiltration},
    {.applies = [](const S& s) { return s.inf_redistribution != 0 && s.pore_index == 1; },
     .handle = &S::pore_index_fp,
     .name = &S::pore_index_file,
     .role = "pore dist. index",
     .tolerant = &master_table_flags::ga_infiltration},
    {.applies = [](const S& s) { return s.inf_redistribution != 0 && s.residual_sat == 1; },
     .handle = &S::residual_sat_fp,
     .name = &S::residual_sat_file,
     .role = "residual saturation",
     .tolerant = &master_table_flags::ga_infiltration},
    {.applies = [](const S& s) { return s.long_term != 0; },
     .handle = &S::hmet_fp,
     .name = &S::hmet_file,
     .role = "hydromet data"},
    {.applies = [](const S& s) { return s.long_term != 0 && s.hmet_orog_gages != 0; },
     .handle = &S::hmet_orog_gages_fp,
     .name = &S::hmet_orog_gages_file,
     .role = "orog met data"},
    {.applies = [](const S& s) { return s.long_term != 0 && s.albedo != 0; },
     .handle = &S::albedo_fp,
     .name = &S::albedo_file,
     .role = "albedo",
     .tolerant = &master_table_flags::evapotranspiration},
    {.applies = [](const S& s) { return penman(s) && s.vheight != 0; },
     .handle = &S::vheight_fp,
     .name = &S::vheight_file,
     .role = "veg. height",
     .tolerant = &master_table_flags::evapotranspiration},
    {.applies = [](const S& s) { return penman(s) && s.tcoeff != 0; },
     .handle = &S::tcoeff_fp,
     .name = &S::tcoeff_file,
     .role = "trans. coeff",
     .tolerant = &master_table_flags::evapotranspiration},
    {.applies = [](const S& s) { return penman(s) && s.canopy != 0; },
     .handle = &S::canopy_fp,
     .name = &S::canopy_file,
     .role = "canopy resist.",
     .tolerant = &master_table_flags::evapotranspiration},
    {.applies = [](const S& s) { return penman(s) && s.wilting_point != 0; },
     .handle = &S::wilting_point_fp,
     .name = &S::wilting_point_file,
     .role = "wilting point",
     .tolerant = &master_table_flags::evapotranspiration},
    {.applies = [](const S& s) { return s.rain_from_file != 0; },
     .handle = &S::precip_file_fp,
     .name = &S::precip_file_name,
     .role = "raingage data"},
    {.applies = explicit_channels,
     .handle = &S::stream_cell_fp,
     .name = &S::stream_cell_file,
     .role = "grid-stream connectivity"},
    {.applies = [](const S& s) { return s.interception_coeff != 0; },
     .handle = &S::storage_capacity_fp,
     .name = &S::storage_capacity_file,
     .role = "interception storage",
     .tolerant = &master_table_flags::interception},
    {.applies = [](const S& s) { return s.interception_coeff != 0; },
     .handle = &S::interception_coeff_fp,
     .name = &S::interception_coeff_file,
     .role = "interception coeff.",
     .tolerant = &master_table_flags::interception},
    {.applies = [](const S& s) { return s.overland_lake_map == 1; },
     .handle = &S::overland_lake_map_fp,
     .name = &S::overland_lake_map_file,
     .role = "overland lake map"},
    {.applies = [](const S& s) { return s.overland_lake_map == 1; },
     .handle = &S::overland_lake_file_fp,
     .name = &S::overland_lake_file,
     .role = "overland lake data"},
    {.applies = [](const S& s) { return s.reten_depth == 1; },
     .handle = &S::reten_depth_fp,
     .name = &S::reten_depth_file,
     .role = "retention depth",
     .tolerant = &master_table_flags::retention},
    {.applies = [](const S& s) { return s.roughness == 1; },
     .handle = &S::roughness_fp,
     .name = &S::roughness_file,
     .role = "Manning roughness",
     .tolerant = &master_table_flags::roughness},
    {.applies = explicit_channels,
     .handle = &S::channel_input_fp,
     .name = &S::channel_input_file,
     .role = "channel input"},
    {.applies = [](const S& s) { return explicit_channels(s) && s.write_chan_hotstart != 0; },
     .handle = &S::chan_hotstart_depth_out_fp,
     .name = &S::chan_hotstart_out_depth,
     .mode = "a",  // emptied when written: a run may start from the same files
     .role = "channel depth"},
    {.applies = [](const S& s) { return explicit_channels(s) && s.write_chan_hotstart != 0; },
     .handle = &S::chan_hotstart_flow_out_fp,
     .name = &S::chan_hotstart_out_flow,
     .mode = "a",  // emptied when written: a run may start from the same files
     .role = "channel discharge"},
    {.applies = [](const S& s) { return s.options.ov_init_depth != 0; },
     .handle = &S::read_ov_hotstart_fp,
     .option_name = &O::ov_init_depth_file,
     .role = "overland hotstart",
     .goes_on = true},
    {.applies = [](const S& s) { return s.options.init_swe_depth_kind == 1; },
     .handle = &S::init_swe_depth_fp,
     .option_name = &O::init_swe_depth_file,
     .role = "SWE input hotstart"},
    {.applies = [](const S& s) { return s.options.read_sm_hotstart != 0; },
     .handle = &S::read_sm_hotstart_fp,
     .option_name = &O::read_sm_hotstart_file,
     .role = "soil moisture hotstart",
     .goes_on = true},
    {.applies = [](const S& s) { return explicit_channels(s) && s.read_chan_hotstart != 0; },
     .handle = &S::chan_hotstart_depth_in_fp,
     .name = &S::chan_hotstart_in_depth,
     .role = "channel depth"},
    {.applies = [](const S& s) { return explicit_channels(s) && s.read_chan_hotstart != 0; },
     .handle = &S::chan_hotstart_flow_in_fp,
     .name = &S::chan_hotstart_in_flow,
     .role = "channel discharge"},
    {.applies = [](const S& s) { return s.in_hyd_location == 1; },
     .handle = &S::in_hyd_location_fp,
     .name = &S::in_hyd_location_file,
     .role = "hydrograph location"},
    {.applies = [](const S& s) { return s.in_hyd_location == 1; },
     .handle = &S::out_hyd_location_fp,
     .name = &S::out_hyd_location_file,
     .mode = "w",
     .report = failure::pair_code_51,
     .partner = &S::in_hyd_location_file},
    {.applies = [](const S& s) { return s.in_gwflux_location == 1; },
     .handle = &S::in_gwflux_location_fp,
     .name = &S::in_gwflux_location_file,
     .role = "groundwater flux location"},
    {.applies = [](const S& s) { return s.in_gwflux_location == 1; },
     .handle = &S::out_gwflux_location_fp,
     .name = &S::out_gwflux_location_file,
     .mode = "w",
     .report = failure::pair_code_51,
     .partner = &S::in_gwflux_location_file},
    {.applies = [](const S& s) { return s.in_celldepdis_location == 1; },
     .handle = &S::in_celldepdis_location_fp,
     .name = &S::in_celldepdis_location_file,
     .role = "dep dis cell location"},
    {.applies = [](const S& s) { return s.in_celldepdis_location == 1; },
     .handle = &S::out_celldepdis_location_fp,
     .name = &S::out_celldepdis_location_file,
     .mode = "w",
     .report = failure::pair_code_51,
     .partner = &S::in_celldepdis_location_file},
    {.applies = [](const S& s) { return s.runoff_mmph == 1; },
     .handle = &S::runoff_mmph_fp,
     .name = &S::runoff_mmph_file,
     .mode = "w",
     .role = "optional runoff hydrograph in mm per hour"},
    {.applies = [](const S& s) { return s.rainfall_mmph == 1; },
     .handle = &S::rainfall_mmph_fp,
     .name = &S::rainfall_mmph_file,
     .mode = "w",
     .role = "optional basin-average rainfall in mm per hour"},
    {.applies = [](const S& s) { return s.sig_outlet_hydro == 1; },
     .handle = &S::sig_outlet_hydro_fp,
     .name = &S::sig_outlet_hydro_file,
     .mode = "w",
     .role = "optional 6 digit hydrograph"},
    {.applies = [](const S& s) { return s.superlink_junc_location == 1; },
     .handle = &S::superlink_junc_location_fp,
     .name = &S::superlink_junc_location_file,
     .role = "superjunction location"},
    {.applies = [](const S& s) { return s.superlink_junc_flow == 1; },
     .handle = &S::superlink_junc_flow_fp,
     .name = &S::superlink_junc_flow_file,
     .mode = "w",
     .report = failure::pair_code_51,
     .partner = &S::superlink_junc_location_file},
    {.applies = [](const S& s) { return s.superlink_node_location == 1; },
     .handle = &S::superlink_node_location_fp,
     .name = &S::superlink_node_location_file,
     .role = "superlink node location"},
    {.applies = [](const S& s) { return s.superlink_node_flow == 1; },
     .handle = &S::superlink_node_flow_fp,
     .name = &S::superlink_node_flow_file,
     .mode = "w",
     .report = failure::pair_code_51,
     .partner = &S::superlink_node_location_file},
    {.applies = [](const S& s) { return s.lake_output == 1; },
     .handle = &S::lake_output_fp,
     .name = &S::lake_output_file,
     .mode = "w",
     .role = "lake output"},
    {.applies = [](const S& s) { return s.out_dep_location == 1; },
     .handle = &S::out_dep_location_fp,
     .name = &S::out_dep_location_file,
     .mode = "w",
     .report = failure::depth_code_50,
     .partner = &S::in_hyd_location_file},
    {.applies = [](const S& s) { return s.out_con_location == 1; },
     .handle = &S::out_con_location_fp,
     .name = &S::out_con_location_file,
     .mode = "w",
     .report = failure::location_code_49,
     .partner = &S::in_hyd_location_file},
    {.applies = [](const S& s) { return s.out_mass_location == 1; },
     .handle = &S::out_mass_location_fp,
     .name = &S::out_mass_location_file,
     .mode = "w",
     .report = failure::location_code_49,
     .partner = &S::in_hyd_location_file},
    {.applies = [](const S& s) { return s.in_theta_location == 1; },
     .handle = &S::in_theta_location_fp,
     .name = &S::in_theta_location_file,
     .role = "in_theta location"},
    {.applies = [](const S& s) { return s.in_theta_location == 1; },
     .handle = &S::out_theta_location_fp,
     .name = &S::out_theta_location_file,
     .mode = "w",
     .report = failure::theta_code_48,
     .partner = &S::in_theta_location_file},
    {.applies = [](const S& s) { return s.chan_depth != 0; },
     .handle = &S::chan_depth_fp,
     .option_name = &O::chan_depth_file,
     .mode = "w",
     .role = "output channel depth"},
    {.applies = [](const S& s) { return s.chan_discharge != 0; },
     .handle = &S::chan_discharge_fp,
     .option_name = &O::chan_discharge_file,
     .mode = "w",
     .role = "output channel discharge"},
    {.applies = [](const S& s) { return s.chan_stage != 0; },
     .handle = &S::chan_stage_fp,
     .option_name = &O::chan_stage_file,
     .mode = "w",
     .role = "output channel stage"},
    {.applies = [](const S& s) { return s.chan_velocity != 0; },
     .handle = &S::chan_velocity_fp,
     .option_name = &O::chan_velocity_file,
     .mode = "w",
     .role = "output channel velocity"},
    {.applies = [](const S& s) { return s.flood_stream != 0; },
     .handle = &S::flood_stream_fp,
     .name = &S::flood_stream_file,
     .mode = "w",
     .role = "output flood stream stage"},
    {.applies = [](const S& s) { return s.chan_sed_flux != 0; },
     .handle = &S::chan_sed_flux_fp,
     .option_name = &O::chan_sed_flux_file,
     .mode = "w",
     .role = "output stream_sed_flux"},
};

// After the nutrient files: the pipe-network outputs and the contaminant map.
const open_row kRowsAfterNutrients[] = {
    {.applies = [](const S& s) { return s.storm_sewer != 0 && s.options.pipe_head != 0; },
     .handle = &S::pipe_head_fp,
     .option_name = &O::pipe_head_file,
     .mode = "w",
     .role = "superlink head"},
    {.applies = [](const S& s) { return s.storm_sewer != 0 && s.options.pipe_tile != 0; },
     .handle = &S::pipe_tile_fp,
     .option_name = &O::pipe_tile_file,
     .mode = "w",
     .role = "superlink tile"},
    {.applies = [](const S& s) { return s.storm_sewer != 0 && s.options.pipe_flow != 0; },
     .handle = &S::pipe_flow_fp,
     .option_name = &O::pipe_flow_file,
     .mode = "w",
     .role = "superlink flow"},
    {.applies = [](const S& s) { return s.contam_map == 1; },
     .handle = &S::contam_map_fp,
     .name = &S::contam_map_file,
     .role = "contam"},
};

// Fills the error record from the row. The two text slots change their meaning with the code, so a
// message text for a code has to be read together with its case here.
void record_failure(const S& s, err_struct& err, const open_row& row, const char* name) {
  // Set for every recorded failure, including the rows after which the sequence goes on.
  err.stop = 1;
  const char* partner = row.partner != nullptr ? s.*row.partner : "";
  switch (row.report) {
    case failure::open_code_4:
      err.code = 4;
      // With code 4 the kind is the row's role text and the file name is the file that failed.
      err.set_file_kind(row.role);
      err.set_file_name(name);
      return;
    case failure::theta_code_48:
      err.code = 48;
      // Code 48 puts the failed output, followed by a fixed label in brackets, in the name slot
      // and the location file in the kind slot. An output "theta.out" with locations in
      // "theta.loc" gives the name "theta.out (out_theta_location_file)" and the kind "theta.loc".
      err.set_file_name(c_format("%s (%s)", name, "out_theta_location_file").c_str());
      err.set_file_kind(partner);
      return;
    case failure::location_code_49:
    case failure::depth_code_50:
    case failure::pair_code_51:
      // Codes 49 to 51 use the slots the other way round from code 48: the kind holds the failed
      // output and the name holds the location file. If "hyd.out" fails and its locations are in
      // "hyd.loc", the record gets code 51, kind "hyd.out" and name "hyd.loc".
      err.code = row.report == failure::location_code_49 ? 49
                 : row.report == failure::depth_code_50  ? 50
                                                         : 51;
      err.set_file_kind(name);
      err.set_file_name(partner);
      return;
  }
}

// False when the sequence must stop here.
bool open_row_file(S& s, err_struct& err, GISMTable& mtable, const open_row& row) {
  // A row that does not apply counts as success, so the caller simply moves on.
  if (!row.applies(s)) return true;
  // Must come before name_of, because name_soil_type_map may fill the name that is about to be
  // used.
  if (row.before != nullptr) row.before(s, mtable);
  gFILE& handle = s.*row.handle;
  const char* name = name_of(s, row);
  if (handle.open(name, row.mode)) {
    if (row.after != nullptr) row.after(s);
    return true;
  }
  // The two excuses are tested only after the open has failed. A file that does open is therefore
  // used even when the mapping table has the same data, and an excused failure leaves no trace in
  // the error record. The row's after action is not run then.
  if (row.tolerant != nullptr && s.mtable_flags.*row.tolerant != 0) return true;
  if (row.required != nullptr && !row.required(s)) return true;
  record_failure(s, err, row, name);
  // False for nearly every row, which ends the sequence with this failure in the record. For the
  // two hotstart rows it is true, and a failure further on then overwrites their code, so the
  // record describes the last one.
  return row.goes_on;
}

}  // namespace

// Opens the main rows, then the nutrient files, then the pipe-network and contaminant rows. An
// early return leaves the handles opened so far as they are, and the caller has to look at the
// error record to see that the sequence was cut short.
void open_output_files(main_var_struct& s, err_struct& err, GISMTable& mtable) {
  // Table order is opening order. The watershed mask and the elevation rows stand before the
  // summary file, so a failure in either returns before the log file is set.
  for (const open_row& row : kRows) {
    if (!open_row_file(s, err, mtable, row)) return;
    // From the summary file on every message is also written there.
    if (row.handle == &S::summary) err.log_file = &s.summary;
  }
  // A nutrient file that cannot be created is recorded; the files after it are still opened.
  ntr_OpenNutrientHydOut(s, err);
  // Reached even when a nutrient file has failed. A failure in these rows then replaces the code
  // of the nutrient failure, while the stop request stays set either way.
  for (const open_row& row : kRowsAfterNutrients) {
    if (!open_row_file(s, err, mtable, row)) return;
  }
}

// The tests form a priority order, and the first switch that is set decides. With
// map_dataset_binary and trof_output both set the result is 3, not 4, and a nonzero maps_per_step
// gives 1 whatever the other two say. With none of them set the result is 2. Reordering the tests
// would change the type for runs that set more than one switch.
int64_t get_filetype(const main_var_struct* s) {
  if (s->maps_per_step != 0) return 1;
  if (s->map_dataset_binary != 0) return 3;
  if (s->trof_output != 0) return 4;
  return 2;
}
