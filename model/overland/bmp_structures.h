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

// One step of structure k in cell c. The captured and released volumes are added to *v_in and
// *v_out; *v_infil and *v_to_gw are set to the volumes that left through the floor and out of
// the soil store beneath.
void BMP_structure(long k, long c, double dt, double* h, double w, const double* dist_rough,
                   const double* sox, const double* soy, const long* bmp_type, const double* area,
                   const double* det, const double* Ksat, const double* inflow_var,
                   const double* outflow_var, const double* tss_te, double** con_te, double* vol,
                   double* v_in, double* v_out, const long* inflow_type, const long* outflow_type,
                   long* outflow_active, double evap_rate, double* v_infil, double* v_to_gw,
                   const double* soil_depth, double* soil_vol);

// Builds the run's BMP record from the BMPS section of the mapping table; nothing without
// OV_BMP. Structures are numbered in the order of their cells.
void read_bmps(main_var_struct& s, err_struct& err, GISMTable& table);
