// The Sacramento update, its parameter file and the multiple-flow-direction accumulation
// behind the topographic index and the upslope areas.

#include "sacramento.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "g_file.h"
#include "lumped_accumulation.h"
#include "replace_io.h"
#include "sacramento_basin.h"
#include "scratch_folder.h"

namespace {

// Each test takes its own copy of these parameters and overwrites the fields its hand calculation
// depends on; fields it leaves alone keep the shared basin's values.
fland_params basin() { return sacramento_basin::valley(); }

// Sums the five stores' contents. The random test compares this sum before and after a step, so a
// store left out here would look like lost water.
double storage(const fland_params& p) { return p.uztwc + p.uzfwc + p.lztwc + p.lzfsc + p.lzfpc; }

TEST(SacSmaTest, DemandAboveTheTensionWaterEmptiesItAndTakesTheRestFromFreeWater) {
  fland_params p = basin();
  p.uztwc = 2.0;
  p.uzfwc = 5.0;
  // et carries the demand in and the amount actually met out: of the 60 asked, only 2 + 5 = 7 can
  // be supplied. deep starts at 7 so that the check for 0 proves the call writes it.
  double et = 60.0, deep = 7.0;
  sac_sma(p, &et, 0.0, &deep);
  EXPECT_DOUBLE_EQ(et, 7.0);
  EXPECT_EQ(p.uztwc, 0.0);
  EXPECT_EQ(p.uzfwc, 0.0);
  EXPECT_EQ(deep, 0.0);
  EXPECT_LT(std::fabs(p.residual_balance), 1e-12);
}

TEST(SacSmaTest, InputThatDoesNotFillTheTensionWaterMakesOnlyBaseFlow) {
  fland_params p = basin();
  p.uztwc = 10.0;
  double et = 0.0, deep = 0.0;
  sac_sma(p, &et, 12.0, &deep);
  // The whole input stays in tension water (10 + 12 = 22), which leaves no excess for free water.
  EXPECT_DOUBLE_EQ(p.uztwc, 22.0);
  // One increment at the full rates: no surface runoff, no interflow.
  EXPECT_DOUBLE_EQ(p.step_runoff, 25 * 0.1 + 100 * 0.01);
  EXPECT_LT(std::fabs(p.residual_balance), 1e-12);
}

TEST(SacSmaTest, FullTensionWaterSplitsTheInputIntoIncrementsOfThreeMillimetres) {
  fland_params p = basin();
  p.uzk = 0.5;
  // With both lower rates and the percolation base at 0, there is no base flow and no percolation,
  // so step_runoff below is interflow alone.
  p.lzsk = p.lzpk = 0.0;
  p.percolation_base = 0.0;
  // The store can never hold more than 3 + 12 = 15 mm here, so a capacity of 100 rules out
  // overflow as a second source of runoff.
  p.uzfwm = 100.0;
  p.uzfwc = 3.0;
  double et = 0.0, deep = 0.0;
  sac_sma(p, &et, 12.0, &deep);
  // n = 4: each increment drains interflow at 1 - 0.5^(1/4), then adds 3 mm.
  const double rate = 1.0 - std::pow(0.5, 0.25);
  double free_water = 3.0, interflow = 0.0;
  for (int i = 0; i < 4; ++i) {
    // Drainage comes before the increment's 3 mm, so new water first drains one increment later.
    // The first pass yields 3 x 0.159 = 0.477. Four passes keep 0.841^4 = 0.5 of the initial
    // water, which is what uzk = 0.5 asks of the full step.
    interflow += free_water * rate;
    free_water = free_water * (1.0 - rate) + 3.0;
  }
  EXPECT_NEAR(p.step_runoff, interflow, 1e-12);
  EXPECT_NEAR(p.uzfwc, free_water, 1e-12);
  EXPECT_LT(std::fabs(p.residual_balance), 1e-12);
}

TEST(SacSmaTest, OverflowingSupplementaryStoreKeepsItsCapacityAndFeedsThePrimary) {
  fland_params p = basin();
  // All percolation goes to the free stores, which is why lztwc must still be exactly 180 at the
  // end.
  p.pfree = 1.0;
  p.lzsk = p.lzpk = 0.0;
  p.percolation_base = 50.0;
  p.uzfwc = 20.0;
  // Equal free capacities and a primary store nearly full send most of the percolation to
  // the supplementary store, which then overflows.
  p.lztwm = 200.0;
  p.lztwc = 180.0;
  p.lzfpm = 50.0;
  p.lzfpc = 40.0;
  // Leaves the supplementary store 0.1 mm of room, so almost any share of the percolation
  // overflows it.
  p.lzfsc = 49.9;
  double et = 0.0, deep = 0.0;
  sac_sma(p, &et, 0.0, &deep);
  EXPECT_EQ(p.lzfsc, p.lzfsm);
  // What the supplementary store could not hold went on to the primary store.
  EXPECT_NEAR(p.lzfpc - 40.0 + (p.lzfsc - 49.9), 20.0 - p.uzfwc - p.step_runoff, 1e-12);
  EXPECT_DOUBLE_EQ(p.lztwc, 180.0);
  EXPECT_LT(std::fabs(p.residual_balance), 1e-12);
}

TEST(SacSmaTest, BalanceResidualStaysNegligibleOverRandomStatesAndForcing) {
  // The fixed seed makes a failing case number reproducible. Adding or reordering draws changes
  // all the later cases.
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < 2000; ++k) {
    fland_params p = basin();
    p.uzk = unit(gen);
    p.lzsk = unit(gen) * 0.5;
    p.lzpk = unit(gen) * 0.1;
    p.pfree = unit(gen);
    p.saved = unit(gen) * 20.0;
    p.uztwc = unit(gen) * p.uztwm;
    p.uzfwc = unit(gen) * p.uzfwm;
    p.lztwc = unit(gen) * p.lztwm;
    p.lzfsc = unit(gen) * p.lzfsm;
    p.lzfpc = unit(gen) * p.lzfpm;
    // sac_sma reads this derived value from its own field, so it has to be recomputed after the
    // rates are drawn, with the same formula the file reader is tested for.
    p.percolation_base = p.lzsk * p.lzfsm + p.lzfpm * p.lzpk;
    double et = unit(gen) * 10.0, deep = 0.0;
    const double input = unit(gen) < 0.3 ? 0.0 : unit(gen) * 80.0;
    const double before = storage(p);
    sac_sma(p, &et, input, &deep);
    ASSERT_LT(std::fabs(p.residual_balance), 1e-12) << "case " << k;
    // Checks the balance from outside, independently of the residual that sac_sma reports itself.
    // et now holds the demand that was met, not the one drawn.
    ASSERT_NEAR(before + input - et - p.step_runoff, storage(p), 1e-9) << "case " << k;
  }
}

// Fixture that writes a parameter text to sac.par, reads it back through read_sacramento_params
// and keeps the result in p, basins and err. These members persist between reads within one test,
// so tests that loop over cases reset what they compare.
class SacramentoFileTest : public ::testing::Test {
 protected:
  // Returns a complete set of cards with at most one piece replaced. replace_from must occur in
  // the text exactly as written: if it is not found, std::string::replace throws
  // std::out_of_range. Only the first match changes.
  static std::string cards(const std::string& replace_from = "", const std::string& with = "") {
    std::string text =
        "uztwm 50\nuzfwm 20\nuzk 0.3\nzperc 40\nrexp 2\nlztwm 100\nlzfsm 50\nlzfpm 200\n"
        "lzsk 0.1\nlzpk 0.01\npfree 0.2\nuztwc 1.0\nuzfwc 0.0\nlztwc 1.0\nlzfsc 0.5\n"
        "lzfpc 0.5\nsaved 0\n";
    if (!replace_from.empty()) text.replace(text.find(replace_from), replace_from.size(), with);
    return text;
  }
  void read(const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for reading.
    std::ofstream("sac.par") << text;
    gFILE file(&rio);
    ASSERT_TRUE(file.open("sac.par", "r"));
    read_sacramento_params(file, basins, p, 0, nullptr, nullptr, nullptr, 0, 0, 10.0, rio,
                           err);
  }
  // Meant for texts the reader accepts. Refusals leave read as a thrown int, so their test calls
  // read directly.
  std::string warnings_of(const std::string& text) {
    testing::internal::CaptureStderr();
    read(text);
    return testing::internal::GetCapturedStderr();
  }

  working_folder folder;
  replace_io rio;
  err_struct err;
  fland_params p;
  int64_t basins = 0;
};

TEST_F(SacramentoFileTest, ReadsContentsAsFractionsOfTheirCapacities) {
  EXPECT_EQ(warnings_of("VESKA_SACRAMENTO\n\nnum_basins 3\n" + cards()), "");
  EXPECT_EQ(basins, 3);
  // The file gives fractions: uztwc 1.0 of 50 is 50, lzfsc 0.5 of 50 is 25 and lzfpc 0.5 of 200 is
  // 100.
  EXPECT_DOUBLE_EQ(p.uztwc, 50.0);
  EXPECT_DOUBLE_EQ(p.lzfsc, 25.0);
  EXPECT_DOUBLE_EQ(p.lzfpc, 100.0);
  EXPECT_DOUBLE_EQ(p.percolation_base, 0.1 * 50 + 200 * 0.01);
}

// Each content is its fraction times its own capacity: uztwc 0.5 of uztwm 40 is 20.
TEST_F(SacramentoFileTest, EachContentScalesWithItsOwnCapacity) {
  std::string text = cards("uztwm 50", "uztwm 40");
  // cards() replaces one piece only, so these three are applied here. std::pair deduces const
  // char* for both members, which gives the list a single element type whatever the literal
  // lengths.
  for (const auto& [from, to] : {std::pair{"uztwc 1.0", "uztwc 0.5"},
                                 std::pair{"uzfwc 0.0", "uzfwc 0.25"},
                                 std::pair{"lztwc 1.0", "lztwc 0.4"}}) {
    text.replace(text.find(from), std::strlen(from), to);
  }
  EXPECT_EQ(warnings_of("VESKA_SACRAMENTO\n" + text), "");
  EXPECT_DOUBLE_EQ(p.uztwc, 20.0);
  EXPECT_DOUBLE_EQ(p.uzfwc, 0.25 * 20.0);
  EXPECT_DOUBLE_EQ(p.lztwc, 0.4 * 100.0);
}

TEST_F(SacramentoFileTest, OutOfRangeValuesAreCorrectedWithTheirWarning) {
  const struct {
    const char* from;
    const char* to;
    const char* warning;
    // A pointer to member lets one loop check a different field in each case. The expected
    // contents are already scaled: uztwc 1.5 ends as 0.99 of 50 = 49.5, and uzfwc -2 as 0.01 of 20
    // = 0.2.
    double fland_params::*field;
    double expected;
  } cases[] = {
      {"uztwc 1.0", "uztwc 1.5", "WARNING:uztwc changed!\n", &fland_params::uztwc, 49.5},
      {"uzfwc 0.0", "uzfwc -2", "WARNING:uzfwc changed!\n", &fland_params::uzfwc, 0.2},
      {"lzsk 0.1", "lzsk 1.2", "WARNING:lzsk changed!\n", &fland_params::lzsk, 0.5},
      {"lzpk 0.01", "lzpk -1", "WARNING:lzpk changed!\n", &fland_params::lzpk, 0.05},
      {"saved 0", "saved 150", "WARNING:saved changed!\n", &fland_params::saved, 100.0},
  };
  for (const auto& c : cases) {
    // Clears the previous case's values, so a field the reader failed to set cannot pass on an old
    // result. The next check compares all of stderr, so a second warning would fail it too.
    p = fland_params{};
    EXPECT_EQ(warnings_of("VESKA_SACRAMENTO\n" + cards(c.from, c.to)), c.warning) << c.to;
    EXPECT_DOUBLE_EQ(p.*c.field, c.expected) << c.to;
  }
}

TEST_F(SacramentoFileTest, AWordLongerThanAnyBufferIsAnUnknownCard) {
  const std::string long_word(5000, 'u');
  // The capacity is read from a card after the long word, so the check shows that reading carries
  // on beyond it.
  read("VESKA_SACRAMENTO\n" + long_word + " 9\n" + cards());
  EXPECT_DOUBLE_EQ(p.uztwm, 50.0);
}

TEST_F(SacramentoFileTest, RefusalsThrowTheirCodes) {
  // The cases are a wrong first word (144), a second uzk card in place of saved, which keeps the
  // card count unchanged (145), a file ending after two cards, and a capacity that is not positive
  // (both 400, told apart by their message).
  const struct {
    std::string text;
    int code;
    std::string message;
  } cases[] = {
      {"SACRAMENTO\n" + cards(), 144, ""},
      {"VESKA_SACRAMENTO\n" + cards("saved 0\n", "uzk 0.2\n"), 145, ""},
      {"VESKA_SACRAMENTO\nuztwm 50\nuzfwm 20\n", 400,
       "Premature end-of-file in the Sacramento parameter input file.\nThe channel input file "
       "does not contain all the required parameters.\nThe file should contain 21 parameters.  "
       "Only 2 parameters read.\n"},
      {"VESKA_SACRAMENTO\n" + cards("lzfsm 50", "lzfsm -1"), 400,
       "Error: Sacramento parameter lzfsm must be greater than 0.\n"},
  };
  for (const auto& c : cases) {
    // err is shared by all cases, so its text is emptied here; otherwise messages would pile up. A
    // thrown value still at 0 means that nothing was refused.
    err.message.str("");
    int thrown = 0;
    try {
      read(c.text);
    } catch (int code) {
      thrown = code;
    }
    EXPECT_EQ(thrown, c.code) << c.text;
    EXPECT_EQ(err.message.str(), c.message);
  }
}

// A grid of cell numbers in row order (0 where `active` says so) with per-cell elevations.
struct dem {
  long rows, cols;
  long** mask = nullptr;
  double* elev = nullptr;
  long cells = 0;
  // Numbers the active cells from 1 without gaps: activity 1, 0, 1 gives 1, 0, 2. Inactive cells
  // are skipped, not written, so their 0 relies on l2_alloc returning cleared memory. elev is
  // indexed by cell number up to r * c, so d_alloc must make that last index valid.
  dem(long r, long c, const std::vector<double>& z, const std::vector<int>& active = {})
      : rows(r), cols(c) {
    l2_alloc(r + 1, c + 1, &mask, "mask");
    d_alloc(&elev, r * c, "elev");
    for (long i = 1; i <= r; ++i) {
      for (long j = 1; j <= c; ++j) {
        const size_t k = static_cast<size_t>((i - 1) * c + (j - 1));
        if (!active.empty() && active[k] == 0) continue;
        mask[i][j] = ++cells;
        elev[cells] = z[k];
      }
    }
  }
  ~dem() {
    l2_free(&mask);
    d_free(&elev);
  }
  // The destructor frees both arrays, so a copy would free them a second time.
  dem(const dem&) = delete;
  dem& operator=(const dem&) = delete;
};

TEST(TopographicIndexTest, FlatCellsGetTheFlatValue) {
  dem d(3, 3, std::vector<double>(9, 5.0));
  // Starting from -1 exposes any cell left unwritten; index 0 is unused because cell numbers start
  // at 1.
  std::vector<double> index(10, -1.0);
  calc_topo_dex(d.elev, d.mask, index.data(), 3, 3, 10.0);
  for (long c = 1; c <= 9; ++c) EXPECT_DOUBLE_EQ(index[c], 0.333) << c;
}

TEST(TopographicIndexTest, APitGathersTheWholeBowlAndKeepsIt) {
  dem d(3, 3, {3, 2, 3, 2, 1, 2, 3, 2, 3});
  const mfd_grids m = mfd_accumulate(d.elev, d.mask, 3, 3, 10.0, 138);
  // All nine cells of 10 x 10 m end up in the centre: 9 x 100 = 900.
  EXPECT_NEAR(m.area[m.at(2, 2)], 900.0, 1e-9);
  // A corner cell's area leaves it entirely for its lower neighbours.
  EXPECT_DOUBLE_EQ(m.area[m.at(1, 1)], 100.0);
}

TEST(TopographicIndexTest, AreasReachingCellsWithoutLowerNeighboursSumToTheWatershed) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> height(0.0, 5.0);
  for (int trial = 0; trial < 20; ++trial) {
    const long rows = 7, cols = 6;
    std::vector<double> z(rows * cols);
    std::vector<int> active(rows * cols);
    for (size_t k = 0; k < z.size(); ++k) {
      z[k] = height(gen);
      // Leaves about one cell in six inactive, so flow also has to route around holes in the grid.
      active[k] = height(gen) > 0.8 ? 1 : 0;
    }
    dem d(rows, cols, z, active);
    const double g = 10.0;
    const mfd_grids m = mfd_accumulate(d.elev, d.mask, rows, cols, g, 138);
    double sinks = 0.0;
    for (long r = 1; r <= rows; ++r) {
      for (long c = 1; c <= cols; ++c) {
        if (d.mask[r][c] == 0) continue;
        bool lower = false;
        for (long dr = -1; dr <= 1; ++dr) {
          for (long dc = -1; dc <= 1; ++dc) {
            const long rr = r + dr, cc = c + dc;
            if (rr < 1 || rr > rows || cc < 1 || cc > cols || d.mask[rr][cc] == 0) continue;
            // Diagonal neighbours count. The cell itself is visited too, but the strict comparison
            // keeps it from being its own lower neighbour.
            if (d.elev[d.mask[rr][cc]] < d.elev[d.mask[r][c]]) lower = true;
          }
        }
        if (!lower) sinks += m.area[m.at(r, c)];
      }
    }
    // Each active cell contributes g x g once, and area comes to rest only where no neighbour is
    // lower, so the sinks together must hold the whole watershed.
    EXPECT_NEAR(sinks, static_cast<double>(d.cells) * g * g, 1e-8) << "trial " << trial;
  }
}

TEST(TopographicIndexTest, PlaneColumnGivesAreaOverHalfTheCellTimesSlope) {
  const long rows = 5;
  const double g = 10.0, slope = 0.02;
  std::vector<double> z(rows);
  for (long r = 1; r <= rows; ++r) z[static_cast<size_t>(r - 1)] = slope * g * (rows - r);
  dem d(rows, 1, z);
  std::vector<double> index(rows + 1, 0.0);
  calc_topo_dex(d.elev, d.mask, index.data(), rows, 1, g);
  // Cell r collects r cells. For r = 1 this is ln(100 / (0.5 x 10 x 0.02)) = ln 1000. The last row
  // has no lower neighbour and therefore no slope to test, so the loop stops before it.
  for (long r = 1; r < rows; ++r) {
    EXPECT_NEAR(index[r], std::log(r * g * g / (0.5 * g * slope)), 1e-12) << r;
  }
}

TEST(TopographicIndexTest, NegativeIndexAndEndlessPassesAreRefused) {
  // A drop of 1000 m over 10 m is a slope of 100, so the index would be ln(100 / (0.5 x 10 x 100))
  // = ln 0.2, which is negative.
  dem cliff(1, 2, {1000.0, 0.0});
  std::vector<double> index(3, 0.0);
  EXPECT_THROW(
      {
        try {
          calc_topo_dex(cliff.elev, cliff.mask, index.data(), 1, 2, 10.0);
        } catch (int code) {
          EXPECT_EQ(code, 146);
          // Rethrown so that EXPECT_THROW still sees the int after its value has been checked.
          throw;
        }
      },
      int);
  // A column rising row by row is finished one cell per pass.
  const long rows = 1002;
  std::vector<double> z(rows);
  // Height grows with the row number, the reverse of the plane test, so area has to travel from
  // the last row up to the first.
  for (long r = 0; r < rows; ++r) z[static_cast<size_t>(r)] = static_cast<double>(r);
  dem stair(rows, 1, z);
  std::vector<double> out(rows + 1, 0.0);
  int code = 0;
  try {
    calc_topo_dex(stair.elev, stair.mask, out.data(), rows, 1, 10.0);
  } catch (int c) {
    code = c;
  }
  EXPECT_EQ(code, 138);
}

}  // namespace

namespace {

// One increment (n = 1) with no input and no demand: base flow from both lower stores, the
// percolation demand from the lower zone's deficiency, interflow from what percolation leaves,
// and the split of percolation between tension, supplementary and primary water, by hand.
TEST(SacSmaTest, OneIncrementPercolatesByTheDeficiencyAndSplitsItBetweenTheLowerStores) {
  fland_params p = basin();
  p.uztwm = 50.0;
  p.uzfwm = 40.0;
  p.lztwm = 100.0;
  p.lzfsm = 50.0;
  p.lzfpm = 200.0;
  p.uzk = 0.3;
  p.lzsk = 0.1;
  p.lzpk = 0.01;
  p.zperc = 5.0;
  p.rexp = 1.8;
  p.pfree = 0.3;
  p.saved = 0.0;
  // Comes to 7, the factor in front of the percolation formula below.
  p.percolation_base = 0.1 * 50.0 + 0.01 * 200.0;
  p.uztwc = 50.0;
  p.uzfwc = 3.5;
  p.lztwc = 80.0;
  p.lzfsc = 10.0;
  p.lzfpc = 100.0;
  p.residual_balance = 0.0;
  double et = 0.0, deep = 0.0;
  sac_sma(p, &et, 0.0, &deep);

  const double base = 10.0 * 0.1 + 100.0 * 0.01;  // the stores drain to 9 and 99 first
  // Uses the contents after base flow: (101 + 41 + 20) / 350 = 0.463. With the stores' initial 10
  // and 100 the result would be slightly too small.
  const double deficiency = (200.0 - 99.0 + 50.0 - 9.0 + 100.0 - 80.0) / 350.0;
  // About 1.378 mm. It leaves the free water before interflow does, so interflow takes 0.3 of the
  // remaining 2.122 mm, about 0.637.
  const double perc = 7.0 * (3.5 / 40.0) * (1.0 + 5.0 * std::pow(deficiency, 1.8));
  const double inter = (3.5 - perc) * 0.3;
  const double to_free = 0.3 * perc;
  // The primary store's part of the free percolation: its share of capacity, 200 / 250 = 0.8,
  // weighted by how empty each store is. Here it is 0.808 / 1.325 = 0.61, so the supplementary
  // store gets 0.39.
  const double share = 0.8 * 2.0 * (1.0 - 99.0 / 200.0) / ((1.0 - 9.0 / 50.0) + (1.0 - 99.0 / 200.0));
  const double to_supplementary = to_free * (1.0 - share);
  EXPECT_NEAR(p.step_runoff, base + inter, 1e-12);
  EXPECT_NEAR(p.uzfwc, (3.5 - perc) * 0.7, 1e-12);
  EXPECT_NEAR(p.lztwc, 80.0 + 0.7 * perc, 1e-12);
  EXPECT_NEAR(p.lzfsc, 9.0 + to_supplementary, 1e-12);
  EXPECT_NEAR(p.lzfpc, 99.0 + to_free - to_supplementary, 1e-12);
  EXPECT_EQ(p.uztwc, 50.0);
  EXPECT_LT(std::fabs(p.residual_balance), 1e-12);
}

}  // namespace

namespace {

// A demand beyond the tension water takes the rest from free water that can spare it; the upper
// zone then rebalances to equal fractions of its capacities.
TEST(SacSmaTest, DemandBeyondTheTensionWaterTakesTheRestFromFreeWaterThatHoldsIt) {
  fland_params p = basin();
  p.uztwm = 50.0;
  p.uzfwm = 100.0;
  p.uztwc = 2.0;
  p.uzfwc = 70.0;
  // No interflow and, with the settings below, no percolation or base flow, so the 72 mm in the
  // upper zone can leave only through the demand.
  p.uzk = 0.0;
  p.lzsk = p.lzpk = 0.0;
  p.percolation_base = 0.0;
  p.residual_balance = 0.0;
  double et = 60.0, deep = 0.0;
  sac_sma(p, &et, 0.0, &deep);
  EXPECT_DOUBLE_EQ(et, 60.0);
  // 2 from tension water, 58 from free water; the 12 left spread as 12/150 of each capacity.
  EXPECT_NEAR(p.uztwc, 50.0 * 12.0 / 150.0, 1e-12);
  // Without the rebalancing, tension water would be left at 0 and free water at 12. Equal
  // fractions of 0.08 give 4 and 8.
  EXPECT_NEAR(p.uzfwc, 100.0 * 12.0 / 150.0, 1e-12);
  EXPECT_LT(std::fabs(p.residual_balance), 1e-12);
}

// Capacities need only be positive: one below 1 mm is read as it stands.
TEST_F(SacramentoFileTest, SmallPositiveCapacityIsAccepted) {
  EXPECT_EQ(warnings_of("VESKA_SACRAMENTO\n" + cards("uzfwm 20", "uzfwm 0.5")), "");
  EXPECT_DOUBLE_EQ(p.uzfwm, 0.5);
}

}  // namespace
