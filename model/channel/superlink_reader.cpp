// The network file and grid-pipe file of both pipe networks: one grammar, two label sets.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "replace_io.h"
#include "superlink_network.h"
#include "token_readers.h"

namespace {

constexpr int kNetworkLine = 200;  // 199 characters and the terminator
constexpr int kGridPipeLine = 2000;
// Above this size a message is printed, but reading continues.
constexpr long kLargeNetwork = 2000;

enum class network_kind { superlink, drain };

struct card_line {
  char text[kNetworkLine] = {};
  char word[kNetworkLine] = {};
};

// The word is cleared first because sscanf writes nothing for a blank line, which would otherwise
// keep the previous card's word. A line of more than 199 characters arrives in pieces, each
// treated as a line of its own.
bool next_line(FILE* fp, card_line& line) {
  if (std::fgets(line.text, kNetworkLine, fp) == nullptr) return false;
  line.word[0] = '\0';
  std::sscanf(line.text, "%199s", line.word);
  return true;
}

[[noreturn]] void refuse_number(err_struct& err, const pipe_network_fields& f, const char* card,
                                long number, long first, long limit) {
  err.message << c_format<const char*, long, const char*, long, long>(
      "Error: card %s number %ld in the pipe network file %s lies outside %ld to %ld.\n", card,
      number, f.file_name, first, limit);
  throw 400;
}

// Both ends of the range are allowed. Callers preset their numbers to 0, so with the default lower
// bound of 1 a card without a readable number is refused before it can index a table.
void check_number(err_struct& err, const pipe_network_fields& f, const char* card, long number,
                  long limit, long first = 1) {
  if (number < first || number > limit) refuse_number(err, f, card, number, first, limit);
}

// The sizes of one network's tables, in the counts the allocators take.
struct table_sizes {
  long junctions = 0;  // per-junction and per-link arrays
  long node_rows = 0;  // node and pipe tables
  long read_rows = 0;  // pipe lengths as read
};

// The row count has to leave room for nodes as well as pipes, since n pipes have n + 1 nodes.
table_sizes sizes_of(network_kind kind, long nsjunc, long nslinks, long maxpipes, long c_opt) {
  table_sizes t;
  // Per-link arrays are indexed by link and per-junction ones by junction: one size serves
  // both whichever count is larger.
  t.junctions = std::max(nsjunc, nslinks) + 1;
  if (kind == network_kind::drain) {
    t.node_rows = maxpipes + 2;
    t.read_rows = maxpipes + 2;
  } else {
    // Refinement needs spare rows: a single pipe becomes up to 6 pipes with 7 nodes, and a chain
    // of n pipes gains at most 2, ending at node n + 3. For maxpipes = 3 this gives max(31, 50) =
    // 50 rows, for maxpipes = 6 it gives 61.
    t.node_rows = c_opt == 1 ? std::max(10 * maxpipes + 1, 50L) : maxpipes + 1;
    t.read_rows = maxpipes + 1;
  }
  return t;
}

// Entries that are null are passed over, which is how the drains go without the refinement tables.
// The caller runs this only while us_sjunc is still null.
void allocate_network(network_kind kind, const pipe_network_fields& f, const table_sizes& t) {
  const long J = t.junctions;
  const long N = t.node_rows;
  for (long** list : {f.us_sjunc, f.ds_sjunc, f.nnodes, f.bound, f.superjunct_i, f.superjunct_j,
                      f.cnodes, f.num_nodes}) {
    if (list != nullptr) l_alloc(list, J, "pipe network junctions");
  }
  for (double** list : {f.As_sjunc, f.ground_elev, f.junc_bottom, f.sjunc_head, f.Q_junc, f.us_Zinv,
                        f.ds_Zinv, f.grate_sidelength_sjunc, f.grate_dia_sjunc}) {
    if (list != nullptr) d_alloc(list, J, "pipe network junctions");
  }
  for (long*** table : {f.inlet_type, f.sec_type, f.node_i, f.node_j, f.otc_node, f.otc_pipe}) {
    if (table != nullptr) l2_alloc(N, J, table, "pipe network nodes");
  }
  for (double*** table : {f.As, f.node_ground_elev, f.slink_node_Zinv, f.slink_node_depth, f.Q_node,
                          f.grate_sidelength_node, f.grate_dia_node, f.M_n, f.S0, f.diameter,
                          f.width, f.conductivity, f.spacing, f.multiplier, f.dxc}) {
    if (table != nullptr) d2_alloc(N, J, table, "pipe network nodes");
  }
  // dx keeps the lengths of the file and is sized for those alone in a superlink network; the
  // lengths after refinement go to dxc, which has the larger row count.
  d2_alloc(kind == network_kind::drain ? N : t.read_rows, J, f.dx, "dx");
}

// Node values that the refinement moves together.
void copy_node(const pipe_network_fields& f, long to, long from, long i) {
  (*f.node_ground_elev)[to][i] = (*f.node_ground_elev)[from][i];
  (*f.slink_node_Zinv)[to][i] = (*f.slink_node_Zinv)[from][i];
  (*f.As)[to][i] = (*f.As)[from][i];
  (*f.inlet_type)[to][i] = (*f.inlet_type)[from][i];
  (*f.node_i)[to][i] = (*f.node_i)[from][i];
  (*f.node_j)[to][i] = (*f.node_j)[from][i];
  (*f.grate_sidelength_node)[to][i] = (*f.grate_sidelength_node)[from][i];
  (*f.grate_dia_node)[to][i] = (*f.grate_dia_node)[from][i];
}

// Ground elevation and invert are left alone, because the callers interpolate them for the
// inserted node.
void clear_node_inlet(const pipe_network_fields& f, long k, long i) {
  (*f.As)[k][i] = 0.0;
  (*f.inlet_type)[k][i] = 0;
  (*f.node_i)[k][i] = 0;
  (*f.node_j)[k][i] = 0;
  (*f.grate_sidelength_node)[k][i] = 0.0;
  (*f.grate_dia_node)[k][i] = 0.0;
}

// Computational pipe `to` takes the section and exchange values of pipe `from` of the file.
void copy_pipe(const pipe_network_fields& f, long to, long from, long i) {
  (*f.sec_type)[to][i] = (*f.sec_type)[from][i];
  (*f.diameter)[to][i] = (*f.diameter)[from][i];
  (*f.width)[to][i] = (*f.width)[from][i];
  (*f.S0)[to][i] = (*f.S0)[from][i];
  (*f.M_n)[to][i] = (*f.M_n)[from][i];
  (*f.conductivity)[to][i] = (*f.conductivity)[from][i];
  (*f.spacing)[to][i] = (*f.spacing)[from][i];
  (*f.multiplier)[to][i] = (*f.multiplier)[from][i];
}

// Splits the only pipe of superlink i into 6 computational pipes with short ones at both ends, or
// into 4 equal ones when it is too short for that. The file's nodes 1 and 2 end up as nodes 1 and
// m + 1.
void refine_single_pipe(const pipe_network_fields& f, long i) {
  double** dxc = *f.dxc;
  const double L = (*f.dx)[1][i];
  const double s = L / 4.0;
  // The end length e depends on a quarter of the pipe: 10 for L above 400, 2 for L above 200,
  // otherwise 1. For L = 480, s is 120 and e is 10, so the pipes are 10, four times 115, and 10.
  const double e = s > 100.0 ? 10.0 : (s > 50.0 ? 2.0 : 1.0);
  long m = 4;
  // In practice this fails only for L below 6, since the larger values of e occur only with much
  // longer pipes. L = 5 gives four pipes of 1.25.
  if (L >= 6.0 * e) {
    m = 6;
    dxc[1][i] = dxc[6][i] = e;
    for (long k = 2; k <= 5; ++k) dxc[k][i] = (L - 2.0 * e) / 4.0;
  } else {
    for (long k = 1; k <= 4; ++k) dxc[k][i] = L / 4.0;
  }
  (*f.num_nodes)[i] = (*f.cnodes)[i] = m;
  (*f.otc_node)[1][i] = 1;
  (*f.otc_node)[2][i] = m + 1;
  (*f.otc_pipe)[1][i] = (*f.otc_pipe)[2][i] = 1;
  for (long k = 2; k <= m; ++k) copy_pipe(f, k, 1, i);
  *f.maxpipes = std::max(*f.maxpipes, m);
  *f.slink_dim = std::max(*f.slink_dim, *f.maxpipes);
  // The downstream node must move to m + 1 before the loop below overwrites node 2 with an
  // interpolated one.
  copy_node(f, m + 1, 2, i);
  const double g1 = (*f.node_ground_elev)[1][i];
  const double z1 = (*f.slink_node_Zinv)[1][i];
  const double dg = g1 - (*f.node_ground_elev)[m + 1][i];
  const double dz = z1 - (*f.slink_node_Zinv)[m + 1][i];
  // x is the distance from node 1 to node k, and elevations fall linearly along it. With L = 480,
  // g1 = 100 and a drop dg of 4.8, node 2 at x = 10 gets 99.9 and node 3 at x = 125 gets 98.75.
  double x = 0.0;
  for (long k = 2; k <= m; ++k) {
    x += dxc[k - 1][i];
    (*f.node_ground_elev)[k][i] = g1 - dg * x / L;
    (*f.slink_node_Zinv)[k][i] = z1 - dz * x / L;
    // Inserted nodes take no surface water: they have no inlet, area or grid cell.
    clear_node_inlet(f, k, i);
  }
}

// Keeps the n pipes of the file and adds a node close to either superjunction where the end pipe
// is long. otc_node and otc_pipe record where each node and pipe of the file ends up, starting
// from an unchanged numbering.
void refine_pipe_chain(const pipe_network_fields& f, long i, long n) {
  double** dxc = *f.dxc;
  double** dx = *f.dx;
  double** G = *f.node_ground_elev;
  double** Z = *f.slink_node_Zinv;
  for (long k = 1; k <= n; ++k) {
    dxc[k][i] = dx[k][i];
    (*f.otc_node)[k][i] = (*f.otc_pipe)[k][i] = k;
  }
  (*f.otc_node)[n + 1][i] = n + 1;
  // j is the running number of computational pipes, so the last node is j + 1.
  long j = n;
  double total = 0.0;
  for (long k = 1; k <= n; ++k) total += dx[k][i];
  // The distance of an added node from the end is 5 % of the superlink, held between 1 and 10, and
  // then no longer than the first or last pipe. Pipes of 30, 40 and 50 total 120 and give e = 6.
  double e = std::max(std::min(0.05 * total, 10.0), 1.0);
  e = std::min(std::min(e, dx[1][i]), dx[n][i]);

  // Splitting only above 2e leaves a remainder longer than e. In the example 30 exceeds 12, so the
  // first pipe becomes 6 and 24.
  if (dxc[1][i] > 2.0 * e) {
    j += 1;
    // Nodes 2 to n + 1 move up by one, starting from the top so that none is overwritten before it
    // has been copied.
    for (long k = n + 2; k >= 3; --k) {
      copy_node(f, k, k - 1, i);
      (*f.otc_node)[k - 1][i] = k;
    }
    // Node 2 now holds what node 2 of the file held before the shift, now at node 3.
    const double g1 = G[1][i], z1 = Z[1][i], g2 = G[3][i], z2 = Z[3][i];
    clear_node_inlet(f, 2, i);
    // Interpolates from the upstream node over the original pipe length. With g1 = 100, g2 = 97, a
    // pipe of 30 and e = 6 the new node gets 99.4.
    G[2][i] = g1 - (g1 - g2) * e / dx[1][i];
    Z[2][i] = z1 - (z1 - z2) * e / dx[1][i];
    // Downwards, so that each pipe of the file is copied before it is overwritten.
    for (long k = j; k >= 2; --k) {
      (*f.otc_pipe)[k][i] = k + 1;
      // For k = 2 this stores the full first length, which is replaced below by what remains after
      // e is taken off; those two assignments therefore have to follow the loop.
      dxc[k][i] = dx[k - 1][i];
      copy_pipe(f, k, k - 1, i);
    }
    dxc[1][i] = e;
    dxc[2][i] = dx[1][i] - e;
    c_printf("Your first node in Superlink %ld is greater than %lf from the SuperNode \n", i, e);
    c_printf("VESKA has added a new node %lf m from the beginnig of this pipe  \n \n", e);
  }
  // Works on dxc and j, not on dx and n, because the first split may already have renumbered the
  // pipes.
  if (dxc[j][i] > 2.0 * e) {
    j += 1;
    (*f.otc_node)[n + 1][i] = j + 1;
    // With j already raised, the last node sits at j; it moves to j + 1 and frees j for the added
    // node.
    copy_node(f, j + 1, j, i);
    const double g = G[j + 1][i], z = Z[j + 1][i], g_prev = G[j - 1][i], z_prev = Z[j - 1][i];
    clear_node_inlet(f, j, i);
    // Measured back from the downstream end, and dxc[j - 1] must still be the unsplit length here.
    // For a last pipe of 50 with e = 6, g = 90 and g_prev = 95, the added node gets 90.6.
    G[j][i] = g + (g_prev - g) * e / dxc[j - 1][i];
    Z[j][i] = z + (z_prev - z) * e / dxc[j - 1][i];
    dxc[j][i] = e;
    // The upstream part keeps the rest, 44 in the example, so the total length of the superlink is
    // unchanged.
    dxc[j - 1][i] -= e;
    copy_pipe(f, j, j - 1, i);
    c_printf("Your last node in Superlink %ld is greater than %lf from the SuperNode \n", i, e);
    c_printf("VESKA has added a new node %lf m from the beginnig of this pipe  \n \n", e);
  }
  (*f.num_nodes)[i] = (*f.cnodes)[i] = j;
}

// The pipe tests in their order; false after printing the first failure.
bool pipe_is_valid(network_kind kind, const pipe_network_fields& f, long k, long i) {
  const long type = (*f.sec_type)[k][i];
  const char* failure = nullptr;
  if (type < 1 || type > 3) {
    failure = "Error: pipe cross-section type not valid: node %ld link %ld.\n";
  } else if ((*f.M_n)[k][i] < 1e-8) {
    failure = "Error: pipe roughness value not valid: node %ld link %ld.\n";
  } else if ((*f.conductivity)[k][i] > 1e-8 && (*f.spacing)[k][i] < 1e-8) {
    failure =
        "Error: drain spacing cannot be zero if pipe conductivity greater than zero: node %ld "
        "link %ld.\n";
  }
  // A negative slope is only a warning, and the length test still follows it, so one pipe can
  // print both messages.
  if (failure == nullptr && (*f.S0)[k][i] < 0.0) {
    c_printf("Warning: pipe slope is negative: node %ld link %ld\n", k, i);
  }
  if (failure == nullptr && (*f.dx)[k][i] < 1e-8) {
    failure = "Error: pipe length is zero or negative: node %ld link %ld.\n";
  }
  if (failure != nullptr) {
    // Each failure text takes the node number first and the link number second; a new one must
    // keep that order.
    c_printf(c_runtime(failure), k, i);
    return false;
  }
  // Conductivities up to 1e-16 count as zero in a drain network, while a superlink pipe leaks at
  // any positive value. One leaking pipe sets the flag for the whole network, which makes the
  // grid-pipe file mandatory.
  const double leak_floor = kind == network_kind::drain ? 1e-16 : 0.0;
  if ((*f.conductivity)[k][i] > leak_floor) *f.leaky_pipes = 1;
  return true;
}

void read_junction_card(const pipe_network_fields& f, err_struct& err, const card_line& line,
                        long nsjunc) {
  long j = 0;
  std::sscanf(line.text, "%*s %ld", &j);
  check_number(err, f, "SJUNC", j, nsjunc);
  // Values go straight into the tables, and sscanf stops at the first field it cannot convert, so
  // fields missing at the end of a card leave their entries as they were. Row 0 of inlet_type
  // holds the inlet types of the superjunctions.
  std::sscanf(line.text, "%*s %*d %lf %lf %lf %ld %ld %ld %lf %lf", &(*f.ground_elev)[j],
              &(*f.junc_bottom)[j], &(*f.As_sjunc)[j], &(*f.inlet_type)[0][j],
              &(*f.superjunct_i)[j], &(*f.superjunct_j)[j], &(*f.grate_sidelength_sjunc)[j],
              &(*f.grate_dia_sjunc)[j]);
  (*f.bound)[j] = (*f.inlet_type)[0][j] > 10 ? 1 : 0;
  if ((*f.junc_bottom)[j] > (*f.ground_elev)[j]) {
    c_printf("WARNING: ground elevation less than node bottom. superjunction %ld\n", j);
  }
}

// Reads the NODE and PIPE cards of superlink i; the line that ends the block is consumed.
void read_link_block(network_kind kind, const pipe_network_fields& f, err_struct& err, FILE* fp,
                     long i) {
  // The pipe count comes from the SLINK card, which the caller has stored before calling.
  const long n = (*f.nnodes)[i];
  card_line line;
  while (next_line(fp, line)) {
    long k = 0;
    std::sscanf(line.text, "%*s %ld", &k);
    if (std::strcmp(line.word, "NODE") == 0) {
      // Node n + 1 is the downstream end of pipe n. The max keeps a negative pipe count from
      // lowering the limit below 1.
      check_number(err, f, "NODE", k, std::max(n, 0L) + 1);
      std::sscanf(line.text, "%*s %*d %lf %lf %lf %ld %ld %ld %lf %lf",
                  &(*f.node_ground_elev)[k][i], &(*f.slink_node_Zinv)[k][i], &(*f.As)[k][i],
                  &(*f.inlet_type)[k][i], &(*f.node_i)[k][i], &(*f.node_j)[k][i],
                  &(*f.grate_sidelength_node)[k][i], &(*f.grate_dia_node)[k][i]);
      if ((*f.slink_node_Zinv)[k][i] > (*f.node_ground_elev)[k][i]) {
        c_printf("WARNING: ground elevation less than node bottom. superlink %ld, node %ld\n", i,
                 k);
      }
      continue;
    }
    // A blank line also ends the block, as its word is empty.
    if (std::strcmp(line.word, "PIPE") != 0) return;
    check_number(err, f, "PIPE", k, n);
    std::sscanf(line.text, "%*s %*d %ld %lf %lf %lf %lf %lf %lf %lf %lf", &(*f.sec_type)[k][i],
                &(*f.diameter)[k][i], &(*f.width)[k][i], &(*f.S0)[k][i], &(*f.M_n)[k][i],
                &(*f.dx)[k][i], &(*f.conductivity)[k][i], &(*f.spacing)[k][i],
                &(*f.multiplier)[k][i]);
    if (!pipe_is_valid(kind, f, k, i)) {
      err.message << c_format<const char*>(
          "Reading of the pipe network file %s stopped at an invalid pipe.\n", f.file_name);
      throw 400;
    }
    // PIPE card n closes the block whatever came before it, so the NODE cards and the other PIPE
    // cards of the link have to precede it.
    if (k == n) return;
  }
}

// Replacement is applied to every line in both passes over the file, so the counting pass and the
// filling pass work on replaced text alike.
bool read_gpi_line(FILE* fp, char* line, replace_io* rio) {
  if (std::fgets(line, kGridPipeLine, fp) == nullptr) return false;
  if (rio != nullptr) rio->ReplaceValues(line, kGridPipeLine);
  return true;
}

// Used repeatedly on one line to take its numbers from left to right, so the order of the calls
// must follow the order on the card.
long read_long(char* line) {
  int64_t value = 0;
  daReadLong(line, value);
  return static_cast<long>(value);
}

// Reads the file twice: the first pass collects the NUMPIPES counts, whose maximum sizes the share
// tables, and the second fills them from the CELLIJ and SPIPE cards.
long read_grid_pipe_file(const pipe_network_fields& f, gFILE& grid_pipe, err_struct& err,
                         replace_io* rio) {
  if (static_cast<FILE*>(grid_pipe) == nullptr) {
    err.message << "\n Since you have leaky pipes you must include the GRID_PIPE card and grid "
                   "pipe input file in your project file";
    err.set_file_kind("tile drain grid pipe");
    // A handle that did not open keeps no name: the refusal names the file the project gave.
    err.set_file_name(grid_pipe.name()[0] != '\0' ? grid_pipe.name() : f.grid_pipe_file_name);
    throw 4;
  }
  FILE* fp = grid_pipe;
  *f.npipecells = 0;
  *f.maxnumpipes = 0;
  char line[kGridPipeLine] = {};
  const bool first = read_gpi_line(fp, line, rio);
  const char* start = line;
  while (*start == ' ' || *start == '\t') ++start;
  // The header word is matched in capitals, unlike the card words, which are lowered first. A
  // wrong header returns 0 with no pipe cells stored, while a format error further on returns -9.
  if (!first || std::strncmp(start, "GRIDPIPEFILE", 12) != 0) {
    std::puts("The gridpipe file format is invalid");
    std::puts("Finished reading gridpipe file.");
    return 0;
  }
  // The call also strips the card word from the line, so that the cell count is the next thing
  // read_long meets.
  if (!read_gpi_line(fp, line, rio) || superlinks::caGetGridPipeCard(line) != 0) {
    std::puts("The second card in the grid-pipe file must be PIPECELLS");
    std::puts("File format error, program terminating.");
    return -9;
  }
  const long cells = read_long(line);
  if (cells < 1) {
    std::puts("The number of PIPECELLS in the gridpipe (.gpi) file");
    std::puts("must be greater than 0.  File format error, program terminating");
    return -9;
  }
  *f.npipecells = cells;
  l_alloc(f.gpi_ncellsingrid, cells + 1, "gpi_ncellsingrid");
  long counted = 0;
  while (read_gpi_line(fp, line, rio)) {
    if (superlinks::caGetGridPipeCard(line) != 2) continue;
    ++counted;
    // Checked before the store, because gpi_ncellsingrid was sized from the PIPECELLS count and
    // not from the number of NUMPIPES cards.
    check_number(err, f, "NUMPIPES", counted, cells);
    const long shares = read_long(line);
    (*f.gpi_ncellsingrid)[counted] = shares;
    *f.maxnumpipes = std::max(*f.maxnumpipes, shares);
  }
  const long shares = *f.maxnumpipes;
  l2_alloc(cells + 1, shares + 1, f.gpi_link, "gpi_link");
  l2_alloc(cells + 1, shares + 1, f.gpi_node, "gpi_node");
  l2_alloc(cells + 1, shares + 1, f.gpi_gnum, "gpi_gnum");
  d2_alloc(cells + 1, shares + 1, f.gpi_pct, "gpi_pct");
  // The header and the PIPECELLS and NUMPIPES cards come by again in the second pass and are
  // ignored, since only codes 1 and 3 are acted on.
  std::rewind(fp);
  // c is the current cell, p the slot for its next share, and gnum its cell number, which every
  // SPIPE card up to the next CELLIJ receives.
  long c = 0;
  long p = 1;
  long gnum = 0;
  while (read_gpi_line(fp, line, rio)) {
    const int card = superlinks::caGetGridPipeCard(line);
    if (card == 1) {
      ++c;
      check_number(err, f, "CELLIJ", c, cells);
      const long row = read_long(line);
      const long col = read_long(line);
      // Row and column must be in range before they index cell_map, where 0 marks a place outside
      // the active grid.
      check_number(err, f, "CELLIJ row", row, f.rows);
      check_number(err, f, "CELLIJ column", col, f.cols);
      gnum = f.cell_map[row][col];
      if (gnum < 1) {
        err.message << c_format<long, long, const char*>(
            "Error: card CELLIJ row %ld column %ld in the pipe network file %s lies outside the "
            "watershed.\n",
            row, col, f.file_name);
        throw 400;
      }
      p = 1;
    } else if (card == 3) {
      // c is still 0 until the first CELLIJ card, so an SPIPE card that comes earlier is refused
      // here.
      check_number(err, f, "CELLIJ", c, cells);
      check_number(err, f, "SPIPE", p, shares);
      // The exchange indexes the pipe tables by these numbers. Link 0 and node 0 address the
      // spare row and column, which hold no conductivity, so such a share takes nothing.
      const long link = read_long(line);
      const long node = read_long(line);
      // The link is checked first because the node check uses it to index nnodes.
      check_number(err, f, "SPIPE superlink", link, *f.nslinks, 0);
      check_number(err, f, "SPIPE node", node, (*f.nnodes)[link], 0);
      (*f.gpi_link)[c][p] = link;
      (*f.gpi_node)[c][p] = node;
      double share = 0.0;
      daReadDouble(line, share);
      (*f.gpi_pct)[c][p] = share;
      (*f.gpi_gnum)[c][p] = gnum;
      ++p;
    }
  }
  std::puts("Finished reading gridpipe file.");
  return 0;
}

// Makes two passes over the network file: one counts the cards to size the tables, the other
// stores their values. Refinement follows for superlinks, and the grid-pipe file comes last, since
// its shares are checked against the link and pipe counts.
long read_network(network_kind kind, gFILE& network, gFILE& grid_pipe, const pipe_network_fields& f,
                  long c_opt, err_struct& err, replace_io* rio) {
  FILE* fp = network;
  *f.nsjunc = *f.nslinks = *f.maxpipes = *f.leaky_pipes = *f.slink_dim = 0;
  card_line line;
  while (next_line(fp, line)) {
    if (std::strcmp(line.word, "CONNECT") == 0) ++*f.nslinks;
    if (std::strcmp(line.word, "SJUNC") == 0) ++*f.nsjunc;
    if (std::strcmp(line.word, "SLINK") == 0) {
      long pipes = 0;
      std::sscanf(line.text, "%*s %*d %ld", &pipes);
      *f.maxpipes = std::max(*f.maxpipes, pipes);
    }
  }
  const long largest = std::max({*f.nslinks, *f.nsjunc, *f.maxpipes});
  if (kind == network_kind::superlink) {
    if (largest > kLargeNetwork) {
      std::puts("MAX dimension of superlink arrays too big.  Problem with read routine.");
    }
    *f.slink_dim = largest + 3;
  } else {
    if (largest > kLargeNetwork)
      c_printf("MAX dimension of drain arrays is large. %ld \n", largest);
    *f.slink_dim = largest + 1;
  }
  std::rewind(fp);

  const long nsjunc = *f.nsjunc;
  const long nslinks = *f.nslinks;
  // Tables that exist already are filled again without being resized.
  if (*f.us_sjunc == nullptr) {
    allocate_network(kind, f, sizes_of(kind, nsjunc, nslinks, *f.maxpipes, c_opt));
  }
  while (next_line(fp, line)) {
    if (std::strcmp(line.word, "CONNECT") == 0) {
      long i = 0, us = 0, ds = 0;
      std::sscanf(line.text, "%*s %ld %ld %ld", &i, &us, &ds);
      check_number(err, f, "CONNECT", i, nslinks);
      check_number(err, f, "CONNECT junction", us, nsjunc);
      check_number(err, f, "CONNECT junction", ds, nsjunc);
      (*f.us_sjunc)[i] = us;
      (*f.ds_sjunc)[i] = ds;
    } else if (std::strcmp(line.word, "SJUNC") == 0) {
      read_junction_card(f, err, line, nsjunc);
    } else if (std::strcmp(line.word, "SLINK") == 0) {
      long i = 0, pipes = 0;
      std::sscanf(line.text, "%*s %ld %ld", &i, &pipes);
      check_number(err, f, "SLINK", i, nslinks);
      (*f.nnodes)[i] = pipes;
      // Reads on from the same file, so NODE and PIPE cards are consumed there and the loop
      // resumes after the block.
      read_link_block(kind, f, err, fp, i);
    }
  }

  // Drains skip this step, as their refinement fields are null.
  if (kind == network_kind::superlink) {
    for (long i = 1; i <= nslinks; ++i) {
      const long n = (*f.nnodes)[i];
      // Without refinement the computational pipes are those of the file, and their lengths are
      // copied so that dxc is filled in either case.
      if (c_opt != 1) {
        (*f.num_nodes)[i] = (*f.cnodes)[i] = n;
        for (long k = 1; k <= n; ++k) (*f.dxc)[k][i] = (*f.dx)[k][i];
      } else if (n == 1) {
        refine_single_pipe(f, i);
      } else if (n > 1) {
        refine_pipe_chain(f, i, n);
      }
    }
    if (c_opt == 1) *f.slink_dim += 1;
  }
  if (*f.leaky_pipes != 1) return 0;
  return read_grid_pipe_file(f, grid_pipe, err, rio);
}

}  // namespace

int superlinks::caGetGridPipeCard(char* line) {
  long start = 0;
  while (line[start] == ' ' || line[start] == '\t' || line[start] == '\n') ++start;
  long end = start;
  while (line[end] != '\0' && line[end] != ' ' && line[end] != '\t' && line[end] != '\n') ++end;
  char word[kGridPipeLine] = {};
  // A longer word is cut to fit the buffer, while the whole of it is still removed from the line.
  const long length = std::min<long>(end - start, kGridPipeLine - 1);
  for (long k = 0; k < length; ++k) {
    word[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[start + k])));
  }
  // Source and target overlap, hence memmove; the extra 1 carries the terminator. The line "CELLIJ
  // 12 7" becomes " 12 7" and the result is 1.
  std::memmove(line, line + end, std::strlen(line + end) + 1);
  // The position in this list is the returned code, so the order must not change.
  static constexpr const char* kCards[] = {"pipecells", "cellij", "numpipes", "spipe"};
  for (int code = 0; code < 4; ++code) {
    if (std::strcmp(word, kCards[code]) == 0) return code;
  }
  return 4;
}

long superlinks::read_superlink(gFILE& network, gFILE& grid_pipe, const pipe_network_fields& f,
                                long c_opt, err_struct* err, replace_io* rio) {
  return read_network(network_kind::superlink, network, grid_pipe, f, c_opt, *err, rio);
}

long superlinks::read_drains(gFILE& network, gFILE& grid_pipe, const pipe_network_fields& f,
                             err_struct* err, replace_io* rio) {
  // The 0 stands for c_opt, which the drain path does not use for its table sizes.
  return read_network(network_kind::drain, network, grid_pipe, f, 0, *err, rio);
}
