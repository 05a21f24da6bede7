// The nutrient module's states: its equilibrium constants, the overland-soil exchange, the
// order of its pool and species tables, and its life in a run's record.

#include "nutrient_states.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "constituent_registry.h"
#include "err_struct.h"
#include "model_state.h"
#include "parallel_work.h"
#include "replace_io.h"

namespace {

// Checks nutrient state for overland cells, soil layers, stream nodes and lakes, from single
// formulas up to a whole run. The tests rest on two kinds of sharing: row tables hold pointers
// into the module's own arrays, and the exchange between soil and overland adds into accumulators
// it is bound to beforehand. Early tests build one state by hand with null collaborators, while
// the fixture at the end goes through allocation, binding and exchange set-up in the order a run
// needs. Row, cell and layer indices start at 1, but pool and species numbers start at 0, so a row
// is the first nutrient's row plus that number.
TEST(NutrientStatesTest, EquilibriumConstantsFollowTheirEquations) {
  const struct {
    double celsius;
    double ka;
  } cases[] = {{20.0, 3.95780e-10}, {0.0, 8.23388e-11}};
  for (const auto& c : cases) {
    // The tolerance is relative because the constants are near 1e-10; a fixed tolerance such as
    // 1e-5 would accept almost any result.
    EXPECT_NEAR(ammonia_ka(c.celsius), c.ka, c.ka * 1e-5) << c.celsius;
  }
  // The activity is ten to the power of minus pH, so 7.2 gives 6.30957e-8.
  EXPECT_NEAR(hydrogen_ion_activity(7.2), 6.30957e-8, 6.30957e-8 * 1e-5);

  // The overland state fixes Ka at allocation; later temperatures do not move it.
  nutr_ov ov;
  ov.Malloc(3, nullptr, 10.0, 20.0, nullptr);
  ov.Init(1, nullptr, 10.0, nullptr, 7.2);
  ov.water_temp[2] = 0.0;
  EXPECT_DOUBLE_EQ(ov.ka, ammonia_ka(20.0));
  EXPECT_DOUBLE_EQ(ov.water_temp[1], 20.0);
  // Area is the cell width squared: 10 times 10.
  EXPECT_DOUBLE_EQ(ov.area, 100.0);
  EXPECT_DOUBLE_EQ(ov.h_ion, hydrogen_ion_activity(7.2));
}

// Each pool list entry is the content of the environment member its table row names.
TEST(NutrientStatesTest, PoolListTakesEachPoolFromItsEnvironmentPosition) {
  nutr_soil soil;
  testing::internal::CaptureStdout();
  soil.malloc(2, 3, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Allocating memory for DLV Soils...Done\n");
  // These three arrays follow the position numbers inside each environment, so their order
  // matters: two carbon, five nitrogen and six phosphorus pools make up the 13 entries of the
  // list.
  VESKA_DLVPSPool* const carbon[] = {&soil.carbon.active, &soil.carbon.stable};
  VESKA_DLVPSPool* const nitrogen[] = {&soil.nitrogen.ammonium, &soil.nitrogen.nitrate,
                                       &soil.nitrogen.organic_fresh, &soil.nitrogen.organic_active,
                                       &soil.nitrogen.organic_stable};
  VESKA_DLVPSPool* const phosphorus[] = {
      &soil.phosphorus.organic_fresh,  &soil.phosphorus.organic_active,
      &soil.phosphorus.organic_stable, &soil.phosphorus.mineral_active,
      &soil.phosphorus.mineral_stable, &soil.phosphorus.mineral_solution};
  for (int p = 0; p < kSoilNutrientPools; ++p) {
    const soil_pool_entry& e = kSoilPoolList[static_cast<std::size_t>(p)];
    VESKA_DLVPSPool* const* env = e.environment == soil_environment::carbon     ? carbon
                                  : e.environment == soil_environment::nitrogen ? nitrogen
                                                                                : phosphorus;
    // Positions count from 1, hence the minus one. Comparing addresses rather than values proves
    // that the pool is the member's own storage and not a copy.
    EXPECT_EQ(soil.pool(p), static_cast<double**>(env[e.position - 1]->content)) << e.name;
  }
  // Pins index 8 by hand, since the exchange tests below use that bare number for Mineral Solution
  // Phosphorus.
  EXPECT_EQ(soil.pool(8), static_cast<double**>(soil.phosphorus.mineral_solution.content));
  soil.pool(12)[2][3] = 1.5;  // last cell, last layer: inside the content
  // Every exchange pair is limited by its own pool.
  EXPECT_STREQ(kSoilPoolList[kOvSoilExchangePairs[0].pool].name, "Ammonium");
  EXPECT_STREQ(kSoilPoolList[kOvSoilExchangePairs[3].pool].name, "Mineral Solution Phosphorus");
  EXPECT_STREQ(kSoilPoolList[kOvSoilExchangePairs[4].pool].name, "Organic Active Phosphorus");
}

TEST(NutrientStatesTest, SpeciesAndStreamRowsLendTheModulesOwnStorage) {
  nutr_main owner(nullptr);
  nutrient_states* m = nutrient_states_of(&owner);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(nutrient_states_of(&owner), m) << "one state per module";
  testing::internal::CaptureStdout();
  m->ov.Malloc(4, nullptr, 10.0, 15.0, nullptr);
  m->st.Malloc(2, 3, nullptr, nullptr, 15.0, nullptr, nullptr, nullptr, nullptr);
  // The text is thrown away, but the call is needed: Google Test allows one open capture of stdout
  // at a time, and another starts below.
  testing::internal::GetCapturedStdout();

  double* rows[kSoilNutrientPools + 1] = {};
  double marker = 0.0;
  // Filling the slots with a marker first makes a later null meaningful: it shows that the call
  // cleared slots 10 to 13, which have no species behind them.
  for (auto& r : rows) r = &marker;
  m->species_rows(0, rows);
  EXPECT_EQ(rows[kNH4 + 1], m->ov.species[kNH4].conc.cells);
  for (int k = 10; k <= kSoilNutrientPools; ++k) EXPECT_EQ(rows[k], nullptr) << k;
  m->species_rows(1, rows);
  EXPECT_EQ(rows[kDO + 1], m->ov.species[kDO].max_conc.cells);
  m->species_rows(2, rows);
  EXPECT_EQ(rows[1], m->ov.species[kNO2].mass.cells);
  rows[1] = &marker;
  rows[10] = &marker;
  // The nine species share one dispersion array, so their slots all receive the same pointer.
  m->overland_dispersion_rows(rows);
  for (int k = 1; k <= kNutrientSpecies; ++k) EXPECT_EQ(rows[k], m->ov.dispersion.cells) << k;
  // The dispersion call has overwritten this slot, so it is marked again; a marker that survives
  // the next call shows that the slot was not touched.
  rows[1] = &marker;
  setup_tmp_array_ntr(*m, rows, 3, 9);
  EXPECT_EQ(rows[1], &marker) << "another kind leaves the species slots";
  EXPECT_EQ(rows[10], nullptr);

  testing::internal::CaptureStdout();
  m->soil.malloc(4, 2, 0, nullptr, &owner, nullptr);
  testing::internal::GetCapturedStdout();
  double** tables[kSoilNutrientPools + 1] = {};
  setup_tmp_array_ntr_soils(*m, tables, 1);
  // The table starts out null, so a pointer here would mean that flag 1 had filled it.
  EXPECT_EQ(tables[1], nullptr) << "flag 1 leaves the list";
  setup_tmp_array_ntr_soils(*m, tables, 0);
  for (int p = 1; p <= kSoilNutrientPools; ++p) EXPECT_EQ(tables[p], m->soil.pool(p - 1)) << p;

  // Stream rows differ from overland rows past the ninth species: they leave slot 10 as it was,
  // where the overland call sets it to null.
  rows[kNutrientSpecies + 1] = &marker;
  m->stream_rows(0, rows);
  EXPECT_EQ(rows[kCBOD + 1], m->st.species[kCBOD].conc.cells);
  EXPECT_EQ(rows[kNutrientSpecies + 1], &marker) << "the stream rows stop at the ninth species";
  // Kind 2 means dispersion for streams, although the same number selects mass for overland rows.
  m->stream_rows(2, rows);
  for (int k = 1; k <= kNutrientSpecies; ++k) EXPECT_EQ(rows[k], m->st.dispersion.cells);
  EXPECT_EQ(m->st.species[kAlgae].conc.num_cells, 4 * 3) << "(N + 1)(L + 1) node slots";
}

// Pools of a grid large enough for the team, layer 1: cell 1 Ammonium -2; cell 2 Nitrate -0.5
// and Mineral Solution Phosphorus 1; cell 3 Organic Active Nitrogen -1; cell 4 Organic Active
// Phosphorus -0.25; the last cell Mineral Solution Phosphorus -4; cell 5 -3 in each of the eight
// pools without a species. Returns both accumulators after three exchange steps.
constexpr long kExchangeCells = kParallelWork;

// Builds fresh state on each call, so runs with different thread counts start equal. The result
// goes row by row and cell by cell, with the overland value just before the soil value.
std::vector<double> three_exchange_steps(int threads, long first) {
  constexpr long kCells = kExchangeCells;
  nutr_soil soil;
  testing::internal::CaptureStdout();
  soil.malloc(kCells, 2, 0, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  soil.pool(2)[1][1] = -2.0;
  soil.pool(3)[2][1] = -0.5;
  soil.pool(8)[2][1] = 1.0;
  soil.pool(2)[3][2] = -9.0;  // below layer 1: never exchanged
  soil.pool(4)[3][1] = -1.0;
  soil.pool(10)[4][1] = -0.25;
  soil.pool(8)[kCells][1] = -4.0;
  // These pools are negative too, so they would show up in the accumulators if the exchange ran
  // over the whole pool list instead of its pairs.
  for (int p : {0, 1, 5, 6, 7, 9, 11, 12}) soil.pool(p)[5][1] = -3.0;

  // The highest row used is first + 12, for the last pool. With first = 1 that is row 13 of 14,
  // with first = 3 row 15 of 16.
  const long rows = first + kSoilNutrientPools;
  flex_array_2d<double> ov_side, soil_side;
  ov_side.add_arrays(rows, 0.0, kCells);
  soil_side.add_arrays(rows, 0.0, kCells);
  // Declared after the soil and both accumulators, so it is destroyed before the objects it is
  // bound to.
  nutr_ov ov;
  // The cell count is set directly because Malloc is not called here; the exchange needs no
  // species arrays of its own.
  ov.n = kCells;
  ov.Init(first, nullptr, 10.0, nullptr, 7.2);
  ov.Init_Soil_Interaction(&soil, ov_side, soil_side);
  // The thread setting outlives this function, so it is saved and put back for the tests that
  // follow.
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  for (int step = 0; step < 3; ++step) ov.Interact_Soils(nullptr, 0.1, nullptr);
  omp_set_num_threads(before);

  // An exchange step does not draw the pool down, so each of the three steps adds the same amount
  // again: -2 becomes -6. The 0.1 time step does not scale it.
  EXPECT_EQ(soil.pool(2)[1][1], -2.0) << "the pools stay as they are";
  EXPECT_EQ(soil.pool(3)[2][1], -0.5);
  std::vector<double> out;
  for (long r = 1; r <= rows; ++r) {
    for (long c = 1; c <= kCells; ++c) {
      out.push_back(ov_side[r][c]);
      out.push_back(soil_side[r][c]);
    }
  }
  return out;
}

TEST(NutrientStatesTest, ExchangeStepsAddNegativeLayerOnePoolsToBothAccumulators) {
  constexpr long kCells = kExchangeCells;
  // Starting at row 1 and at row 3 shows that both sides shift by the first nutrient's row; a
  // fixed row number would pass only one of the two.
  for (const long first : {1L, 3L}) {
    SCOPED_TRACE("first nutrient " + std::to_string(first));
    const std::vector<double> one = three_exchange_steps(1, first);
    const std::vector<double> four = three_exchange_steps(4, first);
    EXPECT_EQ(one, four) << "the thread count changes nothing";
    // Element of row r, cell c: [(r - 1) * cells + (c - 1)] * 2 (+1 for the soil side).
    const auto at = [&](long r, long c, int side) {
      // For example, row 3, cell 1 on the soil side is element 2 * kCells * 2 + 1.
      return one[static_cast<std::size_t>(((r - 1) * kCells + (c - 1)) * 2 + side)];
    };
    // The two sides use different numbering: the overland row adds the species number, the soil
    // row adds the pool index, which is 2 for Ammonium.
    EXPECT_EQ(at(first + kNH4, 1, 0), -6.0);
    EXPECT_EQ(at(first + 2, 1, 1), -6.0);
    EXPECT_EQ(at(first + kNO3, 2, 0), -1.5);
    EXPECT_EQ(at(first + 3, 2, 1), -1.5);
    EXPECT_EQ(at(first + kON, 3, 0), -3.0);
    EXPECT_EQ(at(first + 4, 3, 1), -3.0);
    EXPECT_EQ(at(first + kOP, 4, 0), -0.75);
    EXPECT_EQ(at(first + 10, 4, 1), -0.75);
    EXPECT_EQ(at(first + kDP, kCells, 0), -12.0);
    EXPECT_EQ(at(first + 8, kCells, 1), -12.0);
    // Five pools times two sides gives ten. The count also proves that the -9 in layer 2, the
    // positive 1 in cell 2 and the eight pools without a species added nothing.
    int touched = 0;
    for (double v : one) touched += v != 0.0 ? 1 : 0;
    EXPECT_EQ(touched, 10) << "nothing else changes";
  }
}

TEST(NutrientStatesTest, ExchangeTakesTheSmallerOfAmountAndPool) {
  // The amount added is min(amount, pool), with the same sign on both sides. A positive pool with
  // amount 0 adds nothing, while a pool of -4 overrides an amount of -1.
  const struct {
    double amount, pool, added;
  } cases[] = {{0.0, -2.0, -2.0}, {0.0, 3.0, 0.0}, {-1.0, 3.0, -1.0}, {-1.0, -4.0, -4.0}};
  for (const auto& c : cases) {
    double ov = 10.0, soil = 20.0, pool = c.pool;
    nutr_ov::do_ov_soil_exchange(c.amount, ov, soil, pool);
    EXPECT_EQ(ov, 10.0 + c.added) << c.amount << " " << c.pool;
    EXPECT_EQ(soil, 20.0 + c.added);
    EXPECT_EQ(pool, c.pool);
  }
}

TEST(NutrientStatesTest, BadStreamIndexIsReportedUnderTheArraysName) {
  testing::internal::CaptureStdout();
  {
    nutr_st st;
    st.Malloc(1, 2, nullptr, nullptr, 10.0, nullptr, nullptr, nullptr, nullptr);
    st.species[kNO2].conc[-3] = 1.0;
    // The index num_cells is still valid, so this is the first one past the end. Together with the
    // negative index above it makes two bad writes, yet one message is expected.
    st.species[kNO2].conc[st.species[kNO2].conc.num_cells + 1] = 1.0;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Allocating memory for DLV Streams...Done\n"
            "Error: bad range addressed in array nutr_st-NO2-conc\n");
}

TEST(NutrientStatesTest, ModuleThatNeverStartsUpIsDestroyedSilently) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    // This module's state is never asked for; the one below asks for it but allocates no arrays.
    // Both must be destroyed without output, so the capture is read after their scopes close.
    nutr_main plain(nullptr);
  }
  {
    auto made = std::make_unique<nutr_main>(nullptr);
    nutrient_states_of(made.get());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(nutrient_arrays_of(nullptr), nullptr);
}

// A run's start-up order on a 2 x 2 grid with soil transport and one coupled lake.
class NutrientRunTest : public ::testing::Test {
 protected:
  static constexpr long kCells = 4;

  void SetUp() override {
    s.cell_count = kCells;
    s.grid_size = 10.0;
    s.nutrients = 1;
    s.soil_con_trans = 1;
    s.soil_con_layers = 2;
    s.links = 2;
    s.maxnodes = 3;
    s.chan_lakes = 1;
    s.num_lakes = 1;
    // Slot 0 is a placeholder, as lakes count from 1; the single lake holds 5.0.
    s.lake_volume = {0.0, 5.0};
    s.options.water_temp = 20.0;
    s.options.chan_ph = 7.2;
    s.options.nutrient_properties = std::make_unique<DLVNutrientProperties>();
    // An arbitrary recognisable value, looked up again in the overland and lake states after
    // start-up.
    s.options.nutrient_properties->values[11] = 4.5;
    s.nutrient_main = std::make_unique<nutr_main>(&rio);
  }

  // The order matters. Grid arrays are allocated before the constituent tables, which take their
  // row pointers from the module, and binding follows once those tables exist. The soil exchange
  // comes last because it needs the pools and the run's accumulators.
  std::string start_up() {
    testing::internal::CaptureStdout();
    nutrient_grid_malloc(s);
    malloc_basic_constituents(s, err, 9, kCells, 1, nutrient_arrays_of(s.nutrient_main.get()));
    nutrient_grid_bind(s);
    nutrient_channel_malloc(s);
    nutrient_channel_bind(s);
    nutrient_init_soil_interaction(s);
    return testing::internal::GetCapturedStdout();
  }

  // Declared before the run state, which receives its address: members are built in this order and
  // destroyed in reverse, so the pointer stays valid throughout.
  replace_io rio;
  main_var_struct s{&rio};
  err_struct err;
};

TEST_F(NutrientRunTest, StartUpSizesEachStateOnceAndBindsTheConstituentTables) {
  // Even with this flag set, the four allocation lines are still printed.
  s.super_quiet = 1;
  EXPECT_EQ(start_up(),
            "Allocating memory for overland DLV...Done\n"
            "Allocating memory for DLV Soils...Done\n"
            "Allocating memory for DLV Streams...Done\n"
            "Allocating memory for DLV Lakes...Done\n");
  nutrient_states* m = nutrient_states_of(s.nutrient_main.get());
  const long first = static_cast<long>(s.first_dlv_constituent);
  // Stops the test here on failure, because the row indices below are computed from this value.
  ASSERT_EQ(first, 1);
  EXPECT_EQ(s.ov_contam_conc[first + kNH4], m->ov.species[kNH4].conc.cells);
  EXPECT_EQ(s.soil_mass[first + 8], m->soil.pool(8));
  EXPECT_EQ(m->ov.ov_dlv_source, static_cast<double**>(s.ov_dlv_source));
  EXPECT_EQ(m->ov.props.values[11], 4.5) << "each state keeps a copy";
  EXPECT_EQ(m->lk.props.values[11], 4.5);
  EXPECT_EQ(m->lk.species[kDO].conc.num_cells, 1);
  EXPECT_EQ(m->st.total_n.row_count, s.maxnodes + 1);

  // The exchange reaches the run's own accumulators through the shared pool rows.
  s.soil_mass[first + 2][3][1] = -0.25;
  nutrient_interact_soils(s, 0.5, nullptr);
  EXPECT_EQ(s.ov_uptake_source[first + kNH4][3], -0.25);
  EXPECT_EQ(s.soil_surface_exchange[first + 2][3], -0.25);
}

TEST_F(NutrientRunTest, KineticsHooksLeaveEveryValueBitwiseUnchanged) {
  start_up();
  nutrient_states* m = nutrient_states_of(s.nutrient_main.get());
  std::vector<flex_array_1d<double>*> arrays;
  for (nutrient_species_table* table : {&m->ov.species, &m->st.species, &m->lk.species}) {
    for (VESKA_DLV_AQUATIC_SPECIES& sp : *table) {
      for (auto* a : {&sp.conc, &sp.mass, &sp.dmdt, &sp.max_conc}) arrays.push_back(a);
    }
  }
  double v = 0.1;
  std::vector<std::vector<double>> before;
  for (flex_array_1d<double>* a : arrays) {
    // Growing each value by a factor of 1.37 keeps neighbouring cells and arrays different, so a
    // value copied from elsewhere would be noticed.
    for (long i = 1; i <= a->num_cells; ++i) (*a)[i] = (v *= 1.37);
    // The highest index is num_cells, so one more element is copied to include slot 0.
    before.emplace_back(a->cells, a->cells + a->num_cells + 1);
  }
  for (int p = 0; p < kSoilNutrientPools; ++p) m->soil.pool(p)[2][1] = 0.5 + p;
  const DLVNutrientProperties props = m->ov.props;

  // Repeating the hooks lets a change that builds up from pass to pass show as well.
  for (int pass = 0; pass < 5; ++pass) {
    nutrient_update_hmet(s, 10.0);
    nutrient_ov_kinetics(s, 0.01);
    nutrient_channel_kinetics(s, 0.01);
    m->soil.set_water_content();
    m->soil.kinetics(0.01);
  }
  for (std::size_t k = 0; k < arrays.size(); ++k) {
    // Comparing bytes is stricter than comparing numbers: it tells 0.0 from -0.0, and an unchanged
    // NaN still matches.
    EXPECT_EQ(std::memcmp(before[k].data(), arrays[k]->cells, before[k].size() * sizeof(double)),
              0)
        << k;
  }
  for (int p = 0; p < kSoilNutrientPools; ++p) EXPECT_EQ(m->soil.pool(p)[2][1], 0.5 + p);
  EXPECT_EQ(std::memcmp(&props, &m->ov.props, sizeof props), 0);
}

}  // namespace
