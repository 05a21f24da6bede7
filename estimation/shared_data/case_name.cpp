#include "case_name.h"

namespace kald {

namespace {
FixedText<100> case_name_text;
}

FixedText<100>& case_block() { return case_name_text; }

}  // namespace kald
