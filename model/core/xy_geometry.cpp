/*
 * Places output points in a masked grid, weights their nearest cells and traces the outline of the
 * active area. A point's coordinates become a row and column, get_4_nn returns up to four active
 * cells with distances, and a point given these through add_neighbor turns them into
 * inverse-square weights. compute_bottom must run after the last neighbour and before
 * compute_nn_val, which divides by its sum. Separately, create_bdy_segment_list strings the open
 * sides of active cells into a list that the mask owns, and the mask's does_intersect searches
 * that list.
 */
#include "xy_geometry.h"

#include <algorithm>
#include <cmath>

#include "allocators.h"
#include "c_format.h"

namespace {
constexpr double kSameCoordinate = 1e-5;
constexpr double kMinDistance = 1e-4;
constexpr double kParallelTolerance = 1e-7;
constexpr double kNoCellYet = 9e16;
}  // namespace

double dist(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  // Differences below the tolerance in both directions snap to exactly 0, so callers can meet a
  // zero distance for points that are not bitwise equal.
  if (std::fabs(dx) < kSameCoordinate && std::fabs(dy) < kSameCoordinate) return 0.0;
  return std::sqrt(dx * dx + dy * dy);
}

// ---- point -----------------------------------------------------------------------------------

point::point(double px, double py, double v, int64_t number)
    : x(px), y(py), value(v), mask_id(number) {}

point::point(double px, double py, int64_t l, int64_t n)
    : x(px), y(py), link(l), node(n), is_linknode(1) {}

point& point::operator=(const point& other) {
  if (this == &other) return *this;
  x = other.x;
  y = other.y;
  value = other.value;
  mask_id = other.mask_id;
  link = other.link;
  node = other.node;
  std::copy(std::begin(other.nn_cells), std::end(other.nn_cells), std::begin(nn_cells));
  std::copy(std::begin(other.nn_weights), std::end(other.nn_weights), std::begin(nn_weights));
  nn_count = other.nn_count;
  weight_sum = other.weight_sum;
  return *this;
}

// Stores the weight 1/d², so a cell at distance 2 gets 0.25 and one at distance 1 gets 1.
// Neighbours after the fourth are ignored.
void point::add_neighbor(int64_t cell, double d) {
  if (nn_count >= 4) return;
  // The floor keeps a point lying on a cell centre from dividing by zero; its weight is then 1e8,
  // which outweighs cells at ordinary distances.
  d = std::max(d, kMinDistance);
  nn_cells[nn_count] = cell;
  nn_weights[nn_count] = 1.0 / (d * d);
  ++nn_count;
}

void point::compute_bottom() {
  // A single neighbour is taken at full weight whatever its distance. With none, the sum of 1
  // makes compute_nn_val return 0 instead of dividing by zero.
  if (nn_count < 2) {
    weight_sum = 1.0;
    nn_weights[0] = 1.0;
    return;
  }
  weight_sum = 0.0;
  for (int64_t i = 0; i < nn_count; ++i) weight_sum += nn_weights[i];
}

double point::compute_nn_val(const double* values) const {
  double sum = 0.0;
  for (int64_t i = 0; i < nn_count; ++i) sum += values[nn_cells[i]] * nn_weights[i];
  return sum / weight_sum;
}

void point::get_print_value(FILE* out, const double* values) const {
  c_fprintf(out, "  %8.3lf", compute_nn_val(values));
}

void point::print_mask(FILE* out) const { c_fprintf(out, "  %8d", mask_id); }

void point::print_X_header(FILE* out) const { c_fprintf(out, "   %12.3lf", x); }

void point::print_Y_header(FILE* out) const { c_fprintf(out, "   %12.3lf", y); }

// The node is the first index and the link the second.
void point::print_ln_data(FILE* out, double* const* values) const {
  c_fprintf(out, "   %12.4lf", values[node][link]);
}

void point::set_ln_data(double px, double py, int64_t l, int64_t n) {
  x = px;
  y = py;
  link = l;
  node = n;
  is_linknode = 1;
}

// ---- lineseg ---------------------------------------------------------------------------------

lineseg::~lineseg() {
  // Points that were attached from outside, with owns_points left at 0, stay with their owner.
  if (owns_points == 0) return;
  delete a;
  delete b;
}

void lineseg::create_AB(double x1, double y1, double x2, double y2) {
  // Only an owned pair from an earlier call is freed; points attached from outside are just
  // replaced.
  if (owns_points != 0) {
    delete a;
    delete b;
  }
  a = new point(x1, y1, 0.0, int64_t{0});
  b = new point(x2, y2, 0.0, int64_t{0});
  owns_points = 1;
  compute_u();
}

// From (0,0) to (3,4) the length is 5 and the direction (0.6, 0.8). It must be called again after
// an end point moves, since length and direction are stored.
void lineseg::compute_u() {
  length = dist(a->x, a->y, b->x, b->y);
  ux = (b->x - a->x) / length;
  uy = (b->y - a->y) / length;
}

// A cheap rejection test: false only when both ends of the other segment lie beyond the same side
// of this one's bounding box. True does not yet mean that the segments cross.
bool lineseg::does_box_overlap(const lineseg& other) const {
  const double min_x = std::min(a->x, b->x);
  const double max_x = std::max(a->x, b->x);
  const double min_y = std::min(a->y, b->y);
  const double max_y = std::max(a->y, b->y);
  const point& p = *other.a;
  const point& q = *other.b;
  if (p.x < min_x && q.x < min_x) return false;
  if (p.x > max_x && q.x > max_x) return false;
  if (p.y < min_y && q.y < min_y) return false;
  if (p.y > max_y && q.y > max_y) return false;
  return true;
}

// Solves a + s·(b - a) = other.a + t·(other.b - other.a) for the two fractions; s runs along this
// segment and t along the other.
bool lineseg::does_intersect(const lineseg& other) const {
  const double pa = b->x - a->x;
  const double pb = b->y - a->y;
  const double pc = other.b->x - other.a->x;
  const double pe = other.b->y - other.a->y;
  const double pf = a->x - other.a->x;
  const double pg = a->y - other.a->y;
  const double den = pc * pb - pe * pa;
  // Parallel segments have no single solution, so they report no crossing even when they lie on
  // one another.
  if (den == 0.0) return false;
  const double s = (pe * pf - pc * pg) / den;
  const double t = (pa * pg - pb * pf) / (-den);
  return s >= 0.0 && s <= 1.0 && t > 0.0 && t <= 1.0;
}

// Joins just this pair and does not look for a tail: an existing next of this segment would be
// overwritten.
void lineseg::link(lineseg* other) {
  next = other;
  other->prev = this;
}

// The magnitudes are compared both ways: a signed difference would call every pair parallel
// whose other direction has the smaller components.
bool lineseg::is_parallel(const lineseg& other) const {
  return std::fabs(std::fabs(other.ux) - std::fabs(ux)) < kParallelTolerance &&
         std::fabs(std::fabs(other.uy) - std::fabs(uy)) < kParallelTolerance;
}

bool lineseg::is_colinear(const lineseg& other) const {
  lineseg joint;
  joint.create_AB(other.b->x, other.b->y, a->x, a->y);
  return is_parallel(joint) && does_box_overlap(other);
}

// ---- maskdata --------------------------------------------------------------------------------

maskdata::~maskdata() {
  // The mask owns its segments, so next is saved before each one is deleted.
  while (first_segment != nullptr) {
    lineseg* next = first_segment->next;
    delete first_segment;
    first_segment = next;
  }
  // The grid is freed only after set_to_free; otherwise it belongs to whoever supplied it.
  if (owns_grid != 0) i2_free(&grid);
}

// With west 100 and cell size 10, x = 125 gives trunc(2.5) + 1 = column 3. The result is not
// checked against the grid, so callers pass it to is_active first.
void maskdata::IJFromXY(double px, double py, int64_t& row, int64_t& col) const {
  col = static_cast<int64_t>(std::trunc((px - west) / cell_size)) + 1;
  row = static_cast<int64_t>(std::trunc((north - py) / cell_size)) + 1;
}

// Gives the cell centre: column 3 with west 100 and cell size 10 lies at 100 + 2.5 · 10 = 125.
void maskdata::XYFromIJ(int64_t row, int64_t col, double& px, double& py) const {
  px = west + (static_cast<double>(col) - 0.5) * cell_size;
  py = north - (static_cast<double>(row) - 0.5) * cell_size;
}

// Bit 1 marks the east half of the cell and bit 2 the south half, so 0 is north-west and 3
// south-east. The point is expected inside the grid.
int maskdata::get_quadrant(double px, double py) const {
  const double fx = std::fmod(px - west, cell_size) / cell_size;
  const double fy = std::fmod(north - py, cell_size) / cell_size;
  return (fy >= 0.5 ? 2 : 0) + (fx >= 0.5 ? 1 : 0);
}

// The range tests come before the grid access, so any row or column may be asked for and cells
// outside the grid count as inactive.
bool maskdata::is_active(int64_t row, int64_t col) const {
  return grid != nullptr && row >= 1 && row <= rows && col >= 1 && col <= cols &&
         grid[row][col] != 0;
}

// An active cell on the grid's edge is a boundary cell too, since its outside neighbour is
// inactive.
bool maskdata::is_cell_boundary(int64_t row, int64_t col) const {
  return !is_active(row - 1, col) || !is_active(row + 1, col) || !is_active(row, col - 1) ||
         !is_active(row, col + 1);
}

double maskdata::getdist(double px, double py, int64_t row, int64_t col) const {
  double cx = 0.0;
  double cy = 0.0;
  XYFromIJ(row, col, cx, cy);
  return dist(px, py, cx, cy);
}

// Fills the first count entries of numbers and distances; the rest stay untouched. The count is at
// least 1 on return.
void maskdata::get_4_nn(double px, double py, int64_t& count, int64_t numbers[4],
                        double distances[4]) const {
  count = 0;
  int64_t row = 0;
  int64_t col = 0;
  IJFromXY(px, py, row, col);
  if (is_active(row, col)) {
    const int q = get_quadrant(px, py);
    const int64_t dr = (q & 2) != 0 ? 1 : 0;
    const int64_t dc = (q & 1) != 0 ? 1 : 0;
    // The offsets form the 2 by 2 block north-west of the cell, which dr and dc shift toward the
    // point's quadrant. In the south-east quadrant both are 1, giving the cell itself and its
    // east, south and south-east neighbours. The point's own cell is in the block for every
    // quadrant.
    static constexpr int64_t kOffsets[4][2] = {{-1, -1}, {-1, 0}, {0, -1}, {0, 0}};
    for (const auto& offset : kOffsets) {
      const int64_t r = row + offset[0] + dr;
      const int64_t c = col + offset[1] + dc;
      if (!is_active(r, c)) continue;
      numbers[count] = grid[r][c];
      distances[count] = getdist(px, py, r, c);
      ++count;
    }
    return;
  }
  c_fprintf(stderr,
            "Warning... an XY output point (x=%8.2lf, y=%8.2lf) is not located in an active "
            "cell. \n    The result will be the value of the single nearest neighbor.\n",
            px, py);
  c_printf(
      "Warning... an XY output point (x=%8.2lf, y=%8.2lf) is not located in an active "
      "cell. \n    The result will be the value of the single nearest neighbor.\n",
      px, py);
  double best = kNoCellYet;
  for (int64_t r = 1; r <= rows; ++r) {
    for (int64_t c = 1; c <= cols; ++c) {
      if (!is_active(r, c)) continue;
      const double d = getdist(px, py, r, c);
      // On equal distances the cell met first, row by row from the north-west, is kept.
      if (d >= best) continue;
      best = d;
      count = 1;
      numbers[0] = grid[r][c];
      // The lone neighbour reports distance 1 instead of its real one, which gives weight 1.
      distances[0] = 1.0;
    }
  }
  if (count > 0) return;
  static constexpr const char* kNoNeighbour =
      "Error: unable to find nearest neighbor for out-of-bound x/y value. Something is really "
      "messed up with your input. Reverting to cell id 1.\n";
  std::fputs(kNoNeighbour, stderr);
  std::fputs(kNoNeighbour, stdout);
  count = 1;
  numbers[0] = 1;
  distances[0] = 1.0;
}

// Corners are numbered 0 north-west, 1 north-east, 2 south-west and 3 south-east; the point starts
// at corner 0 and is moved from there.
void maskdata::get_corner_xy(int64_t row, int64_t col, int corner, double& px, double& py) const {
  XYFromIJ(row, col, px, py);
  px -= cell_size / 2.0;
  py += cell_size / 2.0;
  if (corner == 1 || corner == 3) px += cell_size;
  if (corner == 2 || corner == 3) py -= cell_size;
}

// Returns a linked chain that the caller must take over, or null when all four neighbours are
// active.
lineseg* maskdata::get_bdy_segments(int64_t row, int64_t col) const {
  // Corners clockwise from the north-west; side k runs from corner k to corner k + 1.
  double cx[4];
  double cy[4];
  static constexpr int kClockwise[4] = {0, 1, 3, 2};
  for (int k = 0; k < 4; ++k) get_corner_xy(row, col, kClockwise[k], cx[k], cy[k]);
  // The order north, east, south, west must match the clockwise corners, because side k is built
  // from corners k and k + 1.
  const bool open_side[4] = {!is_active(row - 1, col), !is_active(row, col + 1),
                             !is_active(row + 1, col), !is_active(row, col - 1)};
  lineseg* first = nullptr;
  lineseg* last = nullptr;
  for (int k = 0; k < 4; ++k) {
    if (!open_side[k]) continue;
    const int to = (k + 1) % 4;
    auto* segment = new lineseg;
    segment->create_AB(cx[k], cy[k], cx[to], cy[to]);
    if (last == nullptr) {
      first = segment;
    } else {
      last->link(segment);
    }
    last = segment;
  }
  return first;
}

// Appends to the list, so a second call would add each segment again.
void maskdata::create_bdy_segment_list() {
  for (int64_t r = 1; r <= rows; ++r) {
    for (int64_t c = 1; c <= cols; ++c) {
      if (!is_active(r, c) || !is_cell_boundary(r, c)) continue;
      lineseg* pieces = get_bdy_segments(r, c);
      if (pieces == nullptr) continue;
      if (last_segment == nullptr) {
        first_segment = pieces;
      } else {
        last_segment->link(pieces);
      }
      // The pieces may be a chain of up to four; last_segment must reach its end, or the next link
      // call would cut off the rest.
      last_segment = pieces;
      while (last_segment->next != nullptr) last_segment = last_segment->next;
    }
  }
}

bool maskdata::does_intersect(const lineseg& segment) const {
  for (const lineseg* s = first_segment; s != nullptr; s = s->next) {
    // The box test spares the division for segments that are clearly apart.
    if (s->does_box_overlap(segment) && s->does_intersect(segment)) return true;
  }
  return false;
}
