// Wash load: the fine sediment classes carried in suspension through the channel nodes and
// lakes for one channel routing step, by a predictor-corrector advection whose face volumes
// never exceed what their source holds, with settling in the lakes.
#pragma once

#include "channel_network.h"

struct sediment_scratch;

// Fine class c (1 .. n_fine) is class number sed_class[c]; slot 0 of a per-class vector is
// the sum over the fine classes.
struct chan_wash_state {
  double*** ch_wash_vol = nullptr;      // [node][link][c], m3
  double** SS_node_conc_vol = nullptr;  // [flat node][c], m3/m3
  double** qp_vol_sed = nullptr;        // [node][link], water through the downstream face, m3
  double*** qlat_sed = nullptr;         // [node][link][class number], m3 of the step
  double** qsmax = nullptr;             // [flat node][c], m3/s through the downstream face
  double* qs_out_chan_wash = nullptr;   // [c], m3/s leaving the outlet
  double** chan_sed_conc = nullptr;     // [flat node][class number], g/m3
};

// The channel lakes' suspended sediment, [lake][c] unless noted, and the lake cells the
// settled sediment lands on.
struct chan_wash_lakes {
  long count = 0;
  double** SS_vol_lake = nullptr;
  double** SS_conc_vol_lake = nullptr;
  double** SS_conc_lake = nullptr;         // g/m3
  double** SS_vol_lake_settled = nullptr;  // of the step; the caller books and clears it
  double** SS_vol_chan_to_lake = nullptr;
  double** SS_vol_lake_to_chan = nullptr;
  double** sed_vol_overland_to_lake = nullptr;  // [lake][class number], of the step
  double*** vol_sed = nullptr;    // overland volumes [cell][class number][kind], 3 deposited
  long* lake_mask = nullptr;      // lake number per cell
  long*** lake_search = nullptr;  // [lake][1 row, 2 column][point]
  const long* numpts = nullptr;   // search points per lake
  double* elev = nullptr;         // ground elevation per cell
  long** mask = nullptr;          // cell number per row and column
  long cell_count = 0;
  double grid_size = 0.0;  // m
};

struct chan_wash_options {
  double dt = 0.0;  // s
  long n_fine = 0;
  long n_classes = 0;
  const long* sed_class = nullptr;
  const double* spec_grav = nullptr;    // per class number
  const double* sed_fall = nullptr;     // per class number, m/s
  const double* sed_density = nullptr;  // per class number
  long lakes_present = 0;
};

// Face volumes of one pass, [flat node][c] at the upstream node of each face, from the
// concentrations `conc` [flat node][c] and volumes `vol` [node][link][c]. Faces not named by
// the network's links are left as they are.
void compute_fluxes(const chan_network& net, const chan_wash_lakes& lakes, double** qp_vol_sed,
                    long n_fine, double** conc, double*** vol, double** flux);

// One channel step of wash-load transport; the work arrays are the run's scratch.
void chan_wash_transport(const chan_network& net, const chan_node_state& state,
                         chan_wash_state& wash, chan_wash_lakes& lakes,
                         const chan_wash_options& opt, sediment_scratch& scratch);
