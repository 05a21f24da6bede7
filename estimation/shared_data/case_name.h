// Shared block `case`: the control-file name without its extension, which names the files of a
// run (".par", ".jco", ".rei", ".hld", ...). Blank until the entry sets it.
#pragma once

#include <string>
#include <string_view>

#include "fixed_text.h"

namespace kald {

FixedText<100>& case_block();

// The case name of a control-file name: the text before its last ".", unless that point is
// followed by "/" or there is none (then the name itself); at most 100 characters.
std::string case_name_of(std::string_view control_file);

// The trimmed case name followed by `suffix`, never cut.
std::string case_file(std::string_view suffix);

}  // namespace kald
