// Pareto mode: the weight of one observation group steps through a schedule of factors while
// the estimation runs, and the run may end when a chosen output has held beyond a threshold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kald {

struct DriverState;

struct ParetoState {
  std::vector<double> base_weight;  // control-file weights of the Pareto group's rows, row order
  std::vector<double> group_phi;    // per observation group (g - 1), one spare
  std::int32_t wtfac_index = 0;     // increments reached; 0 for the starting factor
  std::int32_t segment_start = 0;   // iteration at which the current factor came into force
  std::int32_t end_flag = 0;        // 1 schedule complete, 2 threshold held long enough
  std::int32_t threshold_count = 0;
  double factor = 0.0;
};

// The schedule of the weight factor.
struct ParetoSchedule {
  std::int32_t num_iter_start = 0;
  std::int32_t num_iter_gen = 1;
  std::int32_t num_iter_fin = 0;
  std::int32_t num_wtfac_inc = 1;
};

struct ParetoStep {
  std::int32_t index = 0;
  std::int32_t segment_start = 0;
  bool ends = false;  // the run ends after this iteration
};

// The step of iteration `iteration` (from 1), replayed from the first iteration.
ParetoStep pareto_schedule(const ParetoSchedule& schedule, std::int32_t iteration);

// The factor of increment `index`, with index and increments taken in single precision.
double pareto_weight_factor(double start, double fin, std::int32_t index, std::int32_t increments);

// The count of successive iterations in which the threshold test held.
inline std::int32_t next_threshold_count(std::int32_t count, bool holds) {
  return holds ? count + 1 : 0;
}

// Start-up of Pareto mode: the group checks and the mode's state sized. 0, or 1 with the
// message.
std::int32_t set_up_pareto_mode(DriverState& state);

// Before the first model run: base weights kept and the starting factor applied.
void apply_pareto_starting_weights(DriverState& state);

// The record's factor line of the initial report.
std::int32_t write_pareto_initial_factor(const DriverState& state);

// The objective function of every group, the Pareto group at its control-file weights, into
// `state.pareto.group_phi`.
void pareto_group_phis(DriverState& state);

// Top of an iteration, inside its header: the factor of the iteration, its lines, the Pareto
// group reweighted and the starting phi recomputed.
std::int32_t pareto_schedule_step(DriverState& state);

// End of an iteration, after its record set: the threshold test.
void pareto_threshold_test(DriverState& state);

// Termination code 21 or 22 when the iteration ends the run, else 0.
std::int32_t pareto_end_code(const DriverState& state);

// The two lines of termination code 22.
std::string pareto_threshold_text();
std::string pareto_threshold_count_text();

}  // namespace kald
