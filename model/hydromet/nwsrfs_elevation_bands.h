// The elevation-band parameter file of the NWSRFS temperature-index snow model.
#pragma once

struct err_struct;
struct main_var_struct;

// Reads `nwsrfs_elev_snow_file` and gives each band's parameters to the cells strictly inside
// its elevation range (a later band overwrites an earlier one), leaving every parameter whose
// card was given at the card's value. The per-cell parameter arrays must already hold their
// card values or defaults. An unopenable file stores code 4000, issues it and returns false; a
// malformed header or band row writes the error stream and throws 400.
bool read_nwsrfs_elevation_bands(main_var_struct& s, err_struct& err);
