#include "soil_erosion.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "parallel_work.h"
#include "soil_erosion_fixture.h"

namespace {

constexpr double kWater = 998.2;
constexpr double kSg = 2.65;
constexpr int kSoil = 1, kSusp = 2, kDep = 3, kOut = 4;

double volume_factor(double dt, double dx) { return dt * dx / (kSg * kWater); }

double splash(erosion_fixture& f, double rain, double h) {
  const splash_band band = splash_coefficients(rain);
  return Drainfall(f.grid(), f.sediment(), f.books(), erosion_cell{1, 0.0, h},
                   splash_terms{rain, 60.0, band.a, band.b});
}

TEST(RainSplash, DryAndWetCellsLiftTheHandComputedVolumes) {
  erosion_fixture dry(1, 1, 1);
  EXPECT_NEAR(splash(dry, 36.0, 0.0), 2.233528e-04, 1e-10);
  EXPECT_NEAR(dry.v(1, 1, kSusp), 2.233528e-04, 1e-10);
  EXPECT_NEAR(dry.v(1, 1, kSoil), -2.233528e-04, 1e-10);
  EXPECT_DOUBLE_EQ(dry.eroded.get()[1][0], dry.v(1, 1, kSusp));

  // At 0.005 m the water cushion (hc 0.002380503) damps the splash by 0.3327392.
  erosion_fixture wet(1, 1, 1);
  EXPECT_NEAR(splash(wet, 36.0, 0.005), 7.431821e-05, 1e-11);
  EXPECT_EQ(splash(wet, 0.0, 0.0), 0.0);
}

TEST(RainSplash, RainClassesChangeAtTheirLowerBounds) {
  const struct {
    double rain, a, b;
  } cases[] = {{0.0, 2.69e-8, 1.6896},   {9.99, 2.69e-8, 1.6896}, {10.0, 3.75e-8, 1.5545},
               {49.99, 3.75e-8, 1.5545}, {50.0, 6.12e-8, 1.4242}, {100.0, 1.175e-7, 1.2821}};
  for (const auto& c : cases) {
    const splash_band band = splash_coefficients(c.rain);
    EXPECT_EQ(band.a, c.a) << c.rain;
    EXPECT_EQ(band.b, c.b) << c.rain;
  }
}

TEST(RainSplash, SmallSplashLiftsLooseMaterialOnlyAndChannelsKeepTheirSoil) {
  erosion_fixture loose(1, 1, 2);
  loose.v(1, 1, kDep) = 6e-4;
  loose.v(1, 2, kDep) = 4e-4;
  const double lifted = splash(loose, 36.0, 0.0);
  EXPECT_NEAR(loose.v(1, 1, kSusp), 0.6 * lifted, 1e-18);
  EXPECT_NEAR(loose.v(1, 2, kSusp), 0.4 * lifted, 1e-18);
  EXPECT_NEAR(loose.v(1, 1, kDep) + loose.v(1, 2, kDep), 1e-3 - lifted, 1e-18);
  EXPECT_EQ(loose.v(1, 1, kSoil), 0.0);

  erosion_fixture channel(1, 1, 1);
  channel.channel[1] = 1;
  EXPECT_EQ(splash(channel, 36.0, 0.0), 0.0);
  EXPECT_EQ(channel.v(1, 1, kSoil), 0.0);
  channel.v(1, 1, kDep) = 1e-6;  // less than the splash: still no parent soil
  EXPECT_EQ(splash(channel, 36.0, 0.0), 0.0);
  EXPECT_EQ(channel.v(1, 1, kSoil), 0.0);
  EXPECT_EQ(channel.v(1, 1, kDep), 1e-6);

  // Loose material short of the splash goes up whole, and the parent soil gives the rest.
  erosion_fixture short_of(1, 1, 1);
  short_of.v(1, 1, kDep) = 1e-4;
  EXPECT_NEAR(splash(short_of, 36.0, 0.0), 2.233528e-04, 1e-10);
  EXPECT_NEAR(short_of.v(1, 1, kSusp), 2.233528e-04, 1e-10);
  EXPECT_NEAR(short_of.v(1, 1, kSoil), -(2.233528e-04 - 1e-4), 1e-10);
  EXPECT_EQ(short_of.v(1, 1, kDep), 0.0);
}

double capacity(erosion_fixture& f, long formula, double S, double h, double q) {
  f.formula = formula;
  return Tc_Calculation(f.grid(), f.sediment(), erosion_cell{1, S, h},
                        capacity_terms{q, 1.0, volume_factor(10.0, 10.0), 1.0});
}

TEST(TransportCapacity, FormulasOneAndTwoMatchHandValues) {
  erosion_fixture f(1, 1, 1);
  f.diameter[1] = 0.5;
  EXPECT_NEAR(capacity(f, 2, 0.01, 0.01, 0.001), 2.341992e-03, 1e-9);
  EXPECT_NEAR(capacity(f, 1, 0.01, 0.01, 0.001), 1.172729e-05, 1e-11);
  // Formula 2 takes the cell's multiplier, and a depth of exactly 1e-16 m still carries.
  f.formula = 2;
  EXPECT_NEAR(Tc_Calculation(f.grid(), f.sediment(), erosion_cell{1, 0.01, 1e-16},
                             capacity_terms{0.001, 2.0, volume_factor(10.0, 10.0), 1.0}),
              2.0 * 2.341992e-03, 2e-9);
  for (long formula = 0; formula <= 7; ++formula) {
    EXPECT_EQ(capacity(f, formula, 0.01, 0.0, 0.001), 0.0) << formula;
    EXPECT_EQ(capacity(f, formula, 0.01, 0.01, 0.0), 0.0) << formula;
  }
  EXPECT_EQ(capacity(f, 7, 0.01, 0.01, 0.001), 0.0);
}

TEST(TransportCapacity, FormulaOneUsesTheSuspendedMaterialFirst) {
  // Fine suspended material carries more than the coarse parent soil.
  erosion_fixture f(1, 1, 2);
  f.diameter[1] = 0.01;
  f.diameter[2] = 1.0;
  f.sed_fract.get()[1][1][1] = 0.0;
  f.sed_fract.get()[1][2][1] = 1.0;
  const double parent = capacity(f, 1, 0.01, 0.01, 0.001);
  f.v(1, 1, kSusp) = 1e-3;
  const double suspended = capacity(f, 1, 0.01, 0.01, 0.001);
  EXPECT_NEAR(suspended / parent, 100.0, 1e-9);
  EXPECT_EQ(f.v(1, 0, kSusp), 1e-3);
  EXPECT_EQ(f.sed_fract.get()[1][1][2], 1.0);
}

TEST(MedianGrainSize, InterpolatesBetweenClassesOrTakesTheLastClass) {
  erosion_fixture two(1, 1, 2);
  two.diameter[1] = 0.01;
  two.diameter[2] = 0.5;
  two.sed_fract.get()[1][1][1] = 0.6;
  two.sed_fract.get()[1][2][1] = 0.4;
  EXPECT_NEAR(Search_D50(1, 2, two.diameter.data(), two.vol_sed.get(), two.sed_fract.get()),
              260.5004, 1e-4);
  erosion_fixture one(1, 1, 1);
  one.diameter[1] = 0.3;
  EXPECT_DOUBLE_EQ(Search_D50(1, 1, one.diameter.data(), one.vol_sed.get(), one.sed_fract.get()),
                   300.0);
}

TEST(TransportCapacity, EachMedianBandHasItsFormulaAndEdgesTakeTheUpperBand) {
  const double S = 0.01, h = 0.01, q = 0.001, V = q / h;
  const double F = volume_factor(10.0, 10.0);
  const double x3 = 100.0 * S * V;
  const double x4 = std::pow(1000.0 * 9.81 * kWater * h * S * V, 1.5);
  const double y = 1e4 * q;
  const double u = 100.0 * std::sqrt(9.81 * h * S);
  const struct {
    long formula;
    double d50;  // micrometres
    double rate;
  } cases[] = {
      {3, 122.0, 0.316227766 * std::pow(x3, 2.59) * std::pow(122.0, -0.39)},
      {4, 122.0, 4.6e-7 * std::pow(x4, 1.75) * std::pow(122.0, -0.56)},
      {5, 190.0, 20.41738 * std::pow(S, 2.81) * std::pow(y, 3.1)},
      {6, 190.0, 0.0092 * std::pow(u - 1.8, 5.06)},
      {5, 33.0, 10.96478 * std::pow(S, 1.94) * std::pow(y, 1.19)},
      {6, 61.0, 0.029 * std::pow(u - 1.45, 3.74)},
      {5, 61.0, 9.332543 * std::pow(S, 1.77) * std::pow(y, 1.79)},
      {5, 122.0, 64.56542 * std::pow(S, 2.96) * std::pow(y, 2.18)},
      {6, 33.0, 0.052 * std::pow(u - 1.4, 2.95)},
      {6, 122.0, 0.024 * std::pow(u - 1.55, 4.14)},
      // Inside each band.
      {3, 90.0, 0.006025596 * std::pow(x3, 1.52) * std::pow(90.0, 0.59)},
      {4, 90.0, 1.977e-6 * std::pow(x4, 1.044) * std::pow(90.0, 0.478)},
      {5, 20.0, 6.16595 * std::pow(S, 1.9) * std::pow(y, 1.1)},
      {5, 45.0, 10.96478 * std::pow(S, 1.94) * std::pow(y, 1.19)},
      {5, 90.0, 9.332543 * std::pow(S, 1.77) * std::pow(y, 1.79)},
      {5, 150.0, 64.56542 * std::pow(S, 2.96) * std::pow(y, 2.18)},
      {6, 20.0, 0.035 * std::pow(u - 1.4, 2.88)},
      {6, 45.0, 0.052 * std::pow(u - 1.4, 2.95)},
      {6, 150.0, 0.024 * std::pow(u - 1.55, 4.14)},
  };
  for (const auto& c : cases) {
    erosion_fixture f(1, 1, 1);
    f.diameter[1] = c.d50 / 1000.0;
    EXPECT_NEAR(capacity(f, c.formula, S, h, q), c.rate / 10.0 * F, 1e-12 * c.rate)
        << c.formula << " at " << c.d50;
  }
}

double detach(erosion_fixture& f, double h, double Tc, double blocked = -1.0) {
  if (blocked >= 0.0) f.block_area[1] = blocked;
  f.flow_block = blocked >= 0.0;
  return Detachment_Calculation(f.grid(), f.sediment(), f.books(), erosion_cell{1, 0.01, h},
                                detachment_terms{2e-5, 1.0, 0.0, Tc});
}

TEST(FlowDetachment, ScalesWithShearAndTheUnusedCapacity) {
  const double tau = 9.81 * kWater * 0.01 * 0.01;
  const double full = 2e-5 * tau * 10.0 * 100.0 / (kWater * kSg);
  erosion_fixture clear(1, 1, 1);
  EXPECT_NEAR(detach(clear, 0.01, 1.0), full, 1e-18);
  EXPECT_NEAR(clear.v(1, 1, kSoil), -full, 1e-18);

  erosion_fixture half(1, 1, 1);
  half.v(1, 1, kSusp) = 0.5;
  EXPECT_NEAR(detach(half, 0.01, 1.0), 0.5 * full, 1e-18);

  // Loose material of a quarter of the detachment goes up whole; the soil gives
  // (1 - 1/4) of its share.
  erosion_fixture some_loose(1, 1, 1);
  some_loose.v(1, 1, kDep) = 0.25 * full;
  EXPECT_NEAR(detach(some_loose, 0.01, 1.0), full, 1e-18);
  EXPECT_NEAR(some_loose.v(1, 1, kSoil), -0.75 * full, 1e-18);
  EXPECT_EQ(some_loose.v(1, 1, kDep), 0.0);

  erosion_fixture quarter(1, 1, 1);  // a quarter of the bed blocked
  EXPECT_NEAR(detach(quarter, 0.01, 1.0, 0.25), 0.75 * full, 1e-18);

  erosion_fixture none(1, 1, 1);
  EXPECT_EQ(detach(none, 0.0, 1.0), 0.0);
  none.v(1, 1, kSusp) = 2.0;  // already above the capacity
  EXPECT_EQ(detach(none, 0.01, 1.0), 0.0);
}

TEST(FlowDetachment, FullyBlockedCellDetachesNothing) {
  erosion_fixture f(1, 1, 1);
  EXPECT_EQ(detach(f, 0.01, 1.0, 1.0), 0.0);
  EXPECT_EQ(f.v(1, 1, kSoil), 0.0);
  EXPECT_EQ(f.v(1, 1, kSusp), 0.0);
  EXPECT_EQ(f.v(1, 1, kDep), 0.0);
}

// --- the whole kernel on small grids ---

// A grid whose soil cannot erode and on which no rain falls: only what a test puts in suspension
// moves.
void inert(erosion_fixture& f) {
  for (int64_t i = 1; i <= f.n; ++i) {
    f.h[i] = 0.01;
    for (int64_t c = 1; c <= f.k; ++c) f.sed_fract.get()[i][c][1] = 0.0;
  }
}

TEST(ErosionFaces, SourceBelowTheCapacityHandsOverAllItHolds) {
  erosion_fixture f(1, 2, 2);
  inert(f);
  f.elev[1] = 0.1;
  f.qx[1] = 0.01;
  f.v(1, 1, kSusp) = 3e-7;
  f.v(1, 2, kSusp) = 1e-7;
  f.run();
  EXPECT_EQ(f.v(1, 1, kSusp), 0.0);
  EXPECT_EQ(f.v(1, 2, kSusp), 0.0);
  EXPECT_DOUBLE_EQ(f.sed_fract.get()[1][1][2], 0.75);
  EXPECT_DOUBLE_EQ(f.v(2, 1, kSusp) + f.v(2, 1, kDep), 3e-7);
  EXPECT_DOUBLE_EQ(f.v(2, 2, kSusp) + f.v(2, 2, kDep), 1e-7);
  EXPECT_DOUBLE_EQ(f.vol_qsx.get()[1][0], 4e-7);
  EXPECT_GT(f.qsx[1], 4e-7);
}

TEST(ErosionFaces, CellsAreSweptInOrderSoEastwardSedimentTravelsFurther) {
  erosion_fixture east(1, 3, 1), west(1, 3, 1);
  for (erosion_fixture* f : {&east, &west}) inert(*f);
  east.elev = {0.0, 0.2, 0.1, 0.0};
  west.elev = {0.0, 0.0, 0.1, 0.2};
  east.qx[1] = east.qx[2] = 0.01;
  west.qx[1] = west.qx[2] = -0.01;
  east.v(1, 1, kSusp) = 1e-7;
  west.v(3, 1, kSusp) = 1e-7;
  east.run();
  west.run();
  EXPECT_DOUBLE_EQ(east.v(3, 1, kSusp) + east.v(3, 1, kDep), 1e-7);
  EXPECT_DOUBLE_EQ(west.v(2, 1, kSusp) + west.v(2, 1, kDep), 1e-7);
  EXPECT_EQ(west.v(1, 1, kSusp) + west.v(1, 1, kDep), 0.0);
}

TEST(ErosionFaces, WestwardFluxKeepsItsPeakRate) {
  erosion_fixture f(1, 2, 1);
  inert(f);
  f.elev[2] = 0.1;
  f.qx[1] = -0.01;
  f.v(2, 1, kSusp) = 2e-7;
  f.run();
  EXPECT_DOUBLE_EQ(f.qsmax.get()[2][1], 2e-8);
  EXPECT_DOUBLE_EQ(f.qsmax.get()[2][0], 2e-8);
  EXPECT_DOUBLE_EQ(f.vol_qsx.get()[1][1], -2e-7);
}

TEST(ErosionSettling, DryCellSettlesEverythingAndFlowKeepsSomeInSuspension) {
  erosion_fixture dry(1, 1, 1);
  dry.v(1, 1, kSusp) = 1e-3;
  dry.run();
  EXPECT_EQ(dry.v(1, 1, kSusp), 0.0);
  EXPECT_EQ(dry.v(1, 1, kDep), 1e-3);
  EXPECT_EQ(dry.deposited.get()[1][0], 1e-3);
  EXPECT_EQ(dry.qsconc.get()[1][0], 0.0);

  // The flow of a routing step with no transport capacity (formula 7): the share that settles
  // over one cell length is 1 - exp(-dx w / (h V)).
  erosion_fixture flowing(1, 2, 1);
  inert(flowing);
  flowing.formula = 7;
  flowing.qx[1] = 0.001;
  flowing.v(1, 1, kSusp) = 1e-3;
  flowing.run();
  const double V = 0.001 / (0.01 * 10.0);
  const double share = 1.0 - std::exp(-10.0 * 1e-4 / (0.01 * V));
  EXPECT_NEAR(flowing.v(1, 1, kDep), share * 1e-3, 1e-15);
  EXPECT_NEAR(flowing.qsconc.get()[1][1], (1.0 - share) * 1e-3, 1e-15);
}

// A cell's outflow counts through whichever face it leaves by: its own east or south face
// (positive qx, qy of the cell) or its west or north face (negative qx, qy of that neighbour).
// The suspended cell drains 0.001 m3/s either way, so the settling share is the one above.
TEST(ErosionSettling, OutflowThroughEveryFaceSetsTheSettlingVelocity) {
  struct drain_case {
    const char* what;
    int64_t rows, cols, source;
    bool y;
    double q;
  } const cases[] = {{"east", 1, 2, 1, false, 0.001},
                     {"south", 2, 1, 1, true, 0.001},
                     {"west", 1, 2, 2, false, -0.001},
                     {"north", 2, 1, 2, true, -0.001}};
  const double V = 0.001 / (0.01 * 10.0);
  const double share = 1.0 - std::exp(-10.0 * 1e-4 / (0.01 * V));
  for (const drain_case& d : cases) {
    erosion_fixture f(d.rows, d.cols, 1);
    inert(f);
    f.formula = 7;  // no capacity: nothing crosses the face, only the settling sees the flow
    (d.y ? f.qy : f.qx)[1] = d.q;
    f.v(d.source, 1, kSusp) = 1e-3;
    f.run();
    EXPECT_NEAR(f.v(d.source, 1, kDep), share * 1e-3, 1e-15) << d.what;
    EXPECT_NEAR(f.v(d.source, 1, kSusp), (1.0 - share) * 1e-3, 1e-15) << d.what;
  }
}

// Cell 2 of a row of two lies in channel lake 1; class 1 is fine, class 2 sand.
erosion_fixture lake_row(bool lake_first) {
  erosion_fixture f(1, 2, 2, 1);
  inert(f);
  f.lakes_present = true;
  f.fine = 1;
  f.sand[2] = 1;
  f.lake_number[lake_first ? 1 : 2] = 1;
  f.elev[1] = lake_first ? 0.0 : 1.0;
  f.elev[2] = lake_first ? 1.0 : 0.0;
  f.surface[1] = 0.5;
  return f;
}

TEST(ErosionLakes, FinesEnterTheLakeAndSandsAlsoLieOnItsCell) {
  erosion_fixture f = lake_row(false);
  f.qx[1] = 0.01;
  f.v(1, 1, kSusp) = 1e-7;
  f.v(1, 2, kSusp) = 2e-7;
  f.run();
  EXPECT_DOUBLE_EQ(f.land_to_lake.get()[1][1], 1e-7);
  EXPECT_DOUBLE_EQ(f.land_to_lake.get()[1][2], 2e-7);
  EXPECT_EQ(f.v(2, 1, kSusp) + f.v(2, 1, kDep), 0.0);
  EXPECT_DOUBLE_EQ(f.v(2, 2, kDep), 2e-7);
}

TEST(ErosionLakes, LakeReleasesItsSuspendedFinesOnlyWhenTheSwitchIsOn) {
  for (const int64_t release : {0, 1}) {
    erosion_fixture f = lake_row(true);
    f.release = release;
    f.qx[1] = 0.5;
    f.lake_conc.get()[1][1] = -0.002;  // the magnitude counts
    f.v(2, 1, kSusp) = 1e-4;           // what the land cell already carries stays
    f.run();
    const double expected = release == 0 ? 0.0 : 0.002 * 0.5 * 10.0;
    EXPECT_DOUBLE_EQ(f.v(2, 1, kSusp) + f.v(2, 1, kDep), 1e-4 + expected) << release;
    EXPECT_DOUBLE_EQ(f.lake_to_land.get()[1][1], expected);
    EXPECT_DOUBLE_EQ(f.land_to_lake.get()[1][1], -expected);
    EXPECT_DOUBLE_EQ(f.qsmax.get()[1][1], expected / 10.0);
  }
}

// One outlet cell without neighbours holding two suspended classes.
erosion_fixture lone_outlet() {
  erosion_fixture f(1, 1, 2);
  inert(f);
  f.outlet = 1;
  f.outlet_q = 10.0;
  f.qy[1] = 0.5;  // ignored: the east face is the outlet's
  f.v(1, 1, kSusp) = 1e-3;
  f.v(1, 2, kSusp) = 2e-3;
  return f;
}

TEST(ErosionOutlet, ExportsAllClassesThroughTheEastFace) {
  erosion_fixture f = lone_outlet();
  f.run();
  EXPECT_DOUBLE_EQ(f.outlet_export, 3e-3);
  EXPECT_EQ(f.v(1, 1, kOut), 1e-3);
  EXPECT_EQ(f.v(1, 2, kOut), 2e-3);
  EXPECT_DOUBLE_EQ(f.v(1, 0, kOut), 3e-3);
  EXPECT_DOUBLE_EQ(f.outlet_books[0], 3e-3);
  EXPECT_EQ(f.v(0, 1, kSusp) + f.v(0, 2, kSusp), 0.0);
  EXPECT_GT(f.qsx[1], 0.0);
  EXPECT_EQ(f.qsy[1], 0.0);
  EXPECT_EQ(f.vol_qsy.get()[1][0], 0.0);
  f.run();  // nothing left to leave
  EXPECT_EQ(f.outlet_export, 0.0);
}

TEST(ErosionOutlet, ChannelRoutingExportsNothing) {
  erosion_fixture f = lone_outlet();
  f.channel_routing = true;
  f.run();
  EXPECT_EQ(f.outlet_export, 0.0);
  EXPECT_EQ(f.v(1, 0, kOut), 0.0);
  EXPECT_EQ(f.v(1, 1, kSusp) + f.v(1, 1, kDep), 1e-3);
}

TEST(ErosionOutlet, OutletWithAnEastNeighbourExportsSouthward) {
  erosion_fixture f(1, 2, 1);
  inert(f);
  f.outlet = 1;
  f.outlet_q = 10.0;
  f.v(1, 1, kSusp) = 1e-3;
  f.run();
  EXPECT_DOUBLE_EQ(f.outlet_export, 1e-3);
  EXPECT_DOUBLE_EQ(f.vol_qsy.get()[1][0], 1e-3);
  EXPECT_GT(f.qsy[1], 0.0);
}

TEST(ErosionBalance, ClosedGridKeepsEveryClassToRoundOff) {
  erosion_fixture f(3, 3, 2);
  f.diameter[2] = 0.3;
  f.fall[2] = 0.03;
  f.sed_fract.get()[1][1][1] = 0.8;
  f.sed_fract.get()[1][2][1] = 0.2;
  for (int64_t i = 1; i <= f.n; ++i) {
    f.h[i] = 0.002 * static_cast<double>(i);
    f.elev[i] = 0.05 * static_cast<double>((i * 7) % 5);
    f.rain[i] = 20.0 + 10.0 * static_cast<double>(i % 3);
    if (f.east[i] != 0) f.qx[i] = (i % 2 == 0 ? 1.0 : -1.0) * 0.001 * static_cast<double>(i);
    if (f.south[i] != 0) f.qy[i] = (i % 3 == 0 ? -1.0 : 1.0) * 0.0015 * static_cast<double>(i);
  }
  f.channel[5] = 1;
  for (const long formula : {1, 2, 3, 4, 5, 6}) {
    f.formula = formula;
    for (int step = 0; step < 100 / 6 + 1; ++step) f.run();
  }
  for (int64_t c = 1; c <= f.k; ++c) {
    const double soil = -f.sum_slot(c, kSoil);
    const double held = f.sum_slot(c, kSusp) + f.sum_slot(c, kDep) + f.sum_slot(c, kOut);
    EXPECT_GT(soil, 0.0);
    EXPECT_NEAR(held, soil, 1e-12 * soil) << "class " << c;
    EXPECT_EQ(f.v(0, c, kSusp), 0.0);
  }
}

TEST(ErosionChecks, NotANumberIsReportedPerClassAndCellAndTheRunGoesOn) {
  erosion_fixture f(1, 2, 2);
  f.v(2, 2, kSusp) = std::nan("");
  f.v(1, 1, kSoil) = std::nan("");
  testing::internal::CaptureStdout();
  f.run();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "PT 3 eroded soil particle  1=Nan at grid 1\n"
            "PT 3 suspended soil particle  2=Nan at grid 2\n"
            "PT 3 deposited soil particle  2=Nan at grid 2\n");
}

// Splash, settling and the face pass run on the team, the face pass with each cell after the
// cells of the rows above that reach into its faces. Flow in both directions across the faces,
// on the whole plane and on one cut by a north-south wall (rows in two pieces): every volume,
// flux and book matches one thread's to the last bit, and the soil lifted is all still on
// the grid or exported.
TEST(ErosionThreads, EveryPassOnThePoolMatchesOneThreadBitForBit) {
  constexpr int64_t kSide = 130;
  static_assert(kSide * kSide >= kParallelWork, "the plane must be large enough for the team");
  auto volumes = [](int threads, bool wall) {
    omp_set_num_threads(threads);
    erosion_fixture f(kSide, kSide, 2);
    f.fall[2] = 0.02;
    for (int64_t i = 1; i <= f.n; ++i) {
      f.h[i] = 0.001 * static_cast<double>(i % 7);
      f.elev[i] = 0.01 * static_cast<double>((i * 13) % 11);
      f.rain[i] = 5.0 * static_cast<double>(i % 30);
      if (f.east[i] != 0) f.qx[i] = 1e-3 * static_cast<double>(i % 5 - 2);
      if (f.south[i] != 0) f.qy[i] = 1e-3 * static_cast<double>(i % 3 - 1);
      if (wall && i % kSide == 30) {
        f.west[f.east[i]] = 0;
        f.east[i] = 0;
        f.qx[i] = 0.0;
      }
    }
    f.outlet = f.n;
    f.outlet_q = 0.01;
    f.h[f.n] = 0.005;
    for (int step = 0; step < 3; ++step) f.run();
    std::vector<double> all;
    for (int64_t i = 0; i <= f.n; ++i) {
      for (int64_t c = 1; c <= 2; ++c) {
        for (int slot = 1; slot <= 4; ++slot) all.push_back(f.v(i, c, slot));
        for (table* t : {&f.qsmax, &f.qsconc, &f.deposited, &f.eroded, &f.vol_qsx, &f.vol_qsy}) {
          all.push_back(t->get()[i][c]);
        }
      }
      all.push_back(f.qsx[i]);
      all.push_back(f.qsy[i]);
    }
    all.push_back(f.outlet_export);
    for (int64_t c = 1; c <= 2; ++c) {
      const double soil = -f.sum_slot(c, kSoil);
      const double held = f.sum_slot(c, kSusp) + f.sum_slot(c, kDep) + f.sum_slot(c, kOut);
      EXPECT_GT(soil, 0.0);
      EXPECT_NEAR(held, soil, 1e-12 * soil) << "class " << c;
    }
    return all;
  };
  const int before = omp_get_max_threads();
  for (const bool wall : {false, true}) {
    const std::vector<double> one = volumes(1, wall);
    const std::vector<double> four = volumes(4, wall);
    ASSERT_EQ(one.size(), four.size());
    EXPECT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(double)), 0)
        << (wall ? "with" : "without") << " the wall";
    EXPECT_GT(one.back(), 0.0);
  }
  omp_set_num_threads(before);
}

}  // namespace

namespace {

double formula_2(double S, double q) {
  return 1.7e8 * std::pow(S, 1.6667) * std::pow(q, 2.035) * volume_factor(10.0, 10.0);
}

// A land cell next to a lake slopes to the lake's surface (either side of the face); a land
// cell whose east neighbour lies in the lake ends its first pass there, so rain on it lifts no
// soil.
TEST(ErosionLakes, LandNextToALakeSlopesToTheLakeSurfaceAndNeitherSplashesNorDetaches) {
  for (const bool lake_first : {false, true}) {
    erosion_fixture f = lake_row(lake_first);
    const long land = lake_first ? 2 : 1;
    f.qx[1] = lake_first ? -0.01 : 0.01;
    // Only the cell whose east neighbour lies in the lake ends its first pass early.
    if (!lake_first) {
      f.rain[land] = 36.0;
      f.sed_fract.get()[land][1][1] = 1.0;
    }
    f.v(land, 1, kSusp) = 1.0;
    f.run();
    // Land surface 1.01 m, lake surface 0.5 m, cells of 10 m.
    const double T = formula_2((1.01 - 0.5) / 10.0, 0.01 / 10.0);
    EXPECT_NEAR(f.qsx[land], T, 1e-9 * T) << lake_first;
    EXPECT_NEAR(f.land_to_lake.get()[1][1], T, 1e-9 * T) << lake_first;
    EXPECT_EQ(f.eroded.get()[land][0], 0.0) << lake_first;
    EXPECT_EQ(f.v(land, 1, kSoil), 0.0) << lake_first;
  }
}

// The face capacity takes the discharge over the open part of the receiving face (face 4, west,
// for eastward flow; face 2, east, for westward flow), and formulas 3 to 6 scale with that open
// part; a closed face carries nothing.
TEST(ErosionFaces, BlockedReceivingFaceConcentratesTheFlowAndNarrowsTheCapacity) {
  const double F = volume_factor(10.0, 10.0);
  const double S = 0.01;
  const struct {
    const char* what;
    long formula;
    double qx;
    long cell, face;
    double blocked, T;
  } cases[] = {
      {"east, its west face", 2, 0.01, 2, 4, 0.5, formula_2(S, 0.002)},
      {"east, another face", 2, 0.01, 2, 2, 0.5, formula_2(S, 0.001)},
      {"west, its east face", 2, -0.01, 1, 2, 0.5, formula_2(S, 0.002)},
      {"formula 5 takes the open part", 5, 0.01, 2, 4, 0.5,
       6.16595 * std::pow(S, 1.9) * std::pow(20.0, 1.1) / 10.0 * F * 0.5},
      {"closed face", 2, 0.01, 2, 4, 1.0, 0.0},
  };
  for (const auto& c : cases) {
    erosion_fixture f(1, 2, 1);
    inert(f);
    f.formula = c.formula;
    f.flow_block = true;
    const long source = c.qx > 0.0 ? 1 : 2;
    f.elev[source] = 0.1;
    f.qx[1] = c.qx;
    f.block_frac.get()[c.cell][c.face] = c.blocked;
    f.v(source, 1, kSusp) = 1.0;
    f.run();
    EXPECT_NEAR(f.qsx[source], c.T, 1e-9 * c.T) << c.what;
    EXPECT_NEAR(1.0 - f.v(source, 1, kSusp) - f.v(source, 1, kDep), c.T, 1e-9 * c.T + 1e-18)
        << c.what;
  }
}

// The first pass divides the cell's unit discharge by its open area, so the capacity that the
// flow detachment fills is the concentrated flow's; detachment works on the open area.
TEST(FlowDetachment, BlockedAreaConcentratesTheCellFlowAndShrinksTheBed) {
  erosion_fixture f(1, 2, 1);
  f.h[1] = f.h[2] = 0.01;
  f.elev[1] = 0.1;
  f.qx[1] = 0.01;
  f.flow_block = true;
  f.block_area[1] = 0.75;
  f.v(1, 1, kSusp) = 0.01;
  f.sed_fract.get()[1][1][1] = 1.0;
  const double Tc = formula_2(0.01, 0.001 / 0.25);
  const double tau = 9.81 * kWater * 0.01 * 0.01;
  const double detached = (1.0 - 0.01 / Tc) * 2e-5 * tau * 10.0 * 25.0 / (kWater * kSg);
  f.run();
  EXPECT_NEAR(f.v(1, 1, kSoil), -detached, 1e-9 * detached);
  EXPECT_NEAR(f.eroded.get()[1][0], detached, 1e-9 * detached);
}

// Settling over a blocked cell sees the flow over its open part; a closed cell keeps the plain
// velocity.
TEST(ErosionSettling, BlockedAreaSpeedsTheSettlingFlowUnlessTheCellIsClosed) {
  for (const double blocked : {0.5, 1.0}) {
    erosion_fixture f(1, 2, 1);
    inert(f);
    f.formula = 7;
    f.flow_block = true;
    f.block_area[1] = blocked;
    f.qx[1] = 0.001;
    f.v(1, 1, kSusp) = 1e-3;
    f.run();
    const double V = 0.001 / (0.01 * 10.0) / (blocked < 1.0 ? 1.0 - blocked : 1.0);
    const double share = 1.0 - std::exp(-10.0 * 1e-4 / (0.01 * V));
    EXPECT_NEAR(f.v(1, 1, kDep), share * 1e-3, 1e-15) << blocked;
  }
}

TEST(RainSplash, ChannelCellWhoseLooseMaterialEqualsTheSplashKeepsIt) {
  erosion_fixture probe(1, 1, 1);
  const double D = splash(probe, 36.0, 0.0);
  erosion_fixture channel(1, 1, 1);
  channel.channel[1] = 1;
  channel.v(1, 1, kDep) = D;
  EXPECT_EQ(splash(channel, 36.0, 0.0), 0.0);
  EXPECT_EQ(channel.v(1, 1, kDep), D);
  EXPECT_EQ(channel.v(1, 1, kSusp), 0.0);
}

TEST(ErosionChecks, NotANumberInTheLastClassIsReported) {
  erosion_fixture f(1, 1, 3);
  f.v(1, 3, kDep) = std::nan("");
  testing::internal::CaptureStdout();
  f.run();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "PT 3 deposited soil particle  3=Nan at grid 1\n");
}

}  // namespace
