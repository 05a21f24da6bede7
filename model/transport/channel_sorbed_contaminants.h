// Sediment-bound constituents in the channel network: the sorbed part of a constituent moves
// with the fine-sediment (wash-load) fluxes between nodes and into lakes, and every node and
// lake is split between water and suspended sediment by the linear equilibrium of
// sorbed_contaminants.h. One constituent per call; node arrays are flat (link * (maxnodes + 1)
// + node), per-class arrays are indexed by class number with slot 0 the sum over the fine
// classes, except the wash-load tables, which run over the fine classes c = 1 .. n_fine.
#pragma once

#include "channel_network.h"

struct chan_sed_contam_args {
  double h = 0.0;                     // s, the channel transport step
  const chan_network* net = nullptr;  // nlinks, maxnodes, nx, ltype, dslink, ndep, uslinks,
                                      // lake2link
  long lakes_present = 0;
  long lake_count = 0;
  long n_fine = 0;
  const long* sed_class = nullptr;               // class number of fine class c
  double* face_mass = nullptr;                   // [node], written: sorbed mass leaving downstream
  double* lateral_mass = nullptr;                // [node], written: the lateral sum of the step
  double* chan_tot_node_mass = nullptr;          // [node], g
  double** chan_qlat_sed_mass = nullptr;         // [node][class], consumed
  double** chan_sed_contam_node_conc = nullptr;  // [node][class], g per m3 of sediment
  double** qsmax = nullptr;                      // [node][c], m3/s through the downstream face
  double* chan_lake_sed_source = nullptr;        // [lake]
  double** lake_sed_contam_conc = nullptr;       // [lake][class]
  double* lake_tot_mass = nullptr;               // [lake]
  double* ov_lake_sed_source = nullptr;          // [lake]
  double** lake_settled_volume = nullptr;        // [lake][c], settled since the last call
  double* lake_settled_sed_mass = nullptr;       // [lake], accumulated over the run
};

// Moves the sorbed mass of one constituent for one channel transport step; the lakes lose the
// sorbed mass on the sediment settled since the last call. Returns that settled mass, g.
double chan_sediment_contam(const chan_sed_contam_args& a);

struct chan_sed_split_args {
  double kd = 0.0;  // l/kg
  const chan_network* net = nullptr;
  double** area = nullptr;          // [node][link], m2
  double*** ch_wash_vol = nullptr;  // [node][link][c], m3
  long n_fine = 0;
  const long* sed_class = nullptr;
  const long* sand = nullptr;  // per class number
  long classes = 0;
  const double* sed_density = nullptr;  // per class number, g/m3
  double* chan_tot_node_mass = nullptr;
  double** chan_sed_contam_node_conc = nullptr;
  double* chan_node_fraction_dissolved = nullptr;
  double** chan_sed_fract_attached = nullptr;  // [node][class]
  double** chan_sed_conc = nullptr;            // [node][class], g/m3
};

// Equilibrium split of every wet node of the transport links; nodes without water keep the
// split of their last wet step.
void update_chan_sed_contam_conc(const chan_sed_split_args& a);

struct lake_sed_split_args {
  double kd = 0.0;  // l/kg
  long lake_count = 0;
  long n_fine = 0;
  const long* sed_class = nullptr;
  const long* sand = nullptr;
  long classes = 0;
  double** SS_conc_lake = nullptr;  // [lake][c], g/m3 of water
  double** SS_vol_lake = nullptr;   // [lake][c], m3 of suspended sediment
  double* lake_tot_mass = nullptr;
  double** lake_sed_contam_conc = nullptr;  // [lake][class], g per m3 of sediment
  double* lake_fraction_dissolved = nullptr;
  double** lake_sed_fract_attached = nullptr;  // [lake][class]
};

// Equilibrium split of every lake. The sorbed concentration is per m3 of the lake's suspended
// sediment, so times a settled or carried volume it gives grams.
void update_lake_sed_contam_conc(const lake_sed_split_args& a);
