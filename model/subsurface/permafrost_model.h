// The permafrost heat model: one implicit step of heat conduction with phase change in the
// soil column of every permafrost cell, its soil property functions, and the couplings that
// tie its node temperatures to the water methods.
#pragma once

#include <cstdint>

struct permalayered;

// Layer of `depth` in soil class `c`: the first layer whose bottom lies at or below it (within
// 1 mm); a depth below the last layer belongs to the last layer.
long numLayers(double depth, long c, const permalayered& soil);
double unfrWater(double T, double a, double b, double Tc);
// Mode 1 uses `water`, any other mode the layer's water content.
double soilThermalConductivity(const permalayered& soil, long c, double depth, double T,
                               double water, int mode);
// Stores the layer's unfrozen water as a side effect, as the model does.
double heatCapacity(permalayered& soil, long c, double depth, double T, double water, int mode);
// Snow surface resistance of cell i.
double snowProperties(long i, const double* snowdensity, const double* snowdepth);

// The permafrost cells and their soil classes, shared by the heat model and its moisture
// coupling. Cells outside the mask, in overland lakes or in channel lakes (with their switches
// on) are left alone.
struct permafrost_cells {
  long cell_count = 0;
  const long* permaf_mask = nullptr;
  const long* soil_class = nullptr;  // GIPL_soiltype
  permalayered* soil = nullptr;      // the property functions keep their unfrozen water in it
  long ov_lake_flag = 0;
  const long* ov_lake = nullptr;
  long chan_lake_flag = 0;
  const long* chan_lake = nullptr;
};

// What one heat step reads and writes: the node temperatures, the model's own per-cell snow and
// upper-boundary arrays (set from the run values), its work vector and the gathered water
// contents, which the property functions in table mode leave unread.
struct gipl_state {
  double** perma_tem = nullptr;
  double* cell_snowdepth = nullptr;
  double* U1 = nullptr;
  double* cell_snowdensity = nullptr;
  double* upper_temp = nullptr;
  double** THETA_GIPL = nullptr;
};

struct gipl_options {
  // Nothing in a run sets a snow depth or density for the heat model, so its surface node
  // follows the air.
  static constexpr double kRunSnowDepth = 0.0;
  static constexpr double kRunSnowDensity = 0.0;
  double run_snowdepth = kRunSnowDepth;  // m
  double run_snowdensity = kRunSnowDensity;
  double air_temp = 0.0;    // C
  double call_count = 0.0;  // coupling passes since the previous step
};

// Advances perma_tem of every active permafrost cell over `dt` seconds.
int64_t GIPL(long dt, const permafrost_cells& cells, const gipl_state& state,
             const gipl_options& opt);

// THETA_GIPL of every active permafrost cell outside lakes from the soil model's contents
// through the node map.
void GIPL_moisture_linkage(const permafrost_cells& cells, double** THETA_GIPL, double** source,
                           long** node_map);

// Ice-impedance factor of a node at temperature T (1 when not frozen).
double ice_impedance_factor(double T);

// Both node maps between the permafrost nodes and the Richards nodes of one cell (DZ in cm).
void GIPL_node_linkage_to_richards(long cell, const long* permaf_mask, const long* soil_class,
                                   long richards_nodes, const double* DZ, long** node_toGIPL,
                                   long** node_fromGIPL, const permalayered& soil);

// K of one multi-layer horizon (cm/h) reduced by the ice of its representative node.
double GIPLthermal_hydroconductivity_linkage_multiGA(double K, long cell, const double* unused,
                                                     double** factor, double** perma_tem,
                                                     const long* permaf_mask,
                                                     const long* soil_class, long** node_fromGIPL,
                                                     const permalayered& soil, long horizon);

// What a water method needs of the permafrost model to reduce the conductivity of frozen
// horizons; filled only when a permafrost coupling card is given.
struct permafrost_links {
  double** factor = nullptr;       // fr_lq_wat
  double** temperature = nullptr;  // perma_tem
  const long* mask = nullptr;
  const long* soil_class = nullptr;
  long** node_fromGIPL = nullptr;
  const permalayered* soil = nullptr;

  // GIPLthermal_hydroconductivity_linkage_multiGA for horizon 1..3 of `cell`.
  double horizon_K(double K, long cell, long horizon) const;
};

// Relative conductivities of the Richards nodes of one cell reduced by the ice of their
// permafrost nodes (links.node_fromGIPL maps Richards nodes to permafrost nodes); K_init keeps
// the unfrozen values.
void GIPLthermal_hydroconductivity_linkage(long cell, const permafrost_links& links, double** KHEAD,
                                           double** K_init, long richards_nodes);

// Horizon code of every permafrost node of one cell and the representative node of each of
// the three horizons, from the horizon thicknesses (cm).
void link_nodes_to_horizons(long cell, long c, const permalayered& soil, double d1, double d2,
                            double d3, long** node_toGIPL, long** node_fromGIPL);

// Thawed saturated thickness (m) of every active cell.
void Soil_thermal_GWTransmissivity_linkage(double* thickness, double** perma_tem,
                                           const double* ground, const double* water_table,
                                           const double* aquifer_bottom, long cell_count,
                                           const long* permaf_mask, const long* soil_class,
                                           const permalayered& soil);
