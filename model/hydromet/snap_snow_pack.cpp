#include "snap_snow_pack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "c_format.h"

namespace {

constexpr double kFusionJ = 3330464.0;  // heat that melts 1 cm of water over 1 cm2
constexpr double kNewSnowDensity = 0.08;

void report_error() { c_printf("error_code = 1"); }

double clamp_range(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// Working values of one call; the state record and the parameter vector are written from it.
struct pack {
  double prev_depth = 0.0, depth = 0.0, density = 0.0, wet = 0.0, prev_wet = 0.0;
  double grain1 = 0.0, grain2 = 0.0, elapsed = 0.0, tc = 0.0, phi = 0.0, swi = 0.0, w = 0.0;
  double rain_held = 0.0, cold_steps = 0.0, n = 3.0, df = 0.0, retained = 0.0, outflow = 0.0;
  double permeability = 0.0, c0 = 0.0;
  int64_t waves = 0;
  double ta = 0.0, dt = 0.0;
  double* const* table = nullptr;
};

double truncated(double rate) {
  const double r = std::trunc(rate * 1e10) / 1e10;
  return r > 0.0 ? 0.0 : r;
}

// Densification (0), new snow (1), rain (2) and outflow (3); returns the depth change.
double predsndp(pack& k, int mode, double amount) {
  double change = 0.0;
  switch (mode) {
    case 0: {
      if (k.depth <= 0.0) break;
      const double rho = k.density;
      const double rho_d = std::min(0.1, 1.15 * rho);
      const double f1 = rho <= rho_d ? 1.0 : std::exp(-46.0 * (rho - rho_d));
      const double f2 = std::min(2.0, 1.0 + k.wet / k.depth);
      const double r1 =
          std::fabs(0.04 * k.ta) >= 50.0 ? 0.0 : -2.778e-6 * f1 * f2 * std::exp(-0.04 * k.ta);
      const double sigma = k.depth * rho * 0.5 * 981.0;
      const double exponent = 23.0 * rho + 0.08 * k.ta;
      const double r2 = std::fabs(exponent) >= 50.0 ? 0.0 : -sigma / (9e6 * std::exp(exponent));
      const double rate = truncated(r1) + truncated(r2);
      const double old_depth = k.depth;
      change = k.dt * k.depth * rate;
      k.depth = (1.0 + k.dt * rate) * k.depth;
      k.density = k.w * (1.0 - k.swi) / old_depth;
      if (k.density > 0.55) {
        k.density = 0.55;
        k.swi = 0.07;
        k.w = k.depth * 0.55 / (1.0 - 0.07);
      }
      k.phi = (1.0 - k.swi) * (1.0 - k.density);
      break;
    }
    case 1:
      k.density = (k.depth * k.density + amount) / (amount / kNewSnowDensity + k.depth);
      k.phi = (1.0 - k.swi) * (1.0 - k.density);
      change = amount / kNewSnowDensity;
      k.depth += change;
      k.w += amount;
      break;
    case 2:
      k.rain_held = amount;
      break;
    case 3:
      if (k.rain_held > amount) {
        k.rain_held -= amount;
      } else if (k.w > 0.0) {
        k.w -= amount - k.rain_held;
        k.rain_held = 0.0;
        if (k.w < 0.0) {
          change = -k.depth;
          k.depth = 0.0;
          k.w = 0.0;
          k.density = 0.0;
        }
      }
      break;
    default:
      report_error();
  }
  if (k.depth < 0.0) {
    k.depth = 0.0;
    k.w = 0.0;
  }
  return change;
}

void predictswi(pack& k, int mode, double amount) {
  switch (mode) {
    case 1: {
      if (k.depth <= 0.0) {
        k.swi = 0.07;
        k.wet = 0.0;
        k.retained = 0.0;
        break;
      }
      const double rain = k.ta >= 0.0 ? k.rain_held : 0.0;
      const double frozen = std::min(1.0, k.df / k.depth);
      k.swi += k.dt / 3600.0 * (-5e-6 * k.ta - 0.04 * rain - 0.00015 * frozen - 0.0015 * amount);
      k.swi = clamp_range(k.swi, 0.005, 0.1);
      if (k.depth > k.prev_depth && k.elapsed > 1.5 * k.dt) {
        k.swi = clamp_range((k.swi * k.prev_depth + 0.07 * (k.depth - k.prev_depth)) / k.depth,
                            0.005, 0.1);
      }
      k.wet = clamp_range(k.retained / k.swi, 0.0, k.depth);
      k.prev_depth = k.depth;
      break;
    }
    case 2:
      k.retained += amount;
      k.wet = k.swi > 0.0 ? clamp_range(k.retained / k.swi, 0.0, k.depth) : k.depth;
      break;
    case 3: {
      const double wet = clamp_range(k.wet - amount, 0.0, std::max(0.0, k.depth - k.df));
      k.retained = std::max(0.0, k.retained - (k.wet - wet) * k.swi);
      k.wet = wet;
      break;
    }
    default:
      report_error();
  }
}

void removewave(pack& k, int64_t row) {
  for (int64_t r = row; r < k.waves; ++r) {
    for (int v = 1; v <= 5; ++v) k.table[r][v] = k.table[r + 1][v];
  }
  for (int v = 1; v <= 5; ++v) k.table[k.waves][v] = 0.0;
  --k.waves;
}

void clear_cold_content(pack& k) {
  k.tc = 0.0;
  k.cold_steps = 0.0;
  k.df = 0.0;
}

// Water a single front's profile holds above depth x (in its own column, x behind the front)
// at age a: (n - 1)(x / c0)^(n/(n-1)) a^(-1/(n-1)).
double water_above(const pack& k, double x, double a) {
  if (x <= 0.0 || a <= 0.0 || k.c0 <= 0.0) return 0.0;
  return (k.n - 1.0) * std::pow(x / k.c0, k.n / (k.n - 1.0)) * std::pow(a, -1.0 / (k.n - 1.0));
}

// The newest wave that the frozen layer reaches into loses the water above it: what is left
// drains from the front's arrival until its tail leaves, the age at which the drained water
// equals the water below the frozen layer. A tail before the front means nothing is left.
void cut_at_frozen_layer(pack& k) {
  if (k.waves <= 0 || k.c0 <= 0.0) return;
  double* row = k.table[k.waves];
  const double z = row[2];
  const double reach = k.df - (k.depth - z);  // frozen depth within the wave's own column
  const double age = k.elapsed + row[1];
  if (reach <= 0.0 || age <= 0.0 || z <= 0.0 || row[4] <= 0.0) return;
  const double left = row[3] - water_above(k, reach, age);
  const double e = 1.0 / (k.n - 1.0);
  const double drainable = (k.n - 1.0) * std::pow(z / k.c0, k.n / (k.n - 1.0));
  const double inverse = std::pow(row[4], -e) - left / drainable;
  // Water that the drainage law would never release leaves the tail unknown.
  if (inverse <= 0.0) return;
  row[5] = std::pow(inverse, -(k.n - 1.0));
  if (row[5] < row[4]) removewave(k, k.waves);
}

// Cold content refreezes water, the dry part of the pack retains water up to Swi; returns the
// water left to form a wave.
double satvolume(pack& k, double j) {
  const double rho1000 = 1000.0 * k.density;
  const double kc =
      k.density == 0.0
          ? 0.0045
          : 0.01 * (0.023 + 2.267 * (7.775e-5 * rho1000 + 1.105e-6 * rho1000 * rho1000));
  if (j <= 0.0) {
    if (k.ta >= 0.0) return j;
    const double m = k.cold_steps;
    k.tc = (m * k.tc - k.ta) / (m + 1.0);
    k.cold_steps = m + 1.0;
    const double df =
        k.swi > 0.0
            ? std::sqrt(std::max(0.0, k.cold_steps * k.tc * 2.0 * kc * k.dt / (k.swi * 333.05)))
            : 0.0;
    if (df > k.df) predictswi(k, 3, df - k.df);
    k.df = df;
    if (k.df >= k.depth) {
      while (k.waves > 0) removewave(k, k.waves);
      return j;
    }
    // Waves whose fronts lie wholly inside the frozen layer are refrozen.
    while (k.waves > 0) {
      const double* row = k.table[k.waves];
      const double age = k.elapsed + row[1];
      const double front = depth_snap(std::max(age, 0.0), k.c0, k.n, row[3]);
      if (k.df <= front + (k.depth - row[2])) break;
      removewave(k, k.waves);
    }
    cut_at_frozen_layer(k);
    return j;
  }
  if (k.wet > k.depth) {
    k.wet = k.depth;
    clear_cold_content(k);
    return j;
  }
  const bool cold = k.cold_steps > 0.0 || k.tc > 0.0;
  if (cold) {
    const double l = 1.0405 * k.density * k.df * k.tc;
    const double m = kFusionJ * j;
    if (l < m) {
      j *= 1.0 - l / m;
      clear_cold_content(k);
    } else {
      j = 0.0;
      k.tc = (l - m) * 0.9611 / (k.df * k.density);
    }
  }
  const double need = k.wet >= k.depth ? 0.0 : (k.depth - k.wet) * k.swi;
  if (j < need) {
    predictswi(k, 2, j);
    j = 0.0;
    if (k.cold_steps > 0.0 || k.tc > 0.0) {
      k.tc = (k.cold_steps * k.tc - k.ta) / (k.cold_steps + 1.0);
      k.cold_steps += 1.0;
      if (k.tc < 0.0) clear_cold_content(k);
    }
    return j;
  }
  predictswi(k, 2, need);
  clear_cold_content(k);
  return j - need;
}

// The previous wave as a later front meets it: created `lag` seconds earlier with volume
// `volume`, of which `cut` (the water above its tail, 0 while the tail is unknown) is gone.
struct leading_wave {
  double lag = 0.0;
  double volume = 0.0;
  double cut = 0.0;
};

// Depth of a front of volume v at age a running into the water of the leading wave. Behind the
// front lies only the new wave's profile; ahead, the leading wave's. Mass balance over the
// column above the front, water_above(x, a) = v + (water of the leading wave above x at its
// age a + lag, less its cut), gives x in closed form.
double following_front_depth(const pack& k, double a, double v, const leading_wave& lead) {
  const double single = depth_snap(a, k.c0, k.n, v);
  const double a_lead = a + lead.lag;
  const double e = 1.0 / (k.n - 1.0);
  const double shape = (k.n - 1.0) / k.n;
  if (lead.cut > 0.0) {
    // Above its tail the leading wave holds nothing: a front still there runs alone.
    const double tail = k.c0 * std::pow(lead.cut * std::pow(a_lead, e) / (k.n - 1.0), shape);
    if (single <= tail) return single;
  }
  const double h = std::pow(a, -e) - std::pow(a_lead, -e);
  const double merged = depth_snap(a, k.c0, k.n, v + lead.volume - lead.cut);
  if (!(h > 0.0)) return merged;
  const double x = k.c0 * std::pow((v - lead.cut) / ((k.n - 1.0) * h), shape);
  // Past the leading front every drop of the leading wave has been overtaken.
  if (water_above(k, x, a_lead) > lead.volume) return merged;
  return x;
}

// The same, reporting a front that the leading water would have slowed.
double depth_snap(const pack& k, double a, double v, const leading_wave& lead) {
  const double x = following_front_depth(k, a, v, lead);
  if (x < 0.99 * ::depth_snap(a, k.c0, k.n, v)) report_error();
  return x;
}

// Age at which a following front reaches depth z, by Newton iteration on the front depth from
// half a time step; a negative trial restarts closer to 0.
double following_front_age(const pack& k, double z, double v, const leading_wave& lead,
                           bool tail_known, double single) {
  const int limit = tail_known ? 100 : 1000;
  const double restart_base = tail_known ? 2.0 : 4.0;
  double a = 0.5 * k.dt;
  int restarts = 0;
  bool converged = false;
  for (int iteration = 0; iteration < limit; ++iteration) {
    const double x = depth_snap(k, a, v, lead);
    if (std::fabs(x - z) <= 0.005 * z) {
      converged = true;
      break;
    }
    const double step = 1e-6 * a;
    const double slope = (following_front_depth(k, a + step, v, lead) - x) / step;
    double next = a - (x - z) / slope;
    if (!(next > 0.0)) next = std::pow(restart_base, -(++restarts)) * k.dt;
    a = next;
  }
  if (!converged && !tail_known) report_error();
  if (a > single) report_error();
  return a;
}

// Travel time of the front of wave `row`, of volume `v` created at depth `z`. A later wave runs
// through the water the wave before it still holds, unless that wave's tail has left before
// the front would arrive alone.
double bottom(const pack& k, int64_t row, double z, double v) {
  if (z <= 0.0 || v <= 0.0 || k.c0 <= 0.0) return 0.0;
  const double single = snap_front_age(z, k.c0, k.n, v);
  if (row < 2) return single;
  const double* previous = k.table[row - 1];
  const double* self = k.table[row];
  const bool tail_known = previous[5] >= 0.0;
  const double created = -self[1];
  if (tail_known && created + single >= previous[5] - previous[1]) return single;
  leading_wave lead;
  lead.lag = previous[1] - self[1];
  lead.volume = previous[3];
  lead.cut = tail_known ? water_above(k, previous[2], previous[5]) : 0.0;
  return following_front_age(k, z, v, lead, tail_known, single);
}

double arrival(const pack& k, int64_t row) { return k.table[row][4] - k.table[row][1]; }

// Water a wave created at depth `z` drains between ages a1 and a2.
double drained(const pack& k, double z, double a1, double a2) {
  if (a2 <= a1 || a1 <= 0.0 || k.c0 <= 0.0 || z <= 0.0) return 0.0;
  const double e = 1.0 / (1.0 - k.n);
  return (1.0 - k.n) * std::pow(z / k.c0, k.n / (k.n - 1.0)) * (std::pow(a2, e) - std::pow(a1, e));
}

// Row i (older) takes over row j (newer); mode 1 at creation, mode 2 during outflow.
void collide(pack& k, int64_t i, int64_t j, int mode) {
  double* older = k.table[i];
  const double* newer = k.table[j];
  const double now_age_older = k.elapsed + older[1];
  double left = older[3];
  if (older[5] >= 0.0 || mode == 2) {
    left -= drained(k, older[2], older[4], now_age_older);
    left = std::max(0.0, left);
  }
  older[1] = newer[1];
  older[2] = newer[2];
  older[5] = newer[5];
  if (mode == 1) {
    older[3] = std::max(0.0, newer[3] + left);
    older[4] = bottom(k, i, older[2], older[3]);
  } else {
    older[3] = newer[3] + left;
    older[4] = k.elapsed + older[1];
  }
  removewave(k, j);
}

void checkwaves(pack& k) {
  while (k.waves >= 2 && arrival(k, k.waves) < arrival(k, k.waves - 1)) {
    collide(k, k.waves - 1, k.waves, 1);
  }
}

void add_wave(pack& k, double j) {
  if (j > 1e-4) {
    // A full table gives its water to the newest wave.
    if (k.waves >= kSnapWaveRows) {
      k.table[k.waves][3] += j;
      return;
    }
    double* row = k.table[++k.waves];
    row[1] = -k.elapsed;
    row[2] = k.depth;
    row[3] = j;
    row[4] = k.depth > 0.0 ? bottom(k, k.waves, k.depth, j) : 0.0;
    row[5] = -1.0;
    if (k.waves >= 2) checkwaves(k);
  } else if (j > 0.0 && k.waves >= 2) {
    k.table[k.waves - 1][3] += j;
  }
}

// Water leaving the bottom of the pack within the step.
double shoveout(pack& k) {
  const double end = k.elapsed;
  const double start = k.elapsed - k.dt;
  double total = 0.0;
  if (k.depth <= 0.0) {
    while (k.waves > 0) {
      const double* row = k.table[1];
      double held = row[3];
      if (arrival(k, 1) <= start) {
        const double from = start + row[1];
        // A wave with a known tail holds only what it still drains before the tail leaves.
        held = row[5] >= 0.0 ? drained(k, row[2], std::max(from, row[4]), row[5])
                             : held - drained(k, row[2], row[4], from);
      }
      total += std::max(0.0, held);
      removewave(k, 1);
    }
    return total;
  }
  double t = start;
  while (k.waves > 0 && arrival(k, 1) < end) {
    double* row = k.table[1];
    const double from = std::max(t, arrival(k, 1));
    const double next = k.waves >= 2 ? arrival(k, 2) : end;
    const double tail = row[5] >= 0.0 ? row[5] - row[1] : end;
    const double to = std::min({end, next, tail});
    const double already = drained(k, row[2], row[4], from + row[1]);
    const double out =
        std::min(std::max(0.0, row[3] - already), drained(k, row[2], from + row[1], to + row[1]));
    total += out;
    if ((row[5] >= 0.0 && to >= tail) || row[3] - already - out <= 1e-10) {
      removewave(k, 1);
      t = std::max(t, to);  // a tail that left before the step takes no time of it
      continue;
    }
    if (to >= end) break;
    k.elapsed = to;
    collide(k, 1, 2, 2);
    k.elapsed = end;
    t = to;
  }
  if (total > 0.0) predsndp(k, 3, total);
  return total;
}

}  // namespace

double snap_front_age(double zf, double c0, double n, double v) {
  return std::pow(zf / c0, n) * std::pow((n - 1.0) / v, n - 1.0);
}

double depth_snap(double a, double c0, double n, double v) {
  return c0 * std::pow(a, 1.0 / n) * std::pow(v / (n - 1.0), (n - 1.0) / n);
}

double snap_wave_coefficient(double n, double permeability, double porosity) {
  return std::pow(54700.0, 1.0 / n) * n * std::pow(permeability, 1.0 / n) / porosity;
}

void SNAP(int64_t mode, double p, double ta, double, double wind, double h1, double h2,
          double* params, int64_t time_step, double* st, double* const* wave) {
  if (mode != 0) report_error();
  pack k;
  k.ta = ta;
  k.dt = static_cast<double>(time_step);
  k.table = wave;
  if (st[21] != 0.0) {
    k.prev_depth = st[1];
    k.depth = st[2];
    k.density = st[3];
    k.wet = st[4];
    k.prev_wet = st[5];
    k.grain1 = st[6];
    k.grain2 = st[7];
    k.elapsed = st[8];
    k.tc = st[9];
    k.phi = st[10];
    k.swi = st[11];
    k.w = st[12];
    k.rain_held = st[13];
    k.cold_steps = st[14];
    k.waves = static_cast<int64_t>(st[15]);
    k.n = st[16];
    k.df = st[17];
    k.retained = st[18];
  } else {
    k.depth = params[5];
    k.prev_depth = k.depth;
    k.w = params[6];
    k.swi = params[7];
    k.phi = params[4];
    k.n = params[3];
    k.density = params[9];
    k.tc = ta;
    for (int64_t r = 1; r <= kSnapWaveRows; ++r) {
      for (int v = 1; v <= 5; ++v) wave[r][v] = 0.0;
    }
  }
  k.waves = std::clamp<int64_t>(k.waves, 0, kSnapWaveRows);
  if (k.depth == 0.0) {
    k.waves = 0;
    k.elapsed = 0.0;
  }
  k.elapsed += k.dt;

  // Permeability from the density (grain size 0.2 cm) and the wave coefficient.
  const double dens = k.density == 0.0 ? 0.3 : std::min(k.density, 1.0);
  k.permeability = 7.8 * dens > 50.0 ? 0.0 : 0.077 * 0.2 * 0.2 * std::exp(-7.8 * dens);
  params[10] = k.permeability;
  params[11] = k.permeability;
  k.c0 = k.phi > 0.0 ? snap_wave_coefficient(k.n, k.permeability, k.phi) : 0.0;

  // Water input of the step.
  const double q = h1 + h2 + (wind == 10000.0 ? ta * 10.0 : ta * (6.0 * wind + 1.8));
  if (params[2] > 0.0) {
    k.depth = params[2];
    k.w = k.density * k.depth;
  } else {
    predsndp(k, 0, 0.0);
  }
  double j = k.depth > 0.0 ? k.dt * q / kFusionJ : 0.0;
  if (ta < 0.0) {
    predsndp(k, 1, p);
  } else {
    predsndp(k, 2, p);
    j += (ta / 80.0 + 1.0) * p;
  }
  j = satvolume(k, j);
  predictswi(k, 1, j);
  add_wave(k, j);

  k.outflow = shoveout(k);
  if (k.depth < 0.1) {
    k.depth = 0.0;
    k.density = 0.0;
  }

  st[1] = k.prev_depth;
  st[2] = k.depth;
  st[3] = k.density;
  st[4] = k.wet;
  st[5] = k.prev_wet;
  st[6] = k.grain1;
  st[7] = k.grain2;
  st[8] = k.elapsed;
  st[9] = k.tc;
  if (k.phi > 0.0 && k.phi <= 1.0) {
    st[10] = k.phi;
  } else if (!(st[10] > 0.0 && st[10] <= 1.0)) {
    st[10] = 0.67;
  }
  st[11] = k.swi;
  st[12] = k.w;
  st[13] = k.rain_held;
  st[14] = k.cold_steps;
  st[15] = static_cast<double>(k.waves);
  st[16] = k.n;
  st[17] = k.df;
  st[18] = k.retained;
  st[19] = k.outflow;
  st[20] = k.permeability;
  st[21] = 1.0;
  st[22] = k.permeability;

  params[3] = k.n;
  params[4] = st[10];
  params[5] = k.depth;
  params[6] = k.w;
  params[7] = k.swi;
  params[9] = k.density;
}

void Adjust_SNAP_VESKA_Params(int64_t cell, double* const* params, double porosity, double exponent,
                              double time_step) {
  double* p = params[cell];
  p[1] = 0.0;
  p[2] = 0.0;
  p[3] = exponent;
  p[4] = porosity;
  p[5] = 0.0;
  p[6] = 0.0;
  p[7] = 0.07;
  p[8] = time_step;
  p[9] = 0.3;
  p[10] = 0.077;
  p[11] = 0.077;
}
