/*
 * Allocates the nutrient states of overland cells, streams, lakes and soil, connects them to the
 * run's arrays, and hands out row pointers into them. Setup has two stages for the water states: a
 * malloc step sizes the arrays, then a bind step stores constituent offsets, source tables and pH,
 * relying on sizes from the first. The nutrient_ functions at the end are the run's entry points;
 * they reach the states through run_states and do nothing when nutrients are off. Many members are
 * borrowed pointers into the run's state, so those arrays must exist before setup and must not
 * move afterwards.
 */
#include "nutrient_states.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "c_format.h"
#include "model_state.h"
#include "parallel_work.h"

namespace {

constexpr long kSpeciesRowWidth = 7;
constexpr long kPoolLayerValues = 25;

// The cells are added to what the array already has, which is why nutr_ov::Init asks only for the
// shortfall. A negative count is taken as 0. Element 0 is set to 0 even with another fill value,
// because entries count from 1.
void zeros(flex_array_1d<double>& a, long n, double value = 0.0) {
  a.add_cells(std::max(n, 0L), value);
  if (a.cells != nullptr) a.cells[0] = 0.0;
}

// At least one row and one column are made even for zero sizes, so the table pointers exist in a
// run without cells or links.
void zero_table(flex_array_2d<double>& t, long rows, long width) {
  t.add_arrays(std::max(rows, 1L), 0.0, std::max(width, 1L));
  for (long i = 1; i <= t.row_count; ++i) t.row_table[i][0] = 0.0;
}

// Without a source the state keeps the properties it already has.
void copy_properties(DLVNutrientProperties& own, const DLVNutrientProperties* source) {
  if (source != nullptr) ntr_CopyNutrientProperties(&own, source);
}

// The allocation lines are printed whatever the run's quiet settings.
void announce(const char* what) {
  // The text has no line end, so it is flushed to appear before the allocation starts and not
  // together with its "Done".
  std::fputs(what, stdout);
  std::fflush(stdout);
}

void done() {
  std::fputs("Done\n", stdout);
  std::fflush(stdout);
}

// The run keeps ownership and the pointer may be null, which copy_properties accepts.
const DLVNutrientProperties* run_properties(main_var_struct& s) {
  return s.options.nutrient_properties.get();
}

}  // namespace

// The temperature is in degrees Celsius. At 25 the pKa is 0.09018 + 2729.92 / 298.15, about 9.246,
// which gives a constant of about 5.67e-10.
double ammonia_ka(double temperature) {
  const double pka = 0.09018 + 2729.92 / (temperature + 273.15);
  return std::pow(10.0, -pka);
}

// A pH of 7 gives 1e-7; one unit more divides the result by ten.
double hydrogen_ion_activity(double ph) { return std::pow(10.0, -ph); }

void ntr_CopyNutrientProperties(DLVNutrientProperties* destination,
                                const DLVNutrientProperties* source) {
  if (destination == nullptr || source == nullptr) return;
  std::copy(std::begin(source->values), std::end(source->values), std::begin(destination->values));
}

// n is the number of entries of the owner's layout: cells for overland, lakes for lakes, and the
// flattened link and node positions for streams. All arrays share that index, so a single position
// addresses one place in each of them.
void VESKA_DLV_AQUATIC_SPECIES::malloc(long n, long width) {
  for (flex_array_1d<double>* a : {&conc, &mass, &dmdt, &frac_diss, &frac_bnd, &Km, &fsum,
                                   &max_conc}) {
    zeros(*a, n);
  }
  zero_table(rows, n, std::max(width, 1L));
}

void VESKA_DLV_AQUATIC_SPECIES::set_names(const char* prefix) {
  const std::pair<flex_array_1d<double>*, const char*> named[] = {
      {&conc, "conc"}, {&mass, "mass"}, {&dmdt, "dmdt"}, {&frac_diss, "fracdiss"},
      {&frac_bnd, "fracbnd"}, {&Km, "Km"}, {&fsum, "fsum"}, {&max_conc, "maxconc"}};
  for (const auto& [array, suffix] : named) {
    char text[40] = {};
    // A prefix too long for the buffer is cut off, never written past its end.
    std::snprintf(text, sizeof text, "%s-%s", prefix, suffix);
    array->set_name(text);
  }
}

// ---- overland ----------------------------------------------------------------------------

void nutr_ov::Malloc(long cells, double* ov_depth, double cell_width, double temperature,
                     const DLVNutrientProperties* properties) {
  announce("Allocating memory for overland DLV...");
  // Init sizes its arrays from this count, so Malloc has to come first.
  n = cells;
  width = cell_width;
  area = cell_width * cell_width;
  zeros(water_temp, n, temperature);
  // Borrowed, not copied: later changes of depth in the run are seen here, but the run must not
  // reallocate the array.
  depth = ov_depth;
  for (flex_array_1d<double>* a : {&volume, &doc, &foc, &dispersion}) zeros(*a, n);
  for (VESKA_DLV_AQUATIC_SPECIES& sp : species) sp.malloc(n, kSpeciesRowWidth);
  ka = ammonia_ka(temperature);
  zeros(total_n, n);
  zeros(total_p, n);
  copy_properties(props, properties);
  done();
}

void nutr_ov::Init(long first_nutrient, double** dlv_source, double cell_width,
                   nutr_main* module, double ph_value) {
  first = first_nutrient;
  ov_dlv_source = dlv_source;
  owner = module;
  area = cell_width * cell_width;
  ph = ph_value;
  h_ion = hydrogen_ion_activity(ph_value);
  for (flex_array_1d<double>* a : {&total_n, &total_p, &nh3}) {
    // total_n and total_p already have n cells from Malloc, while nh3 is sized only here. Adding
    // just the difference also means that a second Init does not enlarge them.
    if (a->num_cells < n) zeros(*a, n - a->num_cells);
  }
}

// Stores the three pointers without taking ownership. Interact_Soils returns at once while any of
// them is null.
void nutr_ov::Init_Soil_Interaction(nutr_soil* soil_state, double** ov_accumulator,
                                    double** soil_accumulator) {
  soil = soil_state;
  ov_side = ov_accumulator;
  soil_side = soil_accumulator;
}

void nutr_ov::do_ov_soil_exchange(double amount, double& ov_value, double& soil_value,
                                  double& pool_value) {
  amount = std::min(amount, pool_value);
  ov_value += amount;
  soil_value += amount;
}

void nutr_ov::Interact_Soils(DLVMetEnvironment*, double, const double*) {
  if (soil == nullptr || ov_side == nullptr || soil_side == nullptr) return;
  soil->set_water_content();
  soil->map_to_dlv();
  // The accumulators are borrowed rows of the constituent tables; a pair whose rows or pool
  // are missing is skipped rather than read through a null row.
  for (const ov_soil_exchange_pair& pair : kOvSoilExchangePairs) {
    if (ov_side[first + pair.species] == nullptr || soil_side[first + pair.pool] == nullptr ||
        soil->pool(pair.pool) == nullptr) {
      return;
    }
  }
  // The two grids are limited to the smaller cell count, so neither is indexed past its end.
  const long count = std::min(n, soil->cells);
#pragma omp parallel if (team_pays(count))
  {
    // Contiguous blocks, the first count mod threads blocks one cell longer.
    const long threads = omp_get_num_threads();
    const long t = omp_get_thread_num();
    const long base = count / threads;
    const long extra = count % threads;
    // With 10 cells and 4 threads, base is 2 and extra is 2, giving the blocks 1-3, 4-6, 7-8 and
    // 9-10. The blocks do not overlap, and the exchange writes only to entries of its own cell, so
    // those writes need no lock.
    const long begin = 1 + t * base + std::min(t, extra);
    const long end = begin + base + (t < extra ? 1 : 0);
    std::array<double, kOvSoilExchangePairs.size()> amounts{};
    for (long c = begin; c < end; ++c) {
      LoadCell(c);
      for (std::size_t k = 0; k < kOvSoilExchangePairs.size(); ++k) {
        const ov_soil_exchange_pair& pair = kOvSoilExchangePairs[k];
        do_ov_soil_exchange(amounts[k], ov_side[first + pair.species][c],
                            soil_side[first + pair.pool][c], soil->pool(pair.pool)[c][1]);
      }
    }
  }
}

// ---- streams -----------------------------------------------------------------------------

nutr_st::~nutr_st() { setnames(); }

// Also called from the destructor. Its body runs before the members are destroyed, so the arrays
// carry their names while they are being released. The label list must have an entry for each
// species.
void nutr_st::setnames() {
  for (std::size_t k = 0; k < species.size(); ++k) {
    char prefix[32] = {};
    std::snprintf(prefix, sizeof prefix, "nutr_st-%s", kNutrientSpeciesLabels[k].label);
    species[k].set_names(prefix);
  }
  water_temp.set_name("nutr_st-water_temp");
  doc.set_name("nutr_st-dissOrgC");
  foc.set_name("nutr_st-dissOrgC_FOC");
  dispersion.set_name("nutr_st-dispersion");
}

void nutr_st::Malloc(long link_count, long nodes_per_link, double** node_area,
                     double* node_spacing, double temperature, long*, double** surface,
                     double** bed_elevation, const DLVNutrientProperties* properties) {
  announce("Allocating memory for DLV Streams...");
  area = node_area;
  spacing = node_spacing;
  wse = surface;
  bed = bed_elevation;
  max_nodes = nodes_per_link;
  links = link_count;
  // Room for slot 0 of both links and nodes: 2 links with up to 4 nodes give 5 x 3 = 15 entries,
  // and the last node is at 2 x 5 + 4 = 14. The readers compute positions with the same stride, so
  // both must change together.
  const long flat = (max_nodes + 1) * (links + 1);
  zeros(water_temp, flat, temperature);
  for (flex_array_1d<double>* a : {&doc, &foc, &dispersion}) zeros(*a, flat);
  ka = ammonia_ka(temperature);
  for (VESKA_DLV_AQUATIC_SPECIES& sp : species) sp.malloc(flat, kSpeciesRowWidth);
  copy_properties(props, properties);
  done();
}

// Uses the link count stored by Malloc for the table widths below, so it has to run after it.
void nutr_st::Init(long link_dimension, long node_capacity, long* nodes_per_link, long* ltype,
                   long first_nutrient, double** dlv_source, nutr_main* module,
                   double ph_value) {
  // One empty pointer for each link; assigning again drops the pointers of an earlier call.
  cells.assign(static_cast<std::size_t>(std::max(link_dimension, 0L)), nullptr);
  capacity = node_capacity;
  nodes = nodes_per_link;
  link_type = ltype;
  first = first_nutrient;
  chan_dlv_source = dlv_source;
  owner = module;
  ph = ph_value;
  h_ion = hydrogen_ion_activity(ph_value);
  for (flex_array_2d<double>* t : {&total_n, &total_p, &total_kn, &nh3}) {
    // These tables have a row for each node and a column for each link, unlike the flat species
    // arrays. They are made only once, so a repeated Init keeps their contents.
    if (t->row_count == 0) zero_table(*t, capacity, links);
  }
}

// ---- lakes -------------------------------------------------------------------------------

void nutr_lk::malloc(long lake_count, double* lake_volume, double temperature,
                     const DLVNutrientProperties* properties) {
  announce("Allocating memory for DLV Lakes...");
  lakes = lake_count;
  // Borrowed from the run, and null when the run has no lake volumes.
  volume = lake_volume;
  zeros(doc, lakes);
  zeros(foc, lakes);
  zeros(water_temp, lakes, temperature);
  ka = ammonia_ka(temperature);
  for (VESKA_DLV_AQUATIC_SPECIES& sp : species) sp.malloc(lakes, kSpeciesRowWidth);
  copy_properties(props, properties);
  done();
}

// Needs the lake count set by malloc to size the totals. The link arrays are borrowed, and the
// totals are created only when still empty, so calling it again does not enlarge them.
void nutr_lk::init(double** dlv_source, long first_nutrient, nutr_main* module, double ph_value,
                   long link_count, long* ltype, long* lake_number) {
  lake_dlv_source = dlv_source;
  first = first_nutrient;
  owner = module;
  ph = ph_value;
  h_ion = hydrogen_ion_activity(ph_value);
  links = link_count;
  link_type = ltype;
  lake_of_link = lake_number;
  for (flex_array_1d<double>* a : {&total_p, &total_n, &total_kn, &nh3}) {
    if (a->num_cells == 0) zeros(*a, lakes);
  }
}

// ---- soil --------------------------------------------------------------------------------

void VESKA_DLVPSPool::malloc(long cells, long layers) {
  zero_table(content, cells, layers + 1);
  zero_table(spare1, cells, layers + 1);
  zero_table(spare2, cells, layers + 1);
  // Holds 25 values for each cell and layer, including the unused slots 0: with 100 cells and 3
  // layers that is 101 x 4 x 25 = 10100. Unlike the tables above, it is replaced and not extended
  // when called again.
  per_layer.assign(static_cast<std::size_t>((cells + 1) * (layers + 1) * kPoolLayerValues), 0.0);
}

void VESKA_DLVPSCarbonEnvironment::malloc(long cells, long layers) {
  zero_table(values, cells, layers + 1);
  active.malloc(cells, layers);
  stable.malloc(cells, layers);
  flags.assign(static_cast<std::size_t>((cells + 1) * (layers + 1)), 0);
}

void VESKA_DLVPSNitrogenEnvironment::malloc(long cells, long layers) {
  for (VESKA_DLVPSPool* p : {&ammonium, &nitrate, &organic_fresh, &organic_active,
                             &organic_stable}) {
    p->malloc(cells, layers);
  }
  // One flag for each cell and layer in a flat array, with slot 0 kept for both so that cells and
  // layers can count from 1.
  flags.assign(static_cast<std::size_t>((cells + 1) * (layers + 1)), 0);
}

void VESKA_DLVPSPhosphorusEnvironment::malloc(long cells, long layers) {
  for (VESKA_DLVPSPool* p : {&organic_fresh, &organic_active, &organic_stable, &mineral_active,
                             &mineral_stable, &mineral_solution}) {
    p->malloc(cells, layers);
  }
  flags.assign(static_cast<std::size_t>((cells + 1) * (layers + 1)), 0);
  zero_table(values, cells, layers + 1);
}

// The environments must be allocated before the pool list is built, since the list stores pointers
// into their content tables. Reallocating a pool later would leave its entry pointing at the old
// table.
void nutr_soil::malloc(long cell_count, long layer_count, long, long*, nutr_main* module,
                       main_var_struct* s) {
  cells = cell_count;
  layers = layer_count;
  owner = module;
  announce("Allocating memory for DLV Soils...");
  carbon.malloc(cells, layers);
  phosphorus.malloc(cells, layers);
  nitrogen.malloc(cells, layers);
  for (int k = 0; k < 4; ++k) zero_table(spare[static_cast<std::size_t>(k)], cells, layers + 1);
  // The soil moisture is taken as it stands at this moment, so the run must have allocated it
  // before the soil state is made.
  soil_moisture = s != nullptr ? s->THETA : nullptr;
  zero_table(spare[4], cells, layers + 1);
  // Entry order of the pool list; see kSoilPoolList.
  VESKA_DLVPSPool* const ordered[kSoilNutrientPools] = {
      &carbon.active,           &carbon.stable,
      &nitrogen.ammonium,       &nitrogen.nitrate,
      &nitrogen.organic_active, &nitrogen.organic_fresh,
      &nitrogen.organic_stable, &phosphorus.mineral_active,
      &phosphorus.mineral_solution, &phosphorus.mineral_stable,
      &phosphorus.organic_active, &phosphorus.organic_fresh,
      &phosphorus.organic_stable};
  // Pools count from 1, and ntr_ReadDLVSoils pairs pool p with constituent offset p - 1.
  // Reordering the list above would therefore send table columns to the wrong pools.
  pool_list[0] = nullptr;
  for (int p = 0; p < kSoilNutrientPools; ++p) pool_list[p + 1] = ordered[p]->content;
  state = s;
  cells_table.assign(static_cast<std::size_t>(std::max(cells, 0L)) + 1, nullptr);
  done();
}

void nutr_soil::init_nutrient_props() {
  // Creates the per-cell properties on first use only, so loading a second set of constants does
  // not wipe out the first.
  if (cell_props.empty()) cell_props.assign(static_cast<std::size_t>(std::max(cells, 0L)) + 1, {});
}

void nutr_soil::set_props(const std::array<const double*, 6>& columns, int offset) {
  init_nutrient_props();
  for (long c = 1; c <= cells; ++c) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
      // The columns are copied by value, which lets callers pass temporary arrays. A null column
      // leaves the stored property alone, and offset chooses the block of six that is written.
      if (columns[k] != nullptr) cell_props[static_cast<std::size_t>(c)].values[offset + k] = columns[k][c];
    }
  }
}

void nutr_soil::init_soil_km(const std::array<const double*, 6>& columns) { set_props(columns, 0); }

// Sorption constants occupy values 6 to 11, directly after the half-saturation constants in 0 to
// 5, so the two sets can be loaded in either order.
void nutr_soil::init_soil_koc(const std::array<const double*, 6>& columns) {
  set_props(columns, 6);
}

// ---- the run's states --------------------------------------------------------------------

void setup_tmp_array_ntr(nutrient_states& m, double** rows, int64_t kind, int64_t) {
  // A kind outside 0 to 2 leaves the species rows as the caller had them; the rows after them are
  // still cleared below.
  if (kind >= 0 && kind <= 2) {
    for (int k = 0; k < kNutrientSpecies; ++k) {
      VESKA_DLV_AQUATIC_SPECIES& sp = m.ov.species[static_cast<std::size_t>(k)];
      // Here kind 1 is the maximum concentration and 2 the mass. stream_rows numbers them
      // differently, with 1 for mass and 2 for dispersion, so a kind cannot be passed from one to
      // the other.
      rows[k + 1] = kind == 0 ? sp.conc.cells : kind == 1 ? sp.max_conc.cells : sp.mass.cells;
    }
  }
  // The list is as long as the soil pool list, so the caller must provide that many rows plus slot
  // 0. Positions without an overland species become null.
  for (int k = kNutrientSpecies + 1; k <= kSoilNutrientPools; ++k) rows[k] = nullptr;
}

void setup_tmp_array_ntr_soils(nutrient_states& m, double*** tables, int64_t flag) {
  // Any flag but 0 leaves the caller's tables untouched; soil_pools passes 0.
  if (flag != 0) return;
  for (int p = 1; p <= kSoilNutrientPools; ++p) {
    tables[p] = m.soil.pool_list[static_cast<std::size_t>(p)];
  }
}

void nutrient_states::species_rows(int64_t kind, double** rows) {
  setup_tmp_array_ntr(*this, rows, kind, kNutrientSpecies);
}

void nutrient_states::overland_dispersion_rows(double** rows) {
  // All species share one dispersion array, so a write through one row shows in every other.
  for (int k = 1; k <= kNutrientSpecies; ++k) rows[k] = ov.dispersion.cells;
}

void nutrient_states::make_soil_state(int64_t cells, int64_t layers, int64_t richards,
                                      main_var_struct& s) {
  soil.malloc(static_cast<long>(cells), static_cast<long>(layers), static_cast<long>(richards),
              nullptr, owner, &s);
}

void nutrient_states::soil_pools(double*** members) { setup_tmp_array_ntr_soils(*this, members, 0); }

void nutrient_states::stream_rows(int64_t kind, double** rows) {
  // An unknown kind changes nothing, so the caller's rows keep whatever they held.
  if (kind < 0 || kind > 2) return;
  for (int k = 0; k < kNutrientSpecies; ++k) {
    VESKA_DLV_AQUATIC_SPECIES& sp = st.species[static_cast<std::size_t>(k)];
    // Dispersion is common to the species, so kind 2 gives the same array for each row.
    rows[k + 1] = kind == 0 ? sp.conc.cells : kind == 1 ? sp.mass.cells : st.dispersion.cells;
  }
}

nutrient_states* nutrient_states_of(nutr_main* module) {
  if (module == nullptr) return nullptr;
  // The states are created on first request and owned by the module from then on. Later calls
  // return the same object, so callers may keep the pointer as long as the module lives.
  if (module->states == nullptr) module->states = std::make_unique<nutrient_states>(module);
  return static_cast<nutrient_states*>(module->states.get());
}

nutrient_constituent_arrays* nutrient_arrays_of(nutr_main* module) {
  return nutrient_states_of(module);
}

namespace {

// Null both when nutrients are switched off and when there is no module, so the functions below
// need just this one test.
nutrient_states* run_states(main_var_struct& s) {
  return s.nutrients != 0 ? nutrient_states_of(s.nutrient_main.get()) : nullptr;
}

// Falls back to 1 so that the stored offset is a usable index even without nutrient constituents.
// The readers of initial conditions test the run's own value instead.
long first_nutrient(const main_var_struct& s) {
  return static_cast<long>(s.first_dlv_constituent > 0 ? s.first_dlv_constituent : 1);
}

}  // namespace

// Runs before nutrient_grid_bind, which depends on the cell count stored here. The run's depth
// array must exist by now because its pointer is kept.
void nutrient_grid_malloc(main_var_struct& s) {
  nutrient_states* m = run_states(s);
  if (m == nullptr) return;
  const long n = static_cast<long>(s.cell_count);
  s.nutrient_main->Init(n, s.elev, 0.0, 0.0);
  m->ov.Malloc(n, s.h, s.grid_size, s.options.water_temp, run_properties(s));
}

void nutrient_grid_bind(main_var_struct& s) {
  nutrient_states* m = run_states(s);
  if (m == nullptr) return;
  m->ov.Init(first_nutrient(s), s.ov_dlv_source, s.grid_size, s.nutrient_main.get(),
             s.options.chan_ph);
}

void nutrient_channel_malloc(main_var_struct& s) {
  nutrient_states* m = run_states(s);
  if (m == nullptr) return;
  m->st.Malloc(static_cast<long>(s.links), static_cast<long>(s.maxnodes), s.area, s.chan_dx,
               s.options.water_temp, s.ltype, s.yp, s.bel, run_properties(s));
  // Lakes are allocated only when the run has them in its channels, and the same test guards their
  // binding and their kinetics.
  if (s.chan_lakes != 0) {
    // The pointer goes straight into the vector's storage, so resizing the lake volumes later
    // would leave the lake state with a dangling pointer.
    double* volume = s.lake_volume.empty() ? nullptr : s.lake_volume.data();
    m->lk.malloc(static_cast<long>(s.num_lakes), volume, s.options.water_temp, run_properties(s));
  }
}

// Must follow nutrient_channel_malloc, which sets the link and lake counts used for sizing.
void nutrient_channel_bind(main_var_struct& s) {
  nutrient_states* m = run_states(s);
  if (m == nullptr) return;
  // Both dimensions are one larger than the counts because links and nodes start at 1.
  m->st.Init(static_cast<long>(s.links + 1), static_cast<long>(s.maxnodes + 1), s.nx, s.ltype,
             first_nutrient(s), s.chan_dlv_source, s.nutrient_main.get(), s.options.chan_ph);
  if (s.chan_lakes != 0) {
    m->lk.init(s.lake_dlv_source, first_nutrient(s), s.nutrient_main.get(), s.options.chan_ph,
               static_cast<long>(s.links), s.ltype, s.lake2link);
  }
}

void nutrient_init_soil_interaction(main_var_struct& s) {
  nutrient_states* m = run_states(s);
  // Without soil constituent transport the soil side is not connected at all.
  if (m == nullptr || s.soil_con_trans == 0) return;
  m->ov.Init_Soil_Interaction(&m->soil, s.ov_uptake_source, s.soil_surface_exchange);
}

void nutrient_update_hmet(main_var_struct& s, double dt) {
  if (s.nutrient_main != nullptr) s.nutrient_main->update_hmet(s, dt);
}

// Does not refresh the weather data itself, unlike the channel step, so nutrient_update_hmet has
// to be called separately when new values are needed.
void nutrient_ov_kinetics(main_var_struct& s, double days) {
  if (nutrient_states* m = run_states(s)) m->ov.kinetics(days);
}

void nutrient_interact_soils(main_var_struct& s, double days, const double* rain) {
  if (nutrient_states* m = run_states(s)) {
    m->ov.Interact_Soils(s.nutrient_main->met_environment, days, rain);
  }
}

void nutrient_channel_kinetics(main_var_struct& s, double days) {
  nutrient_states* m = run_states(s);
  if (m == nullptr) return;
  // Comes before the kinetics so that streams and lakes both work after the same weather update.
  s.nutrient_main->update_hmet(s, days);
  m->st.kinetics(days);
  if (s.chan_lakes != 0) m->lk.kinetics(days);
}
