// The numerical core of overland constituent transport: the source application, which turns a
// cell's accumulated source terms into a rate for one transport step and books what it applies,
// and the direction-split predictor-corrector transporter of one constituent. Each operation
// takes the records of its state views and options, whose fields follow its argument order.
#pragma once

// The accumulators, per-step amounts and cell arrays the source application reads and writes;
// the per-constituent tables are [constituent][cell], amounts [constituent].
struct ov_source_state {
  double* ov_out_dmt = nullptr;
  double* ov_decay_dmt = nullptr;
  double* ov_infil_dmt = nullptr;
  double* ov_qlat_dmt = nullptr;
  double* ov_uptake_dmt = nullptr;
  double* ov_precip_dmt = nullptr;
  double** ov_precip_source = nullptr;
  double** ov_infil_source = nullptr;
  double** ov_uptake_source = nullptr;
  double** ov_decay_source = nullptr;
  double* ov_exit_mass = nullptr;
  double** ov_qlat_source = nullptr;
  const long* ov_lake_number = nullptr;
  double** ov_dlv_source = nullptr;
  double* ov_dlv_dmt_in = nullptr;
  double* ov_dlv_dmt_out = nullptr;
  const long* exfiltrating = nullptr;
  double** ov_exfil_source = nullptr;
  double* ov_exfil_dmt = nullptr;
  double** ov_sed_contam_source = nullptr;
  double* ov_sed_contam_dmt = nullptr;
  const double* mass_ov_cell = nullptr;
  double** soil_infil_mass = nullptr;
  double** soil_uptake_mass = nullptr;
  double* ov_infil_unpooled_mass = nullptr;
};

// Constituent k, the step, the intervals its terms were gathered over and the switches.
struct ov_source_options {
  long k = 0;
  double dt = 0.0;     // s
  double clock = 0.0;  // days
  long contaminant = 0;
  double rain_interval = 0.0;  // s
  double infil_interval = 0.0;
  double uptake_interval = 0.0;
  double decay_interval = 0.0;
  double outlet_interval = 0.0;
  long outlet_cell = 0;
  long channel_routing = 0;
  long contaminant_table = 0;
  double chan_lat_interval = 0.0;  // s
  long lakes_present = 0;
  long nutrients = 0;
  long aquatic_nutrient = 0;
  double nutrient_kinetics_interval = 0.0;  // days
  long soil_and_nutrients = 0;
  double nutrient_soil_interval = 0.0;  // days
  long water_table = 0;
  double soil_last_time = 0.0;  // days
  double ov_last_time = 0.0;    // days
  long soil_transport = 0;
  long sediment_contam = 0;
  // Where infiltrated mass lands: the soil row of k's counterpart (-1 none) and, for
  // species without one, the unpooled total.
  long soil_infil_row = 0;
  long soil_infil_rows = 0;
};

// The source rate of cell i for constituent k over the coming step, g/s.
double ov_source_dmdt(const ov_source_state& st, const ov_source_options& o, long i);

// False when ov_source_dmdt would return 0 and change nothing for every cell of first..last:
// every term it reads is too small to apply. Reads only, so the pool may ask for many blocks.
bool ov_sources_pending(const ov_source_state& st, const ov_source_options& o, long first,
                        long last);

// The grid as the overland transport kernels read it.
struct overland_transport_grid {
  long cells = 0;
  const long* rightcon = nullptr;
  const long* belowcon = nullptr;
  const long* abovecon = nullptr;
  const long* leftcon = nullptr;
  double width = 0.0;
};

// The water, the work arrays of one constituent and the lake tables the transporter reads and
// writes.
struct overland_transporter_state {
  const double* h = nullptr;
  const double* qx = nullptr;  // east face, positive eastward
  const double* qy = nullptr;  // south face, positive southward
  double* conc_ov_cell = nullptr;
  double* mass_ov_cell = nullptr;
  const double* disp_coef_ov_cell = nullptr;
  const double* source_ov_cell = nullptr;  // g/s
  double* Adummy = nullptr;
  double* Bdummy = nullptr;
  double* Ddummy = nullptr;
  double* Edummy = nullptr;
  double* Fdummy = nullptr;
  double* Hdummy = nullptr;
  const long* ov_lake_number = nullptr;
  double** lake_conc = nullptr;
  double** lake_ov_inflow_mass = nullptr;
  const long* ov_lake_cell_state = nullptr;
  double* event_ov_neg_mass = nullptr;  // kg per constituent
  // When given, one flag per block of the cells' split (ordered_cell_pass.h), set where a cell
  // is left to settle after the call.
  unsigned char* settle_blocks = nullptr;
};

// A cell the transport step still has to clear after the transporter: a negative mass, or a
// dry cell that holds at least 1e-16 g. Without branches, so that a scan of it stays cheap.
inline bool left_to_settle(double mass, double h) {
  return (mass < 0.0) | ((h < 1e-16) & (mass >= 1e-16));
}

struct overland_transporter_options {
  double dt = 0.0;
  long sweep_order = 1;
  long lakes_present = 0;
  long k = 0;
};

// Moves constituent k over the grid for one step of dt seconds; updates the work arrays.
void generic_overland_transporter(const overland_transport_grid& g,
                                  const overland_transporter_state& st,
                                  const overland_transporter_options& o);
