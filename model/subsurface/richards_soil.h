// The Richards soil table and the point functions of the two retention models. Column arrays
// are [cell][node] with nodes 0..count; node 0 mirrors node 1 where a function says so.
// Heads in cm (negative unsaturated), conductivities relative.
#pragma once

#include <cstdint>

#include "soil_table_readers.h"

struct err_struct;
class gFILE;
class replace_io;

// Soil ids index the layered records directly.
constexpr int64_t kRichardsMaxSoilId = 99999;

// Reads the three horizons of every soil into args.layered_soils, the per-soil node counts and
// the per-cell node counts; returns the largest column node count + 2. Ends with 400 (naming
// the table, soil and horizon) for a soil id outside 1..99999 or a horizon line without a
// value of at least 1e-16, and names the cell whose soil was not in the table.
int64_t read_richards_soil_table(gFILE& file, richards_soil_table_args& args, replace_io* rio,
                                 err_struct& err);

// The Brooks-Corey junction values of one horizon: where the parabola near saturation meets
// the power law, as a content and as a head.
double brooks_thehac(double theta_s, double lambda);
double brooks_BChc(double hb, double lambda);

// The Richards columns of the run, [cell][node]: heads, relative conductivities, contents and
// capacities, the parameters of both retention models and the per-cell node counts.
struct richards_column_views {
  double** PHEAD = nullptr;
  double** KHEAD = nullptr;
  double** THETA = nullptr;
  double** WATCAP = nullptr;
  double** thehac = nullptr;
  double** BChc = nullptr;
  double** LAM = nullptr;
  double** BP = nullptr;
  double** ALPHA = nullptr;
  double** BETA = nullptr;
  double** AHAV = nullptr;
  double** BHAV = nullptr;
  double** THETAR = nullptr;
  double** THETAS = nullptr;
  const int64_t* count = nullptr;  // numcells
};

// Relative conductivity into KHEAD and capacity into WATCAP for nodes 1..count of the cell;
// node 0 copies node 1. Return the capacity of node 1.
double brooks(int64_t cell, const richards_column_views& c);
double havercamp(int64_t cell, const richards_column_views& c);

// Head of one node from its content (option 1 Brooks-Corey, 2 Haverkamp). A node at or below
// residual content keeps its head and the (non-positive) saturation is returned instead.
double unsat_head(const richards_column_views& c, int64_t cell, int64_t node, int64_t option);
// Content of one node from its head; returns 0.
double unsat_theta(const richards_column_views& c, int64_t cell, int64_t node, int64_t option);
