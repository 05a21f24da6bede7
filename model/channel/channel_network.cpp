#include "channel_network.h"

#include <cstdio>

void c_connect(long cell_count, long node_link_size, long node_dim, long rows, long cols,
               long** mask, const long* con_link, const long* con_node, long** con_vect) {
  const long link_dim = node_dim > 0 ? node_link_size / node_dim : 0;
  for (long row = 1; row <= rows; ++row) {
    for (long col = 1; col <= cols; ++col) {
      const long g = mask[row][col];
      if (g > cell_count) {
        std::printf("Warning in cconnect, vect>GNUM\n");
        continue;  // con_link and con_node end at cell_count
      }
      if (g <= 0 || con_link[g] == 0) continue;
      // The link and node numbers come from map files: one outside the network is skipped.
      const long link = con_link[g];
      const long node = con_node[g];
      if (link < 1 || link >= link_dim || node < 0 || node >= node_dim) continue;
      con_vect[node][link] = g;
    }
  }
}
