#include "option_records.h"

tavrinoptions::tavrinoptions(replace_io* layer) : xyoutput(layer) {}

tavrinoptions::~tavrinoptions() = default;

void tavrinoptions::reset() {
  // The fresh values are built on the heap: the names alone take some hundred kilobytes.
  static_cast<tavrinoption_values&>(*this) = *std::make_unique<tavrinoption_values>();
  nutrient_object.reset();
  nutrient_properties.reset();
}
