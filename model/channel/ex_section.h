// Section properties of every computational channel node from its depth (mode 2: area, top
// width, conveyance and its derivative) or from its area (mode 1: depth, water surface and
// conveyance).
#pragma once

#include "channel_network.h"
#include "link_type.h"
#include "trapezoid_section.h"

struct err_struct;

enum ex_section_mode : long { kSectionFromArea = 1, kSectionFromDepth = 2 };

// A failure prints its lines, stores code 4000 in `err`, calls main_err and leaves the rest of
// the link and every later link untouched. Other modes do nothing. `xsec_table_exceeded` is
// only ever set. `routed_clamped` tells mode 1 that no area of a link which is no structure,
// lake or flooded stream is below 0 (as the router leaves them), so that those nodes cannot
// fail.
void ex_section(const chan_network& net, chan_node_state& state, long mode,
                long* xsec_table_exceeded, err_struct* err, bool routed_clamped = false);

// Top width of node i of a breakpoint or double-trapezoid link at depth y, as mode 2 gives it;
// 0 at a depth not above 0, on other links and on a breakpoint node without a table.
double tabled_top_width(const chan_network& net, long link, long i, double y);

// Top width of node i of stream link `link` at depth y, as mode 2 gives it.
inline double section_top_width(const chan_network& net, long link, long i, double y) {
  if (!is_trapezoid(net.ltype[link])) return tabled_top_width(net, link, i, y);
  if (y <= 0.0) return 0.0;
  const long col = net.ldex[link];
  return trapezoid_top_width(net.bottom[i][col], net.sslope[i][col], y);
}
