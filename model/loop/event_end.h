// The end of an event, shared by the end-of-event tests and the overland routing's end of
// runoff, and the channel clocks that follow an event's start or end.
#pragma once

struct main_var_struct;

// Ends the running event: clears event_in_progress, raises event_over, event_balance_due and
// event_report_due, and prints "Event %3ld is over due to <reason> \n".
void end_event(main_var_struct& s, const char* reason);

// The channel constituent clocks (transport, outlet, and decay, nutrients and groundwater
// exchange where those are on) take the channel schedule's next and last update.
void follow_channel_clocks(main_var_struct& s);

// The overland constituent clocks take the overland schedule, no later than the infiltration
// clock; `lateral_last` also moves the last update of the lateral mass into the channels.
void follow_overland_clocks(main_var_struct& s, bool channels, bool lateral_last);

// The BMP schedule takes the overland schedule.
void follow_bmp_clocks(main_var_struct& s);
// The overland constituent source clocks that run with the overland step: the outlet (or the
// channel lateral) source and, with first-order reactions, decay and uptake take its last and
// next times.
void follow_constituent_source_clocks(main_var_struct& s);
