#include "channel_constituent_transport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "channel_constituent_network.h"

namespace {

double centroid(const hand_channel_network& n) {
  double m = 0.0, mx = 0.0;
  for (long k = 1; k <= n.nx[1]; ++k) {
    m += n.mass[n.slot(1, k)];
    mx += n.mass[n.slot(1, k)] * k * n.dx[1];
  }
  return mx / m;
}

TEST(ChannelTransporterTest, PulseKeepsItsMassAndTravelsAtTheFlowVelocity) {
  hand_channel_network n(1, 200);
  const double Q = 0.05, A = 1.0, dt = 60.0;
  n.uniform(A, Q * dt);
  n.set_conc(1, 50, 100.0);
  const double m0 = n.network_mass();
  const double x0 = centroid(n);
  for (int step = 1; step <= 150; ++step) {
    n.run(dt);
    ASSERT_NEAR(n.network_mass(), m0, 1e-12 * m0) << step;
    const double advance = Q / A * dt * step;
    ASSERT_NEAR(centroid(n) - x0, advance, 1e-9 * advance) << step;
  }
  EXPECT_LT(centroid(n), 100 * n.dx[1]);
}

TEST(ChannelTransporterTest, UniformConcentrationWithCleanInflowStaysWithinItsBounds) {
  hand_channel_network n(2, 20);
  n.uniform(2.0, 8.0);
  for (long j = 1; j <= 2; ++j) {
    for (long k = 1; k <= 20; ++k) {
      n.set_conc(j, k, 3.0);
      n.disp[n.slot(j, k)] = 0.5;
    }
  }
  for (int step = 0; step < 40; ++step) n.run(10.0);
  // The outlet keeps what reaches it (it loses mass through its source term only), so the
  // nodes next to it are left out.
  for (long j = 1; j <= 2; ++j) {
    for (long k = 1; k <= (j == 2 ? 14 : 20); ++k) {
      EXPECT_GE(n.conc[n.slot(j, k)], -1e-16);
      EXPECT_LE(n.conc[n.slot(j, k)], 3.0 + 1e-12);
    }
  }
  EXPECT_LT(n.conc[n.slot(1, 1)], 3.0);  // the clean inflow dilutes the head
}

struct substep_case {
  const char* what;
  double dt, dx, area, area_old, qp;
  long min_substeps, max_substeps;
  double first, last;
};

TEST(ChannelTransporterTest, CourantLimitSetsTheSubsteps) {
  const substep_case cases[] = {
      {"Courant 2 over 60 s", 60.0, 10.0, 1.0, 1.0, 20.0, 4, 4, 15.0, 15.0},
      {"Courant 1000 floors at 0.1 s", 10.0, 10.0, 1.0, 1.0, 10000.0, 100, 101, 0.1, -1.0},
      {"3 s sub-steps end with the 1 s left", 10.0, 3.0, 1.0, 1.0, 5.0, 4, 4, 3.0, 1.0},
      {"dry start, wet end counts 5", 10.0, 10.0, 1.0, 0.0, 0.0, 10, 10, 1.0, 1.0},
      {"no flow takes one step", 30.0, 10.0, 1.0, 1.0, 0.0, 1, 1, 30.0, 30.0},
      {"a start volume of exactly 1e-6 m3 is dry", 10.0, 1.0, 1.0, 1e-6, 0.0, 10, 10, 1.0, 1.0},
      {"an end volume of exactly 1e-6 m3 stays dry", 10.0, 1.0, 1e-6, 0.0, 0.0, 1, 1, 10.0, 10.0},
  };
  for (const substep_case& c : cases) {
    hand_channel_network n(1, 5);
    n.dx[1] = c.dx;
    for (long k = 1; k <= 5; ++k) {
      n.area_t[k][1] = c.area;
      n.area_old_t[k][1] = c.area;
      n.qp_t[k][1] = c.qp;
    }
    n.area_old_t[3][1] = c.area_old;
    const chan_transport_stats st = n.run(c.dt);
    EXPECT_GE(st.substeps, c.min_substeps) << c.what;
    EXPECT_LE(st.substeps, c.max_substeps) << c.what;
    EXPECT_NEAR(st.first_substep, c.first, 1e-12) << c.what;
    if (c.last > 0.0) {
      EXPECT_NEAR(st.last_substep, c.last, 1e-9) << c.what;
    }
    EXPECT_LE(st.last_substep, c.first + 1e-12) << c.what;
  }
}

TEST(ChannelTransporterTest, SubstepsHalveOncePerTransportLinkAfterAHundredIterations) {
  // Clean water settles in one corrector iteration, so the call counts one per sub-step. A
  // Courant number of 60 over 60 s gives 0.5 s sub-steps; after the 101st each next sub-step is
  // halved once per transport link while it exceeds 0.1 s, and the rest of the step runs at the
  // last length: 101 x 0.5 + 0.25 + 0.125 + 146 x 0.0625 = 60 s with one link,
  // 101 x 0.5 + 0.125 + 150 x 0.0625 with two (a structure between them counts for nothing).
  struct halving_case {
    const char* what;
    long links;
    bool structure;
    long substeps;
  } const cases[] = {
      {"one link", 1, false, 249},
      {"two links", 2, false, 252},
      {"two links around a structure", 3, true, 252},
  };
  for (const halving_case& c : cases) {
    hand_channel_network n(c.links, 5);
    if (c.structure) n.ltype[2] = kLinkStructure;
    n.uniform(1.0, 600.0);
    const chan_transport_stats st = n.run(60.0);
    EXPECT_EQ(st.substeps, c.substeps) << c.what;
    EXPECT_EQ(st.corrector_iterations, c.substeps) << c.what;
    EXPECT_DOUBLE_EQ(st.first_substep, 0.5) << c.what;
    EXPECT_DOUBLE_EQ(st.last_substep, 0.0625) << c.what;
  }
}

TEST(ChannelTransporterTest, OverrunningLastSubstepEndsAtTheRoutedAreas) {
  hand_channel_network n(1, 5);
  n.dx[1] = 3.0;
  n.uniform(1.0, 5.0);
  for (long k = 1; k <= 5; ++k) n.area_t[k][1] = 1.4;
  n.set_conc(1, 2, 1.0);
  n.run(10.0);
  for (long k = 1; k <= 5; ++k) EXPECT_NEAR(n.area_adt[n.slot(1, k)], 1.4, 1e-12) << k;
}

TEST(ChannelTransporterTest, StepBelowRoundOffChangesNothing) {
  hand_channel_network n(1, 5);
  n.uniform(1.0, 3.0);
  n.set_conc(1, 2, 4.0);
  const auto conc = n.conc;
  const auto mass = n.mass;
  const chan_transport_stats st = n.run(1e-17);
  EXPECT_EQ(st.substeps, 0);
  EXPECT_EQ(n.conc, conc);
  EXPECT_EQ(n.mass, mass);
}

TEST(ChannelTransporterTest, ReversedJunctionCarriesTheDownstreamConcentration) {
  hand_channel_network n(2, 3);
  n.uniform(1.0, 0.0);
  n.qp_t[3][1] = -2.0;  // the junction face of link 1
  n.set_conc(2, 1, 5.0);
  n.set_conc(1, 3, 1.0);
  std::vector<double> F(n.F.size(), 0.0), D(n.F.size(), 0.0);
  const chan_transport_network view = n.view();
  compute_fluxes(view, n.flow(), n.disp.data(), n.conc.data(), F.data(), D.data(), nullptr, 0, 10.0,
                 10.0);
  EXPECT_DOUBLE_EQ(F[n.slot(1, 3)], 5.0 * -2.0);
  const double before = n.network_mass();
  n.run(10.0);
  EXPECT_NEAR(n.network_mass(), before, 1e-12);
  EXPECT_GT(n.mass[n.slot(1, 3)], 1.0 * 10.0);
}

TEST(ChannelTransporterTest, JunctionFacesCarryTheirSubstepShareOfTheFaceVolume) {
  // Links 1 -> 2 of two nodes each, a 5 s sub-step of a 10 s step.
  for (double q : {4.0, -4.0}) {
    hand_channel_network n(2, 2);
    n.uniform(1.0, q);
    n.set_conc(1, 1, 6.0);
    n.set_conc(1, 2, 2.0);
    n.set_conc(2, 1, 7.0);
    n.set_conc(2, 2, 3.0);
    std::vector<double> F(n.F.size(), 99.0), D(n.F.size(), 99.0);
    const chan_transport_network view = n.view();
    compute_fluxes(view, n.flow(), n.disp.data(), n.conc.data(), F.data(), D.data(), nullptr, 0,
                   5.0, 10.0);
    EXPECT_DOUBLE_EQ(F[n.slot(1, 1)], (q > 0.0 ? 6.0 : 2.0) * q * 0.5) << q;
    EXPECT_DOUBLE_EQ(F[n.slot(1, 2)], (q > 0.0 ? 2.0 : 7.0) * q * 0.5) << q;
    EXPECT_DOUBLE_EQ(F[n.slot(2, 1)], (q > 0.0 ? 7.0 : 3.0) * q * 0.5) << q;
  }
}

TEST(ChannelTransporterTest, FaceVolumesOfExactlyRoundOffFollowTheirSide) {
  // A structure whose first face passes exactly 1e-16 m3 runs forward: the face above it
  // carries the upstream node's concentration on its own volume.
  {
    hand_channel_network n(3, 2);
    n.ltype[2] = kLinkStructure;
    n.uniform(1.0, 0.0);
    n.set_conc(1, 2, 4.0);
    n.qp_t[1][2] = 1e-16;
    n.qp_t[2][1] = 2.0;
    std::vector<double> F(n.F.size(), 99.0), D(n.F.size(), 99.0);
    const chan_transport_network view = n.view();
    compute_fluxes(view, n.flow(), n.disp.data(), n.conc.data(), F.data(), D.data(), nullptr, 0,
                   10.0, 10.0);
    EXPECT_DOUBLE_EQ(F[n.slot(1, 2)], 8.0);
  }
  // Into a lake, a face volume of exactly +-1e-16 m3 carries nothing.
  for (double q : {1e-16, -1e-16}) {
    hand_channel_network n(3, 2, 1);
    n.ltype[2] = kLinkLake;
    n.lake2link[2] = 1;
    n.uniform(1.0, 0.0);
    n.set_conc(1, 2, 2.0);
    n.lake_conc[1] = 3.0;
    n.qp_t[2][1] = q;
    std::vector<double> F(n.F.size(), 99.0), D(n.F.size(), 99.0);
    const chan_transport_network view = n.view();
    compute_fluxes(view, n.flow(), n.disp.data(), n.conc.data(), F.data(), D.data(),
                   n.lake_conc.data(), 1, 10.0, 10.0);
    EXPECT_EQ(F[n.slot(1, 2)], 0.0) << q;
  }
}

// Link 1 -> structure 2 -> link 3.
hand_channel_network structure_network(double q) {
  hand_channel_network n(3, 2);
  n.ltype[2] = kLinkStructure;
  n.uniform(1.0, q);
  n.set_conc(1, 2, 4.0);
  n.set_conc(3, 1, 1.0);
  return n;
}

TEST(ChannelTransporterTest, StructureMovesTheLastUpstreamConcentrationBelowIt) {
  hand_channel_network n = structure_network(2.0);
  std::vector<double> F(n.F.size(), 0.0), D(n.F.size(), 0.0);
  const chan_transport_network view = n.view();
  compute_fluxes(view, n.flow(), n.disp.data(), n.conc.data(), F.data(), D.data(), nullptr, 0, 10.0,
                 10.0);
  EXPECT_DOUBLE_EQ(F[n.slot(1, 2)], 8.0);
  EXPECT_DOUBLE_EQ(F[n.slot(2, 2)], 8.0);
  const double before = n.network_mass();
  n.run(1.0);
  EXPECT_NEAR(n.network_mass(), before, 1e-12);
  EXPECT_GT(n.mass[n.slot(3, 1)], 10.0);
}

TEST(ChannelTransporterTest, StructureWithoutFlowCarriesNothing) {
  hand_channel_network n = structure_network(0.0);
  std::vector<double> F(n.F.size(), 99.0), D(n.F.size(), 99.0);
  const chan_transport_network view = n.view();
  compute_fluxes(view, n.flow(), n.disp.data(), n.conc.data(), F.data(), D.data(), nullptr, 0, 10.0,
                 10.0);
  for (long k = 1; k <= 2; ++k) {
    EXPECT_EQ(F[n.slot(2, k)], 0.0);
    EXPECT_EQ(D[n.slot(2, k)], 0.0);
  }
  EXPECT_EQ(F[n.slot(1, 2)], 0.0);
  EXPECT_EQ(F[n.slot(3, 2)], 0.0);  // the outlet's downstream face
}

TEST(ChannelTransporterTest, EmptyNodeAndEmptyLakeEndAsTheyShould) {
  hand_channel_network n(3, 2, 1);
  n.ltype[2] = kLinkLake;
  n.lake2link[2] = 1;
  n.uniform(1.0, 0.0);
  n.area_t[1][1] = n.area_old_t[1][1] = 0.0;
  n.mass[n.slot(1, 1)] = 3.0;
  n.conc[n.slot(1, 1)] = 1.0;
  n.lake_mass[1] = 7.0;
  n.run(10.0);
  EXPECT_EQ(n.mass[n.slot(1, 1)], 0.0);
  EXPECT_EQ(n.conc[n.slot(1, 1)], 0.0);
  EXPECT_EQ(n.lake_mass[1], 7.0);
  EXPECT_EQ(n.lake_conc[1], 0.0);
}

TEST(ChannelTransporterTest, NetworkWithLakeAndStructureChangesOnlyBySources) {
  // 1 -> lake 2 -> structure 3 -> 4, and 5 -> 4.
  hand_channel_network n(5, 4, 1);
  n.dslink[4] = 0;
  n.ndep.assign(6, 0);
  n.connect(1, 2);
  n.connect(2, 3);
  n.connect(3, 4);
  n.dslink[5] = 0;
  n.connect(5, 4);
  n.ltype[2] = kLinkLake;
  n.lake2link[2] = 1;
  n.ltype[3] = kLinkStructure;
  n.uniform(1.5, 4.0);
  n.lake_volume[1] = 200.0;
  n.lake_volume_last[1] = 180.0;
  n.lake_mass[1] = 400.0;
  n.lake_conc[1] = 400.0 / 180.0;
  n.lake_source[1] = 0.3;
  for (long j : {1L, 4L, 5L}) {
    for (long k = 1; k <= 4; ++k) {
      n.set_conc(j, k, 1.0 + j + 0.5 * k);
      n.disp[n.slot(j, k)] = 0.2;
      n.source[n.slot(j, k)] = 0.01 * k;
    }
  }
  double sources = 0.3;
  for (long j : {1L, 4L, 5L})
    for (long k = 1; k <= 4; ++k) sources += n.source[n.slot(j, k)];
  const double dt = 30.0;
  double expected = n.network_mass();
  for (int step = 0; step < 5; ++step) {
    n.run(dt);
    expected += sources * dt;
    ASSERT_NEAR(n.network_mass(), expected, 1e-12 * expected) << step;
  }
  EXPECT_GT(n.inflow_dmt, 0.0);
  EXPECT_GT(n.outflow_dmt, 0.0);
  EXPECT_NEAR(n.inflow_mass[1], n.inflow_dmt, 1e-12);
}

TEST(ChannelTransporterTest, StructureInReverseFlowCarriesTheConcentrationBelowIt) {
  // One-node links 1 -> structure 2 -> 3, all flow upstream, over half the step.
  hand_channel_network n(3, 1);
  n.ltype[2] = kLinkStructure;
  n.uniform(1.0, -2.0);
  n.set_conc(1, 1, 1.0);
  n.set_conc(3, 1, 5.0);
  std::vector<double> F(n.F.size(), 99.0), D(n.F.size(), 99.0);
  const chan_transport_network view = n.view();
  compute_fluxes(view, n.flow(), n.disp.data(), n.conc.data(), F.data(), D.data(), nullptr, 0, 5.0,
                 10.0);
  EXPECT_DOUBLE_EQ(F[n.slot(2, 1)], 5.0 * -2.0 * 0.5);
  EXPECT_DOUBLE_EQ(F[n.slot(1, 1)], 5.0 * -2.0 * 0.5);  // the face above the structure
  EXPECT_EQ(D[n.slot(1, 1)], 0.0);
  const double before = n.network_mass();
  n.run(1.0);
  EXPECT_NEAR(n.network_mass(), before, 1e-12);
  // The corrector keeps each mean flux as the previous one, so it settles on the end-of-step
  // concentration: F = -2 c_end with c_end = (50 + F) / 10, F = -25 / 3.
  EXPECT_NEAR(n.mass[n.slot(1, 1)], 10.0 + 25.0 / 3.0, 1e-5);
  EXPECT_NEAR(n.mass[n.slot(3, 1)], 50.0 - 25.0 / 3.0, 1e-5);
}

TEST(ChannelTransporterTest, LakeJunctionsCarryTheirSubstepShareOfTheFaceVolume) {
  // 1 -> lake 2 -> 3, sub-step 5 s of a 10 s step.
  const double q_cases[] = {4.0, -4.0};
  for (double q : q_cases) {
    hand_channel_network n(3, 2, 1);
    n.ltype[2] = kLinkLake;
    n.lake2link[2] = 1;
    n.uniform(1.0, q);
    n.set_conc(1, 2, 2.0);
    n.set_conc(3, 1, 7.0);
    n.lake_conc[1] = 3.0;
    std::vector<double> F(n.F.size(), 99.0), D(n.F.size(), 99.0);
    const chan_transport_network view = n.view();
    compute_fluxes(view, n.flow(), n.disp.data(), n.conc.data(), F.data(), D.data(),
                   n.lake_conc.data(), 1, 5.0, 10.0);
    // Into the lake: upwind, the lake's concentration in reverse flow.
    EXPECT_DOUBLE_EQ(F[n.slot(1, 2)], (q > 0.0 ? 2.0 : 3.0) * q * 0.5) << q;
    // Out of the lake across its last node's face.
    EXPECT_DOUBLE_EQ(F[n.slot(2, 2)], (q > 0.0 ? 3.0 : 7.0) * q * 0.5) << q;
  }
}

TEST(ChannelTransporterTest, DispersionTakesTheSmallerProductOfTheTwoNodes) {
  struct dispersion_case {
    const char* what;
    double a1, a2, e1, e2, expected;
  };
  // c 4 and 1 over the downstream link's 10 m; link 1 has 5 m nodes.
  const dispersion_case cases[] = {
      {"upstream product smaller", 0.5, 0.8, 0.3, 0.2, 3.0 * 0.15 / 10.0},
      {"downstream product smaller", 0.5, 0.4, 0.3, 0.2, 3.0 * 0.08 / 10.0},
      {"dry downstream node", 0.5, 0.0, 0.3, 0.2, 0.0},
      {"dry upstream node", 0.0, 0.4, 0.3, 0.2, 0.0},
  };
  for (const dispersion_case& c : cases) {
    for (long nodes : {1L, 2L}) {
      // Two nodes of one link, or the junction between two one-node links.
      hand_channel_network n(nodes == 1 ? 2 : 1, nodes);
      n.dx[1] = nodes == 1 ? 5.0 : 10.0;
      const long up = n.slot(1, 1);
      const long down = nodes == 1 ? n.slot(2, 1) : n.slot(1, 2);
      n.area_old_t[1][1] = n.area_t[1][1] = c.a1;
      double& a2 = nodes == 1 ? n.area_old_t[1][2] : n.area_old_t[2][1];
      a2 = c.a2;
      n.conc[up] = 4.0;
      n.conc[down] = 1.0;
      n.disp[up] = c.e1;
      n.disp[down] = c.e2;
      std::vector<double> F(n.F.size(), 0.0), D(n.F.size(), 99.0);
      const chan_transport_network view = n.view();
      compute_fluxes(view, n.flow(), n.disp.data(), n.conc.data(), F.data(), D.data(), nullptr, 0,
                     10.0, 10.0);
      EXPECT_NEAR(D[up], c.expected, 1e-15) << c.what << ", " << nodes << " node(s)";
    }
  }
}

TEST(ChannelTransporterTest, HeadwaterLakeGivesTheLinkBelowItsConcentrationAndFollowsItsVolume) {
  // Lake 1 (link 1, 300 g in 100 m3 growing to 200 m3) -> link 2 of one 10 m3 node; 2 m3 leave
  // the lake in one 10 s sub-step at its 3 g/m3.
  hand_channel_network n(2, 1, 1);
  n.ltype[1] = kLinkLake;
  n.lake2link[1] = 1;
  n.uniform(1.0, 2.0);
  n.lake_volume_last[1] = 100.0;
  n.lake_volume[1] = 200.0;
  n.lake_mass[1] = 300.0;
  n.lake_conc[1] = 3.0;
  const chan_transport_stats st = n.run(10.0);
  EXPECT_EQ(st.substeps, 1);
  EXPECT_DOUBLE_EQ(n.mass[n.slot(2, 1)], 6.0);
  EXPECT_DOUBLE_EQ(n.conc[n.slot(2, 1)], 0.6);
  EXPECT_DOUBLE_EQ(n.outflow_mass[1], 6.0);
  EXPECT_DOUBLE_EQ(n.outflow_dmt, 6.0);
  EXPECT_DOUBLE_EQ(n.lake_mass[1], 294.0);
  EXPECT_DOUBLE_EQ(n.lake_conc[1], 294.0 / 200.0);  // over the volume at the sub-step's end
}

TEST(ChannelTransporterTest, LakeBetweenOneNodeLinksPassesOnWhatItsFacesCarry) {
  // 1 -> lake 2 -> 3, one node each (10 m3), 2 m3 through every face in a 10 s step.
  hand_channel_network n(3, 1, 1);
  n.ltype[2] = kLinkLake;
  n.lake2link[2] = 1;
  n.uniform(1.0, 2.0);
  n.lake_volume[1] = n.lake_volume_last[1] = 100.0;
  n.lake_mass[1] = 300.0;
  n.lake_conc[1] = 3.0;
  n.lake_source[1] = 0.2;
  n.set_conc(1, 1, 5.0);
  n.set_conc(3, 1, 1.0);
  const chan_transport_stats st = n.run(10.0);
  EXPECT_EQ(st.substeps, 1);
  // Into the lake at the settled end-of-step concentration: F = 2 (50 - F) / 10.
  const double in = 25.0 / 3.0;
  EXPECT_NEAR(n.mass[n.slot(1, 1)], 50.0 - in, 1e-5);
  EXPECT_NEAR(n.inflow_mass[1], in, 1e-5);
  EXPECT_NEAR(n.inflow_dmt, in, 1e-5);
  // Out of the lake at its concentration of the sub-step's start; the outlet keeps it.
  EXPECT_DOUBLE_EQ(n.outflow_mass[1], 6.0);
  EXPECT_DOUBLE_EQ(n.outflow_dmt, 6.0);
  EXPECT_NEAR(n.mass[n.slot(3, 1)], 16.0, 1e-12);
  EXPECT_NEAR(n.lake_mass[1], 300.0 + in - 6.0 + 0.2 * 10.0, 1e-5);
  EXPECT_NEAR(n.lake_conc[1], n.lake_mass[1] / 100.0, 1e-12);
}

}  // namespace
