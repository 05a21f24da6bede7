// Dissolved mass of one constituent through the channel network and its lakes for one
// constituent-transport step: upwind advection with the routed face volumes, dispersion between
// neighbouring nodes, the node and lake source rates, in Courant-limited predictor-corrector
// sub-steps. Node arrays are flat (link * stride + node); network arrays are [node][link].
#pragma once

#include <vector>

// The network as read by the transporter and its sub-step kernels (views, not owned).
struct chan_transport_network {
  long nlinks = 0;
  long stride = 0;  // largest node count + 1
  const long* nx = nullptr;
  const long* ltype = nullptr;
  long* const* uslinks = nullptr;  // [link][k], k = 1 .. ndep[link]
  const long* dslink = nullptr;
  const long* ndep = nullptr;
  const double* chan_dx = nullptr;
  const long* lake2link = nullptr;
};

// The routing step's node areas and face volumes, [node][link].
struct chan_transport_flow {
  double* const* area = nullptr;      // end of the routing step
  double* const* area_old = nullptr;  // start of the routing step
  double* const* qp_vol = nullptr;    // volume through the node's downstream face
};

// One constituent's node arrays (flat).
struct chan_transport_nodes {
  double* conc = nullptr;
  double* mass = nullptr;
  const double* disp_coef = nullptr;
  const double* source = nullptr;  // mass/s
  double* advect_flux = nullptr;   // mass per sub-step across the node's downstream face
  double* disp_flux = nullptr;     // mass/s across the same face
  double* cstar = nullptr;
  double* mstar = nullptr;
  double* temp_advect_flux = nullptr;
  double* temp_disp_flux = nullptr;
};

// The lakes and one constituent's lake values; `inflow_dmt`/`outflow_dmt` point at the
// constituent's step amounts, `inflow_mass`/`outflow_mass` at its per-lake rows.
struct chan_transport_lakes {
  long present = 0;
  long count = 0;
  const double* volume = nullptr;
  const double* volume_last_chan = nullptr;
  double* mass = nullptr;
  double* conc = nullptr;
  const double* source = nullptr;
  double* inflow_dmt = nullptr;
  double* outflow_dmt = nullptr;
  double* inflow_mass = nullptr;
  double* outflow_mass = nullptr;
};

// The run's work arrays; sized to the network on use, so a run never sees another's sizes.
struct chan_transport_work {
  std::vector<double>& cstarI1;
  std::vector<double>& mstarI1;
  std::vector<double>& area_adt;  // flat node
  std::vector<double>& lake_volume_adt;
};

// What one call did, for the step's callers and checks.
struct chan_transport_stats {
  long substeps = 0;
  long corrector_iterations = 0;
  double first_substep = 0.0;  // s
  double last_substep = 0.0;   // s, the time the last sub-step covered
};

// One constituent over a transport step of dt seconds.
chan_transport_stats generic_chan_transporter(double dt, const chan_transport_network& net,
                                              const chan_transport_flow& flow,
                                              chan_transport_nodes& nodes,
                                              chan_transport_lakes& lakes,
                                              chan_transport_work& work);

// Face fluxes of one evaluation from the concentrations `c` into `F` (mass per sub-step) and
// `D` (mass/s); every face is written, 0 where no rule gives a flux.
void compute_fluxes(const chan_transport_network& net, const chan_transport_flow& flow,
                    const double* disp_coef, const double* c, double* F, double* D,
                    const double* conc_lake, long num_lakes, double h, double dt);

// Node masses and concentrations of the transport links after a sub-step of h seconds.
void update_mass_conc(const chan_transport_network& net, double* conc, double* mass,
                      const double* area_adt, const double* source, const double* F,
                      const double* D, double h);

// Lake masses and concentrations after a sub-step of h seconds, with the junction fluxes F.
void update_lake_mass_conc(const chan_transport_network& net, chan_transport_lakes& lakes,
                           const double* lake_volume_adt, const double* F, double h);
