/*
 * Takes one run from its project file to the point where the time loop can begin. main_veska_init
 * sends its steps by name through stage to the virtual run_startup_stage, and main_alloc_and_read,
 * itself one of those steps, sends its readers through the same hook. The steps share the model
 * state and err: a failing step throws, or leaves its trouble in err for check_error or check_stop
 * to find. Order carries the data: options are read before the grid is sized, and the mask is read
 * before arrays are sized by cell_count.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "allocators.h"
#include "c_format.h"
#include "elevation_series.h"
#include "error_catalogue.h"
#include "mapping_table.h"
#include "method_inputs.h"
#include "model_state.h"
#include "nutrient_states.h"
#include "option_copy.h"
#include "project_reader.h"
#include "run_mode.h"
#include "time_series.h"
#include "timers.h"
#include "veska_sim.h"

namespace {

// The mode arguments of the four control-file calibrations, whose runs are calibration-quiet.
bool is_calibration_switch(const char* mode) {
  // A null mode counts as no calibration, and strcmp must not be handed a null pointer.
  if (mode == nullptr) return false;
  // The whole argument has to match, case included: "-ms" gives true, "-msx" and "-MS" give false.
  for (const char* calibration : {"-slm", "-ms", "-tr", "-mlsl"}) {
    if (std::strcmp(mode, calibration) == 0) return true;
  }
  return false;
}

// The grid tables are sized by the project's ROWS and COLS: a grid too large to hold ends
// start-up with the allocator's message instead of escaping the run handler.
template <class Allocation>
void allocate_grid_table(err_struct& err, const char* name, Allocation&& allocation) {
  // Only bad_alloc is turned into the message and code 400; another exception from the allocation
  // passes through unchanged.
  try {
    allocation();
  } catch (const std::bad_alloc&) {
    err.message << "Error allocating memory for variable " << name << "\n";
    throw 400;
  }
}

// The grid tables have a border row and column on each side, so a count within two of the
// largest integer cannot even be sized; it is refused before any arithmetic on it.
void check_grid_dimension(err_struct& err, const char* card, int64_t count) {
  if (count < 1) {
    err.message << c_format("Error: %s %ld is less than 1: a grid has at least one row and one "
                            "column.\n",
                            card, count);
    throw 400;
  }
  // The largest count let through is 9223372036854775805: with two border rows it becomes
  // 9223372036854775807, which int64_t still holds. Whether the memory exists is left to
  // allocate_grid_table.
  if (count <= std::numeric_limits<int64_t>::max() - 2) return;
  err.message << c_format("Error: %s %ld is more than a grid can hold.\n", card, count);
  throw 400;
}

}  // namespace

// An override has to call body itself, or the stage is skipped.
void veska_sim::run_startup_stage(const char*, const std::function<void()>& body) { body(); }

// The lambdas given to stage capture locals by reference, so run_startup_stage must run the body
// before it returns and not keep it for later.
template <class Stage>
void veska_sim::stage(const char* name, Stage&& body) {
  run_startup_stage(name, std::function<void()>(std::forward<Stage>(body)));
}

// Looks at the stop flag alone. A code pending without a stop stays in err while the readers go
// on, until a later check_error issues it.
void veska_sim::check_stop() {
  if (err.stop == 1) throw -1;
}

// Nothing thrown by a stage or a check is caught here, so the first failure skips the remaining
// stages and reaches the caller. A null sink means that the caller lends no results object.
void veska_sim::main_veska_init(const char* project_file, run_results* sink, const char* mode) {
  clock_start = get_time();
  // Cleared before the first stage because the checks act on whatever these fields hold.
  err.code = 0;
  err.stop = 0;
  err.fatal = 0;

  // Must precede main_readprj, which tests the flag before printing and passes calib_quiet to the
  // project reader.
  state->calibration_quiet = is_calibration_switch(mode) ? 1 : 0;
  calib_quiet = state->calibration_quiet;

  // The sink stays the caller's property. Setting optimize this early also silences the progress
  // line of main_readprj, which prints only while the flag is 0.
  if (sink != nullptr) {
    sink_owned = false;
    state->optimize = 1;
    state->calib_results = sink;
  }

  stage("main_startup", [&] { main_startup(); });
  stage("main_readprj", [&] { main_readprj(project_file); });
  check_error();
  // The project's own optimize setting was copied over the flag.
  if (sink != nullptr) state->optimize = 1;

  stage("main_consistency_checks", [&] { main_consistency_checks(); });
  check_error();
  stage("main_openfiles", [&] { main_openfiles(); });
  check_error();
  stage("main_sumfile_start", [&] { main_sumfile_start(*state, project_file); });
  stage("main_prjvarinit", [&] { main_prjvarinit(); });
  check_error();
  stage("main_alloc_and_read", [&] { main_alloc_and_read(); });
  check_error();

  using member = void (veska_sim::*)();
  // Rows run from top to bottom with check_error after each, so a step can rely on those above it
  // having passed. A new step needs only a row at the right place.
  static constexpr struct {
    const char* name;
    member body;
  } kChecked[] = {
      {"main_mapwrite_startfiles", &veska_sim::main_mapwrite_startfiles},
      {"main_write_open_constituentdatasets", &veska_sim::main_write_open_constituentdatasets},
      {"main_BuildCheckConnectivity", &veska_sim::main_BuildCheckConnectivity},
      {"main_calc_slopes", &veska_sim::main_calc_slopes},
      {"main_calc_slopes_2_Sides", &veska_sim::main_calc_slopes_2_Sides},
      {"main_setup_hmet_elevation_adjustments", &veska_sim::main_setup_hmet_elevation_adjustments},
      {"main_precip_hmet_init", &veska_sim::main_precip_hmet_init},
      {"main_infil_init", &veska_sim::main_infil_init},
      {"main_set_start_time_info", &veska_sim::main_set_start_time_info},
      // The link/node headers show the run's start, known only from here on.
      {"main_write_openlinknodedatasets", &veska_sim::main_write_openlinknodedatasets},
      {"main_timeseries_init", &veska_sim::main_timeseries_init},
      {"main_channel_init", &veska_sim::main_channel_init},
  };
  for (const auto& step : kChecked) {
    stage(step.name, [&] { (this->*step.body)(); });
    check_error();
  }
  // Has no check of its own: a code left pending here is first looked at after main_yrm_init.
  stage("main_calib_init", [&] { main_calib_init(); });
  stage("main_yrm_init", [&] { main_yrm_init(); });
  check_error();
  stage("main_init_Graphics", [&] { main_init_Graphics(); });
  check_error();
  stage("compute_OV_VOLSTART", [&] { compute_OV_VOLSTART(); });
  stage("init_ov_constituent_mb", [&] { init_ov_constituent_mb(); });
  stage("main_time_step_setup", [&] { main_time_step_setup(); });
  check_error();

  // Analyzers are added before phase 8 is announced so that they can take part in it; the phase
  // call is made even when the project names none.
  if (state->options.analyzers != 0) {
    stage("add_analyzers", [&] { add_analyzers(state->options.analyzers_file); });
  }
  do_analyzers(8);

  clock_init_done = get_time();
  // The clock difference is divided by a million, so 2500000 becomes 2.5 seconds.
  elapsed_seconds = (clock_init_done - clock_start) / 1000000.0;
  if (replace.DoingReplace()) replace.ReportTotalReplaced(state->summary, calib_quiet);
  if (state->super_quiet == 0 && state->calibration_quiet != 1) {
    c_printf("total time to init(s): %8.1lf\n", elapsed_seconds);
  }
}

void veska_sim::main_readprj(const char* project_file) {
  // Process 0 alone prints this. optimize still holds the value set before the project was read,
  // not the project's own setting.
  if (state->optimize == 0 && mpidata.GetMyId() == 0 && state->super_quiet != 1 &&
      state->calibration_quiet != 1) {
    c_printf("reading run parameters from project file: %s\n", project_file);
  }
  caReadTAVRINProject(project_file, state->options, state->job, state->precip, calib_quiet, replace,
                      *time_series, *elev_series);

  const lumo_options& lumo = state->options.lumo;
  if (lumo.lumo_input != 0) {
    // map_type comes from the project just parsed, so the writer cannot be chosen before the read.
    if (state->job.map_type == 4) {
      lumo_writer.lumoInitializeWrite_x(lumo.lumo_input_file);
    } else {
      lumo_writer.lumoInitializeWrite(lumo.lumo_input_file, &err);
    }
  }
  // TROF map input is not part of this build: its flag stays clear.
  copy_project_options(*state, err, *mtable, trof_input{}, mpidata.GetMyId());
}

void veska_sim::main_sumfile_start(main_var_struct& run_state, const char* project_file) {
  write_summary_start(run_state, project_file);
}

// Checks the dimensions and method inputs, allocates the two grids, reads the mask, then lets the
// readers fill the state. Later readers work on what earlier ones left there, so moving a row or
// call can change its input.
void veska_sim::main_alloc_and_read() {
  main_var_struct& s = *state;
  // Both counts are checked before the + 1 in the allocations below, which would overflow for the
  // largest integer.
  check_grid_dimension(err, "ROWS", s.job.rows);
  check_grid_dimension(err, "COLS", s.job.cols);
  check_method_inputs(s, err);
  allocate_grid_table(err, "mask",
                      [&] { l2_alloc(s.job.rows + 1, s.job.cols + 1, &s.mask, "mask"); });
  allocate_grid_table(err, "data",
                      [&] { l2_alloc(s.job.rows + 1, s.job.cols + 1, &s.data, "data"); });
  stage("read_watershed_mask", [&] { read_watershed_mask(); });
  // cell_count is used from here on, after the mask stage; sizing these arrays any earlier would
  // use a count not yet settled.
  d_alloc(&s.elev, s.cell_count, "elev");
  d_alloc(&s.tmpv, s.cell_count, "tmpv");

  using member = void (veska_sim::*)();
  struct reader {
    const char* name;
    member body;
    bool checked;
  };
  // The last column says whether check_stop follows the reader. A stop raised by Read_Old_Streams,
  // the one false row, is noticed after Read_NWSRFS_Model.
  static constexpr reader kGridReaders[] = {
      {"Read_Elevation_Map", &veska_sim::Read_Elevation_Map, true},
      {"Determine_HMET_Elevation_Bands_Information",
       &veska_sim::Determine_HMET_Elevation_Bands_Information, true},
      {"Alloc_memory", &veska_sim::Alloc_memory, true},
      {"Read_Dikes", &veska_sim::Read_Dikes, true},
      {"Read_Wetlands", &veska_sim::Read_Wetlands, true},
      {"Read_OV_Boundary", &veska_sim::Read_OV_Boundary, true},
      {"Setup_GIPL", &veska_sim::Setup_GIPL, true},
      {"Read_Infiltration", &veska_sim::Read_Infiltration, true},
      {"Read_GW2", &veska_sim::Read_GW2, true},
      {"Read_Sacramento", &veska_sim::Read_Sacramento, true},
      {"Read_Conceptual_GW", &veska_sim::Read_Conceptual_GW, true},
      {"Read_Old_Streams", &veska_sim::Read_Old_Streams, false},
      {"Read_NWSRFS_Model", &veska_sim::Read_NWSRFS_Model, true},
      {"Setup_NWSRFS_Ret", &veska_sim::Setup_NWSRFS_Ret, true},
      {"Read_OrogVar_HMET", &veska_sim::Read_OrogVar_HMET, true},
      {"Setup_Snow_Variables", &veska_sim::Setup_Snow_Variables, true},
      {"Read_Interception", &veska_sim::Read_Interception, true},
      {"Read_Overland_Lakes", &veska_sim::Read_Overland_Lakes, true},
      {"Read_Retention_Depth", &veska_sim::Read_Retention_Depth, true},
      {"Read_Overland_Roughness", &veska_sim::Read_Overland_Roughness, true},
      {"Copy_Overland_Roughness_Values", &veska_sim::Copy_Overland_Roughness_Values, true},
      {"Read_Ovr_Flow_Block", &veska_sim::Read_Ovr_Flow_Block, true},
      {"Read_Sediments", &veska_sim::Read_Sediments, true},
      {"Read_Overland_Contaminants", &veska_sim::Read_Overland_Contaminants, true},
      {"Read_Theta_Locations", &veska_sim::Read_Theta_Locations, true},
      {"Read_BMPs", &veska_sim::Read_BMPs, true},
  };
  const auto run_reader = [&](const reader& r) {
    stage(r.name, [&] { (this->*r.body)(); });
    if (r.checked) check_stop();
  };
  for (const reader& r : kGridReaders) run_reader(r);

  // The channel reader takes the channel-sediment switch from the model state itself, so it
  // needs no flag of its own set here.
  if (s.inf_richards != 0 || s.gw_simulation != 0 || s.chan_explicit != 0) {
    // The larger of the Richards node count (set by the soil-table reader above) and N sizes
    // the array.
    d_free(&s.PHEADOLD);
    // With 500 cells and 800 Richards nodes the array is sized for 800. The old array is released
    // first, so replacing the pointer does not leak it.
    d_alloc(&s.PHEADOLD, std::max<int64_t>(s.cell_count, s.richards_max_nodes), "PHEADOLD");
  }

  run_reader({"ReadOVHotstart", &veska_sim::ReadOVHotstart, true});
  run_reader({"ReadSMHotstart", &veska_sim::ReadSMHotstart, true});

  if (s.nutrients != 0) {
    stage("ntraq_ReadAqEnv_ov", [&] { ntraq_ReadAqEnv_ov(); });
    // The reader leaves its failure pending: issue it before abandoning start-up. A pending
    // warning of an earlier step is not its failure.
    if (error_pending(err)) {
      // The throw is explicit because a pending code need not come with err.stop set, and
      // check_stop would then let start-up continue.
      err.main_err();
      throw -1;
    }
    // Sizes the nutrient storage, so it has to come before the two initial-condition readers.
    stage("malloc_basic_constituents", [&] { malloc_basic_constituents(9, s.cell_count, 1); });
    run_reader({"ntr_ReadOVNtrInit", &veska_sim::ntr_ReadOVNtrInit, true});
    run_reader({"ntr_ReadGWNtrInit", &veska_sim::ntr_ReadGWNtrInit, false});
    // A nutrient run turns these switches on whatever they held before.
    s.ov_con_trans = 1;
    s.constituent_transport_on = 1;
  }

  run_reader({"Read_New_Streams", &veska_sim::Read_New_Streams, true});
  run_reader({"Read_Superlink", &veska_sim::Read_Superlink, true});
  run_reader({"Read_Drain_Pipe_Network", &veska_sim::Read_Drain_Pipe_Network, true});
  // No check_stop follows the set-up calls from here on; a stop they leave is caught by
  // check_error once main_alloc_and_read returns.
  if (s.storm_sewer != 0) stage("Setup_Superlink_Info", [&] { Setup_Superlink_Info(); });
  if (s.storm_drain != 0) stage("Setup_Drain_Info", [&] { Setup_Drain_Info(); });

  if (s.nutrients != 0 && s.soil_con_trans != 0) {
    stage("ntr_ReadDLVSoils", [&] { ntr_ReadDLVSoils(); });
    stage("Init_Soil_Interaction", [&] { nutrient_init_soil_interaction(s); });
  }

  if (s.lumo_options_ref != nullptr && s.lumo_options_ref->lumo_fluxes != 0) {
    // Stored in the state before lumoFluxInit runs, so the object stays reachable if that call
    // throws. The call comes last because it takes links and nx as the network readers left them.
    s.lumo_flux_data = new lumo_data_struct(&replace);
    stage("lumoFluxInit", [&] {
      lumo_writer.lumoFluxInit(s.lumo_flux_data, *s.lumo_options_ref, s.mask, s.job.rows,
                               s.job.cols, s.cell_count, s.time_step, calib_quiet, &replace,
                               s.links, s.nx, &err);
    });
  }
}
