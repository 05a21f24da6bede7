/*
 * Writes two text reports on the channel network from arrays it only reads. One lists links by
 * their node count; the other walks the grid-stream pairs twice through the same filter, first to
 * count and then to print. Indices start at 1, so element 0 of an array is never looked at.
 */
#include "channel_network_checks.h"

#include "c_format.h"
#include "g_file.h"

void check_short_links(long nlinks, const long* nx, input_layer* rio) {
  gFILE out(rio);
  if (!out.open("short_links.out", "w")) return;
  c_fprintf(out, "Links with 1 node:\n");
  for (long k = 1; k <= nlinks; ++k) {
    if (nx[k] == 1) c_fprintf<long>(out, "%ld\n", k);
  }
}

void check_bad_thalweg(long streamcells, const long* gst_ncellsingrid, long** gst_gnum,
                       long** gst_link, long** gst_node, const double* elev, double** bel,
                       long nlinks, long maxnodes, long ncells, input_layer* rio) {
  struct pair_at {
    long link, node, cell;
  };
  // Both passes share this walk, so the count that decides whether the file is created cannot
  // disagree with the rows printed.
  auto visit = [&](auto&& on_issue) {
    for (long c = 1; c <= streamcells; ++c) {
      for (long k = 1; k <= gst_ncellsingrid[c]; ++k) {
        const pair_at p{gst_link[c][k], gst_node[c][k], gst_gnum[c][k]};
        // Must come before the lookup below, which uses these numbers as indices into bel and
        // elev.
        if (p.link < 1 || p.link > nlinks || p.node < 1 || p.node > maxnodes || p.cell < 1 ||
            p.cell > ncells) {
          continue;
        }
        // Strict comparison: a bed level with the ground is no issue.
        if (bel[p.node][p.link] > elev[p.cell]) on_issue(p);
      }
    }
  };
  long issues = 0;
  visit([&](const pair_at&) { ++issues; });
  if (issues == 0) return;
  gFILE out(rio);
  if (!out.open("check_thalweg.out", "w")) return;
  c_fprintf(out, "VESKA has found potential issues in your channel thalweg profile\n");
  c_fprintf(out, "Potenial Issues Codes and reccomendations \n");
  c_fprintf(out,
            "--> Issue Codes: 0 - thalweg elevation higher than overland flow cell elevation\n");
  c_fprintf(out,
            "                 Reccomended - correct if performing groundwater simulations or "
            "using the OVERBANK_FLOW or OVERBANK_BACKWATER cards \n");
  c_fprintf(out, "\n");
  c_fprintf(out, "Issues identified \n");
  c_fprintf(out, "Issue     link    node    thalweg     cell    cell       elevation \n");
  c_fprintf(out, "Code      number  number  elevation   number  elevation  difference\n");
  visit([&](const pair_at& p) {
    // A bed at 101.25 in a cell at 100.75 prints a difference of 0.5; the filter keeps this column
    // positive.
    const double bed = bel[p.node][p.link];
    c_fprintf<long, long, double, long, double, double>(
        out, "0        %4ld    %4ld  %10.3lf     %ld  %10.3lf   %10.6lf\n", p.link, p.node, bed,
        p.cell, elev[p.cell], bed - elev[p.cell]);
  });
}
