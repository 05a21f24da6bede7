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
