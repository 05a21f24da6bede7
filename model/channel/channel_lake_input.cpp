/*
 * Reads the lake cards of the channel input file in a second pass and gives the channel lakes
 * their starting level, volume, area and flooded cells. The order in run() matters: arrays are
 * sized from the first pass's counts, the cards fill them, initial_state then works lake by lake,
 * and last the network is copied as it was read. Lakes are numbered from 1 in the order of their
 * LAKE cards. flood_links_below_lakes is a separate step that shortens or floods upstream links,
 * so it belongs after the reading, when the lake levels and the copies of the network exist.
 */
#include "channel_lake_input.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "allocators.h"
#include "c_format.h"
#include "card_line.h"
#include "channel_lakes.h"
#include "err_struct.h"
#include "g_file.h"
#include "link_type.h"
#include "model_state.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

// LINK is among the lake cards because a LAKE card is not read for a link number: it belongs to
// the link of the last LINK card.
enum lake_card : int64_t {
  kLink = 1,
  kLake,
  kMLake,
  kStatic,
  kNumRate,
  kMinWse,
  kInitWse,
  kMaxWse,
  kNumPts,
  kOther
};

constexpr card_keyword kLakeCards[] = {
    {"link", kLink},       {"lake", kLake},       {"mlake", kMLake},
    {"static", kStatic},   {"numrate", kNumRate}, {"minwse", kMinWse},
    {"initwse", kInitWse}, {"maxwse", kMaxWse},   {"numpts", kNumPts},
};

// Least height of the level above the ground for a cell to count as under water, so that rounding
// at an equal level floods nothing.
constexpr double kLevelGap = 1e-7;
// Groundwater boundary code written to gwbound for a cell under a lake whose losses are simulated.
constexpr long kUnderLake = 7;
// Row and column pairs on one line of a NUMPTS list; read_search_cells fetches a new line after
// this many.
constexpr long kPairsPerLine = 10;

[[noreturn]] void fail(const std::string& text) {
  err_struct err;
  err.code = 400;
  err.message << text;
  throw err;
}

// One reading of the file. It keeps references to the caller's file, model and counts, so it must
// not outlive the call that made it.
class lake_reader {
 public:
  lake_reader(gFILE& file, main_var_struct& mv, const chan_lake_counts& counts, replace_io* rio)
      : file_(file), mv_(mv), counts_(counts), rio_(rio), line_(kLineLength) {}

  void run() {
    // Search cells are checked against the mask while the cards are read, and initial_state
    // subtracts ground elevations, so both arrays must be there before the work starts.
    if (mv_.elev == nullptr || mv_.mask == nullptr || mv_.cell_count < 1) {
      fail(
          c_format<const char*>("Error in the channel input file %s: its channel lakes need the "
                                "watershed mask and the ground elevations, which this reading "
                                "was not given.\n",
                                file_.name()));
    }
    allocate();
    read_cards();
    // Waits until the whole file is read, since an MLAKE card under a later lake still decides
    // whether the project's bed thickness applies to this one.
    for (long l = 1; l <= counts_.lakes; ++l) initial_state(l);
    keep_network_as_read();
  }

 private:
  [[noreturn]] void refuse(const char* card, const std::string& what) const {
    fail(c_format<const char*, long, const char*>(
             "Error in the channel input file %s, line %ld, card %s: ", file_.name(), line_number_,
             card) +
         what + "\n");
  }
  // Lines are read through here so that line_number_ stays in step with the file for the messages
  // of refuse().
  bool next_line() {
    if (!rio_->GetLine(line_.data(), file_)) return false;
    ++line_number_;
    return true;
  }
  void need_line(const char* card, const char* what) {
    if (!next_line()) refuse(card, std::string("the file ends before ") + what);
  }
  // Takes the next number from the current line; repeated calls move along it, as read_rating does
  // for its three columns. A missing number stops the reading instead of leaving a zero in the
  // model.
  double number(const char* card) {
    double v = 0.0;
    if (!daReadDouble(line_.data(), v)) refuse(card, "a number is missing");
    return v;
  }
  long integer(const char* card) {
    int64_t v = 0;
    if (!daReadLong(line_.data(), v)) refuse(card, "a whole number is missing");
    return static_cast<long>(v);
  }
  // Cards that fill lake arrays get their index here, so one that comes ahead of the first LAKE
  // card cannot write into slot 0.
  long current_lake(const char* card) const {
    if (lake_ == 0) refuse(card, "the card comes before any LAKE card");
    return lake_;
  }

  void allocate();
  void read_cards();
  void read_rating(long lake, long n);
  void read_search_cells(long lake, long n);
  void initial_state(long l);
  void keep_network_as_read();

  gFILE& file_;
  main_var_struct& mv_;
  const chan_lake_counts& counts_;
  replace_io* rio_;
  std::vector<char> line_;
  long line_number_ = 0;
  long link_ = 0;
  // Lake that the cards now being read belong to; 0 until the first LAKE card.
  long lake_ = 0;
  // Set by an MLAKE card of whichever lake, and not reset between lakes.
  long mlake_given_ = 0;
};

void lake_reader::allocate() {
  const std::size_t n = static_cast<std::size_t>(counts_.lakes + 1);
  // assign also clears what an earlier reading left, so a lake without a STATIC, NUMRATE or MLAKE
  // card has 0 in its flag, which initial_state relies on.
  for (auto* v : {&mv_.numpts, &mv_.lake_cells, &mv_.yes_static_lake, &mv_.yes_defined_curve_lake,
                  &mv_.numrate, &mv_.calc_loss}) {
    v->assign(n, 0);
  }
  for (auto* v : {&mv_.minwse, &mv_.initwse, &mv_.maxwse, &mv_.lake_volume,
                  &mv_.cumulative_lake_evap, &mv_.prevlake_volume, &mv_.lake_volume_last_chan,
                  &mv_.lake_area, &mv_.lake_elev, &mv_.lake_in_dv, &mv_.lake_out_dv, &mv_.Mlake}) {
    v->assign(n, 0.0);
  }
  const long lakes = counts_.lakes;
  const long link_dim = static_cast<long>(mv_.links + 1);
  const long node_dim = static_cast<long>(mv_.maxnodes + 1);
  const long cells = static_cast<long>(mv_.cell_count + 1);
  // The middle index is 1 for the row and 2 for the column of a search point, and points count
  // from 1. Room for one point is kept even when the file has no NUMPTS card.
  i3_alloc(lakes + 1, 3, std::max(counts_.max_numpts, 1L) + 1, &mv_.lake_search, "lake_search");
  l_alloc(&mv_.lake2link, link_dim, "lake2link");
  l_alloc(&mv_.lake_mask, cells, "lake_mask");
  l_alloc(&mv_.new_flooded_grid, cells, "new_flooded_grid");
  d2_alloc(node_dim, link_dim, &mv_.pct_flooded, "pct_flooded");
  l2_alloc(node_dim, link_dim, &mv_.status_node, "status_node");
  // When the file has no rating points the tables are not allocated here. read_rating refuses a
  // count above max_numrate, so it cannot index them then.
  if (counts_.max_numrate > 0) {
    for (double*** t : {&mv_.lake_rate_elev, &mv_.lake_rate_area, &mv_.lake_rate_volume}) {
      d2_alloc(lakes + 1, counts_.max_numrate + 1, t, "lake rating table");
    }
  }
}

void lake_reader::read_cards() {
  std::rewind(static_cast<FILE*>(file_));
  line_number_ = 0;
  while (next_line()) {
    switch (classify_card_line(line_.data(), kLakeCards, kOther)) {
      case kLink:
        link_ = integer("LINK");
        if (link_ < 1 || link_ > mv_.links) refuse("LINK", "the link lies outside the network");
        break;
      case kLake:
        // Checked before the store, because the lake arrays have room only for the number of lakes
        // found by the first pass.
        if (++lake_ > counts_.lakes) refuse("LAKE", "more LAKE cards than the first pass found");
        mv_.lake2link[link_] = lake_;
        break;
      case kMLake: {
        const long l = current_lake("MLAKE");
        mv_.Mlake[l] = number("MLAKE");
        mv_.calc_loss[l] = 1;
        mlake_given_ = 1;
        break;
      }
      case kStatic:
        mv_.yes_static_lake[current_lake("STATIC")] = 1;
        break;
      case kNumRate: {
        const long l = current_lake("NUMRATE");
        read_rating(l, integer("NUMRATE"));
        break;
      }
      case kMinWse:
        mv_.minwse[current_lake("MINWSE")] = number("MINWSE");
        break;
      case kInitWse:
        mv_.initwse[current_lake("INITWSE")] = number("INITWSE");
        break;
      case kMaxWse:
        mv_.maxwse[current_lake("MAXWSE")] = number("MAXWSE");
        break;
      case kNumPts: {
        const long l = current_lake("NUMPTS");
        read_search_cells(l, integer("NUMPTS"));
        break;
      }
      // Cards that describe the links themselves are passed over in this pass.
      default:
        break;
    }
  }
}

void lake_reader::read_rating(long lake, long n) {
  // The upper limit is the size the tables were allocated with.
  if (n < 1 || n > counts_.max_numrate) {
    refuse("NUMRATE", c_format<long>("%ld rating points are not a table", n));
  }
  mv_.numrate[lake] = n;
  for (long k = 1; k <= n; ++k) {
    need_line("NUMRATE", "the last rating point");
    // A line holds elevation, volume and area in this order. Points should be listed with rising
    // values, because lake_rating_curve_interpolator takes the first and last as the ends of the
    // range.
    mv_.lake_rate_elev[lake][k] = number("NUMRATE");
    mv_.lake_rate_volume[lake][k] = number("NUMRATE");
    mv_.lake_rate_area[lake][k] = number("NUMRATE");
  }
  mv_.yes_defined_curve_lake[lake] = 1;
}

// Fills the order in which the lake spreads over its cells. Lakes without a rating curve later
// treat the first lake_cells entries as the flooded ones, so the list has to run from the lowest
// cell to the highest; this is not checked here.
void lake_reader::read_search_cells(long lake, long n) {
  if (n < 1 || n > counts_.max_numpts) {
    refuse("NUMPTS", c_format<long>("a lake needs at least one search cell, not %ld", n));
  }
  mv_.numpts[lake] = n;
  for (long k = 1; k <= n; ++k) {
    // Fetches a line at k = 1, 11, 21 and so on, so 23 cells take three lines, the last with three
    // pairs.
    if ((k - 1) % kPairsPerLine == 0) need_line("NUMPTS", "the last search cell");
    const long row = integer("NUMPTS");
    const long col = integer("NUMPTS");
    // The search cells index the mask, so each must be a cell of the watershed.
    if (row < 1 || row > mv_.grid_rows || col < 1 || col > mv_.grid_cols ||
        mv_.mask[row][col] < 1) {
      fail(c_format<long, long, long, long>(
          "Error: search cell %ld of lake %ld (row %ld, column %ld) lies outside the "
          "watershed.\n",
          k, lake, row, col));
    }
    mv_.lake_search[lake][1][k] = row;
    mv_.lake_search[lake][2][k] = col;
  }
}

void lake_reader::initial_state(long l) {
  c_printf<long, double>("Minimum Water Surface Elevation Lake #%ld: %.2lf\n", l, mv_.minwse[l]);
  c_printf<long, double>("Initial Water Surface Elevation Lake #%ld: %.2lf\n", l, mv_.initwse[l]);
  c_printf<long, double>("Maximum Water Surface Elevation Lake #%ld: %.2lf\n", l, mv_.maxwse[l]);
  c_printf<long, long>("number of coords for lake #%ld's search order: %ld\n", l, mv_.numpts[l]);
  if (mv_.numpts[l] < 1) {
    fail(c_format<const char*, long>(
        "Error in the channel input file %s: lake %ld has no NUMPTS search cells.\n", file_.name(),
        l));
  }
  // The project's lake seepage (M_LAKE) gives its bed thickness to lakes without their own.
  const long loss_flag = counts_.lake_loss_flag != 0 || mv_.m_lake != 0 ? 1 : 0;
  // One MLAKE card anywhere in the file turns the project's value off for all lakes; then only
  // lakes with their own card have losses.
  if (loss_flag != 0 && mlake_given_ == 0) {
    mv_.Mlake[l] = mv_.m_lake_value;
    mv_.calc_loss[l] = 1;
  }
  if (loss_flag == 1 && mv_.calc_loss[l] == 1) {
    c_printf<long, double>("Simulating Lake Losses for Lake #%ld, Bed Thickness: %.1lf cm\n", l,
                           mv_.Mlake[l]);
  }
  // The boundary code of a cell changes only if this lake loses water to a simulated groundwater
  // layer.
  const bool gw_cells =
      loss_flag == 1 && mv_.calc_loss[l] == 1 && mv_.gw_simulation == 1 && mv_.gwbound != nullptr;
  const double w2 = mv_.grid_size * mv_.grid_size;
  const double init = mv_.initwse[l];
  mv_.lake_volume[l] = 0.0;
  mv_.lake_cells[l] = 0;
  mv_.lake_in_dv[l] = 0.0;
  mv_.lake_out_dv[l] = 0.0;
  // Marks a cell as belonging to the lake and counts it; the volume is left to the caller, since a
  // rating curve gives it directly.
  auto take = [&](long c) {
    mv_.lake_mask[c] = l;
    ++mv_.lake_cells[l];
    if (gw_cells) mv_.gwbound[c] = kUnderLake;
  };
  auto cell_of = [&](long p) {
    return mv_.mask[mv_.lake_search[l][1][p]][mv_.lake_search[l][2][p]];
  };
  if (mv_.yes_defined_curve_lake[l] == 1) {
    const long n = mv_.numrate[l];
    mv_.lake_elev[l] = init;
    // The curve is read twice: level to volume, then that volume to area. The volume must
    // therefore be set first.
    mv_.lake_volume[l] =
        lake_rating_curve_interpolator(l, init, n, mv_.lake_rate_elev, mv_.lake_rate_volume, false);
    mv_.lake_area[l] = lake_rating_curve_interpolator(
        l, mv_.lake_volume[l], n, mv_.lake_rate_volume, mv_.lake_rate_area, false);
    mv_.prevlake_volume[l] = mv_.lake_volume[l];
    for (long p = 1; p <= mv_.numpts[l]; ++p) {
      const long c = cell_of(p);
      // A static lake holds all its search cells from the start, whatever their elevation, and
      // stage_table_lake leaves that extent alone.
      if (mv_.yes_static_lake[l] != 0 || init - mv_.elev[c] > kLevelGap) take(c);
    }
    return;
  }
  for (long p = 1; p <= mv_.numpts[l]; ++p) {
    const long c = cell_of(p);
    if (mv_.elev[c] < init - kLevelGap) {
      take(c);
      // Without a curve the volume is the sum of the water columns. With grid_size 10, a level of
      // 10.0 and cells at 8.0 and 9.5, it is 2.0 * 100 + 0.5 * 100 = 250, and the area below
      // becomes 200.
      mv_.lake_volume[l] += (init - mv_.elev[c]) * w2;
    }
  }
  if (mv_.lake_cells[l] == 0) {
    c_printf<long>(
        "WARNING: The initial water surface elevation specified for lake %ld is below all "
        "overland cell elevations in the lake \n",
        l);
    std::fputs(
        "Consider raising you initial lake elevation to inundate at least one overland cell in "
        "the lake \nVESKA will proceed with your specified initial water surface elevation "
        "assuming one overland cell is inundated \nExpect problems if you choose to proceed in "
        "this manner \n",
        stdout);
    // The first search cell stands in for the lake, so the area is one cell and not zero. The
    // volume stays 0.
    take(cell_of(1));
    mv_.lake_cells[l] = 1;
  }
  mv_.lake_elev[l] = init;
  // lake_calcs works from the change since prevlake_volume, so starting equal means the first call
  // sees only what has flowed since.
  mv_.prevlake_volume[l] = mv_.lake_volume[l];
  mv_.lake_volume_last_chan[l] = mv_.lake_volume[l];
  mv_.lake_area[l] = static_cast<double>(mv_.lake_cells[l]) * w2;
}

// Copies the links before lakes change them: flood_links_below_lakes alters nx and ltype, and
// these copies keep the values from the file.
void lake_reader::keep_network_as_read() {
  const long link_dim = static_cast<long>(mv_.links + 1);
  const long width = counts_.max_upstream + 1;
  mv_.og_nlinks = mv_.links;
  for (long** list : {&mv_.og_ndep, &mv_.og_dslink, &mv_.og_lytpe}) l_alloc(list, link_dim, "og_");
  l2_alloc(link_dim, width, &mv_.og_uslinks, "og_uslinks");
  for (long k = 1; k <= mv_.links; ++k) {
    mv_.og_ndep[k] = mv_.ndep[k];
    mv_.og_dslink[k] = mv_.dslink[k];
    mv_.og_lytpe[k] = mv_.ltype[k];
    // og_nx1 is not allocated here, so it must already reach up to index links.
    mv_.og_nx1[k] = mv_.nx[k];
    for (long j = 1; j <= mv_.ndep[k]; ++j) mv_.og_uslinks[k][j] = mv_.uslinks[k][j];
  }
  // The switch goes on last, after the cards and starting states have passed their checks.
  mv_.chan_lakes = 1;
  mv_.num_lakes = counts_.lakes;
}

}  // namespace

void read_chan_lakes(gFILE& file, main_var_struct& mv, const chan_lake_counts& counts,
                     replace_io* rio) {
  lake_reader(file, mv, counts, rio).run();
}

// Walks each upstream link from its last node back while the water surface there is not above the
// lake. With nx = 5, a level of 12.0 and surfaces of 11.0, 11.8 and 12.4 at nodes 5, 4 and 3,
// nodes 5 and 4 take 12.0 with no flow and nx becomes 3.
void flood_links_below_lakes(main_var_struct& s) {
  for (long link = static_cast<long>(s.links); link >= 1; --link) {
    if (!is_lake_or_flooded(s.ltype[link])) continue;
    const long lake = s.lake2link[link];
    // Skips a link that has no lake number, or one beyond the lake arrays.
    if (lake < 1 || static_cast<std::size_t>(lake) >= s.lake_elev.size()) continue;
    const double level = s.lake_elev[lake];
    for (long j = 1; j <= s.ndep[link]; ++j) {
      const long up = s.uslinks[link][j];
      for (long k = s.nx[up]; k > 0 && s.yp[k][up] <= level; --k) {
        --s.nx[up];
        s.qp[k][up] = 0.0;
        s.yp[k][up] = level;
        // The lake step gives a node back to its link only when the lake has taken it.
        if (s.status_node != nullptr) s.status_node[k][up] = 1;
      }
      if (s.nx[up] == 0) {
        // The flag is added to the type, so its other bits stay. With the lake number set as well,
        // the outer loop treats this link as part of the lake when it gets to it.
        s.ltype[up] |= kLinkFlooded;
        s.lake2link[up] = lake;
      }
    }
  }
}
