// The soil-column constituent step of the time loop.
#pragma once

struct main_var_struct;
struct err_struct;

// On the passes of the soil step: refreshes the layer water contents, then for every
// constituent sets the dissolved shares, decays, moves it through the layers and books what
// crossed the surface, the water table and the sediment bed.
void soil_column_step(main_var_struct& s, err_struct& err);
