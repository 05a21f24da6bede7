#include "model_state.h"

#include "replace_io.h"

main_var_struct::main_var_struct(replace_io* layer) : rio(layer), summary(layer), options(layer) {}

// An owned calibration sink is released by the simulation object, which knows its type.
main_var_struct::~main_var_struct() = default;
