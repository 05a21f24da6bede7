/*
 * Moves water between grid cells and the channel nodes crossing them, one cell-node pair at a
 * time. Each exchanging pair first receives its share of the base flows, then a flow law and
 * direction are chosen from the cell and channel surfaces, bank and ground. The resulting rate is
 * limited to what the giving side can supply, after which the cell depth changes at once while the
 * channel gets the water through qlat. Channel stages therefore stay fixed during the sweep, but
 * cell depths do not.
 */
#include "lateral_inflow.h"

#include <algorithm>
#include <cmath>

#include "c_format.h"
#include "ex_section.h"
#include "link_type.h"
#include "overland_roughness.h"

namespace {

// 2·√g·(2/3)^1.5: the broad-crested weir on both banks.
constexpr double kBankWeir = 3.40978982734;

// The order matters: values from kNoExchange up skip the pair's surface exchange. kNone still goes
// on, with the plain weir flow of a link without backwater or overbank, or with a zero flow.
enum exchange_regime { kNone = 0, kWeir = 1, kManningCapped = 2, kNoExchange = 3 };

// Structure, lake and flooded links, and with channel lakes the cells and nodes a lake holds,
// exchange nothing with the grid.
bool pair_exchanges(const chan_network& net, const chan_grid_stream& gst,
                    const chan_overland_cells& cells, const lateral_inflow_options& opt, long c,
                    long k) {
  const long link = gst.gst_link[c][k];
  if (is_structure_lake_or_flooded(net.ltype[link])) return false;
  return opt.chan_lakes_flag == 0 ||
         (cells.lake_mask[gst.gst_gnum[c][k]] < 1 && gst.gst_node[c][k] <= net.nx[link]);
}

// The factor that turns a base flow's weights into shares of the pairs that take it in this
// step, so that the whole rate reaches the channels; 0 when no such pair has a weight.
double baseflow_scale(const chan_network& net, const chan_grid_stream& gst,
                      const chan_overland_cells& cells, const lateral_inflow_options& opt,
                      double** weight) {
  // With weights 0.2, 0.3 and 0.5 where the last pair does not exchange, the sum is 0.5 and the
  // factor 2, giving shares of 0.4 and 0.6.
  double sum = 0.0;
  for (long c = 1; c <= gst.n_stream_cells; ++c) {
    for (long k = 1; k <= gst.gst_ncellsingrid[c]; ++k) {
      if (pair_exchanges(net, gst, cells, opt, c, k)) sum += weight[c][k];
    }
  }
  return sum > 0.0 ? 1.0 / sum : 0.0;
}

}  // namespace

lateral_inflow_totals lateral_inflow(const chan_network& net, chan_node_state& st,
                                     const chan_grid_stream& gst, const chan_overland_cells& cells,
                                     const lateral_inflow_options& opt, long* xsec_table_exceeded,
                                     err_struct* err) {
  lateral_inflow_totals totals;
  // Has to precede the sweep: the Manning branch divides by these values, and they are to follow
  // the depths before any exchange.
  compute_overland_roughness(1, cells.ncells, opt.dist_rough, opt.roughness_exp, cells.h,
                             opt.ov_mann_exp);
  // Cleared for every pair, including those skipped later. The node table qlat is not cleared here
  // but added to, so its content on entry is kept.
  for (long c = 1; c <= gst.n_stream_cells; ++c) {
    for (long k = 1; k <= gst.gst_ncellsingrid[c]; ++k) gst.gst_qlat[c][k] = 0.0;
  }
  const double cell_area = cells.grid_size * cells.grid_size;
  const double dt = opt.dt_chan;
  const double sac_scale =
      opt.sac_flag != 0 ? baseflow_scale(net, gst, cells, opt, gst.gst_sac_weight) : 0.0;
  const double cgw_scale =
      opt.cgw_flag != 0 ? baseflow_scale(net, gst, cells, opt, gst.gst_cgw_weight) : 0.0;
  long last_link = 0;
  long last_node = 0;
  for (long c = 1; c <= gst.n_stream_cells; ++c) {
    for (long k = 1; k <= gst.gst_ncellsingrid[c]; ++k) {
      const long link = gst.gst_link[c][k];
      const long node = gst.gst_node[c][k];
      const double p = gst.gst_pct[c][k];
      const long g = gst.gst_gnum[c][k];
      const long word = net.ltype[link];
      last_link = link;
      last_node = node;
      if (!pair_exchanges(net, gst, cells, opt, c, k)) continue;
      const double dx = net.chan_dx[link];
      if (opt.sac_flag != 0) {
        const double q = gst.gst_sac_weight[c][k] * sac_scale * opt.sac_baseflow;
        // Division by the node length turns m3/s into the m2/s of qlat. Base flow enters neither
        // gst_qlat nor the lateral volumes, which hold surface exchange alone.
        st.qlat[node][link] += q / dx;
        totals.sac_volume += dt * q;
      }
      if (opt.cgw_flag != 0) {
        const double q = gst.gst_cgw_weight[c][k] * cgw_scale * opt.cgw_baseflow;
        st.qlat[node][link] += q / dx;
        totals.cgw_volume += dt * q;
      }
      // A reference, so a later pair of the same cell sees the depth its earlier pairs left.
      double& h = cells.h[g];
      int direction = 1;
      int regime = kNone;
      double q = 0.0;
      double hup = h;
      double hm = h;
      const bool boundary = is_depth_boundary(cells, g);
      const bool bw = opt.backwater_all_flag != 0 || is_backwater(word);
      const bool ob = opt.overbank_all_flag != 0 || is_overbank(word);
      if (!bw && !ob) {
        // The channel stage plays no part here. With h = 0.01 and p * dx = 50 the flow is 3.41 *
        // 50 * 0.001 = 0.17 m3/s.
        if (h > 1e-16) q = kBankWeir * p * dx * std::pow(h, 1.5);
      } else {
        const double bel = net.bel[node][link];
        const double zb = net.bankfull_dep[node][net.ldex[link]] + bel;
        const double zg = cells.elev[g];
        const double zo = h + zg;
        const double zc = st.yp[node][link];
        const double dc = zc - zg;
        double qw = 1e8;
        auto weir = [&](double up, double down) {
          return kBankWeir * p * dx * std::pow(up, 1.5) * submerged_weir_lookup(up, down, 1.5);
        };
        // A weir over the controlling crest, taken as Manning flow when well submerged.
        auto into_channel = [&](double up, double down) {
          hup = up;
          if (up <= 1e-16) return;
          regime = kWeir;
          qw = weir(up, down);
          // Heads of 0.30 and 0.24 give a ratio of 0.8, so Manning flow applies and the weir flow
          // stays as its upper bound.
          if (down / up > 0.66) {
            regime = kManningCapped;
            hm = (h + dc) / 2.0;
          }
        };
        // Overland water over the bank weir into the channel.
        auto inflow_weir = [&]() { into_channel(h, std::max(dc, 0.0)); };
        if (bw) {
          if (zo <= zc || zo <= zb) {
            regime = kNoExchange;
          } else {
            // Heads are measured from the higher of bank and ground. With ground 10.0, bank 10.2,
            // cell surface 10.5 and channel 10.35 they are 0.30 and 0.15, a ratio of 0.5, which
            // stays weir flow.
            const double up = zg <= zb ? zo - zb : h;
            const double down = zg <= zb ? zc - zb : dc;
            into_channel(up, std::max(down, 0.0));
          }
        }
        // Runs after the backwater test and may replace its kNoExchange when the channel stands
        // higher and spills out. Inflow is left alone when bw is set, since it was settled above.
        if (ob) {
          if (zb <= zg) {
            if (zo < zc && bel < zg) {
              direction = 2;
              hup = dc;
              if (dc > 1e-16) {
                qw = weir(hup, h);
                regime = kManningCapped;
                hm = (dc + h) / 2.0;
              }
            } else if (zo >= zc && !bw) {
              inflow_weir();
            }
          } else if (zc <= zb) {
            if (!bw) inflow_weir();
          } else if (zc <= zo) {
            if (!bw) inflow_weir();
          } else {
            direction = 2;
            hup = zc - zb;
            const double hdn = std::max(zo - zb, 0.0);
            if (hup > 1e-16) {
              qw = weir(hup, hdn);
              regime = kManningCapped;
              hm = (h + dc) / 2.0;
            }
          }
        }
        if (regime == kWeir) {
          q = qw;
        } else if (regime == kManningCapped) {
          // Manning flow over both banks, with the surface difference spread over half a cell as
          // the slope.
          q = hm > 1e-16 ? 2.0 * p * dx * hm * std::pow(hm, 2.0 / 3.0) / opt.ov_mann_exp[g] *
                               std::sqrt(std::fabs(zc - zo) / (cells.grid_size / 2.0))
                         : 0.0;
          q = std::min(q, qw);
        }
        // A further cap on spill: flow at two thirds of the head, moving at the square root of g
        // times that depth, times 0.8944.
        if (ob && direction == 2 && hup > 1e-16) {
          const double third = (2.0 / 3.0) * hup;
          q = std::min(q, 2.0 * p * dx * 0.8944 * third * std::sqrt(third * 9.81));
        }
      }
      if (regime >= kNoExchange) continue;
      if (direction == 1) {
        if (boundary) {
          totals.bnd_from_cells += dt * q;
        } else if (cell_area * h - dt * q >= -1e-16) {
          h -= dt * q / cell_area;
        } else {
          // The cell holds too little, so the rate shrinks to empty it exactly: 1 m3 over 10 s
          // turns 0.2 into 0.1 m3/s.
          q = cell_area * h / dt;
          h = 0.0;
        }
      } else {
        // The channel can give no more than the water above the lowered surface.
        double& yp = st.yp[node][link];
        double& depth = st.chan_depth[node][link];
        const double yp_saved = yp;
        yp -= hup;
        depth = yp - net.bel[node][link];
        // Gives the area with the surface lowered by hup. The second run, after the stage and
        // depth are put back, supplies the full area and also returns the section properties to
        // the real depth, so it must come last.
        ex_section(net, st, kSectionFromDepth, xsec_table_exceeded, err);
        const double a1 = st.area[node][link];
        yp = yp_saved;
        depth = yp - net.bel[node][link];
        ex_section(net, st, kSectionFromDepth, xsec_table_exceeded, err);
        const double a2 = st.area[node][link];
        const double v = (a2 - a1) * dx * p;
        // At most the given fraction of v may leave. With v = 12 m3, a fraction of 0.5, dt = 10
        // and q = 0.9, the remaining 0.25 is below 0.5, so q becomes 0.6 m3/s.
        if ((v - dt * q) / v < 1.0 - opt.overbank_max_frac) q = v * opt.overbank_max_frac / dt;
        // From here on negative means out of the channel, so subtracting dt * q raises the cell.
        q = -q;
        if (boundary) {
          totals.bnd_to_cells += -dt * q;
        } else {
          h -= dt * q / cell_area;
          // The cell's surface may not end above the channel's.
          while (h + cells.elev[g] - yp > 1e-12) {
            const double excess = h + cells.elev[g] - yp;
            h -= excess;
            q += cell_area * excess / dt;
            if (h < -1e-16) {
              q += cell_area * h / dt;
              h = 0.0;
              break;  // a dry cell above the channel surface has nothing more to give back
            }
          }
        }
      }
      st.qlat[node][link] += q / dx;
      gst.gst_qlat[c][k] += q;
      if (opt.lat_vol_flag != 0) {
        opt.ov_qlat_vol[g] += dt * q;
        gst.gst_Vlat[c][k] += dt * q;
      }
    }
  }
  totals.baseflow_volume = totals.sac_volume + totals.cgw_volume;
  // This only prints, naming the last pair visited; the totals are still returned.
  if (std::isnan(totals.baseflow_volume)) {
    c_printf<long, long>("lateral inflow for node %ld link %ld is not a number \n", last_node,
                         last_link);
  }
  return totals;
}
