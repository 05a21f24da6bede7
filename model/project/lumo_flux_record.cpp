#include "lumo_flux_record.h"

#include <initializer_list>

#include "allocators.h"
#include "replace_io.h"

lumo_data_struct::lumo_data_struct(replace_io* rio) : flux_file(rio) {}

void lumoFluxFree(lumo_data_struct** record) {
  if (record == nullptr || *record == nullptr) return;
  lumo_data_struct* flux = *record;
  for (int64_t** array : {&flux->cell_segment, &flux->segment_active, &flux->link_list,
                          &flux->node_list, &flux->segment_list}) {
    l_free(array);
  }
  d_free(&flux->flux_sums);
  flux->flux_file.close();
  delete flux;
  *record = nullptr;
}
