// Which attribute tables the mapping-table file and the stream mapping-table file provide.
#pragma once

#include <cstdint>

// One flag per grid mapping table; kMasterTableFlagEntries gives each one's printout name and
// mapping-table card code.
struct master_table_flags {
  // Each flag starts at 0, so a freshly constructed object reports every table as absent until the
  // flags are filled. They are int64_t rather than bool because GISMTable::do_mtable_check takes
  // its flag as an int64_t reference and could not bind to a bool.
  int64_t roughness = 0;
  int64_t rough_exp = 0;
  int64_t ovr_flow_block = 0;
  int64_t interception = 0;
  int64_t retention = 0;
  int64_t ga_infiltration = 0;
  int64_t ga_soil_moisture = 0;
  // This table's card code is 201, far outside the 1 to 36 that table_sizes covers, so
  // table_sizes[code - 1] must not be evaluated for it.
  int64_t multi_layer_ga_infil = 0;
  int64_t richards_havercamp = 0;
  int64_t richards_brooks = 0;
  int64_t evapotranspiration = 0;
  int64_t sediments = 0;
  int64_t sediment_erosion_props = 0;
  int64_t contaminants = 0;
  int64_t wetlands = 0;
  int64_t overland_boundary = 0;
  int64_t groundwater_wells = 0;
  int64_t groundwater = 0;
  int64_t groundwater_boundary = 0;
  int64_t area_reduction = 0;
  int64_t dlv_nitrogen = 0;
  int64_t dlv_phosphorus = 0;
  // dlv_other is stored before dlv_carbon although its card code is the higher one, 23 against 22;
  // storage order therefore can't stand in for code order.
  int64_t dlv_other = 0;
  int64_t dlv_carbon = 0;
  int64_t dlv_dispersion = 0;
  int64_t dlv_soil_carbon = 0;
  int64_t dlv_soil_nitrogen = 0;
  int64_t dlv_soil_phosphorus = 0;
  int64_t dlv_gw_nitrogen = 0;
  int64_t dlv_gw_phosphorus = 0;
  int64_t dlv_gw_other = 0;
  int64_t dlv_soil_km = 0;
  int64_t dlv_soil_koc = 0;
  // Here too the codes run backwards: 36 for this flag, then 35 for bmp_point_models.
  int64_t snow_canopy_interception = 0;
  int64_t bmp_point_models = 0;
};

// Kept apart from the grid flags because stream tables have a code range of their own, 1 to 6,
// which overlaps the grid codes.
struct st_master_table_flags {
  int64_t roughness = 0;
  int64_t dlv_nitrogen = 0;
  int64_t dlv_phosphorus = 0;
  int64_t dlv_other = 0;
  int64_t dlv_carbon = 0;
  int64_t dispersion = 0;
};

// The flags in storage order with their printout names and card codes, for readers that
// visit them in another order and for the presence list.
struct master_table_flag_entry {
  // Points at a string literal, so nothing has to be freed.
  const char* name;
  // The grid code, also valid as table_sizes[card_code - 1] when it is at most 36: code 4 gives
  // element 3, which is 7 values per row.
  int64_t card_code;
  // A pointer to member names a field, not an object, so one constant table serves any instance:
  // flags.*entry.flag is the field to read or write.
  int64_t master_table_flags::*flag;
};
// The rows follow the field order of master_table_flags, which differs from code order: 1, 33, 34,
// 2 at the start. A new flag needs a row here as well, or a loop over this table will pass it by.
// Codes 13 and 15 have no row.
inline constexpr master_table_flag_entry kMasterTableFlagEntries[] = {
    {"Roughness", 1, &master_table_flags::roughness},
    {"Rough_exp", 33, &master_table_flags::rough_exp},
    {"Ovr_flow_block", 34, &master_table_flags::ovr_flow_block},
    {"Interception", 2, &master_table_flags::interception},
    {"Retention", 3, &master_table_flags::retention},
    {"G&A Infiltration", 4, &master_table_flags::ga_infiltration},
    {"G&A Soil Moisture", 5, &master_table_flags::ga_soil_moisture},
    {"Multi layer G&A Infiltration", 201, &master_table_flags::multi_layer_ga_infil},
    {"Richards Havercamp", 6, &master_table_flags::richards_havercamp},
    {"Richards Brooks", 7, &master_table_flags::richards_brooks},
    {"Evapotranspiration", 8, &master_table_flags::evapotranspiration},
    {"Sediments", 9, &master_table_flags::sediments},
    {"Sediment Erosion Properties", 10, &master_table_flags::sediment_erosion_props},
    {"Contaminants", 11, &master_table_flags::contaminants},
    {"Wetlands", 12, &master_table_flags::wetlands},
    {"Overland Boundary", 14, &master_table_flags::overland_boundary},
    {"Groundwater Wells", 16, &master_table_flags::groundwater_wells},
    {"Groundwater", 17, &master_table_flags::groundwater},
    {"Groundwater Boundary", 18, &master_table_flags::groundwater_boundary},
    {"Area Reduction", 19, &master_table_flags::area_reduction},
    {"DLV Nitrogen", 20, &master_table_flags::dlv_nitrogen},
    {"DLV Phosphorus", 21, &master_table_flags::dlv_phosphorus},
    {"DLV Other", 23, &master_table_flags::dlv_other},
    {"DLV Carbon", 22, &master_table_flags::dlv_carbon},
    {"DLV Dispersion", 24, &master_table_flags::dlv_dispersion},
    {"DLV Soil Carbon", 25, &master_table_flags::dlv_soil_carbon},
    {"DLV Soil Nitrogen", 26, &master_table_flags::dlv_soil_nitrogen},
    {"DLV Soil Phosphorus", 27, &master_table_flags::dlv_soil_phosphorus},
    {"DLV Groundwater Nitrogen", 28, &master_table_flags::dlv_gw_nitrogen},
    {"DLV Groundwater Phosphorus", 29, &master_table_flags::dlv_gw_phosphorus},
    {"DLV Groundwater Other", 30, &master_table_flags::dlv_gw_other},
    {"DLV Soil Km", 31, &master_table_flags::dlv_soil_km},
    {"DLV Soil Koc", 32, &master_table_flags::dlv_soil_koc},
    {"Snow Canopy Interception", 36, &master_table_flags::snow_canopy_interception},
    {"BMP Point Models", 35, &master_table_flags::bmp_point_models},
};

// Carries no card code, so code that walks these entries must get the stream code from elsewhere.
struct st_master_table_flag_entry {
  const char* name;
  int64_t st_master_table_flags::*flag;
};
// Position is no substitute for the code: the fourth row is DLV Other, whose grid table holds 3
// values per row, while st_table_sizes gives 2 for stream code 4.
inline constexpr st_master_table_flag_entry kStMasterTableFlagEntries[] = {
    {"Roughness", &st_master_table_flags::roughness},
    {"DLV Nitrogen", &st_master_table_flags::dlv_nitrogen},
    {"DLV Phosphorus", &st_master_table_flags::dlv_phosphorus},
    {"DLV Other", &st_master_table_flags::dlv_other},
    {"DLV Carbon", &st_master_table_flags::dlv_carbon},
    {"Dispersion", &st_master_table_flags::dispersion},
};
