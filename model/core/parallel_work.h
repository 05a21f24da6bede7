#pragma once

// When a loop is worth a thread team. Opening a team costs a few microseconds on an idle
// machine and, on a busy one, a wait for the slowest thread of it at every region, so a loop
// runs on the team only when its work is large enough to pay for that. Every parallel loop
// of the model asks this one rule, with its count of cells, links or nodes.

// Items (cells, links, nodes) below which a loop stays on the calling thread. With sleeping
// waiters on a machine whose other jobs hold every core, a 15-thread team's two passes of
// routing arithmetic took 440 us at 8192 cells against 280 us on one thread, and first gained
// (1.1x) at 16384 cells; on an idle machine the team pays from fewer cells, but a run must not
// become slower where the machine is shared.
inline constexpr long kParallelWork = 16384;

// Whether a loop over `items` items runs on the team: `#pragma omp ... if (team_pays(n))`.
inline constexpr bool team_pays(long items) { return items >= kParallelWork; }
