#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "g_file.h"
#include "output_datasets.h"

class replace_io;
struct main_var_struct;
struct DLVMetEnvironment;

// The module's states (overland, stream, lake and soil), made by the transport subsystem at
// start-up; the record only owns and destroys them.
class nutrient_module_base {
 public:
  virtual ~nutrient_module_base() = default;
};

// The nine aquatic species in entry order: NO2, NO3, NH4, ON, OP, DP, ALG, CBOD, DO.
constexpr int kNutrientSpecies = 9;
// The overland initial conditions add DOC initial value, DOC fraction and dispersion.
constexpr int kOverlandNutrientItems = 12;
constexpr int kNutrientNameSize = 2056;

// Option of an initial-condition entry.
enum nutrient_input_option : int32_t {
  kNutrientNoCard = 0,
  kNutrientFromFile = 1,
  kNutrientNoValue = 2,
  kNutrientUniform = 3,
};

// One aquatic-environment id: 22 pairs (first value, second value), then 8 single values.
struct DLV_AQUATIC_ENVIRONMENT {
  static constexpr int kValues = 52;
  double values[kValues] = {};
};

// The aquatic-environment file and its two id maps; read at start-up, used by no kinetics.
struct nutr_aqenv {
  char file_name[kNutrientNameSize] = {};
  char ov_map_name[kNutrientNameSize] = {};
  char st_map_name[kNutrientNameSize] = {};
  long num_ids = 0;
  std::vector<DLV_AQUATIC_ENVIRONMENT> id_table;  // ids 1..num_ids, element 0 spare
  long grid_cells = 0;
  std::vector<int64_t> ov_ids;  // per active cell from 1
  // Stream id per [node][link]: st_ids holds the row pointers into st_id_cells.
  std::vector<long> st_id_cells;
  std::vector<long*> st_ids;
};

// Initial-condition selections of one domain: per item the option, file name and uniform value.
template <int Items>
struct nutrient_initial_selection {
  int32_t option[Items] = {};
  char file_name[Items][kNutrientNameSize] = {};
  double value[Items] = {};
};
using nutr_ov_input = nutrient_initial_selection<kOverlandNutrientItems>;
using nutr_st_input = nutrient_initial_selection<kNutrientSpecies>;

// Output selections of one domain: per species a write switch and the output file stem.
struct nutrient_output_selection {
  int32_t flag[kNutrientSpecies] = {};
  char file_name[kNutrientSpecies][kNutrientNameSize] = {};
};

// List s (1..9) holds species s - 1: dataset 1 its mass, dataset 2 its concentration; list 0
// and dataset 0 of each list are never opened. The map start builds the lists.
template <typename Dataset>
using nutrient_dataset_lists = std::vector<std::vector<std::unique_ptr<Dataset>>>;

// Overland maps: the species datasets and the two total grids.
struct nutr_ov_output : nutrient_output_selection {
  explicit nutr_ov_output(replace_io* layer);
  nutrient_dataset_lists<output_2dg_dataset> datasets;
  output_2dg_dataset total_n;
  output_2dg_dataset total_p;
};

// Stream link/node datasets: the species datasets and the three totals.
struct nutr_st_output : nutrient_output_selection {
  explicit nutr_st_output(replace_io* layer);
  nutrient_dataset_lists<output_ln_dataset> datasets;
  output_ln_dataset total_n;
  output_ln_dataset total_kn;
  output_ln_dataset total_p;
};

// Outlet graphs: per species a mass and a concentration file (stem + ".mass", ".conc").
struct nutr_oh_output : nutrient_output_selection {
  nutr_oh_output(long species, replace_io* layer);
  std::vector<gFILE> mass_files;
  std::vector<gFILE> conc_files;
  std::vector<int32_t> spare1;  // read by nothing
  std::vector<int32_t> spare2;
};

// The nutrient module of a run as far as the project reader fills it; the module's state,
// kinetics and output files are added by the transport subsystem.
class nutr_main {
 public:
  explicit nutr_main(replace_io* layer)
      : rio(layer), ov_output(layer), st_output(layer), oh_output(kNutrientSpecies, layer) {}
  virtual ~nutr_main() = default;
  nutr_main(const nutr_main&) = delete;
  nutr_main& operator=(const nutr_main&) = delete;

  // Stores the cell count; returns the mean of values[1..n]. The two reals are not used.
  double Init(long n, const double* values, double, double) {
    cell_count = n;
    if (n <= 0 || values == nullptr) return 0.0;
    double sum = 0.0;
    for (long i = 1; i <= n; ++i) sum += values[i];
    return sum / static_cast<double>(n);
  }
  // No meteorological coupling: the hook leaves every state as it is.
  void update_hmet(main_var_struct&, double) {}

  replace_io* rio;  // not owned
  DLVMetEnvironment* met_environment = nullptr;  // stays null
  // The overland schedule, handed over by the time-step set-up.
  struct overland_schedule {
    double last_time = 0.0;      // Julian days
    double next_time = 0.0;      // Julian days
    double interval = 0.0;       // s
    double interval_days = 0.0;  // days
  } time_struct;
  long cell_count = 0;
  nutr_aqenv aqenv;
  // Null until grid start-up sizes the states; destroyed before the aquatic environment.
  std::unique_ptr<nutrient_module_base> states;
  // Outlet concentration and mass of each species; nothing computes them.
  double outlet_conc[kNutrientSpecies] = {};
  double outlet_mass[kNutrientSpecies] = {};
  nutr_ov_input ov_input;
  nutr_ov_output ov_output;
  nutr_st_input st_input;
  nutr_st_output st_output;
  nutr_oh_output oh_output;  // outlet graphs
};
