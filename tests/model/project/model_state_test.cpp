/*
 * Checks the life of main_var_struct, the record that holds the state of one model run: what a new
 * one contains, how its file handles and fixed tables behave in use, and what its destruction
 * releases. Each test builds a record on a replace_io layer, then inspects the fields or fills
 * some of them and lets the record go. Release is judged by captured output, which must be empty
 * unless an array was indexed out of range, and by the sanitizer build. The lists of handles and
 * arrays come from macros, so the expected names and counts here must follow any change to them.
 */
#include "model_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "replace_io.h"
#include "temp_folder.h"

namespace {

// The record's handles are bound to rio, so callers declare rio before the record and it outlives
// them.
std::unique_ptr<main_var_struct> fresh_record(replace_io& rio) {
  return std::make_unique<main_var_struct>(&rio);
}

// Looks at the raw bytes, so it covers each member without naming it. Padding counts too, and a
// pointer is tested only for being null, not for what it points to.
template <typename T>
bool all_bytes_zero(const T& value) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
  for (size_t i = 0; i < sizeof value; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(ModelState, MainFileHandleAreaHoldsTheSeventyThreeHandles) {
#define VESKA_COUNT_HANDLE(name) +1
  // The handle list expands to one "+1" per name, so the sum is the number of handles, worked out
  // at compile time.
  constexpr int count = 0 VESKA_MAIN_HANDLES(VESKA_COUNT_HANDLE);
#undef VESKA_COUNT_HANDLE
  EXPECT_EQ(count, 73);
}

class ModelStateFiles : public TempFolderTest {};

// Every handle starts closed, and every one is bound to the run's layer: in batch mode the
// layer prefixes output names, so a handle that opened the plain name was not bound.
TEST_F(ModelStateFiles, EveryHandleStartsClosedAndOpensThroughTheRunLayer) {
  replace_io rio;
  rio.SetBatchMode(1);
  rio.SetBatchNum(3);
  std::string name = "h.out";
  std::string mapped;
  rio.getGopenName(name, "w", mapped, true);
  // If batch mode left the name unchanged, the comparison in the loop could not tell a bound
  // handle from an unbound one.
  ASSERT_NE(mapped, "h.out");

  auto record = fresh_record(rio);
  int handles = 0;
  record->for_each_handle([&](gFILE& handle) {
    ++handles;
    EXPECT_EQ(static_cast<FILE*>(handle), nullptr) << "handle " << handles;
    // All handles open the same file name, so each is closed before the next takes its turn.
    ASSERT_TRUE(handle.open("h.out", "w")) << "handle " << handles;
    EXPECT_EQ(std::string(handle.name()), mapped) << "handle " << handles;
    handle.close();
  });
  // The walk must also reach handles outside the main list of 73, so the count has to be larger
  // than that.
  EXPECT_GT(handles, 73);
}

// Open handles are closed by the record's destruction (a stream left open is a leak under the
// sanitizer build).
TEST_F(ModelStateFiles, DestructionClosesOpenHandles) {
  replace_io rio;
  {
    auto record = fresh_record(rio);
    ASSERT_TRUE(record->summary.open("summary.out", "w"));
    ASSERT_TRUE(record->sed_flags.outlet_sed_flux_fp.open("sed.out", "w"));
    ASSERT_TRUE(record->pipe_flow_fp.open("pipe.out", "w"));
    // The text may still sit in the stream's buffer here. Reading "x" back after the inner scope
    // ends shows that destruction closed the stream and so flushed it.
    std::fputs("x", record->summary);
  }
  EXPECT_EQ(read_file("summary.out"), "x");
}

TEST(ModelState, FreshRecordHasTheDocumentedDefaults) {
  replace_io rio;
  const auto r = fresh_record(rio);
  struct real_default {
    const char* field;
    double value;
    double expected;
  };
  const real_default reals[] = {
      {"ft3_per_m3", r->ft3_per_m3, 35.314667},
      {"soil_moist_depth", r->soil_moist_depth, 40.0},
      {"top_layer_depth", r->top_layer_depth, 40.0},
      {"mixing_layer_depth", r->mixing_layer_depth, 40.0},
      {"snow_darcy", r->snow_darcy, -1.0},
      {"kinetics_timestep_factor", r->kinetics_timestep_factor, 1.0},
      {"overbank_max_dv", r->overbank_max_dv, 0.01},
      {"snap_exponent", r->snap_exponent, 3.0},
      {"snap_porosity", r->snap_porosity, 0.67},
      {"snap_depth", r->snap_depth, 10.0},
      {"snap_water_equiv", r->snap_water_equiv, 3.0},
      {"snap_density", r->snap_density, 1.0},
      {"snap_permeability", r->snap_permeability, 0.077},
      {"snow_latent_heat", r->snow_latent_heat, 80.0},
      {"snow_longwave", r->snow_longwave, 27.0},
      {"cfgi_index", r->cfgi_index, 83.0},
      {"cfgi_k", r->cfgi_k, 0.5},
      {"lake_step_value", r->lake_step_value, 1.0},
      {"gw_relax_coeff", r->gw_relax_coeff, 1.0},
      {"m_river", r->m_river, 1.0},
      {"hmet_band_width", r->hmet_band_width, 100.0},
  };
  // The comparison is exact, so a default must be the same double as the literal in the table, not
  // merely close to it.
  for (const auto& c : reals) EXPECT_EQ(c.value, c.expected) << c.field;

  struct integer_default {
    const char* field;
    int64_t value;
    int64_t expected;
  };
  // The list mixes starting values that are not zero with switches that must start at 0, such as
  // run_flag and long_term.
  const integer_default integers[] = {
      {"float_maps_read", r->float_maps_read, 1},
      {"overtype", r->overtype, 2},
      {"ov_routing_buffer", r->ov_routing_buffer, 1},
      {"ov_transport_buffer", r->ov_transport_buffer, 1},
      {"gw_buffer", r->gw_buffer, 1},
      {"chan_routing_first_call", r->chan_routing_first_call, 1},
      {"rain_record_index", r->rain_record_index, 1},
      {"snap_time_step", r->snap_time_step, 3600},
      {"final_gw_map_flag", r->final_gw_map_flag, 1},
      {"hmet_station_count", r->hmet_station_count, 1},
      {"hmet_flag", r->hmet_flag, 1},
      {"x_freq", r->x_freq, -1},
      {"xwin_width", r->xwin_width, 1000},
      {"xwin_height", r->xwin_height, 660},
      {"flush_buffer", r->flush_buffer, 5000},
      {"first_event", r->first_event, 1},
      {"run_flag", r->run_flag, 0},
      {"long_term", r->long_term, 0},
      {"storm_drain", r->storm_drain, 0},
      {"nutrients", r->nutrients, 0},
      {"sacramento", r->sacramento, 0},
      {"optimize", r->optimize, 0},
  };
  for (const auto& c : integers) EXPECT_EQ(c.value, c.expected) << c.field;

  EXPECT_STREQ(r->con_output_name, "con_output");
  // A name counts as empty when its first character is the terminator; the bytes after it are not
  // examined.
  for (const char* name : {r->storm_sewer_file, r->overland_lake_file, r->water_table_file,
                           r->sacramento_file, r->gipl_file, r->daily.daily_output_file}) {
    EXPECT_EQ(name[0], '\0');
  }
}

TEST(ModelState, FreshRecordNamesEveryGrowableArrayAndLeavesItEmpty) {
  // The order is part of the check: it must be the order in which VESKA_CONSTITUENT_ARRAYS lists
  // the fields, so an array added there needs its name at the same place here.
  const std::vector<std::string> expected = {
      "OV_MASS_INIT",        "OV_MASS_FINAL",        "OV_MASS_OUT",
      "OV_QLAT_MASS",        "OV_MASS_DECAY",        "OV_POINT_MASS",
      "OV_EXFIL_MASS",       "OV_PRECIP_MASS",       "OV_INFIL_MASS",
      "OV_MASS_ERROR",       "OV_LAND_MASS",         "OV_LAND_MASS_INIT",
      "OV_LAND_MASS_FINAL",  "OV_UPTAKE_MASS",       "event_ov_mass_init",
      "event_ov_decay_mass", "event_ov_uptake_mass", "event_ov_infil_mass",
      "event_ov_exfil_mass", "event_ov_qlat_mass",   "event_ov_mass_out",
      "event_ov_point_mass", "event_ov_precip_mass", "event_ov_land_mass",
      "event_ov_neg_mass",   "ov_out_dmt",           "ov_point_dmt",
      "ov_decay_dmt",        "ov_infil_dmt",         "ov_qlat_dmt",
      "ov_uptake_dmt",       "ov_precip_dmt",        "ov_dlv_dmt",
      "ov_dlv_dmt_in",       "ov_dlv_dmt_out",       "GLOBAL_MASS_CON_ERROR",
      "GLOBAL_MASS_DECAY",   "GLOBAL_MASS_INIT",     "GLOBAL_MASS_FINAL",
      "GLOBAL_POINT_SOURCE", "GLOBAL_MASS_OUT",      "GLOBAL_GW_MASS",
      "ov_exit_mass",        "precip_conc",          "water_soil_partition_coef",
      "OV_DLV_GAIN_MASS",    "OV_DLV_LOSS_MASS",     "ov_exfil_dmt",
      "GLOBAL_DLV_GAIN",     "GLOBAL_DLV_LOSS",      "GLOBAL_PRECIP_MASS",
      "event_ov_dlv_gain_mass", "event_ov_dlv_loss_mass", "infil_mass_unmapped",
      "infil_mass_unmapped_prev"};
  replace_io rio;
  auto r = fresh_record(rio);
  std::vector<std::string> names;
  std::vector<long> sizes;
// Applied to each listed field, this adds one name and one size, which keeps the two vectors in
// step.
#define VESKA_COLLECT_ARRAY(field) \
  names.push_back(r->field.name);  \
  sizes.push_back(r->field.get_num_cells());
  VESKA_CONSTITUENT_ARRAYS(VESKA_COLLECT_ARRAY)
#undef VESKA_COLLECT_ARRAY
  EXPECT_EQ(names, expected);
  EXPECT_EQ(sizes, std::vector<long>(expected.size(), 0));

  EXPECT_STREQ(r->constituent_type.name, "constituent_type");
  EXPECT_EQ(r->constituent_type.get_num_cells(), 0);
  EXPECT_STREQ(r->soil_mass.name, "soil_mass");
  EXPECT_STREQ(r->soil_conc.name, "soil_conc");
  EXPECT_EQ(r->soil_mass.plane_count, 0);
  EXPECT_EQ(r->soil_conc.plane_count, 0);
}

TEST(ModelState, FreshRecordHasZeroTablesAndNoSubRecords) {
  replace_io rio;
  const auto r = fresh_record(rio);
  // The loops below run to these constants, and the index test that follows relies on 99999 being
  // the last entry.
  ASSERT_EQ(main_var_struct::kRainDateEntries, 100000);
  ASSERT_EQ(main_var_struct::kEventEntries, 100000);
  ASSERT_EQ(main_var_struct::kSoilTypeEntries, 100000);
  for (int64_t i = 0; i < main_var_struct::kRainDateEntries; ++i) {
    // ASSERT stops at the first bad entry, where EXPECT could report up to 100000 failures.
    ASSERT_TRUE(all_bytes_zero(r->rain_dates[i])) << "date " << i;
  }
  for (int64_t i = 0; i < main_var_struct::kEventEntries; ++i) {
    ASSERT_EQ(r->event_start_jul[i], 0.0) << "event " << i;
  }
  for (int64_t i = 0; i < main_var_struct::kSoilTypeEntries; ++i) {
    ASSERT_TRUE(all_bytes_zero(r->layered_soils[i])) << "soil type " << i;
  }
  EXPECT_TRUE(all_bytes_zero(r->sac_params));
  EXPECT_TRUE(all_bytes_zero(r->congw));
  EXPECT_TRUE(all_bytes_zero(r->mtable_flags));
  EXPECT_TRUE(all_bytes_zero(r->st_mtable_flags));
  EXPECT_TRUE(all_bytes_zero(r->peak_date));
  EXPECT_TRUE(all_bytes_zero(r->rain_date));
  EXPECT_TRUE(all_bytes_zero(r->permafrost_soil));
  EXPECT_EQ(r->radar.cell_map, nullptr);
  EXPECT_EQ(r->radar.grid, nullptr);
  EXPECT_EQ(r->radar.cell_count, 0);
  EXPECT_EQ(r->drain, nullptr);
  EXPECT_EQ(r->ov_sed, nullptr);
  EXPECT_EQ(r->bmp, nullptr);
  EXPECT_EQ(r->lumo_flux_data, nullptr);
  EXPECT_EQ(r->nutrient_main, nullptr);
  EXPECT_EQ(r->calib_results, nullptr);
  EXPECT_TRUE(r->con_map_datasets.empty());
  EXPECT_TRUE(r->con_ln_datasets.empty());
  // These sub-records do not start as all zeros, so their defaults are checked one by one.
  EXPECT_EQ(r->soil_transport.num_cells, -1);
  EXPECT_EQ(r->snow_temperature.nodata, -999.99);
  EXPECT_EQ(r->snow_temperature.factor, 1.0);
  EXPECT_EQ(r->snow_temperature.step_number, 1);
}

// File values index the fixed tables only through the checked access: the last entry of each
// table is reachable, one past it is refused with the file named.
TEST(ModelState, FixedTablesRefuseFileIndicesPastTheirEnd) {
  replace_io rio;
  auto r = fresh_record(rio);
  err_struct err;
  // at() returns a reference, so the entry can be assigned through it; the file name and err are
  // used only when the index is refused.
  r->event_start_jul.at(99999, "p.dat", err) = 2451545.0;
  r->rain_dates.at(99999, "p.dat", err).year = 2005;
  r->layered_soils.at(99999, "soils.tbl", err).porosity[0] = 0.4;
  EXPECT_EQ(r->event_start_jul[99999], 2451545.0);

  EXPECT_THROW(r->event_start_jul.at(100000, "p.dat", err), int);
  EXPECT_THROW(r->rain_dates.at(100000, "p.dat", err), int);
  EXPECT_THROW(r->layered_soils.at(100000, "soils.tbl", err, 7), int);
  // The refusals add to one message stream in the order they happened, and each names its own
  // table.
  EXPECT_EQ(err.message.str(),
            "Error: index 100000 in file p.dat is outside the event start time table (0 to "
            "99999).\n"
            "Error: index 100000 in file p.dat is outside the precipitation record date table "
            "(0 to 99999).\n"
            "Error: index 100000 on line 7 of file soils.tbl is outside the layered soil table "
            "(0 to 99999).\n");
}

// Every kind of owned storage is filled as start-up and the readers do; the sanitizer build
// reports any of it that is not released exactly once. The drain record is made without the
// storm-drain option, and the nutrient object of the options is never handed over.
TEST(ModelState, FilledRecordReleasesEverythingItOwnsOnce) {
  replace_io rio;
  auto r = fresh_record(rio);

  r->drain = std::make_unique<drain_var_struct>();
  l_alloc(&r->drain->us_junc, 4, "us_junc");
  l2_alloc(3, 4, &r->drain->sec_type, "sec_type");

  r->bmp = std::make_unique<BMP_struct>();
  d_alloc(&r->bmp->inflow_var, 2, "BMP->inflow_var");
  d_alloc(&r->bmp->outflow_var, 2, "BMP->outflow_var");

  r->ov_sed = std::make_unique<ov_sed_var_struct>();
  d_alloc(&r->ov_sed->spec_grav, 3, "spec_grav");
  d3_alloc(5, 3, 4, &r->ov_sed->sed_fract, "sed_fract");

  d2_alloc(2, 3, &r->permafrost_soil.Thick, "Thick");
  d2_alloc(3, 4, &r->permafrost_soil.Dn_init, "Dn_init");
  l_alloc(&r->radar.cell_map, 5, "veska_to_precip");

  // Unlike its neighbours this member is a raw pointer, so the record has to release both the
  // object and the arrays hung on it.
  r->lumo_flux_data = new lumo_data_struct(&rio);
  l_alloc(&r->lumo_flux_data->cell_segment, 5, "cell_segment");
  d_alloc(&r->lumo_flux_data->flux_sums, 2, "flux_sums");

  r->nutrient_main = std::make_unique<nutr_main>(&rio);
  r->options.nutrient_object = std::make_unique<nutr_main>(&rio);

  // Only the second of the two lists receives a dataset, so release also has to cope with an empty
  // list.
  r->con_map_datasets.resize(2);
  r->con_map_datasets[1].push_back(std::make_unique<output_2dg_dataset>(&rio));
  r->con_ln_datasets.resize(1);
  r->con_ln_datasets[0].push_back(std::make_unique<output_ln_dataset>());

  r->OV_MASS_INIT.add_cells(3, 0.0);
  r->soil_mass.add_arrays(2, 0.0, 4, 3);
  r->soil_transport.theta.add_arrays(4, 0.0, 3);
  EXPECT_EQ(r->OV_MASS_INIT.get_num_cells(), 3);
  // Two planes were added: index 2 still reaches one, and index 3 gives null.
  EXPECT_NE(r->soil_mass[2], nullptr);
  EXPECT_EQ(r->soil_mass[3], nullptr);
  // Nothing was addressed out of range and no handle was overwritten, so release is silent.
  testing::internal::CaptureStdout();
  // The record is destroyed while output is being captured, so a complaint made during release
  // would show up as text.
  r.reset();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A start-up that stopped after the mask reader knows the cell count but made no per-cell
// table; releasing the record passes over every table it never made.
TEST(ModelState, RecordOfAStartUpStoppedAfterTheMaskReleasesCleanly) {
  replace_io rio;
  auto r = fresh_record(rio);
  // The count says four cells, yet no per-cell table exists. Release code that trusted the count
  // alone would follow null pointers.
  r->cell_count = 4;
  l2_alloc(3, 3, &r->mask, "mask");
  testing::internal::CaptureStdout();
  r.reset();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ModelState, LumoFluxFreePassesOverANullRecord) {
  lumo_data_struct* none = nullptr;
  // The function takes the address of the pointer, so there are two nulls to pass over: a null
  // record and a null address.
  lumoFluxFree(&none);
  lumoFluxFree(nullptr);
  EXPECT_EQ(none, nullptr);
}

TEST(ModelState, ArrayIndexedOutOfRangeIsNamedWhenTheRecordGoes) {
  replace_io rio;
  auto r = fresh_record(rio);
  r->OV_MASS_INIT.add_cells(2, 0.0);
  // The array has two cells, so index 3 is out of range. The access itself does not stop the run;
  // the array is named when it is destroyed.
  r->OV_MASS_INIT[3] = 1.0;
  testing::internal::CaptureStdout();
  r.reset();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: bad range addressed in array OV_MASS_INIT\n");
}

// Batch and calibration runs build one record per model run in the same process.
TEST(ModelState, ManyRecordsInARowReleaseTheirStorage) {
  replace_io rio;
  for (int run = 0; run < 50; ++run) {
    auto r = fresh_record(rio);
    // Nothing of the run before is seen by this one.
    ASSERT_EQ(r->drain, nullptr);
    ASSERT_EQ(r->event_start_jul[1], 0.0);
    r->drain = std::make_unique<drain_var_struct>();
    d_alloc(&r->drain->Q_junc, 10, "Q_junc");
    // Index 10 is the last valid one for a size of 10, since these arrays keep an extra entry for
    // counting from 1.
    ASSERT_EQ(r->drain->Q_junc[10], 0.0);
    // run + 1 is nonzero even in the first round, so a value carried over would fail the check at
    // the top of the next one.
    r->event_start_jul[1] = run + 1;
  }
}

}  // namespace
