#pragma once

// The erosion part of the overland routing step.

struct main_var_struct;

// One call of the overland erosion kernel after the routing of the step (dt seconds), then the
// net volume books and the bed elevations with ADJUST_ELEV, both by what this call eroded and
// deposited, and the clearing of the step's eroded and deposited volumes unless the soil or
// sediment-bound constituents read them.
void erode_overland_soil(main_var_struct& s, double dt);

// A routing step without erosion leaves nothing at the outlet.
void clear_overland_sediment_export(main_var_struct& s);
