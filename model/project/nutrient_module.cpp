#include "nutrient_module.h"

#include "replace_io.h"

nutr_ov_output::nutr_ov_output(replace_io* layer) : total_n(layer), total_p(layer) {}

nutr_st_output::nutr_st_output(replace_io* layer)
    : total_n(layer), total_kn(layer), total_p(layer) {}

nutr_oh_output::nutr_oh_output(long species, replace_io* layer) {
  const auto count = static_cast<std::size_t>(species > 0 ? species : 0);
  mass_files.reserve(count);
  conc_files.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    mass_files.emplace_back(layer);
    conc_files.emplace_back(layer);
  }
  spare1.assign(count, 0);
  spare2.assign(count, 0);
}
