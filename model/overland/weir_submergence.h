// The submergence factor of a weir, shared by the bank weirs of the channels and the dike low
// spots.
#pragma once

// Submergence factor in [0, 1] of a weir with heads `upper` and `lower` over its crest; the
// head ratio is raised to `exponent`.
double submerged_weir_lookup(double upper, double lower, double exponent);
