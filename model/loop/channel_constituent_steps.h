// The channel constituent members of the time loop: the source-term step fills the node and
// lake accumulators on their own schedules, the transport step moves every transported
// constituent through the network once per channel transport step and books its mass flows.
#pragma once

struct main_var_struct;
struct err_struct;

void channel_source_term_step(main_var_struct& s, err_struct& err);
void channel_transport_step(main_var_struct& s, err_struct& err);

// The nutrient module's stream and, with channel lakes, lake kinetics for an interval of
// `days`, after its weather is brought up to date; nothing without the module's run states.
void channel_nutrient_kinetics(main_var_struct& s, double days);

// Takes the overland mass that cells joining a lake in the event's closing lake step handed to
// it into the lake and books it as overland inflow: no transport step follows before the
// event's balance, and the cells have already given it up.
void close_lake_overland_inflow(main_var_struct& s);
