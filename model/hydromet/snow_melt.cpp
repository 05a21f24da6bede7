/*
 * Steps through the cells once per time step and turns snow water into melt, by an energy balance,
 * a temperature index or a hybrid of the two. The last two pass their heat through a water, ice
 * and cold-deficit account, and only its outflow counts as melt. Melt then leaves the cell's snow
 * water, the pack depth is updated, and the same amount goes both to the cell's melt total and to
 * its melt layers, which must agree. The six-slot precipitation history feeds the index methods
 * and is shifted by a separate call.
 */
#include "snow_melt.h"

#include <algorithm>
#include <cmath>

#include "c_format.h"
#include "model_state.h"
#include "snap_snow_pack.h"
#include "snow_depth.h"

namespace {

constexpr double kTiny = 1e-16;

bool skipped_cell(const main_var_struct& s, int64_t i) {
  if (s.ov_boundary != 0 && s.boundary_type != nullptr) {
    const long kind = s.boundary_type[i];
    if (kind == 2 || kind == 3 || kind == 9) return true;
  }
  // The lakes' present cells: the lake-extent step floods and drains cells during the run.
  if (s.overland_lake_map != 0 && s.oland_lake_new != nullptr && s.oland_lake_new[i] > 0) {
    return true;
  }
  return s.chan_lakes != 0 && s.lake_mask != nullptr && s.lake_mask[i] > 0;
}

void clear_water(main_var_struct& s, int64_t i) {
  s.Wq[i] = 0.0;
  s.Wi[i] = 0.0;
  if (static_cast<int64_t>(s.S2.size()) > i) s.S2[static_cast<size_t>(i)] = 0.0;
}

double fourth(double x) { return x * x * x * x; }

// The cell's melt-layer water against its recorded total.
void check_layers(const main_var_struct& s, int64_t i) {
  double sum = 0.0;
  for (int64_t k = 1; k <= s.melt_wave_count; ++k) sum += s.Melt_Waves[i][k][0];
  if (std::fabs(sum - s.snow_melt_to_ov[i]) > 1e-8) {
    c_printf("\nMelt Water Amount is not matching what it should be in cell %ld", i);
  }
}

}  // namespace

void Adjust_SNOW_PRECIP_6HR(double* const* history, int64_t cell_count) {
  for (int64_t i = 1; i <= cell_count; ++i) {
    // Runs from the oldest slot down so that each value is copied before it is overwritten; the
    // sixth drops out and slot 1 starts again at zero.
    for (int k = 6; k >= 2; --k) history[i][k] = history[i][k - 1];
    history[i][1] = 0.0;
  }
}

// Returns an offset to which the caller adds the day of the month: April 1 gives 10 + 1 = 11.
// March is split, so the 20th gives 364 and the 21st gives 0.
int64_t Calculate_day_since_March_21st(int64_t month, int64_t day) {
  static constexpr int64_t kDays[13] = {0, 285, 316, 0, 10, 40, 71, 101, 132, 163, 193, 224, 254};
  if (month < 1 || month > 12) {
    c_printf("WE HAVE A PROBLEM WITH THE DATES!!!");
    return 0;
  }
  if (month == 3) return day <= 20 ? 344 : -21;
  return kDays[month];
}

// No rule is known for latitudes of 54 or more, so every latitude gets 1.
double Calculate_Av(double, int64_t, int64_t, int64_t) { return 1.0; }

void Adjust_Temperature_Indices(double tipm, double slot1, double dh, double t, double& ati,
                                double& ati_old) {
  const double k = 1.0 - std::pow(1.0 - tipm, dh / 6.0);
  ati_old = std::min(ati, 0.0);
  ati = (slot1 > 1.5 * dh && t <= 0.0) ? t : ati_old + (t - ati_old) * k;
  if (ati > 0.0) ati = 0.0;
}

// Input first pays off the deficit, then fills the pack up to capacity, and only the rest flows
// out. With water 2, capacity 5, deficit 3 and plwhc 0, an input of 10 gives outflow 4; an input
// of 4 leaves water 3 and no outflow; an input of 0.5 only lowers the deficit to 2.5.
double Accounting_for_Water_and_Heat_Step_2_3_4(snow_accounting& a, double input, double capacity,
                                                double plwhc) {
  const double old_deficit = a.deficit;
  double outflow = 0.0;
  const double excess = a.water + input - capacity - a.deficit - a.deficit * plwhc;
  if (excess >= 0.0) {
    outflow = excess;
    a.water = capacity;
    a.ice += a.deficit;
    a.deficit = 0.0;
  } else if (a.water + input - a.deficit > 0.0) {
    a.water = a.water + input - a.deficit;
    a.ice += a.deficit;
    a.deficit = 0.0;
  } else {
    a.deficit -= input;
    a.ice += input;
  }
  if (old_deficit < 0.0 || a.deficit < 0.0) {
    c_printf("\nThe Heat Deficit(s) are below 0, THIS IS A PROBLEM!!!");
  }
  a.deficit = std::max(0.0, a.deficit);
  a.ice = std::max(0.0, a.ice - outflow - a.water);
  return outflow;
}

// Spreads the melt m over the hours it needs to cross the pack, held between 1 and 6, so the
// result lies between m / 6 and m. A snow_darcy of zero or more replaces the conductivity worked
// out from the permeability.
double Determine_Vertical_Percolation_Rate_Through_Snow(double m, double depth, double porosity,
                                                        double permeability, double snow_darcy) {
  const double ks =
      snow_darcy >= 0.0 ? snow_darcy : 1000.0 * 9.81 / 0.001569 * (permeability / 10000.0);
  const double c = porosity > 0.0
                       ? 3600.0 * (3.0 / porosity) * std::cbrt(ks) * std::pow(m / 3600.0, 2.0 / 3.0)
                       : 0.0;
  const double tau = c <= kTiny ? 1.0 : std::clamp(depth / c, 1.0, 6.0);
  return std::max(m / tau, m / 6.0);
}

void Create_Melt_Wave(double* const* layers, int64_t n, double m, double rate) {
  // Ascending order matters: each layer has been emptied into the one below before it receives the
  // next. The floor of amount / k lets layer k run out within k steps, so 0.006 in layer 3 gets at
  // least 0.002, and layer 1 gets its whole amount.
  for (int64_t k = 1; k < n; ++k) {
    layers[k][0] += layers[k + 1][0];
    layers[k][1] = layers[k + 1][1];
    layers[k + 1][0] = 0.0;
    layers[k + 1][1] = 0.0;
    const double amount = layers[k][0];
    layers[k][1] = std::min(std::max(layers[k][1], amount / static_cast<double>(k)), amount);
  }
  layers[n][0] = m;
  layers[n][1] = std::min(std::max(std::min(m, rate), m / 6.0), m);
}

int64_t snow_melt(main_var_struct& s, double dt) {
  const bool ti = s.nwsrfs_snow != 0 || s.nwsrfs_snow_w_rad != 0;
  const bool hybrid = s.hy_snow != 0;
  const bool energy_only = !ti && !hybrid;
  const bool w_rad = s.nwsrfs_snow_w_rad != 0;
  const double dh = dt / 3600.0;
  const double mbase = s.snow_temp_base_value;

  double sv = 0.0, av = 1.0;
  if (!energy_only) {
    const int64_t n =
        Calculate_day_since_March_21st(s.current_month, s.current_day) + s.current_day;
    // Seasonal factor from 0 to 1: June 21 is n = 92 and gives about 1, December 21 is n = 275 and
    // gives about 0.
    sv = 0.5 * std::sin(2.0 * static_cast<double>(n) * 3.14159265 / 366.0) + 0.5;
    av = Calculate_Av(22.0, s.current_month, s.current_day, n);
  }

  int64_t snow_left = 0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    double& swe = s.snowdepth[i];
    // Cells left here keep their H_Val and do not count towards the return value, even if they
    // hold snow.
    if (skipped_cell(s, i) || swe < kTiny) {
      clear_water(s, i);
      continue;
    }
    const auto cell = static_cast<size_t>(i);
    const double swe0 = swe;
    s.sn_stat[i][12] = 100.0 * swe;
    const double p = s.H_Val[i];
    // The input is taken over by the snow step, so it is cleared to keep it from being counted
    // twice.
    s.H_Val[i] = 0.0;

    const double t = s.temper_gridded[i];
    const double rh = s.rh_gridded[i];
    const double wind = s.vel_gridded[i];
    const double d_tr = w_rad && s.eff_temp_gridded != nullptr ? s.eff_temp_gridded[i] : 0.0;
    const double f = 0.0002 * wind / 1000.0 * 3600.0;
    const double es = 2.749e8 * std::exp(-4278.6 / (242.8 + t));
    const double qe = (rh / 100.0 * es - 6.11) * 600.0 * f;
    const double qh = 0.00061 * s.pres_gridded[i] * 600.0 * f * t;
    const double ql = 4.956e-9 * fourth(t + (s.reb_snow != 0 ? d_tr : 0.0) + 273.15);

    double melt = 0.0;
    double* history = s.SNOW_PRECIP_6HR[i];
    if (energy_only) {
      const double qr = p / 10.0 * t / dh;
      const double q = ql - s.snow_longwave + qe + qh + qr;
      melt = q / s.snow_latent_heat * 0.01 * dt / 3600.0;
    } else {
      // Slot 1 gathers input over several steps until the history is shifted, so slot1 is a
      // running sum and not the amount of this step.
      history[1] += p;
      const double slot1 = history[1];
      double mean = 0.0;
      for (int k = 1; k <= 6; ++k) mean += history[k];
      const bool rain_on_snow = mean / 6.0 > 1.5 && slot1 > 0.25;
      const double mf_max = s.MF_Max[cell];
      // The factors are per six hours, hence dh / 6: limits 0.4 and 1.2 with sv 0.5, av 1 and a
      // one-hour step give 0.8 / 6 = 0.133.
      double mf = ((mf_max - s.MF_Min[cell]) * sv * av + s.MF_Min[cell]) * dh / 6.0;
      if (w_rad) mf = s.mf_constant / 6.0;
      const double fr = t > kTiny ? s.fr_use[cell] : 0.0;
      const double ta = t + d_tr;
      double mr = 0.0, mn = 0.0, gain_cold = 0.0, hybrid_melt = 0.0;
      double ati_old = 0.0;
      if (ti) {
        if (ta > kTiny) {
          if (rain_on_snow) {
            mr = 6.12e-10 * (fourth(t + d_tr + 273.15) - fourth(273.15)) + 0.0125 * slot1 * fr * t;
          } else {
            mn = 0.0125 * slot1 * fr * t + (ta - mbase) * mf;
          }
        } else {
          // Must come before the cold gain, which uses the ati_old set here: the pack gains
          // deficit only while the air is colder than the earlier index.
          Adjust_Temperature_Indices(s.TIPM[cell], slot1, dh, t, s.ATI_2[i], ati_old);
          double r = mf_max != 0.0 ? mf / mf_max : 0.0;
          if (w_rad) r = s.max_clear_sky_sw != 0.0 ? s.clear_sky_sw / s.max_clear_sky_sw : 0.0;
          gain_cold = std::max(0.0, (ati_old - t) * s.NMF[cell] * dh / 6.0 * r);
        }
      }
      if (hybrid) {
        const double qr = p / 10.0 * t / dh;
        const double q = ql - s.snow_longwave + qe + qh + qr;
        // Rain heat is taken out again; rain adds melt only through the rain-on-snow term below,
        // in mm and so divided by 1000.
        hybrid_melt = (q - qr) / s.snow_latent_heat * dh / 100.0;
        if (rain_on_snow) {
          const double m = 6.12e-10 * (fourth(t + 273.15) - fourth(273.15)) + 0.0125 * slot1 * t;
          if (m > 0.0) hybrid_melt += m / 1000.0;
        }
        Adjust_Temperature_Indices(s.TIPM[cell], slot1, dh, t, s.ATI_2[i], ati_old);
        gain_cold = std::max(0.0, (ati_old - t) * s.NMF[cell] * dh / 6.0);
        hybrid_melt = std::max(0.0, hybrid_melt) * 1000.0;
      }
      // Snow falling below zero brings its own cold: 8 mm at -5 degrees add 8 * 5 / 40 = 1 to the
      // deficit.
      const double gain_snow = (slot1 > 0.0 && t <= 0.0) ? -slot1 * std::min(t, 0.0) / 40.0 : 0.0;
      const double plwhc = s.PLWHC[cell];
      snow_accounting a{s.Wq[i], swe * (1.0 - plwhc), s.D_2[i]};
      const double capacity = a.ice * plwhc;
      if (mr > 0.0 && mn > 0.0) {
        c_printf("ERROR, Can't have melting form non-precip and precip functions\n");
      }
      double input = 0.0;
      if (ti && !hybrid) {
        input = slot1 * fr + mr + mn;
      } else if (hybrid && !ti) {
        input = hybrid_melt;
      } else {
        c_printf("ERROR, Can't have Temp Index AND Hybrid Snow Models at same time \n");
      }
      a.deficit =
          swe < kTiny
              ? 0.0
              : std::max(0.0, a.deficit + std::max(0.0, gain_snow) + std::max(0.0, gain_cold));
      input = std::max(0.0, input);
      melt = Accounting_for_Water_and_Heat_Step_2_3_4(a, input, capacity, plwhc) / 1000.0;
      s.Wq[i] = a.water;
      s.Wi[i] = a.ice;
      s.D_2[i] = a.deficit;
      if (ti && mbase > t + d_tr) melt = 0.0;
    }

    if (melt > kTiny) {
      ++s.melt_occurred[i];
      melt = std::min(melt, swe);
      swe -= melt;
      if (swe <= 0.0) s.Wq[i] = 0.0;
    } else {
      // The energy balance can come out negative; such a loss of heat neither adds snow nor
      // reaches the melt layers.
      melt = 0.0;
    }

    if (s.snap_snow_depth != 0) {
      double* params = s.snap_veska_params[i];
      // The pack model works in centimetres; a pack without a depth yet starts as new snow of
      // 100 kg/m3, ten times its water equivalent deep.
      params[5] = s.snowdepth_m[i] > kTiny ? 100.0 * s.snowdepth_m[i] : 100.0 * 10.0 * swe0;
      params[6] = 100.0 * swe0;
      // A zero here makes SNAP start from the parameter vector and clear its wave table on every
      // call, so the pack carries over between steps through params and not through sn_stat.
      s.sn_stat[i][21] = 0.0;
      // The added 0.01 keeps the cast from losing a second when dt falls just short of a whole
      // number, such as 299.9999.
      SNAP(0, p / 10.0, s.hmet_temperature, s.hmet_rel_humidity, s.hmet_wind_speed, 0.0, 0.0,
           params, static_cast<int64_t>(dt + 0.01), s.sn_stat[i], s.wave[i]);
      s.snowdepth_m[i] = params[5] / 100.0;
    } else {
      // Has to run before the melt is added to snow_melt_to_ov, since the method sums that total
      // and melt itself.
      Calculate_Snow_Depth_NWSRFS_Method(i, swe, s.snowdepth_m[i], s.snow_melt_to_ov[i], melt, t,
                                         dh, p, s.Snowpack_Temp[i], s.Snowpack_Density[i],
                                         s.Prev_Timestep_Temp[i], mbase);
    }

    double** layers = s.Melt_Waves[i];
    if (s.snap_retention != 0) {
      s.snow_melt_to_ov[i] += melt;
      const double rate = Determine_Vertical_Percolation_Rate_Through_Snow(
          melt, s.snap_veska_params[i][5] / 100.0, s.snap_veska_params[i][4],
          s.snap_veska_params[i][11], s.snow_darcy);
      Create_Melt_Wave(layers, s.melt_wave_count, melt, rate);
    } else {
      s.snow_melt_to_ov[i] += melt;
      layers[1][0] += melt;
      layers[1][1] = layers[1][0];
    }
    // Valid only once both the total and the layers have received this step's melt.
    check_layers(s, i);

    if (s.snow_melt_to_ov[i] > 0.0) s.melt_present = 1;
    // With the snow gone, the pack parameters return to their starting values for the next
    // snowfall, while water in the melt layers stays.
    if (swe <= kTiny) {
      clear_water(s, i);
      Adjust_SNAP_VESKA_Params(i, s.snap_veska_params, s.snap_porosity, s.snap_exponent,
                               static_cast<double>(s.snap_time_step));
      s.snowdepth_m[i] = 0.0;
      s.Snowpack_Density[i] = 0.0;
    } else {
      snow_left = 1;
    }
  }
  return snow_left;
}
