// Source and sink terms of the overland constituents, one constituent at a time. Rain enters
// the cell mass at once; every other term only accumulates, cell by cell, until the source
// application of the transport step drains it. Each kernel takes one record whose fields
// follow the kernel's argument order.
#pragma once

#include "soil_layers.h"

struct precip_source_args {
  long k = 0;
  long cells = 0;
  double width = 0.0;
  double** ov_precip_source = nullptr;
  const double* ri = nullptr;      // mm/h
  const double* ri_eff = nullptr;  // mm/h, after interception
  const double* precip_conc = nullptr;
  long interception = 0;
  double dt = 0.0;
  double** ov_constituent_mass = nullptr;
  double** ov_constituent_conc = nullptr;
  const double* h_old = nullptr;
  long lakes_present = 0;
  const long* ov_lake_number = nullptr;
  const long* ov_lake_cell_state = nullptr;
};
void precip_source(const precip_source_args& a);

struct inf_source_args {
  long k = 0;
  long cells = 0;
  double** ov_infil_source = nullptr;
  double* infil_volume = nullptr;  // m3 per cell since the last infiltration update
  double** ov_constituent_conc = nullptr;
  long constituents = 0;
  const double* h = nullptr;
  double** ov_constituent_mass = nullptr;
  long lakes_present = 0;
  const long* ov_lake_number = nullptr;
  double** soil_infil_mass = nullptr;
  long soil_infil_rows = 0;  // rows of soil_infil_mass; a counterpart beyond them is unpooled
  long nutrients = 0;
  long nutrient_species = 0;
  long first_nutrient = 0;
  double* ov_infil_unpooled_mass = nullptr;
  const long* ov_lake_cell_state = nullptr;
  double* ov_infil_dmt = nullptr;
};
void inf_source(const inf_source_args& a);

struct decay_source_args {
  long k = 0;
  long cells = 0;
  double width = 0.0;
  double** ov_decay_source = nullptr;
  double** ov_decay_coef = nullptr;
  double** ov_constituent_conc = nullptr;
  const double* h = nullptr;
  const double* h_old = nullptr;
  double dt = 0.0;
  long lakes_present = 0;
  const long* ov_lake_number = nullptr;
};
void ov_first_order_decay_source(const decay_source_args& a);

struct uptake_source_args {
  long k = 0;
  long cells = 0;
  double width = 0.0;
  double** ov_uptake_source = nullptr;
  double** ov_uptake_coef = nullptr;
  double** ov_constituent_conc = nullptr;
  const double* h = nullptr;
  double** ov_static_soil_conc = nullptr;
  double*** soil_mass = nullptr;
  double dt = 0.0;
  long lakes_present = 0;
  const long* ov_lake_number = nullptr;
  double** ov_land_surface_mass = nullptr;
  long soil_transport = 0;
  double*** soil_dissolved_fraction = nullptr;
  long redistribution = 0;
  double* soil_layer_depth = nullptr;  // m, from layer 1
  const double* theta_all = nullptr;
  double** THETA = nullptr;
  double mixing_layer_depth = 0.0;  // cm
  double** ov_constituent_mass = nullptr;
  long layered_soil = 0;
  const layered* layered_soils = nullptr;  // by soil type
  const long* soiltype = nullptr;
  long layered_soil_types = 0;  // entries of layered_soils; a type beyond them exchanges nothing
};
void ov_first_order_uptake_source(const uptake_source_args& a);

struct chan_lat_source_args {
  long k = 0;
  long node_stride = 0;
  long** gst_link = nullptr;
  long** gst_node = nullptr;
  long stream_cells = 0;
  const long* gst_ncellsingrid = nullptr;
  long** gst_gnum = nullptr;
  double** exchanged_volume = nullptr;  // m3 per entry, positive from overland to channel
  double** ov_qlat_source = nullptr;
  double** chan_qlat_mass = nullptr;  // null: the channel keeps no constituents
  double** ov_constituent_conc = nullptr;
  double** chan_node_conc = nullptr;  // null: water from the channel is clean
  const long* link_type = nullptr;
  long lakes_present = 0;
  const long* ov_lake_number = nullptr;
  long flat_nodes = 0;  // slots of the channel tables; an entry beyond them is skipped
};
void ov_chan_lat_source(const chan_lat_source_args& a);
