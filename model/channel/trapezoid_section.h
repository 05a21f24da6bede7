// The section of a trapezoid channel node from its area (the routing's inversion), shared by
// the section sweeps and the area update that takes each node's section at once.
#pragma once

#include <cmath>

#include "channel_network.h"

// Areas and depths down to this far below 0 count as 0.
inline constexpr double kSectionNegativeTolerance = 0.0001;

// Manning conveyance c·A·(A/P)^(2/3).
inline double section_conveyance(double c, double area, double perimeter) {
  return c * area * std::pow(area / perimeter, 2.0 / 3.0);
}

// Depth of a trapezoid of bottom b and side slope z holding area a; a rectangle (z = 0) has
// no quadratic term.
inline double trapezoid_depth(double a, double b, double z) {
  if (z == 0.0) return a / b;
  return (std::sqrt(4.0 * z * a + b * b) - b) / (2.0 * z);
}

// Top width of a trapezoid of bottom b and side slope z at depth y.
inline double trapezoid_top_width(double b, double z, double y) { return b + 2.0 * z * y; }

// Top width of a double trapezoid at depth y: side slope z up to the bank depth yb, z2 above.
inline double double_trap_top_width(double b, double z, double z2, double yb, double y) {
  if (y > yb) return trapezoid_top_width(b, z, yb) + 2.0 * z2 * (y - yb);
  return trapezoid_top_width(b, z, y);
}

// Depth, water surface and conveyance of node i of trapezoid link `link` holding area a, which
// is not below 0 (or not a number).
[[gnu::always_inline]] inline void trapezoid_from_area(const chan_network& net, chan_node_state& s,
                                                       long link, long i, double a) {
  const long col = net.ldex[link];
  const double b = net.bottom[i][col];
  const double z = net.sslope[i][col];
  double y = 0.0;
  if (a != 0.0) {
    y = trapezoid_depth(a, b, z);
    if (y > -kSectionNegativeTolerance && y < 0.0) y = 0.0;
  }
  s.chan_depth[i][link] = y;
  s.yp[i][link] = net.bel[i][link] + y;
  s.conv[i][link] =
      y > 0.0 ? section_conveyance(net.strick[link], a, b + 2.0 * y * std::sqrt(1.0 + z * z)) : 0.0;
}
