// What the two pipe-network steps do when pipe water reaches a resting grid or channel: the
// overland members, their constituent clocks and the channel routing start again now.
#pragma once

struct main_var_struct;

void wake_overland_members(main_var_struct& s);
void wake_channel_routing(main_var_struct& s);
