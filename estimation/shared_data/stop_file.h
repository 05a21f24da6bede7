// The stop and pause file "kald.stp", through which the user stops or pauses an estimation.
#pragma once

namespace kald {

// Reads "kald.stp" (its first integer; no file, an empty file or no integer count as 0):
// 1 or 2 stop (`sstop` takes the value), 3 pauses until the value changes (read again every
// second), 10 stops a slave only, a negative value is left in `sstop` without a message.
// `unit` (0 for none) is closed when a stop is requested.
void stopress_(int unit);

}  // namespace kald
