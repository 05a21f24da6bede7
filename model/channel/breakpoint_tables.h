// Property tables of breakpoint cross sections: area, top width, conveyance and wetted
// perimeter at evenly spaced depth levels, one table per node slot.
#pragma once

#include <vector>

struct err_struct;

// The network's tables, [level][slot]; row 0 is all zeros.
struct breakpoint_table_set {
  double** xarea = nullptr;
  double** xtw = nullptr;
  double** xk = nullptr;
  double** xp = nullptr;
  double** xi1 = nullptr;    // only with the extra tables
  double** xdkda = nullptr;  // only with the extra tables
  long* numpairs = nullptr;
  long* numhts = nullptr;
  double* ht_spc = nullptr;
  long** table_num = nullptr;  // [node][link]
  long extra_tables = 0;
  // Erodible links keep one resampled section per node, [bplink[link]][node][pair].
  long* bplink = nullptr;
  double*** xbp_lnn = nullptr;
  double*** ybp_lnn = nullptr;
};

// The cross sections given for one link, s = 1 .. count, pairs 1 .. pairs[s].
struct link_cross_sections {
  long count = 0;
  long first = 1;  // nodes of the first and the last cross section
  long last = 1;
  std::vector<long> node;                 // [s]
  std::vector<long> pairs;                // [s]
  std::vector<long> levels;               // [s]
  std::vector<std::vector<double>> x, y;  // [s][p], p from 1
};

// Numbers the link's tables from `table_counter` + 1, gives every node 1 .. nx1 its table and
// builds them (nodes between two given sections get interpolated tables). An erodible link
// gives every node its own section, resampled to evenly spaced stations, and its own table.
// Failures put their text in a local error record with code 400 and throw it.
void xsec_interp(long link, long nx1, long ltype, const link_cross_sections& sections,
                 double manning_n, breakpoint_table_set& tables, long& table_counter);

// The table of one node of an erodible link from its section in xbp_lnn / ybp_lnn.
void xsec_calculation(long link, long node, double manning_n, breakpoint_table_set& tables);
