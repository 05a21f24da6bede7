#include <cstdio>

#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"

// The water-movement members below are not built yet. Each does nothing, which is what the
// real members do while every option is off.

void mainloop_do_win_graphics(main_var_struct&, err_struct&) {}


