/*
 * Parameters are read once from a card file, corrected and turned from fractions into depths,
 * after which each update drains and refills the two stores held in the same congw_params. The
 * contents carry the state from one update to the next, so reading has to come before the first
 * update. Reading ends with the upslope areas, which the update itself does not use.
 */
#include "conceptual_groundwater.h"

#include <cstdio>

#include "c_format.h"
#include "card_line.h"
#include "err_struct.h"
#include "lumped_accumulation.h"
#include "token_readers.h"

namespace {

constexpr int64_t kUnknownCard = 8;
constexpr card_keyword kCgwCards[] = {
    {"veska_conceptual_gw", 0}, {"slow_max", 1},     {"fast_max", 2},
    {"slow_rate", 3},           {"fast_rate", 4},    {"slow_content", 5},
    {"fast_content", 6},        {"underflow_percent", 7}};

const card_file_texts kCgwTexts{
    "veska_conceptual_gw",
    0,
    "The specified Sacramento model input parameter file does not\n"
    "have the proper header: VESKA_CONCEPTUAL_GW \n",
    "Premature end-of-file in the Conceptual GW parameter input file.\n",
    9,
    0,
    "Duplicate cards read in Conceptual_GW parameter file.\n"
    "There should be only 8 different cards in the file\nwith no duplicates.\n"};

// Maps a card code to the field it fills; the header code 0 and the unknown code 8 give null, so
// the caller stores nothing for them.
double* cgw_target(congw_params& p, int64_t code) {
  switch (code) {
    case 1: return &p.slow_max;
    case 2: return &p.fast_max;
    case 3: return &p.slow_rate;
    case 4: return &p.fast_rate;
    case 5: return &p.slow_content;
    case 6: return &p.fast_content;
    case 7: return &p.underflow_percent;
    default: return nullptr;
  }
}

void correct(double& value, bool wrong, double replacement, const char* name) {
  if (!wrong) return;
  value = replacement;
  c_fprintf(stderr, "WARNING:%s changed!\n", name);
}

}  // namespace

int64_t caGetCGWCard(char* line) { return classify_card_line(line, kCgwCards, kUnknownCard); }

void read_conceptual_gw_params(gFILE& file, int64_t&, congw_params& p, int64_t,
                               double* upslope_area, long** mask, const double* elev, long rows,
                               long cols, double g, input_layer& rio, err_struct& err) {
  read_card_header(file, rio, err, kCgwTexts);
  const std::vector<int> seen = read_counted_cards(
      file, rio, err, kCgwCards, kUnknownCard, 7, kCgwTexts,
      [](int64_t code) { return code >= 1 && code <= 7; },
      [&](int64_t code, char* rest) {
        if (double* target = cgw_target(p, code)) daReadDouble(rest, *target);
      });
  refuse_duplicate_cards(seen, err, kCgwTexts);
  // An empty store would divide by zero in the update, so it is corrected like a negative one.
  correct(p.slow_max, p.slow_max <= 0.0, 10.0, "slow_max");
  correct(p.fast_max, p.fast_max <= 0.0, 10.0, "fast_max");
  correct(p.slow_rate, p.slow_rate < 0.0, 0.01, "slow_rate");
  correct(p.fast_rate, p.fast_rate < 0.0, 0.01, "fast_rate");
  correct(p.slow_content, p.slow_content < 0.0, 0.01, "slow_content");
  correct(p.fast_content, p.fast_content < 0.0, 0.01, "fast_content");
  correct(p.underflow_percent, p.underflow_percent > 1.0, 0.01, "underflow_percent");
  // The file gives contents as fractions of capacity: 0.5 with a slow_max of 200 becomes 100. This
  // has to follow the corrections, or a replaced capacity or content would not reach the depth.
  p.slow_content *= p.slow_max;
  p.fast_content *= p.fast_max;
  // Outflow of one update with both stores exactly full.
  p.max_outflow = p.slow_rate * p.slow_max + p.fast_max * p.fast_rate;
  calc_upslope_area(elev, mask, upslope_area, rows, cols, g);
}

void calc_upslope_area(const double* elev, long** mask, double* upslope_area, long rows,
                       long cols, double g) {
  FILE* out = std::fopen("upslope.out", "w");
  if (out == nullptr) throw 139;
  mfd_grids m;
  try {
    // A FILE* does not close itself when an exception passes, so it is closed here before the
    // throw goes on.
    m = mfd_accumulate(elev, mask, rows, cols, g, 140);
  } catch (...) {
    std::fclose(out);
    throw;
  }
  c_fprintf(out, "north: %f\n", static_cast<double>(rows) * g + 1000000.0);
  c_fprintf(out, "south: %f\n", 1000000.0);
  c_fprintf(out, "east:  %f\n", static_cast<double>(cols) * g + 100000.0);
  c_fprintf(out, "west:  %f\n", 100000.0);
  c_fprintf(out, "rows:  %ld\n", rows);
  c_fprintf(out, "cols:  %ld\n", cols);
  for (long r = 1; r <= rows; ++r) {
    for (long c = 1; c <= cols; ++c) {
      // The mask value is the cell's index in upslope_area; cells with mask 0 have no entry there.
      if (mask[r][c] != 0) upslope_area[mask[r][c]] = m.area[m.at(r, c)];
    }
    c_fprintf(out, "\n");
  }
  std::fclose(out);
}

void conceptual_groundwater(double recharge, congw_params& p, double* slow_out,
                            double* fast_out) {
  *slow_out = p.slow_content * p.slow_rate;
  *fast_out = p.fast_content * p.fast_rate;
  double s = p.slow_content * (1.0 - p.slow_rate);
  double f = p.fast_content * (1.0 - p.fast_rate);
  if (recharge > 0.0) {
    const double h = p.fast_max / (p.fast_max + p.slow_max);
    const double fast_room = 1.0 - f / p.fast_max;
    // The fast store's part grows with its share of total capacity and its relative room. With
    // fast_max 10 and slow_max 30, h is 0.25: two empty stores give 0.25, a full slow and an empty
    // fast store 0.5, a full fast store beside a slow one with room 0.
    const double share = h * 2.0 * fast_room / ((1.0 - s / p.slow_max) + fast_room);
    double to_slow = (1.0 - share) * recharge;
    s += to_slow;
    if (s > p.slow_max) {
      // What the slow store cannot hold is taken back from to_slow and so goes to the fast store
      // below, keeping the water balance. With s 28, slow_max 30 and to_slow 5, s stops at 30 and
      // to_slow drops to 2.
      to_slow -= s - p.slow_max;
      s = p.slow_max;
    }
    f += recharge - to_slow;
  }
  p.slow_content = s;
  p.fast_content = f;
  p.step_outflow = *slow_out + *fast_out;
}
