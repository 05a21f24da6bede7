/*
 * Runs a soil-moisture account of two upper and three lower stores, and reads its parameters from
 * a card file. The reader must come first: it turns store contents from fractions into depths and
 * derives the percolation base, on which sac_sma depends. Each sac_sma call then takes
 * evapotranspiration, rebalances the stores, and routes the input through sub-steps, keeping its
 * state in fland_params for the next call. A separate function fills a topographic index from the
 * elevation grid.
 */
#include "sacramento.h"

#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "card_line.h"
#include "err_struct.h"
#include "lumped_accumulation.h"
#include "token_readers.h"

namespace {

constexpr int64_t kUnknownCard = 20;
// These codes are repeated in the switch of sac_target and in the code test of the reader, so a
// new card has to be added in all three places. kUnknownCard must stay outside the codes used.
constexpr card_keyword kSacCards[] = {
    {"veska_sacramento", 0}, {"uztwm", 1}, {"uzfwm", 2},  {"uzk", 3},         {"zperc", 4},
    {"rexp", 5},             {"lztwm", 6}, {"lzfsm", 7},  {"lzfpm", 8},       {"lzsk", 9},
    {"lzpk", 10},            {"pfree", 11}, {"uztwc", 12}, {"uzfwc", 13},     {"lztwc", 14},
    {"lzfsc", 15},           {"lzfpc", 16}, {"num_basins", 17}, {"basin", 18}, {"saved", 19}};

const card_file_texts kSacTexts{
    "veska_sacramento",
    144,
    nullptr,
    "Premature end-of-file in the Sacramento parameter input file.\n",
    21,
    145,
    nullptr};

double* sac_target(fland_params& p, int64_t code) {
  switch (code) {
    case 1: return &p.uztwm;
    case 2: return &p.uzfwm;
    case 3: return &p.uzk;
    case 4: return &p.zperc;
    case 5: return &p.rexp;
    case 6: return &p.lztwm;
    case 7: return &p.lzfsm;
    case 8: return &p.lzfpm;
    case 9: return &p.lzsk;
    case 10: return &p.lzpk;
    case 11: return &p.pfree;
    case 12: return &p.uztwc;
    case 13: return &p.uzfwc;
    case 14: return &p.lztwc;
    case 15: return &p.lzfsc;
    case 16: return &p.lzfpc;
    case 19: return &p.saved;
    default: return nullptr;
  }
}

void warn_changed(const char* name) { c_fprintf(stderr, "WARNING:%s changed!\n", name); }

// A content given as a fraction of its capacity is kept within (0, 1].
void limit_fraction(double& value, const char* name) {
  // The replacement is not the nearest bound: 1.2 becomes 0.99 and -0.1 becomes 0.01. Exactly 0
  // and 1 pass unchanged.
  if (value > 1.0) {
    value = 0.99;
    warn_changed(name);
  }
  if (value < 0.0) {
    value = 0.01;
    warn_changed(name);
  }
}

// Keeps rates within 0 to 1, with 0.5 and 0.05 as replacements. sac_sma raises 1 - rate to a
// fractional power, which would be NaN for a rate above 1.
void limit_rate(double& value, const char* name) {
  if (value > 1.0) {
    value = 0.5;
    warn_changed(name);
  }
  if (value < 0.0) {
    value = 0.05;
    warn_changed(name);
  }
}

}  // namespace

// On entry et holds the demand, on return the depth actually taken; deep is set to 0. Works on
// local copies of the stores and writes them back at the end.
void sac_sma(fland_params& p, double* et, double input, double* deep) {
  const double demand = *et;
  double uztwc = p.uztwc, uzfwc = p.uzfwc, lztwc = p.lztwc, lzfsc = p.lzfsc, lzfpc = p.lzfpc;
  const double s0 = uztwc + uzfwc + lztwc + lzfsc + lzfpc;

  // Tension water gives up the demand in proportion to its filling: demand 4 with 25 of 50 filled
  // takes 2.
  double e1 = demand * uztwc / p.uztwm;
  double e2 = 0.0;
  uztwc -= e1;
  if (uztwc < 0.0) {
    // Reached when the demand exceeds the capacity. Adding the negative content cuts e1 back to
    // what was there: demand 60 on 25 of 50 gives 30, then 25, and leaves 35 to ask of the free
    // water.
    e1 += uztwc;
    uztwc = 0.0;
    const double rest = demand - e1;
    if (uzfwc >= rest) {
      e2 = rest;
      uzfwc -= rest;
    } else {
      e2 = uzfwc;
      uzfwc = 0.0;
    }
  }
  // When tension water is relatively drier than free water, both are set to their common filling,
  // which keeps the sum: 20 of 50 and 20 of 30 become 25 and 15.
  if (uztwc / p.uztwm < uzfwc / p.uzfwm) {
    const double ratio = (uztwc + uzfwc) / (p.uztwm + p.uzfwm);
    uztwc = p.uztwm * ratio;
    uzfwc = p.uzfwm * ratio;
  }
  // The saved part is left out of the comparison. The reader caps saved at the primary content,
  // which keeps the divisor positive.
  const double lz_ratio =
      (lztwc + lzfsc + lzfpc - p.saved) / (p.lztwm + p.lzfsm + p.lzfpm - p.saved);
  if (lztwc / p.lztwm < lz_ratio) {
    const double d = (lz_ratio - lztwc / p.lztwm) * p.lztwm;
    lztwc += d;
    lzfsc -= d;
    // What the supplementary store cannot supply is taken from the primary store, so the
    // lower-zone total is unchanged.
    if (lzfsc < 0.0) {
      lzfpc += lzfsc;
      lzfsc = 0.0;
    }
  }

  // Input first fills the room in upper tension water; what exceeds it enters the sub-steps.
  double excess = input - (p.uztwm - uztwc);
  if (excess < 0.0) {
    excess = 0.0;
    uztwc += input;
  } else {
    uztwc = p.uztwm;
  }

  // One more sub-step for each 5 units of water: uzfwc + excess = 12 gives 3 sub-steps. The sum is
  // at least 1 for non-negative water, so f stays finite.
  const long n = static_cast<long>((uzfwc + excess) / 5.0 + 1.00001);
  const double f = 1.0 / static_cast<double>(n);
  const double pinc = excess * f;
  double duz = p.uzk, dlzs = p.lzsk, dlzp = p.lzpk;
  if (n > 1) {
    // Rates compound, so dividing by n would be wrong: uzk 0.3 over 3 sub-steps needs about 0.112
    // each, since 0.888 cubed is 0.7.
    duz = 1.0 - std::pow(1.0 - p.uzk, f);
    dlzs = 1.0 - std::pow(1.0 - p.lzsk, f);
    dlzp = 1.0 - std::pow(1.0 - p.lzpk, f);
  }
  double base = 0.0, surface = 0.0, inter = 0.0;
  for (long i = 0; i < n; ++i) {
    base += lzfsc * dlzs + lzfpc * dlzp;
    lzfpc *= 1.0 - dlzp;
    lzfsc *= 1.0 - dlzs;
    if (uzfwc + pinc <= 0.01) continue;
    // Relative emptiness of the lower zone, 0 when full and 1 when empty; it raises percolation by
    // up to the factor 1 + zperc.
    const double deficiency = (p.lzfpm - lzfpc + p.lzfsm - lzfsc + p.lztwm - lztwc) /
                              (p.lzfpm + p.lzfsm + p.lztwm);
    double perc = p.percolation_base * f * (uzfwc / p.uzfwm) *
                  (1.0 + p.zperc * std::pow(deficiency, p.rexp));
    if (perc > uzfwc) {
      perc = uzfwc;
      uzfwc = 0.0;
    } else {
      uzfwc -= perc;
      // Water beyond the total lower-zone capacity goes back to the upper free store before
      // interflow is drawn from it.
      const double over = lzfpc + lzfsc + lztwc + perc - p.lzfpm - p.lzfsm - p.lztwm;
      if (over > 0.0) {
        perc -= over;
        uzfwc += over;
      }
      const double drained = uzfwc * duz;
      inter += drained;
      uzfwc -= drained;
    }
    const double to_tension = (1.0 - p.pfree) * perc;
    double spill = 0.0;
    if (p.lztwm - lztwc >= to_tension) {
      lztwc += to_tension;
    } else {
      // Tension water that no longer fits joins the free share.
      spill = to_tension - (p.lztwm - lztwc);
      lztwc = p.lztwm;
    }
    const double to_free = p.pfree * perc + spill;
    if (to_free > 0.0) {
      const double h = p.lzfpm / (p.lzfpm + p.lzfsm);
      const double primary_room = 1.0 - lzfpc / p.lzfpm;
      const double share = h * 2.0 * primary_room / ((1.0 - lzfsc / p.lzfsm) + primary_room);
      double to_supplementary = to_free - share * to_free;
      lzfsc += to_supplementary;
      if (lzfsc > p.lzfsm) {
        // The supplementary store keeps what fits; the primary store receives the rest through the
        // subtraction below, so nothing of to_free is lost.
        to_supplementary -= lzfsc - p.lzfsm;
        lzfsc = p.lzfsm;
      }
      lzfpc += to_free - to_supplementary;
    }
    if (pinc > 0.0) {
      // Added after percolation and interflow, so it first drains in the next sub-step. With an
      // increment of 4 and room for 1, 3 run off at the surface.
      if (pinc >= p.uzfwm - uzfwc) {
        surface += pinc - (p.uzfwm - uzfwc);
        uzfwc = p.uzfwm;
      } else {
        uzfwc += pinc;
      }
    }
  }
  p.uztwc = uztwc;
  p.uzfwc = uzfwc;
  p.lztwc = lztwc;
  p.lzfsc = lzfsc;
  p.lzfpc = lzfpc;
  const double outflow = surface + base + inter;
  p.step_runoff = outflow;
  *et = e1 + e2;
  *deep = 0.0;
  const double s1 = uztwc + uzfwc + lztwc + lzfsc + lzfpc;
  // Accumulates storage loss plus input minus evapotranspiration and outflow; apart from rounding
  // it stays 0 while every unit is accounted for.
  p.residual_balance += (s0 - s1) + input - (e1 + e2) - outflow;
}

int64_t caGetSACCard(char* line) { return classify_card_line(line, kSacCards, kUnknownCard); }

void read_sacramento_params(gFILE& file, int64_t& basins, fland_params& p, int64_t topo_flag,
                            double* topo_dex, long** mask, const double* elev, long rows,
                            long cols, double g, input_layer& rio, err_struct& err) {
  read_card_header(file, rio, err, kSacTexts);
  const std::vector<int> seen = read_counted_cards(
      file, rio, err, kSacCards, kUnknownCard, 17, kSacTexts,
      [](int64_t code) { return (code >= 1 && code <= 16) || code == 19; },
      [&](int64_t code, char* rest) {
        if (double* target = sac_target(p, code)) {
          daReadDouble(rest, *target);
        } else if (code == 17) {
          daReadLong(rest, basins);
        }
      });
  refuse_duplicate_cards(seen, err, kSacTexts);

  const struct {
    const char* name;
    double value;
  } capacities[] = {{"uztwm", p.uztwm}, {"uzfwm", p.uzfwm}, {"lztwm", p.lztwm},
                    {"lzfsm", p.lzfsm}, {"lzfpm", p.lzfpm}};
  for (const auto& c : capacities) {
    // These capacities are divisors in sac_sma. The positive test with continue also lets a NaN
    // fall through to the error.
    if (c.value > 0.0) continue;
    err.code = 400;
    err.message << c_format("Error: Sacramento parameter %s must be greater than 0.\n", c.name);
    throw 400;
  }

  limit_fraction(p.uztwc, "uztwc");
  limit_fraction(p.uzfwc, "uzfwc");
  limit_fraction(p.lztwc, "lztwc");
  limit_fraction(p.lzfsc, "lzfsc");
  limit_fraction(p.lzfpc, "lzfpc");
  // From here on the contents are depths: 0.4 of a capacity of 50 becomes 20. The fractions must
  // be limited before this step.
  p.uztwc *= p.uztwm;
  p.uzfwc *= p.uzfwm;
  p.lztwc *= p.lztwm;
  p.lzfsc *= p.lzfsm;
  p.lzfpc *= p.lzfpm;
  limit_rate(p.uzk, "uzk");
  limit_rate(p.lzsk, "lzsk");
  limit_rate(p.lzpk, "lzpk");
  // Compared after the conversion, so saved is a depth, not a fraction.
  if (p.saved > p.lzfpc) {
    p.saved = p.lzfpc;
    warn_changed("saved");
  }
  // Outflow of a full lower zone in one step: rates 0.05 and 0.01 on capacities 40 and 100 give 2
  // + 1 = 3.
  p.percolation_base = p.lzsk * p.lzfsm + p.lzfpm * p.lzpk;
  if (topo_flag != 0) calc_topo_dex(elev, mask, topo_dex, rows, cols, g);
}

void calc_topo_dex(const double* elev, long** mask, double* topo_dex, long rows, long cols,
                   double g) {
  const mfd_grids m = mfd_accumulate(elev, mask, rows, cols, g, 138);
  bool negative = false;
  for (long r = 1; r <= rows; ++r) {
    for (long c = 1; c <= cols; ++c) {
      const size_t k = m.at(r, c);
      topo_dex[mask[r][c]] = m.index[k];
      // A negative index matters for active cells alone. The throw waits until the loops end, so
      // topo_dex is filled completely even then.
      if (m.active[k] != 0 && m.index[k] < 0.0) negative = true;
    }
  }
  if (negative) throw 146;
}
