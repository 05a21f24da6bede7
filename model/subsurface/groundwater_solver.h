// The two-dimensional step of the unconfined aquifer: sources and sinks since the last step, the
// implicit flow solution by Picard iteration around a line over-relaxation solver, the floor of
// the saturated thickness and the flow through specified-head cells.
#pragma once

#include <cstdint>
#include <vector>

struct err_struct;
class timeseries;
class well_container;

// Views of the caller's per-cell arrays (cells 1..n, element 0 spare); not owned.
struct permalayered;

struct gw_cells {
  int64_t n = 0;
  double* head = nullptr;  // m, solved in place
  const double* bottom = nullptr;
  const double* surface = nullptr;
  const double* dx = nullptr;  // along a row
  const double* dy = nullptr;  // along a column
  const double* kx = nullptr;  // m/s
  const double* ky = nullptr;
  double* tx = nullptr;  // m2/s, work
  double* ty = nullptr;
  double* stor = nullptr;
  const long* code = nullptr;   // boundary code: 2 specified head, 5 held head
  double* well_flux = nullptr;  // m/s, positive = withdrawal
  const double* static_well = nullptr;
  double* leakage = nullptr;      // m/s, output
  double* recharge_cm = nullptr;  // gain, consumed by the caller after the step
  double* release_cm = nullptr;   // gain, cleared here; may be null
  double* exfil_m = nullptr;      // loss, cleared here; may be null
  double* stream_m3 = nullptr;    // loss when positive, cleared here; may be null
  double* lake_m3 = nullptr;
  double* drain_m3 = nullptr;
  double* sink = nullptr;       // m/s, output
  double* bound_out = nullptr;  // m3, cumulative flow out of code-2 cells
  // Cell numbers by [row][col], rows 0..rows+1 and columns 0..cols+1 with a border of 0.
  long* const* index = nullptr;
  int64_t rows = 0;
  int64_t cols = 0;
  // With the permafrost linkage (thawed set): the thawed saturated thickness (m) replaces
  // head - bottom as the transmissive thickness of the cells under permafrost.
  double* thawed = nullptr;
  double** perma_tem = nullptr;
  const long* permaf_mask = nullptr;
  const long* permafrost_class = nullptr;
  const permalayered* permafrost_soil = nullptr;
};

struct gw_settings {
  double relax = 1.0;
  double tolerance = 1e-5;
  int64_t direction = 1;  // 1 row lines, otherwise column lines
  int64_t order = 1;      // 1 forward, otherwise backward
  double leakage_cm_h = 0.0;
  double grid_size = 0.0;
  double clock = 0.0;  // Julian days
  bool wells = false;
  bool streams = false;
  bool lakes = false;
  bool drains = false;
};

// The unsaturated column above the water table, for the mode coupled to it; the groundwater
// step only asks it for storage coefficients and lets it follow the moved water table.
class gw_unsat_column {
 public:
  virtual ~gw_unsat_column() = default;
  // Storage coefficient of the cell for a sub-step of h seconds under the sink (m/s), the number
  // of nodes the water table would cross, and a possibly shortened h.
  virtual void scan(int64_t cell, double sink, double& h, double& stor, int64_t& crossings) = 0;
  virtual double storage(int64_t cell, double head, double head_at_substep_start) = 0;
  virtual void update(int64_t cell) = 0;
  // Depth (cm, summed over cells) moved between the two zones since the call began.
  virtual double domain_change_depth() const = 0;
};

// Work storage of the step, owned by the run and sized by it (never by the first call).
struct gw_work {
  std::vector<double> old_head;   // head at the start of the sub-step
  std::vector<double> iter_head;  // head of the previous Picard iterate
  std::vector<double> c_prev_row, c_prev_col, c_diag, c_next_col, c_next_row, c_rhs;
  std::vector<double> volume;  // per-cell source volume of the step, summed in cell order
  std::vector<double> release;
  // One line of the line solver, from 1, for each thread of a team (line_stride values each).
  std::vector<double> sup, diag, sub, line_rhs;
  std::vector<double> multiplier, inverse_pivot;  // per cell: the line factors of a solve
  int64_t line_stride = 0;
  // The lines of a solve in the order of its sweep: the cells of line p are
  // line_cell[line_start[p] .. line_start[p + 1] - 1], with the cells of the previous and the
  // next grid line across from each (0 for none).
  std::vector<int64_t> line_start;
  std::vector<long> line_cell, across_prev, across_next;
  // On a team, the heads after each sweep in flight: a ring of copies of the grid's heads.
  std::vector<std::vector<double>> sweep_heads;

  double release_depth_sum = 0.0;  // cm over cells, of the last step

  bool fits(int64_t n, int64_t rows, int64_t cols) const;
  void size_for(int64_t n, int64_t rows, int64_t cols);
};

inline constexpr int64_t kLineSolverSweepLimit = 100000;

// One line over-relaxation solve, in place on the grid's heads, of the coefficient system the
// work holds, with the relaxation factor, tolerance and sweep order and direction of the
// settings. Returns the number of sweeps made, or -1 when the tolerance was not met within
// kLineSolverSweepLimit sweeps. On a grid large enough for a team the sweeps overlap, each on
// its own thread a line behind the one before, with the heads of the solve on one thread to the
// last bit.
int64_t LSOR_DIR_AD(const gw_cells& grid, const gw_settings& set, gw_work& work);

// Advances the heads over dt seconds. Returns the net volume (m3) that the sources and sinks
// add over the step; on a fatal problem prints its line, stores code 4000 and returns 0.
// `column` is null in the uncoupled mode; `wells` and `series` may be null.
double groundwater(double dt, gw_cells& cells, const gw_settings& settings, gw_work& work,
                   gw_unsat_column* column, well_container* wells, const timeseries* series,
                   err_struct& err);
