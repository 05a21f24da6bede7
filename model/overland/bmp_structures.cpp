/*
 * Moves water through small storages that sit in overland cells, and builds their record at
 * start-up. read_bmps reads the table cell by cell and packs the cells that hold a structure into
 * lists numbered from 1; BMP_structure then advances one of them by one step. Within a step,
 * capture, infiltration, release and evaporation follow in that order, each drawing on the storage
 * left by the one before. bmp_flow serves both capture and release.
 */
#include "bmp_structures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "mapping_table.h"
#include "model_state.h"
#include "startup_readers.h"

namespace {

constexpr double kTiny = 1e-16;
constexpr int64_t kBmpTableCode = 35;
// The soil store beneath a structure drains as a Brooks-Corey soil of fixed porosity and
// pore-size index.
constexpr double kSoilPorosity = 0.45;
constexpr double kPoreSizeIndex = 0.7;

}  // namespace

double bmp_flow(long law, double p, double d, double va, double dt, double sx, double sy,
                double n) {
  if (va <= kTiny) return 0.0;
  double v = 0.0;
  switch (law) {
    case 1:
      // The time step plays no part here: p = 50 takes half of va per call, however short dt is.
      v = p / 100.0 * va;
      break;
    case 2:
      v = p * dt;
      break;
    case 3: {
      // With d = 0.3 m the critical depth is 0.2 m and the velocity sqrt(9.81 * 0.2) = 1.40 m/s,
      // so 0.28 m3/s pass per metre of width.
      const double yc = 2.0 / 3.0 * d;
      v = yc * std::sqrt(9.81 * yc) * p * dt;
      break;
    }
    case 4:
      // The power 0.25 of the squared sum is the square root of the slope's magnitude: 0.03 and
      // 0.04 give 0.05, whose root is 0.224.
      v = std::pow(d, 5.0 / 3.0) * std::pow(sx * sx + sy * sy, 0.25) / n * p * dt;
      break;
    default:
      return 0.0;
  }
  return std::min(v, va);
}

double bmp_evaporation_rate(double t, double rh, double wind) {
  if (t <= kTiny) return 0.0;
  const double es = 6.11 * std::exp(17.3 * t / (t + 273.3));
  const double u = wind * 0.001 * 86400.0;
  // 8640000 is 100 * 86400, from cm per day to m/s. At 20 C, 50 percent humidity and 2 m/s, es is
  // 19.9 and the rate about 3.4e-8 m/s.
  return (1.0 - rh / 100.0) * 0.000169 * u * es / 8640000.0;
}

void BMP_structure(long k, long c, double dt, const bmp_cells& cells, const bmp_store& store,
                   double evap_rate, bmp_volumes& volumes) {
  double* h = cells.h;
  const double w = cells.w;
  const double* dist_rough = cells.dist_rough;
  const double* sox = cells.sox;
  const double* soy = cells.soy;
  const double* area = store.area;
  const double* det = store.det;
  const double* Ksat = store.Ksat;
  double* vol = store.vol;
  const double* soil_depth = store.soil_depth;
  double* soil_vol = store.soil_vol;
  const double cell_area = w * w;
  const double vin = bmp_flow(store.inflow_type[k], store.inflow_var[k], h[c], h[c] * cell_area, dt,
                              sox[c], soy[c], dist_rough[c]);
  volumes.v_in += vin;
  vol[k] += vin;

  // 360000 turns cm/h into m/s: 3.6 cm/h is 1e-5 m/s, so 20 m2 pass 0.002 m3 in 10 s.
  double vinf = Ksat[k] / 360000.0 * area[k] * dt;
  double vout = 0.0;
  if (vinf > vol[k]) {
    vinf = vol[k];
    vol[k] = 0.0;
  } else {
    vol[k] -= vinf;
    // Detention only decides whether water is released. Once the storage exceeds it, the law works
    // on the whole depth and volume, so a release can draw the storage below the detention depth.
    if (vol[k] - area[k] * det[k] > kTiny) {
      vout = bmp_flow(store.outflow_type[k], store.outflow_var[k], vol[k] / area[k], vol[k], dt,
                      sox[c], soy[c], dist_rough[c]);
      vol[k] -= vout;
      volumes.v_out += vout;
      // The flag is only raised here, so a structure that releases nothing leaves another's mark
      // standing.
      if (vout > kTiny) *store.outflow_active = 1;
    }
  }

  if (area[k] > kTiny) {
    const double vevap =
        std::min(std::sqrt(area[k] / 1000000.0) * evap_rate * area[k] * dt, vol[k]);
    vol[k] -= vevap;
  }

  h[c] -= (vin - vout) / cell_area;

  if (soil_depth[k] > kTiny) {
    soil_vol[k] += vinf;
    // This is the water content of the soil volume; dividing it by the porosity gives the
    // saturation. The exponent is 3 + 2 / 0.7 = 5.86, so a half-saturated store drains at about
    // 1.7 percent of Ksat.
    const double sat = soil_vol[k] / (area[k] * soil_depth[k]);
    const double vgw =
        std::min(Ksat[k] * std::pow(sat / kSoilPorosity, 3.0 + 2.0 / kPoreSizeIndex) / 360000.0 *
                     area[k] * dt,
                 soil_vol[k]);
    soil_vol[k] -= vgw;
    volumes.v_to_gw = vgw;
  } else {
    volumes.v_to_gw = vinf;
  }
  volumes.v_infil = vinf;
}

void read_bmps(main_var_struct& s, err_struct& err, GISMTable& table) {
  if (s.ov_BMP == 0) return;
  const long cells = static_cast<long>(s.cell_count);
  s.bmp = std::make_unique<BMP_struct>();
  BMP_struct& b = *s.bmp;
  l_alloc(&b.GNUM, cells, "BMP->GNUM");
  l_alloc(&b.bmp_type, cells, "BMP->bmp_type");
  l_alloc(&b.GNUM_num, cells, "BMP->GNUM_num");
  b.num_bmps = 0;

  if (!startup_readers::table_present(s, s.mtable_flags.bmp_point_models)) {
    err.message << "Error: OV_BMP is given but the mapping table holds no BMPS table.\n";
    throw 400;
  }
  startup_readers::announce_plain(s, "Reading BMP properties table from mapping table file",
                                  startup_readers::quiet_rule::super_quiet_only);

  const long constituents = static_cast<long>(s.num_constituents);
  std::vector<std::vector<double>> columns(10, std::vector<double>(cells + 1, 0.0));
  std::array<double*, 10> destinations{};
  for (std::size_t i = 0; i < destinations.size(); ++i) destinations[i] = columns[i].data();
  double** per_constituent = nullptr;
  if (constituents > 0) d2_alloc(cells, constituents, &per_constituent, "BMP constituent table");
  const int64_t read = table.ReadBMPMasterTable(
      0, 0, "", s.mapping_table_file, kBmpTableCode, destinations, s.map_north, s.map_south,
      s.map_east, s.map_west, s.map_rows, s.map_cols, s.mask, s.grid_rows, s.grid_cols,
      constituents, per_constituent, &s.summary, s.calibration_quiet);
  if (read == 0) {
    // A refused table has left its code pending or issued.
    if (err.code != 0 && err.stop == 0) err.main_err();
    if (err.stop != 0) {
      d2_free(&per_constituent);
      throw -1;
    }
  }

  for (long i = 1; i <= cells; ++i) {
    b.GNUM[i] = 0;
    // With structures in cells 3 and 7, GNUM[1] = 3, GNUM[2] = 7 and GNUM_num[7] = 2. Clearing
    // GNUM[i] in the same loop loses no entry, because j never exceeds i.
    if (columns[0][i] > 0.0) {
      const long j = static_cast<long>(++b.num_bmps);
      b.bmp_type[j] = static_cast<long>(columns[0][i]);
      b.GNUM[j] = i;
      b.GNUM_num[i] = j;
    }
  }

  const long n = static_cast<long>(b.num_bmps);
  for (long** a : {&b.inflow_type, &b.outflow_type}) l_alloc(a, n, "BMP->type");
  for (double** a : {&b.area, &b.vol, &b.Ksat, &b.det, &b.inflow_var, &b.outflow_var, &b.soil_depth,
                     &b.soil_vol, &b.TSS_TE}) {
    d_alloc(a, n, "BMP->values");
  }
  if (s.ov_con_trans != 0 && constituents > 0 && n > 0) {
    d2_alloc(n, constituents, &b.Con_TE, "BMP->Con_TE");
  }
  for (long j = 1; j <= n; ++j) {
    const long c = b.GNUM[j];
    b.inflow_type[j] = static_cast<long>(columns[1][c]);
    b.outflow_type[j] = static_cast<long>(columns[2][c]);
    b.area[j] = columns[3][c];
    b.det[j] = columns[4][c] / 1000.0;
    b.Ksat[j] = columns[5][c];
    b.inflow_var[j] = columns[6][c];
    b.outflow_var[j] = columns[7][c];
    b.soil_depth[j] = columns[8][c] / 100.0;
    if (s.soil_erosion != 0) b.TSS_TE[j] = columns[9][c];
    if (b.Con_TE != nullptr) {
      for (long k = 1; k <= constituents; ++k) b.Con_TE[j][k] = per_constituent[c][k];
    }
    // The release law divides the storage by the area.
    if (!(b.area[j] > 0.0)) {
      d2_free(&per_constituent);
      err.message << c_format<long, long>("Error: BMP %ld (cell %ld) has no positive area.\n", j,
                                          c);
      throw 400;
    }
  }
  d2_free(&per_constituent);
}
