// Geometry of culvert and pipe sections: s = 1 round (diameter d), 2 oval (rise d, span B),
// 3 box (rise d, width B). Lengths in metres, discharges in m3/s.
//
// Two failure policies: the culvert law's routines report through the run's error record
// (code 122 no convergence, 123 oval section, both with the stop flag); the pipe-network copies
// (`superlink_*`) print their lines and return -1, touching no error record.
#pragma once

struct err_struct;

inline constexpr long kSectionRound = 1;
inline constexpr long kSectionOval = 2;
inline constexpr long kSectionBox = 3;

// Flow area A, wetted perimeter P and top width T at depth y; an unknown kind leaves them.
void culvsec(double d, double y, double B, long s, double* A, double* P, double* T);
// Critical depth for Q into *yc; on failure *yc is left as it was.
void crit_calc(long s, double d, double B, double Q, double* yc, err_struct* err);
// Flow area and top width at depth y (round and box; other kinds give 0).
double area_calc(long s, double d, double B, double y);
double T_calc(long s, double d, double B, double y);

// Pipe-network copies.
void superlink_culvsec(double d, double y, double B, long s, double* A, double* P, double* T);
long superlink_crit_calc(long s, double d, double B, double Q, double* yc);
double superlink_area_calc(long s, double d, double B, double y);
double superlink_T_calc(long s, double d, double B, double y);
// Manning normal depth for the magnitudes of Q and S; 0 found, -1 not found.
long superlink_norm_calc(long s, double d, double B, double n, double Q, double S, double* yn);
