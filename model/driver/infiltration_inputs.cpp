// The soil inputs of the chosen infiltration method and, through Read_Infiltration, the
// land-surface readers: area reduction, evapotranspiration, snow canopy, groundwater and the
// Richards soil column.
#include <algorithm>
#include <string>

#include "allocators.h"
#include "c_format.h"
#include "mapping_table.h"
#include "mapping_table_records.h"
#include "model_state.h"
#include "richards_column.h"
#include "richards_soil.h"
#include "soil_tables.h"
#include "startup_readers.h"
#include "veska_sim.h"

using startup_readers::announce;
using startup_readers::announce_plain;
using startup_readers::read_map_or_table;
using startup_readers::table_present;

namespace {

// Each number goes to read_table together with the arrays that receive that table's columns, so a
// number and the array list at its call have to change together.
constexpr int64_t kGreenAmptTable = 4;
constexpr int64_t kInitialMoistureTable = 5;
constexpr int64_t kEvapotranspirationTable = 8;
constexpr int64_t kAreaReductionTable = 19;
constexpr int64_t kSnowCanopyTable = 36;

// Cell arrays count from 1, so element 0 is left alone and an n of 0 changes nothing.
void scale(double* values, int64_t n, double divisor) {
  for (int64_t i = 1; i <= n; ++i) values[i] /= divisor;
}

}  // namespace

// With none of the four methods chosen it returns at once, so evapotranspiration, snow canopy and
// groundwater inputs are not read either. The order matters at the end: Read_Richards uses the
// alb, veg, Kt and Rs arrays that Read_ET fills, so it has to come after it.
void veska_sim::Read_Infiltration() {
  main_var_struct& s = *state;
  if (s.inf_green_ampt == 0 && s.inf_redistribution == 0 && s.inf_multi_layer == 0 &&
      s.inf_richards == 0) {
    return;
  }
  Read_Area_Reduction();

  // The mapping table is loaded first and the single-property maps after it, into the same arrays,
  // so a map given for one property replaces the table's values for that property alone.
  if (s.inf_green_ampt != 0 || s.inf_redistribution != 0) {
    const bool table = table_present(s, s.mtable_flags.ga_infiltration);
    if (table) {
      startup_readers::read_table(s, *mtable, err, kGreenAmptTable, s.ks_map, s.hc_map, s.phi_map,
                                  s.lam_map, s.thr_map, s.field_capacity, s.Wp);
    }
    if (s.conductivity != 0) {
      read_map_or_table(
          s, {s.conductivity_fp, s.conductivity_file,
              "reading saturated hydraulic conductivity map from file: ",
              "reading saturated hydraulic conductivity table and map from the master table file",
              s.ks_map});
      // The division applies whether the values came from a map or from the table, so both have to
      // be in cm/h: 3.6 cm/h becomes 3.6 / 360000 = 0.00001 m/s.
      scale(s.ks_map, s.cell_count, 360000.0);  // cm/h to m/s
    }
    if (s.capillary != 0) {
      read_map_or_table(
          s, {s.capillary_fp, s.capillary_file, "reading capillary drive map from file: ",
              "reading capillary drive map from the master table file", s.hc_map});
      // As with conductivity, both sources share the conversion: 25 cm becomes 0.25 m. Porosity,
      // read next, is stored as given.
      scale(s.hc_map, s.cell_count, 100.0);  // cm to m
    }
    if (s.porosity != 0) {
      read_map_or_table(s,
                        {s.porosity_fp, s.porosity_file, "reading porosity map from file: ",
                         "reading porosity table and map from the master table file", s.phi_map});
    }
    if (s.inf_redistribution != 0) {
      // Redistribution needs the pore index from its own map or from the Green-Ampt table; when
      // there is neither, the run is refused here, before anything is read into lam_map. The
      // residual saturation below follows the same rule with thr_map.
      if (s.pore_index == 0 && !table) {
        err.message << "For infiltration redistribution, pore index map must be specified\n";
        throw 400;
      }
      read_map_or_table(
          s, {s.pore_index_fp, s.pore_index_file, "reading pore distribution index map from file: ",
              "reading pore distribution index map from master table file", s.lam_map});
      if (s.residual_sat == 0 && !table) {
        err.message
            << "For infiltration redistribution, residual saturation map must be specified\n";
        throw 400;
      }
      read_map_or_table(
          s, {s.residual_sat_fp, s.residual_sat_file, "reading residual saturation map from file: ",
              "reading residual saturation map from the master table file", s.thr_map});
    }
  }

  if (s.inf_multi_layer != 0) {
    subsurface_soil_tables readers(err);
    int64_t soils = 0;
    if (table_present(s, s.mtable_flags.multi_layer_ga_infil)) {
      soils = mtable->Read_multi_layered_soil_data(s.mapping_table_file, s.soiltype,
                                                   s.layered_soils, readers, index_map_frame_of(s));
      // A missing soil index map is stored, not yet issued: the handler issues it.
      if (soils < 0 && err.code != 0) throw err.code;
    } else {
      announce(s, c_format("reading soil map from file: %s\n", s.soil_type_map_file));
      startup_readers::require_input(err, s.soil_type_map_fp, s.soil_type_map_file, "soil type");
      startup_readers::read_grid(s, s.soil_type_map_fp, s.soil_type_map_file, s.data);
      for (int64_t i = 1; i <= s.grid_rows; ++i) {
        for (int64_t j = 1; j <= s.grid_cols; ++j) {
          // The mask holds the cell number at each grid position and 0 where there is no cell. If
          // mask[3][7] is 42, data[3][7] becomes the soil of cell 42. The grid in s.data is only
          // an intermediate store, so it has to be unpacked before another grid is read into it.
          const int64_t cell = s.mask[i][j];
          if (cell != 0) s.soiltype[cell] = s.data[i][j];
        }
      }
      startup_readers::require_input(err, s.soil_layer_input_file_fp, s.soil_layer_input_file_file,
                                     "multi-layer soil table");
      soils = read_multi_table(s.soil_layer_input_file_fp, s.layered_soils, s.rio, err);
    }
    // Checks the result of both branches: an empty table ends here, and so does a negative count
    // that came without an error code.
    if (soils < 1) {
      err.message << "Error when reading the multi-layered soil data: number of soils is < 1";
      throw 400;
    }
    if (s.options.permafrost_gipl != 0 || s.options.multi_layer_infil_gipl != 0) {
      // Setup_GIPL, which runs before the infiltration inputs, made the node maps.
      for (int64_t i = 1; i <= s.cell_count; ++i) {
        // The linkage is handed soiltype and layered_soils, so it can run only after both have
        // been read above.
        GIPL_node_linkage_to_multilayeredGA(i, s.permaf_mask, s.GIPL_soiltype, s.numcells, nullptr,
                                            s.node_toGIPL, s.node_fromGIPL, s.permafrost_soil,
                                            s.soiltype, s.layered_soils, s.inf_multi_layer, err);
      }
    }
    for (int64_t i = 1; i <= s.cell_count; ++i) {
      const layered& soil = s.layered_soils.at(s.soiltype[i], s.soil_type_map_file, err);
      // A soil the table never described would infiltrate with zero porosity and conductivity.
      if (soil.porosity[0] <= 0.0) {
        err.message << c_format(
            "Error: soil %ld of cell %ld is not described by the multi-layer soil table.\n",
            static_cast<long>(s.soiltype[i]), static_cast<long>(i));
        throw 400;
      }
      // The cell's overall moisture starts as that of the first layer. The soil record counts its
      // layers from 0 and THETA_ML from 1, hence the shift by one below: THETA_ML[i][3] takes
      // init_moisture[2].
      s.theta_all[i] = soil.init_moisture[0];
      for (int layer = 1; layer <= 3; ++layer) {
        s.THETA_ML[i][layer] = soil.init_moisture[layer - 1];
      }
    }
  }

  Read_ET();
  if (s.snow_canopy_intercept != 0) Read_Snow_Canopy();
  Read_GW1();
  Read_Richards();
}

// A named file takes precedence, and the mapping table is consulted only when the file name is
// empty. A file that is named but cannot be opened is an error and does not fall back to the
// table.
void veska_sim::Read_Area_Reduction() {
  main_var_struct& s = *state;
  if (s.area_reduction == 0) return;
  const char* name = s.options.area_reduction_file;
  if (name[0] != '\0') {
    gFILE file(s.rio);
    if (!file.open(name, "r")) throw_file_open_error("area reduction", name);
    announce(s, c_format("reading area reduction map from file: %s\n", name));
    startup_readers::read_map(s, file, name, 3, nullptr, s.area_redux);
    file.close();
  } else if (table_present(s, s.mtable_flags.area_reduction)) {
    announce_plain(s, "reading area reduction map from the mapping table file.");
    startup_readers::read_table(s, *mtable, err, kAreaReductionTable, s.area_redux);
  }
  // The input gives the fraction to take away, while the array keeps the fraction that remains:
  // 0.25 becomes 0.75. Running this twice on the same values would turn them back, so it must
  // happen once per reading.
  for (int64_t i = 1; i <= s.cell_count; ++i) s.area_redux[i] = 1.0 - s.area_redux[i];
}

// Loads the table's four columns first and then lets single maps replace them one by one. The
// albedo map is considered only in long-term runs, and the vegetation, transmission, canopy and
// wilting point maps only when the Penman method is chosen as well. Initial soil moisture stands
// outside those conditions, so event runs get it too.
void veska_sim::Read_ET() {
  main_var_struct& s = *state;
  const bool table = table_present(s, s.mtable_flags.evapotranspiration);
  if (table) {
    startup_readers::read_table(s, *mtable, err, kEvapotranspirationTable, s.alb, s.veg, s.Kt,
                                s.Rs);
  }
  if (s.albedo != 0 && s.long_term != 0) {
    read_map_or_table(s, {s.albedo_fp, s.albedo_file, "reading albedo map from file: ",
                          "reading albedo table and map from the master table file", s.alb});
    // The snow-adjusted albedo starts equal to the bare one, so this copy has to follow the last
    // write to alb.
    for (int64_t i = 1; i <= s.cell_count; ++i) s.albedo_w_snow[i] = s.alb[i];
  }
  if (s.et_calc_penman != 0 && s.long_term != 0) {
    if (s.vheight != 0) {
      read_map_or_table(
          s, {s.vheight_fp, s.vheight_file, "reading vegetation-height map from file: ",
              "reading vegetation-height table and map from the master table file", s.veg});
    }
    if (s.tcoeff != 0) {
      read_map_or_table(
          s, {s.tcoeff_fp, s.tcoeff_file, "reading transmission-coefficient map from file: ",
              "reading transmission-coefficient table and map from the master table file", s.Kt});
    }
    if (s.canopy != 0) {
      read_map_or_table(
          s, {s.canopy_fp, s.canopy_file, "reading canopy resistance map from file: ",
              "reading canopy resistance table and map from the master table file", s.Rs});
    }
    if (s.wilting_point != 0) {
      if (s.Wp != nullptr) {
        read_map_or_table(
            s, {s.wilting_point_fp, s.wilting_point_file, "reading wilting point map from file: ",
                "reading wilting point table and map from the master table file", s.Wp});
      } else if (startup_readers::is_open(s.wilting_point_fp)) {
        // Only redistribution keeps a wilting point per cell.
        announce(s, c_format("wilting point map %s is not used by this infiltration method\n",
                             s.wilting_point_file));
      }
    }
  }
  if (s.moisture != 0) {
    // An open moisture map wins, and the table is then not consulted for thi.
    if (startup_readers::is_open(s.moisture_fp)) {
      announce(s, c_format("reading soil moisture map from file: %s\n", s.moisture_file));
      startup_readers::read_map(s, s.moisture_fp, s.moisture_file, 1, s.thi);
    } else {
      announce_plain(s, "reading soil moisture table and map from the master table file");
      if (table_present(s, s.mtable_flags.ga_soil_moisture)) {
        startup_readers::read_table(s, *mtable, err, kInitialMoistureTable, s.thi);
      }
    }
  }
}

// The mapping table is the only source for these three arrays. The switch snow_canopy_intercept is
// tested by the caller, not here.
void veska_sim::Read_Snow_Canopy() {
  main_var_struct& s = *state;
  startup_readers::read_table(s, *mtable, err, kSnowCanopyTable, s.SHD, s.LAI_Max, s.LAI_Min);
}

// Builds the soil column in a fixed order: node counts, soil table, column arrays sized by the
// node total, root depth, initial state, and last the per-cell values taken from that state.
void veska_sim::Read_Richards() {
  main_var_struct& s = *state;
  if (s.inf_richards == 0) return;
  // Tested before the node lists are freed, so a refused option leaves the existing lists as they
  // were.
  if (s.richards_c_option != 1 && s.richards_c_option != 2) {
    err.message << "Error: a Richards infiltration run needs RICHARDS_C_OPTION brooks or "
                   "havercamp.\n";
    throw 400;
  }
  const bool loud = s.super_quiet == 0;
  if (loud) c_printf("Reading Soil Table");
  // Soil ids from the table index the per-soil node counts directly.
  for (int64_t** list : {&s.num1, &s.num2, &s.num3}) {
    // Freeing before allocating lets a repeated call replace the lists. The loop clears index
    // kRichardsMaxSoilId too, which is why the recorded list length is one more than the largest
    // id.
    l_free(list);
    l_alloc(list, kRichardsMaxSoilId, "num");
    for (int64_t k = 0; k <= kRichardsMaxSoilId; ++k) (*list)[k] = 0;
  }
  s.richards_list_length = kRichardsMaxSoilId + 1;
  richards_soil_table_args args;
  // These are copies of the pointers, so they must be taken after the allocations above; taken
  // earlier, they would still hold the freed lists.
  args.num1 = s.num1;
  args.num2 = s.num2;
  args.num3 = s.num3;
  args.option = s.richards_c_option;
  args.cell_count = s.cell_count;
  args.numcells = s.numcells;
  args.elev = s.elev;
  args.bottom_elev = s.bottom_elev;
  args.aquifer_delta_z = s.aquifer_delta_z;
  args.water_table = s.water_table;
  args.soiltype = s.soiltype;
  args.long_term = s.long_term;
  args.alb = s.alb;
  args.veg = s.veg;
  args.Kt = s.Kt;
  args.Rs = s.Rs;
  args.numtot = s.numtot;
  args.layered_soils = &s.layered_soils;
  int64_t nodes = 0;
  // An open soil layer file takes precedence over the mapping table.
  if (static_cast<FILE*>(s.soil_layer_input_file_fp) != nullptr) {
    // The free-format table names no index map: the soil-type map supplies the soils.
    startup_readers::require_input(err, s.soil_type_map_fp, s.soil_type_map_file, "soil type");
    startup_readers::read_grid(s, s.soil_type_map_fp, s.soil_type_map_file, s.data);
    for (int64_t i = 1; i <= s.grid_rows; ++i) {
      for (int64_t j = 1; j <= s.grid_cols; ++j) {
        if (s.mask[i][j] != 0) s.soiltype[s.mask[i][j]] = s.data[i][j];
      }
    }
    args.layout = 0;
    nodes = read_soil_table(s.soil_layer_input_file_fp, args, s.rio, err);
  } else {
    subsurface_soil_tables readers(err);
    nodes = mtable->ReadRichardsData(s.mapping_table_file, s.richards_c_option, args, readers,
                                     index_map_frame_of(s));
    // With -1 there is no node total to size the columns with, so the member returns without
    // allocating or initializing them.
    if (nodes == -1) return;
  }
  c_printf("   Done\n");

  // Must come before initialize_rich and before THETA is read below, since the node total just
  // obtained sets the size of the columns.
  allocate_richards_columns(s, nodes);
  // Allocated only once; a later call keeps the array and overwrites its values.
  if (s.root_depth == nullptr) d_alloc(&s.root_depth, s.cell_count, "root_depth");
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    double depth = s.soil_moist_depth / 100.0;
    if (s.long_term != 0 && s.et_calc_penman != 0 && s.veg != nullptr) {
      // The root zone is no deeper than the soil moisture depth, and shallower where the
      // vegetation value is smaller. With soil_moist_depth 50 the limit is 0.5, so a veg of 0.3
      // gives 0.3 and a veg of 2 gives 0.5.
      depth = std::min(s.veg[i], depth);
    }
    s.root_depth[i] = depth;
  }
  if (loud) c_printf("Initialize Richards Params");
  initialize_rich(s, err);
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    // The time step goes from seconds to hours: 1800 becomes 0.5.
    s.dtr[i] = s.time_step / 3600.0;
    // One exfiltrating cell is enough to set the run-wide surface_saturated flag, while
    // sat_source_cell marks the cell itself. Neither is cleared here.
    if (s.water_table != 0 && s.yes_exfil[i] == 1) {
      s.surface_saturated = 1;
      s.sat_source_cell[i] = 1;
    }
    // Takes the moisture of the column's first node, so it has to follow initialize_rich.
    s.theta_all[i] = s.THETA[i][1];
  }
  if (loud) c_printf("   Done\n");
}
