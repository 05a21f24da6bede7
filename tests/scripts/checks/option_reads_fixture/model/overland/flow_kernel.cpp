/*
 * Returns the slope limit capped by the options record itself; the lateral value plays no part.
 */
#include "flow_kernel.h"

double flow(const flow_options& opt) { return opt.capped(); }
