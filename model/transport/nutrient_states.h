// The nutrient module's states: nine aquatic species on the grid, in the streams and in lakes,
// thirteen soil pools per cell and layer, and the overland-soil exchange. The module has no
// reaction kinetics; its kinetics operations are hooks that change nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "constituent_registry.h"
#include "flex_array.h"
#include "nutrient_module.h"
#include "option_records.h"

struct err_struct;
struct main_var_struct;

enum DLV_AQUATIC_SPECIES_ID : int {
  kNO2 = 0,
  kNO3 = 1,
  kNH4 = 2,
  kON = 3,
  kOP = 4,
  kDP = 5,
  kAlgae = 6,
  kCBOD = 7,
  kDO = 8,
};

struct nutrient_species_label {
  const char* name;
  const char* label;
  const char* suffix;  // of the species' project cards
};

inline constexpr std::array<nutrient_species_label, kNutrientSpecies> kNutrientSpeciesLabels = {{
    {"nitrite", "NO2", "no2"},
    {"nitrate", "NO3", "no3"},
    {"ammonium", "NH4", "nh4"},
    {"organic nitrogen", "ON", "on"},
    {"organic phosphorus", "OP", "op"},
    {"dissolved phosphorus", "DP", "dp"},
    {"algae", "Alg", "alg"},
    {"carbonaceous biochemical oxygen demand", "CBOD", "cbod"},
    {"dissolved oxygen", "DO", "do"},
}};

constexpr int kSoilNutrientPools = 13;

enum class soil_environment : int { carbon, nitrogen, phosphorus };

// One entry of the soil pool list: entry p + 1 holds soil pool p (constituent first + p).
struct soil_pool_entry {
  const char* name;
  soil_environment environment;
  int position;  // 1-based, within the environment's declaration order
};

inline constexpr std::array<soil_pool_entry, kSoilNutrientPools> kSoilPoolList = {{
    {"Organic Active Carbon", soil_environment::carbon, 1},
    {"Organic Stable Carbon", soil_environment::carbon, 2},
    {"Ammonium", soil_environment::nitrogen, 1},
    {"Nitrate", soil_environment::nitrogen, 2},
    {"Organic Active Nitrogen", soil_environment::nitrogen, 4},
    {"Organic Fresh Nitrogen", soil_environment::nitrogen, 3},
    {"Organic Stable Nitrogen", soil_environment::nitrogen, 5},
    {"Mineral Active Phosphorus", soil_environment::phosphorus, 4},
    {"Mineral Solution Phosphorus", soil_environment::phosphorus, 6},
    {"Mineral Stable Phosphorus", soil_environment::phosphorus, 5},
    {"Organic Active Phosphorus", soil_environment::phosphorus, 2},
    {"Organic Fresh Phosphorus", soil_environment::phosphorus, 1},
    {"Organic Stable Phosphorus", soil_environment::phosphorus, 3},
}};

// An overland species exchanged against a soil pool; the pool's layer-1 content limits it.
struct ov_soil_exchange_pair {
  int species;
  int pool;  // soil pool p; its content is pool list entry p + 1
};

inline constexpr std::array<ov_soil_exchange_pair, 5> kOvSoilExchangePairs = {{
    {kNH4, 2},
    {kNO3, 3},
    {kON, 4},
    {kDP, 8},
    {kOP, 10},
}};

// Ammonia dissociation constant at water temperature T (degrees C).
double ammonia_ka(double temperature);
// Hydrogen-ion activity 10^-pH.
double hydrogen_ion_activity(double ph);

void ntr_CopyNutrientProperties(DLVNutrientProperties* destination,
                                const DLVNutrientProperties* source);

// One species in one domain, every array used from element 1.
class VESKA_DLV_AQUATIC_SPECIES {
 public:
  flex_array_1d<double> conc;
  flex_array_1d<double> mass;
  flex_array_1d<double> dmdt;
  flex_array_1d<double> frac_diss;
  flex_array_1d<double> frac_bnd;
  flex_array_2d<double> rows;
  flex_array_1d<double> Km;
  flex_array_1d<double> fsum;
  flex_array_1d<double> max_conc;

  void malloc(long n, long width);
  void set_names(const char* prefix);
};

using nutrient_species_table = std::array<VESKA_DLV_AQUATIC_SPECIES, kNutrientSpecies>;

class nutr_soil;

class nutr_ov {
 public:
  long n = 0;
  double width = 0.0;
  double area = 0.0;
  flex_array_1d<double> water_temp;
  double* depth = nullptr;  // borrowed
  flex_array_1d<double> volume;
  flex_array_1d<double> doc;
  flex_array_1d<double> foc;
  flex_array_1d<double> dispersion;
  nutrient_species_table species;
  DLVNutrientProperties props;
  long first = 1;
  double** ov_dlv_source = nullptr;  // borrowed
  nutr_main* owner = nullptr;
  double ph = 0.0;
  double h_ion = 0.0;
  double ka = 0.0;
  flex_array_1d<double> total_n;
  flex_array_1d<double> total_p;
  flex_array_1d<double> nh3;
  nutr_soil* soil = nullptr;
  double** ov_side = nullptr;    // borrowed: ov_uptake_source
  double** soil_side = nullptr;  // borrowed: soil_uptake_mass

  void Malloc(long cells, double* ov_depth, double cell_width, double temperature,
              const DLVNutrientProperties* properties);
  void Init(long first_nutrient, double** dlv_source, double cell_width, nutr_main* module,
            double ph_value);
  void Init_Soil_Interaction(nutr_soil* soil_state, double** ov_accumulator,
                             double** soil_accumulator);
  void Interact_Soils(DLVMetEnvironment* met, double days, const double* rain);
  static void do_ov_soil_exchange(double amount, double& ov_value, double& soil_value,
                                  double& pool_value);
  void kinetics(double) {}
  void LoadCell(long) {}
  // Totals and un-ionised ammonia per cell; each total returns its own array (element 0 spare).
  void compute_nh3();
  double* compute_total_n();
  double* compute_total_p();
};

class nutr_st {
 public:
  nutr_st() = default;
  ~nutr_st();
  nutr_st(const nutr_st&) = delete;
  nutr_st& operator=(const nutr_st&) = delete;

  flex_array_1d<double> water_temp;
  flex_array_1d<double> doc;
  flex_array_1d<double> foc;
  flex_array_1d<double> dispersion;
  nutrient_species_table species;
  double** area = nullptr;  // borrowed [node][link]
  double* spacing = nullptr;
  double** wse = nullptr;
  double** bed = nullptr;
  long* nodes = nullptr;
  long* link_type = nullptr;
  long links = 0;
  long max_nodes = 0;
  long capacity = 0;
  long first = 1;
  double** chan_dlv_source = nullptr;
  nutr_main* owner = nullptr;
  double ph = 0.0;
  double h_ion = 0.0;
  double ka = 0.0;
  std::vector<void*> cells;  // kinetics cell records, all null
  flex_array_2d<double> total_n;
  flex_array_2d<double> total_p;
  flex_array_2d<double> total_kn;
  flex_array_2d<double> nh3;
  DLVNutrientProperties props;

  void Malloc(long link_count, long nodes_per_link, double** node_area, double* node_spacing,
              double temperature, long* ltype, double** surface, double** bed_elevation,
              const DLVNutrientProperties* properties);
  void Init(long link_dimension, long node_capacity, long* nodes_per_link, long* ltype,
            long first_nutrient, double** dlv_source, nutr_main* module, double ph_value);
  void setnames();
  double kinetics(double) { return 0.0; }
  // Totals and un-ionised ammonia per node, [node][link]; each total returns its own table.
  void compute_nh3();
  double** compute_total_n();
  double** compute_total_p();
  double** compute_total_kn();
};

class nutr_lk {
 public:
  long lakes = 0;
  double* volume = nullptr;  // borrowed
  flex_array_1d<double> water_temp;
  flex_array_1d<double> doc;
  flex_array_1d<double> foc;
  nutrient_species_table species;
  double** lake_dlv_source = nullptr;
  long first = 1;
  nutr_main* owner = nullptr;
  double ph = 0.0;
  double h_ion = 0.0;
  long links = 0;
  long* link_type = nullptr;
  long* lake_of_link = nullptr;
  double ka = 0.0;
  flex_array_1d<double> total_p;
  flex_array_1d<double> total_n;
  flex_array_1d<double> total_kn;
  flex_array_1d<double> nh3;
  DLVNutrientProperties props;

  void malloc(long lake_count, double* lake_volume, double temperature,
              const DLVNutrientProperties* properties);
  void init(double** dlv_source, long first_nutrient, nutr_main* module, double ph_value,
            long link_count, long* ltype, long* lake_number);
  void kinetics(double) {}
  // Totals and un-ionised ammonia per lake; each total returns its own array.
  void compute_nh3();
  double* compute_total_n();
  double* compute_total_p();
  double* compute_total_kn();
};

// One soil pool, cells as rows and layers as columns.
struct VESKA_DLVPSPool {
  flex_array_2d<double> content;
  flex_array_2d<double> spare1;
  flex_array_2d<double> spare2;
  std::vector<double> per_layer;  // cells x layers x 25, for a kinetics engine

  void malloc(long cells, long layers);
};

struct VESKA_DLVPSCarbonEnvironment {
  flex_array_2d<double> values;
  VESKA_DLVPSPool active;
  VESKA_DLVPSPool stable;
  std::vector<int32_t> flags;
  void malloc(long cells, long layers);
};

struct VESKA_DLVPSNitrogenEnvironment {
  VESKA_DLVPSPool ammonium;
  VESKA_DLVPSPool nitrate;
  VESKA_DLVPSPool organic_fresh;
  VESKA_DLVPSPool organic_active;
  VESKA_DLVPSPool organic_stable;
  std::vector<int32_t> flags;
  void malloc(long cells, long layers);
};

struct VESKA_DLVPSPhosphorusEnvironment {
  VESKA_DLVPSPool organic_fresh;
  VESKA_DLVPSPool organic_active;
  VESKA_DLVPSPool organic_stable;
  VESKA_DLVPSPool mineral_active;
  VESKA_DLVPSPool mineral_stable;
  VESKA_DLVPSPool mineral_solution;
  std::vector<int32_t> flags;
  flex_array_2d<double> values;
  void malloc(long cells, long layers);
};

class nutr_soil {
 public:
  double** soil_moisture = nullptr;  // borrowed
  std::array<flex_array_2d<double>, 5> spare;
  VESKA_DLVPSCarbonEnvironment carbon;
  VESKA_DLVPSNitrogenEnvironment nitrogen;
  VESKA_DLVPSPhosphorusEnvironment phosphorus;
  std::vector<void*> cells_table;  // kinetics cell records, all null
  std::array<double**, kSoilNutrientPools + 1> pool_list{};  // entries 1..13
  std::vector<DLVNutrientProperties> cell_props;  // element c for cell c
  long cells = 0;
  long layers = 0;
  nutr_main* owner = nullptr;
  main_var_struct* state = nullptr;

  void malloc(long cell_count, long layer_count, long, long*, nutr_main* module,
              main_var_struct* s);
  // Pool content of soil pool p (0..12), [cell][layer].
  double** pool(int p) const { return pool_list[static_cast<std::size_t>(p) + 1]; }
  void init_nutrient_props();
  void init_soil_km(const std::array<const double*, 6>& columns);
  void init_soil_koc(const std::array<const double*, 6>& columns);
  void final_nutrient_props_init() {}
  void map_to_dlv() {}
  void map_from_dlv() {}
  void set_water_content() {}
  void set_soil_thickness(const double*, const double*) {}
  void kinetics(double) {
    map_to_dlv();
    map_from_dlv();
  }

 private:
  void set_props(const std::array<const double*, 6>& columns, int offset);
};

// The states of one run, owned by its nutr_main, and the rows they lend the constituent
// tables.
class nutrient_states final : public nutrient_module_base, public nutrient_constituent_arrays {
 public:
  explicit nutrient_states(nutr_main* module) : owner(module) {}

  nutr_main* owner;
  nutr_ov ov;
  nutr_st st;
  nutr_lk lk;
  nutr_soil soil;

  void species_rows(int64_t kind, double** rows) override;
  void overland_dispersion_rows(double** rows) override;
  void make_soil_state(int64_t cells, int64_t layers, int64_t richards,
                       main_var_struct& s) override;
  void soil_pools(double*** members) override;
  void stream_rows(int64_t kind, double** rows) override;
};

// The constituent tables' nutrient rows. rows[1..9]: each species' overland concentration
// (kind 0), largest concentration (1) or mass (2); rows[10..13] null. With flag 0,
// tables[1..13] are the soil pools' contents in pool-list order.
void setup_tmp_array_ntr(nutrient_states& m, double** rows, int64_t kind, int64_t count);
void setup_tmp_array_ntr_soils(nutrient_states& m, double*** tables, int64_t flag);

// The run's states, made on first use; null without a nutrient module.
nutrient_states* nutrient_states_of(nutr_main* module);
nutrient_constituent_arrays* nutrient_arrays_of(nutr_main* module);

// Start-up steps, each a no-op without nutrients.
void nutrient_grid_malloc(main_var_struct& s);
void nutrient_grid_bind(main_var_struct& s);
void nutrient_channel_malloc(main_var_struct& s);
void nutrient_channel_bind(main_var_struct& s);
void nutrient_init_soil_interaction(main_var_struct& s);

// Time-loop hooks of the source-term steps.
void nutrient_update_hmet(main_var_struct& s, double dt);
void nutrient_ov_kinetics(main_var_struct& s, double days);
void nutrient_interact_soils(main_var_struct& s, double days, const double* rain);
void nutrient_channel_kinetics(main_var_struct& s, double days);
