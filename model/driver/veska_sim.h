#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "constituent_sources.h"
#include "err_struct.h"
#include "ex_flow_route.h"
#include "flex_array.h"
#include "g_file.h"
#include "groundwater_solver.h"
#include "hmet_reader.h"
#include "lumo_writer.h"
#include "precip_file.h"
#include "replace_io.h"
#include "superlink_network.h"
#include "well_container.h"
#include "xsec_update.h"

class elevseries;
class timeseries;
class GISMTable;
class run_results;
class observed_data;
struct main_var_struct;

// One model run: it owns everything the run needs, and the start-up stages, time-loop members
// and finishing stages of the model are its operations. Each single, batch, calibration or
// Monte Carlo run builds its own object, runs it once and destroys it.
class veska_sim {
 public:
  static constexpr int kStepTimerCount = 50;
  static constexpr int kLoopTimerCount = 23;  // timers the time loop takes, 0 to 22
  static constexpr int kTimeFileNameSize = 2056;

  veska_sim();
  virtual ~veska_sim();
  veska_sim(const veska_sim&) = delete;
  veska_sim& operator=(const veska_sim&) = delete;

  // The whole run: start-up, time loop and finish under the run handler; returns the run's
  // error code.
  int64_t main_veska(const char* project_file, run_results* sink, const char* mode);

  // Start-up and finish for a caller that drives the time loop itself: true on success, the
  // boolean false thrown on failure.
  bool init_veska(const char* project_file, run_results* sink, const char* mode);
  bool finalize_veska();

  void main_veska_run_standard();
  void main_veska_finalize();

  // --- start-up ---
  virtual void main_veska_init(const char* project_file, run_results* sink, const char* mode);
  void main_startup();
  void main_readprj(const char* project_file);
  void main_consistency_checks();
  void main_sumfile_start(main_var_struct& run_state, const char* project_file);
  void main_prjvarinit();
  void main_alloc_and_read();
  void main_mapwrite_startfiles();
  void main_write_openlinknodedatasets();
  void main_write_open_constituentdatasets();
  void main_calib_init();
  // One calibration run with the trial values (elements 1..count) handed to the replacement
  // layer, scored against `observed`; returns the cost.
  double main_calib(const char* parameter_list_file, const char* project_file, const double* values,
                    observed_data* observed, int64_t count, const char* mode, int64_t run);
  void main_init_Graphics();
  void init_ov_constituent_mb();

  // Readers of main_alloc_and_read, in their order.
  void read_watershed_mask();
  void Read_Elevation_Map();
  void Determine_HMET_Elevation_Bands_Information();
  void Alloc_memory();
  void Read_Dikes();
  void Read_Wetlands();
  void Read_OV_Boundary();
  void Read_Infiltration();
  void Read_GW2();
  void Read_Sacramento();
  void Read_Conceptual_GW();
  void Setup_Sacramento_Links();
  void Setup_conceptual_gw_Links();
  void Read_Old_Streams();
  void Read_Interception();
  void Read_Overland_Lakes();
  void Read_Retention_Depth();
  void Read_Overland_Roughness();
  void Copy_Overland_Roughness_Values();
  void Read_Ovr_Flow_Block();
  void ReadOVHotstart();
  void ReadSMHotstart();
  void ntraq_ReadAqEnv_ov();
  void ntr_ReadOVNtrInit();
  void ntr_ReadGWNtrInit();
  void ntr_ReadDLVSoils();
  // Nutrient readers of the channel start-up.
  void ntraq_ReadAqEnv_st();
  void ntr_ReadSTNtrInit();
  void Read_Superlink();
  void Read_Drain_Pipe_Network();
  // Readers that Read_Infiltration and the permafrost set-up call.
  void Read_Area_Reduction();
  void Read_ET();
  void Read_Snow_Canopy();
  void Read_GW1();
  void Read_Richards();
  void read_richards_theta_locations();  // the Richards form of Read_Theta_Locations
  void Read_Permafrost_Mask();
  void Read_Permafrost_Soil();
  // Reads the overland pump file of OV_PUMP; no stage calls it.
  int64_t ReadOVPumps();
  // Append the open-failure or premature-end text of a file to err.message and throw 400.
  [[noreturn]] void throw_file_open_error(const char* kind, const char* name);
  [[noreturn]] void throw_file_premature_EOF_error(const char* kind, const char* name);

  // Start-up readers and computations of the other subsystems.
  void malloc_basic_constituents(int64_t n, int64_t cells, int64_t nutrient_call);
  void Read_Overland_Contaminants();
  void Read_Sediments();
  void main_opensedfiles();
  void Setup_Channel_Sediment();
  void Setup_Channel_Contaminants();
  void Read_Theta_Locations();
  void Read_BMPs();
  void Read_New_Streams();
  void Read_Channel_Hotstart();
  // Rows of the channel constituent tables: kinds 0, 1 and 2 adopt the stream nutrient items'
  // concentration, mass and dispersion arrays; then extra_rows zeroed rows of `width` columns.
  void add_chan_arrays(int64_t kind, flex_array_2d<double>& array, int64_t count,
                       int64_t extra_rows, int64_t width);
  void Setup_GST_Info();
  void Setup_Superlink_Info();
  void Read_Superlink_Junc_Locations();
  void Read_Superlink_Node_Locations();
  void Setup_Drain_Info();
  void Setup_GIPL();
  void Read_NWSRFS_Model();
  void Setup_NWSRFS_Ret();
  void Read_OrogVar_HMET();
  void Setup_Snow_Variables();
  void main_BuildCheckConnectivity();
  void Read_celldepdis_Locations();
  // The other output-location lists, which the channel start-up reads after the network.
  void Read_Hydrograph_Locations();
  void Read_gwflux_Locations();
  void Read_Sedograph_Locations();
  void main_calc_slopes();
  void main_calc_slopes_2_Sides();
  void main_setup_hmet_elevation_adjustments();
  void main_precip_hmet_init();
  void main_infil_init();
  void main_set_start_time_info();
  void main_yrm_init();
  void compute_OV_VOLSTART();
  void main_timeseries_init();
  void main_channel_init();
  void main_update_stream_head_bound();
  void main_time_step_setup();
  // The next event block of the precipitation file, through the run's replacement layer.
  int64_t read_precip_data(gFILE& file, const precip_event_block& block, radar_container& radar);
  void Init_XY_Output();
  void Do_XY_Output();

  // --- time-loop members ---
  void mainloop_Do_Time_Step();
  void mainloop_do_win_graphics();
  void mainloop_read_rainfall();
  void mainloop_event_init();
  void mainloop_distribute_rainfall();
  void mainloop_rain_to_overland();
  void mainloop_ov_contam_pointsource();
  void mainloop_infiltrate();
  void mainloop_Read_HMET();
  void mainloop_ET();
  void mainloop_GIPL();
  void mainloop_snowmelt();
  void mainloop_snow_melt_to_ov();
  // Radar rainfall on the run's radar container.
  void SetupVESKADataForRadar();
  int64_t ReadRadarHeader(const char* file);
  void SetupRadarMapping(const char* file);
  int64_t ReadRadarPrecip(const char* file);
  void PutRadarPrecipToGrid();
  void mainloop_soil_moisture();
  void mainloop_sac_sma();
  void mainloop_conceptual_groundwater();
  void mainloop_soil_contaminant();
  void mainloop_ov_boundary();
  void mainloop_ov_BMP();
  void mainloop_overland_routing();
  void mainloop_drains();
  void mainloop_superlink_routing();
  void mainloop_ov_sediment_contam();
  void mainloop_ov_source_term();
  void mainloop_overland_transport();
  void update_GAR_soil_moisture_in_layers();
  void mainloop_groundwater();
  void mainloop_overland_lakes();
  void mainloop_channel_routing();
  void mainloop_channel_point_inputs();
  void mainloop_trap_hyd_peak();
  void mainloop_chan_sediment_contam();
  void mainloop_chan_source_term();
  void mainloop_chan_transport();
  void mainloop_screen_output();
  void mainloop_check_end_of_event();
  void mainloop_event_over();
  void mainloop_EoEv_Mass_Balance();
  void mainloop_hydrograph_output();
  void mainloop_do_xwin_graphics();
  void mainloop_write_maps();

  // --- output files, analyzers and finish ---
  void main_openfiles();
  void add_analyzers(const char* analyzer_file);
  virtual void do_analyzers(int64_t phase);
  virtual void main_finish_output();
  void main_close_all_files();
  void main_endmpi();
  void main_endgraphics();

  // One time-loop member in the loop's fixed order; `timed` members are followed by the next
  // step timer.
  struct loop_step {
    void (veska_sim::*member)();
    bool timed;
  };
  static constexpr std::size_t kLoopMemberCount = 40;
  static const std::array<loop_step, kLoopMemberCount> kLoopSteps;

  // Members in their order of construction.
  int32_t days_in_month[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  double clock_start = 0.0;
  double clock_end = 0.0;
  double clock_init_done = 0.0;
  double elapsed_seconds = 0.0;
  gFILE time_file;  // bound to `replace` in the constructor
  int64_t calib_quiet = 0;
  bool sink_owned = true;
  double timer_mark = 0.0;
  int64_t pass_count = 0;
  char time_file_name[kTimeFileNameSize] = {};
  err_struct err;
  well_container wells;
  gw_work gw_solver_work;  // groundwater solver storage of the run, sized by its grid
  replace_io replace;
  ConstituentSourceReader constituent_sources;
  lumo_write_data lumo_writer;
  superlinks superlink;
  chan_route_work chan_work;     // channel routing scratch, sized on the first channel step
  xsec_update_state xsec_state;  // eroded breakpoint sections, kept for the run
  hmet_io hmet;
  // Heap members, built in this order after the members above; a failed constructor releases
  // those already built in reverse order.
  std::unique_ptr<main_var_struct> state;
  std::unique_ptr<timeseries> time_series;
  std::unique_ptr<elevseries> elev_series;
  std::unique_ptr<GISMTable> mtable;
  std::unique_ptr<double[]> step_timers;

 protected:
  // Every time-loop member is entered through here, so that a test can make one of them act.
  virtual void run_loop_member(std::size_t index);
  // Every start-up stage and reader is entered through here, so that a test can follow the
  // order or make one of them fail.
  virtual void run_startup_stage(const char* name, const std::function<void()>& stage);

 private:
  // The after-step check: issues a pending positive code, then throws -1 on a stop request.
  void check_error();
  // The check between the readers of main_alloc_and_read: -1 at once on a stop request.
  void check_stop();
  // Runs the named stage or reader through run_startup_stage.
  template <class Stage>
  void stage(const char* name, Stage&& body);
  // Runs one stage; a thrown integer, error record or boolean is issued and recorded in `err`.
  // True when the stage threw.
  template <class Stage>
  bool run_handled(Stage&& stage);
  void handle_thrown_code(int64_t code);
  void handle_thrown_record(err_struct& thrown);
  void mark_failed_run();
  void release_borrowed_sink();
};

// Builds one simulation object, runs it and returns the run's error code.
int64_t main_veska(const char* project_file, run_results* sink, const char* mode);

// The process exit status of a run's error code: its low eight bits, and 1 when those are 0 but
// the code is not, so a failed run never exits 0.
int exit_status_of(int64_t code);
