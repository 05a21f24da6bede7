// The time stamp that begins every event line of the run management record.
#pragma once

#include <string>
#include <string_view>

namespace kald {

// Three blanks, the day as two digits, a blank, the month's three letters, a blank and the
// time of day as "hh:mm:ss.ss".
std::string record_event_stamp();

// Appends stamp + ":- " + `event` to the run management record when it is open, and flushes.
void record_event(std::string_view event);

}  // namespace kald
