/*
 * Builds the permafrost start-up state and hands out views of it. The mapping table supplies a
 * soil class per cell and a profile per class; the largest node count among the classes then sizes
 * the shared per-cell tables, and the starting temperatures are interpolated into them last.
 * Nothing is allocated unless one of the two GIPL options is on. The links built at the end refer
 * to tables owned by the run's state.
 */
#include "permafrost_profile.h"

#include <algorithm>
#include <cstdio>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "mapping_table.h"
#include "mapping_table_records.h"
#include "model_state.h"
#include "permafrost_model.h"
#include "soil_layers.h"

void init_permafrost_temperatures(const permalayered& soil, int64_t cell_count,
                                  const long* permaf_mask, const long* soil_class,
                                  double** perma_tem, double* U1, err_struct& err) {
  for (int64_t i = 1; i <= cell_count; ++i) {
    if (permaf_mask[i] <= 0) continue;
    const long c = soil_class[i];
    if (c < 1 || c > soil.soil_count) {
      err.message << c_format<int64_t, long, int64_t>(
          "Error: permafrost cell %ld has the soil class %ld, outside the permafrost soil "
          "table (1 to %ld).\n",
          i, c, soil.soil_count);
      throw 400;
    }
    const int64_t points = soil.Dn_init_nums[c];
    if (points < 2) {
      err.message << c_format<long, int64_t>(
          "Error: the initial temperature profile of permafrost soil class %ld has %ld points; "
          "it needs at least two.\n",
          c, points);
      throw 400;
    }
    const double* depth = soil.Depth[c];
    const double* z = soil.Dn_init[c];
    const double* t = soil.T_init[c];
    // The segment index carries over from node to node and never moves back, so node depths are
    // expected to grow with k. With points at 0, 1 and 3, a node at depth 2 moves p to 3 and takes
    // the value halfway between the second and third temperatures.
    int64_t p = 2;
    for (int64_t k = 1; k <= soil.Dn_nums[c]; ++k) {
      // A node below the next point moves to the segment it lies in; the last one extends.
      while (p < points && depth[k] > z[p]) ++p;
      // Two points at the same depth give a zero span; the node then takes the lower point's
      // temperature instead of dividing by zero.
      const double span = z[p] - z[p - 1];
      const double value =
          span != 0.0 ? t[p - 1] + (depth[k] - z[p - 1]) * (t[p] - t[p - 1]) / span : t[p];
      perma_tem[i][k] = value;
      U1[k] = value;
    }
  }
}

void read_permafrost_soil(main_var_struct& s, err_struct& err, GISMTable& mtable,
                          soil_table_readers& readers) {
  if (s.options.permafrost_gipl == 0 && s.options.multi_layer_infil_gipl == 0) return;
  const long cells = static_cast<long>(s.cell_count);
  // The class row has to exist before the table is read, because the reader receives it together
  // with the soil record.
  l_alloc(&s.GIPL_soiltype, cells, "GIPL_soiltype");
  if (s.super_quiet == 0) std::fputs("Reading permafrost Soil Table", stdout);
  mtable.Read_permafrost_soil_data(s.mapping_table_file, s.permafrost_soil, s.cell_count,
                                   s.GIPL_soiltype, readers, index_map_frame_of(s));
  permalayered& soil = s.permafrost_soil;
  // Every class's node count sizes the node tables, whatever the record's count says.
  long nodes = static_cast<long>(soil.depth_count);
  for (int64_t c = 1; c <= soil.soil_count; ++c) {
    nodes = std::max<long>(nodes, static_cast<long>(soil.Dn_nums[c]));
  }
  // Three horizons are linked to representative nodes, whatever a class's node count.
  nodes = std::max<long>(nodes, 3);
  d_alloc(&s.U1, nodes, "U1");
  d_alloc(&s.snowdensity, cells, "snowdensity");
  d_alloc(&s.gipl_temperature, cells, "gipl_temperature");
  d_alloc(&s.gipl_snowdepth, cells, "gipl_snowdepth");
  if (s.water_table != 0 && s.gw_simulation != 0) {
    d_alloc(&s.extent_GIPLgw, cells, "extent_GIPLgw");
  }
  for (double*** table : {&s.perma_tem, &s.fr_lq_wat, &s.hydro_conduc, &s.THETA_GIPL, &s.K_init}) {
    d2_alloc(cells, nodes, table, "permafrost node table");
  }
  l2_alloc(cells, nodes, &s.node_toGIPL, "node_toGIPL");
  l2_alloc(cells, nodes, &s.node_fromGIPL, "node_fromGIPL");
  // This comes last because it needs the class of every masked cell and writes into perma_tem and
  // U1, which were sized just above.
  init_permafrost_temperatures(soil, s.cell_count, s.permaf_mask, s.GIPL_soiltype, s.perma_tem,
                               s.U1, err);
}

// The table pointers are taken as they are at the call. Links kept across a reallocation of
// fr_lq_wat or node_fromGIPL would point at freed rows, so build them anew for each use.
permafrost_links permafrost_links_of(main_var_struct& s) {
  permafrost_links p;
  p.factor = s.fr_lq_wat;
  p.temperature = s.perma_tem;
  p.mask = s.permaf_mask;
  p.soil_class = s.GIPL_soiltype;
  p.node_fromGIPL = s.node_fromGIPL;
  p.soil = &s.permafrost_soil;
  return p;
}
