/*
 * Builds a small channel network in memory and checks how contaminant mass bound to sediment moves
 * along it, settles in a lake, and is split between water and suspended sediment. One struct owns
 * the arrays and hands out argument records that hold pointers into them, so the kernels write
 * straight into the struct and each test reads the results back from there. A test sets flows,
 * concentrations and masses first, then calls one kernel, then compares against hand-worked masses
 * or a before-and-after balance. The struct has to stay alive for as long as a record taken from
 * it is in use.
 */
#include "channel_sorbed_contaminants.h"

#include <gtest/gtest.h>

#include <vector>

#include "link_type.h"
#include "soil_erosion_fixture.h"

namespace {

constexpr long kMaxNodes = 2;
constexpr long kClasses = 2;  // class 1 fine, class 2 sand
constexpr double kStep = 10.0;

// Up to three links of two nodes each, one fine class, one lake; everything 1-based.
struct sorbed_network {
  static constexpr long kLinks = 3;
  // Counting starts at 1, so each link and each node gets a spare zero entry: (3 + 1) x (2 + 1) =
  // 12. The vectors sized from it take one entry more.
  static constexpr long kFlat = (kLinks + 1) * (kMaxNodes + 1);
  std::vector<long> nx{0, 2, 2, 2}, ltype{0, kLinkTrapezoid, kLinkTrapezoid, kLinkTrapezoid};
  // Link 1 drains into 2 and 2 into 3; the 0 for link 3 marks the end of the chain, which makes
  // its last node the outlet. The lake2link zeros mean no link belongs to a lake until a test says
  // so.
  std::vector<long> dslink{0, 2, 3, 0}, ndep{0, 0, 1, 1}, lake2link{0, 0, 0, 0};
  // These lists have to be declared before uslinks, because members are initialised in declaration
  // order and uslinks takes their data pointers. A copy of the struct would still point at the
  // lists of the one it was copied from.
  std::vector<long> none{0}, up2{0, 1}, up3{0, 2};
  std::vector<long*> uslinks{nullptr, none.data(), up2.data(), up3.data()};
  std::vector<double> dx{0, 10, 10, 10};
  std::vector<long> sed_class{0, 1, 2}, sand{0, 0, 1};
  // Density is in g per m3, so a sediment volume in m3 times this value gives grams: 0.001 m3 is
  // 2650 g.
  std::vector<double> density{0.0, 2.65e6, 2.65e6};
  // The parentheses matter: they ask for kFlat + 1 zeros, where braces would make a vector holding
  // that single number. The other vectors are separate copies of it, not aliases.
  std::vector<double> face = std::vector<double>(kFlat + 1), lateral = face, total = face;
  std::vector<double> dissolved = face;
  table qlat{kFlat, kClasses}, node_conc{kFlat, kClasses}, qsmax{kFlat, kClasses};
  table share{kFlat, kClasses}, sed_conc{kFlat, kClasses}, area{kMaxNodes, kLinks};
  cube wash{kMaxNodes, kLinks, kClasses + 1};
  std::vector<double> lake_source{0, 0}, lake_total{0, 0}, ov_lake_source{0, 0};
  std::vector<double> lake_settled{0, 0}, lake_fd{0, 0};
  table lake_conc{1, kClasses}, settled_volume{1, kClasses}, lake_share{1, kClasses};
  table ss_conc{1, kClasses}, ss_vol{1, kClasses};
  chan_network net;

  sorbed_network() {
    net.nlinks = kLinks;
    net.maxnodes = kMaxNodes;
    net.nx = nx.data();
    net.ltype = ltype.data();
    net.dslink = dslink.data();
    net.ndep = ndep.data();
    net.uslinks = uslinks.data();
    net.chan_dx = dx.data();
    net.lake2link = lake2link.data();
  }

  static long at(long link, long node) { return chan_node_slot(link, node, kMaxNodes); }

  // The one flag sets both the lake switch and the lake count, so the two cannot disagree. With h
  // = 10, a sediment flow of 0.01 and a concentration of 40 carry 0.01 x 10 x 40 = 4 g through a
  // face.
  chan_sed_contam_args carriage(bool lakes = false) {
    chan_sed_contam_args a;
    a.h = kStep;
    a.net = &net;
    a.lakes_present = lakes ? 1 : 0;
    a.lake_count = lakes ? 1 : 0;
    a.n_fine = 1;
    a.sed_class = sed_class.data();
    a.face_mass = face.data();
    a.lateral_mass = lateral.data();
    a.chan_tot_node_mass = total.data();
    a.chan_qlat_sed_mass = qlat.get();
    a.chan_sed_contam_node_conc = node_conc.get();
    a.qsmax = qsmax.get();
    a.chan_lake_sed_source = lake_source.data();
    a.lake_sed_contam_conc = lake_conc.get();
    a.lake_tot_mass = lake_total.data();
    a.ov_lake_sed_source = ov_lake_source.data();
    a.lake_settled_volume = settled_volume.get();
    a.lake_settled_sed_mass = lake_settled.data();
    return a;
  }

  // Uses the same total, concentration and class arrays as the carriage record, so what one kernel
  // leaves there is what the other would start from.
  chan_sed_split_args split(double kd) {
    chan_sed_split_args a;
    a.kd = kd;
    a.net = &net;
    a.area = area.get();
    a.ch_wash_vol = wash.get();
    a.n_fine = 1;
    a.sed_class = sed_class.data();
    a.sand = sand.data();
    a.classes = kClasses;
    a.sed_density = density.data();
    a.chan_tot_node_mass = total.data();
    a.chan_sed_contam_node_conc = node_conc.get();
    a.chan_node_fraction_dissolved = dissolved.data();
    a.chan_sed_fract_attached = share.get();
    a.chan_sed_conc = sed_conc.get();
    return a;
  }

  // The lake counterpart of split(): the sediment comes in as a concentration and a volume per
  // lake instead of flow area and wash volume per node.
  lake_sed_split_args lake_split(double kd) {
    lake_sed_split_args a;
    a.kd = kd;
    a.lake_count = 1;
    a.n_fine = 1;
    a.sed_class = sed_class.data();
    a.sand = sand.data();
    a.classes = kClasses;
    a.SS_conc_lake = ss_conc.get();
    a.SS_vol_lake = ss_vol.get();
    a.lake_tot_mass = lake_total.data();
    a.lake_sed_contam_conc = lake_conc.get();
    a.lake_fraction_dissolved = lake_fd.data();
    a.lake_sed_fract_attached = lake_share.get();
    return a;
  }

  // Structure, lake and flooded links are passed over because their nodes hold no mass of their
  // own in this balance. A test with a lake must add lake_total itself to get the whole mass.
  double node_sum() const {
    double sum = 0.0;
    for (long j = 1; j <= kLinks; ++j) {
      if (is_not_structure_lake_or_flooded(ltype[j])) sum += total[at(j, 1)] + total[at(j, 2)];
    }
    return sum;
  }
};

TEST(ChanSedimentContam, CarriageAlongTheNetworkConservesSorbedMass) {
  sorbed_network n;
  // Indexed by link and node; row 0 and column 0 are padding. Neighbouring nodes differ, so taking
  // the concentration from the wrong side of a face gives a different mass.
  const double conc[4][3] = {{0, 0, 0}, {0, 40, 30}, {0, 20, 10}, {0, 5, 2}};
  for (long j = 1; j <= 3; ++j) {
    for (long k = 1; k <= 2; ++k) {
      n.node_conc.get()[n.at(j, k)][1] = conc[j][k];
      n.total[n.at(j, k)] = 100.0;
    }
  }
  n.qsmax.get()[n.at(1, 1)][1] = 0.01;
  n.qsmax.get()[n.at(1, 2)][1] = -0.005;  // reverse flow out of node 1 of link 2
  n.qsmax.get()[n.at(2, 1)][1] = 0.02;
  n.qsmax.get()[n.at(2, 2)][1] = 0.01;
  n.qsmax.get()[n.at(3, 2)][1] = 0.03;  // the outlet
  // The same 3 g is put in the class entry and in entry 0, yet the balance below may rise by 3 g
  // and not by 6.
  n.qlat.get()[n.at(2, 1)][1] = 3.0;
  n.qlat.get()[n.at(2, 1)][0] = 3.0;
  const double before = n.node_sum();

  chan_sediment_contam(n.carriage());

  EXPECT_NEAR(n.face[n.at(1, 2)], -0.005 * kStep * 20.0, 1e-12);  // upwind: from below
  EXPECT_NEAR(n.face[n.at(3, 2)], 0.03 * kStep * 2.0, 1e-12);
  // Mass passing an inner face leaves one node and enters the next, so it cancels in the sum.
  // Starting from 6 x 100 = 600 g, 3 g comes in sideways and 0.6 g leaves at the outlet, which
  // makes 602.4 g in the nodes.
  EXPECT_NEAR(n.node_sum() + n.face[n.at(3, 2)], before + 3.0, 1e-12);
  // The lateral mass has to be cleared once it is used, otherwise the next step would add it a
  // second time.
  EXPECT_EQ(n.qlat.get()[n.at(2, 1)][1], 0.0);
  EXPECT_EQ(n.qlat.get()[n.at(2, 1)][0], 0.0);
}

TEST(ChanSedimentContam, ReverseFlowTakesTheConcentrationBelowAStructureOrOutOfALake) {
  struct reverse_case {
    const char* what;
    long middle;      // link type of link 2
    double expected;  // concentration carried into the last node of link 1
  };
  const reverse_case cases[] = {
      {"structure", kLinkStructure, 7.0},  // node 1 of link 3, below the structure
      {"lake", kLinkLake, 11.0},           // the lake's own concentration
  };
  for (const reverse_case& c : cases) {
    SCOPED_TRACE(c.what);
    sorbed_network n;
    n.ltype[2] = c.middle;
    n.lake2link[2] = c.middle == kLinkLake ? 1 : 0;
    n.node_conc.get()[n.at(3, 1)][1] = 7.0;
    // A decoy: flow at this face runs upstream, so the node's own 99 must play no part. Using it
    // would give -9.9 g instead of -0.7 g for the structure or -1.1 g for the lake.
    n.node_conc.get()[n.at(1, 2)][1] = 99.0;
    n.lake_conc.get()[1][1] = 11.0;
    n.qsmax.get()[n.at(1, 2)][1] = -0.01;
    n.qsmax.get()[n.at(2, 2)][1] = -0.01;
    chan_sediment_contam(n.carriage(c.middle == kLinkLake));
    EXPECT_NEAR(n.face[n.at(1, 2)], -0.01 * kStep * c.expected, 1e-12);
    // The node started empty, so its mass afterwards is just what came in through the face, with
    // the sign turned round.
    EXPECT_NEAR(n.total[n.at(1, 2)], 0.01 * kStep * c.expected, 1e-12);
    if (c.middle == kLinkLake) {
      // The lake gives what it sends upstream and what left it downstream in the step.
      EXPECT_NEAR(n.lake_source[1], n.face[n.at(1, 2)] - n.face[n.at(2, 2)], 1e-12);
      EXPECT_NEAR(n.lake_total[1], n.lake_source[1], 1e-12);
    }
  }
}

TEST(ChanSedimentContam, ALakeDrainingIntoALakeCarriesNothing) {
  sorbed_network n;
  n.ltype[1] = n.ltype[2] = kLinkLake;
  // Both links belong to lake 1, so the face between them lies inside one body of water. Carried
  // like an ordinary face it would pass 0.01 x 10 x 50 = 5 g from the lake to itself.
  n.lake2link[1] = n.lake2link[2] = 1;
  n.lake_conc.get()[1][1] = 50.0;
  n.qsmax.get()[n.at(1, 1)][1] = n.qsmax.get()[n.at(1, 2)][1] = 0.01;
  n.face[n.at(1, 2)] = 123.0;  // a previous step's value is not carried on
  chan_sediment_contam(n.carriage(true));
  EXPECT_EQ(n.face[n.at(1, 1)], 0.0);
  EXPECT_EQ(n.face[n.at(1, 2)], 0.0);
  EXPECT_EQ(n.lake_source[1], 0.0);
}

TEST(ChanSedimentContam, ALakeLosesTheSorbedMassOnTheSettledVolume) {
  sorbed_network n;
  n.ltype[3] = kLinkLake;
  n.lake2link[3] = 1;
  n.lake_total[1] = 100.0;
  n.lake_conc.get()[1][1] = 30.0;      // g per m3 of suspended sediment
  n.settled_volume.get()[1][1] = 0.2;  // m3 settled since the last step
  n.ov_lake_source[1] = 4.0;
  // The settled mass is the settled volume times the sorbed concentration, 0.2 x 30 = 6 g. It is
  // both returned and recorded per lake, while the 4 g of overland supply joins the lake in the
  // same call, leaving 98 g.
  const double settled = chan_sediment_contam(n.carriage(true));
  EXPECT_NEAR(settled, 6.0, 1e-12);
  EXPECT_NEAR(n.lake_settled[1], 6.0, 1e-12);
  EXPECT_NEAR(n.lake_total[1], 100.0 + 4.0 - 6.0, 1e-12);
}

TEST(ChanSedimentContam, ALakeBetweenLinksGainsWhatEntersLessWhatTheLinkBelowReceives) {
  sorbed_network n;
  n.ltype[2] = kLinkLake;
  n.lake2link[2] = 1;
  n.lake_conc.get()[1][1] = 8.0;
  n.lake_total[1] = 50.0;
  for (long j : {1L, 3L}) {
    for (long k = 1; k <= 2; ++k) n.total[n.at(j, k)] = 20.0;
  }
  n.node_conc.get()[n.at(1, 2)][1] = 40.0;
  n.qsmax.get()[n.at(1, 2)][1] = 0.01;   // into the lake: 4 g
  // Counting this face would upset the lake's balance, since it has the lake on both sides.
  n.qsmax.get()[n.at(2, 1)][1] = 0.005;  // within the lake
  n.qsmax.get()[n.at(2, 2)][1] = 0.02;   // out of the lake into link 3: 1.6 g
  const double before = n.node_sum() + n.lake_total[1];
  chan_sediment_contam(n.carriage(true));
  EXPECT_NEAR(n.lake_source[1], 4.0 - 1.6, 1e-12);
  EXPECT_NEAR(n.total[n.at(1, 2)], 20.0 - 4.0, 1e-12);
  EXPECT_NEAR(n.total[n.at(3, 1)], 20.0 + 1.6, 1e-12);
  EXPECT_NEAR(n.lake_total[1], 50.0 + 2.4, 1e-12);
  // Worked through, the nodes fall from 80 to 77.6 g and the lake rises from 50 to 52.4 g, so the
  // 130 g total holds.
  EXPECT_NEAR(n.node_sum() + n.lake_total[1], before, 1e-12);
}

TEST(UpdateChanSedContamConc, SplitsNodeMassBetweenWaterAndSuspendedSediment) {
  struct split_case {
    double kd;  // l/kg
    double dissolved;
  };
  // 1 m2 of flow over 10 m holding 1 litre of fines: 265 g/m3 of sediment.
  const split_case cases[] = {{0.0, 1.0}, {1000.0, 1.0 / 1.265}};
  for (const split_case& c : cases) {
    SCOPED_TRACE(c.kd);
    sorbed_network n;
    n.area.get()[1][1] = 1.0;
    n.wash.get()[1][1][1] = 0.001;
    n.total[n.at(1, 1)] = 100.0;
    n.dissolved[n.at(1, 2)] = 0.4;  // a dry node keeps its last split
    update_chan_sed_contam_conc(n.split(c.kd));
    const long a = n.at(1, 1);
    EXPECT_NEAR(n.sed_conc.get()[a][1], 265.0, 1e-9);
    EXPECT_NEAR(n.dissolved[a], c.dissolved, 1e-12);
    // The node concentration is per m3 of sediment, not of water, so it is multiplied by the 0.001
    // m3 of fines to get grams. Dissolved and sorbed parts must add up to the node's 100 g.
    EXPECT_NEAR(n.dissolved[a] * 100.0 + n.node_conc.get()[a][1] * 0.001, 100.0, 1e-9);
    EXPECT_EQ(n.share.get()[a][2], 0.0);  // sand holds nothing
    EXPECT_EQ(n.dissolved[n.at(1, 2)], 0.4);
  }
}

TEST(UpdateLakeSedContamConc, ConcentrationIsPerVolumeOfSuspendedSediment) {
  struct split_case {
    double kd;
    double dissolved;
  };
  // 500 g/m3 with 1000 l/kg gives 0.0005 x 1000 = 0.5, hence 1 / 1.5. Of the 60 g, 40 stay
  // dissolved and 20 sit on 0.02 m3 of sediment, a concentration of 1000 g per m3.
  const split_case cases[] = {{0.0, 1.0}, {1000.0, 1.0 / 1.5}};
  for (const split_case& c : cases) {
    SCOPED_TRACE(c.kd);
    sorbed_network n;
    n.ss_conc.get()[1][1] = 500.0;  // g/m3 of water
    n.ss_vol.get()[1][1] = 0.02;    // m3 of suspended sediment
    n.lake_total[1] = 60.0;
    update_lake_sed_contam_conc(n.lake_split(c.kd));
    EXPECT_NEAR(n.lake_fd[1], c.dissolved, 1e-12);
    EXPECT_NEAR(n.lake_fd[1] * 60.0 + n.lake_conc.get()[1][1] * 0.02, 60.0, 1e-9);
    EXPECT_EQ(n.lake_share.get()[1][2], 0.0);
  }
}

}  // namespace
