// Sand (bed-material) transport along the channel network for one channel routing step: a
// unit-stream-power capacity per node, sand moved store to store up to it, delivered to lakes
// and out of the outlet, and the bed of erodible trapezoids following the sand store.
#pragma once

#include <vector>

#include "channel_network.h"

// The sand state the step works on. Sand slot s (1 .. n_sand + 1) is sand class s in class
// order after the fines; the slot after the last sand class carries the initial bed; slot 0 is
// their sum.
struct chan_sand_state {
  double*** qlat_sed = nullptr;        // [node][link][class number], m3 of the step
  double*** ch_sand_vol = nullptr;     // [node][link][slot], m3
  double* qs_out_chan_sand = nullptr;  // [slot], m3/s leaving the outlet
  double** qsmax = nullptr;            // [flat node][n_fine + slot], m3/s, negative upstream
  double* totalsand = nullptr;         // [slot], lateral sand of the step, m3
  double** lake_depo_vol = nullptr;    // [lake][slot], sand delivered into lakes, m3
  double** new_bel = nullptr;          // [node][link]
  double** org_bel = nullptr;          // [node][link], bed at the start of the run
  double** max_eros = nullptr;         // [node][link], m
};

struct chan_sand_options {
  double dt = 0.0;            // s
  double sand_size = 0.0;     // mm, the grain of all sand
  double viscosity = 0.0;     // m2/s
  double sed_porosity = 0.0;  // of the bed
  long n_fine = 0;
  long n_sand = 0;
  const long* sed_class = nullptr;  // class numbers, fines first
  double** xp = nullptr;            // wetted perimeter of the breakpoint tables [level][table]
};

// Grain, shear and capacity of one node (unit-stream-power relation for sand).
struct sand_capacity_terms {
  double fall_velocity = 0.0;   // w, m/s
  double shear_velocity = 0.0;  // u*, m/s
  double reynolds = 0.0;        // Re* = u* d / nu
  double critical_ratio = 0.0;  // Vcr / w
  double ppm = 0.0;             // Ct, parts per million by weight
  double capacity = 0.0;        // m3/s, signed with the discharge
};

// Settling velocity of a sand grain of `sand_size` mm in water of viscosity `viscosity`.
double sand_fall_velocity(double sand_size, double viscosity);
// Vcr / w of the shear Reynolds number; 0 below 1.2, where sand does not move.
double critical_velocity_ratio(double reynolds);
sand_capacity_terms sand_capacity(double sand_size, double viscosity, double discharge,
                                  double flow_area, double hydraulic_radius, double energy_slope);

// Flow area and wetted perimeter of a breakpoint section at `depth`; the perimeter is the
// table's wetted perimeter plus its top width, and is also returned.
double area_perim(long node, long link, double depth, const long* numhts, const double* ht_spc,
                  long** table_num, double** xarea, double** xtw, double** xp, double* area,
                  double* perimeter);

// Bed elevation of an erodible trapezoid node holding `sand` m3 against its initial store.
double bed_from_sand_store(double sand, double org_bel, double max_eros, double bottom,
                           double side_slope, double dx, double porosity);

// One channel step of sand transport. `capacity` is the run's scratch, sized here. The last
// link's node count becomes 1 when it is a lake or a structure.
void chan_sedxport(chan_network& net, const chan_node_state& state, chan_sand_state& sed,
                   const chan_sand_options& opt, std::vector<double>& capacity);
