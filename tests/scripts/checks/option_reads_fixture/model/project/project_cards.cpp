/*
 * Ties each card name to a number and a handler that stores the card's value in a job or options
 * record.
 */
#include "option_records.h"

namespace {
using O = tavrinoptions;
using J = tavrinjobcontrolrecord;

// The file name is a char array, so it is copied as text instead of going through a numeric member
// pointer.
void log_file_card(card_context& c, char* values) { copy_name(c.options.log_file, values); }
}  // namespace

constexpr card_row kCardRows[] = {
    {"rows", 2, card<integer_of<&J::rows>>},
    {"fast_mode", 10, card<set<&O::fast_mode>>},
    {"drift", 11, card<set<&O::drift>>},
    {"dead_switch", 12, card<set<&O::dead_switch>>},
    {"slope_limit", 13, card<number_of<&O::slope_limit>>},
    {"lateral", 14, card<set<&O::lateral>>},
    {"log_file", 15, log_file_card},
};
