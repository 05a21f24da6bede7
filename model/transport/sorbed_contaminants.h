// Sediment-bound constituents: the linear equilibrium split between water and suspended
// sediment, the dissolved share in soil water, and the overland carriage of the sorbed mass
// with the sediment that erosion moves. Each overland kernel takes one record whose fields
// follow its argument order.
#pragma once

struct layered;

// Equilibrium split of a constituent over the sediment classes: for every fine class j,
// share[j] = kd * conc[j] / (1 + sum of kd * conc over the fine classes); sand classes hold
// nothing. share[0] receives the sum. Returns the dissolved share, 1 - share[0].
// conc and share are indexed 1..classes and may be one array; kd is in the inverse unit of
// conc.
double equilibrium_split(double kd, const double* conc, const long* sand, long classes,
                         double* share);

// Dissolved share of a constituent in soil water: Kd in l/kg, theta the water content and the
// porosity as fractions; the soil particles weigh 2.65 kg/l.
double dissolved_fraction(double kd, double theta, double porosity);

struct update_sed_contam_conc_args {
  long k = 0;
  long cells = 0;
  long lakes_present = 0;
  const long* ov_lake_number = nullptr;
  const double* kd = nullptr;      // per constituent, l/kg
  const double* h = nullptr;       // m
  double width = 0.0;              // m
  double** susp_volume = nullptr;  // [cell][class], m3 of sediment
  long classes = 0;
  double*** ov_sed_contam_conc = nullptr;  // [k][cell][class], g per m3 of sediment
  double** ov_total_cell_mass = nullptr;   // [k][cell], g
  double** ov_dissolved_fraction = nullptr;
  const long* sand = nullptr;
  double** ov_sed_conc = nullptr;  // [cell][class]
  const double* sed_density = nullptr;
  double*** ov_sorbed_fraction = nullptr;
};

// Suspended concentrations and the equilibrium split of constituent k in every wet cell.
void update_sed_contam_conc(const update_sed_contam_conc_args& a);

struct ov_sediment_contam_args {
  double mixing_depth = 0.0;  // cm
  double width = 0.0;
  long lakes_present = 0;
  const long* ov_lake_number = nullptr;
  double** soil_mass_top = nullptr;  // [cell][1], g; null without a soil column
  double** ov_vol_sed_susp = nullptr;
  double** ov_sed_vol_eroded = nullptr;
  double** ov_sed_vol_deposited = nullptr;
  double** ov_sed_vol_qsx = nullptr;  // east face, positive eastward
  double** ov_sed_vol_qsy = nullptr;  // south face, positive southward
  double** ov_total_cell_mass = nullptr;
  const double* phi_map = nullptr;
  double** soil_dfrac_top = nullptr;  // [cell][1]
  double*** ov_sed_contam_conc = nullptr;
  long classes = 0;
  const long* abovecon = nullptr;
  const long* belowcon = nullptr;
  const long* rightcon = nullptr;
  const long* leftcon = nullptr;
  const double* h = nullptr;
  long cells = 0;
  long k = 0;
  double** ov_bed_exchange_mass = nullptr;
  const double* kd = nullptr;
  double** ov_dissolved_fraction = nullptr;
  long outlet_cell = 0;
  double** ov_sed_contam_outlet_mass = nullptr;
  long channel_routing = 0;
  const double* ov_sed_outlet_volume = nullptr;  // per class
  const long* sand = nullptr;
  double*** sed_fract = nullptr;             // [cell][class][layer]
  long lake_count = 0;                       // lake numbers above it are taken for ordinary cells
  double*** lake_sed_contam_conc = nullptr;  // [k][lake][class]
  double** ov_lake_sed_source = nullptr;     // [k][lake]
  double** ov_sed_conc = nullptr;
  const double* sed_density = nullptr;
  double*** ov_sorbed_fraction = nullptr;
  long layered_soils = 0;
  const layered* layered_soil = nullptr;  // indexed by soiltype
  long layered_soil_types = 0;            // entries of layered_soil
  const long* soiltype = nullptr;
};

// The split of constituent a.k over the working suspended volumes of a.
update_sed_contam_conc_args sed_contam_split_args(const ov_sediment_contam_args& a);

// Moves the sediment-bound mass of constituent k for one overland update: erosion from the
// top soil layer, carriage across the cell faces, deposition and the outlet. Returns the
// deposited minus the eroded sorbed mass, g.
double ov_sediment_contam(const ov_sediment_contam_args& a);
