// The overland lake file: a VESKA_OVERLAND_LAKE_FILE line, then one LAKE line (id, water-
// surface elevation, volume) per overland lake.
#pragma once

#include <cstdint>

#include "overland_records.h"

class gFILE;
class replace_io;

// 0 when the first word of `line` is "lake" in any case, else 1 (also for a line without a
// word). The word and the white space before it are removed from the front of the line.
int64_t caGetLakeCard(char* line);

// Reads the LAKE lines of the file into lakes[id] (1 to `expected`): both elevations take the
// card's level, the volume the card's volume; each card is echoed on standard output with its
// running number. A wrong first word, no LAKE line, an id outside 1 to `expected` or a count
// other than `expected` throws a record of code 400 with its text; records already filled stay.
// `mode` 1 is the overland lake file, the only kind there is.
void read_lake_data(gFILE& file, int64_t mode, int64_t expected, lk* lakes, replace_io* rio);
