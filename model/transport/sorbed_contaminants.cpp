/*
 * Moves contaminant k, carried on fine sediment, through one overland step: erosion lifts it from
 * the bed, faces carry it between cells and lakes, deposition returns it and the outlet removes
 * it. The total cell mass, the bed exchange mass and the suspended volumes are shared by these
 * stages and updated in place. The split turns total mass into mass per sediment volume, which the
 * later stages multiply by a volume. It therefore has to run after erosion and again after the
 * face exchange, before anything settles.
 */
#include "sorbed_contaminants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "soil_layers.h"

namespace {

// Depths, volumes and fractions at or below this count as zero, which keeps them out of the
// divisors.
constexpr double kTiny = 1e-16;
constexpr double kParticleDensity = 2.65;  // kg/l

void say(const char* text) { std::fputs(text, stdout); }

// Only reports: the NaN stays in the balance and the step goes on.
void say_if_nan(double value, const char* text) {
  if (std::isnan(value)) say(text);
}

bool skipped_lake_cell(long lakes_present, const long* lake_number, long i) {
  return lakes_present != 0 && lake_number != nullptr && lake_number[i] >= 1;
}

// A negative total means more sorbed mass left than the cell held: the deficit goes back to
// the bed, which then gave less.
void return_deficit_to_bed(double& total, double& bed) {
  if (total < 0.0) {
    bed -= total;
    total = 0.0;
  }
}

// Returns a number that can index the lake tables, or 0 when the neighbour is to be treated as
// plain land.
long lake_of(const ov_sediment_contam_args& a, long neighbour) {
  if (a.lakes_present == 0 || a.ov_lake_number == nullptr) return 0;
  const long lake = a.ov_lake_number[neighbour];
  return lake >= 1 && lake <= a.lake_count ? lake : 0;
}

// One face of cell i. q is the sediment volume that crosses it towards cell i when inflow is
// true (positive q enters i) and away from i otherwise (positive q leaves i).
void carry_face(const ov_sediment_contam_args& a, long i, long n, long j, double q, bool inflow,
                const char* plain_message, const char* lake_message) {
  double** s = a.ov_sed_contam_conc[a.k];
  double* T = a.ov_total_cell_mass[a.k];
  double** W = a.ov_vol_sed_susp;
  const long lake = lake_of(a, n);
  // The side the sediment comes from supplies the concentration. With q = 2 on an east face, cell
  // i loses 2 * s[i][j]; when the eastern cell is visited, the same q is inflow and it gains the
  // same amount.
  const bool into_i = inflow ? q > 0.0 : q < 0.0;
  double neighbour_conc = s[n][j];
  if (lake != 0) neighbour_conc = a.lake_sed_contam_conc[a.k][lake][j];
  const double conc = into_i ? neighbour_conc : s[i][j];
  const double gain = (inflow ? q : -q) * conc;  // mass into cell i
  T[i] += gain;
  W[i][j] += inflow ? q : -q;
  W[i][0] += inflow ? q : -q;
  if (lake != 0) {
    // The main loop skips lake cells, so the lake's side of the exchange has to be booked here,
    // with the opposite sign.
    a.ov_lake_sed_source[a.k][lake] -= gain;
    say_if_nan(T[i], lake_message);
  } else {
    say_if_nan(T[i], plain_message);
  }
}

// Erosion lifts the top layer's sorbed mass with the fine classes it detaches. Returns the
// sorbed mass eroded.
double erode_sorbed_mass(const ov_sediment_contam_args& a, long i) {
  double** W = a.ov_vol_sed_susp;
  double* T = a.ov_total_cell_mass[a.k];
  double* B = a.ov_bed_exchange_mass[a.k];
  // The soil type comes from a map: one outside the soil table falls back to the porosity map.
  const bool layered_cell = a.layered_soils != 0 && a.layered_soil != nullptr &&
                            a.soiltype != nullptr && a.soiltype[i] >= 0 &&
                            a.soiltype[i] < a.layered_soil_types;
  double porosity = 0.0;
  if (layered_cell) {
    porosity = a.layered_soil[a.soiltype[i]].porosity[0];
  } else if (a.phi_map != nullptr) {
    porosity = a.phi_map[i];
  }
  // A layered cell without a mixing depth uses the depth of its top layer. Any other cell then has
  // no solid volume and lifts no mass.
  double mixing_depth = a.mixing_depth;
  if (layered_cell && mixing_depth <= kTiny) mixing_depth = a.layered_soil[a.soiltype[i]].depth[0];

  // The volumes are booked before the early returns below, so suspended sediment follows the
  // erosion even where no sorbed mass can be lifted. Element 0 sums the fine classes only.
  double fine_fraction = 0.0;
  for (long j = 1; j <= a.classes; ++j) {
    W[i][j] += a.ov_sed_vol_eroded[i][j];
    if (a.sand[j] == 0) {
      W[i][0] += a.ov_sed_vol_eroded[i][j];
      fine_fraction += a.sed_fract[i][j][1];
    }
    if (W[i][j] < 0.0) W[i][j] = 0.0;
  }
  if (W[i][0] < 0.0) W[i][0] = 0.0;

  const double area = a.width * a.width;
  const double solid_volume = mixing_depth * area / 100.0 * (1.0 - porosity);
  // Without a soil column there is no soil mass to lift.
  if (a.soil_mass_top == nullptr || a.soil_dfrac_top == nullptr) return 0.0;
  if (fine_fraction <= kTiny || solid_volume <= kTiny) return 0.0;
  const double soil_mass = a.soil_mass_top[i][1];
  // Sorbed mass per volume of fine soil. A soil mass of 100 in a solid volume of 2 with fine
  // fraction 0.5 and soil_dfrac_top 0.2 gives 100 / 1 * 0.8 = 80, so eroding 0.1 lifts 8.
  double per_volume = soil_mass / (solid_volume * fine_fraction) * (1.0 - a.soil_dfrac_top[i][1]);
  if (per_volume < 0.0) per_volume = 0.0;

  double eroded = 0.0;
  for (long j = 1; j <= a.classes; ++j) {
    if (a.sand[j] != 0) continue;
    double m = a.ov_sed_vol_eroded[i][j] * per_volume;
    if (m > soil_mass) m = soil_mass;
    if (m > kTiny) {
      T[i] += m;
      B[i] -= m;
      return_deficit_to_bed(T[i], B[i]);
      say_if_nan(T[i], "bad number 1");
    }
    eroded += m;
  }
  return eroded;
}

// Settles sorbed mass at the concentrations of the latest split and returns the mass moved to the
// bed.
double deposit_sorbed_mass(const ov_sediment_contam_args& a, long i) {
  double** W = a.ov_vol_sed_susp;
  double** s = a.ov_sed_contam_conc[a.k];
  double* T = a.ov_total_cell_mass[a.k];
  double* B = a.ov_bed_exchange_mass[a.k];
  double deposited = 0.0;
  for (long j = 1; j <= a.classes; ++j) {
    if (a.sand[j] != 0) continue;
    if (W[i][j] < 0.0) W[i][j] = 0.0;
    // A reference, so the cap by the suspended volume also changes the deposited volume that later
    // readers of the array see.
    double& volume = a.ov_sed_vol_deposited[i][j];
    if (volume > W[i][j]) volume = W[i][j];
    double m = s[i][j] * volume;
    // With concentration 12 and volume 0.3 the mass would be 3.6; a cell holding 3 gives up only
    // 3.
    if (m > T[i]) m = T[i];
    B[i] += m;
    T[i] -= m;
    say_if_nan(T[i], "bad number 10");
    return_deficit_to_bed(T[i], B[i]);
    W[i][j] -= volume;
    W[i][0] -= volume;
    if (W[i][j] < 0.0) W[i][j] = 0.0;
    deposited += m;
  }
  if (W[i][0] < 0.0) W[i][0] = 0.0;
  return deposited;
}

}  // namespace

// Copies the pointers, not the arrays, so each split works on the masses and volumes as they stand
// at that moment.
update_sed_contam_conc_args sed_contam_split_args(const ov_sediment_contam_args& a) {
  update_sed_contam_conc_args u;
  u.k = a.k;
  u.cells = a.cells;
  u.lakes_present = a.lakes_present;
  u.ov_lake_number = a.ov_lake_number;
  u.kd = a.kd;
  u.h = a.h;
  u.width = a.width;
  u.susp_volume = a.ov_vol_sed_susp;
  u.classes = a.classes;
  u.ov_sed_contam_conc = a.ov_sed_contam_conc;
  u.ov_total_cell_mass = a.ov_total_cell_mass;
  u.ov_dissolved_fraction = a.ov_dissolved_fraction;
  u.sand = a.sand;
  u.ov_sed_conc = a.ov_sed_conc;
  u.sed_density = a.sed_density;
  u.ov_sorbed_fraction = a.ov_sorbed_fraction;
  return u;
}

// Shares the mass between water and fine classes in proportion to 1 and kd * conc[j]. Products of
// 1 and 3 give shares 0.2 and 0.6, share[0] = 0.8 and a dissolved part of 0.2. Sands get 0, and
// without fine sediment everything is dissolved.
double equilibrium_split(double kd, const double* conc, const long* sand, long classes,
                         double* share) {
  double sum = 0.0;
  for (long j = 1; j <= classes; ++j) {
    if (sand[j] == 0) sum += kd * conc[j];
  }
  share[0] = 0.0;
  for (long j = 1; j <= classes; ++j) {
    share[j] = sand[j] == 0 ? kd * conc[j] / (1.0 + sum) : 0.0;
    share[0] += share[j];
  }
  return 1.0 - share[0];
}

// With theta 0.3, porosity 0.4 and kd 1 this is 0.3 / (0.6 * 2.65 + 0.3), about 0.16. Theta and
// the sorption term must not both be zero.
double dissolved_fraction(double kd, double theta, double porosity) {
  return theta / ((1.0 - porosity) * kd * kParticleDensity + theta);
}

void update_sed_contam_conc(const update_sed_contam_conc_args& a) {
  const double area = a.width * a.width;
  const double kd = a.kd[a.k] / 1.0e6;
  for (long i = 1; i <= a.cells; ++i) {
    if (skipped_lake_cell(a.lakes_present, a.ov_lake_number, i)) continue;
    double* conc = a.ov_sed_conc[i];
    conc[0] = 0.0;
    if (a.h[i] <= kTiny) continue;
    for (long j = 1; j <= a.classes; ++j) {
      double c = a.sed_density[j] * a.susp_volume[i][j] / (a.h[i] * area);
      if (c < 0.0) c = 0.0;
      conc[j] = c;
      if (a.sand[j] == 0) conc[0] += c;
    }
    double* share = a.ov_sorbed_fraction[a.k][i];
    const double dissolved = equilibrium_split(kd, conc, a.sand, a.classes, share);
    double* sorbed = a.ov_sed_contam_conc[a.k][i];
    const double total = a.ov_total_cell_mass[a.k][i];
    sorbed[0] = 0.0;
    for (long j = 1; j <= a.classes; ++j) {
      const double v = a.susp_volume[i][j];
      // Mass per volume of sediment, not of water: total 10, share 0.6 and volume 0.5 give 12. A
      // class with no volume gets 0 instead of a division by zero.
      sorbed[j] = v > kTiny ? total * share[j] / v : 0.0;
      say_if_nan(sorbed[j], "bad number 13");
      sorbed[0] += sorbed[j];
    }
    a.ov_dissolved_fraction[a.k][i] = dissolved;
    if (dissolved < 0.0) say("fraction dissolved below zero");
    if (dissolved > 1.0) say("fraction dissolved greater than 1");
  }
}

// On entry the suspended volumes must not yet include this step's erosion, because the first loop
// adds it.
double ov_sediment_contam(const ov_sediment_contam_args& a) {
  double eroded = 0.0;
  for (long i = 1; i <= a.cells; ++i) {
    if (skipped_lake_cell(a.lakes_present, a.ov_lake_number, i)) continue;
    eroded += erode_sorbed_mass(a, i);
  }
  update_sed_contam_conc(sed_contam_split_args(a));

  // Masses and volumes change during this pass but concentrations do not, so the result does not
  // depend on the order of the cells and both sides of a face use the same value.
  for (long i = 1; i <= a.cells; ++i) {
    if (skipped_lake_cell(a.lakes_present, a.ov_lake_number, i)) continue;
    for (long j = 1; j <= a.classes; ++j) {
      if (a.sand[j] != 0) continue;
      // A face's flux is stored with the cell west or north of it, so the west and north faces are
      // read from the neighbour's row and the other two from cell i. A neighbour number of 0 means
      // there is none.
      if (const long w = a.leftcon[i]; w > 0)
        carry_face(a, i, w, j, a.ov_sed_vol_qsx[w][j], true, "bad number 2", "bad number 3");
      if (const long e = a.rightcon[i]; e > 0)
        carry_face(a, i, e, j, a.ov_sed_vol_qsx[i][j], false, "bad number 4", "bad number 5");
      if (const long n = a.abovecon[i]; n > 0)
        carry_face(a, i, n, j, a.ov_sed_vol_qsy[n][j], true, "bad number 6", "bad number 7");
      if (const long b = a.belowcon[i]; b > 0)
        carry_face(a, i, b, j, a.ov_sed_vol_qsy[i][j], false, "bad number 8", "bad number 9");
    }
  }
  update_sed_contam_conc(sed_contam_split_args(a));

  double deposited = 0.0;
  for (long i = 1; i <= a.cells; ++i) {
    if (skipped_lake_cell(a.lakes_present, a.ov_lake_number, i)) continue;
    deposited += deposit_sorbed_mass(a, i);
  }

  // Export comes last and is limited to the mass still in the cell, so it cannot drive the total
  // negative.
  const long o = a.outlet_cell;
  if (a.channel_routing == 0 && o >= 1 && o <= a.cells && a.ov_sed_outlet_volume != nullptr) {
    for (long j = 1; j <= a.classes; ++j) {
      if (a.sand[j] != 0) continue;
      // The concentration is that before deposition, so the cell may hold less by now.
      const double m = std::min(a.ov_sed_contam_conc[a.k][o][j] * a.ov_sed_outlet_volume[j],
                                std::max(a.ov_total_cell_mass[a.k][o], 0.0));
      a.ov_sed_contam_outlet_mass[a.k][o] += m;
      a.ov_total_cell_mass[a.k][o] -= m;
    }
  }
  // Positive when more sorbed mass settled than was lifted; face exchange and outlet export are
  // not part of it.
  return deposited - eroded;
}
