// Shared block `case`: the control-file name without its extension, which names the files of a
// run (".par", ".jco", ".rei", ".hld", ...). Blank until the entry sets it.
#pragma once

#include "fixed_text.h"

namespace kald {

FixedText<100>& case_block();

}  // namespace kald
