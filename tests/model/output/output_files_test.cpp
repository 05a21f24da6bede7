// The opening of the run's files: which project opens which file, which failure it reports and
// which it tolerates.

#include "output_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "err_struct.h"
#include "mapping_table.h"
#include "model_state.h"
#include "model_state_test.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using S = main_var_struct;

// Taking the array by reference lets the compiler deduce its size N, so a name is checked against
// the very field it goes into.
template <std::size_t N>
void set_name(char (&field)[N], const std::string& name) {
  // Strictly less, to leave room for the terminator. A failed ASSERT returns from this helper
  // only: the test is marked as failed but goes on with the field unchanged.
  ASSERT_LT(name.size(), N);
  name.copy(field, name.size());
  // std::string::copy adds no terminator, so it is written here; without it the rest of an
  // earlier, longer name would stay attached.
  field[name.size()] = '\0';
}

// The content is a dummy line. The tests that use it depend on the file being there, not on what
// it says.
void touch(const std::string& name) { program_runner::write_file(name, "x\n"); }

// The columns common to both kinds of header, 136 characters including the two blanks at the end.
// The layer columns and the newline are added by the tests.
const std::string kEvapHeader =
    "yr/mo/day  hour     avg_theta    avg_pot      avgetrate    avgfav      avgbottomfav  CFGI"
    "         temp(C) gridded_temp(C) soil_temp(C)  ";

class OutputFilesTest : public ModelStateTest {
 protected:
  working_folder folder_;
  err_struct err_;
  // Holds the address of err_, so it has to be declared after it.
  GISMTable mtable_{&err_, nullptr, nullptr, &rio_};

  // The least a project needs: mask and elevation exist as inputs, summary and outlet hydrograph
  // are only named because the opening creates them. Tests take away from this or add to it before
  // they call open().
  void SetUp() override {
    // Errors met by the file layer go to the same record that the opening fills.
    rio_.SetErrorPtr(&err_);
    touch("m.asc");
    touch("e.asc");
    set_name(s_->watershed_mask_file, "m.asc");
    set_name(s_->elevation_file, "e.asc");
    set_name(s_->summary_file, "s.out");
    set_name(s_->outlet_hydro_file, "q.out");
  }

  void open() { open_output_files(*s_, err_, mtable_); }

  // Collects the names of the handles with a stream behind them, in the order the state visits
  // them. Handles never opened are left out.
  std::vector<std::string> open_files() {
    std::vector<std::string> names;
    s_->for_each_handle([&](gFILE& handle) {
      if (static_cast<FILE*>(handle) != nullptr) names.push_back(handle.name());
    });
    return names;
  }
};

TEST_F(OutputFilesTest, ProjectWithoutOptionalCardsOpensTheFourFilesAndLogsToTheSummary) {
  open();
  EXPECT_EQ(err_.code, 0);
  EXPECT_EQ(err_.stop, 0);
  std::vector<std::string> names = open_files();
  // Sorted, so that the test does not depend on the order in which the state lists its handles.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"e.asc", "m.asc", "q.out", "s.out"}));
  // From here on errors are also logged to the summary; the pointer must be to the state's own
  // handle, not to a copy.
  EXPECT_EQ(err_.log_file, &s_->summary);
}

// Each case: the project's settings, then the code, file kind and file name reported (code 0:
// the run goes on), and whether the summary file exists afterwards.
struct opening_case {
  const char* what;
  std::function<void(S&)> setup;
  // Zero means that the run goes on; kind and name are then not compared and the rows leave them
  // empty.
  int64_t code;
  const char* kind;
  const char* name;
  // Only the mask and elevation rows set this to false, because those two files are opened before
  // the summary.
  bool summary_exists = true;
};

// Found by GoogleTest through the argument's type, so that a failing case is shown by its
// description instead of as raw bytes.
void PrintTo(const opening_case& c, std::ostream* os) { *os << c.what; }

class OpeningCases : public OutputFilesTest, public ::testing::WithParamInterface<opening_case> {};

TEST_P(OpeningCases, ReportWhatFailedOrTolerateIt) {
  const opening_case& c = GetParam();
  // The row changes the state after SetUp has filled in the basic project and before anything is
  // opened.
  c.setup(*s_);
  open();
  EXPECT_EQ(err_.code, c.code);
  // The stop flag has to go along with the code: a tolerated file must leave both at zero.
  EXPECT_EQ(err_.stop, c.code != 0 ? 1 : 0);
  if (c.code != 0) {
    EXPECT_STREQ(err_.file_kind, c.kind);
    EXPECT_STREQ(err_.file_name, c.name);
  }
  EXPECT_EQ(fs::exists("s.out"), c.summary_exists);
}

// A row sets only what differs from the basic project. Most failures give code 4 with the role and
// the name of the file. The location outputs have codes 48 to 51 and put two file names into these
// fields: for 49, 50 and 51 the output comes first and the location file second, for 48 it is the
// other way round.
const opening_case kOpeningCases[] = {
    {"missing mask", [](S&) { fs::remove("m.asc"); }, 4, "watershed mask", "m.asc", false},
    {"missing elevation", [](S&) { fs::remove("e.asc"); }, 4, "elevation data", "e.asc", false},
    {"no outlet hydrograph name", [](S& s) { s.outlet_hydro_file[0] = '\0'; }, 4,
     "output hydrograph", ""},
    {"conductivity map missing, no table",
     [](S& s) {
       s.inf_green_ampt = 1;
       s.conductivity = 1;
       set_name(s.conductivity_file, "nok.asc");
     },
     4, "Ks", "nok.asc"},
    {"conductivity map missing, G&A table present",
     [](S& s) {
       // The same missing map as in the row before; only the table flag differs, and it alone
       // turns the failure into a tolerated one.
       s.inf_green_ampt = 1;
       s.conductivity = 1;
       set_name(s.conductivity_file, "nok.asc");
       s.mtable_flags.ga_infiltration = 1;
     },
     0, "", ""},
    {"roughness from the table without a name",
     [](S& s) {
       s.roughness = 1;
       s.mtable_flags.roughness = 1;
     },
     0, "", ""},
    {"theta output not creatable",
     [](S& s) {
       // The location file has to exist, or the opening would fail on it before it reached the
       // output.
       touch("t.loc");
       s.in_theta_location = 1;
       set_name(s.in_theta_location_file, "t.loc");
       set_name(s.out_theta_location_file, "no/th.out");
     },
     48, "t.loc", "no/th.out (out_theta_location_file)"},
    {"hydrograph location output not creatable",
     [](S& s) {
       touch("hl.loc");
       s.in_hyd_location = 1;
       set_name(s.in_hyd_location_file, "hl.loc");
       set_name(s.out_hyd_location_file, "no/h.out");
     },
     51, "no/h.out", "hl.loc"},
    // Names of 100 characters reach the messages whole, also where they stand as the file kind.
    {"long hydrograph location output name",
     [](S& s) {
       // "no/" + 93 letters + ".out" makes 3 + 93 + 4 = 100 characters. The output name is
       // reported as the file kind here, so that field has to hold it uncut.
       touch("hl.loc");
       s.in_hyd_location = 1;
       set_name(s.in_hyd_location_file, "hl.loc");
       set_name(s.out_hyd_location_file, ("no/" + std::string(93, 'h') + ".out").c_str());
     },
     51,
     "no/"
     "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"
     ".out",
     "hl.loc"},
    {"long theta location file name",
     [](S& s) {
       // 96 letters + ".loc" makes 100 characters. For code 48 it is the location file that stands
       // in the kind field.
       const std::string loc = std::string(96, 't') + ".loc";
       touch(loc.c_str());
       s.in_theta_location = 1;
       set_name(s.in_theta_location_file, loc.c_str());
       set_name(s.out_theta_location_file, "no/th.out");
     },
     48,
     "tttttttttttttttttttttttttttttttttttttttttttttttt"
     "tttttttttttttttttttttttttttttttttttttttttttttttt"
     ".loc",
     "no/th.out (out_theta_location_file)"},
    {"depth location output not creatable",
     [](S& s) {
       // The location file is neither created nor asked for as an input; its name is set only
       // because the message quotes it.
       s.out_dep_location = 1;
       set_name(s.in_hyd_location_file, "hl.loc");
       set_name(s.out_dep_location_file, "no/d.out");
     },
     50, "no/d.out", "hl.loc"},
    {"mass location output not creatable",
     [](S& s) {
       s.out_mass_location = 1;
       set_name(s.in_hyd_location_file, "hl.loc");
       set_name(s.out_mass_location_file, "no/c.out");
     },
     49, "no/c.out", "hl.loc"},
    {"a later failure replaces the overland hotstart's",
     [](S& s) {
       // Both files are missing. The hotstart is tried first, but its failure does not end the
       // opening, so the later one overwrites the record.
       s.options.ov_init_depth = 1;
       set_name(s.options.ov_init_depth_file, "h.asc");
       s.in_hyd_location = 1;
       set_name(s.in_hyd_location_file, "hl.loc");
     },
     4, "hydrograph location", "hl.loc"},
    {"soil moisture hotstart missing",
     [](S& s) {
       s.options.read_sm_hotstart = 1;
       set_name(s.options.read_sm_hotstart_file, "sm.asc");
     },
     4, "soil moisture hotstart", "sm.asc"},
    {"multi-layer soils without their table",
     [](S& s) {
       // st.asc does not exist, so the run stops at the soil type map and the table is not
       // reached.
       s.inf_multi_layer = 1;
       set_name(s.soil_type_map_file, "st.asc");
     },
     4, "soil type", "st.asc"},
    {"multi-layer soil table missing",
     [](S& s) {
       // With the map in place the next file to fail is the table, whose name was never given.
       touch("st.asc");
       s.inf_multi_layer = 1;
       set_name(s.soil_type_map_file, "st.asc");
     },
     4, "multi-layer soil table", ""},
    {"multi-layer soils from the mapping table",
     [](S& s) {
       // Neither the map nor the table has a name; the mapping table's flag makes both
       // unnecessary.
       s.inf_multi_layer = 1;
       s.mtable_flags.multi_layer_ga_infil = 1;
     },
     0, "", ""},
    {"redistribution needs neither soil file",
     [](S& s) {
       s.inf_redistribution = 1;
       s.inf_moisture_state = 1;
     },
     0, "", ""},
    {"groundwater boundary without a name and no table",
     [](S& s) {
       // The aquifer bottom opens, which leaves the boundary file without a name as the one that
       // fails.
       touch("ab.asc");
       s.gw_simulation = 1;
       set_name(s.aquifer_bottom_file, "ab.asc");
     },
     4, "groundwater boundary", ""},
    {"groundwater boundary from the mapping table",
     [](S& s) {
       touch("ab.asc");
       s.gw_simulation = 1;
       set_name(s.aquifer_bottom_file, "ab.asc");
       s.mtable_flags.groundwater_boundary = 1;
     },
     0, "", ""},
    {"well locations missing",
     [](S& s) {
       // The boundary file exists, so the failure is that of the well locations.
       touch("gb.asc");
       s.gw_simulation = 1;
       s.gw_well_level = 1;
       set_name(s.gw_boundfile_file, "gb.asc");
       set_name(s.out_well_location_file, "wl.loc");
     },
     4, "well location", "wl.loc"},
    {"hydrometeorological file missing", [](S& s) { s.long_term = 1; }, 4, "hydromet data", ""},
    {"albedo from the evapotranspiration table",
     [](S& s) {
       // The weather file is there and the albedo map has no name; the table flag stands in for
       // the map.
       touch("met.txt");
       s.long_term = 1;
       set_name(s.hmet_file, "met.txt");
       s.albedo = 1;
       s.mtable_flags.evapotranspiration = 1;
     },
     0, "", ""},
    {"evapotranspiration maps only with Penman",
     [](S& s) {
       // Both maps are asked for and neither exists. Without et_calc_penman they are not opened,
       // so nothing is reported.
       touch("met.txt");
       s.long_term = 1;
       set_name(s.hmet_file, "met.txt");
       s.vheight = 1;
       s.wilting_point = 1;
       set_name(s.vheight_file, "vh.asc");
       set_name(s.wilting_point_file, "wp.asc");
     },
     0, "", ""},
    {"wilting point map missing with Penman",
     [](S& s) {
       touch("met.txt");
       s.long_term = 1;
       // This switch is what makes the wilting point map count: the same missing wp.asc was
       // tolerated in the row before.
       s.et_calc_penman = 1;
       set_name(s.hmet_file, "met.txt");
       s.wilting_point = 1;
       set_name(s.wilting_point_file, "wp.asc");
     },
     4, "wilting point", "wp.asc"},
    {"channel depth hotstart to read missing",
     [](S& s) {
       // The two channel input files must open before the depth hotstart is tried.
       touch("sc.txt");
       touch("ch.txt");
       s.chan_explicit = 1;
       set_name(s.stream_cell_file, "sc.txt");
       set_name(s.channel_input_file, "ch.txt");
       s.read_chan_hotstart = 1;
       set_name(s.chan_hotstart_in_depth, "hs.dht");
     },
     4, "channel depth", "hs.dht"},
    {"contaminant map missing",
     [](S& s) {
       s.contam_map = 1;
       set_name(s.contam_map_file, "cm.asc");
     },
     4, "contam", "cm.asc"},
};

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// two descriptions must not differ in punctuation alone. "missing mask" becomes missing_mask.
INSTANTIATE_TEST_SUITE_P(Rows, OpeningCases, ::testing::ValuesIn(kOpeningCases),
                         [](const ::testing::TestParamInfo<opening_case>& info) {
                           std::string name = info.param.what;
                           for (char& c : name) {
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can have.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Two files that come after the hotstart are asked for, one to be created and one to be read. Both
// are found open or created at the end, although the hotstart had already failed.
TEST_F(OutputFilesTest, FailedOverlandHotstartAloneIsReportedAfterTheLaterFilesWereCreated) {
  s_->options.ov_init_depth = 1;
  set_name(s_->options.ov_init_depth_file, "h.asc");
  s_->lake_output = 1;
  set_name(s_->lake_output_file, "lake.out");
  s_->contam_map = 1;
  touch("cm.asc");
  set_name(s_->contam_map_file, "cm.asc");
  open();
  EXPECT_EQ(err_.code, 4);
  EXPECT_EQ(err_.stop, 1);
  EXPECT_STREQ(err_.file_kind, "overland hotstart");
  EXPECT_STREQ(err_.file_name, "h.asc");
  EXPECT_TRUE(fs::exists("lake.out"));
  EXPECT_NE(static_cast<FILE*>(s_->contam_map_fp), nullptr);
}

// A nutrient file that cannot be created is reported and the later rows still run; the later
// failure replaces the recorded one.
TEST_F(OutputFilesTest, NutrientFileFailureIsReportedAndTheLaterRowsStillRun) {
  // Flag 2 is the ammonium graph, placed in a missing folder, and the contaminant map is missing
  // too. Both failures have code 4, so only the file kind tells which of them was recorded last.
  s_->nutrients = 1;
  s_->nutrient_main = std::make_unique<nutr_main>(&rio_);
  s_->nutrient_main->oh_output.flag[2] = 1;
  set_name(s_->nutrient_main->oh_output.file_name[2], "nodir/g");
  s_->contam_map = 1;
  set_name(s_->contam_map_file, "cm.asc");
  testing::internal::CaptureStdout();
  open();
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "for the Ammonium (NH4+) hydrograph file. \nGiven filename: nodir/g.conc\n"),
            std::string::npos);
  EXPECT_EQ(static_cast<FILE*>(s_->nutrient_main->oh_output.mass_files[2]), nullptr)
      << "the mass file is not tried";
  EXPECT_EQ(err_.code, 4);
  EXPECT_EQ(err_.stop, 1);
  EXPECT_STREQ(err_.file_kind, "contam");
}

TEST_F(OutputFilesTest, EvaporationHeaderHasTheLayerColumnsOnlyWithSoilMoistureInLayers) {
  s_->inf_redistribution = 1;
  s_->inf_moisture_state = 1;
  open();
  ASSERT_EQ(err_.code, 0);
  // Closed so that the header is on disk, and also because the second state below writes to the
  // same fixed name evap_out.
  s_->evap_out_fp.close();
  const std::string layered = program_runner::read_file("evap_out");
  EXPECT_EQ(layered, kEvapHeader + " avg_theta_L1  avg_theta_L2\n");
  // 136 characters of common columns, 27 of layer columns with their leading blank, and the
  // newline.
  EXPECT_EQ(layered.size(), 136u + 27u + 1u);

  // A second state is used because the handles of the first are still open. Its summary and
  // hydrograph get names of their own for the same reason.
  auto richards = std::make_unique<S>(&rio_);
  set_name(richards->watershed_mask_file, "m.asc");
  set_name(richards->elevation_file, "e.asc");
  set_name(richards->summary_file, "s2.out");
  set_name(richards->outlet_hydro_file, "q2.out");
  richards->inf_richards = 1;
  richards->mtable_flags.richards_havercamp = 1;
  err_struct err;
  open_output_files(*richards, err, mtable_);
  ASSERT_EQ(err.code, 0);
  richards->evap_out_fp.close();
  EXPECT_EQ(program_runner::read_file("evap_out"), kEvapHeader + "\n");
}

// The table ties the infiltration process to the index map "SOILS", and that map's file name ends
// up in soil_type_map_file. soils.asc is not created, so the handle stays null, yet no error may
// be recorded.
TEST_F(OutputFilesTest, RichardsSoilTypeMapIsNamedByTheMappingTableAndMayBeMissing) {
  program_runner::write_file("mt.cmt",
                             "VESKA_INDEX_MAP_TABLES\n"
                             "INDEX_MAP \"soils.asc\" \"SOILS\"\n"
                             "RICHARDS_EQN_INFILTRATION_BROOKS \"SOILS\"\n");
  set_name(s_->mapping_table_file, "mt.cmt");
  s_->mapping_table = 1;
  s_->inf_richards = 1;
  s_->richards_c_option = 1;
  s_->mtable_flags.richards_brooks = 1;
  open();
  EXPECT_EQ(err_.code, 0);
  EXPECT_STREQ(s_->soil_type_map_file, "soils.asc");
  EXPECT_EQ(static_cast<FILE*>(s_->soil_type_map_fp), nullptr);
}

// The water table can be reached by two paths, the layered soil and the groundwater. The first
// half takes only the layered one and shows that it opens the map by itself.
TEST_F(OutputFilesTest, WaterTableOfALayeredRunOpensOnceWhetherOrNotGroundwaterOpenedIt) {
  touch("wt.asc");
  touch("ab.asc");
  touch("gb.asc");
  s_->inf_redistribution = 1;
  s_->water_table = 1;
  set_name(s_->water_table_file, "wt.asc");
  open();
  ASSERT_EQ(err_.code, 0);
  EXPECT_STREQ(s_->water_table_fp.name(), "wt.asc");

  // With groundwater the maps are open from the groundwater rows; reopening them would close
  // the open streams with the handle's message.
  auto gw = std::make_unique<S>(&rio_);
  set_name(gw->watershed_mask_file, "m.asc");
  set_name(gw->elevation_file, "e.asc");
  set_name(gw->summary_file, "s2.out");
  set_name(gw->outlet_hydro_file, "q2.out");
  gw->inf_redistribution = 1;
  gw->water_table = 1;
  gw->gw_simulation = 1;
  set_name(gw->water_table_file, "wt.asc");
  set_name(gw->aquifer_bottom_file, "ab.asc");
  set_name(gw->gw_boundfile_file, "gb.asc");
  err_struct err;
  // A handle that is opened twice prints a message, so empty output proves that the layered path
  // left the open streams alone.
  testing::internal::CaptureStdout();
  open_output_files(*gw, err, mtable_);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(err.code, 0);
  EXPECT_STREQ(gw->aquifer_bottom_fp.name(), "ab.asc");
}

// The three map flags are set as each map type would set them: type 0 gives one map per step, type
// 1 a dataset, type 2 a binary dataset. Type 3 sets none of them and ends up with dataset type 2,
// the same as type 1.
TEST(GetFiletype, MapTypesGiveTheirDatasetTypes) {
  replace_io rio;
  for (const auto& [map_type, expected] :
       std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {1, 2}, {2, 3}, {3, 2}}) {
    auto s = std::make_unique<S>(&rio);
    s->maps_per_step = map_type == 0 ? 1 : 0;
    s->map_dataset = map_type == 1 || map_type == 2 ? 1 : 0;
    s->map_dataset_binary = map_type == 2 ? 1 : 0;
    EXPECT_EQ(get_filetype(s.get()), expected) << "map type " << map_type;
  }
  auto trof = std::make_unique<S>(&rio);
  // With no map flag set the result would be 2, as for map type 3 above, so the 4 comes from this
  // switch alone.
  trof->trof_output = 1;
  EXPECT_EQ(get_filetype(trof.get()), 4);
}

}  // namespace
