#include <cstdio>

#include "err_struct.h"
#include "loop_steps.h"
#include "model_state.h"

// The graphics hook of the loop: this program draws nothing, so it has nothing to do.

void mainloop_do_win_graphics(main_var_struct&, err_struct&) {}


