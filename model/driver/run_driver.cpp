/*
 * Carries one simulation from start-up through the time loop to the finish. main_veska runs the
 * three stages inside run_handled, which turns thrown codes, records and memory failures into
 * values in err, and err.code becomes the result. Each pass of the loop walks kLoopSteps in order,
 * with check_error after each step to issue reported errors and stop the run. init_veska and
 * finalize_veska offer the outer stages separately and signal failure by throwing false.
 */
#include <cstdio>
#include <new>

#include "allocators.h"
#include "c_format.h"
#include "mapping_table.h"
#include "model_state.h"
#include "run_mode.h"
#include "timers.h"
#include "veska_sim.h"

// The rows run in this order on each pass, so moving one changes which results of the same pass a
// step sees. The flag gives a step its own timer, numbered by position among the timed rows: the
// 22 timed rows use 0 to 21 and the analyzers use 22. Adding, removing or moving a timed row
// shifts the numbers after it.
const std::array<veska_sim::loop_step, veska_sim::kLoopMemberCount> veska_sim::kLoopSteps = {{
    {&veska_sim::mainloop_Do_Time_Step, false},
    {&veska_sim::mainloop_do_win_graphics, true},
    {&veska_sim::mainloop_read_rainfall, false},
    {&veska_sim::mainloop_event_init, false},
    {&veska_sim::mainloop_distribute_rainfall, false},
    {&veska_sim::mainloop_rain_to_overland, true},
    {&veska_sim::mainloop_ov_contam_pointsource, true},
    {&veska_sim::mainloop_infiltrate, true},
    {&veska_sim::mainloop_Read_HMET, false},
    {&veska_sim::mainloop_ET, false},
    {&veska_sim::mainloop_GIPL, false},
    {&veska_sim::mainloop_snowmelt, false},
    {&veska_sim::mainloop_snow_melt_to_ov, true},
    {&veska_sim::mainloop_soil_moisture, false},
    {&veska_sim::mainloop_sac_sma, true},
    {&veska_sim::mainloop_conceptual_groundwater, false},
    {&veska_sim::mainloop_soil_contaminant, true},
    {&veska_sim::mainloop_ov_boundary, false},
    {&veska_sim::mainloop_ov_BMP, false},
    {&veska_sim::mainloop_overland_routing, true},
    {&veska_sim::mainloop_drains, false},
    {&veska_sim::mainloop_superlink_routing, true},
    {&veska_sim::mainloop_ov_sediment_contam, true},
    {&veska_sim::mainloop_ov_source_term, true},
    {&veska_sim::mainloop_overland_transport, true},
    {&veska_sim::mainloop_groundwater, true},
    {&veska_sim::mainloop_overland_lakes, true},
    {&veska_sim::mainloop_channel_routing, true},
    {&veska_sim::mainloop_channel_point_inputs, true},
    {&veska_sim::mainloop_trap_hyd_peak, true},
    {&veska_sim::mainloop_chan_sediment_contam, true},
    {&veska_sim::mainloop_chan_source_term, true},
    {&veska_sim::mainloop_chan_transport, true},
    {&veska_sim::mainloop_screen_output, true},
    {&veska_sim::mainloop_check_end_of_event, false},
    {&veska_sim::mainloop_event_over, false},
    {&veska_sim::mainloop_EoEv_Mass_Balance, true},
    {&veska_sim::mainloop_hydrograph_output, false},
    {&veska_sim::mainloop_do_xwin_graphics, false},
    {&veska_sim::mainloop_write_maps, false},
}};

namespace {

constexpr const char* kPrematureEnd = "VESKA ending prematurely. Please correct errors.";

}  // namespace

// Returns true when the stage threw. Handlers match the exact integer type, so int, long and long
// long each need one: a literal such as 400 is an int, while an int64_t is one of the other two,
// depending on the platform. Exceptions of types not listed pass through to the caller.
template <class Stage>
bool veska_sim::run_handled(Stage&& stage) {
  try {
    stage();
    return false;
  } catch (int code) {
    handle_thrown_code(code);
  } catch (long code) {
    handle_thrown_code(code);
  } catch (long long code) {
    handle_thrown_code(code);
  } catch (err_struct& thrown) {
    handle_thrown_record(thrown);
  } catch (bool) {
    mark_failed_run();
  } catch (const array_size_overflow& too_large) {
    // Counts from input files can be too large even to size an array; the allocator names it.
    err.message << too_large.what();
    handle_thrown_code(400);
  } catch (const std::bad_alloc&) {
    // Sizes taken from input files can ask for more memory than there is; end the run with a
    // message rather than let the process die.
    err.message << "Error: not enough memory to continue the run.\n";
    handle_thrown_code(400);
  }
  return true;
}

void veska_sim::handle_thrown_code(int64_t code) {
  // -1 means the message was issued before the throw.
  if (code != -1) {
    // main_err works on the record, so the code has to be stored before the call.
    err.code = code;
    err.main_err();
  }
  mark_failed_run();
}

// A record thrown without a code still carries the reporter's text: it is issued as free text.
void veska_sim::handle_thrown_record(err_struct& thrown) {
  if (thrown.code == 0) thrown.code = 400;
  thrown.main_err();
  // The thrown record may be a different object from this run's own, whose code is what main_veska
  // returns.
  err.code = thrown.code;
  mark_failed_run();
}

// A run that was abandoned never reports success, whatever its record held.
void veska_sim::mark_failed_run() {
  // A thrown -1 with nothing in the record, for example, ends as code 400 with stop set.
  if (err.code == 0) err.code = 400;
  err.stop = 1;
}

// With a sink that is not owned, the state's two result pointers are dropped so that they do not
// outlast the run. The test of state covers a start-up that failed before it existed.
void veska_sim::release_borrowed_sink() {
  if (!sink_owned && state) {
    state->calib_results = nullptr;
    state->calib_capture = nullptr;
  }
}

void veska_sim::check_error() {
  if (err.code > 0) err.main_err();
  // The message has gone out above, so -1 keeps handle_thrown_code from issuing it a second time.
  // A code without stop does not throw here, but the loop condition also tests err.code.
  if (err.stop != 0) throw -1;
}

int64_t veska_sim::main_veska(const char* project_file, run_results* sink, const char* mode) {
  const bool threw = run_handled([&] {
    main_veska_init(project_file, sink, mode);
    // A warning issued during start-up does not end the run.
    if (err.stop == 0 && err.fatal == 0) err.code = 0;
    main_veska_run_standard();
    main_veska_finalize();
  });
  if (threw) {
    std::fputs(kPrematureEnd, stdout);
    // A failed run skips the finish; its files are closed all the same.
    main_close_all_files();
    main_endmpi();
    main_endgraphics();
  }
  c_printf("VESKA Terminated.\n");
  release_borrowed_sink();
  return err.code;
}

bool veska_sim::init_veska(const char* project_file, run_results* sink, const char* mode) {
  // The result can be ignored, because a handled throw always sets err.stop. The test below also
  // catches a stage that set stop or fatal without throwing.
  run_handled([&] { main_veska_init(project_file, sink, mode); });
  if (err.stop != 0 || err.fatal != 0) throw false;
  err.code = 0;
  return true;
}

bool veska_sim::finalize_veska() {
  run_handled([&] { main_veska_finalize(); });
  // As in init_veska, failure reaches the caller as an exception; the function never returns
  // false.
  if (err.stop != 0 || err.fatal != 0) throw false;
  err.code = 0;
  return true;
}

void veska_sim::run_loop_member(std::size_t index) { (this->*kLoopSteps[index].member)(); }

void veska_sim::main_veska_run_standard() {
  timer_mark = get_time();
  if (state->super_quiet == 0 && state->calibration_quiet != 1) c_printf("Running....");
  c_fprintf(state->summary, "Running.... \n\n");
  state->pass_count = 0;
  state->event_read_count = 0;
  state->hmet_catch_up_done = 0;

  // The test stands at the end, so at least one pass is made, and a pass that clears run_flag
  // still completes its remaining steps unless one of them throws.
  do {
    ++pass_count;
    int64_t timer = 0;
    for (std::size_t k = 0; k < kLoopMemberCount; ++k) {
      run_loop_member(k);
      check_error();
      // The mark is renewed only after timed steps, so a timed step is measured from a mark older
      // than the untimed steps before it. Timer 1, for rain to overland, thus starts before the
      // three rainfall and event steps ahead of it.
      if (kLoopSteps[k].timed) timer_mark = do_timer(step_timers.get(), timer++, timer_mark);
    }
    do_analyzers(1);
    timer_mark = do_timer(step_timers.get(), timer, timer_mark);
    if (pass_count % 100 == 0 && state->quiet == 0 && state->super_quiet == 0) {
      print_timers(step_timers.get(), kLoopTimerCount, "Main Loop");
    }
  } while (state->run_flag != 0 && err.code == 0);
}

void veska_sim::main_veska_finalize() {
  // The loop can end with a code set and no throw; the finishing output is then skipped, but the
  // files are still closed below.
  if (err.code != 0) {
    do_analyzers(32);
  } else {
    main_finish_output();
    if (err.code > 0) err.main_err();
    // Leaves before the closing calls below; in main_veska the branch for a failed run makes them
    // instead.
    if (err.stop != 0) throw -1;
    do_analyzers(16);
  }
  mtable->reset_gsTimeSeriesRead();
  main_close_all_files();
  main_endmpi();
  main_endgraphics();
  release_borrowed_sink();

  clock_end = get_time();
  // The clock counts microseconds: a difference of 2500000 gives 2.5 seconds.
  elapsed_seconds = (clock_end - clock_start) / 1000000.0;
  std::snprintf(time_file_name, sizeof time_file_name, "%s", "out_time.out");
  // Append mode keeps the lines of earlier runs, so successive runs add one line each.
  time_file.open(time_file_name, "a");
  c_fprintf(time_file, "total time (s): %8.2lf\n", elapsed_seconds);

  if (calib_quiet != 1) {
    if (mpidata.GetNPes() < 2) {
      c_printf("Run time: %6.2lf(s) \n", elapsed_seconds);
    } else {
      c_printf("%ld: Run time: %6.2lf(s) \n", mpidata.GetMyId(), elapsed_seconds);
    }
  }
  std::fflush(stdout);
  step_timers.reset();
}

// Each call builds its own veska_sim, so repeated runs in one process, as in a calibration, do not
// share its members.
int64_t main_veska(const char* project_file, run_results* sink, const char* mode) {
  veska_sim sim;
  return sim.main_veska(project_file, sink, mode);
}

int exit_status_of(int64_t code) {
  // Keeps the low eight bits, the part of an exit status that commonly survives: 400 becomes 144.
  // A code of 256 would come out as 0 and look like success, so it is turned into 1.
  const int low = static_cast<int>(code & 0xFF);
  return (low == 0 && code != 0) ? 1 : low;
}
