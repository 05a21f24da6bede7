// The start-up of the precipitation events: the scan of the precipitation file that counts
// the events and notes their starts, and the summary of them that the land-management
// framework asks for.
#pragma once

#include <cstdint>

struct main_var_struct;
struct err_struct;
class hmet_io;

// Reads the precipitation file from its beginning to its end: counts the events, notes the
// start of each, rewinds the file and, when the land-management framework asks, writes the
// event summary or checks the requested event (both end with a thrown 400 on failure).
void scan_precip_file(main_var_struct& s, err_struct& err);

// After the first weather record: the start fields from its date, then hour 24 of the first
// and the last record's dates rolled into the next day.
void take_hmet_window(main_var_struct& s);

// The long-term branch of the precipitation and weather start-up: the orographic gage header,
// the first scan of the weather file and the run's weather window.
void start_long_term_weather(main_var_struct& s, hmet_io& hmet, int32_t* days_in_month,
                             err_struct& err);
