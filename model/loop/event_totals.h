// The one list of the event totals: those the event start sets to zero, and the run totals
// whose event values are differences against a snapshot taken at the event start. The event
// start and the event balance both walk it, so each total is snapshotted exactly once.
#pragma once

struct main_var_struct;

// Sets every event total to 0, those of the constituent balances included, and takes every run
// total's event-start snapshot.
void start_event_totals(main_var_struct& s);

// Every event value of a snapshotted run total = run total - its snapshot, where its option
// holds.
void close_event_totals(main_var_struct& s);

// With soil-moisture accounting or Richards columns and without groundwater, the water drained
// below the soil (bottomfav, cm) is recharge: it is added to the event's recharge depth sum and
// the run's recharge volume, and cleared. With groundwater the groundwater step takes it.
void book_soil_drainage(main_var_struct& s);

// Rain interception is on (a coefficient map or a storage capacity).
bool interception_on(const main_var_struct& s);
