// The grid maps and the day-number file that a run driven by the land-management framework
// exchanges with the ecological model: the start-up read and the exchange at an event's end.
#pragma once

#include <cstdint>

struct err_struct;
struct main_var_struct;

// One exchange map out: `values` (active cells from 1) as a GRASS ASCII raster with the
// watershed mask's geometry. A file that will not open ends the run with the kind named.
void write_exchange_map(main_var_struct& s, err_struct& err, const char* name, const char* kind,
                        const double* values);

// One exchange map in (mode 1, active cells into `values`), the header going to the record's
// map header.
void read_exchange_map(main_var_struct& s, err_struct& err, const char* name, const char* kind,
                       double* values);

// Whole days from 31 December of the year before `year`, 01:00, to `julian`.
int64_t purv_day_number(double julian, int64_t year);

// What the event-end read-back makes of one cell's values.
double limited_moisture(double theta, double porosity, double residual, bool long_term);
double limited_roughness(double n);

// The first active cell whose Manning n is not above 0 ends the run: routing divides by it.
void check_overland_roughness(const main_var_struct& s, err_struct& err);

// Start-up: the event-mode clocks and, when the ecological model ran first, its maps.
void main_yrm_init(main_var_struct& s, err_struct& err);

// Event end with both YRM and PURV: maps and day numbers out, maps back in, and whether the
// run ends (event mode) or moves on to the next event.
void exchange_at_event_end(main_var_struct& s, err_struct& err);

// Moves the clocks to one step before the next event's start. The last event only ends the
// run; nothing moves while a process keeps stepping between events.
void move_to_next_event(main_var_struct& s);
