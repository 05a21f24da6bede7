// The SUPERLINK step: inlets, sub-steps of the superlink recurrences and the superjunction
// head system, outlet delivery and the per-call volumes.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "c_format.h"
#include "culvert_section.h"
#include "err_struct.h"
#include "pipe_inlet.h"
#include "superlink_network.h"

namespace {

constexpr double kG = 9.81;
// Least depth given to a node before its geometry is computed, so that a dry pipe still has a
// small section.
constexpr double kDepthFloor = 1e-4;
// Pipes whose area or hydraulic radius is no larger than this get no velocity and no friction,
// which avoids dividing by almost zero.
constexpr double kDryLink = 1e-12;
// Tests of the form type < kOverlandOutlet pick out everything that is not an outlet, so both
// outlet codes have to stay above the inlet types.
constexpr long kOverlandOutlet = 888;
constexpr long kChannelOutlet = 999;
constexpr const char* kFlowsFile = "superlink_flows.out";

// A zero-filled [row][column] table in one block.
class table {
 public:
  // Discards the old contents and may move the block, so pointers from row() have to be taken
  // again afterwards.
  void resize(long rows, long cols) {
    cols_ = cols;
    data_.assign(static_cast<std::size_t>(rows * cols), 0.0);
  }
  double& operator()(long r, long c) { return data_[static_cast<std::size_t>(r * cols_ + c)]; }
  double* row(long r) { return data_.data() + r * cols_; }

 private:
  long cols_ = 0;
  std::vector<double> data_;
};

}  // namespace

// The solver's arrays, one set per network and run, allocated zero-filled at the first call.
struct superlink_solver_state {
  // Side of the square tables, slink_dim + 1. It has to cover both the superlink numbers and the
  // node numbers up to N + 1, as neither index is checked.
  long dim = 0;
  long junctions = 0;
  std::vector<long> numnodes;
  std::vector<double> bound_junc_head, Q_us, Q_ds, us_A, ds_A, us_top_width, ds_top_width;
  // End depth relation: depth = gam * junction head + kap * end flow + mu, for the upstream and
  // downstream ends.
  std::vector<double> us_gam, us_kap, us_mu, ds_gam, ds_kap, ds_mu, Dstar;
  // End flow relation: flow = alpha * upstream head + beta * downstream head + chi. solve_heads
  // and recover_superlink both rely on it.
  std::vector<double> us_alpha, us_beta, us_chi, ds_alpha, ds_beta, ds_chi;
  // Water each superlink holds by its own continuity: what its end flows and node inlets
  // brought in since the set-up.
  std::vector<double> held;
  // The row is the pipe or node number k and the column the superlink number i.
  table Q, ldepth, A, wet_per, top_width, hyd_R, Ac, C, l_veloc, n_veloc;
  table a, b, c, P, D, E, T, U, V, W, O, X, Y, Z;
  table F;
  std::vector<double> G;
  table aa;
  std::vector<double*> aa_rows;
  std::vector<double> bb, x;
  std::vector<long> indx;
  double p = 1.0;
  double ycrit = 0.0;
  double ynorm = 0.0;
  double dx2 = 0.0;
  double ddt_min = 1.0;

  void allocate(long slink_dim, long nsjunc) {
    dim = slink_dim + 1;
    junctions = nsjunc;
    const auto n = static_cast<std::size_t>(dim);
    for (auto* v : {&bound_junc_head, &Q_us,   &Q_ds,     &us_A,    &ds_A,   &us_top_width,
                    &ds_top_width,    &us_gam, &us_kap,   &us_mu,   &ds_gam, &ds_kap,
                    &ds_mu,           &Dstar,  &us_alpha, &us_beta, &us_chi, &ds_alpha,
                    &ds_beta,         &ds_chi, &G,        &held}) {
      v->assign(n, 0.0);
    }
    numnodes.assign(n, 0);
    for (table* t :
         {&Q, &ldepth, &A, &wet_per, &top_width, &hyd_R, &Ac, &C, &l_veloc, &n_veloc, &a, &b, &c,
          &P, &D,      &E, &T,       &U,         &V,     &W,  &O, &X,       &Y,       &Z, &F}) {
      t->resize(dim, dim);
    }
    const long order = nsjunc + 1;
    aa.resize(order, order);
    aa_rows.assign(static_cast<std::size_t>(order), nullptr);
    // The factorisation takes an array of row pointers, which are set only after aa has its final
    // size.
    for (long r = 0; r < order; ++r) aa_rows[r] = aa.row(r);
    bb.assign(static_cast<std::size_t>(order), 0.0);
    x.assign(static_cast<std::size_t>(order), 0.0);
    indx.assign(static_cast<std::size_t>(order), 0);
  }
};

namespace {

using state = superlink_solver_state;

// The water standing in the superjunctions that are not boundaries plus what each superlink
// holds by its own continuity. The link areas are no measure of the latter: the end nodes of a
// superlink have no continuity equation, so the depths of a one-pipe superlink show water that
// its end flows never brought in.
double network_storage_of(const superlink_call& c, state& w) {
  // Boundary junctions are left out because their head is imposed. A junction of area 2 with its
  // head 0.5 above the bottom counts 1.0.
  double s = 0.0;
  for (long i = 1; i <= c.nslinks; ++i) s += w.held[i];
  for (long j = 1; j <= c.nsjunc; ++j) {
    if (c.bound[j] != 1) s += c.As_sjunc[j] * (c.sjunc_head[j] - c.junc_bottom[j]);
  }
  return s;
}

// Needs numnodes to be filled already, since it locates the last node of each superlink at N + 1.
void first_call_setup(const superlink_call& c, state& w) {
  for (long j = 1; j <= c.nsjunc; ++j) {
    // A boundary keeps this head, its bottom elevation, for as long as the state lives;
    // solve_heads puts it back in each solution.
    if (c.bound[j] == 1) w.bound_junc_head[j] = c.junc_bottom[j];
    c.Q_junc[j] = 0.0;
  }
  for (long i = 1; i <= c.nslinks; ++i) {
    const long N = w.numnodes[i];
    w.Q_us[i] = w.Q_ds[i] = 0.0;
    w.held[i] = 0.0;
    c.us_Zinv[i] = c.slink_node_Zinv[1][i];
    c.ds_Zinv[i] = c.slink_node_Zinv[N + 1][i];
    for (long k = 1; k <= N + 1; ++k) {
      w.A(k, i) = 0.0;
      c.slink_node_depth[k][i] = kDepthFloor;
      w.l_veloc(k, i) = 0.0;
      w.top_width(k, i) = 0.0;
      c.Q_node[k][i] = 0.0;
      w.Q(k, i) = 0.0;
      // C stays at 1, so the local loss term in superlink_coefficients reduces to |Q| / area.
      w.C(k, i) = 1.0;
    }
  }
  for (long j = 1; j <= c.nsjunc; ++j) {
    c.sjunc_head[j] = c.bound[j] == 1 ? w.bound_junc_head[j] : c.junc_bottom[j];
  }
}

// Shortest time a wave needs to cross a pipe, from the depths and velocities left by the previous
// call. With length 10, depth 0.4 and velocity 1 the speed is about 2.98 and the time about 3.35.
// If nothing limits the step, 100000 is returned.
double courant_limit(const superlink_call& c, state& w) {
  double tau = 100000.0;
  for (long i = 1; i <= c.nslinks; ++i) {
    for (long k = 1; k <= w.numnodes[i] + 1; ++k) {
      const double speed = std::sqrt(kG * w.ldepth(k, i)) + std::fabs(w.n_veloc(k, i));
      // Written as a negation so that a NaN speed is skipped too.
      if (!(speed > 0.0)) continue;
      const double t = c.dxc[k][i] / speed;
      // Row N + 1 has zero length after superlink_coefficients has run; its time of 0 must not
      // become the limit.
      if (t > 1e-8) tau = std::min(tau, t);
    }
  }
  return tau;
}

// Geometry, equation coefficients, both recurrences and the superlink flow coefficients.
void superlink_coefficients(const superlink_call& c, state& w, long i, double dtau) {
  const long N = w.numnodes[i];
  double** h = c.slink_node_depth;
  for (long k = 1; k <= N + 1; ++k) h[k][i] = std::max(h[k][i], kDepthFloor);

  for (long k = 1; k <= N; ++k) {
    const double d = c.diameter[k][i];
    w.ldepth(k, i) = (h[k][i] + h[k + 1][i]) / 2.0;
    double area = 0.0, perimeter = 0.0, tw = 0.0;
    if (d <= w.ldepth(k, i)) {
      // A full pipe keeps a slot of 1 % of its rise, whatever its section.
      tw = 0.01 * d;
      area = 3.14159 * d * d / 4.0;
      perimeter = 3.14159 * d;
    } else {
      superlink_culvsec(d, h[k][i], c.width[k][i], c.sec_type[k][i], &area, &perimeter, &tw);
    }
    w.A(k, i) = area;
    w.wet_per(k, i) = perimeter;
    w.top_width(k, i) = tw;
    w.hyd_R(k, i) = perimeter > 0.0 ? area / perimeter : 0.0;
    w.l_veloc(k, i) = area > kDryLink && w.hyd_R(k, i) > kDryLink ? w.Q(k, i) / area : 0.0;
    w.Ac(k, i) = area;
  }
  double unused = 0.0;
  // The end sections use the depth at the end node itself, not the pipe mean; ds_A feeds the exit
  // velocity head below.
  superlink_culvsec(c.diameter[1][i], h[1][i], c.width[1][i], c.sec_type[1][i], &w.us_A[i], &unused,
                    &w.us_top_width[i]);
  superlink_culvsec(c.diameter[N][i], h[N + 1][i], c.width[N][i], c.sec_type[N][i], &w.ds_A[i],
                    &unused, &w.ds_top_width[i]);

  w.n_veloc(1, i) = w.l_veloc(1, i);
  w.n_veloc(N + 1, i) = w.l_veloc(N, i);
  // Length-weighted mean of the two pipes: lengths 10 and 30 with velocities 1 and 2 give 1.75.
  // With a single pipe the loop is idle and both ends carry that pipe's velocity.
  for (long k = 2; k <= N; ++k) {
    const double L0 = c.dxc[k - 1][i], L1 = c.dxc[k][i];
    w.n_veloc(k, i) = (L0 * w.l_veloc(k - 1, i) + L1 * w.l_veloc(k, i)) / (L0 + L1);
  }

  for (long k = 1; k <= N; ++k) {
    const double v0 = w.n_veloc(k, i), v1 = w.n_veloc(k + 1, i);
    const double L = c.dxc[k][i];
    const double Qk = w.Q(k, i);
    const double area = w.A(k, i);
    // Upwind choice: momentum comes from the upstream neighbour only for forward flow and from the
    // downstream one only for reverse flow. Both a and c are zero or negative, so subtracting them
    // can only enlarge bk. With L = 10, dtau = 5, v0 = 0.5 and v1 = 0.6, a is -0.5, c is 0 and bk
    // starts at 2.5.
    w.a(k, i) = v0 > 0.0 ? -v0 : 0.0;
    w.c(k, i) = v1 < 0.0 ? v1 : 0.0;
    double bk = L / dtau - w.a(k, i) - w.c(k, i);
    if (area > kDryLink && w.hyd_R(k, i) > kDryLink) {
      const double n = c.M_n[k][i];
      const double ck = w.C(k, i);
      // Manning friction is made linear by using |Q| of the last sub-step as a factor on the new
      // flow.
      bk += kG * n * n * std::fabs(Qk) * L / (std::pow(w.hyd_R(k, i), 4.0 / 3.0) * area) +
            area * std::fabs(Qk) / (ck * ck * w.Ac(k, i) * w.Ac(k, i));
    }
    w.b(k, i) = bk;
    w.P(k, i) = kG * area * c.S0[k][i] * L + L * Qk / dtau;
  }

  // No pipe lies beyond either end, so these rows are cleared to let the node loop use k - 1 and k
  // without special cases. The zero lengths are written into the caller's dxc.
  c.dxc[0][i] = c.dxc[N + 1][i] = 0.0;
  w.top_width(0, i) = w.top_width(N + 1, i) = 0.0;
  for (long k = 1; k <= N + 1; ++k) {
    // Half the water surface of each adjoining pipe plus the node's own area. Pipes 10 and 20 long
    // with widths 0.5 and 0.4 and an area of 1 give 2.5 + 4 + 1 = 7.5.
    const double storage_width = c.dxc[k - 1][i] * w.top_width(k - 1, i) / 2.0 +
                                 c.dxc[k][i] * w.top_width(k, i) / 2.0 + c.As[k][i];
    w.E(k, i) = storage_width / dtau;
    w.D(k, i) = storage_width * h[k][i] / dtau + c.Q_node[k][i];
  }

  // The end nodes have no continuity equation: the superjunction rows stand for them. Both
  // recurrences therefore take the flow beyond an end as the end pipe's own. With the end nodes'
  // E and D in one sweep and not in the other, the forward and backward relations would describe
  // different equations, the two end flows of a one-pipe superlink would differ, and the
  // superlink would make or lose water.
  const auto Ei = [&](long k) { return k == 1 || k == N + 1 ? 0.0 : w.E(k, i); };
  const auto Di = [&](long k) { return k == 1 || k == N + 1 ? 0.0 : w.D(k, i); };
  // Forward recurrence: Q_k = U_k h_k+1 + V_k + W_k h_1.
  {
    const double gA = kG * w.A(1, i);
    // For one pipe, U and Z both become -gA / T1, W and X become gA / T1, and V equals Y, so both
    // ends carry the same flow.
    const double T1 = w.a(1, i) + w.b(1, i) + w.c(1, i);
    w.T(1, i) = T1;
    w.U(1, i) = (w.c(1, i) * Ei(2) - gA) / T1;
    w.V(1, i) = (w.P(1, i) - w.c(1, i) * Di(2)) / T1;
    w.W(1, i) = gA / T1;
  }
  // Runs downstream because each pipe uses U, V and W of the one before.
  for (long k = 2; k <= N; ++k) {
    const double gA = kG * w.A(k, i);
    const double Gk = gA - w.a(k, i) * w.E(k, i);
    // U is never positive and E never negative, so den stays below zero as long as the node has
    // surface width.
    const double den = w.U(k - 1, i) - w.E(k, i);
    const double Tk = w.a(k, i) + w.b(k, i) + w.c(k, i) - Gk / den;
    w.T(k, i) = Tk;
    w.U(k, i) = (w.c(k, i) * Ei(k + 1) - gA) / Tk;
    w.V(k, i) = (w.a(k, i) * w.D(k, i) + w.P(k, i) - w.c(k, i) * Di(k + 1) -
                 (w.D(k, i) + w.V(k - 1, i)) * Gk / den) /
                Tk;
    w.W(k, i) = -Gk * w.W(k - 1, i) / (den * Tk);
  }
  // Backward recurrence: Q_k = X_k h_k + Y_k + Z_k h_N+1.
  {
    const double gA = kG * w.A(N, i);
    const double ON = w.a(N, i) + w.b(N, i) + w.c(N, i);
    w.O(N, i) = ON;
    w.X(N, i) = (gA - w.a(N, i) * Ei(N)) / ON;
    w.Y(N, i) = (w.a(N, i) * Di(N) + w.P(N, i)) / ON;
    w.Z(N, i) = -gA / ON;
  }
  // Runs upstream because each pipe uses X, Y and Z of the one after it.
  for (long k = N - 1; k >= 1; --k) {
    const double gA = kG * w.A(k, i);
    const double Kk = gA - w.c(k, i) * w.E(k + 1, i);
    const double den = w.E(k + 1, i) + w.X(k + 1, i);
    const double Ok = w.a(k, i) + w.b(k, i) + w.c(k, i) + Kk / den;
    w.O(k, i) = Ok;
    w.X(k, i) = (gA - w.a(k, i) * Ei(k)) / Ok;
    w.Y(k, i) = (w.a(k, i) * Di(k) + w.P(k, i) - w.c(k, i) * w.D(k + 1, i) -
                 (w.D(k + 1, i) - w.Y(k + 1, i)) * Kk / den) /
                Ok;
    w.Z(k, i) = Kk * w.Z(k + 1, i) / (den * Ok);
  }

  // End nodes: submerged, or at min(critical, normal) depth where the end runs free.
  const double Hu = c.sjunc_head[c.us_sjunc[i]];
  const double Hd = c.sjunc_head[c.ds_sjunc[i]];
  const double zu = c.us_Zinv[i], zd = c.ds_Zinv[i];
  // Submerged default: depth is head minus invert, so a head of 12.3 over an invert of 12 gives
  // 0.3.
  double gu = 1.0, ku = 0.0, mu_u = -zu;
  {
    const double q = w.Q_us[i];
    superlink_norm_calc(c.sec_type[1][i], c.diameter[1][i], c.width[1][i], c.M_n[1][i],
                        std::fabs(q), std::fabs(c.S0[1][i]), &w.ynorm);
    superlink_crit_calc(c.sec_type[1][i], c.diameter[1][i], c.width[1][i], std::fabs(q), &w.ycrit);
    // The upstream end runs free only when water leaves through it, that is for negative q, into a
    // junction standing below critical depth.
    if (q < 0.0 && Hu - zu < w.ycrit) {
      gu = 0.0;
      mu_u = 0.0;
      // The depth is stored as a factor on the flow: q = -0.5 and a depth of 0.2 give -0.4, which
      // times q returns 0.2. Almost zero flow gets 0 instead of a huge quotient.
      ku = (q > -1e-11 && q < 1e-11) ? 0.0 : std::min(w.ycrit, w.ynorm) / q;
    }
  }
  double gd = 1.0, kd = 0.0, mu_d = -zd;
  {
    const double q = w.Q_ds[i];
    superlink_norm_calc(c.sec_type[N][i], c.diameter[N][i], c.width[N][i], c.M_n[N][i],
                        std::fabs(q), std::fabs(c.S0[N][i]), &w.ynorm);
    superlink_crit_calc(c.sec_type[N][i], c.diameter[N][i], c.width[N][i], std::fabs(q), &w.ycrit);
    if (q > 0.0 && Hd - zd < w.ycrit) {
      gd = 0.0;
      mu_d = 0.0;
      kd = (q > -1e-11 && q < 1e-11) ? 0.0 : std::min(w.ycrit, w.ynorm) / q;
    } else {
      // A submerged downstream end adds a velocity head. With q = 0.5 and an end area of 0.5, M is
      // 4.905 and kd about 0.102, so the depth rises by about 0.051. A tiny end area switches the
      // term off.
      const double cN = w.C(N + 1, i);
      const double M = 2.0 * cN * cN * w.ds_A[i] * w.ds_A[i] * kG;
      kd = (M > 1e-9 || M < -1e-9) ? std::fabs(q) / M : 0.0;
    }
  }
  w.us_gam[i] = gu, w.us_kap[i] = ku, w.us_mu[i] = mu_u;
  w.ds_gam[i] = gd, w.ds_kap[i] = kd, w.ds_mu[i] = mu_d;

  const double X1 = w.X(1, i), Y1 = w.Y(1, i), Z1 = w.Z(1, i);
  const double UN = w.U(N, i), VN = w.V(N, i), WN = w.W(N, i);
  // Putting the end depth relations into the two recurrences leaves two equations for the two end
  // flows; Ds is their determinant. With ku and kd at 0 it is 1 and us_alpha is simply gu * X1.
  const double Ds = (1.0 - ku * X1) * (1.0 - kd * UN) - kd * Z1 * ku * WN;
  w.Dstar[i] = Ds;
  w.us_alpha[i] = (kd * Z1 * WN * gu + gu * (1.0 - kd * UN) * X1) / Ds;
  w.us_beta[i] = (kd * Z1 * UN * gd + gd * (1.0 - kd * UN) * Z1) / Ds;
  w.us_chi[i] =
      ((mu_d * UN + VN + mu_u * WN) * Z1 * kd + (1.0 - kd * UN) * (mu_d * Z1 + Y1 + mu_u * X1)) /
      Ds;
  w.ds_alpha[i] = (ku * X1 * WN * gu + gu * (1.0 - ku * X1) * WN) / Ds;
  w.ds_beta[i] = (ku * WN * Z1 * gd + gd * (1.0 - ku * X1) * UN) / Ds;
  w.ds_chi[i] =
      ((mu_d * Z1 + Y1 + mu_u * X1) * WN * ku + (1.0 - ku * X1) * (mu_d * UN + VN + mu_u * WN)) /
      Ds;
}

// Builds one water balance per superjunction: storage change equals superlink inflow minus outflow
// plus the inlet flow. All superlinks must have their coefficients for the same dtau beforehand.
// The new heads overwrite sjunc_head.
void solve_heads(const superlink_call& c, state& w, double dtau) {
  const long n = c.nsjunc;
  for (long j = 1; j <= n; ++j) {
    for (long k = 1; k <= n; ++k) w.F(j, k) = 0.0;
  }
  for (long j = 1; j <= n; ++j) {
    double sum_beta = 0.0, sum_chi_in = 0.0, sum_alpha = 0.0, sum_chi_out = 0.0;
    for (long i = 1; i <= c.nslinks; ++i) {
      if (c.ds_sjunc[i] == j) {
        sum_beta += w.ds_beta[i];
        sum_chi_in += w.ds_chi[i];
      } else if (c.us_sjunc[i] == j) {
        sum_alpha += w.us_alpha[i];
        sum_chi_out += w.us_chi[i];
      }
    }
    // The row becomes head = imposed value, so the flows at a boundary do not move its head.
    if (c.bound[j] == 1) {
      w.F(j, j) = 1.0;
      w.G[j] = w.bound_junc_head[j];
      continue;
    }
    for (long i = 1; i <= c.nslinks; ++i) {
      // Added rather than assigned, so that several superlinks joining the same two junctions all
      // count.
      if (c.us_sjunc[i] == j) w.F(j, c.ds_sjunc[i]) += w.us_beta[i];
      if (c.ds_sjunc[i] == j) w.F(j, c.us_sjunc[i]) += -w.ds_alpha[i];
    }
    w.F(j, j) = c.As_sjunc[j] / dtau - sum_beta + sum_alpha;
    w.G[j] = c.As_sjunc[j] / dtau * c.sjunc_head[j] + sum_chi_in - sum_chi_out;
    // For outlets Q_junc records water delivered, which the superlink flows already contain, so it
    // is kept out of the balance.
    if (c.inlet_type[0][j] < kOverlandOutlet) w.G[j] += c.Q_junc[j];
  }
  for (long j = 1; j <= n; ++j) {
    for (long k = 1; k <= n; ++k) w.aa(j, k) = w.F(j, k);
    w.bb[j] = w.G[j];
  }
  // The work is done on the copy in aa, and a return of -1 from the factorisation ends the step
  // with code 134.
  if (superlinks::ludcmp_tmq(w.aa_rows.data(), n, w.indx.data(), &w.p) == -1) throw 134;
  for (long j = 1; j <= n; ++j) w.x[j] = w.bb[j];
  superlinks::lubksb_tmq(w.aa_rows.data(), n, w.indx.data(), w.x.data());
  for (long j = 1; j <= n; ++j) {
    c.sjunc_head[j] = w.x[j];
    // Heads more than 0.001 below the bottom are lifted to it; over a bottom at 10, 9.99 becomes
    // 10 but 9.9995 stays.
    if (c.sjunc_head[j] - c.junc_bottom[j] < -0.001) c.sjunc_head[j] = c.junc_bottom[j];
  }
}

// Order matters: the end flows follow from the new heads, the end depths from the end flows, and
// the interior is then swept from the downstream end.
void recover_superlink(const superlink_call& c, state& w, long i, double dtau) {
  const long N = w.numnodes[i];
  double** h = c.slink_node_depth;
  const double Hu = c.sjunc_head[c.us_sjunc[i]];
  const double Hd = c.sjunc_head[c.ds_sjunc[i]];
  w.Q_us[i] = w.us_beta[i] * Hd + w.us_alpha[i] * Hu + w.us_chi[i];
  w.Q_ds[i] = w.ds_beta[i] * Hd + w.ds_alpha[i] * Hu + w.ds_chi[i];
  h[1][i] = Hu * w.us_gam[i] + w.us_kap[i] * w.Q_us[i] + w.us_mu[i];
  h[N + 1][i] = Hd * w.ds_gam[i] + w.ds_kap[i] * w.Q_ds[i] + w.ds_mu[i];
  w.Q(1, i) = w.Q_us[i];
  w.Q(N, i) = w.Q_ds[i];
  // Each pass solves the backward relation for the depth at node k, then uses that depth in the
  // forward relation to get the flow of pipe k - 1 for the next pass.
  for (long k = N; k >= 2; --k) {
    double hk = (w.Q(k, i) - w.Y(k, i) - h[N + 1][i] * w.Z(k, i)) / w.X(k, i);
    const double d = c.diameter[k][i];
    // A depth beyond ten pipe rises either way is taken as a failed solution and dropped; the next
    // coefficient pass lifts it to the floor.
    if (hk > 10.0 * d || hk < -10.0 * d) hk = 0.0;
    if (hk < 0.0) hk = kDepthFloor;
    h[k][i] = hk;
    // Pipe 1 is skipped because it already has the upstream end flow.
    if (k > 2) w.Q(k - 1, i) = h[1][i] * w.W(k - 1, i) + w.V(k - 1, i) + hk * w.U(k - 1, i);
  }
  // The head system sees the superlink only through its end flows: they and its node inlets
  // are what it holds.
  double inlets = 0.0;
  for (long k = 1; k <= N + 1; ++k) inlets += c.Q_node[k][i];
  // An inflow of 0.5, an outflow of 0.3 and inlets of 0.1 over 10 time units add 3.
  w.held[i] += (w.Q_us[i] - w.Q_ds[i] + inlets) * dtau;
}

// Volumes entering and leaving the network during one call, summed by surface_exchange and
// deliver_outlets.
struct call_volumes {
  double in = 0.0;
  double out = 0.0;
};

// Runs once per call, before the sub-steps, so the inlet rates come from the heads and depths at
// the start and are held through the whole of dt. A positive V is water entering the pipes, a
// negative one water returned to the surface.
void surface_exchange(const superlink_call& c, state& w, call_volumes& vol) {
  const double dt = c.dt;
  for (long j = 1; j <= c.nsjunc; ++j) {
    c.Q_junc[j] = 0.0;
    if (c.inlet_type[0][j] <= 0) continue;
    double V = 0.0;
    const long cell = c.junc_gnum[j];
    c.Q_junc[j] = inlet_flow(c.inlet_type[0][j], c.high_head_release, c.sjunc_head[j],
                             c.ground_elev[j], c.As_sjunc[j], dt, c.h, cell, w.dx2,
                             c.grate_sidelength_sjunc[j], c.grate_dia_sjunc[j], &V);
    c.ov_superlink_vol[cell] += V;
    if (V < -1e-16) {
      vol.out += -V;
      *c.to_overland_flag = 1;
    } else {
      *c.surface_intake_vol += V;
    }
    if (c.storm_drain != 0 && c.drain_q_to_superlink != nullptr) {
      // The drain supplies a volume for the call, and Q_junc is a rate: 6 over a dt of 30 adds
      // 0.2.
      c.Q_junc[j] += c.drain_q_to_superlink[j] / dt;
    }
  }
  if (c.tile_flag != 0 && c.tile_flow != nullptr) {
    for (long i = 1; i <= c.nslinks; ++i) {
      const long j = c.us_sjunc[i];
      // With high head release on, a junction whose head is above ground takes no tile water.
      if (c.high_head_release != 0 && c.sjunc_head[j] > c.ground_elev[j]) continue;
      // Tile water from every node of the superlink enters at its upstream superjunction and is
      // added as a rate.
      for (long k = 1; k <= c.nnodes[i]; ++k) c.Q_junc[j] += c.tile_flow[k][i];
    }
  }
  for (long j = 1; j <= c.nsjunc; ++j) {
    if (c.inlet_type[0][j] < kOverlandOutlet && c.Q_junc[j] > 0.0) vol.in += c.Q_junc[j] * dt;
  }
  for (long i = 1; i <= c.nslinks; ++i) {
    const long N = w.numnodes[i];
    // Nodes 2 .. N are the interior ones; the end nodes have no continuity of their own.
    c.Q_node[1][i] = 0.0;
    for (long k = 2; k <= N; ++k) {
      c.Q_node[k][i] = 0.0;
      if (c.inlet_type[k][i] <= 0) continue;
      double V = 0.0;
      const long cell = c.node_gnum[k][i];
      c.Q_node[k][i] = inlet_flow(c.inlet_type[k][i], c.high_head_release,
                                  c.slink_node_Zinv[k][i] + c.slink_node_depth[k][i],
                                  c.node_ground_elev[k][i], c.As[k][i], dt, c.h, cell, w.dx2,
                                  c.grate_sidelength_node[k][i], c.grate_dia_node[k][i], &V);
      c.ov_superlink_vol[cell] += V;
      if (V >= -1e-16) {
        // Interior nodes have no later total, so their intake is counted directly.
        vol.in += V;
        *c.surface_intake_vol += V;
      } else {
        vol.out += -V;
        *c.to_overland_flag = 1;
        // Water returned at a node is booked under the downstream superjunction of its superlink.
        c.q_to_cell[c.ds_sjunc[i]] += -V;
      }
    }
  }
}

[[noreturn]] void nan_delivery(err_struct& err, long j, const char* where, long target) {
  err.message << "Flow from supernode " << j << where << target << " is NaN \n"
              << "Check your superlink network \n \n";
  throw 400;
}

// Runs after each sub-step, once the end flows are known. Only superlinks whose downstream end is
// an outlet deliver; the same volume goes to the receiver and to vol.out.
void deliver_outlets(const superlink_call& c, state& w, double dtau, call_volumes& vol,
                     err_struct& err) {
  for (long j = 1; j <= c.nsjunc; ++j) {
    const long code = c.inlet_type[0][j];
    if (code != kChannelOutlet && code != kOverlandOutlet) continue;
    for (long i = 1; i <= c.nslinks; ++i) {
      if (c.ds_sjunc[i] != j) continue;
      const double q = w.Q_ds[i];
      const double V = q * dtau;
      if (code == kChannelOutlet) {
        // Flat slot of the channel node: link 2, node 3 and a stride of 6 give 15.
        const long f = c.chan_con_link[j] * c.chan_node_stride + c.chan_con_node[j];
        // Tested before the sign, because a NaN is not less than zero and would pass on into the
        // channel volumes.
        if (std::isnan(V)) nan_delivery(err, j, " to channel node ", f);
        // Backflow from the channel is reported and booked nowhere.
        if (V < 0.0) {
          c_printf("Flow from supernode %ld to channel node %ld is negative \n", j, f);
          std::puts("Check your superlink network \n ");
          continue;
        }
        c.q_to_channel[j] += V;
        vol.out += V;
        c.Q_junc[j] -= V;
        c.chan_superlink_vol[f] += V;
        if (q > 1e-8) *c.to_channel_flag = 1;
        continue;
      }
      const long cell = c.junc_gnum[j];
      if (std::isnan(V)) nan_delivery(err, j, " to overland cell ", cell);
      if (V < 0.0) {
        c_printf("Flow from supernode %ld to overland cell %ld is negative \n", j, cell);
        std::puts("Check your superlink network \n ");
      } else {
        // The volume becomes depth on the cell: 5 on a cell of 10 by 10 raises h by 0.05.
        c.h[cell] += V / w.dx2;
        c.q_to_cell[j] += V;
        vol.out += V;
        // This book counts water into the pipes as positive, so a delivery is subtracted.
        c.ov_superlink_vol[cell] -= V;
        c.Q_junc[j] -= V;
      }
      if (std::fabs(q) > 1e-8) *c.to_overland_flag = 1;
    }
  }
}

}  // namespace

// With dt = 30 and ddt_min = 1, tau = 5 gives 5, tau = 0.3 gives 1 and tau = 40 gives 30. A NaN or
// almost zero tau also gives the full dt.
double superlink_substep(double dt, double tau, double ddt_min) {
  if (!(tau > 1e-8 && tau < dt)) return dt;
  return tau < ddt_min ? std::min(dt, ddt_min) : tau;
}

// With dt = 10 and dtau = 3 the steps are 3, 3 and 4; with dtau = 4 they are 4, 4 and 2, so the
// sum meets dt.
double superlink_next_substep(double dt, double elapsed, double dtau) {
  // The last sub-step absorbs a remainder under half a sub-step.
  return dt - (elapsed + dtau) < 0.5 * dtau ? dt - elapsed : dtau;
}

// Defined here, where superlink_solver_state is a complete type that work_ can destroy.
superlinks::superlinks() = default;

// The work arrays are destroyed with the object; the output file closes with its handle.
superlinks::~superlinks() = default;

// Advances the network by one dt. Call 0 builds and resets the state, so numbering has to start
// there. Each call exchanges water with the surface, then repeats coefficients, heads, recovery
// and delivery until dt is used up. The result is 0; failures are thrown as ints.
long superlinks::superlink(const superlink_call& c, err_struct* err) {
  call_volumes vol;
  *c.vol_to_network = 0.0;
  *c.vol_from_network = 0.0;
  *c.to_channel_flag = 0;
  *c.to_overland_flag = 0;
  const double dt = c.dt;

  // Call 0 starts the flows file afresh with its heading; each call, this one included, then
  // appends a row.
  if (c.call_number == 0) {
    if (!flows_file.open(kFlowsFile, "w")) {
      std::puts("Can't open file superlink_flows.out'");
      err->set_file_kind("superlink flows output");
      err->set_file_name(kFlowsFile);
      throw 4;
    }
    std::fputs("Call# VtoSL VtoVESKA   QtoSL    QtoVESKA \n", static_cast<FILE*>(flows_file));
    flows_file.close();
  }
  if (c.call_number == 0 || work_ == nullptr) {
    work_ = std::make_unique<superlink_solver_state>();
    work_->allocate(c.slink_dim, c.nsjunc);
    work_->dx2 = c.grid_size * c.grid_size;
    work_->ddt_min = 1.0;
  }
  state& w = *work_;
  for (long i = 1; i <= c.nslinks; ++i) {
    // The choice of computed or given pipe counts must come before the set-up and the storage sum
    // that follow.
    w.numnodes[i] = c.c_opt != 0 ? c.cnodes[i] : c.nnodes[i];
  }
  if (c.call_number == 0) first_call_setup(c, w);
  // Taken before this call moves any water, so it is the storage that call 0 left.
  if (c.call_number == 1) *c.storage_event_start = network_storage_of(c, w);
  // Call 0 has no earlier depths or velocities to judge by, so the large value lets it run in one
  // step of dt.
  const double tau = c.call_number != 0 ? courant_limit(c, w) : 100000.0;

  surface_exchange(c, w, vol);

  double dtau = superlink_substep(dt, tau, w.ddt_min);
  double elapsed = 0.0;
  while (elapsed < dt - 1e-16) {
    dtau = superlink_next_substep(dt, elapsed, dtau);
    elapsed += dtau;
    // Every superlink must be done before solve_heads, which sums over all those meeting at a
    // junction.
    for (long i = 1; i <= c.nslinks; ++i) superlink_coefficients(c, w, i, dtau);
    solve_heads(c, w, dtau);
    for (long i = 1; i <= c.nslinks; ++i) recover_superlink(c, w, i, dtau);
    deliver_outlets(c, w, dtau, vol, *err);
  }

  *c.vol_to_network += vol.in;
  *c.vol_from_network += vol.out;
  *c.network_storage = network_storage_of(c, w);
  if (c.leaky_pipes != 0 && c.tile_flow != nullptr) {
    for (long i = 1; i <= c.nslinks; ++i) {
      // The tile inflow has been used by this call and is cleared so that it does not enter again.
      for (long k = 1; k <= c.nnodes[i]; ++k) c.tile_flow[k][i] = 0.0;
    }
  }
  for (long j = 1; j <= c.nsjunc; ++j) {
    // For an outlet, the volumes subtracted by deliver_outlets become a mean rate over the call,
    // so 6 delivered in a dt of 30 counts as -0.2.
    if (c.inlet_type[0][j] > 10) c.Q_junc[j] /= dt;
  }
  // If the file cannot be opened here, the row is skipped and the step still stands.
  if (flows_file.open(kFlowsFile, "a")) {
    c_fprintf(static_cast<FILE*>(flows_file), "%ld %16.8lf %16.8lf %16.8lf %16.8lf \n",
              c.call_number, vol.in, vol.out, vol.in / dt, vol.out / dt);
    flows_file.close();
  }
  return 0;
}
