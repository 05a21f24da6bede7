// The numerical core of overland constituent transport: the source application, which turns a
// cell's accumulated source terms into a rate for one transport step and books what it applies,
// and the direction-split predictor-corrector transporter of one constituent. Each operation
// takes one record whose fields follow its argument order.
#pragma once

struct ov_source_dmdt_args {
  long k = 0;
  long i = 0;
  double dt = 0.0;     // s
  double clock = 0.0;  // days
  long contaminant = 0;
  double* ov_out_dmt = nullptr;
  double* ov_decay_dmt = nullptr;
  double* ov_infil_dmt = nullptr;
  double* ov_qlat_dmt = nullptr;
  double* ov_uptake_dmt = nullptr;
  double* ov_precip_dmt = nullptr;
  double rain_interval = 0.0;  // s
  double infil_interval = 0.0;
  double uptake_interval = 0.0;
  double decay_interval = 0.0;
  double outlet_interval = 0.0;
  double** ov_precip_source = nullptr;
  double** ov_infil_source = nullptr;
  double** ov_uptake_source = nullptr;
  double** ov_decay_source = nullptr;
  double* ov_exit_mass = nullptr;
  long outlet_cell = 0;
  long channel_routing = 0;
  long contaminant_table = 0;
  double** ov_qlat_source = nullptr;
  double chan_lat_interval = 0.0;  // s
  long lakes_present = 0;
  const long* ov_lake_number = nullptr;
  double** ov_dlv_source = nullptr;
  double* ov_dlv_dmt_in = nullptr;
  double* ov_dlv_dmt_out = nullptr;
  long nutrients = 0;
  long aquatic_nutrient = 0;
  double nutrient_kinetics_interval = 0.0;  // days
  long soil_and_nutrients = 0;
  double nutrient_soil_interval = 0.0;  // days
  long water_table = 0;
  const long* exfiltrating = nullptr;
  double** ov_exfil_source = nullptr;
  double* ov_exfil_dmt = nullptr;
  double soil_last_time = 0.0;  // days
  double ov_last_time = 0.0;    // days
  long soil_transport = 0;
  long sediment_contam = 0;
  double** ov_sed_contam_source = nullptr;
  double* ov_sed_contam_dmt = nullptr;
  const double* mass_ov_cell = nullptr;
  double** soil_infil_mass = nullptr;
  double** soil_uptake_mass = nullptr;
  // Where infiltrated mass lands: the soil row of k's counterpart (-1 none) and, for
  // species without one, the unpooled total.
  long soil_infil_row = 0;
  long soil_infil_rows = 0;
  double* ov_infil_unpooled_mass = nullptr;
};

// The source rate of cell i for constituent k over the coming step, g/s.
double ov_source_dmdt(const ov_source_dmdt_args& a);

// False when ov_source_dmdt for cell i (in place of a.i) would return 0 and change nothing:
// every term it reads is too small to apply. Reads only, so the pool may ask for many cells.
bool ov_source_pending(const ov_source_dmdt_args& a, long i);

struct overland_transporter_args {
  double dt = 0.0;
  long cells = 0;
  const long* rightcon = nullptr;
  const long* belowcon = nullptr;
  const long* abovecon = nullptr;
  const long* leftcon = nullptr;
  double width = 0.0;
  const double* h = nullptr;
  const double* qx = nullptr;  // east face, positive eastward
  const double* qy = nullptr;  // south face, positive southward
  double* conc_ov_cell = nullptr;
  double* mass_ov_cell = nullptr;
  const double* disp_coef_ov_cell = nullptr;
  long sweep_order = 1;
  const double* source_ov_cell = nullptr;  // g/s
  double* Adummy = nullptr;
  double* Bdummy = nullptr;
  double* Ddummy = nullptr;
  double* Edummy = nullptr;
  double* Fdummy = nullptr;
  double* Hdummy = nullptr;
  long lakes_present = 0;
  const long* ov_lake_number = nullptr;
  double** lake_conc = nullptr;
  double** lake_ov_inflow_mass = nullptr;
  long k = 0;
  const long* ov_lake_cell_state = nullptr;
  double* event_ov_neg_mass = nullptr;  // kg per constituent
};

// Moves constituent k over the grid for one step of dt seconds; updates the work arrays.
void generic_overland_transporter(const overland_transporter_args& a);
