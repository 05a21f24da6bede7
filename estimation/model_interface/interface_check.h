// The start-up check of the model interface files: headers, delimiters and markers, parameter
// fields, the narrowest field of each parameter and the sizes of the instruction set.
#pragma once

#include "instruction_reader.h"
#include "template_writer.h"

namespace kald {

// mode 1: instruction files only; mode 2: templates only; any other value: both. Uses the file
// names, parameter names and counts of `kalddata`; `tables` and `set` receive the widths,
// delimiters, markers and sizes. ifail 1 with the message in `kalddata.errmsg`.
void ioctl_(int& ifail, int mode, template_tables& tables, instruction_set& set);

}  // namespace kald
