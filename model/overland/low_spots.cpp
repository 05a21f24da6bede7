/*
 * Reads the low spots of the dikes and moves water over them with a weir law. The file is read
 * twice, once to count the cards and once to fill an array of that size. In the flow step each low
 * spot joins a cell to its neighbour on the given side; both are first reduced to a body and a
 * level, then a limited volume leaves the higher and enters the lower. Low spots are handled in
 * order, so a later one sees the cell depths left by earlier ones.
 */
#include "low_spots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "allocators.h"
#include "card_line.h"
#include "g_file.h"
#include "replace_io.h"
#include "token_readers.h"
#include "weir_submergence.h"

namespace {

constexpr card_keyword kSpotCard[] = {{"spot", 0}};

}  // namespace

int64_t caGetCard(char* line) { return classify_card_line(line, kSpotCard, 1); }

void read_lowspots(gFILE& file, const char* name, int64_t* count, ls** spots, replace_io* rio) {
  std::vector<char> line(kLineLength);
  if (rio->GetLine(line.data(), file) && !first_word_leads_keyword(line.data(), "lowspot")) {
    err_struct refused;
    refused.code = 400;
    refused.message << "The lowspot input file: " << name
                    << " does not start with the LOWSPOT card.\nThe file format is invalid.";
    throw refused;
  }
  int64_t n = 0;
  while (rio->GetLine(line.data(), file)) {
    if (caGetCard(line.data()) == 0) ++n;
  }
  // Thrown before the old array is freed, so the caller's records and count stay as they were.
  if (n == 0) throw 147;

  // The second pass starts again at the top, and the first line is read once more only to step
  // past it.
  std::rewind(static_cast<FILE*>(file));
  rio->GetLine(line.data(), file);
  T_1_free(spots);
  *spots = T_alloc<ls>(n);
  int64_t k = 0;
  while (k < n && rio->GetLine(line.data(), file)) {
    if (caGetCard(line.data()) != 0) continue;
    ls& spot = (*spots)[++k];
    daReadInt(line.data(), spot.row);
    daReadInt(line.data(), spot.col);
    daReadInt(line.data(), spot.direction);
    daReadDouble(line.data(), spot.crest_length);
    daReadDouble(line.data(), spot.crest_elev);
  }
  *count = n;
}

void lowspot_q(double dt, const overland_grid& grid, double* h, const overland_dikes& spots,
               const overland_lakes& lakes, const overland_boundaries& boundaries,
               lowspot_volumes& volumes) {
  const double W = grid.W;
  long** mask = grid.mask;
  const double* elev = grid.elev;
  const int64_t olake_flag = lakes.olake_flag;
  const long* oland_lake_new = lakes.oland_lake_new;
  lk* olakes = lakes.olakes;
  const int64_t clake_flag = lakes.clake_flag;
  const long* lake_mask = lakes.lake_mask;
  const double* lake_elev = lakes.lake_elev;
  double* lake_volume = lakes.lake_volume;
  double* lake_in_dv = lakes.lake_in_dv;
  double* lake_out_dv = lakes.lake_out_dv;
  const int64_t boundary_flag = boundaries.boundary_flag;
  const long* boundary_type = boundaries.boundary_type;
  long* low_spot_flow_cell = spots.low_spot_flow_cell;
  const double W2 = W * W;
  // The water body on one side of a low spot.
  enum class body { cell, boundary, overland_lake, channel_lake };
  struct side {
    long cell;
    body kind;
    long lake;
    double level;
  };
  // The order of the tests sets the priority: a channel lake comes before an overland lake, and
  // both before a boundary type. A lake cell therefore answers with its lake's level, not with its
  // own ground plus depth.
  auto side_of = [&](long c) {
    if (clake_flag != 0 && lake_mask[c] > 0) {
      return side{c, body::channel_lake, lake_mask[c], lake_elev[lake_mask[c]]};
    }
    if (olake_flag != 0 && oland_lake_new[c] > 0) {
      return side{c, body::overland_lake, oland_lake_new[c], olakes[oland_lake_new[c]].lake_wse};
    }
    const long type = boundary_flag != 0 ? boundary_type[c] : 0;
    const bool fixed = type == 2 || type == 3 || type == 8 || type == 9;
    return side{c, fixed ? body::boundary : body::cell, 0, elev[c] + h[c]};
  };
  // The volume is signed, negative for water leaving. In a plain cell it becomes depth: 50 m3 on a
  // 10 m grid adds 0.5 m. An overland lake only collects it in lake_dv, so its level stays the
  // same for the remaining low spots.
  auto move = [&](const side& s, double volume) {
    switch (s.kind) {
      case body::cell:
        h[s.cell] += volume / W2;
        break;
      case body::overland_lake:
        olakes[s.lake].lake_dv += volume;
        break;
      case body::channel_lake:
        lake_volume[s.lake] += volume;
        (volume < 0.0 ? lake_out_dv : lake_in_dv)[s.lake] += std::fabs(volume);
        break;
      case body::boundary:
        // The boundary keeps its imposed level; the volume crosses the grid's edge.
        (volume < 0.0 ? volumes.from_boundary : volumes.to_boundary) += std::fabs(volume);
        break;
    }
  };

  for (int64_t k = 1; k <= spots.lowspot_count; ++k) {
    ls& spot = spots.lowspots[k];
    const long c1 = mask[spot.row][spot.col];
    long c2 = 0;
    switch (spot.direction) {
      case 1:
        c2 = mask[spot.row - 1][spot.col];
        break;
      case 2:
        c2 = mask[spot.row][spot.col + 1];
        break;
      case 4:
        c2 = mask[spot.row + 1][spot.col];
        break;
      default:
        c2 = mask[spot.row][spot.col - 1];
        break;
    }
    if (c1 <= 0 || c2 <= 0) continue;
    const side a = side_of(c1);
    const side b = side_of(c2);
    const double crest = spot.crest_elev;
    // Written so that a level that is not a number moves nothing.
    if (!(std::fabs(a.level - b.level) > 0.001)) continue;
    // From here the higher level is above the crest, so Hu is positive for the division and the
    // power below.
    if (!(a.level > crest || b.level > crest)) continue;
    low_spot_flow_cell[c1] = 1;
    low_spot_flow_cell[c2] = 1;
    const side& up = a.level > b.level ? a : b;
    const side& down = a.level > b.level ? b : a;
    const double Hu = up.level - crest;
    const double Hd = std::max(down.level - crest, 0.0);
    // Flow counts as free up to a ratio of 0.75: Hu 0.4 with Hd 0.2 gives 0.5 and a factor of 1,
    // while Hd 0.36 gives 0.9 and takes the table's factor.
    const double s = Hd / Hu < 0.75 ? 1.0 : submerged_weir_lookup(Hu, Hd, 1.5);
    // The crest length is a fraction of the cell side. A fraction of 0.5 on a 10 m grid with Hu
    // 0.25 gives 1.48 * 0.125 * 5 = 0.925 m3/s.
    const double Q = 1.48 * s * std::pow(Hu, 1.5) * (spot.crest_length * W);
    spot.last_flow = Q;
    double V = Q * dt;
    if (up.kind == body::cell) {
      // With a level 0.2 m above the crest and a depth of 0.3 m on a 10 m grid, at most 20 m3
      // leaves. The depth term takes over where the crest lies below the ground.
      V = std::min({V, (up.level - crest) * W2, h[up.cell] * W2});
    } else if (up.kind == body::channel_lake) {
      V = std::min(V, lake_volume[up.lake]);
    }
    move(up, -V);
    move(down, V);
    if (h[c1] < 0.0) h[c1] = 0.0;
    if (h[c2] < 0.0) h[c2] = 0.0;
  }
}
