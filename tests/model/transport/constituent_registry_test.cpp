// The constituent registry on a grid of 5 cells: shapes after each call, the kinds, and the
// rows shared with the nutrient module.

#include "constituent_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "err_struct.h"
#include "model_state.h"
#include "nutrient_arrays_double.h"
#include "replace_io.h"

namespace {

// Each test starts from a record of 5 cells, 2 soil layers and 3 sediment classes. The switches
// soil_con_trans, sediment_contam and nutrients are left to the test, which sets them before
// contaminants() or nutrients(), because the shapes made by those calls depend on them.
class ConstituentRegistryTest : public ::testing::Test {
 protected:
  static constexpr long kCells = 5;

  void SetUp() override {
    s.cell_count = kCells;
    s.soil_con_layers = 2;
    s.sed_flags.num_classes = 3;
  }
  // The fifth argument tells the two calls apart: 0 registers contaminants and needs no module, 1
  // registers the nutrient species and takes their rows from the module.
  void contaminants(int64_t n) { malloc_basic_constituents(s, err, n, kCells, 0, nullptr); }
  void nutrients() { malloc_basic_constituents(s, err, 9, kCells, 1, &module); }

  // Every per-constituent array of the families in use holds an entry per constituent.
  void expect_every_array_covers_the_registry() { expect_every_array_covers(s); }
  // Static and given the record, so that a test that builds its own records in a loop can use it
  // as well. Soil and sediment arrays are compared only when their switch is on; the other arrays
  // must match the constituent count in any case, zero included.
  static void expect_every_array_covers(main_var_struct& s) {
    const long n = static_cast<long>(s.num_constituents);
    // One column more than there are layers: 2 layers give 3 columns.
    const long columns = static_cast<long>(s.soil_con_layers + 1);
// The lists of arrays are macros that apply their argument to each name, so an array added to a
// list is checked here without further work. The #name text tells which array failed.
#define VESKA_EXPECT_CELLS(name) EXPECT_EQ(s.name.num_cells, n) << #name;
#define VESKA_EXPECT_ROWS(name) EXPECT_EQ(s.name.row_count, n) << #name;
    VESKA_CONSTITUENT_ARRAYS(VESKA_EXPECT_CELLS)
    VESKA_OV_CONSTITUENT_TABLES(VESKA_EXPECT_ROWS)
    if (s.soil_con_trans != 0) {
      VESKA_SOIL_CONSTITUENT_TOTALS(VESKA_EXPECT_CELLS)
      VESKA_SOIL_CONSTITUENT_TABLES(VESKA_EXPECT_ROWS)
      EXPECT_EQ(s.soil_mass.plane_count, n);
      EXPECT_EQ(s.soil_conc.plane_count, n);
      EXPECT_EQ(s.soil_diss_fraction.plane_count, n);
      for (flex_array_3d* t : {&s.soil_mass, &s.soil_conc, &s.soil_diss_fraction}) {
        // Without constituents there is no plane whose rows and columns could be compared, so only
        // the plane count is checked.
        if (n == 0) continue;
        EXPECT_EQ(t->plane_rows, s.cell_count);
        EXPECT_EQ(t->plane_cols, columns);
      }
    }
    if (s.sediment_contam != 0) {
      VESKA_SED_CONSTITUENT_TOTALS(VESKA_EXPECT_CELLS)
      VESKA_SED_CONSTITUENT_TABLES(VESKA_EXPECT_ROWS)
      EXPECT_EQ(s.sed_sorbed_conc.plane_count, n);
      EXPECT_EQ(s.sed_contam_work4.plane_count, n);
      if (n > 0) {
        EXPECT_EQ(s.sed_sorbed_conc.plane_cols, s.sed_flags.num_classes);
      }
    }
#undef VESKA_EXPECT_CELLS
#undef VESKA_EXPECT_ROWS
    EXPECT_EQ(s.constituent_type.num_cells, n);
  }

  // The module outlives the record, as the nutrient module outlives the tables that share its
  // rows: the record must free only its own rows.
  nutrient_arrays_double module{kCells, 20};
  replace_io rio;
  // Members are built in the order they are declared and destroyed in reverse. So rio exists
  // before the record takes its address, and the record is gone before the module whose rows it
  // points to.
  main_var_struct s{&rio};
  err_struct err;
};

// No registry call is made here, so this fixes the state that a record has from its construction.
TEST_F(ConstituentRegistryTest, RunWithoutConstituentsKeepsEveryArrayEmpty) {
  EXPECT_EQ(s.num_constituents, 0);
  EXPECT_EQ(s.q_cell_point, nullptr);
  expect_every_array_covers_the_registry();
}

// A call with no constituents is not without effect: it still makes the per-cell work arrays,
// while the arrays sized by constituent stay empty even with soil and sediment switched on.
TEST_F(ConstituentRegistryTest, ContaminantCallOfNoneMakesOnlyTheCellWorkArrays) {
  s.soil_con_trans = 1;
  s.sediment_contam = 1;
  contaminants(0);
  EXPECT_EQ(s.num_constituents, 0);
  EXPECT_EQ(s.num_contaminants, 0);
  EXPECT_EQ(s.soil_exfil_vol.num_cells, 0);
  EXPECT_EQ(s.soil_dissolved_fraction.row_count, 0);
  ASSERT_NE(s.q_cell_point, nullptr);
  ASSERT_NE(s.source_ov_cell, nullptr);
  // Cells count from 1, so index kCells is the last cell and the array needs kCells + 1 entries.
  EXPECT_EQ(s.q_cell_point[kCells], 0.0);
  EXPECT_EQ(s.contam_load_map, nullptr) << "no load map without the card";
  expect_every_array_covers_the_registry();
}

// Traces the numbering: 3 contaminants take 1 to 3, the 9 nutrient species 4 to 12, and with soil
// transport four companions take 13 to 16. Without soil transport the list ends at 12.
TEST_F(ConstituentRegistryTest, ContaminantsThenNutrientsAppendBehindWithSharedRows) {
  for (int soil = 0; soil <= 1; ++soil) {
    SCOPED_TRACE(soil ? "with soil transport" : "without soil transport");
    // A new record for each pass, since the registry appends to what a record already holds. The
    // module is shared by both passes and must survive the end of each record.
    main_var_struct record{&rio};
    record.cell_count = kCells;
    record.soil_con_layers = 2;
    record.soil_con_trans = soil;
    record.nutrients = 1;
    record.sediment_contam = 1;
    record.sed_flags.num_classes = 3;
    malloc_basic_constituents(record, err, 3, kCells, 0, nullptr);
    // With soil transport each of the two calls adds one block of 5 cells: 5 after this call, 10
    // after the next.
    EXPECT_EQ(record.soil_exfil_vol.num_cells, soil ? kCells : 0);
    malloc_basic_constituents(record, err, 9, kCells, 1, &module);
    const long last = soil ? 16 : 12;
    EXPECT_EQ(record.num_constituents, last);
    EXPECT_EQ(record.num_contaminants, 3);
    // Everything behind the 3 contaminants counts here, companions included: 13 with soil
    // transport, 9 without.
    EXPECT_EQ(record.num_dlv_constituents, last - 3);
    EXPECT_EQ(record.first_dlv_constituent, 4);
    for (long c = 1; c <= last; ++c) {
      const con_type want = c <= 3    ? kContaminant
                            : c <= 12 ? kNutrientConstituent
                                      : kTransportModuleConstituent;
      EXPECT_EQ(record.constituent_type[c], want) << c;
    }
    EXPECT_EQ(record.constituent_type.bad_range, 0) << "no kind set past the last constituent";
    // Pointers are compared, not values: the tables must hold the module's own rows. Constituent c
    // is species c - 3, so 4 is species 1, 5 is species 2 and 12 is species 9.
    EXPECT_EQ(record.ov_contam_conc[4], module.species_conc(1));
    EXPECT_EQ(record.ov_contam_max_conc[12], module.species_max_conc(9));
    EXPECT_EQ(record.ov_contam_mass[5], module.species_mass(2));
    // The module has one dispersion row for all its species, so nine table entries hold the same
    // address. A record that freed its rows without regard to ownership would free this one nine
    // times.
    for (long c = 4; c <= 12; ++c) {
      EXPECT_EQ(record.ov_disp_coef_grid[c], module.ov_disp()) << "species " << c;
    }
    EXPECT_NE(record.ov_disp_coef_grid[3], module.ov_disp()) << "a contaminant owns its row";
    if (soil) {
      EXPECT_NE(record.ov_contam_conc[13], nullptr);
      EXPECT_EQ(record.ov_contam_conc[13][kCells], 0.0);
      // The companions have no species row in the module, so each needs a dispersion row apart
      // from the module's, filled with zeros up to the last cell.
      for (long c = 13; c <= 16; ++c) {
        ASSERT_NE(record.ov_disp_coef_grid[c], module.ov_disp()) << "companion " << c;
        EXPECT_EQ(record.ov_disp_coef_grid[c][kCells], 0.0);
      }
      EXPECT_EQ(record.soil_exfil_vol.num_cells, 2 * kCells);
      EXPECT_EQ(record.soil_mass[4], module.pool(1)) << "the pools follow the contaminants";
    }
    expect_every_array_covers(record);
  }
}

// With no contaminants in front the numbering starts at 1, so constituent c matches pool c of the
// module directly: 9 species and 4 companions give 13.
TEST_F(ConstituentRegistryTest, NutrientsAloneWithSoilTakeTheModulesSoilPools) {
  s.soil_con_trans = 1;
  s.nutrients = 1;
  s.sediment_contam = 1;
  nutrients();
  ASSERT_EQ(s.num_constituents, 13);
  EXPECT_EQ(s.first_dlv_constituent, 1);
  for (long c = 1; c <= 13; ++c) {
    EXPECT_EQ(s.constituent_type[c], c <= 9 ? kNutrientConstituent : kTransportModuleConstituent);
    EXPECT_EQ(s.soil_mass[c], module.pool(static_cast<int>(c))) << c;
  }
  EXPECT_EQ(s.ov_contam_conc[1], module.species_conc(1));
  EXPECT_EQ(s.soil_dissolved_fraction.row_count, 0) << "made by the contaminant call only";
  EXPECT_EQ(s.soil_exfil_vol.num_cells, kCells);
  expect_every_array_covers_the_registry();
  // Written through the table and read back through the module, which shows the sharing by its
  // effect and not only by address.
  s.ov_contam_conc[1][kCells] = 7.0;
  EXPECT_EQ(module.species_conc(1)[kCells], 7.0) << "one storage for transport and kinetics";
}

TEST_F(ConstituentRegistryTest, TableRowsReadBeforeTheCallKeepTheirValues) {
  // The contaminant table reader appends and fills its rows first.
  s.land_mass.add_arrays(2, 4.5, kCells);
  // Two entries exist before the call that registers two contaminants. The call must take them
  // over as they are; appending would give 4 and fail the count check at the end.
  s.precip_conc.add_cells(2, 0.25);
  s.soil_con_trans = 1;
  s.sediment_contam = 1;
  contaminants(2);
  EXPECT_EQ(s.land_mass[2][kCells], 4.5);
  EXPECT_EQ(s.precip_conc[2], 0.25);
  EXPECT_EQ(s.soil_dissolved_fraction.row_count, kCells);
  EXPECT_EQ(s.soil_layer_thickness.num_cells, 3);
  // The last class of the last cell, the far corner of the first plane, must be readable and zero.
  EXPECT_EQ(s.sed_sorbed_conc[1][kCells][3], 0.0);
  expect_every_array_covers_the_registry();
}

// The refusal comes as a thrown int with the text left in err. The constituent count is still 0
// afterwards, so nothing was registered before the module was found to be absent.
TEST_F(ConstituentRegistryTest, NutrientCallWithoutTheModuleEndsStartUp) {
  s.nutrients = 1;
  // Stays 0 if nothing is thrown, so the comparison with 400 also fails for a call that returns
  // normally.
  int code = 0;
  try {
    malloc_basic_constituents(s, err, 9, kCells, 1, nullptr);
  } catch (int thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, 400);
  EXPECT_NE(err.message.str().find("the run holds no nutrient module"), std::string::npos);
  EXPECT_EQ(s.num_constituents, 0);
}

}  // namespace
