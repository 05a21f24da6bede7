/*
 * Refits one Richards soil column to a new water table and reports in release the water (cm)
 * passing from the column to the aquifer, negative when the column takes water. Nodes are laid out
 * again from the surface down to the head, the old water is carried over according to whether the
 * node count stayed, fell or grew, a thin last node is merged, and oversaturated nodes give up
 * their excess. Node k holds the water table. The old column is kept in work rows shared by all
 * cells, so two calls must not overlap.
 */
#include "unsaturated_update.h"

#include "c_format.h"
#include "err_struct.h"
#include "model_state.h"
#include "richards_records.h"
#include "richards_soil.h"

namespace {

// The arrays of one cell's column and the calls on them.
struct column {
  main_var_struct& s;
  int64_t i;
  double* dz;
  double* theta;
  double* psi;
  const double* theta_s;

  void head_from_theta(int64_t j) {
    unsat_head(richards_column_views_of(s), i, j, s.richards_c_option);
  }
  void theta_from_head(int64_t j) {
    unsat_theta(richards_column_views_of(s), i, j, s.richards_c_option);
  }
  // Node n after a change of its water: at saturation a hydrostatic head that also moves the
  // water-table node's head P; otherwise the head of its content.
  void settle(int64_t n, int64_t below, double& P) {
    if (theta[n] >= theta_s[n]) {
      psi[n] = dz[n] / 2.0;
      P = dz[n] / 2.0 + psi[n] + dz[below] / 2.0;
    } else {
      head_from_theta(n);
    }
  }
};

}  // namespace

void update_unsat(main_var_struct& s, int64_t i, const double* head_array,
                  const int64_t* boundary_code, const int64_t* node_limit, double* release,
                  int64_t* reset_flag, err_struct& err) {
  if (boundary_code != nullptr && (boundary_code[i] == 2 || boundary_code[i] == 5)) {
    release[i] = 0.0;
    return;
  }
  const layered& soil = s.layered_soils.at(s.soiltype[i], "Richards soil table", err);
  const int64_t type = s.soiltype[i];
  // Running node counts: the first layer ends at node n1, the second at n12 and the third at n123.
  const int64_t n1 = s.num1[type];
  const int64_t n12 = s.num2[type];
  const int64_t n123 = s.num3[type];
  const double L1 = soil.depth[0];
  const double L2 = soil.depth[1];
  const double L3 = soil.depth[2];
  const double s1 = soil.rich_last_col[0];
  const double s2 = soil.rich_last_col[1];
  const double s3 = soil.rich_last_col[2];
  const double dzg = s.aquifer_delta_z;
  const double surface = s.elev[i];
  const double bottom = s.bottom_elev[i];
  const double head = head_array[i];
  const int64_t last = s.richards_max_nodes - 1;  // highest node the work rows hold
  column c{s, i, s.DZ[i], s.THETA[i], s.PHEAD[i], s.THETAS[i]};
  double* dz = c.dz;
  double* theta = c.theta;
  double* psi = c.psi;
  double* dz_old = s.DZOLD;
  double* theta_old = s.THETAOLD;

  auto too_many = [&]() {
    err.message << c_format(
        "Error: the Richards soil column of cell %ld needs more than its %ld nodes to follow the "
        "water table.\n",
        i, last);
    throw 400;
  };
  // Reduces the column to a single node. A head 0.2 m above the surface adds 20 cm to half of s1.
  auto collapse = [&](double R) {
    reset_flag[i] = 1;
    s.numcells[i] = 1;
    dz[1] = s1;
    psi[1] = dz[1] / 2.0 + (head - surface) * 100.0;
    release[i] = R;
  };

  double R = 0.0;
  reset_flag[i] = 0;
  const int64_t N = s.numcells[i];
  if (N < 0 || N > last) too_many();
  double depth = 0.0;
  for (int64_t j = 1; j <= N; ++j) depth += dz[j];
  // Elevation of the top of old node N, where the old water table stood.
  const double T = surface - depth / 100.0 + dz[N] / 100.0;
  for (int64_t j = 0; j <= N; ++j) {
    dz_old[j] = dz[j];
    theta_old[j] = theta[j];
  }
  if (head >= surface) {
    collapse(0.0);
    return;
  }

  int64_t node = 1;
  int64_t k = 0;
  double a = 0.0;
  double z = surface;
  double D = 0.0;
  double P = 0.0;
  double saturated = 0.0;
  if (head > surface - L1 / 100.0) {
    a = s1 / 100.0;
    D = s1;
    saturated = soil.porosity[0];
  } else if (head > surface - (L1 + L2) / 100.0) {
    node = n1 + 1;
    k = n1;
    a = s2 / 100.0;
    z = surface - L1 / 100.0;
    D = s2;
    saturated = soil.porosity[1];
  } else if (head > surface - (L1 + L2 + L3) / 100.0) {
    node = n12 + 1;
    k = n12;
    a = s3 / 100.0;
    z = surface - (L1 + L2) / 100.0;
    D = s3;
    saturated = soil.porosity[2];
  } else {
    node = n123 + 1;
    k = n123;
    a = dzg;
    z = surface - (L1 + L2 + L3) / 100.0;
    D = 100.0 * dzg;
    saturated = soil.porosity[2];
  }
  P = D / 2.0;
  if (node - 1 > last) too_many();
  // Restores the full layer thickness of nodes that an earlier call cut or merged.
  for (int64_t j = 1; j < node; ++j) dz[j] = j <= n1 ? s1 : (j <= n12 ? s2 : s3);
  if (node == n123 + 1 && bottom > head) P = ((bottom - dzg / 2.0) - head) * 100.0;

  while (head < z && bottom < z) {
    if (node > last - 1) too_many();
    z -= a;
    dz[node] = 100.0 * a;
    ++k;
    if (!(head - 1e-16 <= z)) {
      // The node reaching past the table keeps only its part above it: going from 5.0 m down to
      // 4.9 m with head at 4.93 m leaves 7 cm. A sliver under 1/10000 of the full thickness joins
      // the node above.
      dz[node] = (z + a - head) * 100.0;
      if (dz[node] < 100.0 * a / 10000.0 && k > 1) {
        dz[node - 1] += dz[node];
        --node;
        --k;
      }
    }
    ++node;
  }
  ++k;
  if (k > last) too_many();
  dz[k] = D;
  psi[k] = P;
  theta[k] = saturated;

  if (k == N) {
    const int64_t m = k - 1;
    if (m >= 1) {
      // The table moved without changing the node count, so the water is kept and the content
      // rescaled: 10 cm at 0.3 becomes 0.375 in 8 cm. Anything above theta_s is cut further down.
      theta[m] = dz_old[m] * theta[m] / dz[m];
      c.settle(m, k, P);
    }
  } else if (k < N) {
    for (int64_t j = N - 1; j >= k; --j) R += dz_old[j] * theta_old[j];
    // The table stops inside the old node k-1: the part of it now under the table is aquifer
    // water too (negative when a thin part joined the node above it).
    const int64_t m = k - 1;
    if (m >= 1) R += (dz_old[m] - dz[m]) * theta_old[m];
  } else if (k == 2) {
    if (dz[1] < s1) {
      theta[1] = c.theta_s[1];
      collapse(R);
      return;
    }
    for (int64_t j = k - 1; j >= N; --j) {
      // A column reopening from one node has no profile to carry over, so its heads are set
      // hydrostatic and the water they imply is drawn from the aquifer.
      psi[j] = psi[j + 1] - dz[j + 1] / 2.0 - dz[j] / 2.0;
      c.theta_from_head(j);
      R -= dz[j] * theta[j];
    }
  } else {
    const int64_t m = k - 1;
    // Past the old column's nodes there is no old thickness and content for a thin part to
    // merge with: those nodes take the spread content first, and the thin part joins the node
    // above it in the merge below, weighted by thickness.
    const bool past_old_column = m - 1 > N;
    if (past_old_column || dz[m - 1] / 2.0 <= dz[m]) {
      const int64_t top = N - 1 >= 0 ? N - 1 : 0;
      // Spreads the water of the last old node over its thickness plus the fall of the table: 10
      // cm at 0.3 and a fall of 0.2 m give 3 / 30 = 0.1.
      const double spread = dz_old[top] * theta[top] / (dz_old[top] + (T - head) * 100.0);
      for (int64_t j = top > 1 ? top : 1; j <= k - 1; ++j) {
        theta[j] = spread;
        c.settle(j, j + 1, P);
      }
      // A node drier than this is wetted to the hydrostatic head at its top, and the gain is
      // charged to the aquifer unless the node is at or past node_limit.
      if (theta[m] < 0.75 * c.theta_s[m] && psi[m] < psi[k] - dz[k] / 2.0 - dz[m]) {
        const double before = theta[m];
        psi[m] = psi[k] - dz[k] / 2.0 - dz[m];
        c.theta_from_head(m);
        if (node_limit == nullptr || m < node_limit[i]) R -= dz[m] * theta[m] - dz[m] * before;
      }
    } else {
      --k;
      dz[m - 1] += dz[m];
      theta[m - 1] = dz_old[m - 1] / dz[m - 1] * theta[m - 1];
      c.settle(m - 1, m, P);
      dz[k] = D;
      psi[k] = P;
      theta[k] = saturated;
    }
  }

  const int64_t m = k - 1;
  if (m < 2 || dz[m - 1] / 2.0 <= dz[m]) {
    if (dz[1] < s1) {
      // The table lies within the first node, so that node's water goes to the aquifer and the
      // column closes.
      R += dz[1] * theta[1];
      theta[1] = c.theta_s[1];
      collapse(R);
      return;
    }
  } else {
    --k;
    theta[m - 1] = (dz[m - 1] * theta[m - 1] + dz[m] * theta[m]) / (dz[m - 1] + dz[m]);
    dz[m - 1] += dz[m];
    c.settle(m - 1, m, P);
    dz[k] = D;
    psi[k] = P;
    theta[k] = saturated;
  }

  int64_t clipped = 0;
  // Runs upwards from the table and stops at the first unsaturated node, so clipped ends as the
  // top of one unbroken saturated stretch. With 20 cm in that stretch and dz[k] = 10, P becomes
  // 25.
  for (int64_t j = k - 1; j > 0 && theta[j] >= c.theta_s[j]; --j) {
    R += (theta[j] - c.theta_s[j]) * dz[j];
    theta[j] = c.theta_s[j];
    clipped = j;
  }
  if (clipped > 0) {
    P = dz[k] / 2.0;
    for (int64_t j = clipped; j <= k - 1; ++j) P += dz[j];
    psi[k] = P;
    for (int64_t j = k - 1; j >= clipped; --j) psi[j] = psi[j + 1] - dz[j + 1] / 2.0 - dz[j] / 2.0;
  }
  // Written again because merging or clipping may have changed k or P.
  dz[k] = D;
  psi[k] = P;
  theta[k] = saturated;
  s.numcells[i] = k;
  release[i] = R;
}
