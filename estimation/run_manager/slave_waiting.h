// How many slaves a batch of parallel upgrade tests is planned for: before the first run of the
// estimation the master first waits for the slaves to come on line.
#pragma once

#include <cstdint>

namespace kald {

// The number of slaves fast enough for parallel upgrade tests. Before any run has been
// dispatched it waits, in 10-second steps, until no slave has registered for a minute.
void fastslaves_(std::int32_t& count, std::int32_t unused);

// The driver's call: the fifth argument receives the count, the seventh goes on unchanged.
void hmruns_(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t& count,
             std::int32_t, std::int32_t seventh, std::int32_t);

}  // namespace kald
