// Plane geometry of the XY boundary files between an outer and a nested model: distances,
// output points with their neighbour weights, a georeferenced grid mask and edge segments.
// Coordinates are map units (x east, y north); rows count from the north edge and columns from
// the west edge, both from 1.
#pragma once

#include <cstdint>
#include <cstdio>

// 0 when both coordinate differences are below 1e-5, the Euclidean distance otherwise.
double dist(double x1, double y1, double x2, double y2);

// An output location: a grid point (a number and up to four weighted neighbour cells) or a
// channel link/node point.
class point {
 public:
  point() = default;
  point(double px, double py, double v, int64_t number);
  point(double px, double py, int64_t l, int64_t n);
  point(const point&) = delete;
  // Copies the data; the list links and is_linknode stay.
  point& operator=(const point& other);

  void add_neighbor(int64_t cell, double d);
  void compute_bottom();
  // Inverse-distance mean of values[cell] over the neighbours; values is indexed by cell.
  double compute_nn_val(const double* values) const;
  void get_print_value(FILE* out, const double* values) const;
  void print_mask(FILE* out) const;
  void print_X_header(FILE* out) const;
  void print_Y_header(FILE* out) const;
  // values[node][link] with "   %12.4lf".
  void print_ln_data(FILE* out, double* const* values) const;
  void set_ln_data(double px, double py, int64_t l, int64_t n);

  double get_x() const { return x; }
  double get_y() const { return y; }
  int64_t get_link() const { return link; }
  int64_t get_node() const { return node; }
  point* get_next() const { return next; }
  void set_next(point* p) { next = p; }
  void set_prev(point* p) { prev = p; }

  double x = 0.0;
  double y = 0.0;
  double value = 0.0;
  int64_t mask_id = 0;
  int64_t link = 0;
  int64_t node = 0;
  int64_t nn_cells[4] = {};
  int64_t nn_count = 0;
  double nn_weights[4] = {};
  double weight_sum = 0.0;
  unsigned char is_linknode = 0;
  point* next = nullptr;
  point* prev = nullptr;
};

// A straight segment from a to b with its unit direction.
class lineseg {
 public:
  lineseg() = default;
  lineseg(const lineseg&) = delete;
  lineseg& operator=(const lineseg&) = delete;
  ~lineseg();

  void create_AB(double x1, double y1, double x2, double y2);
  void compute_u();
  bool does_box_overlap(const lineseg& other) const;
  // The other segment's start point does not count as a crossing, its end point does.
  bool does_intersect(const lineseg& other) const;
  void link(lineseg* other);
  bool is_parallel(const lineseg& other) const;
  bool is_colinear(const lineseg& other) const;

  point* a = nullptr;
  point* b = nullptr;
  unsigned char owns_points = 0;
  double ux = 0.0;
  double uy = 0.0;
  double length = 0.0;
  lineseg* next = nullptr;
  lineseg* prev = nullptr;
};

// A grid mask with its georeference; grid[row][col] != 0 marks an active cell and holds the
// number its users refer to.
class maskdata {
 public:
  maskdata() = default;
  maskdata(const maskdata&) = delete;
  maskdata& operator=(const maskdata&) = delete;
  ~maskdata();

  void IJFromXY(double px, double py, int64_t& row, int64_t& col) const;
  void XYFromIJ(int64_t row, int64_t col, double& px, double& py) const;
  int get_quadrant(double px, double py) const;
  bool is_active(int64_t row, int64_t col) const;
  bool is_cell_boundary(int64_t row, int64_t col) const;
  double getdist(double px, double py, int64_t row, int64_t col) const;
  void get_4_nn(double px, double py, int64_t& count, int64_t numbers[4],
                double distances[4]) const;
  void get_corner_xy(int64_t row, int64_t col, int corner, double& px, double& py) const;
  lineseg* get_bdy_segments(int64_t row, int64_t col) const;
  void create_bdy_segment_list();
  bool does_intersect(const lineseg& segment) const;
  void set_to_free() { owns_grid = 1; }

  double north = 0.0;
  double west = 0.0;
  double south = 0.0;
  double east = 0.0;
  int64_t rows = 0;
  int64_t cols = 0;
  double cell_size = 0.0;
  long** grid = nullptr;
  unsigned char owns_grid = 0;
  lineseg* first_segment = nullptr;
  lineseg* last_segment = nullptr;
};
