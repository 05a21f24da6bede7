// The grate inlet law shared by the plain drain network and the SUPERLINK network.
#pragma once

// Flow into the pipes through the inlet of a junction or node, m3/s (negative: out onto the
// cell). n is the inlet type: up to 0 no inlet, 1..9 grates, 10 the whole cell depth, above
// 10 nothing. Under the surcharge switch a head above ground pushes water out. The cell depth
// h[cell] loses what the inlet takes; *volume receives the volume moved in the step.
double inlet_flow(long n, long surcharge, double head, double ground, double plan_area, double dt,
                  double* h, long cell, double cell_area, double b, double D, double* volume);
