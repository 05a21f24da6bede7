#include "run_manager_state.h"

namespace kald {

QorKaldState qorkald;
QorPriv qorpriv;
QorRunData qorrun_data;

}  // namespace kald
