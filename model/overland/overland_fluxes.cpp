/*
 * Runs the face law over cells 1 to n, in parallel where team_pays allows; each iteration writes
 * only its own q[i], so threads share no output element.
 */
#include "overland_fluxes.h"

#include "parallel_work.h"

void FLOWXY(const overland_grid& grid, const flowxy_pass& pass, const overland_dikes& dikes,
            const overland_lakes& lakes, const overland_wetlands& wetlands,
            const overland_snow& snow, const overland_flow_blocks& blocks) {
  const flowxy_faces faces(grid, pass, dikes, lakes, wetlands, snow, blocks);
  const int64_t n = grid.n;
#pragma omp parallel if (team_pays(n))
  {
    const flowxy_faces mine = faces;
#pragma omp for schedule(static) nowait
    for (int64_t i = 1; i <= n; ++i) mine.face(i);
  }
}
