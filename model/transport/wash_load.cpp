/*
 * Moves the fine sediment of one step through channel nodes and lakes. Lateral input goes into the
 * nodes first; face volumes are then worked out twice, from the nodes as they stand and from a
 * predicted copy. The mean of both passes updates the real nodes, gives the reported rates and
 * feeds the lake balance, so channel and lake book the same volume for a shared face. A face
 * belongs to the node just upstream of it and is positive downstream. Lakes come last: settling
 * uses their old concentrations, and its totals must be known before the lake volumes are renewed.
 */
#include "wash_load.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "channel_network.h"
#include "link_type.h"
#include "sediment_scratch.h"

namespace {

// Serves two tests on water volumes: a face into a lake, or a structure's first face, with less
// flow than this passes no sediment, and a node holding less counts as dry.
constexpr double kTiny = 1e-16;
constexpr double kLakeDry = 1e-8;             // m3: a lake below this holds no suspension
constexpr double kLakeMassFactor = 998200.0;  // g/m3 of water per unit specific gravity

// Links count from 1, so a neighbour number of 0 fails this test and must not be used as an index.
bool valid_link(long link, long nlinks) { return link >= 1 && link <= nlinks; }
bool transport_link(long word) { return is_not_structure_lake_or_flooded(word); }

// Link 0 and node 0 take up space without being used, so a table needs (nlinks + 1) * stride rows.
// With a stride of 11, node 2 of link 3 is row 35.
long flat(const chan_network& net, long link, long node) { return link * net.node_stride() + node; }

// A flat table [flat node * width + c] of the run's scratch.
struct flat_table {
  // Borrowed from a scratch vector. Make the view after the vector has its final size, because
  // resizing can move the storage.
  double* data;
  long width;
  double& operator()(long a, long c) const { return data[a * width + c]; }
};

// Zeroes the vector when its size changes. At an unchanged size the previous step's values remain,
// so a caller that relies on zeros has to fill it itself.
void size_to(std::vector<double>& v, std::size_t n) {
  if (v.size() != n) v.assign(n, 0.0);
}

// Signed `want` whose magnitude is at most `limit`.
double limited(double want, double limit) {
  // A want of -5 with limit 3 gives -3. A negative limit counts as 0, so the result cannot change
  // direction.
  return std::copysign(std::min(std::fabs(want), std::max(limit, 0.0)), want);
}

// The face volumes of one pass; Conc(a, c), Vol(node, link, c) and Flux(a, c) address the
// pass's arrays, `running` holds one total per class.
template <class Conc, class Vol, class Flux>
void fluxes_of(const chan_network& net, const chan_wash_lakes& lakes, double** q, long nf,
               Conc conc, Vol vol, Flux flux, double* running) {
  // An ordinary link writes the faces of its nodes 1 to nx - 1; its last face is left to whatever
  // lies downstream: the next link's junction, a lake or a structure. A structure writes all its
  // own nodes. A change here has to keep one writer for each face, or a later link in the loop
  // overwrites the earlier value.
  const long nlinks = net.nlinks;
  // lake2link is indexed by link number and yields the lake number, which is what the lake arrays
  // are indexed by.
  auto lake_conc = [&](long link, long c) {
    return lakes.SS_conc_vol_lake[net.lake2link[link]][c];
  };
  auto lake_vol = [&](long link, long c) { return lakes.SS_vol_lake[net.lake2link[link]][c]; };
  for (long j = nlinks; j >= 1; --j) {
    const long word = net.ltype[j];
    if (is_lake_or_flooded(word)) {
      for (long i = 1; i <= net.ndep[j]; ++i) {
        const long u = net.uslinks[j][i];
        // A structure above the lake fills its own faces in its own turn, so it is passed over
        // here.
        if (!valid_link(u, nlinks) || is_structure(net.ltype[u])) continue;
        const long n = net.nx[u];
        const long a = flat(net, u, n);
        const double qq = q[n][u];
        for (long c = 1; c <= nf; ++c) {
          double f = 0.0;
          if (is_lake_or_flooded(net.ltype[u])) {
            // Two lakes in a row exchange nothing; update_lake_vol_conc leaves out the same pairs.
            f = 0.0;
          } else if (qq > kTiny) {
            // At concentration 0.5 and 4 m3 of water the face wants 2 m3; a node holding 1.5 gives
            // 1.5.
            f = std::min(conc(a, c) * qq, vol(n, u, c));
          } else if (qq < -kTiny) {
            // Water runs back out of the lake, so the lake's concentration applies and the result
            // is negative, bounded by the lake's store.
            f = std::max(lake_conc(j, c) * qq, -lake_vol(j, c));
          }
          flux(a, c) = f;
        }
      }
      continue;
    }
    if (is_structure(word)) {
      const long u1 = net.ndep[j] >= 1 ? net.uslinks[j][1] : 0;
      // The first face alone decides the direction, and with it the source: the last node of the
      // upstream link, or the first node of the downstream link when flow is reversed. The source
      // then serves every node of the structure.
      const double q1 = q[1][j];
      long src_link = 0;
      long src_node = 0;
      if (q1 >= kTiny && valid_link(u1, nlinks)) {
        src_link = u1;
        src_node = net.nx[u1];
      } else if (q1 <= -kTiny && valid_link(net.dslink[j], nlinks)) {
        src_link = net.dslink[j];
        src_node = 1;
      }
      for (long k = 1; k <= net.nx[j]; ++k) {
        const long a = flat(net, j, k);
        for (long c = 1; c <= nf; ++c) {
          if (src_link == 0) {
            flux(a, c) = 0.0;
          } else if (is_lake_or_flooded(net.ltype[src_link])) {
            // The flow of each node keeps its own sign, hence limited() and not a plain min.
            flux(a, c) = limited(lake_conc(src_link, c) * q[k][j], lake_vol(src_link, c));
          } else {
            const long as = flat(net, src_link, src_node);
            flux(a, c) = limited(conc(as, c) * q[k][j], vol(src_node, src_link, c));
          }
        }
      }
      // The structure stores nothing: its upstream neighbour gives what the structure passes.
      if (valid_link(u1, nlinks)) {
        const long last = flat(net, j, net.nx[j]);
        // In reverse flow the copied value is negative, which adds to the neighbour's last node
        // when apply_fluxes subtracts it.
        const long a1 = flat(net, u1, net.nx[u1]);
        for (long c = 1; c <= nf; ++c) flux(a1, c) = flux(last, c);
      }
      continue;
    }
    for (long k = net.nx[j]; k >= 2; --k) {
      // The concentration comes from the side the water leaves: node k - 1 for forward flow, node
      // k for reverse flow. The same node's volume sets the limit.
      const double qq = q[k - 1][j];
      const long up = flat(net, j, k - 1);
      const long down = flat(net, j, k);
      for (long c = 1; c <= nf; ++c) {
        flux(up, c) = qq >= 0.0 ? std::min(conc(up, c) * qq, vol(k - 1, j, c))
                                : std::max(conc(down, c) * qq, -vol(k, j, c));
      }
    }
    const long head = flat(net, j, 1);
    // The totals belong to one junction and restart for each link.
    for (long c = 1; c <= nf; ++c) running[c] = 0.0;
    for (long i = 1; i <= net.ndep[j]; ++i) {
      const long u = net.uslinks[j][i];
      if (!valid_link(u, nlinks) || is_structure(net.ltype[u])) continue;
      const long n = net.nx[u];
      const long a = flat(net, u, n);
      const double qq = q[n][u];
      for (long c = 1; c <= nf; ++c) {
        if (qq >= 0.0) {
          // A lake above the junction gives from its own well-mixed store.
          flux(a, c) = is_lake_or_flooded(net.ltype[u])
                           ? std::min(lake_conc(u, c) * qq, std::max(lake_vol(u, c), 0.0))
                           : std::min(conc(a, c) * qq, vol(n, u, c));
          continue;
        }
        // Reverse flows share the head node: together they never take more than it holds.
        const double want = -conc(head, c) * qq;
        // With 3 m3 in the head node and two upstream links that each want 2, the first takes 2
        // and the second the remaining 1.
        const double left = std::max(vol(1, j, c) - running[c], 0.0);
        const double take = std::min(want, left);
        running[c] += take;
        flux(a, c) = -take;
      }
    }
  }
  // No link lies below the last one to write this face. It is held at 0 or above, so reversed flow
  // at the outlet brings no sediment in. A structure in this place has already written its own
  // faces.
  if (transport_link(net.ltype[nlinks])) {
    const long n = net.nx[nlinks];
    const long a = flat(net, nlinks, n);
    for (long c = 1; c <= nf; ++c) {
      flux(a, c) = std::max(std::min(conc(a, c) * q[n][nlinks], vol(n, nlinks, c)), 0.0);
    }
  }
}

// Applies the face volumes to the transport nodes; `dvm` holds the change of each class.
template <class Flux, class Conc, class Vol>
void apply_fluxes(const chan_network& net, const chan_node_state& state, long nf, Flux flux,
                  Conc conc, Vol vol, double* dvm) {
  // Lakes and structures are skipped: lakes have their own balance in update_lake_vol_conc.
  for (long j = 1; j <= net.nlinks; ++j) {
    if (!transport_link(net.ltype[j])) continue;
    for (long k = 1; k <= net.nx[j]; ++k) {
      const long a = flat(net, j, k);
      for (long c = 1; c <= nf; ++c) {
        double inflow = 0.0;
        if (k > 1) {
          inflow = flux(flat(net, j, k - 1), c);
        } else {
          // The head node collects the last faces of all its upstream links, structures and lakes
          // included. Reverse flow there is negative and so drains the node.
          for (long i = 1; i <= net.ndep[j]; ++i) {
            const long u = net.uslinks[j][i];
            if (valid_link(u, net.nlinks)) inflow += flux(flat(net, u, net.nx[u]), c);
          }
        }
        dvm[c] = inflow - flux(a, c);
      }
      const double water = state.area[k][j] * net.chan_dx[j];
      double total = 0.0;
      double total_conc = 0.0;
      for (long c = 1; c <= nf; ++c) {
        double& v = vol(k, j, c);
        v += dvm[c];
        // The dry test stands first because the second one divides by the water. The second
        // catches a node drained through both its faces at once: each face is limited on its own,
        // so together they can ask for more than the node holds.
        if (water < kTiny || v / water < -kTiny) {
          v = 0.0;
          conc(a, c) = 0.0;
        } else {
          conc(a, c) = v / water;
        }
        total += v;
        total_conc += conc(a, c);
      }
      // The sums are rebuilt from the classes instead of being adjusted by the changes, so a class
      // reset to zero above is left out of them as well.
      vol(k, j, 0) = total;
      conc(a, 0) = total_conc;
    }
  }
}

// Runs before the first pass so that sediment arriving in this step can already move in it. The
// input is stored by class number, the node volumes by fine class, and sed_class translates.
void sed_qlat(const chan_network& net, const chan_node_state& state, chan_wash_state& wash,
              const chan_wash_options& opt) {
  for (long j = 1; j <= net.nlinks; ++j) {
    if (!transport_link(net.ltype[j])) continue;
    for (long k = 1; k <= net.nx[j]; ++k) {
      const double water = net.chan_dx[j] * state.area[k][j];
      double* v = wash.ch_wash_vol[k][j];
      double* conc = wash.SS_node_conc_vol[flat(net, j, k)];
      for (long c = 1; c <= opt.n_fine; ++c) {
        const double in = wash.qlat_sed[k][j][opt.sed_class[c]];
        v[c] += in;
        v[0] += in;
        conc[c] = water > kTiny ? v[c] / water : 0.0;
      }
      if (water > kTiny) conc[0] = v[0] / water;
    }
  }
}

void mass_concentrations(const chan_network& net, const chan_node_state& state,
                         chan_wash_state& wash, const chan_wash_options& opt) {
  for (long j = 1; j <= net.nlinks; ++j) {
    if (!transport_link(net.ltype[j])) continue;
    for (long k = 1; k <= net.nx[j]; ++k) {
      const double water = net.chan_dx[j] * state.area[k][j];
      // This table is indexed by class number, unlike the volumes. Classes that are not fine keep
      // their old values and do not enter the sum in slot 0.
      double* out = wash.chan_sed_conc[flat(net, j, k)];
      out[0] = 0.0;
      for (long c = 1; c <= opt.n_fine; ++c) {
        const long s = opt.sed_class[c];
        out[s] = water > kTiny ? opt.sed_density[s] * wash.ch_wash_vol[k][j][c] / water : 0.0;
        out[0] += out[s];
      }
    }
  }
}

// Settling onto the lake cells; `settled` keeps each class's total of this call so that a
// lake never settles more than it holds.
void settlement_sus_inlake(const chan_network& net, chan_wash_lakes& lakes,
                           const chan_wash_options& opt, double* settled) {
  // Without the search tables nothing settles, but the caller still goes on to the lake balance.
  if (lakes.numpts == nullptr || lakes.lake_search == nullptr || lakes.mask == nullptr) return;
  const double cell_area = lakes.grid_size * lakes.grid_size;
  for (long lake = 1; lake <= lakes.count; ++lake) {
    for (long c = 1; c <= opt.n_fine; ++c) settled[c] = 0.0;
    for (long p = 1; p <= lakes.numpts[lake]; ++p) {
      const long row = lakes.lake_search[lake][1][p];
      const long col = lakes.lake_search[lake][2][p];
      const long cell = lakes.mask[row][col];
      // A search point can fall outside the cells or on a cell of another lake; neither receives
      // sediment.
      if (cell < 1 || cell > lakes.cell_count || lakes.lake_mask[cell] != lake) continue;
      const double depth = net.lake_elev[lake] - lakes.elev[cell];
      // The water column over one cell cannot hold more than the whole lake, which matters when
      // the level and the volume do not agree.
      const double column = std::min(depth * cell_area, net.lake_volume[lake]);
      for (long c = 1; c <= opt.n_fine; ++c) {
        const long s = opt.sed_class[c];
        // A class falling 0.001 m/s for 60 s through 0.3 m of water loses 0.06 / 0.3 = 0.2 of its
        // column. Falling further than the depth counts as 1, the whole column.
        const double share = depth > kTiny ? std::min(opt.sed_fall[s] * opt.dt / depth, 1.0) : 0.0;
        // The lake volume is not lowered in this function, so what earlier cells took has to be
        // subtracted here.
        const double left = lakes.SS_vol_lake[lake][c] - settled[c];
        const double v =
            std::clamp(share * column * lakes.SS_conc_vol_lake[lake][c], 0.0, std::max(left, 0.0));
        settled[c] += v;
        lakes.SS_vol_lake_settled[lake][c] += v;
        lakes.vol_sed[cell][s][3] += v;
      }
    }
  }
}

template <class Flux>
void update_lake_vol_conc(const chan_network& net, chan_wash_lakes& lakes,
                          const chan_wash_options& opt, Flux flux) {
  // Expects face volumes already averaged over both passes. SS_vol_lake_settled has to be zero
  // when the step starts, or settling from earlier steps is subtracted again below.
  const long nf = opt.n_fine;
  for (long i = 1; i <= net.nlinks; ++i) {
    if (!is_lake_or_flooded(net.ltype[i])) continue;
    const long lake = net.lake2link[i];
    if (lake < 1 || lake > lakes.count) continue;
    for (long k = 1; k <= net.ndep[i]; ++k) {
      const long u = net.uslinks[i][k];
      if (!valid_link(u, net.nlinks) || is_lake_or_flooded(net.ltype[u])) continue;
      const long a = flat(net, u, net.nx[u]);
      for (long c = 1; c <= nf; ++c) {
        // The face volume is signed: reverse flow lowers both the lake and the running total of
        // channel input.
        lakes.SS_vol_lake[lake][c] += flux(a, c);
        lakes.SS_vol_lake[lake][0] += flux(a, c);
        lakes.SS_vol_chan_to_lake[lake][c] += flux(a, c);
      }
    }
    const long d = net.dslink[i];
    if (valid_link(d, net.nlinks) && !is_lake_or_flooded(net.ltype[d])) {
      const long a = flat(net, i, net.nx[i]);
      for (long c = 1; c <= nf; ++c) {
        lakes.SS_vol_lake[lake][c] -= flux(a, c);
        lakes.SS_vol_lake[lake][0] -= flux(a, c);
        lakes.SS_vol_lake_to_chan[lake][c] += flux(a, c);
      }
    }
  }
  for (long lake = 1; lake <= lakes.count; ++lake) {
    const double water = net.lake_volume[lake];
    double total = 0.0;
    double total_mass = 0.0;
    for (long c = 1; c <= nf; ++c) {
      const long s = opt.sed_class[c];
      // Overland input is looked up by class number; the other terms use the fine class.
      double v = lakes.SS_vol_lake[lake][c] + lakes.sed_vol_overland_to_lake[lake][s] -
                 lakes.SS_vol_lake_settled[lake][c];
      double conc = 0.0;
      double mass = 0.0;
      if (water > kLakeDry) {
        conc = v / water;
        // With 0.002 m3 of sediment of specific gravity 2.65 in 1000 m3 of water, this gives
        // 0.000002 * 998200 * 2.65, about 5.3 g/m3.
        mass = v * kLakeMassFactor * opt.spec_grav[s] / water;
      } else {
        // What is left in a dry lake is booked as settled, so it is not lost when the suspended
        // volume becomes 0.
        lakes.SS_vol_lake_settled[lake][c] += v;
        v = 0.0;
      }
      lakes.SS_vol_lake[lake][c] = std::max(v, 0.0);
      lakes.SS_conc_vol_lake[lake][c] = std::max(conc, 0.0);
      lakes.SS_conc_lake[lake][c] = std::max(mass, 0.0);
      total += lakes.SS_vol_lake[lake][c];
      total_mass += lakes.SS_conc_lake[lake][c];
    }
    lakes.SS_vol_lake[lake][0] = total;
    lakes.SS_conc_lake[lake][0] = total_mass;
    if (water > kTiny) {
      lakes.SS_conc_vol_lake[lake][0] = total / water;
    } else {
      lakes.SS_conc_lake[lake][0] = 0.0;
    }
  }
}

}  // namespace

void compute_fluxes(const chan_network& net, const chan_wash_lakes& lakes, double** qp_vol_sed,
                    long n_fine, double** conc, double*** vol, double** flux) {
  // Has its own totals, sized for classes 1 to n_fine, so this entry point needs no scratch.
  std::vector<double> running(static_cast<std::size_t>(n_fine + 1), 0.0);
  fluxes_of(
      net, lakes, qp_vol_sed, n_fine, [&](long a, long c) { return conc[a][c]; },
      [&](long k, long j, long c) { return vol[k][j][c]; },
      [&](long a, long c) -> double& { return flux[a][c]; }, running.data());
}

void chan_wash_transport(const chan_network& net, const chan_node_state& state,
                         chan_wash_state& wash, chan_wash_lakes& lakes,
                         const chan_wash_options& opt, sediment_scratch& scratch) {
  const long nlinks = net.nlinks;
  const long nf = opt.n_fine;
  if (nlinks < 1 || nf < 1) return;
  const long flats = (nlinks + 1) * net.node_stride();
  const long width = nf + 1;
  const long classes = opt.n_classes + 1;
  size_to(scratch.advect_flux, static_cast<std::size_t>(flats * width));
  size_to(scratch.temp_flux, static_cast<std::size_t>(flats * width));
  size_to(scratch.temp_conc, static_cast<std::size_t>(flats * width));
  // Rows are sized by all classes but indexed by fine class, so n_fine must not exceed n_classes.
  size_to(scratch.temp_mass, static_cast<std::size_t>(flats * classes));
  size_to(scratch.temp, static_cast<std::size_t>(width));
  size_to(scratch.dvm, static_cast<std::size_t>(width));
  const flat_table corrector{scratch.advect_flux.data(), width};
  const flat_table predictor{scratch.temp_flux.data(), width};
  const flat_table temp_conc{scratch.temp_conc.data(), width};
  const flat_table temp_mass{scratch.temp_mass.data(), classes};
  // fluxes_of leaves some faces unwritten, yet the averaging loop reads each node of each link.
  // Without the fill, values of the previous step would come through there.
  std::fill(scratch.advect_flux.begin(), scratch.advect_flux.end(), 0.0);
  std::fill(scratch.temp_flux.begin(), scratch.temp_flux.end(), 0.0);

  sed_qlat(net, state, wash, opt);
  for (long j = 1; j <= nlinks; ++j) {
    if (!transport_link(net.ltype[j])) continue;
    for (long k = 1; k <= net.nx[j]; ++k) {
      const long a = flat(net, j, k);
      for (long c = 1; c <= nf; ++c) {
        // The prediction works on this copy, so the real nodes still hold the state after lateral
        // input when the averaged fluxes are applied.
        temp_conc(a, c) = wash.SS_node_conc_vol[a][c];
        temp_mass(a, c) = wash.ch_wash_vol[k][j][c];
      }
    }
  }

  auto node_conc = [&](long a, long c) -> double& { return wash.SS_node_conc_vol[a][c]; };
  auto node_vol = [&](long k, long j, long c) -> double& { return wash.ch_wash_vol[k][j][c]; };
  auto pred_conc = [&](long a, long c) -> double& { return temp_conc(a, c); };
  auto pred_vol = [&](long k, long j, long c) -> double& { return temp_mass(flat(net, j, k), c); };
  // The lakes do not change between the two passes, so both see the same lake concentrations.
  fluxes_of(net, lakes, wash.qp_vol_sed, nf, node_conc, node_vol, predictor, scratch.temp.data());
  apply_fluxes(net, state, nf, predictor, pred_conc, pred_vol, scratch.dvm.data());
  fluxes_of(net, lakes, wash.qp_vol_sed, nf, pred_conc, pred_vol, corrector, scratch.temp.data());

  // Covers structures and lakes too, because the lake balance and the outlet read their faces.
  // Volumes of 2 and 3 m3 average to 2.5, which over 10 s is 0.25 m3/s.
  for (long j = 1; j <= nlinks; ++j) {
    for (long k = 1; k <= net.nx[j]; ++k) {
      const long a = flat(net, j, k);
      corrector(a, 0) = 0.0;
      wash.qsmax[a][0] = 0.0;
      for (long c = 1; c <= nf; ++c) {
        corrector(a, c) = 0.5 * (predictor(a, c) + corrector(a, c));
        wash.qsmax[a][c] = corrector(a, c) / opt.dt;
        corrector(a, 0) += corrector(a, c);
        wash.qsmax[a][0] += wash.qsmax[a][c];
      }
    }
  }
  const long outlet = flat(net, nlinks, net.nx[nlinks]);
  for (long c = 0; c <= nf; ++c) wash.qs_out_chan_wash[c] = wash.qsmax[outlet][c];

  apply_fluxes(net, state, nf, corrector, node_conc, node_vol, scratch.dvm.data());
  mass_concentrations(net, state, wash, opt);
  if (opt.lakes_present != 0 && lakes.count > 0) {
    // The settling totals reuse the vector of the junction totals, which are no longer needed
    // after the second pass.
    settlement_sus_inlake(net, lakes, opt, scratch.temp.data());
    update_lake_vol_conc(net, lakes, opt, corrector);
  }
}

void chan_wash_transport(long* nx, long nlinks, long node_stride, long* ltype, long** uslinks,
                         long* dslink, long* ndep, double* chan_dx, double** area,
                         double** qp_vol_sed, long lakes_present, long lake_count,
                         double* lake_volume, long* lake2link, long n_fine, double*** ch_wash_vol,
                         double** SS_node_conc_vol, double** SS_conc_vol_lake, long* sed_class,
                         double*** qlat_sed, double** SS_vol_lake, double** SS_vol_lake_settled,
                         double** SS_vol_chan_to_lake, double** SS_vol_lake_to_chan,
                         double** sed_vol_overland_to_lake, double** /*SS_vol_lake_to_overland*/,
                         long* /*sand*/, double* qs_out_chan_wash, double** qsmax, double dt,
                         long n_classes, double* spec_grav, double** SS_conc_lake,
                         double* /*lake_area*/, double* sed_fall, double*** vol_sed,
                         long* lake_mask, long cell_count, long* /*lake_cells*/,
                         double** /*area_old*/, double** chan_sed_conc, double* sed_density,
                         long*** lake_search, double* lake_elev, double* elev, double grid_size,
                         long** mask, long* numpts, sediment_scratch& scratch) {
  // Packs the separate arrays into the structures of the other overload. Just pointers are stored,
  // so results land directly in the caller's arrays.
  chan_network net;
  net.nlinks = nlinks;
  net.maxnodes = node_stride - 1;
  net.nx = nx;
  net.ltype = ltype;
  net.chan_dx = chan_dx;
  net.uslinks = uslinks;
  net.dslink = dslink;
  net.ndep = ndep;
  net.lake2link = lake2link;
  net.lake_elev = lake_elev;
  net.lake_volume = lake_volume;
  chan_node_state state;
  state.area = area;
  // Filled by position: the order here has to follow the member order in the header. Several
  // neighbours share a type, so a swap would still compile.
  chan_wash_state wash{ch_wash_vol, SS_node_conc_vol, qp_vol_sed,   qlat_sed,
                       qsmax,       qs_out_chan_wash, chan_sed_conc};
  chan_wash_lakes lakes{lake_count,
                        SS_vol_lake,
                        SS_conc_vol_lake,
                        SS_conc_lake,
                        SS_vol_lake_settled,
                        SS_vol_chan_to_lake,
                        SS_vol_lake_to_chan,
                        sed_vol_overland_to_lake,
                        vol_sed,
                        lake_mask,
                        lake_search,
                        numpts,
                        elev,
                        mask,
                        cell_count,
                        grid_size};
  const chan_wash_options opt{dt,        n_fine,   n_classes,   sed_class,
                              spec_grav, sed_fall, sed_density, lakes_present};
  chan_wash_transport(net, state, wash, lakes, opt, scratch);
}
