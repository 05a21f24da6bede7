/*
 * Defines the two shared run-manager state objects, zero at start.
 */
#include "run_manager_state.h"

namespace kald {

QorKaldState qorkald;
QorRunData qorrun_data;

}  // namespace kald
