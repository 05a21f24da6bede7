/*
 * Tears down the permafrost soil tables: the destructor calls the same release that an owner may
 * call earlier, and the free helpers get each pointer's address.
 */
#include "soil_layers.h"

#include <initializer_list>

#include "allocators.h"

permalayered::~permalayered() { release(); }

void permalayered::release() {
  for (double*** table : {&Thick, &Tfr, &Wvol, &Wunf, &Tfr2, &Bclv, &Cclv, &Cond_th, &Cond_fr,
                          &Cvol, &Dn_init, &T_init, &Dn_out, &Depth}) {
    d2_free(table);
  }
  l_free(&Dn_init_nums);
  l_free(&Dn_nums);
  l_free(&Dn_out_nums);
  l_free(&Layer_nums);
  d_free(&Q1);
  d_free(&P1);
  l2_free(&cell_address);
}
