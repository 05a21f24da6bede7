/*
 * Turns calls with long positional argument lists into calls on the constituent kernels, which
 * take one record each. Every adapter shares its name with the kernel it forwards to, and the
 * argument picks the overload: a single record selects the kernel, so no adapter calls itself.
 * Arrays travel as the caller's own pointers, so whatever a kernel writes through them lands in
 * the caller's tables. Where a record wants a count that the list lacks, the adapter takes it from
 * another argument, the network's lake links or a fixed table size, or sets a limit too large to
 * reject a real index. No state is kept between calls.
 */
#include "constituent_kernel_adapters.h"

#include <algorithm>
#include <limits>

#include "link_type.h"
#include "model_state.h"

namespace {

// A count the argument list does not carry: the caller's tables are taken to hold every index
// they name. A quarter of the range, so that the kernels' `count + 1` cannot overflow.
constexpr long kUnbounded = std::numeric_limits<long>::max() / 4;

// The lakes that the network's lake links name, 1 .. the largest of them.
long lakes_named(long nlinks, const long* ltype, const long* lake2link) {
  // Zero is the answer for a network without lakes. A null lake2link returns it before ltype is
  // touched, so a caller without lakes may leave both tables null.
  long count = 0;
  if (lake2link == nullptr) return count;
  // Links are numbered from 1: entry 0 of both tables is skipped and entry nlinks is read, so each
  // table needs nlinks + 1 entries. With nlinks at 0 the loop does not run.
  for (long j = 1; j <= nlinks; ++j) {
    // The link type is tested first, so whatever lake2link holds for a link that is not a lake
    // cannot raise the result. With four links, of which 2 and 4 are lakes naming lakes 3 and 1,
    // count goes 0, 3, 3.
    if (is_lake(ltype[j])) count = std::max(count, lake2link[j]);
  }
  // This is the highest lake number, not the number of lake links: a single link naming lake 3
  // gives 3, and two links naming the same lake count once. It therefore serves as the upper bound
  // for tables indexed by lake number from 1.
  return count;
}

}  // namespace

// The list is handed over whole, with no count derived. cells is the one array size in it, so the
// grid arrays must match that value.
void precip_source(long k, long cells, double width, double** ov_precip_source, double* ri,
                   double* ri_eff, double* precip_conc, long interception, double dt,
                   double** ov_constituent_mass, double** ov_constituent_conc, double* h_old,
                   long lakes_present, long* ov_lake_number, long* ov_lake_cell_state) {
  // The braces fill the record by position, so this order must stay the same as the member order
  // of precip_source_args. ri, ri_eff and precip_conc are neighbours of one type, as are the mass
  // and concentration tables; exchanging two of them, here or in the record, still compiles and
  // feeds the kernel the wrong array.
  precip_source(precip_source_args{k, cells, width, ov_precip_source, ri, ri_eff, precip_conc,
                                   interception, dt, ov_constituent_mass, ov_constituent_conc,
                                   h_old, lakes_present, ov_lake_number, ov_lake_cell_state});
}

// Filled by member name rather than by position, because the record has a row count for
// soil_infil_mass that the list does not name. A reordering of the record's members cannot mix up
// the arguments here.
void inf_source(long k, long cells, double** ov_infil_source, double* infil_volume,
                double** ov_constituent_conc, long constituents, double* h,
                double** ov_constituent_mass, long lakes_present, long* ov_lake_number,
                double** soil_infil_mass, long nutrients, long nutrient_species,
                long first_nutrient, double* ov_infil_unpooled_mass, long* ov_lake_cell_state,
                double* ov_infil_dmt) {
  // A member that is not assigned below keeps only what the record's own definition gives it. When
  // a member is added to the record, add its assignment here too, since the compiler does not
  // report one left out.
  inf_source_args a;
  a.k = k;
  a.cells = cells;
  a.ov_infil_source = ov_infil_source;
  a.infil_volume = infil_volume;
  a.ov_constituent_conc = ov_constituent_conc;
  a.constituents = constituents;
  a.h = h;
  a.ov_constituent_mass = ov_constituent_mass;
  a.lakes_present = lakes_present;
  a.ov_lake_number = ov_lake_number;
  a.soil_infil_mass = soil_infil_mass;
  // The bound is the constituent count whether or not nutrients are on. With constituents at 4 the
  // kernel is told of 4 rows, so the caller's table must really have them.
  a.soil_infil_rows = constituents;  // one row per constituent, as every constituent table
  a.nutrients = nutrients;
  a.nutrient_species = nutrient_species;
  a.first_nutrient = first_nutrient;
  a.ov_infil_unpooled_mass = ov_infil_unpooled_mass;
  a.ov_lake_cell_state = ov_lake_cell_state;
  a.ov_infil_dmt = ov_infil_dmt;
  inf_source(a);
}

// Differs from the uptake adapter in that the record needs nothing beyond the list, so it can be
// built in a single expression.
void ov_first_order_decay_source(long k, long cells, double width, double** ov_decay_source,
                                 double** ov_decay_coef, double** ov_constituent_conc, double* h,
                                 double* h_old, double dt, long lakes_present,
                                 long* ov_lake_number) {
  // Position decides here as well: ov_decay_source, ov_decay_coef and ov_constituent_conc are
  // three double** in a row, and h and h_old two double*. Keep them in the member order of
  // decay_source_args, because the compiler cannot tell them apart.
  ov_first_order_decay_source(decay_source_args{k, cells, width, ov_decay_source, ov_decay_coef,
                                                ov_constituent_conc, h, h_old, dt, lakes_present,
                                                ov_lake_number});
}

// The longest of the overland source lists in pointers of differing depth: soil_mass and
// soil_dissolved_fraction are double***, the other tables double** or double*. Both layouts of the
// soil are passed on together, the plain depths and water contents as well as layered_soils, and
// the adapter does not choose between them or check that the unused ones are null.
void ov_first_order_uptake_source(long k, long cells, double width, double** ov_uptake_source,
                                  double** ov_uptake_coef, double** ov_constituent_conc, double* h,
                                  double** ov_static_soil_conc, double*** soil_mass, double dt,
                                  long lakes_present, long* ov_lake_number,
                                  double** ov_land_surface_mass, long soil_transport,
                                  double*** soil_dissolved_fraction, long redistribution,
                                  double* soil_layer_depth, double* theta_all, double** THETA,
                                  double mixing_layer_depth, double** ov_constituent_mass,
                                  long layered_soil, layered* layered_soils, long* soiltype) {
  // layered_soil and layered_soils differ by one letter: the first is a long, the second the
  // pointer to the layer records. The same care applies to theta_all and THETA, a double* and a
  // double**.
  uptake_source_args a;
  a.k = k;
  a.cells = cells;
  a.width = width;
  a.ov_uptake_source = ov_uptake_source;
  a.ov_uptake_coef = ov_uptake_coef;
  a.ov_constituent_conc = ov_constituent_conc;
  a.h = h;
  a.ov_static_soil_conc = ov_static_soil_conc;
  a.soil_mass = soil_mass;
  a.dt = dt;
  a.lakes_present = lakes_present;
  a.ov_lake_number = ov_lake_number;
  a.ov_land_surface_mass = ov_land_surface_mass;
  a.soil_transport = soil_transport;
  a.soil_dissolved_fraction = soil_dissolved_fraction;
  a.redistribution = redistribution;
  a.soil_layer_depth = soil_layer_depth;
  a.theta_all = theta_all;
  a.THETA = THETA;
  a.mixing_layer_depth = mixing_layer_depth;
  a.ov_constituent_mass = ov_constituent_mass;
  a.layered_soil = layered_soil;
  a.layered_soils = layered_soils;
  a.soiltype = soiltype;
  // The size comes from main_var_struct, not from the caller, so the kernel is told the same
  // number of entries whatever array arrives. soiltype must therefore be that record's table or
  // one at least as long; a shorter array would be described as larger than it is. If the table in
  // the record changes size, this constant has to follow it.
  a.layered_soil_types = main_var_struct::kSoilTypeEntries;  // the record's soil-type table
  ov_first_order_uptake_source(a);
}

// Moves both sides of the exchange in one call: the overland tables and the channel node tables go
// into the same record, together with the link, node and grid-cell maps that connect them.
void ov_chan_lat_source(long k, long node_stride, long** gst_link, long** gst_node,
                        long stream_cells, long* gst_ncellsingrid, long** gst_gnum,
                        double** exchanged_volume, double** ov_qlat_source, double** chan_qlat_mass,
                        double** ov_constituent_conc, double** chan_node_conc, long* link_type,
                        long lakes_present, long* ov_lake_number) {
  chan_lat_source_args a;
  a.k = k;
  a.node_stride = node_stride;
  a.gst_link = gst_link;
  a.gst_node = gst_node;
  a.stream_cells = stream_cells;
  a.gst_ncellsingrid = gst_ncellsingrid;
  a.gst_gnum = gst_gnum;
  a.exchanged_volume = exchanged_volume;
  a.ov_qlat_source = ov_qlat_source;
  a.chan_qlat_mass = chan_qlat_mass;
  a.ov_constituent_conc = ov_constituent_conc;
  a.chan_node_conc = chan_node_conc;
  a.link_type = link_type;
  a.lakes_present = lakes_present;
  a.ov_lake_number = ov_lake_number;
  // With this limit an upper-bound test on a node index cannot fail for a real network, so the
  // caller vouches for gst_link, gst_node and node_stride. The value leaves room for a small
  // addition, but not for multiplying two such counts, which would overflow a long.
  a.flat_nodes = kUnbounded;  // no node count in the list: every entry's node is taken
  ov_chan_lat_source(a);
}

// Returns the kernel's value unchanged. The *_dmt pointers and the source tables go along in the
// same record, so the intervals, switches and tables for each process must all be set for one and
// the same call.
double ov_source_dmdt(long k, long i, double dt, double clock, long contaminant, double* ov_out_dmt,
                      double* ov_decay_dmt, double* ov_infil_dmt, double* ov_qlat_dmt,
                      double* ov_uptake_dmt, double* ov_precip_dmt, double rain_interval,
                      double infil_interval, double uptake_interval, double decay_interval,
                      double outlet_interval, double** ov_precip_source, double** ov_infil_source,
                      double** ov_uptake_source, double** ov_decay_source, double* ov_exit_mass,
                      long outlet_cell, long channel_routing, long contaminant_table,
                      double** ov_qlat_source, double chan_lat_interval, long lakes_present,
                      long* ov_lake_number, double** ov_dlv_source, double* ov_dlv_dmt_in,
                      double* ov_dlv_dmt_out, long nutrients, long aquatic_nutrient,
                      double nutrient_kinetics_interval, long soil_and_nutrients,
                      double nutrient_soil_interval, long water_table, long* exfiltrating,
                      double** ov_exfil_source, double* ov_exfil_dmt, double soil_last_time,
                      double ov_last_time, long soil_transport, long sediment_contam,
                      double** ov_sed_contam_source, double* ov_sed_contam_dmt,
                      double* mass_ov_cell, double** soil_infil_mass, double** soil_uptake_mass) {
  // The switches among the arguments are copied as the long values they arrive as, without the !=
  // 0 step of the channel and lake adapters. outlet_cell is copied as a number too, and must not
  // be turned into a yes or no here.
  ov_source_dmdt_args a;
  a.k = k;
  a.i = i;
  a.dt = dt;
  a.clock = clock;
  a.contaminant = contaminant;
  a.ov_out_dmt = ov_out_dmt;
  a.ov_decay_dmt = ov_decay_dmt;
  a.ov_infil_dmt = ov_infil_dmt;
  a.ov_qlat_dmt = ov_qlat_dmt;
  a.ov_uptake_dmt = ov_uptake_dmt;
  a.ov_precip_dmt = ov_precip_dmt;
  a.rain_interval = rain_interval;
  a.infil_interval = infil_interval;
  a.uptake_interval = uptake_interval;
  a.decay_interval = decay_interval;
  a.outlet_interval = outlet_interval;
  a.ov_precip_source = ov_precip_source;
  a.ov_infil_source = ov_infil_source;
  a.ov_uptake_source = ov_uptake_source;
  a.ov_decay_source = ov_decay_source;
  a.ov_exit_mass = ov_exit_mass;
  a.outlet_cell = outlet_cell;
  a.channel_routing = channel_routing;
  a.contaminant_table = contaminant_table;
  a.ov_qlat_source = ov_qlat_source;
  a.chan_lat_interval = chan_lat_interval;
  a.lakes_present = lakes_present;
  a.ov_lake_number = ov_lake_number;
  a.ov_dlv_source = ov_dlv_source;
  a.ov_dlv_dmt_in = ov_dlv_dmt_in;
  a.ov_dlv_dmt_out = ov_dlv_dmt_out;
  a.nutrients = nutrients;
  a.aquatic_nutrient = aquatic_nutrient;
  a.nutrient_kinetics_interval = nutrient_kinetics_interval;
  a.soil_and_nutrients = soil_and_nutrients;
  a.nutrient_soil_interval = nutrient_soil_interval;
  a.water_table = water_table;
  a.exfiltrating = exfiltrating;
  a.ov_exfil_source = ov_exfil_source;
  a.ov_exfil_dmt = ov_exfil_dmt;
  a.soil_last_time = soil_last_time;
  a.ov_last_time = ov_last_time;
  a.soil_transport = soil_transport;
  a.sediment_contam = sediment_contam;
  a.ov_sed_contam_source = ov_sed_contam_source;
  a.ov_sed_contam_dmt = ov_sed_contam_dmt;
  a.mass_ov_cell = mass_ov_cell;
  a.soil_infil_mass = soil_infil_mass;
  a.soil_uptake_mass = soil_uptake_mass;
  // The list names no first nutrient index: infiltrated mass goes to row k of soil_infil_mass,
  // the row the mapping gives every constituent of a run without nutrients.
  a.soil_infil_row = k;
  // Setting the row count to k makes row k the last one in range: for k = 3 the row is 3 and the
  // count is 3. The two assignments depend on each other, since a count below the row would put
  // the row outside the bound. Nothing is known here about rows beyond k, so the count must not be
  // read as the size of the table.
  a.soil_infil_rows = k;
  return ov_source_dmdt(a);
}

// The record carries exactly the arguments of the list, so whatever the kernel updates, such as
// the masses and concentrations, is visible to the caller as soon as the call returns.
void generic_overland_transporter(double dt, long cells, long* rightcon, long* belowcon,
                                  long* abovecon, long* leftcon, double width, double* h,
                                  double* qx, double* qy, double* conc_ov_cell,
                                  double* mass_ov_cell, double* disp_coef_ov_cell, long sweep_order,
                                  double* source_ov_cell, double* Adummy, double* Bdummy,
                                  double* Ddummy, double* Edummy, double* Fdummy, double* Hdummy,
                                  long lakes_present, long* ov_lake_number, double** lake_conc,
                                  double** lake_ov_inflow_mass, long k, long* ov_lake_cell_state,
                                  double* event_ov_neg_mass) {
  // There is one value per line because 28 members are filled by position. The neighbour tables
  // run right, below, above, left, and the six work arrays A, B, D, E, F, H skip C and G; each
  // group has a single type, so a slip in the order would compile and go unnoticed. Add a member
  // to the record and its value here at the same place.
  generic_overland_transporter(overland_transporter_args{dt,
                                                         cells,
                                                         rightcon,
                                                         belowcon,
                                                         abovecon,
                                                         leftcon,
                                                         width,
                                                         h,
                                                         qx,
                                                         qy,
                                                         conc_ov_cell,
                                                         mass_ov_cell,
                                                         disp_coef_ov_cell,
                                                         sweep_order,
                                                         source_ov_cell,
                                                         Adummy,
                                                         Bdummy,
                                                         Ddummy,
                                                         Edummy,
                                                         Fdummy,
                                                         Hdummy,
                                                         lakes_present,
                                                         ov_lake_number,
                                                         lake_conc,
                                                         lake_ov_inflow_mass,
                                                         k,
                                                         ov_lake_cell_state,
                                                         event_ov_neg_mass});
}

// The one adapter that reads the caller's tables itself: ltype and lake2link are scanned before
// the kernel starts, so both must already be filled for links 1 to nlinks.
void chan_first_order_decay_source(double dt, long c, long* ltype, double** area, double** area_old,
                                   double* chan_dx, double** chan_node_conc, double** chan_mass,
                                   double** chan_decay_coef, long stride, long nlinks, long* nx,
                                   long* lake2link, double** lake_decay_mass, double** lake_conc,
                                   double* lake_volume, double** lake_decay_coef) {
  // area and area_old, and likewise the concentration, mass and coefficient tables, are all
  // double**. Naming each member keeps them apart, which a positional list would not do.
  chan_decay_source_args a;
  a.dt = dt;
  a.c = c;
  a.ltype = ltype;
  a.area = area;
  a.area_old = area_old;
  a.chan_dx = chan_dx;
  a.chan_node_conc = chan_node_conc;
  a.chan_mass = chan_mass;
  a.chan_decay_coef = chan_decay_coef;
  a.stride = stride;
  a.nlinks = nlinks;
  a.nx = nx;
  a.lake2link = lake2link;
  a.lake_decay_mass = lake_decay_mass;
  a.lake_conc = lake_conc;
  a.lake_volume = lake_volume;
  a.lake_decay_coef = lake_decay_coef;
  // The bound relies on that rule: a lake numbered above every lake link would fall outside it.
  // Gaps do no harm, since links naming lakes 1 and 3 give 3, which also covers lake 2. The count
  // is worked out afresh on each call, at the cost of one pass over the links.
  a.lake_count = lakes_named(nlinks, ltype, lake2link);  // every lake has a lake link
  chan_first_order_decay_source(a);
}

// stream_cells and nlinks are real counts from the caller and are passed on as given; only the
// number of grid cells has to be filled in.
void chan_gw_contam_exchange(double dt, long c, long stream_cells, long* gst_ncellsingrid,
                             double** gst_pct, long** gst_link, long** gst_node, long** gst_gnum,
                             double** qriv, double** gst_qriv_vol, long nlinks, long* ltype,
                             long* nx, long stride, double* chan_dx, long* gwbound,
                             long gw_simulation, long water_table, double** chan_node_conc,
                             double** chan_gw_mass, double** gw_conc) {
  chan_gw_exchange_args a;
  a.dt = dt;
  a.c = c;
  a.stream_cells = stream_cells;
  a.gst_ncellsingrid = gst_ncellsingrid;
  a.gst_pct = gst_pct;
  a.gst_link = gst_link;
  a.gst_node = gst_node;
  a.gst_gnum = gst_gnum;
  a.qriv = qriv;
  a.gst_qriv_vol = gst_qriv_vol;
  a.nlinks = nlinks;
  a.ltype = ltype;
  a.nx = nx;
  a.stride = stride;
  a.chan_dx = chan_dx;
  a.gwbound = gwbound;
  a.gw_simulation = gw_simulation;
  a.water_table = water_table;
  a.chan_node_conc = chan_node_conc;
  a.chan_gw_mass = chan_gw_mass;
  a.gw_conc = gw_conc;
  // The cell numbers in gst_gnum are thus not held to a real upper limit, and gwbound and gw_conc
  // must reach the largest of them. Should the list ever gain a cell count, it belongs here in
  // place of the constant.
  a.cells = kUnbounded;  // no cell count in the list: every stream cell's grid cell is taken
  chan_gw_contam_exchange(a);
}

// Two kinds of bound meet here: the lake tables get an exact size worked out from lake_count,
// while the grid tables get none that could exclude a real cell.
void lake_gw_source(long c, long lake_count, double* lake_gw_vol, double** gw_conc,
                    double** lake_gw_mass, double** lake_conc, long constituents, long* calc_loss,
                    long* lake_cells, long*** lake_search, long** mask, long gw_simulation,
                    long* gwbound, long* numpts) {
  lake_gw_source_args a;
  a.c = c;
  a.lake_count = lake_count;
  a.lake_gw_vol = lake_gw_vol;
  a.gw_conc = gw_conc;
  a.lake_gw_mass = lake_gw_mass;
  a.lake_conc = lake_conc;
  a.constituents = constituents;
  a.calc_loss = calc_loss;
  a.lake_cells = lake_cells;
  a.lake_search = lake_search;
  a.mask = mask;
  a.gw_simulation = gw_simulation;
  a.gwbound = gwbound;
  a.numpts = numpts;
  // The extra entry is the unused slot 0. With lake_count at 5 the arrays have 6 entries and index
  // 5 is the last valid one; passing lake_count itself would cut off the last lake.
  a.lake_entries = lake_count + 1;  // calc_loss and numpts hold lakes 1 .. lake_count
  // No grid size in the list: every searched row, column and cell is taken.
  a.rows = kUnbounded;
  // rows, cols and cells are three separate limits and do not satisfy cells = rows * cols. That
  // product would overflow a long, so none of them may be used to work out another.
  a.cols = kUnbounded;
  a.cells = kUnbounded;
  lake_gw_source(a);
}

// Needs no grid bounds, unlike the groundwater adapter above: the work is given by lake and
// constituent, and both counts are in the list.
void lake_precip_source(long constituents, long c, long lake_count, double* lake_precip_vol,
                        double* precip_conc, double** lake_precip_mass) {
  // The first three members are all long, so constituents, c and lake_count must stay in the
  // record's order; c and lake_count exchanged would compile.
  lake_precip_source(lake_precip_source_args{constituents, c, lake_count, lake_precip_vol,
                                             precip_conc, lake_precip_mass});
}

// Hands back the kernel's result as it is. The list passes its switches as long while the record
// takes yes or no, so they are converted on the way.
double chan_source_dmdt(long c, long node, double h, double eps, double clock, long contaminant,
                        double* chan_qout_dmt, double* chan_point_dmt, double* chan_decay_dmt,
                        double* chan_qlat_dmt, double* chan_gw_dmt, double decay_interval,
                        double outlet_interval, double** chan_mass, double* chan_exit_mass,
                        long decay_on, double** chan_qlat_mass, double lateral_interval,
                        long outlet_node, long stream_loss, double gw_interval,
                        double** chan_gw_mass, double** chan_node_mass, long nutrient,
                        double** chan_dlv_source, double* chan_dlv_dmt, double* chan_dlv_dmt_in,
                        double* chan_dlv_dmt_out, double kinetics_interval,
                        double** chan_node_sed_source_mass, long sediment_contam,
                        double* chan_sed_dmt, double** chan_point_mass_flux, long point_sources) {
  chan_source_dmdt_args a;
  a.c = c;
  a.node = node;
  a.h = h;
  a.eps = eps;
  a.clock = clock;
  // The comparison makes the conversion explicit: 0 is off, and any other value, 2 or -1 included,
  // is on. The same holds for the six other switches below, while c and node keep their numbers.
  a.contaminant = contaminant != 0;
  a.chan_qout_dmt = chan_qout_dmt;
  a.chan_point_dmt = chan_point_dmt;
  a.chan_decay_dmt = chan_decay_dmt;
  a.chan_qlat_dmt = chan_qlat_dmt;
  a.chan_gw_dmt = chan_gw_dmt;
  a.decay_interval = decay_interval;
  a.outlet_interval = outlet_interval;
  a.chan_mass = chan_mass;
  a.chan_exit_mass = chan_exit_mass;
  a.decay_on = decay_on != 0;
  a.chan_qlat_mass = chan_qlat_mass;
  a.lateral_interval = lateral_interval;
  // Despite its name this is a switch and not a node number: 7 and 1 both become true. The caller
  // has to compare the node with the outlet beforehand and pass the outcome.
  a.outlet_node = outlet_node != 0;
  a.stream_loss = stream_loss != 0;
  a.gw_interval = gw_interval;
  a.chan_gw_mass = chan_gw_mass;
  a.chan_node_mass = chan_node_mass;
  a.nutrient = nutrient != 0;
  a.chan_dlv_source = chan_dlv_source;
  a.chan_dlv_dmt = chan_dlv_dmt;
  a.chan_dlv_dmt_in = chan_dlv_dmt_in;
  a.chan_dlv_dmt_out = chan_dlv_dmt_out;
  a.kinetics_interval = kinetics_interval;
  a.chan_node_sed_source_mass = chan_node_sed_source_mass;
  a.sediment_contam = sediment_contam != 0;
  a.chan_sed_dmt = chan_sed_dmt;
  a.chan_point_mass_flux = chan_point_mass_flux;
  a.point_sources = point_sources != 0;
  return chan_source_dmdt(a);
}

// Works like the channel adapter for a lake: lake stays a number, and five switches become yes or
// no. decay_on comes before contaminant here, whereas the channel list has contaminant first and
// decay_on much later, so a call cannot be copied from one to the other.
double lake_source_dmdt(long c, double h, double eps, double clock, long lake, long decay_on,
                        long contaminant, double** lake_mass, double* lake_point_dmt,
                        double* lake_decay_dmt, double* lake_ov_inflow_dmt, double* lake_gw_dmt,
                        double* lake_precip_dmt, double** lake_point_mass, double** lake_decay_mass,
                        double** lake_ov_inflow_mass, double** lake_gw_mass,
                        double** lake_precip_mass, double** lake_chan_exchange_mass,
                        double* lake_chan_exchange_dmt, double chan_trans_last, double gw_last,
                        double ov_trans_last, double decay_last, long mlake, long nutrient,
                        double** lake_dlv_source, double* lake_dlv_dmt, double kinetics_last,
                        long sediment_contam, double** lake_sed_contam_source,
                        double* lake_sed_contam_dmt) {
  lake_source_dmdt_args a;
  a.c = c;
  a.h = h;
  a.eps = eps;
  a.clock = clock;
  a.lake = lake;
  a.decay_on = decay_on != 0;
  a.contaminant = contaminant != 0;
  a.lake_mass = lake_mass;
  a.lake_point_dmt = lake_point_dmt;
  a.lake_decay_dmt = lake_decay_dmt;
  a.lake_ov_inflow_dmt = lake_ov_inflow_dmt;
  a.lake_gw_dmt = lake_gw_dmt;
  a.lake_precip_dmt = lake_precip_dmt;
  a.lake_point_mass = lake_point_mass;
  a.lake_decay_mass = lake_decay_mass;
  a.lake_ov_inflow_mass = lake_ov_inflow_mass;
  a.lake_gw_mass = lake_gw_mass;
  a.lake_precip_mass = lake_precip_mass;
  a.lake_chan_exchange_mass = lake_chan_exchange_mass;
  a.lake_chan_exchange_dmt = lake_chan_exchange_dmt;
  // Four times of the same type follow one another in the list, in the order channel transport,
  // groundwater, overland transport, decay. Assigning them by name guards this side, but the
  // caller must still pass them in that order.
  a.chan_trans_last = chan_trans_last;
  a.gw_last = gw_last;
  a.ov_trans_last = ov_trans_last;
  a.decay_last = decay_last;
  // Only zero or not zero survives this step, so a count or an index passed as mlake loses its
  // value.
  a.mlake = mlake != 0;
  a.nutrient = nutrient != 0;
  a.lake_dlv_source = lake_dlv_source;
  a.lake_dlv_dmt = lake_dlv_dmt;
  a.kinetics_last = kinetics_last;
  a.sediment_contam = sediment_contam != 0;
  a.lake_sed_contam_source = lake_sed_contam_source;
  a.lake_sed_contam_dmt = lake_sed_contam_dmt;
  return lake_source_dmdt(a);
}
