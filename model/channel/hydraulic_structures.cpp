/*
 * Turns the water levels on either side of a structure link into one signed discharge for the
 * sub-step. structure_link_flux takes headwater and tailwater from the neighbouring links or a
 * lake, sums the flows of the link's elements and cuts the sum to what the giving side holds.
 * Weirs work from levels and geometry alone, whereas a culvert has its orifice coefficient
 * recalibrated first, which writes to the shared element table although the network is passed as
 * const.
 */
#include "hydraulic_structures.h"

#include <algorithm>
#include <cmath>

#include "channel_structures.h"
#include "culvert_flow.h"
#include "elevation_series.h"
#include "err_struct.h"
#include "link_type.h"
#include "time_series.h"

namespace {

constexpr double kSqrt2g = 4.4294469180700204;  // sqrt(19.62)
constexpr double kTiny = 1e-16;

// Coefficient of the flow's direction: equal levels count as reverse.
double direction_coeff(const hydr_element& e, double hw, double tw) {
  return hw <= tw ? e.disch_coeff_reverse : e.disch_coeff_forward;
}

double culvert_element_flow(hydr_element* elements, long element, long link, double hw, double tw,
                            err_struct* err) {
  // Must come before culv_flow at the real levels; a failed calibration throws from here, before
  // the link's flux is written.
  calibrate_orifice_coeff(elements, element, link, err);
  double q = 0.0;
  double y = 0.0;
  double A = 0.0;
  long regime = 0;
  culv_flow(elements, element, hw, tw, &q, &regime, &y, &A, err);
  return q;
}

}  // namespace

void weir_flow(hydr_element* elements, long element, double hw, double tw, double, double,
               double* q) {
  const hydr_element& e = elements[element];
  const double L = e.length;
  const double zc = e.up_invert;
  const double C = direction_coeff(e, hw, tw);
  *q = 0.0;
  if (hw < zc && tw < zc) return;
  const double high = std::max(hw, tw);
  const double low = std::min(hw, tw);
  double Q = 0.0;
  // Free flow while the lower head is under two thirds of the higher. With the crest at 10, levels
  // 11 and 10.5, C = 1 and L = 3, 0.5 < 0.667 gives 2 * sqrt(6.54) = 5.11 m3/s. At exactly two
  // thirds the submerged law gives the same flow, so there is no jump.
  if (low - zc < (2.0 / 3.0) * (high - zc)) {
    Q = C * (2.0 / 3.0) * L * std::sqrt(19.62 * std::pow(high - zc, 3.0) / 3.0);
  } else if (high - low >= 0.01) {
    // At a difference of 0.01 the root is 0.443, equal to 0.01 * sqrt(1962), so this law meets the
    // linear one below.
    Q = C * L * (low - zc) * std::sqrt(19.62 * (high - low));
  } else {
    // Linear in the head difference below 1 cm, so the law stays smooth as the levels meet.
    Q = C * L * (low - zc) * (high - low) * std::sqrt(1962.0);
  }
  *q = hw <= tw ? -Q : Q;
}

void sag_weir_flow(hydr_element* elements, long element, double hw, double tw, double, double,
                   double* q) {
  const hydr_element& e = elements[element];
  const double a = e.width;
  const double b = e.height;
  const double L = e.length;
  const double z0 = e.up_invert;
  const double C = direction_coeff(e, hw, tw);
  *q = 0.0;
  // Past this test H lies above z0, which keeps the root of H - z0 real.
  if (hw <= z0 && tw <= z0) return;
  const double c = (b - a) / (2.0 * L);
  const double x = (2.0 * L / (b - a)) * (-a / 2.0);
  const double zv = z0 - c * x * x - a * x;
  const double H = std::max(hw, tw);
  const double D = a * a - 4.0 * c * (zv + z0 - 2.0 * H);
  const double F = std::sqrt(H - z0) * std::sqrt(4.0 * c * (H - zv) + a * a) * 2.0 * D / (32.0 * c);
  const double Q = F * C * kSqrt2g / c;
  *q = hw <= tw ? -Q : Q;
}

void calibrate_orifice_coeff(hydr_element* elements, long element, long link, err_struct* err) {
  hydr_element& e = elements[element];
  const double d = e.width;
  const double zu = e.up_invert;
  // A fixed starting value, so that the trial runs do not start from the result of an earlier
  // calibration.
  e.orifice_coeff = 1.07;
  double q1 = 0.0;
  double q2 = 0.0;
  double y = 0.0;
  double A = 0.0;
  long regime = 0;
  culv_flow(elements, element, zu + 1.5 * d, 0.0, &q1, &regime, &y, &A, err);
  if (q1 != kCulvertFailed)
    culv_flow(elements, element, zu + 1.49 * d, 0.0, &q2, &regime, &y, &A, err);
  if (q1 == kCulvertFailed || q2 == kCulvertFailed) {
    err->message << "Error in link number: " << link << "when updating culvert flux values";
    throw 400;
  }
  // The flow comes from the first run, but y and A were overwritten by the second, at 1.49 d. With
  // d = 1, q1 = 1.6, A = 0.5 and y = 0.6 the coefficient is 1.6 / (0.5 * 4.18) = 0.77.
  const double coeff = q1 / (A * std::sqrt((1.49 * d - y) * 19.62));
  e.orifice_coeff = coeff > 1.0 ? 0.99 : coeff;
}

void structure_link_flux(const chan_network& net, const chan_node_state& st,
                         const chan_step_inputs& in, long link, double** flux, double dt_sub,
                         double* release_total, err_struct* err) {
  const bool has_upstream = net.ndep[link] > 0;
  const long ds = net.dslink[link];
  const long u = has_upstream ? net.uslinks[link][1] : 0;
  const bool from_lake = has_upstream && is_lake_or_flooded(net.ltype[u]);
  const double tw = st.yp[1][ds];
  // A structure at the head of the network has no headwater of its own: equal levels pass
  // nothing through the level-driven elements.
  double hw = tw;
  if (from_lake) {
    hw = net.lake_elev[net.lake2link[u]];
  } else if (has_upstream) {
    hw = st.yp[net.nx[u]][u];
  }

  double Q = 0.0;
  const strel& list = net.strels[link];
  hydr_element* elements = net.hydr_elements;
  for (long k = list.first; k <= list.last; ++k) {
    const hydr_element& e = elements[k];
    double q = 0.0;
    switch (e.kind) {
      case kStructWeir:
        weir_flow(elements, k, hw, tw, 0.0, 0.0, &q);
        break;
      case kStructSagWeir:
        sag_weir_flow(elements, k, hw, tw, 0.0, 0.0, &q);
        break;
      case kStructRoundCulvert:
      case kStructOvalCulvert:
      case kStructRectCulvert:
        if (hw - e.up_invert >= kTiny || tw - culvert_down_invert(e) >= kTiny) {
          q = culvert_element_flow(elements, k, link, hw, tw, err);
        }
        break;
      case kStructRatingCurve:
        q = in.elev_series->elValFromElev_rating(hw, e.elev_series);
        break;
      case kStructScheduledRelease:
        q = in.time_series->tsValFromTime(in.clock_jd, e.time_series);
        // The volume limit below is skipped without an upstream link, so the release counted here
        // is the one that reaches the flux.
        if (!has_upstream) *release_total += dt_sub * q;
        break;
      case kStructRuleCurve:
        q = in.elev_series->elValFromElev_rule(hw, e.elev_series);
        break;
      default:
        break;
    }
    Q += q;
  }

  if (has_upstream) {
    if (Q > kTiny) {
      // A lake offers each sub-step its time share of the volume, a channel only its last node.
      // With dx = 50, area 2 and dt_sub = 10 the node holds 100 m3, so a flow of 12 is cut to 10
      // m3/s.
      const double V = from_lake ? (dt_sub / in.dt_chan) * net.lake_volume[net.lake2link[u]]
                                 : net.chan_dx[u] * st.area[net.nx[u]][u];
      if (V - Q * dt_sub < 0.0) Q = V / dt_sub;
      if (Q < 0.0) Q = 0.0;
    } else if (Q < -kTiny) {
      // Reverse flow draws on the first downstream node; Q is negative, hence the opposite signs.
      const double V = net.chan_dx[ds] * st.area[1][ds];
      if (Q * dt_sub + V < 0.0) Q = -V / dt_sub;
      if (Q > 0.0) Q = 0.0;
    }
  }
  flux[1][link] = Q;
  flux[2][link] = Q;
}
