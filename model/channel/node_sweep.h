// Sweeps over the channel node tables, which hold one node of every link in a row
// ([node][link]). On one thread a sweep walks the tables a row at a time, so that its inner
// loop runs along contiguous elements. A team splits the links among its threads and each
// thread walks its links down the columns: a row walk over blocks of links ran slower on a
// team than this. Either way every link's nodes are visited in node order by one thread, so a
// node body that changes only its own node and its own link's totals gives the same results on
// any team.
#pragma once

#include <omp.h>

#include <algorithm>

#include "channel_network.h"
#include "parallel_work.h"

// Whether a sweep over the network's nodes is worth a team, and a team of more than one.
inline bool node_team(const chan_network& net) {
  return team_pays(net.node_slots()) && omp_get_max_threads() > 1;
}

// The most nodes of any link: the rows a row walk covers.
inline long node_rows(const chan_network& net) {
  long rows = 0;
  for (long link = 1; link <= net.nlinks; ++link) rows = std::max(rows, net.nx[link]);
  return rows;
}

// Runs f(acc, node, link) over nodes 1..nx[link] of every link that keep(link) admits and
// returns the gathered Acc: each thread starts from Acc{} and the threads' values are joined
// by Acc::merge in no fixed order, so the merge must not depend on it (largest values, flags).
template <class Acc, class Keep, class F>
Acc sweep_nodes(const chan_network& net, bool team, Keep keep, F f) {
  Acc total{};
  if (team) {
#pragma omp parallel
    {
      Acc mine{};
      // The thread's own copies, whose captures no store into the tables can alias.
      const Keep admits = keep;
      const F g = f;
#pragma omp for schedule(static) nowait
      for (long link = 1; link <= net.nlinks; ++link) {
        if (!admits(link)) continue;
        const long n = net.nx[link];
        for (long i = 1; i <= n; ++i) g(mine, i, link);
      }
#pragma omp critical(channel_node_sweep)
      total.merge(mine);
    }
    return total;
  }
  const Keep admits = keep;
  const F g = f;
  const long* const nx = net.nx;
  const long links = net.nlinks;
  const long rows = node_rows(net);
  // Up to the shortest link's last node every link takes part, when every link is admitted.
  long common = rows;
  for (long link = 1; link <= links && common > 0; ++link) {
    common = admits(link) ? std::min(common, nx[link]) : 0;
  }
  for (long i = 1; i <= common; ++i) {
    for (long link = 1; link <= links; ++link) g(total, i, link);
  }
  for (long i = common + 1; i <= rows; ++i) {
    for (long link = 1; link <= links; ++link) {
      if (i <= nx[link] && admits(link)) g(total, i, link);
    }
  }
  return total;
}

// What a sweep without totals gathers.
struct no_totals {
  void merge(const no_totals&) {}
};

// Runs f(node, link) over the nodes as sweep_nodes does.
template <class Keep, class F>
void for_each_node(const chan_network& net, bool team, Keep keep, F f) {
  sweep_nodes<no_totals>(
      net, team,
      keep, [f](no_totals&, long i, long link) __attribute__((always_inline)) { f(i, link); });
}
