// The rule that the event balance and the run balances share for a balance with no water in.
#pragma once

// Water in (m3) below which a balance had nothing in: no input and no initial storage.
inline constexpr double kNoBalanceWater = 1e-16;

// Fraction of the water in (inputs and initial storage, m3) that a balance did not find again
// in its outputs and final storage. Where nothing came in or was stored, water found anyway was
// created from nothing (-1); where nothing moved at all there is nothing to lose (0).
inline double balance_fraction(double water_in, double water_out) {
  if (water_in > kNoBalanceWater) return (water_in - water_out) / water_in;
  return water_out > kNoBalanceWater ? -1.0 : 0.0;
}
