// The once-per-run outputs of the end of a run: the optimisation line, the maximum-depth map,
// the saturated-source map, the VUL hydrograph file, the end of the LUMO inflow file and the
// TROF entry points.

#include "final_maps.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "g_file.h"
#include "link_type.h"
#include "lumo_writer.h"
#include "map_datasets.h"
#include "model_state.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "trof_entry.h"
#include "vul_hydrograph.h"

namespace {

using program_runner::read_file;
using program_runner::write_file;

// A 3 x 3 grid of 10 m cells, W 500, S 1000: eight cells at 0.1 m and a dry corner.
class FinalMapsTest : public ModelStateTest {
 protected:
  // The tests open and read back bare names such as fg.asc, so they depend on this folder being
  // the current one.
  working_folder folder_;
  err_struct err_;
  // Rows and columns count from 1, and a border of zeros surrounds the nine active cells. The last
  // cell is therefore [3][3], not [2][2].
  std::vector<std::vector<long>> mask_rows_{
      {0, 0, 0, 0, 0}, {0, 1, 1, 1, 0}, {0, 1, 1, 1, 0}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 0}};
  // Points into mask_rows_, so a test may change a cell there but must not resize the rows.
  std::vector<long*> mask_;
  // Values are numbered along the rows from 1 and slot 0 is a placeholder. Entry 9 is the dry
  // south-east corner.
  std::vector<double> values_{0.0, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.0};

  // The edges must agree with the cell size, here 1030 - 1000 = 3 * 10, and cell_count with the
  // number of non-zero mask entries. A test that takes a cell off the mask has to lower the count
  // too.
  void SetUp() override {
    for (auto& row : mask_rows_) mask_.push_back(row.data());
    s_->mask = mask_.data();
    s_->grid_rows = 3;
    s_->grid_cols = 3;
    s_->cell_count = 9;
    s_->grid_size = 10.0;
    s_->map_north = 1030.0;
    s_->map_south = 1000.0;
    s_->map_east = 530.0;
    s_->map_west = 500.0;
  }
  void TearDown() override {
    // The arrays belong to the test.
    s_->mask = nullptr;
    s_->h_max_flood = nullptr;
    s_->sat_source_cell = nullptr;
  }
};

// The lower-left position is the centre of the corner cell, half a cell inside the edges: 500 + 5
// = 505 and 1000 + 5 = 1005.
const std::string kEsriHeader =
    "ncols \t3\nnrows \t3\nxllcenter    505.00\nyllcenter   1005.00\ncellsize     10.00\n"
    "NODATA_value -9999.9999\n";
// A blank follows every value, the last of a row included, so the blank before the newline belongs
// to the format.
const std::string kDepths = "0.1000 0.1000 0.1000 \n0.1000 0.1000 0.1000 \n0.1000 0.1000 0.0000 \n";

TEST_F(FinalMapsTest, MaxDepthMapFallsBackToTheFailsafeNameWhenItsFolderIsMissing) {
  s_->flood_grid = 1;
  s_->maps_per_step = 1;
  s_->h_max_flood = values_.data();
  // A card without a name writes no map, not even the failsafe one.
  write_max_depth_map(*s_);
  EXPECT_FALSE(std::filesystem::exists("maxdep_failsafe.asc"));
  std::snprintf(s_->flood_grid_file, sizeof s_->flood_grid_file, "%s", "fg.asc");
  write_max_depth_map(*s_);
  EXPECT_EQ(read_file("fg.asc"), kEsriHeader + kDepths);

  // The folder is never created, so opening this name fails and the same grid has to turn up under
  // the fixed name. The check above that the failsafe file does not exist yet proves that this
  // call made it.
  std::snprintf(s_->flood_grid_file, sizeof s_->flood_grid_file, "%s", "missing/fg.asc");
  write_max_depth_map(*s_);
  EXPECT_EQ(read_file("maxdep_failsafe.asc"), kEsriHeader + kDepths);
}

TEST_F(FinalMapsTest, MaxDepthDatasetGetsOneStepAndItsEndRecord) {
  s_->flood_grid = 1;
  s_->map_dataset = 1;
  s_->elapsed_minutes = 61.0;
  s_->h_max_flood = values_.data();
  std::snprintf(s_->flood_grid_file, sizeof s_->flood_grid_file, "%s", "fg.vul");
  // Opens the dataset and writes its header, so it has to come before the map is written. The
  // writer then appends its step and the end record but leaves the handle open, which is why the
  // test closes it before reading.
  main_mapwrite_startfiles(*s_, err_);
  write_max_depth_map(*s_);
  s_->flood_grid_fp.close();
  const std::string text = read_file("fg.vul");
  EXPECT_TRUE(
      text.starts_with("DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1021\nND 9\nNC 9\n"
                       "NAME flood_grid\n"))
      << text;
  // The time of the step is the elapsed time of the run in minutes, 61 here.
  EXPECT_NE(text.find("TS 1 61.000000"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("0.100000\n0.000000\nENDDS\n")) << text;
}

// The block lists every written node of a stream link, the ones beyond its node limit as
// fillers, as the channel datasets of the run do.
TEST_F(FinalMapsTest, MaxStreamDepthsListTheWrittenNodesOfEveryLink) {
  // Slot 0 is unused in these arrays. Link 1 has a node limit of 2 but 3 written nodes, so its
  // third node is the filler; link 2 is a lake with one written node.
  long limit[] = {0, 2, 1};
  long written[] = {0, 3, 1};
  long types[] = {0, kLinkTrapezoid, kLinkLake};
  long lake_of[] = {0, 0, 1};
  double** depths = nullptr;
  d2_alloc(3, 2, &depths, "yp_max_flood");
  // The first index is the node and the second the link, so these are nodes 1 and 2 of link 1.
  depths[1][1] = 0.5;
  depths[2][1] = 0.25;
  s_->flood_stream = 1;
  s_->links = 2;
  s_->nx = limit;
  s_->nx1 = written;
  s_->ltype = types;
  s_->lake2link = lake_of;
  s_->yp_max_flood = depths;
  // The writer prints to a stream that is already open, so the test opens and closes it.
  ASSERT_TRUE(s_->flood_stream_fp.open("fs.txt", "w"));
  write_max_stream_depths(*s_);
  s_->flood_stream_fp.close();
  // A node with a depth prints as flag 1 and the value, a filler as flag 0 and -999.999. The
  // lake's node is a filler as well.
  EXPECT_EQ(read_file("fs.txt"),
            "TS    1\n3   1  0.50000   1  0.25000   0  -999.999   \n0  -999.999   \n\n");
  // These arrays are locals and TearDown does not clear their pointers, so the state has to let go
  // of them here. The depth table is then freed through the test's own pointer.
  s_->nx = s_->nx1 = s_->ltype = s_->lake2link = nullptr;
  s_->yp_max_flood = nullptr;
  d2_free(&depths);
}

TEST_F(FinalMapsTest, SatSourceMapWritesEveryCellAndZeroOffTheMask) {
  mask_rows_[3][3] = 0;
  s_->cell_count = 8;
  // Flags are packed by cell number from 1, so cells 2, 7 and 8 are set. There is no entry for the
  // ninth cell, which is off the mask: its 0 has to come from the mask, as a lookup would run past
  // the end.
  std::vector<long> flags{0, 0, 1, 0, 0, 0, 0, 1, 1};
  s_->sat_source_cell = flags.data();
  ASSERT_TRUE(write_sat_source_map(*s_, err_));
  EXPECT_EQ(read_file("satsource_file"),
            "north:   1030.00\nsouth:   1000.00\neast:    530.00\nwest:    500.00\nrows:     3\n"
            "cols:     3\n0 1 0 \n0 0 0 \n1 1 0 \n");
  EXPECT_EQ(err_.code, 0);
}

TEST_F(FinalMapsTest, UnwritableEndMapsStopWithCode4000) {
  // A directory of the same name makes opening the file for writing fail, whatever the
  // permissions.
  std::filesystem::create_directory("satsource_file");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(write_sat_source_map(*s_, err_));
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Can't open map for writing out sat. source info: satsource_file\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(err_.code, 4000);

  // A fresh error record, so that the code checked below cannot be left over from the first
  // failure.
  err_struct second;
  s_->adjust_elev = 1;
  std::snprintf(s_->options.adjust_elev_file, sizeof s_->options.adjust_elev_file, "%s",
                "missing/elev.out");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(write_adjusted_elevation_map(*s_, second));
  printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Can't open adjusted elevation map for writing: missing/elev.out\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(second.code, 4000);
}

TEST_F(FinalMapsTest, OptimisationLineCarriesTheOutletOrWashLoadVolume) {
  struct line_case {
    const char* name;
    int64_t cfs;
    int64_t sediment;
    const char* line;
  };
  // The volume of 1000 is written as it is or times 35.32, which gives 35320. The wash load takes
  // the place of the discharge and is not converted although cfs is set: it stays 12.5 and does
  // not become 441.5.
  const line_case cases[] = {{"cubic metres", 0, 0, "2   1000.000000\n"},
                             {"cubic feet by the given factor", 1, 0, "2  35320.000000\n"},
                             {"wash load", 1, 1, "2     12.500000\n"}};
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.name);
    s_->optimize = 1;
    s_->event_number = 1;
    s_->total_discharge_volume = 1000.0;
    s_->wash_out_total = 12.5;
    s_->job.qout_cfs = c.cfs;
    s_->optimize_sed = c.sediment;
    ASSERT_TRUE(s_->optimize_fp.open("opt.out", "w"));
    write_optimization_line(*s_);
    // The writer closes the stream itself. That is what puts the line on disk for the read below
    // and lets the next case open the file again.
    EXPECT_EQ(s_->optimize_fp, nullptr);
    EXPECT_EQ(read_file("opt.out"), c.line);
  }
}

// The outlet file as the time loop writes it, and the cell file of two locations.
std::string outlet_lines(int count) {
  // Line k holds the time 5k and the discharge 0.5k. Only the second column reaches the VUL file,
  // so the matching expectation is block(count, 0.5).
  std::string text;
  for (int k = 1; k <= count; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "%8.2lf %16.8lf\n", 5.0 * k, 0.5 * k);
    text += line;
  }
  return text;
}
// The two value columns differ by a factor of ten, so a swap of the locations would show: they
// have to come out as block(count, 1.0) and block(count, 10.0).
std::string cell_lines(int count) {
  std::string text;
  for (int k = 1; k <= count; ++k) {
    char line[96];
    std::snprintf(line, sizeof line, "%8.2lf %16.8lf %16.8lf \n", 5.0 * k, 1.0 * k, 10.0 * k);
    text += line;
  }
  return text;
}
// M values v(k) in the ten-per-line layout.
std::string block(int count, double step) {
  std::string text;
  for (int k = 1; k <= count; ++k) {
    char value[32];
    // The tenth value of a line is followed by a newline instead of a blank. A block of 10
    // therefore ends in a newline, a block of 11 in a blank, and an empty block is no text at all.
    std::snprintf(value, sizeof value, "%11.4lf%c", step * k, k % 10 == 0 ? '\n' : ' ');
    text += value;
  }
  return text;
}

TEST(VulHydrographTest, CellBlocksFollowTheOutletValuesInTenPerLine) {
  struct vul_case {
    int outputs;
    int outlet_lines;
  };
  // The cases are a line that is exactly full, one value spilling onto a second line, an outlet
  // file shorter than the number of outputs, and a run without outputs. In the third the header
  // still says 11 while the outlet block holds just the 4 values found.
  const vul_case cases[] = {{10, 10}, {11, 11}, {11, 4}, {0, 0}};
  for (const vul_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.outputs << " outputs, " << c.outlet_lines << " lines");
    scratch_folder folder;
    write_file(folder.file("o.hyd"), outlet_lines(c.outlet_lines));
    write_file(folder.file("c.hyd"), cell_lines(c.outputs));
    gFILE outlet;
    gFILE cells;
    gFILE vul;
    ASSERT_TRUE(outlet.open(folder.file("o.hyd").c_str(), "r"));
    ASSERT_TRUE(cells.open(folder.file("c.hyd").c_str(), "r"));
    ASSERT_TRUE(vul.open(folder.file("v.hyd").c_str(), "w"));
    // Entry 0 is unused, as elsewhere in the model's arrays. The locations are link 1 node 3 and
    // link 1 node 6, and they appear in the header as pairs in that order.
    const long links[] = {0, 1, 1};
    const long nodes[] = {0, 3, 6};
    WriteVulHydrograph(outlet, vul, cells, "v.hyd", 20050601, 0, 30, c.outputs, nullptr,
                       {2, links, nodes});
    vul.close();
    const std::string head = "VEISKA_VUL_HYDROGRAPH_FILE\n2\n20050601\n0\n30\n" +
                             std::to_string(c.outputs) + "\n   1    3\n   1    6\n";
    // The cell file has one column per location, while the result has one block per location, so
    // the columns are turned into runs of values. The newline between blocks is written even after
    // a full line, so 10 outputs leave an empty line there.
    EXPECT_EQ(read_file(folder.file("v.hyd")), head + block(c.outlet_lines, 0.5) + "\n" +
                                                   block(c.outputs, 1.0) + "\n" +
                                                   block(c.outputs, 10.0));
  }
}

TEST(VulHydrographTest, ClosedCellFileGivesNoCells) {
  scratch_folder folder;
  write_file(folder.file("o.hyd"), outlet_lines(3));
  gFILE outlet;
  gFILE cells;
  gFILE vul;
  ASSERT_TRUE(outlet.open(folder.file("o.hyd").c_str(), "r"));
  ASSERT_TRUE(vul.open(folder.file("v.hyd").c_str(), "w"));
  const long links[] = {0, 1};
  // One location is passed, but the cell file was never opened. The header has to say 0 locations
  // and list none, and no newline follows the outlet block.
  WriteVulHydrograph(outlet, vul, cells, "v.hyd", 20050601, 1230, 6, 3, nullptr, {1, links, links});
  vul.close();
  EXPECT_EQ(read_file(folder.file("v.hyd")),
            "VEISKA_VUL_HYDROGRAPH_FILE\n0\n20050601\n1230\n6\n3\n" + block(3, 0.5));
}

// A cell hydrograph file shorter than the run's outputs gives 0 for the outputs it lacks.
TEST(VulHydrographTest, ShortCellFileGivesZeroForTheMissingOutputs) {
  scratch_folder folder;
  write_file(folder.file("o.hyd"), outlet_lines(3));
  // One line with one value for a run of three outputs: the block becomes 2.5, 0, 0. Unlike the
  // outlet block, a cell block is filled up to the output count.
  write_file(folder.file("c.hyd"), "    5.00   2.5\n");
  gFILE outlet;
  gFILE cells;
  gFILE vul;
  ASSERT_TRUE(outlet.open(folder.file("o.hyd").c_str(), "r"));
  ASSERT_TRUE(cells.open(folder.file("c.hyd").c_str(), "r"));
  ASSERT_TRUE(vul.open(folder.file("v.hyd").c_str(), "w"));
  const long links[] = {0, 2};
  const long nodes[] = {0, 4};
  WriteVulHydrograph(outlet, vul, cells, "v.hyd", 20050601, 0, 6, 3, nullptr, {1, links, nodes});
  vul.close();
  EXPECT_EQ(read_file(folder.file("v.hyd")),
            "VEISKA_VUL_HYDROGRAPH_FILE\n1\n20050601\n0\n6\n3\n   2    4\n" + block(3, 0.5) +
                "\n     2.5000      0.0000      0.0000 ");
}

// An outlet line that does not read as numbers still takes its place, with the value 0.
TEST(VulHydrographTest, UnreadableOutletLineGivesZero) {
  scratch_folder folder;
  // The heading line counts as the first output, so the one real value 0.5 moves to second place
  // and both places of the count of 2 are taken.
  write_file(folder.file("o.hyd"), "Time Discharge\n" + outlet_lines(1));
  gFILE outlet;
  gFILE cells;
  gFILE vul;
  ASSERT_TRUE(outlet.open(folder.file("o.hyd").c_str(), "r"));
  ASSERT_TRUE(vul.open(folder.file("v.hyd").c_str(), "w"));
  WriteVulHydrograph(outlet, vul, cells, "v.hyd", 20050601, 0, 6, 2, nullptr, {});
  vul.close();
  EXPECT_EQ(read_file(folder.file("v.hyd")),
            "VEISKA_VUL_HYDROGRAPH_FILE\n0\n20050601\n0\n6\n2\n     0.0000      0.5000 ");
}

TEST_F(FinalMapsTest, VulHydrographReadsBackTheRunsStillOpenOutletFile) {
  s_->vul_hydro = 1;
  std::snprintf(s_->outlet_hydro_file, sizeof s_->outlet_hydro_file, "%s", "out.hyd");
  std::snprintf(s_->vul_hydro_file, sizeof s_->vul_hydro_file, "%s", "v.hyd");
  ASSERT_TRUE(s_->outlet_hydro_fp.open("out.hyd", "w"));
  std::fputs(outlet_lines(2).c_str(), s_->outlet_hydro_fp);  // still buffered
  // This count becomes the number of outputs in the header, so it has to match the two lines put
  // into the stream.
  s_->outlet_lines_written = 2;
  s_->start_yyyymmdd = 20050601;
  s_->hyd_interval_steps = 30;
  testing::internal::CaptureStdout();
  // The two lines may still sit in the stream's buffer, so they must reach the disk before the
  // file is read back by name. If they did not, the block would come out empty.
  write_vul_hydrograph_file(*s_);
  const std::string printed = testing::internal::GetCapturedStdout();
  s_->vul_hydro_fp.close();
  EXPECT_EQ(printed, "");
  EXPECT_EQ(read_file("v.hyd"),
            "VEISKA_VUL_HYDROGRAPH_FILE\n0\n20050601\n0\n30\n2\n" + block(2, 0.5));

  // A missing folder makes the open fail. That is reported on standard output only, and the call
  // returns normally.
  std::snprintf(s_->vul_hydro_file, sizeof s_->vul_hydro_file, "%s", "missing/v.hyd");
  testing::internal::CaptureStdout();
  write_vul_hydrograph_file(*s_);
  EXPECT_TRUE(testing::internal::GetCapturedStdout().ends_with(
      "\n\nError: Unable to open files to write the VUL hydrograph file.\n Write aborted.\n"));
}

TEST_F(FinalMapsTest, TrofEntryPointsLeaveIdsAtZeroWithoutErrors) {
  s_->trof_output = 1;
  s_->chan_explicit = 1;
  s_->chan_depth = 1;
  // Starts at a value no opener would give, so the 0 checked below shows that the call wrote to
  // it.
  int32_t id = -5;
  EXPECT_NO_THROW(main_trof_firstopen(*s_));
  EXPECT_NO_THROW(Mapwrite_OpenTROFGrid(id, "/grid/depth", "depth", *s_));
  // The file counts as open once the first-open call has run, although both group ids stay 0.
  EXPECT_EQ(s_->trof_file_open, 1);
  EXPECT_EQ(s_->trof_grid_group_id, 0);
  EXPECT_EQ(s_->trof_stream_group_id, 0);
  EXPECT_EQ(id, 0);
}

TEST_F(FinalMapsTest, LumoInflowFileEndsHereUnlessTheMapTypeIsTrof) {
  s_->options.lumo.lumo_input = 1;
  // The reference points at the options inside the same state, so the flag set above is seen
  // through either path.
  s_->lumo_options_ref = &s_->options.lumo;
  for (const int64_t type : {1, 4}) {
    SCOPED_TRACE(type);
    s_->job.map_type = type;
    lumo_write_data writer(&rio_);
    // Opens the file behind the writer's handle. For map type 1 the handle has to be null again
    // after the end call, and for type 4 it has to be still open.
    writer.lumoInitializeWrite("lumo.in", &err_);
    end_lumo_inflow(*s_, &writer);
    // The TROF variant has nothing to end: the handle stays as it was.
    EXPECT_EQ(static_cast<FILE*>(writer.file) == nullptr, type != 4);
  }
}

// The snow water equivalent and snow depth datasets end whatever the map type and the routing:
// "ENDDS\n", or the eight bytes of 210 when binary; a dataset switched off gets nothing.
TEST_F(FinalMapsTest, OpenSnowDatasetsGetTheirEndRecordInTheMapsForm) {
  // Set so that the end records are shown not to depend on the routing.
  s_->chan_drain_routing = 1;
  for (const int64_t binary : {0, 1}) {
    // The length has to be given because the record contains zero bytes, at which a plain C string
    // would stop. 0xd2 is 210, stored as a little-endian 64-bit integer.
    const std::string end = binary != 0 ? std::string("\xd2\0\0\0\0\0\0\0", 8) : "ENDDS\n";
    for (const bool swe : {true, false}) {
      SCOPED_TRACE(testing::Message() << "binary " << binary << ", swe " << swe);
      s_->map_dataset_binary = binary;
      s_->options.snow_swe_file_flag = swe ? 1 : 0;
      s_->options.snow_sd_file_flag = swe ? 0 : 1;
      // Both files are opened in every case, so the one whose flag is off can be seen to stay at
      // zero bytes.
      ASSERT_TRUE(s_->swe_map_fp.open("swe.vul", "wb"));
      ASSERT_TRUE(s_->sd_map_fp.open("sd.vul", "wb"));
      end_snow_datasets(*s_);
      s_->swe_map_fp.close();
      s_->sd_map_fp.close();
      EXPECT_EQ(read_file("swe.vul"), swe ? end : "");
      EXPECT_EQ(read_file("sd.vul"), swe ? "" : end);
    }
  }
  // The snow-temperature dataset ends through its own writer.
  s_->map_dataset_binary = 0;
  s_->options.snow_swe_file_flag = s_->options.snow_sd_file_flag = 0;
  s_->options.snow_temp = 1;
  // Type 2 is the ASCII dataset. The header is written here, so the end record follows the NAME
  // line directly when no step comes between.
  s_->snow_temperature.init_file(2, "st.vul", "", "", 1060, "Snow_Temperature", *s_);
  end_snow_datasets(*s_);
  s_->snow_temperature.fp.close();
  EXPECT_TRUE(read_file("st.vul").ends_with("NAME Snow_Temperature\nENDDS\n"))
      << read_file("st.vul");
}

// The grid writer of the integer maps gives byte for byte what printing "%ld " value by value
// and a newline per row gives: for negative and extreme values, an empty row, a row of one
// value, rows that span several of its blocks and more blocks than it holds at a time, on a
// team of four.
TEST(IntegerRowsTest, TextIsWhatPrintingEachValueGives) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(4);
  struct grid {
    int64_t rows;
    int64_t cols;
  };
  // The first grid has a row without values, which still gives a newline. The last has 65 * 33000
  // = 2145000 values.
  for (const grid g : {grid{1, 0}, grid{3, 1}, grid{4, 7}, grid{5000, 30}, grid{65, 33000}}) {
    auto value = [&g](int64_t r, int64_t c) -> long {
      // k numbers the values along the rows from 1. The widths and signs keep changing, so a
      // misplaced block alters the text: 999 gives -999, 1000 gives 0 and 1001 gives 1.
      const long k = static_cast<long>((r - 1) * g.cols + c);
      if (k == 1) return std::numeric_limits<long>::min();
      if (k == 2) return std::numeric_limits<long>::max();
      return k % 3 == 0 ? -k : k % 1000;
    };
    std::string expected;
    char number[32];
    for (int64_t r = 1; r <= g.rows; ++r) {
      for (int64_t c = 1; c <= g.cols; ++c) {
        std::snprintf(number, sizeof number, "%ld ", value(r, c));
        expected += number;
      }
      expected += '\n';
    }
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The callback receives a row number from 1 and fills a buffer from index 0. It reads only
    // captured data that stays fixed and writes only to the buffer it is given, so rows can be
    // filled on different threads.
    write_integer_rows(file, g.rows, g.cols, [&](int64_t r, long* values) {
      for (int64_t c = 1; c <= g.cols; ++c) values[c - 1] = value(r, c);
    });
    // After writing, the file position is the number of bytes. The rewind is needed both to start
    // at the beginning and because C requires repositioning between writing and reading a stream.
    std::string written(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    ASSERT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
    std::fclose(file);
    // Compared as a bool so that a failure prints the two sizes and not millions of characters.
    EXPECT_TRUE(written == expected) << g.rows << " x " << g.cols << ": " << written.size()
                                     << " bytes, expected " << expected.size();
  }
  omp_set_num_threads(saved);
}

}  // namespace
