#pragma once

#include <cstdint>
#include <memory>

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

struct nutr_aqenv {
  char file_name[kNutrientNameSize] = {};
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
using nutr_ov_output = nutrient_output_selection;
using nutr_st_output = nutrient_output_selection;
using nutr_oh_output = nutrient_output_selection;

// The nutrient module of a run as far as the project reader fills it; the module's state,
// kinetics and output files are added by the transport subsystem.
class nutr_main {
 public:
  explicit nutr_main(replace_io* layer) : rio(layer) {}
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
  int32_t time_struct[4] = {};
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
