#pragma once

struct main_var_struct;

// Writes the event report of the event just closed to the summary file: separator, title,
// rainfall description, run facts, water volumes with the event balance, then the later
// sections in their fixed order. It only reads the record and never fails.
void run_report(main_var_struct& state);
