// Discharge through one culvert element of a structure link between a headwater and a tailwater
// level, by inlet or outlet control. Lengths in metres, discharges in m3/s.
#pragma once

struct err_struct;
struct hydr_element;

// Result of a zero barrel length (and of a failed root search).
inline constexpr double kCulvertFailed = -9999.99;

// The barrel's downstream invert: the given one, or the one the slope gives below the upstream
// invert when the given one is below 1e-4 m.
double culvert_down_invert(const hydr_element& e);

// q is positive from the upstream to the downstream invert side; regime 0 no flow, 1 inlet
// control on a steep barrel, 2 free surface on a mild barrel, 3 partly full with the tailwater
// controlling, 4 full barrel, 5 orifice control and 6 outlet control with a free outlet;
// negative for reverse flow. y and A are a depth and an area of the evaluated regime.
void culv_flow(hydr_element* elements, long element, double hw, double tw, double* q, long* regime,
               double* y, double* A, err_struct* err);

// Brent's root search on circ_func over [x1, x2]; kCulvertFailed when the root is not
// bracketed or the search does not converge within 100 iterations.
double zbrent(long s, double D, double B, double C, double H, double x1, double x2, double tol,
              long* iterations, err_struct* err);

// Orifice energy balance at the critical depth of discharge Q.
double circ_func(long s, double D, double B, double C, double H, double Q, err_struct* err);
