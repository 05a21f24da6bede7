#include "channel_network.h"

#include <cstdio>

void c_connect(long cell_count, long /*node_link_size*/, long /*node_dim*/, long rows, long cols,
               long** mask, const long* con_link, const long* con_node, long** con_vect) {
  for (long row = 1; row <= rows; ++row) {
    for (long col = 1; col <= cols; ++col) {
      const long g = mask[row][col];
      if (g > cell_count) {
        std::printf("Warning in cconnect, vect>GNUM\n");
        continue;  // con_link and con_node end at cell_count
      }
      if (g > 0 && con_link[g] != 0) con_vect[con_node[g]][con_link[g]] = g;
    }
  }
}
