// The record forms of the constituent kernels on hand-built arrays of distinct values, every
// term switched on: each call must act on its world, and two identical worlds must come out
// equal bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "channel_constituent_sources.h"
#include "link_type.h"
#include "overland_constituent_sources.h"
#include "overland_constituent_transport.h"

namespace {

// Every double of a world lives in one block, filled with distinct values in (0.05, 1.05) so
// that an argument passed in the wrong place changes the outcome. Tables are row pointers
// into the block; two worlds built by the same calls are equal byte for byte.
class world {
 public:
  // Multiples of the golden ratio's fraction, taken modulo 1, spread out without repeating: entry
  // 0 is 0.05, entry 1 about 0.668, entry 2 about 0.286. No random source is involved, so every
  // world starts out the same.
  world() : d_(8192), l_(1024, 0) {
    for (std::size_t n = 0; n < d_.size(); ++n) {
      d_[n] = 0.05 + std::fmod(static_cast<double>(n) * 0.6180339887498949, 1.0);
    }
  }

  // Hands out the next n doubles, n being at least 1. The address is taken from the last element
  // through at(), so a request beyond the block throws instead of running over. With 5 used and n
  // = 3 it takes element 7 and steps back 2, to element 5.
  double* values(long n) {
    double* p = &d_.at(nd_ + static_cast<std::size_t>(n) - 1) - (n - 1);
    nd_ += static_cast<std::size_t>(n);
    return p;
  }
  // The pointers are taken from the block row by row, so rows lie one after another. The row list
  // is complete before its data pointer is returned; growing it later could move it.
  double** table(long rows, long cols) {
    auto& r = drows_.emplace_back();
    for (long i = 0; i < rows; ++i) r.push_back(values(cols));
    return r.data();
  }
  double*** cube(long a, long b, long c) {
    auto& r = dcubes_.emplace_back();
    for (long i = 0; i < a; ++i) r.push_back(table(b, c));
    return r.data();
  }
  // Checks the room for the whole list before copying any of it. As with the doubles, the block
  // has a fixed size, so pointers given out earlier stay valid.
  long* longs(std::initializer_list<long> v) {
    long* p = &l_.at(nl_ + v.size() - 1) - (v.size() - 1);
    for (long x : v) l_[nl_++] = x;
    return p;
  }
  // Rows may differ in length, which the lake cell lists rely on. Nothing records the lengths, so
  // the caller must not index past what it listed.
  long** long_table(std::initializer_list<std::initializer_list<long>> rows) {
    auto& r = lrows_.emplace_back();
    for (auto row : rows) r.push_back(longs(row));
    return r.data();
  }
  long*** long_cube(std::initializer_list<long**> tables) {
    return lcubes_.emplace_back(tables).data();
  }

  // The index of the first double that differs from `other`, or -1.
  long first_difference(const world& other) const {
    // Compares bytes and not values, so 0.0 and -0.0 count as different and two NaNs with the same
    // bits as equal. The whole block is covered, including doubles that were not handed out; the
    // integer arrays are not.
    for (std::size_t n = 0; n < d_.size(); ++n) {
      if (std::memcmp(&d_[n], &other.d_[n], sizeof(double)) != 0) return static_cast<long>(n);
    }
    return -1;
  }

 private:
  // Sized once in the constructor and not grown afterwards, since every pointer given out refers
  // into it. A larger case needs a larger size there.
  std::vector<double> d_;
  std::vector<long> l_;
  std::size_t nd_ = 0, nl_ = 0;
  // Deques are used because adding at the end leaves existing elements where they are, so the
  // row-pointer arrays returned earlier remain valid as more tables are made.
  std::deque<std::vector<double*>> drows_;
  std::deque<std::vector<double**>> dcubes_;
  std::deque<std::vector<long*>> lrows_;
  std::deque<std::vector<long**>> lcubes_;
};

// Four cells (a 2 x 2 grid), two constituents, the second one run; cell 4 is a lake cell.
constexpr long kCells = 4, kCons = 2, kC = 2;
constexpr long kT = kLinkTrapezoid;
// Two links of three nodes; the flat node is link x 4 + node.
constexpr long kLinks = 2, kStride = 4, kFlat = (kLinks + 1) * kStride;

// What a case does after laying out its arrays.
enum class form { setup_only, record };

// Entry 0 is padding, as in all these arrays; cell 4 belongs to lake 1 and the others to none.
long* lake_numbers(world& w) { return w.longs({0, 0, 0, 0, 1}); }
long* lake_states(world& w) { return w.longs({0, 0, 0, 0, 0}); }
// Indexed by constituent, then cell, with a spare zero row and column: 3 rows of 5.
double** grid(world& w) { return w.table(kCons + 1, kCells + 1); }
// Indexed by constituent, then flat node. The last one in use is link 2, node 3, at 2 x 4 + 3 =
// 11, which just fits the 12 entries.
double** nodes(world& w) { return w.table(kCons + 1, kFlat); }
double* per_con(world& w) { return w.values(kCons + 1); }

// The stream-cell table: two stream cells, the second entry of the first flowing back.
struct stream_cells {
  long* count;
  long** link;
  long** node;
  long** gnum;
  double** volume;
  // Stream cell 1 has two entries, link 1 node 2 in grid cell 1 and link 2 node 1 in grid cell 2.
  // Stream cell 2 has one, link 2 node 3 in grid cell 3. The count array tells how many entries of
  // each row are real; the remaining zeros are padding.
  explicit stream_cells(world& w)
      : count(w.longs({0, 2, 1})),
        link(w.long_table({{0, 0, 0}, {0, 1, 2}, {0, 2, 0}})),
        node(w.long_table({{0, 0, 0}, {0, 2, 1}, {0, 3, 0}})),
        gnum(w.long_table({{0, 0, 0}, {0, 1, 2}, {0, 3, 0}})),
        volume(w.table(3, 3)) {
    // Filler values are all positive, so flipping the sign is certain to give one exchange in the
    // opposite direction.
    volume[1][2] = -volume[1][2];
  }
};

// Pattern for all the run functions: lay out the arrays, adjust them, stop there for setup_only,
// and otherwise call the kernel. Each adjustment of the arrays must come before that stop. If it
// came after, the world would differ from the untouched one through the setup alone, and the check
// that the kernel did something would pass without it.
double run_precip(world& w, form f, long) {
  auto P = grid(w), M = grid(w), C = grid(w);
  auto ri = w.values(kCells + 1), ri_eff = w.values(kCells + 1), h_old = w.values(kCells + 1);
  auto pc = per_con(w);
  auto lake = lake_numbers(w), state = w.longs({0, 0, 0, -1, 0});
  if (f == form::setup_only) return 0.0;
  precip_source(precip_source_args{kC, kCells, 10.0, P, ri, ri_eff, pc, 1, 30.0, M, C, h_old, 1,
                                   lake, state});
  // The kernel gives no value back, so its effect can be seen only in the world's block. The
  // functions that return a rate pass it on instead.
  return 0.0;
}

double run_infiltration(world& w, form f, long) {
  auto acc = grid(w), C = grid(w), M = grid(w), soil = grid(w);
  auto vol = w.values(kCells + 1), h = w.values(kCells + 1);
  // Each accumulator has its own array, so the per-cell and per-constituent results do not
  // overwrite each other.
  auto unpooled = per_con(w), dmt = per_con(w);
  h[2] = 0.0;  // dried out while water infiltrated: the whole mass goes to the soil
  auto lake = lake_numbers(w), state = lake_states(w);
  if (f == form::setup_only) return 0.0;
  inf_source_args a;
  a.k = kC;
  a.cells = kCells;
  a.ov_infil_source = acc;
  a.infil_volume = vol;
  a.ov_constituent_conc = C;
  a.constituents = kCons;
  a.h = h;
  a.ov_constituent_mass = M;
  a.lakes_present = 1;
  a.ov_lake_number = lake;
  a.soil_infil_mass = soil;
  a.soil_infil_rows = kCons;
  a.ov_infil_unpooled_mass = unpooled;
  a.ov_lake_cell_state = state;
  a.ov_infil_dmt = dmt;
  inf_source(a);
  return 0.0;
}

double run_decay(world& w, form f, long) {
  auto acc = grid(w), coef = grid(w), C = grid(w);
  // Current and previous depths are different filler values, so the depth changes over the step in
  // every cell.
  auto h = w.values(kCells + 1), h_old = w.values(kCells + 1);
  auto lake = lake_numbers(w);
  if (f == form::setup_only) return 0.0;
  ov_first_order_decay_source(
      decay_source_args{kC, kCells, 10.0, acc, coef, C, h, h_old, 500.0, 1, lake});
  return 0.0;
}

// mode 0: static soil concentration; mode 1: soil transport with layered soils.
double run_uptake(world& w, form f, long mode) {
  auto acc = grid(w), coef = grid(w), C = grid(w), stat = grid(w), land = grid(w), M = grid(w);
  auto soil = w.cube(kCons + 1, kCells + 1, 3), frac = w.cube(kCons + 1, kCells + 1, 3);
  auto h = w.values(kCells + 1), depth = w.values(3), theta = w.values(kCells + 1);
  auto THETA = w.table(kCells + 1, 3);
  for (long i = 1; i <= kCells; ++i) stat[kC][i] += 0.5;  // some above, some below the water
  // Two soil types whose first layer is 10 and 3 deep, on either side of the mixing depth of 5.0
  // set below. Cells 2 and 4 take the second type and cells 1 and 3 the first, so both sides are
  // met in one run.
  layered soils[2];
  soils[0].depth[0] = 10.0;
  soils[1].depth[0] = 3.0;
  auto type = w.longs({0, 0, 1, 0, 1});
  auto lake = lake_numbers(w);
  // Both switches follow the mode, so mode 1 turns on soil transport and layered soils together.
  // All arrays are laid out in either mode, which keeps the two worlds' layouts alike.
  const long soil_transport = mode;
  const long layered_soil = mode;
  if (f == form::setup_only) return 0.0;
  uptake_source_args a;
  a.k = kC;
  a.cells = kCells;
  a.width = 10.0;
  a.ov_uptake_source = acc;
  a.ov_uptake_coef = coef;
  a.ov_constituent_conc = C;
  a.h = h;
  a.ov_static_soil_conc = stat;
  a.soil_mass = soil;
  a.dt = 60.0;
  a.lakes_present = 1;
  a.ov_lake_number = lake;
  a.ov_land_surface_mass = land;
  a.soil_transport = soil_transport;
  a.soil_dissolved_fraction = frac;
  a.soil_layer_depth = depth;
  a.theta_all = theta;
  a.THETA = THETA;
  a.mixing_layer_depth = 5.0;
  a.ov_constituent_mass = M;
  a.layered_soil = layered_soil;
  a.layered_soils = soils;
  a.soiltype = type;
  a.layered_soil_types = 2;
  ov_first_order_uptake_source(a);
  return 0.0;
}

double run_chan_lat(world& w, form f, long) {
  stream_cells st(w);
  auto ov_acc = grid(w), C = grid(w), chan_acc = nodes(w), chan_C = nodes(w);
  auto ltype = w.longs({0, kT, kT});
  auto lake = lake_numbers(w);
  if (f == form::setup_only) return 0.0;
  chan_lat_source_args a;
  a.k = kC;
  // The stride turns a link and node into a flat index, for example link 2, node 1 into 2 x 4 + 1
  // = 9. It has to match the tables made by nodes().
  a.node_stride = kStride;
  a.gst_link = st.link;
  a.gst_node = st.node;
  a.stream_cells = 2;
  a.gst_ncellsingrid = st.count;
  a.gst_gnum = st.gnum;
  a.exchanged_volume = st.volume;
  a.ov_qlat_source = ov_acc;
  a.chan_qlat_mass = chan_acc;
  a.ov_constituent_conc = C;
  a.chan_node_conc = chan_C;
  a.link_type = ltype;
  a.lakes_present = 1;
  a.ov_lake_number = lake;
  a.flat_nodes = kFlat;
  ov_chan_lat_source(a);
  return 0.0;
}

// Every term on; mode 0 drains the outlet of cell 2, mode 1 the channel exchange.
double run_source_dmdt(world& w, form f, long mode) {
  // This one cell is both the cell evaluated and the outlet cell given in the options, so the
  // outlet term applies to it when channel routing is off.
  constexpr long i = 2;
  auto out = per_con(w), dec = per_con(w), inf = per_con(w), qlat = per_con(w);
  auto upt = per_con(w), pre = per_con(w), exit_mass = per_con(w), din = per_con(w);
  auto dout = per_con(w), exf = per_con(w), sed = per_con(w), unpooled = per_con(w);
  auto P = grid(w), I = grid(w), U = grid(w), D = grid(w), Q = grid(w), L = grid(w);
  auto E = grid(w), S = grid(w), soil_inf = grid(w), soil_up = grid(w);
  auto mass = w.values(kCells + 1);
  auto lake = lake_numbers(w), exfil = w.longs({0, 1, 1, 1, 1});
  const long routing = mode;
  // The nutrient kinetics, soil exchange and sediment terms gather over 0.5 to 1 minute.
  const double clock = 1.0, soil_last = 1.0 - 30.0 / 86400.0, ov_last = 1.0 - 60.0 / 86400.0;
  // These two intervals are in days, 45 and 50 seconds, like the clock and the last-update times
  // above. The rain, infiltration, uptake, decay, outlet and lateral intervals further down are
  // given in seconds.
  const double kinetics = 45.0 / 86400.0, soil_exchange = 50.0 / 86400.0;
  if (f == form::setup_only) return 0.0;
  ov_source_state st;
  ov_source_options o;
  o.k = kC;
  o.dt = 10.0;
  o.clock = clock;
  o.contaminant = 1;
  st.ov_out_dmt = out;
  st.ov_decay_dmt = dec;
  st.ov_infil_dmt = inf;
  st.ov_qlat_dmt = qlat;
  st.ov_uptake_dmt = upt;
  st.ov_precip_dmt = pre;
  // The intervals all differ, so each gathered mass is spread over a time of its own and no two
  // terms share a divisor.
  o.rain_interval = 30.0;
  o.infil_interval = 20.0;
  o.uptake_interval = 40.0;
  o.decay_interval = 60.0;
  o.outlet_interval = 25.0;
  st.ov_precip_source = P;
  st.ov_infil_source = I;
  st.ov_uptake_source = U;
  st.ov_decay_source = D;
  st.ov_exit_mass = exit_mass;
  o.outlet_cell = i;
  o.channel_routing = routing;
  o.contaminant_table = 1;
  st.ov_qlat_source = Q;
  o.chan_lat_interval = 35.0;
  o.lakes_present = 1;
  st.ov_lake_number = lake;
  st.ov_dlv_source = L;
  st.ov_dlv_dmt_in = din;
  st.ov_dlv_dmt_out = dout;
  o.nutrients = 1;
  o.aquatic_nutrient = 1;
  o.nutrient_kinetics_interval = kinetics;
  o.soil_and_nutrients = 1;
  o.nutrient_soil_interval = soil_exchange;
  o.water_table = 1;
  st.exfiltrating = exfil;
  st.ov_exfil_source = E;
  st.ov_exfil_dmt = exf;
  o.soil_last_time = soil_last;
  o.ov_last_time = ov_last;
  o.soil_transport = 1;
  o.sediment_contam = 1;
  st.ov_sed_contam_source = S;
  st.ov_sed_contam_dmt = sed;
  st.mass_ov_cell = mass;
  st.soil_infil_mass = soil_inf;
  st.soil_uptake_mass = soil_up;
  o.soil_infil_row = kC;  // a run without nutrient constituents maps k to itself
  o.soil_infil_rows = kCons;
  st.ov_infil_unpooled_mass = unpooled;
  // The rate itself is the result here, while the per-constituent dmt arrays in the state are
  // further places where the call can leave its mark.
  return ov_source_dmdt(st, o, i);
}

// The 2 x 2 grid with flows both ways; cell 4 is the lake. mode: the sweep order.
double run_transporter(world& w, form f, long mode) {
  // Neighbours by cell, with 0 where the grid ends: cell 1 has 2 to its right and 3 below it, and
  // cell 4 has 2 above and 3 to its left. The four lists have to agree, so that if 2 is right of 1
  // then 1 is left of 2.
  auto right = w.longs({0, 2, 0, 4, 0}), below = w.longs({0, 3, 4, 0, 0});
  auto above = w.longs({0, 0, 0, 1, 2}), left = w.longs({0, 0, 1, 0, 3});
  auto h = w.values(kCells + 1), qx = w.values(kCells + 1), qy = w.values(kCells + 1);
  // One flow in each direction is turned round, because positive filler alone would send all water
  // the same way and leave the reverse branches untried.
  qx[3] = -qx[3];
  qy[2] = -qy[2];
  auto C = w.values(kCells + 1), M = w.values(kCells + 1), disp = w.values(kCells + 1);
  auto src = w.values(kCells + 1);
  // Mass is made to match concentration times depth times the 10 m x 10 m cell area, so the
  // transporter starts from a consistent state and not from unrelated filler.
  for (long c = 1; c <= kCells; ++c) M[c] = C[c] * h[c] * 100.0;
  // Six separate work arrays that still hold filler, so the kernel is not handed zeros to start
  // from.
  double* scratch[6];
  for (auto& s : scratch) s = w.values(kCells + 1);
  auto lake_C = w.table(kCons + 1, 2), lake_in = w.table(kCons + 1, 2);
  auto neg = per_con(w);
  auto lake = lake_numbers(w), state = lake_states(w);
  if (f == form::setup_only) return 0.0;
  // The mode is passed on as the sweep order: 1 goes north-south first and 2 east-west first,
  // which is why its rows in the case table do not start from 0.
  generic_overland_transporter(
      overland_transport_grid{kCells, right, below, above, left, 10.0},
      overland_transporter_state{h, qx, qy, C, M, disp, src, scratch[0], scratch[1], scratch[2],
                                 scratch[3], scratch[4], scratch[5], lake, lake_C, lake_in, state,
                                 neg},
      overland_transporter_options{5.0, mode, 1, kC});
  return 0.0;
}

// Link 1 is the lake of lake 1, link 2 a trapezoid; [node][link] tables.
double run_chan_decay(world& w, form f, long) {
  // Both links have three nodes, but only link 1 maps to a lake. One call therefore takes the lake
  // branch and the ordinary node branch.
  auto ltype = w.longs({0, kLinkLake, kT}), nx = w.longs({0, 3, 3}), l2l = w.longs({0, 1, 0});
  auto area = w.table(kStride, kLinks + 1), area_old = w.table(kStride, kLinks + 1);
  auto dx = w.values(kLinks + 1);
  auto C = nodes(w), acc = nodes(w), coef = nodes(w);
  // Two columns are enough for one lake: the unused 0 and lake 1.
  auto lake_acc = w.table(kCons + 1, 2), lake_C = w.table(kCons + 1, 2);
  auto lake_coef = w.table(kCons + 1, 2);
  auto lake_vol = w.values(2);
  if (f == form::setup_only) return 0.0;
  chan_decay_source_args a;
  a.dt = 600.0;
  a.c = kC;
  a.ltype = ltype;
  a.area = area;
  a.area_old = area_old;
  a.chan_dx = dx;
  a.chan_node_conc = C;
  a.chan_mass = acc;
  a.chan_decay_coef = coef;
  a.stride = kStride;
  a.nlinks = kLinks;
  a.nx = nx;
  a.lake2link = l2l;
  a.lake_decay_mass = lake_acc;
  a.lake_conc = lake_C;
  a.lake_volume = lake_vol;
  a.lake_decay_coef = lake_coef;
  a.lake_count = 1;
  chan_first_order_decay_source(a);
  return 0.0;
}

// mode 0: by nodes with qriv; mode 1: by stream cells (water table on).
double run_chan_gw(world& w, form f, long mode) {
  stream_cells st(w);
  auto pct = w.table(3, 3), qriv = w.table(kStride, kLinks + 1);
  auto ltype = w.longs({0, kT, kT}), nx = w.longs({0, 3, 3});
  auto dx = w.values(kLinks + 1);
  // Cells 1 to 3, the ones named in the stream-cell table, carry a nonzero entry; cell 4 is zero
  // and no stream entry refers to it.
  auto gwbound = w.longs({0, 4, 4, 4, 0});
  auto C = nodes(w), acc = nodes(w), gw = grid(w);
  // Both the node-based and the stream-cell-based exchange are filled in for either mode, so the
  // switch alone decides which one the kernel goes by.
  const long water_table = mode;
  if (f == form::setup_only) return 0.0;
  chan_gw_exchange_args a;
  a.dt = 300.0;
  a.c = kC;
  a.stream_cells = 2;
  a.gst_ncellsingrid = st.count;
  a.gst_pct = pct;
  a.gst_link = st.link;
  a.gst_node = st.node;
  a.gst_gnum = st.gnum;
  a.qriv = qriv;
  a.gst_qriv_vol = st.volume;
  a.nlinks = kLinks;
  a.ltype = ltype;
  a.nx = nx;
  a.stride = kStride;
  a.chan_dx = dx;
  a.gwbound = gwbound;
  a.gw_simulation = 1;
  a.water_table = water_table;
  a.chan_node_conc = C;
  a.chan_gw_mass = acc;
  a.gw_conc = gw;
  a.cells = kCells;
  chan_gw_contam_exchange(a);
  return 0.0;
}

// Two lakes on the 2 x 2 grid: lake 1 over cells 1 and 2, lake 2 over cell 4 (row 2, col 2).
double run_lake_gw(world& w, form f, long) {
  auto vol = w.values(kCells + 1);
  // Lake 1 lies over cells 1 and 2, so this gives it exchanges of opposite sign within the same
  // lake.
  vol[2] = -vol[2];
  auto gw = grid(w), acc = w.table(kCons + 1, 3), lake_C = w.table(kCons + 1, 3);
  auto calc_loss = w.longs({0, 1, 1}), lake_cells = w.longs({0, 2, 1});
  // Read as lake, then 1 for rows or 2 for columns, then position. Lake 1 has rows 1, 1 and
  // columns 1, 2; lake 2 has row 2 and column 2. The table for lake 0 is a copy that only fills
  // the slot.
  auto search =
      w.long_cube({w.long_table({{0}, {0, 1, 1}, {0, 1, 2}}),
                   w.long_table({{0}, {0, 1, 1}, {0, 1, 2}}), w.long_table({{0}, {0, 2}, {0, 2}})});
  // Turns a row and column into a cell number, so row 2, column 2 gives cell 4. The border of
  // zeros stands for positions outside the grid.
  auto mask = w.long_table({{0, 0, 0, 0}, {0, 1, 2, 0}, {0, 3, 4, 0}, {0, 0, 0, 0}});
  auto gwbound = w.longs({0, 7, 7, 0, 7});
  // The same counts as lake_cells, two cells for lake 1 and one for lake 2. They must match the
  // lengths of the search lists, or the lookup would run past a row.
  auto numpts = w.longs({0, 2, 1});
  if (f == form::setup_only) return 0.0;
  lake_gw_source_args a;
  a.c = kC;
  a.lake_count = 2;
  a.lake_gw_vol = vol;
  a.gw_conc = gw;
  a.lake_gw_mass = acc;
  a.lake_conc = lake_C;
  a.constituents = kCons;
  a.calc_loss = calc_loss;
  a.lake_cells = lake_cells;
  a.lake_search = search;
  a.mask = mask;
  a.gw_simulation = 1;
  a.gwbound = gwbound;
  a.numpts = numpts;
  // One more than the number of lakes, because of the unused entry 0.
  a.lake_entries = 3;
  a.rows = 2;
  a.cols = 2;
  a.cells = kCells;
  lake_gw_source(a);
  return 0.0;
}

double run_lake_precip(world& w, form f, long) {
  auto vol = w.values(3), pc = per_con(w);
  auto acc = w.table(kCons + 1, 3);
  if (f == form::setup_only) return 0.0;
  // The fields are given by position: the constituent count, the constituent run, then the two
  // lakes. The volume array has three entries, for indexes 0 to 2.
  lake_precip_source(lake_precip_source_args{kCons, kC, 2, vol, pc, acc});
  return 0.0;
}

// Every term on at the outlet node 3 of link 2; mode 1 makes the point source a withdrawal
// larger than the node's mass.
double run_chan_dmdt(world& w, form f, long mode) {
  // Flat index 2 x 4 + 3 = 11, the last one that the node tables hold.
  constexpr long node = 2 * kStride + 3;
  auto qout = per_con(w), point = per_con(w), decay = per_con(w), qlat = per_con(w);
  auto gw = per_con(w), dlv = per_con(w), dlv_in = per_con(w), dlv_out = per_con(w);
  auto sed = per_con(w), exit_mass = per_con(w);
  auto chan_mass = nodes(w), qlat_mass = nodes(w), gw_mass = nodes(w), node_mass = nodes(w);
  auto dlv_src = nodes(w), sed_src = nodes(w), point_flux = nodes(w);
  // Groundwater takes mass out here while the other gathered terms keep their positive filler, so
  // the sum mixes signs.
  gw_mass[kC][node] = -gw_mass[kC][node];
  // The node's own mass is filler below 1.05, while 10 per unit of time over a step of 10 asks for
  // 100, far more than is there.
  if (mode == 1) point_flux[kC][node] = -10.0;
  const double eps = 1.1574074e-07, kinetics = 50.0 / 86400.0;
  if (f == form::setup_only) return 0.0;
  chan_source_state st;
  chan_source_options o;
  o.c = kC;
  o.h = 10.0;
  o.eps = eps;
  o.clock = 1.0;
  o.contaminant = true;
  st.chan_qout_dmt = qout;
  st.chan_point_dmt = point;
  st.chan_decay_dmt = decay;
  st.chan_qlat_dmt = qlat;
  st.chan_gw_dmt = gw;
  o.decay_interval = 60.0;
  o.outlet_interval = 30.0;
  st.chan_mass = chan_mass;
  st.chan_exit_mass = exit_mass;
  o.decay_on = true;
  st.chan_qlat_mass = qlat_mass;
  o.lateral_interval = 20.0;
  o.stream_loss = true;
  o.gw_interval = 40.0;
  st.chan_gw_mass = gw_mass;
  st.chan_node_mass = node_mass;
  o.nutrient = true;
  st.chan_dlv_source = dlv_src;
  st.chan_dlv_dmt = dlv;
  st.chan_dlv_dmt_in = dlv_in;
  st.chan_dlv_dmt_out = dlv_out;
  o.kinetics_interval = kinetics;
  st.chan_node_sed_source_mass = sed_src;
  o.sediment_contam = true;
  st.chan_sed_dmt = sed;
  st.chan_point_mass_flux = point_flux;
  o.point_sources = true;
  return chan_source_dmdt(st, o, node, true);
}

// Every lake term on for lake 1, each last updated at its own time within the last minute.
double run_lake_dmdt(world& w, form f, long) {
  constexpr long lake = 1;
  auto mass = w.table(kCons + 1, 3);
  auto point = per_con(w), decay = per_con(w), ov = per_con(w), gw = per_con(w);
  auto precip = per_con(w), xch = per_con(w), dlv = per_con(w), sed = per_con(w);
  auto decay_m = w.table(kCons + 1, 3);
  auto ov_m = w.table(kCons + 1, 3), gw_m = w.table(kCons + 1, 3);
  auto precip_m = w.table(kCons + 1, 3), xch_m = w.table(kCons + 1, 3);
  auto dlv_src = w.table(kCons + 1, 3), sed_src = w.table(kCons + 1, 3);
  // One minute in days. The last-update times below lie 30, 12, 42, 60 and 54 seconds before the
  // clock, each longer than the step of 10.
  const double eps = 1.1574074e-07, clock = 1.0, m = 1.0 / 1440.0;
  const double chan_last = clock - 0.5 * m, gw_last = clock - 0.2 * m, ov_last = clock - 0.7 * m;
  const double decay_last = clock - m, kinetics_last = clock - 0.9 * m;
  if (f == form::setup_only) return 0.0;
  lake_source_state st;
  chan_source_options o;
  o.c = kC;
  o.h = 10.0;
  o.eps = eps;
  o.clock = clock;
  o.decay_on = true;
  o.contaminant = true;
  st.lake_mass = mass;
  st.lake_point_dmt = point;
  st.lake_decay_dmt = decay;
  st.lake_ov_inflow_dmt = ov;
  st.lake_gw_dmt = gw;
  st.lake_precip_dmt = precip;
  st.lake_decay_mass = decay_m;
  st.lake_ov_inflow_mass = ov_m;
  st.lake_gw_mass = gw_m;
  st.lake_precip_mass = precip_m;
  st.lake_chan_exchange_mass = xch_m;
  st.lake_chan_exchange_dmt = xch;
  // Lakes are given the time of each last update where the channel case passes ready intervals, so
  // the elapsed time has to come from the clock minus these values.
  o.chan_trans_last = chan_last;
  o.gw_last = gw_last;
  o.ov_trans_last = ov_last;
  o.decay_last = decay_last;
  o.mlake = true;
  o.nutrient = true;
  st.lake_dlv_source = dlv_src;
  st.lake_dlv_dmt = dlv;
  o.kinetics_last = kinetics_last;
  o.sediment_contam = true;
  st.lake_sed_contam_source = sed_src;
  st.lake_sed_contam_dmt = sed;
  return lake_source_dmdt(st, o, lake);
}

// The name labels a failure in the test output, and the mode goes unchanged to the run function,
// which gives it its own meaning. Functions without variants ignore it.
struct kernel_case {
  const char* name;
  double (*run)(world&, form, long mode);
  long mode;
};

// The test covers just the kernels that have a row here, so a new run function takes effect only
// once it is listed. A kernel with two branches appears once per mode.
const kernel_case kCases[] = {
    {"precip_source", run_precip, 0},
    {"inf_source", run_infiltration, 0},
    {"ov_first_order_decay_source", run_decay, 0},
    {"ov_first_order_uptake_source static soil", run_uptake, 0},
    {"ov_first_order_uptake_source layered soil", run_uptake, 1},
    {"ov_chan_lat_source", run_chan_lat, 0},
    {"ov_source_dmdt outlet", run_source_dmdt, 0},
    {"ov_source_dmdt channel exchange", run_source_dmdt, 1},
    {"generic_overland_transporter north-south first", run_transporter, 1},
    {"generic_overland_transporter east-west first", run_transporter, 2},
    {"chan_first_order_decay_source", run_chan_decay, 0},
    {"chan_gw_contam_exchange by nodes", run_chan_gw, 0},
    {"chan_gw_contam_exchange by stream cells", run_chan_gw, 1},
    {"lake_gw_source", run_lake_gw, 0},
    {"lake_precip_source", run_lake_precip, 0},
    {"chan_source_dmdt", run_chan_dmdt, 0},
    {"chan_source_dmdt withdrawal", run_chan_dmdt, 1},
    {"lake_source_dmdt", run_lake_dmdt, 0},
};

TEST(ConstituentRecordForms, EachKernelActsOnItsWorldAndRepeatsBitForBit) {
  for (const kernel_case& row : kCases) {
    SCOPED_TRACE(row.name);
    // Three worlds made alike: one gets only the setup and serves as the baseline, the other two
    // each get a full run. They are new for every row, so no case sees what another left behind.
    world untouched, first, second;
    row.run(untouched, form::setup_only, row.mode);
    const double once = row.run(first, form::record, row.mode);
    const double again = row.run(second, form::record, row.mode);
    // Compares the returned bits. A kernel that returns nothing gives 0.0 both times, and for it
    // the comparison of the blocks carries the test.
    EXPECT_EQ(0, std::memcmp(&once, &again, sizeof(double)));
    // A result of -1 means no double differs anywhere in the two blocks. Reading leftover memory
    // or state kept between calls could show up here as a first differing index.
    EXPECT_EQ(-1, first.first_difference(second));
    // The case must have changed something, or it would prove nothing.
    EXPECT_TRUE(once != 0.0 || first.first_difference(untouched) != -1);
  }
}

}  // namespace
