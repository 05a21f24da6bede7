/*
 * Turns the run's switches into a list of methods, walks a fixed table of the inputs each method
 * needs, and stops at the first input that nothing supplies. A row is met by its own file, by an
 * alternative file or by a mapping table, and the refusal text is built from the same row that
 * failed. No file is opened here: only name fields and flags are looked at, so a file that is
 * named but does not exist passes. The order of the chosen methods, then the order of the rows,
 * decides which missing input is reported.
 */
#include "method_inputs.h"

#include <string>
#include <vector>

#include "err_struct.h"
#include "model_state.h"

namespace {

// The methods whose inputs are checked; the infiltration methods keep the codes of
// `infiltration_method`.
enum class method {
  // chosen_methods casts the option's number straight to this type, so the values 1 to 4 must stay
  // as they are. The enumerators without a value count on from 5 and may be reordered freely.
  green_ampt = 1,
  redistribution = 2,
  layered_soil = 3,
  richards = 4,
  sacramento,
  conceptual_groundwater,
  groundwater,
  snow_canopy,
  snow_elevation_bands,
};

using name_field = char (tavrinoptions::*)[kOptionNameSize];
using table_test = bool (*)(const main_var_struct&);

// One input of one method: the card that names its file, the mapping table that can stand in
// for it and a card whose file can stand in for it as well (either may be absent).
struct needed_input {
  method code;
  // Placed in the refusal between the method's name and "must be specified", so it has to be a
  // noun phrase without a full stop.
  const char* what;
  const char* card;
  // Points at the member of the options that holds the file name, so one table row can serve
  // whatever options object is checked. It is null for the snow canopy row, which can be met by a
  // table only.
  name_field file;
  const char* table;
  // Null together with the table name when no mapping table can replace the file.
  table_test table_given;
  // These two default to null so that a row without an alternative file can leave them out.
  const char* other_card = nullptr;
  name_field other_file = nullptr;
};

// Both parts are needed: a mapping table file for the run and the flag of the table in question. A
// flag alone does not count.
bool has_table(const main_var_struct& s, int64_t flag) { return s.mapping_table != 0 && flag != 0; }

bool green_ampt_table(const main_var_struct& s) {
  return has_table(s, s.mtable_flags.ga_infiltration);
}
bool moisture_table(const main_var_struct& s) {
  return has_table(s, s.mtable_flags.ga_soil_moisture);
}
bool layered_table(const main_var_struct& s) {
  return has_table(s, s.mtable_flags.multi_layer_ga_infil);
}
// The Richards reader takes the table of the chosen water-content relation only.
bool richards_table(const main_var_struct& s) {
  const master_table_flags& f = s.mtable_flags;
  // With richards_c_option 2 only the Havercamp flag counts, and with another value only the
  // Brooks flag. A project that chose 2 but supplies just the Brooks table must therefore still
  // name its soil files.
  return has_table(s, s.options.richards_c_option == 2 ? f.richards_havercamp : f.richards_brooks);
}
bool groundwater_boundary_table(const main_var_struct& s) {
  return has_table(s, s.mtable_flags.groundwater_boundary);
}
bool snow_canopy_table(const main_var_struct& s) {
  return has_table(s, s.mtable_flags.snow_canopy_interception);
}

using O = tavrinoptions;

// Within a method the rows keep the order in which its readers read them.
const needed_input kNeededInputs[] = {
    {method::green_ampt, "saturated hydraulic conductivity map", "CONDUCTIVITY",
     &O::conductivity_file, "GREEN_AMPT_INFILTRATION", green_ampt_table},
    {method::green_ampt, "capillary drive map", "CAPILLARY", &O::capillary_file,
     "GREEN_AMPT_INFILTRATION", green_ampt_table},
    {method::green_ampt, "porosity map", "POROSITY", &O::porosity_file, "GREEN_AMPT_INFILTRATION",
     green_ampt_table},
    {method::green_ampt, "initial soil moisture map", "MOISTURE", &O::moisture_file,
     "GREEN_AMPT_INITIAL_SOIL_MOISTURE", moisture_table, "READ_SM_HOTSTART",
     &O::read_sm_hotstart_file},

    {method::redistribution, "pore index map", "PORE_INDEX", &O::pore_index_file,
     "GREEN_AMPT_INFILTRATION", green_ampt_table},
    {method::redistribution, "residual saturation map", "RESIDUAL_SAT", &O::residual_sat_file,
     "GREEN_AMPT_INFILTRATION", green_ampt_table},
    {method::redistribution, "saturated hydraulic conductivity map", "CONDUCTIVITY",
     &O::conductivity_file, "GREEN_AMPT_INFILTRATION", green_ampt_table},
    {method::redistribution, "capillary drive map", "CAPILLARY", &O::capillary_file,
     "GREEN_AMPT_INFILTRATION", green_ampt_table},
    {method::redistribution, "porosity map", "POROSITY", &O::porosity_file,
     "GREEN_AMPT_INFILTRATION", green_ampt_table},
    {method::redistribution, "initial soil moisture map", "MOISTURE", &O::moisture_file,
     "GREEN_AMPT_INITIAL_SOIL_MOISTURE", moisture_table, "READ_SM_HOTSTART",
     &O::read_sm_hotstart_file},

    {method::layered_soil, "soil type map", "SOIL_TYPE_MAP", &O::soil_type_map_file,
     "MULTI_LAYER_SOIL", layered_table},
    {method::layered_soil, "multi-layer soil table", "SOIL_LAYER_INPUT_FILE",
     &O::soil_layer_input_file_file, "MULTI_LAYER_SOIL", layered_table},

    {method::richards, "soil table", "SOIL_LAYER_INPUT_FILE", &O::soil_layer_input_file_file,
     "RICHARDS_EQN_INFILTRATION_BROOKS (RICHARDS_C_OPTION brooks) or "
     "RICHARDS_EQN_INFILTRAIION_HAVERCAMP (havercamp)",
     richards_table},
    {method::richards, "soil type map", "SOIL_TYPE_MAP", &O::soil_type_map_file,
     "RICHARDS_EQN_INFILTRATION_BROOKS (RICHARDS_C_OPTION brooks) or "
     "RICHARDS_EQN_INFILTRAIION_HAVERCAMP (havercamp)",
     richards_table},

    {method::sacramento, "Sacramento parameter file", "SACRAMENTO", &O::sacramento_file, nullptr,
     nullptr},
    {method::conceptual_groundwater, "conceptual groundwater parameter file", "CONCEPTUAL_GW",
     &O::conceptual_gw_file, nullptr, nullptr},

    {method::groundwater, "aquifer bottom map", "AQUIFER_BOTTOM", &O::aquifer_bottom_file, nullptr,
     nullptr},
    {method::groundwater, "groundwater boundary map", "GW_BOUNDFILE", &O::gw_boundfile_file,
     "GROUNDWATER_BOUNDARY", groundwater_boundary_table},

    {method::snow_canopy, "snow canopy table", nullptr, nullptr, "SNOW_CANOPY_INTERCEPTION",
     snow_canopy_table},
    {method::snow_elevation_bands, "elevation band file", "NWSRFS_ELEV_SNOW",
     &O::nwsrfs_elev_snow_file, nullptr, nullptr},
};

const char* method_name(method code) {
  switch (code) {
    case method::green_ampt:
      return "Green and Ampt infiltration";
    case method::redistribution:
      return "infiltration redistribution";
    case method::layered_soil:
      return "multi-layer soil infiltration";
    case method::richards:
      return "Richards infiltration";
    case method::sacramento:
      return "Sacramento soil moisture accounting";
    case method::conceptual_groundwater:
      return "conceptual groundwater";
    case method::groundwater:
      return "groundwater simulation";
    case method::snow_canopy:
      return "snow canopy interception";
    case method::snow_elevation_bands:
      return "NWSRFS elevation-band snow";
  }
  // The switch covers each enumerator, but a method variable can hold other numbers; those end
  // here with an empty name instead of running off the end.
  return "";
}

// The chosen methods, in the order of their readers.
std::vector<method> chosen_methods(const main_var_struct& s) {
  std::vector<method> chosen;
  const int32_t infiltration = s.job.infiltration_method;
  // The range test has to come before the cast. A value of 0 adds no method, and a 5 would
  // otherwise turn into method::sacramento.
  if (infiltration >= 1 && infiltration <= 4) chosen.push_back(static_cast<method>(infiltration));
  // The snow switches reach the run, and so the readers, in long-term runs only.
  if (s.snow_canopy_intercept != 0) chosen.push_back(method::snow_canopy);
  // The aquifer is simulated only over a water table.
  if (s.gw_simulation != 0 && s.water_table != 0) chosen.push_back(method::groundwater);
  if (s.options.sacramento != 0) chosen.push_back(method::sacramento);
  if (s.options.conceptual_gw == 1) chosen.push_back(method::conceptual_groundwater);
  if (s.nwsrfs_elev_snow != 0) chosen.push_back(method::snow_elevation_bands);
  return chosen;
}

bool named(const tavrinoptions& o, name_field file) {
  // The null test comes first because a null member pointer must not be applied to the object. An
  // empty name means the card was not given.
  return file != nullptr && (o.*file)[0] != '\0';
}

// One source is enough. The initial soil moisture of Green and Ampt, for instance, is met by
// MOISTURE, by READ_SM_HOTSTART or by its mapping table, and the table test is called only for
// rows that have one.
bool is_given(const main_var_struct& s, const needed_input& input) {
  return named(s.options, input.file) || named(s.options, input.other_file) ||
         (input.table_given != nullptr && input.table_given(s));
}

// "For M, W must be specified" and how to give it.
std::string refusal(const needed_input& input) {
  std::string text =
      std::string("For ") + method_name(input.code) + ", " + input.what + " must be specified\n";
  std::vector<std::string> ways;
  if (input.card != nullptr) ways.push_back(std::string("the ") + input.card + " card");
  if (input.other_card != nullptr) ways.push_back(std::string("the ") + input.other_card + " card");
  if (input.table != nullptr) {
    ways.push_back(std::string("the ") + input.table + " table of the MAPPING_TABLE file");
  }
  text += "Give it with ";
  for (std::size_t k = 0; k < ways.size(); ++k) {
    // Puts " or " before the last way and a comma before the ones in between. Three ways read "the
    // A card, the B card or the C table", and a single way gets no separator.
    if (k > 0) text += k + 1 == ways.size() ? " or " : ", ";
    text += ways[k];
  }
  return text + ".\n";
}

}  // namespace

void check_method_inputs(const main_var_struct& s, err_struct& err) {
  for (const method code : chosen_methods(s)) {
    for (const needed_input& input : kNeededInputs) {
      // The whole table is scanned for each method, so the rows of one method are found wherever
      // they stand.
      if (input.code != code || is_given(s, input)) continue;
      err.message << refusal(input);
      // Thrown as a plain int, so a handler must catch int; the text is already in the record by
      // then.
      throw 400;
    }
  }
}
