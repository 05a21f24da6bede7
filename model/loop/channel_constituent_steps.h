// The channel constituent members of the time loop: the source-term step fills the node and
// lake accumulators on their own schedules, the transport step moves every transported
// constituent through the network once per channel transport step and books its mass flows.
#pragma once

struct main_var_struct;
struct err_struct;

void channel_source_term_step(main_var_struct& s, err_struct& err);
void channel_transport_step(main_var_struct& s, err_struct& err);

// The nutrient module's stream and lake kinetics for an interval of `days`; its operations
// come with the nutrient module and change nothing until then.
void channel_nutrient_kinetics(main_var_struct& s, double days);
