#include "model_state.h"

#include <cstring>

#include "allocators.h"

main_var_struct::main_var_struct(replace_io* layer) : rio(layer) {
#define VESKA_NAME_CONSTITUENT_ARRAY(name) name.set_name(#name);
  VESKA_CONSTITUENT_ARRAYS(VESKA_NAME_CONSTITUENT_ARRAY)
#undef VESKA_NAME_CONSTITUENT_ARRAY
  constituent_type.set_name("constituent_type");
  soil_mass.set_name("soil_mass");
  soil_conc.set_name("soil_conc");
  std::strcpy(con_output_name, "con_output");
}

main_var_struct::~main_var_struct() { release_owned(); }

void main_var_struct::release_owned() {
  // Arrays that start-up allocated.
  l2_free(&mask);
  l2_free(&data);
  d_free(&elev);
  d_free(&tmpv);
  d_free(&PHEADOLD);
  permafrost_soil.release();

  // Heap sub-records, each when set. The drain record goes whenever it exists, also when it
  // was created without the storm-drain option.
  drain.reset();
  ov_sed.reset();
  bmp.reset();
  lumoFluxFree(&lumo_flux_data);
  // A nutrient object that the option copy never handed over is still the reader's.
  nutrient_main.reset();
  options.nutrient_object.reset();
}
