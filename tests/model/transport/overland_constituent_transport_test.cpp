// The overland source application and transporter, the prorating rules and the nutrient index
// mapping, on small hand-built grids.

#include "overland_constituent_transport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "constituent_booking.h"
#include "nutrient_index_mapping.h"

namespace {

TEST(NutrientIndexMappingTest, MapsSpeciesAndPoolsBothWaysAndLeavesOthersAlone) {
  struct row {
    long first, idx;
    bool to_soil;
    long expected;
  } const rows[] = {
      {5, 6, true, 8},  {5, 8, false, 6}, {5, 7, true, 7},   {5, 7, false, 7},
      {5, 5, true, -1}, {5, 4, true, 4},  {5, 18, true, 18}, {5, 18, false, 18},
      {0, 1, true, 1},  {0, 6, true, 6},  {-1, 2, false, 2},  // no nutrient constituent
  };
  for (const row& r : rows) {
    EXPECT_EQ(ntr_GetIndexForOtherArray(r.first, r.idx, r.to_soil, true), r.expected)
        << r.first << " " << r.idx << " " << r.to_soil;
  }
  EXPECT_EQ(ntr_GetIndexForOtherArray(5, 6, true, false), 6);
  std::vector<double> values(20, 7.0);
  EXPECT_EQ(ntr_GetValFromOtherArray(values.data(), 5, 11, true, true), 0.0);  // algae
  EXPECT_EQ(ntr_GetValFromOtherArray(values.data(), 5, 6, true, true), 7.0);
}

// Every position 0..12 in both directions, and the first positions past the tables.
TEST(NutrientIndexMappingTest, EveryPositionMapsToItsCounterpartFromFirstToLast) {
  const long first = 5;
  // Species -> pool and pool -> species, position by position; -1 has no counterpart.
  const long to_soil[13] = {-1, 3, 2, 4, 10, 8, -1, -1, -1, -1, -1, -1, -1};
  const long to_ov[13] = {-1, -1, 2, 1, 3, -1, -1, -1, 5, -1, 4, -1, -1};
  for (long k = 0; k <= 12; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ntr_GetIndexForOtherArray(first, first + k, true, true),
              to_soil[k] == -1 ? -1 : first + to_soil[k]);
    EXPECT_EQ(ntr_GetIndexForOtherArray(first, first + k, false, true),
              to_ov[k] == -1 ? -1 : first + to_ov[k]);
  }
  for (const bool direction : {true, false}) {
    EXPECT_EQ(ntr_GetIndexForOtherArray(first, first + 13, direction, true), first + 13);
    EXPECT_EQ(ntr_GetIndexForOtherArray(first, first - 1, direction, true), first - 1);
    EXPECT_EQ(ntr_GetIndexForOtherArray(1, 1, direction, true), -1) << "nitrite, pool 0";
  }
  EXPECT_EQ(ntr_GetIndexForOtherArray(1, 11, false, true), 5) << "pool 10 with first 1";
  std::vector<double> values(20, 0.0);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = 100.0 + static_cast<double>(i);
  EXPECT_EQ(ntr_GetValFromOtherArray(values.data(), first, first + 4, true, true), 115.0);
  EXPECT_EQ(ntr_GetValFromOtherArray(values.data(), first, first + 8, false, true), 110.0);
}

TEST(TimeCheckTest, AppliesAShareOnlyWhenTheStepFallsShortOfTheInterval) {
  EXPECT_DOUBLE_EQ(time_check(60, 60.4, 3.0), 3.0);
  EXPECT_DOUBLE_EQ(time_check(60, 61, 3.0), 3.0 * 60 / 61);
  EXPECT_DOUBLE_EQ(time_check(60, 0, 3.0), 3.0);
  EXPECT_DOUBLE_EQ(time_check(60, 30, 3.0), 3.0);
}

TEST(LakeCellTest, DistinguishesLakeCellsFromCellsWithALakeNumber) {
  const long number[] = {0, 1, 1, 0, 0};
  const long state[] = {0, 0, 1, -1, 0};
  const bool lake_cell[] = {false, true, false, true, false};
  const bool numbered[] = {false, true, true, false, false};
  for (long i = 1; i <= 4; ++i) {
    EXPECT_EQ(is_lake_cell(1, number, state, i), lake_cell[i]) << i;
    EXPECT_EQ(has_lake_number(1, number, i), numbered[i]) << i;
    EXPECT_FALSE(is_lake_cell(0, number, state, i));
  }
}

TEST(BookStepAmountTest, AddsKilogramsToEveryTotalGivenAndClears) {
  double amount = 1000.0, run = 1.0, event = 0.0;
  book_step_amount(amount, &run, &event, nullptr);
  EXPECT_DOUBLE_EQ(run, 2.0);
  EXPECT_DOUBLE_EQ(event, 1.0);
  EXPECT_EQ(amount, 0.0);
}

// A strip of cells (one by default) and one constituent with every accumulator of the source
// application; cell 1 holds 10 g.
struct source_cell {
  static constexpr long k = 1, i = 1;
  long cells;
  std::vector<double> precip, infil, uptake, decay, qlat, exfil, sed, dlv, mass;
  std::vector<long> lake_number;
  double* precip_rows[2] = {nullptr, nullptr};
  double* infil_rows[2] = {nullptr, nullptr};
  double* uptake_rows[2] = {nullptr, nullptr};
  double* decay_rows[2] = {nullptr, nullptr};
  double* qlat_rows[2] = {nullptr, nullptr};
  double* exfil_rows[2] = {nullptr, nullptr};
  double* sed_rows[2] = {nullptr, nullptr};
  double* dlv_rows[2] = {nullptr, nullptr};
  double out_dmt[2] = {}, decay_dmt[2] = {}, infil_dmt[2] = {}, qlat_dmt[2] = {},
         uptake_dmt[2] = {}, precip_dmt[2] = {}, exfil_dmt[2] = {}, sed_dmt[2] = {}, dlv_in[2] = {},
         dlv_out[2] = {}, exit_mass[2] = {};
  ov_source_state st;
  ov_source_options o;

  explicit source_cell(long n = 1) : cells(n), lake_number(static_cast<size_t>(n) + 1, 0) {
    const size_t size = static_cast<size_t>(n) + 1;
    std::vector<double>* rows[] = {&precip, &infil, &uptake, &decay, &qlat, &exfil, &sed, &dlv};
    double** tables[] = {precip_rows, infil_rows, uptake_rows, decay_rows,
                         qlat_rows,   exfil_rows, sed_rows,    dlv_rows};
    for (size_t r = 0; r < std::size(rows); ++r) {
      rows[r]->assign(size, 0.0);
      tables[r][1] = rows[r]->data();
    }
    mass.assign(size, 0.0);
    mass[1] = 10.0;
    o.k = k;
    o.dt = 10.0;
    o.clock = 100.0;
    o.contaminant = 1;
    st.ov_out_dmt = out_dmt;
    st.ov_decay_dmt = decay_dmt;
    st.ov_infil_dmt = infil_dmt;
    st.ov_qlat_dmt = qlat_dmt;
    st.ov_uptake_dmt = uptake_dmt;
    st.ov_precip_dmt = precip_dmt;
    o.rain_interval = o.infil_interval = o.uptake_interval = o.decay_interval = 10.0;
    o.outlet_interval = o.chan_lat_interval = 10.0;
    st.ov_precip_source = precip_rows;
    st.ov_infil_source = infil_rows;
    st.ov_uptake_source = uptake_rows;
    st.ov_decay_source = decay_rows;
    st.ov_exit_mass = exit_mass;
    o.outlet_cell = 1;
    o.contaminant_table = 1;
    st.ov_qlat_source = qlat_rows;
    st.ov_lake_number = lake_number.data();
    st.ov_dlv_source = dlv_rows;
    st.ov_dlv_dmt_in = dlv_in;
    st.ov_dlv_dmt_out = dlv_out;
    st.ov_exfil_source = exfil_rows;
    st.ov_exfil_dmt = exfil_dmt;
    st.ov_sed_contam_source = sed_rows;
    st.ov_sed_contam_dmt = sed_dmt;
    st.mass_ov_cell = mass.data();
  }
};

TEST(OvSourceDmdtTest, AppliesEachTermOverItsIntervalAndBooksIt) {
  source_cell c;
  c.decay[1] = 6.0;
  c.o.decay_interval = 60.0;  // gathered over 60 s, one sixth belongs to a 10 s step
  c.uptake[1] = 2.0;
  c.exit_mass[1] = 1.0;
  EXPECT_DOUBLE_EQ(ov_source_dmdt(c.st, c.o, c.i), (2.0 - 1.0 - 1.0) / 10.0);
  EXPECT_DOUBLE_EQ(c.decay[1], 5.0);
  EXPECT_DOUBLE_EQ(c.decay_dmt[1], 1.0);
  EXPECT_DOUBLE_EQ(c.uptake_dmt[1], 2.0);
  EXPECT_DOUBLE_EQ(c.out_dmt[1], 1.0);
  EXPECT_EQ(c.uptake[1], 0.0);
  EXPECT_EQ(c.exit_mass[1], 0.0);
}

TEST(OvSourceDmdtTest, LimitsRemovingTermsToTheCellMass) {
  source_cell c;
  c.decay[1] = 25.0;       // more than the 10 g present
  c.infil[1] = 3.0;        // nothing left for it
  c.exit_mass[1] = 1e-17;  // too small to apply
  EXPECT_DOUBLE_EQ(ov_source_dmdt(c.st, c.o, c.i), -10.0 / 10.0);
  EXPECT_DOUBLE_EQ(c.decay_dmt[1], 10.0);
  EXPECT_EQ(c.decay[1], 0.0);
  EXPECT_EQ(c.infil_dmt[1], 0.0);
  EXPECT_EQ(c.infil[1], 0.0);
  EXPECT_EQ(c.exit_mass[1], 1e-17);
  EXPECT_EQ(c.out_dmt[1], 0.0);
}

TEST(OvSourceDmdtTest, BooksRainWithoutAddingItAndLeavesLakeCellsAlone) {
  source_cell c;
  c.precip[1] = 4.0;
  EXPECT_EQ(ov_source_dmdt(c.st, c.o, c.i), 0.0);
  EXPECT_DOUBLE_EQ(c.precip_dmt[1], 4.0);
  EXPECT_EQ(c.precip[1], 0.0);

  source_cell lake;
  lake.o.lakes_present = 1;
  lake.lake_number[1] = 2;
  lake.precip[1] = lake.decay[1] = lake.infil[1] = 4.0;
  EXPECT_EQ(ov_source_dmdt(lake.st, lake.o, lake.i), 0.0);
  EXPECT_EQ(lake.precip[1], 4.0);
  EXPECT_EQ(lake.decay[1], 4.0);
  EXPECT_EQ(lake.infil[1], 4.0);
  EXPECT_EQ(lake.precip_dmt[1], 0.0);
}

TEST(OvSourceDmdtTest, HandsAppliedInfiltrationToTheSoilRowOfItsCounterpart) {
  source_cell c;
  c.infil[1] = 2.0;
  double soil_row[2] = {}, unpooled[2] = {};
  double* soil[2] = {nullptr, soil_row};
  c.o.soil_transport = 1;
  c.st.soil_infil_mass = soil;
  c.o.soil_infil_rows = 1;
  c.o.soil_infil_row = 1;
  c.st.ov_infil_unpooled_mass = unpooled;
  ov_source_dmdt(c.st, c.o, c.i);
  EXPECT_DOUBLE_EQ(soil_row[1], 2.0);
  c.infil[1] = 3.0;
  c.o.soil_infil_row = -1;  // a species without a soil pool
  ov_source_dmdt(c.st, c.o, c.i);
  EXPECT_DOUBLE_EQ(soil_row[1], 2.0);
  EXPECT_DOUBLE_EQ(unpooled[1], 3.0);
  EXPECT_DOUBLE_EQ(c.infil_dmt[1], 5.0);
}

// The soil side of uptake and infiltration is booked only when soil transport runs.
TEST(OvSourceDmdtTest, SoilBookingsFollowTheSoilTransportOption) {
  for (const long soil : {0L, 1L}) {
    source_cell c;
    c.uptake[1] = 2.0;
    c.infil[1] = 3.0;
    double soil_infil_row[2] = {}, soil_uptake_row[2] = {};
    double* soil_infil[2] = {nullptr, soil_infil_row};
    double* soil_uptake[2] = {nullptr, soil_uptake_row};
    c.o.soil_transport = soil;
    c.st.soil_infil_mass = soil_infil;
    c.st.soil_uptake_mass = soil_uptake;
    c.o.soil_infil_rows = 1;
    c.o.soil_infil_row = 1;
    // (2 gained - 3 infiltrated) / 10 s
    EXPECT_DOUBLE_EQ(ov_source_dmdt(c.st, c.o, c.i), -0.1) << soil;
    EXPECT_EQ(soil_uptake_row[1], soil != 0 ? 2.0 : 0.0) << soil;
    EXPECT_EQ(soil_infil_row[1], soil != 0 ? 3.0 : 0.0) << soil;
    EXPECT_EQ(c.infil_dmt[1], 3.0) << soil;
  }
}

// Every value the source application may change, and its rate.
std::vector<double> applied_state(source_cell& c) {
  return {c.precip[1],    c.infil[1],    c.uptake[1],     c.decay[1],      c.qlat[1],
          c.exfil[1],     c.sed[1],      c.dlv[1],        c.out_dmt[1],    c.decay_dmt[1],
          c.infil_dmt[1], c.qlat_dmt[1], c.uptake_dmt[1], c.precip_dmt[1], c.exfil_dmt[1],
          c.sed_dmt[1],   c.dlv_in[1],   c.dlv_out[1],    c.exit_mass[1]};
}

TEST(OvSourcePendingTest, IsFalseExactlyWhenTheApplicationWouldChangeNothing) {
  struct pending_case {
    const char* what;
    void (*setup)(source_cell&);
    bool pending;
  } const cases[] = {
      {"nothing gathered", [](source_cell&) {}, false},
      {"rain", [](source_cell& c) { c.precip[1] = 1e-17; }, true},  // rain is never guarded
      {"infiltration", [](source_cell& c) { c.infil[1] = 1e-9; }, true},
      {"infiltration of 1e-16", [](source_cell& c) { c.infil[1] = 1e-16; }, false},
      {"uptake", [](source_cell& c) { c.uptake[1] = 1e-9; }, true},
      {"decay", [](source_cell& c) { c.decay[1] = -1e-9; }, true},
      {"outlet", [](source_cell& c) { c.exit_mass[1] = 1e-9; }, true},
      {"outlet of another cell",
       [](source_cell& c) {
         c.exit_mass[1] = 1e-9;
         c.o.outlet_cell = 2;
       },
       false},
      {"channel exchange",
       [](source_cell& c) {
         c.qlat[1] = 1e-9;
         c.o.channel_routing = 1;
       },
       true},
      {"exfiltration",
       [](source_cell& c) {
         static const long yes[2] = {0, 1};
         c.exfil[1] = 1e-9;
         c.o.water_table = 1;
         c.st.exfiltrating = yes;
       },
       true},
      {"sediment exchange",
       [](source_cell& c) {
         c.sed[1] = 1e-9;
         c.o.sediment_contam = 1;
       },
       true},
      {"nutrient kinetics",
       [](source_cell& c) {
         c.dlv[1] = -1e-9;
         c.o.nutrients = c.o.aquatic_nutrient = 1;
       },
       true},
      {"soil nutrient gain",
       [](source_cell& c) {
         c.uptake[1] = 1e-9;
         c.o.contaminant = 0;
         c.o.soil_and_nutrients = c.o.aquatic_nutrient = 1;
       },
       true},
      {"soil nutrient loss",
       [](source_cell& c) {
         c.decay[1] = 1e-9;
         c.o.contaminant = 0;
         c.o.soil_and_nutrients = c.o.aquatic_nutrient = 1;
       },
       true},
      {"uptake of a nutrient without the soil nutrients",
       [](source_cell& c) {
         c.uptake[1] = 1e-9;
         c.o.contaminant = 0;
         c.o.aquatic_nutrient = 1;
       },
       false},
      {"a lake cell",
       [](source_cell& c) {
         c.precip[1] = c.decay[1] = 1.0;
         c.o.lakes_present = 1;
         c.lake_number[1] = 1;
       },
       false},
      {"a lake number without lakes",
       [](source_cell& c) {
         c.precip[1] = 1.0;
         c.lake_number[1] = 1;
       },
       true},
  };
  for (const pending_case& p : cases) {
    source_cell c;
    p.setup(c);
    const std::vector<double> before = applied_state(c);
    EXPECT_EQ(ov_sources_pending(c.st, c.o, 1, 1), p.pending) << p.what;
    EXPECT_EQ(applied_state(c), before) << p.what << ": the probe changed something";
    const double rate = ov_source_dmdt(c.st, c.o, c.i);
    EXPECT_EQ(rate != 0.0 || applied_state(c) != before, p.pending) << p.what;
  }
}

// The probe answers for a range of cells: a term anywhere in it counts, past the first few
// hundred cells too, and nothing outside it or in a lake cell does.
TEST(OvSourcePendingTest, FindsATermAnywhereInTheRangeAndNowhereElse) {
  constexpr long kCells = 600;
  struct range_case {
    const char* what;
    void (*setup)(source_cell&);
    long first, last;
    bool pending;
  } const cases[] = {
      {"infiltration at 550 in the whole strip", [](source_cell& c) { c.infil[550] = 1e-9; }, 1,
       kCells, true},
      {"infiltration at 550 from 550", [](source_cell& c) { c.infil[550] = 1e-9; }, 550, 550,
       true},
      {"infiltration at 550 before it", [](source_cell& c) { c.infil[550] = 1e-9; }, 1, 549,
       false},
      {"infiltration at 550 after it", [](source_cell& c) { c.infil[550] = 1e-9; }, 551, kCells,
       false},
      {"rain at the last cell", [](source_cell& c) { c.precip[kCells] = -1e-20; }, 300, kCells,
       true},
      {"decay at 260 under a lake",
       [](source_cell& c) {
         c.decay[260] = 1.0;
         c.o.lakes_present = 1;
         c.lake_number[260] = 2;
       },
       1, kCells, false},
      {"decay at 260 under a lake, rain at 261 beside it",
       [](source_cell& c) {
         c.decay[260] = 1.0;
         c.precip[261] = 1.0;
         c.o.lakes_present = 1;
         c.lake_number[260] = 2;
       },
       1, kCells, true},
      {"exfiltration where the cell does not exfiltrate",
       [](source_cell& c) {
         static std::vector<long> yes(kCells + 1, 0);
         c.exfil[300] = 1.0;
         c.o.water_table = 1;
         c.st.exfiltrating = yes.data();
       },
       1, kCells, false},
      {"a not-a-number uptake", [](source_cell& c) { c.uptake[400] = std::nan(""); }, 1, kCells,
       true},
      {"the outlet at 400 inside", [](source_cell& c) { c.o.outlet_cell = 400; }, 1, kCells, true},
      {"the outlet at 400 outside", [](source_cell& c) { c.o.outlet_cell = 400; }, 401, kCells,
       false},
      {"the outlet at 400 under a lake",
       [](source_cell& c) {
         c.o.outlet_cell = 400;
         c.o.lakes_present = 1;
         c.lake_number[400] = 1;
       },
       1, kCells, false},
      {"the outlet with channels",
       [](source_cell& c) {
         c.o.outlet_cell = 400;
         c.o.channel_routing = 1;
       },
       1, kCells, false},
      {"rain at the end of a 256-cell chunk", [](source_cell& c) { c.precip[512] = 1.0; }, 1,
       kCells, true},
  };
  for (const range_case& r : cases) {
    source_cell c(kCells);
    c.exit_mass[1] = 1e-9;  // counts only at the outlet cell
    c.o.outlet_cell = kCells + 1;
    r.setup(c);
    EXPECT_EQ(ov_sources_pending(c.st, c.o, r.first, r.last), r.pending) << r.what;
  }
}

// A walled grid of rows x cols cells of width 10 m, cells numbered in row order.
struct test_grid {
  long rows, cols, n;
  std::vector<long> right, below, above, left;
  std::vector<double> h, qx, qy, conc, mass, disp, source, A, B, D, E, F, H;
  std::vector<double> neg;
  overland_transport_grid grid;
  overland_transporter_state st;
  overland_transporter_options o;

  test_grid(long r, long c, double depth)
      : rows(r),
        cols(c),
        n(r * c),
        right(n + 1),
        below(n + 1),
        above(n + 1),
        left(n + 1),
        h(n + 1, depth),
        qx(n + 1),
        qy(n + 1),
        conc(n + 1),
        mass(n + 1),
        disp(n + 1),
        source(n + 1),
        A(n + 1),
        B(n + 1),
        D(n + 1),
        E(n + 1),
        F(n + 1),
        H(n + 1),
        neg(2) {
    for (long i = 0; i < r; ++i) {
      for (long j = 0; j < c; ++j) {
        const long cell = id(i, j);
        right[cell] = j + 1 < c ? id(i, j + 1) : 0;
        left[cell] = j > 0 ? id(i, j - 1) : 0;
        below[cell] = i + 1 < r ? id(i + 1, j) : 0;
        above[cell] = i > 0 ? id(i - 1, j) : 0;
      }
    }
    grid.cells = n;
    grid.rightcon = right.data();
    grid.belowcon = below.data();
    grid.abovecon = above.data();
    grid.leftcon = left.data();
    grid.width = 10.0;
    st.h = h.data();
    st.qx = qx.data();
    st.qy = qy.data();
    st.conc_ov_cell = conc.data();
    st.mass_ov_cell = mass.data();
    st.disp_coef_ov_cell = disp.data();
    st.source_ov_cell = source.data();
    st.Adummy = A.data();
    st.Bdummy = B.data();
    st.Ddummy = D.data();
    st.Edummy = E.data();
    st.Fdummy = F.data();
    st.Hdummy = H.data();
    o.k = 1;
    st.event_ov_neg_mass = neg.data();
    o.dt = 10.0;
  }
  long id(long i, long j) const { return i * cols + j + 1; }
  void set_conc(long cell, double c) {
    conc[cell] = c;
    mass[cell] = c * h[cell] * 100.0;
  }
  double total() const {
    double t = 0.0;
    for (long c = 1; c <= n; ++c) t += mass[c];
    return t;
  }
};

TEST(OverlandTransporterTest, DispersionInAClosedPondKeepsMassAndSymmetry) {
  test_grid g(9, 9, 0.1);
  for (long c = 1; c <= g.n; ++c) g.disp[c] = 1.0;
  g.set_conc(g.id(4, 4), 10.0);
  const double m0 = g.total();
  for (int step = 0; step < 100; ++step) {
    g.o.sweep_order = step % 2 == 0 ? 1 : 2;
    generic_overland_transporter(g.grid, g.st, g.o);
  }
  EXPECT_NEAR(g.total(), m0, 1e-12 * m0);
  EXPECT_EQ(g.neg[1], 0.0);
  double largest = 0.0;
  for (long i = 0; i < 9; ++i) {
    for (long j = 0; j < 9; ++j) {
      EXPECT_NEAR(g.conc[g.id(i, j)], g.conc[g.id(j, i)], 1e-12);
      EXPECT_NEAR(g.conc[g.id(i, j)], g.conc[g.id(8 - i, j)], 1e-12);
      largest = std::max(largest, g.conc[g.id(i, j)]);
    }
  }
  EXPECT_LT(largest, 10.0);  // the pulse spread
  EXPECT_GT(g.conc[g.id(0, 0)], 0.0);
}

TEST(OverlandTransporterTest, WithoutFlowOrDispersionEachWetCellGainsItsSource) {
  test_grid g(3, 3, 0.1);
  g.h[9] = 0.0;  // a dry cell is cleared, not raised
  for (long c = 1; c <= g.n; ++c) {
    g.set_conc(c, 1.0);
    g.source[c] = 0.01 * c;
  }
  std::vector<double> before = g.mass;
  generic_overland_transporter(g.grid, g.st, g.o);
  for (long c = 1; c <= 8; ++c) {
    EXPECT_NEAR(g.mass[c], before[c] + g.source[c] * g.o.dt, 1e-13) << c;
    EXPECT_NEAR(g.conc[c], g.mass[c] / (0.1 * 100.0), 1e-13) << c;
  }
  EXPECT_EQ(g.conc[9], 0.0);
}

TEST(OverlandTransporterTest, ClearsANegativeWetCellIntoTheNegativeMassTotal) {
  test_grid g(1, 2, 0.1);
  g.set_conc(1, 1.0);
  g.source[1] = -2.0;  // takes 20 g from 10 g
  generic_overland_transporter(g.grid, g.st, g.o);
  EXPECT_EQ(g.mass[1], 0.0);
  EXPECT_EQ(g.conc[1], 0.0);
  EXPECT_NEAR(g.neg[1], 10.0 / 1000.0, 1e-15);
}

// The face buffers are scratch arrays other steps also use: a still pond must not pick up
// what they held before the call, not even at the first cell.
TEST(OverlandTransporterTest, StillPondIgnoresWhatTheFaceBuffersHeld) {
  test_grid g(2, 2, 0.1);
  for (long c = 1; c <= g.n; ++c) {
    g.set_conc(c, 1.0);
    g.A[c] = g.B[c] = g.D[c] = g.E[c] = 5.0;
  }
  generic_overland_transporter(g.grid, g.st, g.o);
  for (long c = 1; c <= g.n; ++c) {
    EXPECT_EQ(g.mass[c], 10.0) << c;  // 1 g/m3 * 0.1 m * 100 m2
    EXPECT_EQ(g.conc[c], 1.0) << c;
  }
}

// A source that takes exactly the cell's mass leaves it empty, its concentration included.
TEST(OverlandTransporterTest, SourceTakingTheWholeMassLeavesTheCellEmpty) {
  test_grid g(1, 2, 0.1);
  g.set_conc(1, 1.0);  // 10 g
  g.source[1] = -1.0;  // 1 g/s over 10 s: half in each sweep, 10 - 5 - 5 = 0
  generic_overland_transporter(g.grid, g.st, g.o);
  EXPECT_EQ(g.mass[1], 0.0);
  EXPECT_EQ(g.conc[1], 0.0);
  EXPECT_EQ(g.neg[1], 0.0);
}

TEST(OverlandTransporterTest, SweepOrderMattersForADiagonalPlume) {
  auto run = [](long order) {
    test_grid g(5, 5, 0.1);
    // South-east, faster towards the south and the east, so the directions do not commute.
    for (long i = 0; i < 5; ++i) {
      for (long j = 0; j < 5; ++j) {
        g.qx[g.id(i, j)] = 0.002 * (1 + i);
        g.qy[g.id(i, j)] = 0.002 * (1 + j);
      }
    }
    g.set_conc(g.id(1, 1), 10.0);
    g.o.sweep_order = order;
    generic_overland_transporter(g.grid, g.st, g.o);
    return g;
  };
  const test_grid one = run(1);
  const test_grid two = run(2);
  double difference = 0.0;
  for (long c = 1; c <= one.n; ++c) difference += std::fabs(one.conc[c] - two.conc[c]);
  EXPECT_GT(difference, 1e-6);
  EXPECT_NEAR(one.total(), two.total(), 1e-12);
}

TEST(OverlandTransporterTest, MassCrossingALakeFaceGoesToTheLake) {
  test_grid g(1, 3, 0.1);
  for (long c = 1; c <= g.n; ++c) {
    g.set_conc(c, 2.0);
    g.qx[c] = 0.002;  // eastward, into the lake cell 3
  }
  std::vector<long> number = {0, 0, 0, 1};
  std::vector<long> state = {0, 0, 0, 0};
  std::vector<double> lake_conc_row = {0.0, 5.0};
  std::vector<double> inflow_row = {0.0, 0.0};
  double* lake_conc[2] = {nullptr, lake_conc_row.data()};
  double* inflow[2] = {nullptr, inflow_row.data()};
  g.o.lakes_present = 1;
  g.st.ov_lake_number = number.data();
  g.st.ov_lake_cell_state = state.data();
  g.st.lake_conc = lake_conc;
  g.st.lake_ov_inflow_mass = inflow;
  const double grid_before = g.mass[1] + g.mass[2];
  const double lake_cell_before = g.mass[3];
  generic_overland_transporter(g.grid, g.st, g.o);
  const double grid_loss = grid_before - (g.mass[1] + g.mass[2]);
  EXPECT_GT(grid_loss, 0.0);
  EXPECT_NEAR(inflow_row[1], grid_loss, 1e-15);
  EXPECT_EQ(g.mass[3], lake_cell_before);
}

// A cell the lake has just taken (lake number 1, state 1) is no lake cell yet: it is moved as
// an ordinary cell and nothing crossing its faces is booked to the lake.
TEST(OverlandTransporterTest, CellALakeHasJustTakenIsMovedAsAnOrdinaryCell) {
  test_grid g(1, 3, 0.1);
  for (long c = 1; c <= g.n; ++c) {
    g.set_conc(c, 2.0);
    g.qx[c] = 0.002;
  }
  std::vector<long> number = {0, 0, 0, 1};
  std::vector<long> state = {0, 0, 0, 1};
  std::vector<double> lake_conc_row = {0.0, 5.0};
  std::vector<double> inflow_row = {0.0, 0.0};
  double* lake_conc[2] = {nullptr, lake_conc_row.data()};
  double* inflow[2] = {nullptr, inflow_row.data()};
  g.o.lakes_present = 1;
  g.st.ov_lake_number = number.data();
  g.st.ov_lake_cell_state = state.data();
  g.st.lake_conc = lake_conc;
  g.st.lake_ov_inflow_mass = inflow;
  const double before = g.total();
  generic_overland_transporter(g.grid, g.st, g.o);
  EXPECT_EQ(inflow_row[1], 0.0);
  EXPECT_NEAR(g.total(), before, 1e-12 * before);
  EXPECT_GT(g.mass[3], 20.0);  // it gained what cell 2 sent east
}

// North cell 1 of a column drains south into cell 2. The predictor takes it below zero, so its
// predicted concentration is 0 and the corrector's face flux is half the predictor's: cell 1
// ends exactly empty and cell 2 gains exactly what it held. A dry cell's flow carries nothing.
TEST(OverlandTransporterTest, CellDrainedBelowZeroInThePredictorSendsHalfTheFlux) {
  struct drain_case {
    const char* what;
    double h1, q, conc1, mass2;
  } const cases[] = {
      // 10 g; 2 m3/s x 1 g/m3 x 10 s = 20 g predicted out, averaged with 0 -> 10 g.
      {"wet cell drained past empty", 0.1, 2.0, 1.0, 10.0},
      {"dry cell still flowing", 0.0, 0.01, 0.0, 0.0},
  };
  for (const drain_case& c : cases) {
    test_grid g(2, 1, 0.1);
    g.h[1] = c.h1;
    g.conc[1] = c.conc1;
    g.mass[1] = c.conc1 * c.h1 * 100.0;
    g.qy[1] = c.q;
    generic_overland_transporter(g.grid, g.st, g.o);
    EXPECT_NEAR(g.mass[1], 0.0, 1e-12) << c.what;
    EXPECT_NEAR(g.mass[2], c.mass2, 1e-12) << c.what;
    EXPECT_NEAR(g.conc[2], c.mass2 / 10.0, 1e-12) << c.what;
    EXPECT_EQ(g.neg[1], 0.0) << c.what;
  }
}

// The blocks the step must still visit after the call: where a cell holds a negative mass, or
// is dry with at least 1e-16 g. Up to 1024 cells each cell is a block; beyond, blocks of
// cells b·n/1024 + 1 .. (b + 1)·n/1024.
TEST(OverlandTransporterTest, MarksTheBlocksWhereACellIsLeftToSettle) {
  {
    test_grid g(3, 3, 0.1);
    for (long c = 1; c <= g.n; ++c) g.set_conc(c, 1.0);
    g.h[2] = 0.0;
    g.mass[2] = 5.0;  // dry and holding mass
    g.h[4] = 0.0;
    g.mass[4] = 5e-17;  // dry, below what counts
    g.h[6] = 0.0;
    g.mass[6] = -1.0;  // dry and negative
    g.source[8] = -2.0;  // wet, driven below zero (the call itself clears it)
    std::vector<unsigned char> settle(9, 7);
    g.st.settle_blocks = settle.data();
    generic_overland_transporter(g.grid, g.st, g.o);
    const std::vector<unsigned char> expected = {0, 1, 0, 0, 0, 1, 0, 1, 0};
    EXPECT_EQ(settle, expected);
    EXPECT_EQ(g.mass[8], 0.0);
  }
  {
    test_grid g(1, 2048, 0.1);
    g.h[1500] = 0.0;
    g.mass[1500] = 1.0;  // in block 749, cells 1499 and 1500
    std::vector<unsigned char> settle(1024, 7);
    g.st.settle_blocks = settle.data();
    generic_overland_transporter(g.grid, g.st, g.o);
    for (long b = 0; b < 1024; ++b) EXPECT_EQ(settle[b], b == 749 ? 1 : 0) << b;
  }
  {
    // A dry lake cell keeps its mass through the call and is marked for the step.
    test_grid g(1, 3, 0.1);
    std::vector<long> number = {0, 0, 0, 1};
    std::vector<long> state = {0, 0, 0, 0};
    std::vector<double> lake_conc_row = {0.0, 0.0};
    std::vector<double> inflow_row = {0.0, 0.0};
    double* lake_conc[2] = {nullptr, lake_conc_row.data()};
    double* inflow[2] = {nullptr, inflow_row.data()};
    g.o.lakes_present = 1;
    g.st.ov_lake_number = number.data();
    g.st.ov_lake_cell_state = state.data();
    g.st.lake_conc = lake_conc;
    g.st.lake_ov_inflow_mass = inflow;
    g.h[3] = 0.0;
    g.mass[3] = 2.0;
    std::vector<unsigned char> settle(3, 7);
    g.st.settle_blocks = settle.data();
    generic_overland_transporter(g.grid, g.st, g.o);
    EXPECT_EQ(g.mass[3], 2.0);
    EXPECT_EQ(settle, (std::vector<unsigned char>{0, 0, 1}));
  }
}

TEST(OverlandTransporterTest, ResultsDoNotDependOnTheThreadCount) {
  struct outcome {
    std::vector<double> mass, conc, neg, inflow;
    double imbalance;  // grid mass against what the sources, the lake and the clearing moved
  };
  auto run = [](int threads, bool lakes) {
    omp_set_num_threads(threads);
    test_grid g(160, 160, 0.01);  // large enough for the thread pool
    // A 10 x 10 lake in the middle (or none), sinks that drive scattered cells negative, and
    // dry cells.
    std::vector<long> number(g.n + 1, 0), state(g.n + 1, 0);
    for (long i = 70; i < 80; ++i) {
      for (long j = 70; j < 80; ++j) number[g.id(i, j)] = 1;
    }
    std::vector<double> lake_conc_row = {0.0, 3.0}, inflow_row = {0.0, 0.0};
    double* lake_conc[2] = {nullptr, lake_conc_row.data()};
    double* inflow[2] = {nullptr, inflow_row.data()};
    g.o.lakes_present = lakes ? 1 : 0;
    g.st.ov_lake_number = number.data();
    g.st.ov_lake_cell_state = state.data();
    g.st.lake_conc = lake_conc;
    g.st.lake_ov_inflow_mass = inflow;
    for (long c = 1; c <= g.n; ++c) {
      g.qx[c] = (c % 7 == 0) ? -1e-3 : 1e-3;
      g.qy[c] = 1e-3;
      g.disp[c] = 0.1;
      g.set_conc(c, (c % 160) < 80 ? 1.0 : 0.0);
      if (c % 97 == 0) g.source[c] = -0.5;
      if (c % 23 == 0) g.h[c] = 0.0;  // dry cells keep what they are given
    }
    auto grid_mass = [&] {
      double m = 0.0;
      for (long c = 1; c <= g.n; ++c) m += !lakes || number[c] == 0 ? g.mass[c] : 0.0;
      return m;
    };
    double sources = 0.0;
    for (long c = 1; c <= g.n; ++c) sources += !lakes || number[c] == 0 ? g.source[c] : 0.0;
    const double m0 = grid_mass();
    const int steps = 3;
    for (int step = 0; step < steps; ++step) {
      g.o.sweep_order = step % 2 + 1;
      generic_overland_transporter(g.grid, g.st, g.o);
    }
    const double expected = m0 + sources * g.o.dt * steps - inflow_row[1] + 1000.0 * g.neg[1];
    return outcome{g.mass, g.conc, g.neg, inflow_row, (grid_mass() - expected) / m0};
  };
  const int threads = omp_get_max_threads();
  for (const bool lakes : {true, false}) {
    const outcome one = run(1, lakes);
    const outcome many = run(4, lakes);
    EXPECT_EQ(one.mass, many.mass) << lakes;
    EXPECT_EQ(one.conc, many.conc) << lakes;
    EXPECT_EQ(one.neg, many.neg) << lakes;
    EXPECT_EQ(one.inflow, many.inflow) << lakes;
    EXPECT_GT(one.neg[1], 0.0);              // the deficits were booked
    EXPECT_EQ(one.inflow[1] != 0.0, lakes);  // and mass crossed the lake faces
    EXPECT_NEAR(one.imbalance, 0.0, 1e-12) << lakes;
  }
  omp_set_num_threads(threads);
}

}  // namespace

namespace {

// Exfiltration and the sediment exchange gather over the time since the last update of their
// compartment: 60 s since the overland one, 30 s since the soil one; a 10 s step applies the
// share dt / interval of their 6 g.
TEST(OvSourceDmdtTest, ClockTermsApplyTheShareOfTheTimeSinceTheLastUpdate) {
  static const long yes[2] = {0, 1};
  struct clock_case {
    const char* what;
    void (*setup)(source_cell&);
    double applied;
  } const cases[] = {
      {"sediment exchange", [](source_cell& c) { c.o.sediment_contam = 1; }, 1.0},
      {"exfiltration", [](source_cell& c) { c.o.water_table = 1; }, 1.0},
      {"exfiltration with soil transport",
       [](source_cell& c) {
         c.o.water_table = 1;
         c.o.soil_transport = 1;
       },
       2.0},
  };
  for (const clock_case& t : cases) {
    source_cell c;
    c.o.clock = 2.0;
    c.o.ov_last_time = 2.0 - 60.0 / 86400.0;
    c.o.soil_last_time = 2.0 - 30.0 / 86400.0;
    c.st.exfiltrating = yes;
    c.sed[1] = c.exfil[1] = 6.0;
    t.setup(c);
    EXPECT_NEAR(ov_source_dmdt(c.st, c.o, c.i), t.applied / 10.0, 1e-9) << t.what;
    EXPECT_NEAR(c.sed_dmt[1] + c.exfil_dmt[1], t.applied, 1e-9) << t.what;
    EXPECT_NEAR(c.sed[1] + c.exfil[1], 12.0 - t.applied, 1e-9) << t.what;
  }
}

// Cell 1 holds 100 g (10 g/m3 in 0.1 m over 100 m2) and sends 0.002 m3/s east into cell 2, which
// sends as much south into cell 5; nothing else flows. North-south first (order 1) finds cell
// 2 empty, so cell 5 gets nothing. East-west first moves 10 s x the mean of 0.002 x 10 and
// 0.002 x 9.98 (cell 1's predicted concentration) into cell 2 (0.1998 g, 0.01998 g/m3); the
// north-south sweep then moves the mean of 0.002 x 0.01998 and 0.002 x 0.01994004 over 10 s.
TEST(OverlandTransporterTest, SweepOrderOneRunsNorthSouthFirst) {
  for (const long order : {1, 2}) {
    test_grid g(2, 3, 0.1);
    g.set_conc(1, 10.0);
    g.qx[1] = 0.002;
    g.qy[2] = 0.002;
    g.o.sweep_order = order;
    generic_overland_transporter(g.grid, g.st, g.o);
    const double to_five = order == 1 ? 0.0 : 10.0 * 0.002 * (0.01998 + 0.01994004) / 2.0;
    EXPECT_NEAR(g.mass[5], to_five, 1e-15) << order;
    EXPECT_NEAR(g.total(), 100.0, 1e-12) << order;
  }
}

// A lake upwind of a land cell sends the lake's concentration: 0.002 m3/s x 5 g/m3 over 10 s
// into the empty cell 2, booked as leaving the lake.
TEST(OverlandTransporterTest, LakeUpwindSendsItsOwnConcentration) {
  test_grid g(1, 3, 0.1);
  g.qx[1] = 0.002;
  g.set_conc(1, 9.0);  // the lake cell's own value is not what leaves
  std::vector<long> number = {0, 1, 0, 0};
  std::vector<long> state = {0, 0, 0, 0};
  std::vector<double> lake_conc_row = {0.0, 5.0};
  std::vector<double> inflow_row = {0.0, 0.0};
  double* lake_conc[2] = {nullptr, lake_conc_row.data()};
  double* inflow[2] = {nullptr, inflow_row.data()};
  g.o.lakes_present = 1;
  g.st.ov_lake_number = number.data();
  g.st.ov_lake_cell_state = state.data();
  g.st.lake_conc = lake_conc;
  g.st.lake_ov_inflow_mass = inflow;
  generic_overland_transporter(g.grid, g.st, g.o);
  EXPECT_NEAR(g.mass[2], 0.1, 1e-15);
  EXPECT_NEAR(g.conc[2], 0.1 / 10.0, 1e-15);
  EXPECT_NEAR(inflow_row[1], -0.1, 1e-15);
  EXPECT_EQ(g.mass[3], 0.0);
}

// Dispersion between 0.1 m at 10 g/m3 (D 2 m2/s) and 0.2 m of clean water (D 0.5 m2/s) goes by
// the smaller of D h, 0.1: the predictor moves 10 x 1 g/s x 10 s, leaving 9 and 0.5 g/m3; the
// corrector's (9 - 0.5) x 0.1 g/s averages with it to 0.925 g/s over 10 s.
TEST(OverlandTransporterTest, DispersionTakesTheSmallerDepthTimesCoefficient) {
  test_grid g(1, 2, 0.1);
  g.h[2] = 0.2;
  g.disp[1] = 2.0;
  g.disp[2] = 0.5;
  g.set_conc(1, 10.0);
  generic_overland_transporter(g.grid, g.st, g.o);
  EXPECT_NEAR(g.mass[2], 9.25, 1e-12);
  EXPECT_NEAR(g.mass[1], 100.0 - 9.25, 1e-12);
  EXPECT_NEAR(g.conc[2], 9.25 / 20.0, 1e-13);
}

TEST(OverlandTransporterTest, CellBelowZeroDepthTakesNoDispersionFromItsWetNeighbour) {
  // Without both depths above 1e-16 the face carries no dispersion, also where the smaller
  // depth-coefficient product would be negative.
  test_grid g(1, 2, 0.1);
  g.h[2] = -0.01;
  g.disp[1] = g.disp[2] = 2.0;
  g.set_conc(1, 10.0);
  generic_overland_transporter(g.grid, g.st, g.o);
  EXPECT_EQ(g.mass[1], 100.0);
  EXPECT_EQ(g.mass[2], 0.0);
  EXPECT_EQ(g.conc[2], 0.0);
}

}  // namespace

namespace {

// The nutrient kinetics gathered 6 g (or lost 6 g) over a minute; a 10 s step applies a sixth.
// A loss is an adding term of negative sign: it books its size as going out and takes at most
// what the cell still holds after the terms before it (infiltration among them); only a cut
// term drops the rest of its accumulator.
TEST(OvSourceDmdtTest, NutrientKineticsAddsAGainAndRemovesALossWithinTheCellMass) {
  struct kinetics_case {
    const char* what;
    double mass, gathered, infiltrated;
    bool aquatic;
    double rate, in, out, left;
  } const cases[] = {
      {"gain", 10.0, 6.0, 0.0, true, 0.1, 1.0, 0.0, 5.0},
      // A gain under 1 g is a gain too: a sixth of 3 g, 0.5 g over 10 s.
      {"small gain", 10.0, 3.0, 0.0, true, 0.05, 0.5, 0.0, 2.5},
      {"loss", 10.0, -6.0, 0.0, true, -0.1, 0.0, 1.0, -5.0},
      {"loss of exactly the mass", 1.0, -6.0, 0.0, true, -0.1, 0.0, 1.0, -5.0},
      // A sixth of 120 g is 20 g, but the cell holds 10 g: all of it, and the rest is dropped.
      {"loss beyond the mass", 10.0, -120.0, 0.0, true, -1.0, 0.0, 10.0, 0.0},
      // 3 g infiltrate first; the loss takes the 7 g left: (-3 - 7) / 10 s.
      {"loss after infiltration", 10.0, -120.0, 3.0, true, -1.0, 0.0, 7.0, 0.0},
      {"not an aquatic species", 10.0, 6.0, 0.0, false, 0.0, 0.0, 0.0, 6.0},
  };
  for (const kinetics_case& t : cases) {
    source_cell c;
    c.o.nutrients = 1;
    c.o.aquatic_nutrient = t.aquatic ? 1 : 0;
    c.o.nutrient_kinetics_interval = 60.0 / 86400.0;
    c.mass[1] = t.mass;
    c.dlv[1] = t.gathered;
    c.infil[1] = t.infiltrated;
    EXPECT_NEAR(ov_source_dmdt(c.st, c.o, c.i), t.rate, 1e-12) << t.what;
    EXPECT_NEAR(c.dlv_in[1], t.in, 1e-12) << t.what;
    EXPECT_NEAR(c.dlv_out[1], t.out, 1e-12) << t.what;
    EXPECT_NEAR(c.dlv[1], t.left, 1e-12) << t.what;
  }
}

TEST(OvSourceDmdtTest, NutrientSoilExchangeAddsItsGainAndRemovesItsLossWithinTheCellMass) {
  struct exchange_case {
    const char* what;
    double mass, gain, loss;
    bool aquatic;
    double rate, uptake_dmt, decay_dmt, gain_left, loss_left;
  } const cases[] = {
      // A sixth of each over the 60 s exchange interval: (1 - 0.5) g over 10 s.
      {"gain and loss", 10.0, 6.0, 3.0, true, 0.05, 1.0, 0.5, 5.0, 2.5},
      // A sixth of 120 g is 20 g; the cell holds 1 g: all of it, and the rest is dropped.
      {"loss beyond the mass", 1.0, 0.0, 120.0, true, -0.1, 0.0, 1.0, 0.0, 0.0},
      // The 2 g gained come first, so the loss takes 3 g.
      {"loss after the gain", 1.0, 12.0, 120.0, true, -0.1, 2.0, 3.0, 10.0, 0.0},
      {"not an aquatic species", 10.0, 6.0, 3.0, false, 0.0, 0.0, 0.0, 6.0, 3.0},
  };
  for (const exchange_case& t : cases) {
    source_cell c;
    c.o.contaminant = 0;
    c.o.nutrients = 1;
    c.o.soil_and_nutrients = 1;
    c.o.aquatic_nutrient = t.aquatic ? 1 : 0;
    c.o.nutrient_soil_interval = 60.0 / 86400.0;
    c.mass[1] = t.mass;
    c.uptake[1] = t.gain;
    c.decay[1] = t.loss;
    EXPECT_NEAR(ov_source_dmdt(c.st, c.o, c.i), t.rate, 1e-12) << t.what;
    EXPECT_NEAR(c.uptake_dmt[1], t.uptake_dmt, 1e-12) << t.what;
    EXPECT_NEAR(c.decay_dmt[1], t.decay_dmt, 1e-12) << t.what;
    EXPECT_NEAR(c.uptake[1], t.gain_left, 1e-12) << t.what;
    EXPECT_NEAR(c.decay[1], t.loss_left, 1e-12) << t.what;
  }
}

// Water leaving a cell through its north (or west) face carries the cell's own concentration.
// Cell 2 holds 100 g (10 g/m3 in 0.1 m over 100 m2) and sends 0.002 m3/s into the empty cell 1
// over 10 s: the predictor moves 0.002 x 10 = 0.02 g/s, leaving 99.8 g (9.98 g/m3); the
// corrector's 0.002 x 9.98 = 0.01996 g/s averages with it to 0.01998 g/s, 0.1998 g.
TEST(OverlandTransporterTest, CellDrainingThroughItsNorthOrWestFaceSendsItsOwnConcentration) {
  struct face_case {
    const char* what;
    long rows, cols;
    bool north;
  } const cases[] = {{"north", 2, 1, true}, {"west", 1, 2, false}};
  for (const face_case& k : cases) {
    for (const long order : {1, 2}) {
      test_grid g(k.rows, k.cols, 0.1);
      g.set_conc(2, 10.0);
      g.set_conc(1, 0.0);
      // The face between the cells is cell 1's south (or east) face; negative is toward cell 1.
      (k.north ? g.qy : g.qx)[1] = -0.002;
      g.o.sweep_order = order;
      generic_overland_transporter(g.grid, g.st, g.o);
      EXPECT_NEAR(g.mass[1], 0.1998, 1e-13) << k.what << " " << order;
      EXPECT_NEAR(g.mass[2], 100.0 - 0.1998, 1e-12) << k.what << " " << order;
      EXPECT_NEAR(g.conc[1], 0.1998 / 10.0, 1e-14) << k.what << " " << order;
    }
  }
}

}  // namespace
