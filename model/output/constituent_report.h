#pragma once

// The event report's constituent mass balances: the soil and overland errors of every
// constituent, the soil and overland sections, then the channel and lake sections, each under
// its transport switch. The report stores its four error tables (SOIL_MASS_ERROR,
// OV_MASS_ERROR, CHAN_MASS_BALANCE, event_lake_mass_balance) and changes nothing else.

#include <cstdio>

struct main_var_struct;

void write_event_constituent_balances(FILE* out, main_var_struct& state);
