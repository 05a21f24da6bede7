// Best-management-practice structures: small storages in overland cells that capture water
// from their cell, infiltrate through their floor, evaporate, and release their overflow back
// to the cell; and the set-up of their record from the mapping table's BMPS section.
#pragma once

#include <cstdint>

class GISMTable;
struct err_struct;
struct main_var_struct;

// Volume (m3) that law `law` moves in dt seconds with parameter p under head d (m), never more
// than the available volume va: 1 p percent of va, 2 the rate p (m3/s), 3 critical-depth flow
// over a width p, 4 Manning flow over a width p with slope components sx, sy and roughness n.
double bmp_flow(long law, double p, double d, double va, double dt, double sx, double sy, double n);

// The evaporation rate of one BMP step (m/s) at air temperature t (C), relative humidity rh
// (percent) and wind speed (m/s); 0 at or below freezing.
double bmp_evaporation_rate(double t, double rh, double wind);

// The overland cells the structures sit in: depths, the cell width (m; the cell area is w^2),
// roughness and the slopes towards the right and below neighbours.
struct bmp_cells {
  double* h = nullptr;
  double w = 0.0;
  const double* dist_rough = nullptr;
  const double* sox = nullptr;
  const double* soy = nullptr;
};

// The structures, from 1: floor area (m2), detention depth (m), floor conductivity (cm/h), the
// parameters and laws of inflow and outflow, storage (m3), the release flag of the step and the
// soil store beneath (depth m, volume m3).
struct bmp_store {
  const double* area = nullptr;
  const double* det = nullptr;
  const double* Ksat = nullptr;
  const double* inflow_var = nullptr;
  const double* outflow_var = nullptr;
  double* vol = nullptr;
  const int64_t* inflow_type = nullptr;
  const int64_t* outflow_type = nullptr;
  int64_t* outflow_active = nullptr;  // set to 1 when a structure releases water
  const double* soil_depth = nullptr;
  double* soil_vol = nullptr;
};

// The volumes of one structure's step, m3: captured and released are added to, infiltrated
// through the floor and passed on to groundwater are set.
struct bmp_volumes {
  double v_in = 0.0;
  double v_out = 0.0;
  double v_infil = 0.0;
  double v_to_gw = 0.0;
};

// One step of dt seconds of structure k in cell c at the evaporation rate evap_rate (m/s).
void BMP_structure(long k, long c, double dt, const bmp_cells& cells, const bmp_store& store,
                   double evap_rate, bmp_volumes& volumes);

// Builds the run's BMP record from the BMPS section of the mapping table; nothing without
// OV_BMP. Structures are numbered in the order of their cells.
void read_bmps(main_var_struct& s, err_struct& err, GISMTable& table);
