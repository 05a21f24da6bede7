// The starting values and bounds of the adjustable parameters replaced, once at start-up, by
// the values their narrowest template field can carry, so that the estimation starts from what
// the model will actually see.
#pragma once

#include <cstdint>

#include "template_writer.h"

namespace kald {

// Rounds value, upper and lower bound of every parameter that is neither tied, fixed nor an
// inverse-weight parameter through `wrtsig_` at the widths of `tables`. 0, or 1 with the message
// of the first failing write (the parameters before it keep their rounded values).
std::int32_t round_to_template_precision(template_tables& tables);

}  // namespace kald
