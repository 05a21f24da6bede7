#include <cstdio>

#include "allocators.h"
#include "c_format.h"
#include "cell_numbering.h"
#include "location_pairs.h"
#include "model_state.h"
#include "veska_sim.h"

// The lists of places at which the run reports values over time: channel locations (link and
// node) for hydrographs, groundwater fluxes and sediment graphs, and grid cells for depths and
// discharges. The channel start-up calls them once the network is known.

namespace {

// Link and node index the channel tables, so a pair outside the network is refused.
std::function<void(long, long, long)> network_check(const main_var_struct& s, const char* name,
                                                    err_struct& err) {
  return [&s, name, &err](long i, long link, long node) {
    if (link >= 1 && link <= s.links && s.nx != nullptr && node >= 1 && node <= s.nx[link]) {
      return;
    }
    err.message << c_format(
        "Error: location %ld (link %ld, node %ld) in file %s is not in the channel network.\n", i,
        link, node, name);
    throw 400;
  };
}

void end_of_list(err_struct& err, const char* name) {
  c_printf("End of file reached in file %s, exiting\n", name);
  err.code = 4000;
  err.main_err();
}

}  // namespace

void veska_sim::Read_Hydrograph_Locations() {
  main_var_struct& s = *state;
  if (s.in_hyd_location == 0) return;
  const char* name = s.in_hyd_location_file;
  const int64_t read =
      read_pair_list(s.in_hyd_location_fp, name, "hlink", "hnode", err, s.n_hyd_locations, s.hlink,
                     s.hnode, network_check(s, name, err));
  if (read < s.n_hyd_locations) throw_file_premature_EOF_error("hydrograph location input", name);
  s.in_hyd_location_fp.close();
}

void veska_sim::Read_gwflux_Locations() {
  main_var_struct& s = *state;
  if (s.in_gwflux_location == 0) return;
  const char* name = s.in_gwflux_location_file;
  const int64_t read =
      read_pair_list(s.in_gwflux_location_fp, name, "gwflink", "gwfnode", err, s.n_gwflux_locations,
                     s.gwflink, s.gwfnode, network_check(s, name, err));
  // The file stays open: the run stops at the driver's next check.
  if (read < s.n_gwflux_locations) return end_of_list(err, name);
  s.in_gwflux_location_fp.close();
}

void veska_sim::Read_celldepdis_Locations() {
  main_var_struct& s = *state;
  if (s.in_celldepdis_location == 0) return;
  const char* name = s.in_celldepdis_location_file;
  int64_t count = 0;
  const int64_t read =
      read_pair_list(s.in_celldepdis_location_fp, name, "celrowloc", "celcolloc", err, count,
                     s.celrowloc, s.celcolloc, [](long, long, long) {});
  s.n_celldepdis_locations = count;
  if (read < count) return end_of_list(err, name);
  l_alloc(&s.gnumlocater, count + 1, "gnumlocater");
  for (int64_t j = 1; j <= count; ++j) {
    gnum_locater(s.mask, s.grid_rows, s.grid_cols, count, s.celrowloc, s.celcolloc, s.gnumlocater,
                 j);
  }
  s.in_celldepdis_location_fp.close();
}

void veska_sim::Read_Sedograph_Locations() {
  main_var_struct& s = *state;
  if (s.sed_locations == 0 || s.channel_sediment == 0) return;
  const char* name = s.options.in_sed_loc_file;
  const int64_t read =
      read_pair_list(s.in_sed_location_fp, name, "slink", "snode", err, s.n_sed_locations, s.slink,
                     s.snode, network_check(s, name, err));
  if (read < s.n_sed_locations) throw_file_premature_EOF_error("sediment location input", name);
  s.in_sed_location_fp.close();
  c_fprintf(s.out_sed_location_fp, "%ld\n", s.n_sed_locations);
  for (int64_t k = 1; k <= s.n_sed_locations; ++k) {
    c_fprintf(s.out_sed_location_fp, "%4d %4d\n", s.slink[k], s.snode[k]);
  }
}
