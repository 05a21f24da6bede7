// Sweeps over the channel node tables, which hold one node of every link in a row
// ([node][link]). A sweep walks them a row at a time so that its inner loop runs along
// contiguous elements; each thread of a team takes one contiguous block of links, so the nodes
// of a link are always visited in node order by one thread, whatever the team.
#pragma once

#include <omp.h>

#include <algorithm>

#include "channel_network.h"
#include "parallel_work.h"

// The most nodes of any link: the rows a sweep walks.
inline long node_rows(const chan_network& net) {
  long rows = 0;
  for (long link = 1; link <= net.nlinks; ++link) rows = std::max(rows, net.nx[link]);
  return rows;
}

// Links first..last of a sweep.
struct link_span {
  long first = 1;
  long last = 0;
};

// The calling thread's block of links 1..nlinks: all of them outside a team.
inline link_span team_links(long nlinks) {
  const long threads = omp_get_num_threads();
  const long thread = omp_get_thread_num();
  return {1 + thread * nlinks / threads, (thread + 1) * nlinks / threads};
}

// Runs f(node, link) over nodes 1..nx[link] of every link that keep(link) admits; f may change
// only that node's values and totals of its own link.
template <class Keep, class F>
void for_node_rows(const chan_network& net, bool team, Keep keep, F f) {
  const long rows = node_rows(net);
#pragma omp parallel if (team)
  {
    // Each thread's own copies, whose captures no store into the tables can alias.
    const Keep admits = keep;
    const F g = f;
    const long* const nx = net.nx;
    const link_span mine = team_links(net.nlinks);
    for (long i = 1; i <= rows; ++i) {
      for (long link = mine.first; link <= mine.last; ++link) {
        if (i <= nx[link] && admits(link)) g(i, link);
      }
    }
  }
}
