// The map output step: which passes write maps, the names of the per-step files, the dataset
// steps, the incremental recharge map and the snow maps.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "final_maps.h"
#include "loop_steps.h"
#include "map_datasets.h"
#include "model_state.h"
#include "model_state_test.h"
#include "overland_sediment.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// One row of two cells, both active, cells of 10 m at W 0, S 0.
class MapOutputStepTest : public ModelStateTest {
 protected:
  // The tests use relative file names, which resolve inside this folder.
  working_folder here_;
  err_struct err_;

  // Works on whatever state s_ holds, so a test that replaces s_ calls it again to get the same
  // two cells.
  void SetUp() override {
    main_var_struct& s = *s_;
    s.cell_count = 2;
    s.grid_rows = 1;
    s.grid_cols = 2;
    s.grid_size = 10.0;
    s.map_north = 10.0;
    s.map_east = 20.0;
    l2_alloc(2, 3, &s.mask, "mask");
    s.mask[1][1] = 1;
    s.mask[1][2] = 2;
    d_alloc(&s.h, 2, "h");
    d_alloc(&s.h_dep, 2, "h_dep");
    // Different depths in the two cells make a swapped order visible in the files.
    s.h[1] = 0.5;
    s.h[2] = 0.25;
  }
  // Step and minutes get the same number, so a dataset record written by pass(1) carries time
  // 1.000000. The output names each per-step file opened. A throw would leave the capture open, so
  // the failure test calls the step directly.
  std::string pass(int64_t step) {
    s_->step_count = step;
    s_->elapsed_minutes = static_cast<double>(step);
    testing::internal::CaptureStdout();
    mainloop_write_maps(*s_, err_);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(MapOutputStepTest, MapsComeAtTheFirstPassAfterEachInterval) {
  s_->maps_per_step = 1;
  s_->depth = 1;
  std::snprintf(s_->options.depth_file, sizeof s_->options.depth_file, "%s", "./");
  struct interval_case {
    int64_t interval;
    int64_t step;
    bool writes;
  };
  // An interval of 0 steps counts as 1: every pass writes, the first included.
  const interval_case cases[] = {{0, 0, true},  {0, 1, true}, {1, 0, true},
                                 {3, 0, false}, {3, 1, true}, {3, 2, false},
                                 {3, 4, true},  {3, 7, true}, {3, 6, false}};
  // Counts on over the whole table, because the state and its file number are not reset between
  // cases. Six cases write, so the last file is number 0006.
  int64_t files = 0;
  for (const interval_case& c : cases) {
    s_->map_interval_steps = c.interval;
    const std::string out = pass(c.step);
    if (c.writes) ++files;
    EXPECT_EQ(out.empty(), !c.writes) << c.interval << " " << c.step;
    EXPECT_EQ(s_->map_file_number, files);
  }
  // The header gives cell centres, half a cell of 10 m in from the corner at 0, 0: hence 5.00.
  EXPECT_EQ(program_runner::read_file("./depth.0006.asc"),
            "ncols \t2\nnrows \t1\nxllcenter      5.00\nyllcenter      5.00\n"
            "cellsize     10.00\nNODATA_value -9999.9999\n0.5000 0.2500 \n");
}

TEST_F(MapOutputStepTest, FileNamesInsertTheSlashAndKeepTheirBaseNames) {
  main_var_struct& s = *s_;
  s.maps_per_step = 1;
  s.map_interval_steps = 1;
  std::filesystem::create_directory("out");
  s.cum_discharge_map = 1;
  s.surf_moist = 1;
  d_alloc(&s.qmap_cum, 2, "qmap_cum");
  // One folder name ends in a slash and the other does not; the slash is added only where it is
  // missing. The base name of the discharge map begins with a space, which is part of the file
  // name.
  std::snprintf(s.options.cum_discharge_map_file, kOptionNameSize, "%s", "out/");
  std::snprintf(s.options.surf_moist_file, kOptionNameSize, "%s", "out");
  // The number counts map passes, not files, so both maps of the third pass carry 0003.
  pass(0);
  pass(1);
  EXPECT_EQ(pass(2),
            "opening file out/ cumulative discharge.0003.asc\n"
            "opening file out/smoist.0003.asc\n");
}

TEST_F(MapOutputStepTest, DatasetStepsCarryTheIncrementalRechargeSinceTheLastMap) {
  main_var_struct& s = *s_;
  s.map_dataset = 1;
  s.map_interval_steps = 1;
  s.gw_recharge_inc = 1;
  d_alloc(&s.gwrechage, 2, "gwrechage");
  d_alloc(&s.gwrechargecalc, 2, "gwrechargecalc");
  // The first increment is taken from this value and not from zero: 3.0 - 1.0 = 2.0 in cell 1, and
  // 0.5 - 0 = 0.5 in cell 2.
  s.gwrechargecalc[1] = 1.0;  // the start-up value
  ASSERT_TRUE(s.gw_recharge_inc_map_fp.open("inc.vul", "w"));
  s.gwrechage[1] = 3.0;
  s.gwrechage[2] = 0.5;
  pass(0);
  // The second record holds the change since the first map: 3.5 - 3.0 = 0.5, and 0 where nothing
  // was added.
  s.gwrechage[1] = 3.5;
  s.gwrechage[2] = 0.5;
  pass(1);
  // Closed before reading, so that buffered text reaches the disk.
  s.gw_recharge_inc_map_fp.close();
  EXPECT_EQ(program_runner::read_file("inc.vul"),
            "TS 1 0.000000\n1\n1\n2.000000\n0.500000\n"
            "TS 1 1.000000\n1\n1\n0.500000\n0.000000\n");
  // After each map the current recharge becomes the mark for the next difference.
  EXPECT_EQ(s.gwrechargecalc[1], 3.5);
  EXPECT_EQ(s.gwrechargecalc[2], 0.5);
}

TEST_F(MapOutputStepTest, OtherMapTypesWriteNoGridMaps) {
  main_var_struct& s = *s_;
  s.map_interval_steps = 1;
  s.depth = 1;
  // Opened although neither map type is selected, so an empty file shows that the step held back
  // and not that it had nowhere to write.
  ASSERT_TRUE(s.depth_map_fp.open("depth.vul", "w"));
  EXPECT_EQ(pass(0), "");
  s.depth_map_fp.close();
  EXPECT_EQ(program_runner::read_file("depth.vul"), "");
  // The depth map still follows the overland depth.
  EXPECT_EQ(s.h_dep[1], 0.5);
}

// The snow water equivalent and snow depth files come right after the depth file, in any run.
TEST_F(MapOutputStepTest, SnowFilesFollowTheDepthFileWithTheirOwnValues) {
  main_var_struct& s = *s_;
  s.maps_per_step = 1;
  s.map_interval_steps = 1;
  s.depth = 1;
  s.options.snow_swe_file_flag = 1;
  s.options.snow_sd_file_flag = 1;
  std::filesystem::create_directory("snow");
  std::snprintf(s.options.depth_file, kOptionNameSize, "%s", "snow/");
  std::snprintf(s.options.snow_swe_file, kOptionNameSize, "%s", "snow/");
  std::snprintf(s.options.snow_sd_file, kOptionNameSize, "%s", "snow");
  const std::string header =
      "ncols \t2\nnrows \t1\nxllcenter      5.00\nyllcenter      5.00\n"
      "cellsize     10.00\nNODATA_value -9999.9999\n";

  // An event run has no snowpack arrays: its snow maps hold no snow.
  EXPECT_EQ(pass(0),
            "opening file snow/depth.0001.asc\nopening file snow/swe.0001.asc\n"
            "opening file snow/sd.0001.asc\n");
  EXPECT_EQ(program_runner::read_file("snow/swe.0001.asc"), header + "0.0000 0.0000 \n");

  // From here on the snow arrays are read, so they have to be allocated before the next pass.
  s.long_term = 1;
  d_alloc(&s.snowdepth, 2, "snowdepth");
  d_alloc(&s.snowdepth_m, 2, "snowdepth_m");
  // snowdepth feeds the swe file and snowdepth_m the sd file; 0.125 and 0.5 would show if the two
  // were exchanged.
  s.snowdepth[1] = 0.125;
  s.snowdepth[2] = 0.0;
  s.snowdepth_m[1] = 0.5;
  s.snowdepth_m[2] = 0.0;
  pass(1);
  EXPECT_EQ(program_runner::read_file("snow/swe.0002.asc"), header + "0.1250 0.0000 \n");
  EXPECT_EQ(program_runner::read_file("snow/sd.0002.asc"), header + "0.5000 0.0000 \n");
}

TEST_F(MapOutputStepTest, UnopenableSnowFileEndsTheRunWithItsKindText) {
  struct failure_case {
    bool swe;
    const char* message;
  };
  // The two messages differ in kind: the swe file is reported as a depth map, the sd file as a
  // snow depth file.
  const failure_case cases[] = {
      {true, "Error: Can't open output depth map file [absent/swe.0001.asc]\n"},
      {false, "Error: Can't open output snow depth file [absent/sd.0001.asc]\n"}};
  for (const failure_case& c : cases) {
    // A fresh state starts the file number at 0001 again, and the fresh err keeps the first
    // message out of the second comparison.
    s_ = std::make_unique<main_var_struct>(&rio_);
    err_struct err;
    SetUp();
    main_var_struct& s = *s_;
    s.maps_per_step = 1;
    s.map_interval_steps = 1;
    (c.swe ? s.options.snow_swe_file_flag : s.options.snow_sd_file_flag) = 1;
    // No folder of this name is made, so opening a file in it fails.
    std::snprintf(c.swe ? s.options.snow_swe_file : s.options.snow_sd_file, kOptionNameSize,
                  "%s", "absent");
    // Stays 0 when nothing is thrown, which then fails the check for 400.
    int code = 0;
    testing::internal::CaptureStdout();
    try {
      mainloop_write_maps(s, err);
    } catch (int thrown) {
      code = thrown;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 400) << c.message;
    EXPECT_EQ(err.message.str(), c.message);
  }
}

// The datasets: headers at map start, steps only in a long-term run, one end record each
// whatever the routing.
TEST_F(MapOutputStepTest, SnowDatasetsGetStepsOnlyInLongTermRuns) {
  struct run_case {
    bool long_term;
    const char* swe_steps;
    const char* sd_steps;
  };
  const run_case cases[] = {
      {true, "TS 1 0.000000\n1\n1\n0.125000\n0.000000\n",
       "TS 1 0.000000\n1\n1\n0.500000\n0.000000\n"},
      {false, "", ""}};
  for (const run_case& c : cases) {
    s_ = std::make_unique<main_var_struct>(&rio_);
    SetUp();
    main_var_struct& s = *s_;
    s.map_dataset = 1;
    s.map_interval_steps = 1;
    // With this routing on, end_map_datasets and end_snow_datasets are both called below, yet each
    // snow file may hold just one ENDDS.
    s.chan_drain_routing = 1;
    s.long_term = c.long_term ? 1 : 0;
    s.options.snow_swe_file_flag = 1;
    s.options.snow_sd_file_flag = 1;
    std::snprintf(s.options.snow_swe_file, kOptionNameSize, "%s", "swe.vul");
    std::snprintf(s.options.snow_sd_file, kOptionNameSize, "%s", "sd.vul");
    // An event run leaves the arrays unallocated; its files then go from the header straight to
    // the end record.
    if (c.long_term) {
      d_alloc(&s.snowdepth, 2, "snowdepth");
      d_alloc(&s.snowdepth_m, 2, "snowdepth_m");
      s.snowdepth[1] = 0.125;
      s.snowdepth_m[1] = 0.5;
    }
    main_mapwrite_startfiles(s, err_);
    // Dataset steps go into files opened at map start, so no "opening file" line is printed.
    EXPECT_EQ(pass(0), "");
    end_map_datasets(s);
    end_snow_datasets(s);
    s.swe_map_fp.close();
    s.sd_map_fp.close();
    EXPECT_EQ(program_runner::read_file("swe.vul"),
              std::string("DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1024\nND 2\nNC 2\n"
                          "NAME snow_water_equivalent\n") +
                  c.swe_steps + "ENDDS\n");
    EXPECT_EQ(program_runner::read_file("sd.vul"),
              std::string("DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1025\nND 2\nNC 2\n"
                          "NAME snow_depth\n") +
                  c.sd_steps + "ENDDS\n");
  }
}

TEST_F(MapOutputStepTest, BinarySnowDatasetsEndWith210AndPerStepMapsOpenNone) {
  main_var_struct& s = *s_;
  s.map_dataset = 1;
  s.map_dataset_binary = 1;
  s.options.snow_swe_file_flag = 1;
  s.options.snow_sd_file_flag = 1;
  std::snprintf(s.options.snow_swe_file, kOptionNameSize, "%s", "swe.bin");
  std::snprintf(s.options.snow_sd_file, kOptionNameSize, "%s", "sd.bin");
  main_mapwrite_startfiles(s, err_);
  end_snow_datasets(s);
  s.swe_map_fp.close();
  s.sd_map_fp.close();
  for (const char* name : {"swe.bin", "sd.bin"}) {
    const std::string b = program_runner::read_file(name);
    // No pass runs here, so the file is a header of 160 bytes followed by the end record of 8.
    ASSERT_EQ(b.size(), 168u) << name;
    // 210 is 0xd2, stored as an 8-byte integer with its lowest byte first. The length has to be
    // given because the text contains zero bytes.
    EXPECT_EQ(b.substr(160), std::string("\xd2\0\0\0\0\0\0\0", 8)) << name;
  }

  s_ = std::make_unique<main_var_struct>(&rio_);
  SetUp();
  s_->maps_per_step = 1;
  s_->options.snow_swe_file_flag = 1;
  std::snprintf(s_->options.snow_swe_file, kOptionNameSize, "%s", "per_step");
  main_mapwrite_startfiles(*s_, err_);
  // The snow files were never opened in this state, and ending them has to cope with that.
  end_snow_datasets(*s_);
  EXPECT_FALSE(std::filesystem::exists("per_step"));
}

// The sediment maps are filled from the erosion state as they are written: the class fluxes
// summed in cm3/s, the net volume of each cell as a depth in mm, the suspended concentration of
// class 0; each needs erosion and its own switch.
TEST_F(MapOutputStepTest, SedimentMapsAreFilledFromTheErosionStateAsTheyAreWritten) {
  main_var_struct& s = *s_;
  s.maps_per_step = 1;
  s.map_interval_steps = 1;
  s.soil_erosion = 1;
  s.sed_flags.num_classes = 2;
  s.sed_flags.max_sed_flux = 1;
  std::snprintf(s.sed_flags.max_sed_flux_file, kOptionNameSize, "%s", "./");
  std::snprintf(s.sed_flags.net_sed_volume_file, kOptionNameSize, "%s", "./");
  s.ov_sed = std::make_unique<ov_sed_var_struct>();
  ov_sed_var_struct& sed = *s.ov_sed;
  d2_alloc(2, 2, &sed.ov_qsmax, "ov_qsmax");
  d2_alloc(2, 2, &sed.ov_qsvol, "ov_qsvol");
  d2_alloc(2, 2, &sed.ov_qsconc, "ov_qsconc");
  // The three arrays from here on are filled by the output step itself. The test leaves them
  // unset, so the numbers in the files must come from the class arrays.
  d_alloc(&sed.ov_qsmax_total, 2, "ov_qsmax_total");
  d_alloc(&sed.ov_net_sed, 2, "ov_net_sed");
  d_alloc(&sed.ov_conc, 2, "ov_conc");
  // Indexed by cell, then class. Cell 1 sums to 3e-6 m3/s = 3 cm3/s, and cell 2 has 0.5 cm3/s in
  // class 2 alone.
  sed.ov_qsmax[1][1] = 1e-6;
  sed.ov_qsmax[1][2] = 2e-6;
  sed.ov_qsmax[2][2] = 0.5e-6;
  // 0.2 m3 / 100 m2 = 0.002 m, written as 2 mm; the -0.05 m3 of cell 2 gives -0.5 mm, so the sign
  // is kept.
  sed.ov_qsvol[1][0] = 0.2;  // m3 on 100 m2
  sed.ov_qsvol[1][1] = 9.0;  // a class of its own: not the cell's net volume
  sed.ov_qsvol[2][0] = -0.05;
  sed.ov_qsconc[1][0] = 1.25;
  sed.ov_qsconc[2][0] = 0.75;
  // Another class's concentration, which must not show up in the map of class 0.
  sed.ov_qsconc[2][1] = 9.0;
  const std::string header =
      "ncols \t2\nnrows \t1\nxllcenter      5.00\nyllcenter      5.00\n"
      "cellsize     10.00\nNODATA_value -9999.9999\n";

  // The net volume file already has a name, but its switch is still off, so only one file is
  // opened.
  EXPECT_EQ(pass(0), "opening file ./max_sed_flux.0001.asc\n");
  EXPECT_EQ(program_runner::read_file("max_sed_flux.0001.asc"), header + "3.0000 0.5000 \n");
  s.sed_flags.net_sed_volume = 1;
  EXPECT_EQ(pass(1),
            "opening file ./max_sed_flux.0002.asc\nopening file ./net_sed_volume.0002.asc\n");
  EXPECT_EQ(program_runner::read_file("net_sed_volume.0002.asc"), header + "2.0000 -0.5000 \n");
  // Both map switches stay on; without erosion they have no effect.
  s.soil_erosion = 0;
  EXPECT_EQ(pass(2), "");

  // The dataset form also writes the suspended concentration.
  s.soil_erosion = 1;
  s.maps_per_step = 0;
  s.map_dataset = 1;
  // Switched off because no dataset files are open for these two maps; only the suspended
  // concentration is left to write.
  s.sed_flags.max_sed_flux = 0;
  s.sed_flags.net_sed_volume = 0;
  s.sed_flags.vol_sed_susp = 1;
  ASSERT_TRUE(s.sed_flags.vol_sed_susp_fp.open("susp.vul", "w"));
  pass(3);
  s.sed_flags.vol_sed_susp_fp.close();
  EXPECT_EQ(program_runner::read_file("susp.vul"), "TS 1 3.000000\n1\n1\n1.250000\n0.750000\n");
}

}  // namespace
