// A hand-built trapezoid chain carrying the channel sediment arrays of the sand and wash-load
// kernels: one fine class (class number 1) and one sand class (class number 2), so sand slot 1
// is the sand class and slot 2 the initial bed.
#pragma once

#include <vector>

#include "channel_fixture.h"
#include "channel_sediment.h"
#include "sediment_scratch.h"
#include "wash_load.h"

// [a][b][c] tables over one contiguous block, all indices from 0.
class node_cube {
 public:
  // Sizes are fixed here: middle_ and top_ hold addresses inside the vectors below them, so none
  // of the three may be resized afterwards.
  node_cube(long a, long b, long c)
      : block_(static_cast<std::size_t>(a * b * c), 0.0),
        middle_(static_cast<std::size_t>(a * b)),
        top_(static_cast<std::size_t>(a)) {
    for (long i = 0; i < a; ++i) {
      top_[i] = middle_.data() + i * b;
      // Entry [i][j][k] sits at (i * b + j) * c + k of the block; with b = 4 and c = 4, [1][2][3]
      // is element 27.
      for (long j = 0; j < b; ++j) top_[i][j] = block_.data() + (i * b + j) * c;
    }
  }
  double*** get() { return top_.data(); }

 private:
  std::vector<double> block_;
  std::vector<double*> middle_;
  std::vector<double**> top_;
};

struct sediment_chain : trapezoid_chain {
  // Class numbers count from 1 with the fine class first, so the sand class is kFine + 1 = 2.
  static constexpr long kFine = 1;
  static constexpr long kSand = 1;
  static constexpr long kClasses = 2;
  static constexpr long kLakes = 2;

  // Declared ahead of the tables because members are initialised in declaration order and qsmax,
  // SS_node_conc_vol and chan_sed_conc take their row count from it.
  long flats;
  // Indexed [node][link][class or slot]. In ch_sand_vol slot 0 is the node's total, slot 1 the
  // sand class and slot 2 the initial bed.
  node_cube qlat_sed, ch_sand_vol, ch_wash_vol;
  // The sand kernel's rates in qsmax start after the fine class: slot 1 is in column 2 and slot 2
  // in column 3, which is why kClasses + 2 = 4 columns are needed.
  node_table<double> qsmax, new_bel, org_bel, max_eros, lake_depo_vol, SS_node_conc_vol,
      chan_sed_conc, qp_vol_sed;
  node_table<double> SS_vol_lake, SS_conc_vol_lake, SS_conc_lake, SS_vol_lake_settled,
      SS_vol_chan_to_lake, SS_vol_lake_to_chan, sed_vol_overland_to_lake;
  std::vector<double> qs_out_chan_sand, qs_out_chan_wash, totalsand, lake_elev, lake_volume;
  std::vector<long> sed_class, lake2link, numpts;
  std::vector<double> spec_grav, sed_fall, sed_density;
  sediment_scratch scratch;
  // These structs hold pointers into the tables above, so the tables must outlive them and keep
  // their storage.
  chan_sand_state sand;
  chan_sand_options sand_opt;
  chan_wash_state wash;
  chan_wash_lakes lakes;
  chan_wash_options wash_opt;

  sediment_chain(long link_count, long node_count, double spacing, double slope)
      : trapezoid_chain(link_count, node_count, spacing, slope, 2.0, 1.0, 0.03),
        flats((link_count + 1) * (node_count + 1)),
        qlat_sed(node_count + 2, link_count + 2, kClasses + 2),
        ch_sand_vol(node_count + 2, link_count + 2, kClasses + 2),
        ch_wash_vol(node_count + 2, link_count + 2, kClasses + 2),
        qsmax(flats, kClasses + 2),
        new_bel(node_count + 2, link_count + 2),
        org_bel(node_count + 2, link_count + 2),
        max_eros(node_count + 2, link_count + 2),
        lake_depo_vol(kLakes + 1, kClasses + 2),
        SS_node_conc_vol(flats, kClasses + 2),
        chan_sed_conc(flats, kClasses + 2),
        qp_vol_sed(node_count + 2, link_count + 2),
        SS_vol_lake(kLakes + 1, kClasses + 2),
        SS_conc_vol_lake(kLakes + 1, kClasses + 2),
        SS_conc_lake(kLakes + 1, kClasses + 2),
        SS_vol_lake_settled(kLakes + 1, kClasses + 2),
        SS_vol_chan_to_lake(kLakes + 1, kClasses + 2),
        SS_vol_lake_to_chan(kLakes + 1, kClasses + 2),
        sed_vol_overland_to_lake(kLakes + 1, kClasses + 2),
        qs_out_chan_sand(kClasses + 2, 0.0),
        qs_out_chan_wash(kClasses + 2, 0.0),
        totalsand(kClasses + 2, 0.0),
        lake_elev(kLakes + 1, 0.0),
        lake_volume(kLakes + 1, 0.0),
        sed_class{0, 1, 2},
        lake2link(link_count + 2, 0),
        numpts(kLakes + 1, 0),
        spec_grav{0.0, 2.65, 2.65},
        sed_fall{0.0, 1e-4, 0.07},
        sed_density{0.0, 2.65 * 998.2 * 1000.0, 2.65 * 998.2 * 1000.0} {
    for (long k = 1; k <= links; ++k) {
      // Tests turn a link into a structure, a lake or a non-eroding channel by overwriting this
      // word after construction.
      ltype[k] = kLinkTrapezoid | kLinkErodible;
      for (long i = 1; i <= nodes; ++i) {
        // Both levels are taken from bel once; a test that later edits bel leaves them at the old
        // bed.
        new_bel.get()[i][k] = org_bel.get()[i][k] = bel.get()[i][k];
        // The erodible layer is 0.1 m deep, but its sand is not put in the store: slot 2 starts at
        // zero. A test that wants a full layer fills it itself, 0.6 x 50 x 0.1 x 2 = 6 m3 for a 50
        // m node.
        max_eros.get()[i][k] = 0.1;
      }
    }
    net.lake2link = lake2link.data();
    net.lake_elev = lake_elev.data();
    net.lake_volume = lake_volume.data();
    // Fields are filled by position, and neighbours such as qlat_sed and ch_sand_vol share a type,
    // so a swapped pair would still compile.
    sand = chan_sand_state{qlat_sed.get(), ch_sand_vol.get(), qs_out_chan_sand.data(),
                           qsmax.get(),    totalsand.data(),  lake_depo_vol.get(),
                           new_bel.get(),  org_bel.get(),     max_eros.get()};
    // With a step of 100 s, the worked capacity of 1.46905e-4 m3/s moves about 0.0147 m3: a store
    // of 0.003 empties, one of 1.0 keeps the rest.
    sand_opt = chan_sand_options{100.0, 0.5, 1e-6, 0.4, kFine, kSand, sed_class.data(), nullptr};
    // The wash-load state shares qlat_sed and qsmax with the sand state, so both kernels see the
    // same two tables.
    wash = chan_wash_state{
        ch_wash_vol.get(), SS_node_conc_vol.get(),  qp_vol_sed.get(),   qlat_sed.get(),
        qsmax.get(),       qs_out_chan_wash.data(), chan_sed_conc.get()};
    lakes.SS_vol_lake = SS_vol_lake.get();
    lakes.SS_conc_vol_lake = SS_conc_vol_lake.get();
    lakes.SS_conc_lake = SS_conc_lake.get();
    lakes.SS_vol_lake_settled = SS_vol_lake_settled.get();
    lakes.SS_vol_chan_to_lake = SS_vol_chan_to_lake.get();
    lakes.SS_vol_lake_to_chan = SS_vol_lake_to_chan.get();
    lakes.sed_vol_overland_to_lake = sed_vol_overland_to_lake.get();
    lakes.numpts = numpts.data();
    wash_opt = chan_wash_options{60.0,
                                 kFine,
                                 kClasses,
                                 sed_class.data(),
                                 spec_grav.data(),
                                 sed_fall.data(),
                                 sed_density.data(),
                                 0};
  }

  // Must agree with the size in flats: for one link of three nodes, flat(1, 3) = 1 * 4 + 3 = 7,
  // the last of 8 rows.
  long flat(long link, long node) const { return link * (nodes + 1) + node; }

  // Link `link` becomes channel lake `lake` at water level `elev` holding `volume` m3.
  void make_lake(long link, long lake, double elev, double volume) {
    // Replaces the whole word, so the trapezoid and erodible bits go too. `lake` must lie in 1 to
    // kLakes, the rows the lake tables have.
    ltype[link] = kLinkLake;
    lake2link[link] = lake;
    lake_elev[lake] = elev;
    lake_volume[lake] = volume;
    // The maximum lets lakes be made in any order: lake 2 and then lake 1 still leaves a count of
    // 2.
    lakes.count = std::max(lakes.count, lake);
    wash_opt.lakes_present = 1;
  }

  // The node capacities stay in scratch.sand_capacity after the call, where tests read them
  // through flat().
  void run_sand() { chan_sedxport(net, state, sand, sand_opt, scratch.sand_capacity); }
  void run_wash() { chan_wash_transport(net, state, wash, lakes, wash_opt, scratch); }
};
