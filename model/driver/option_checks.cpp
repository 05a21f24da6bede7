// Option combinations the model cannot run, and the switches derived from them.
#include <cstdint>
#include <vector>

#include "c_format.h"
#include "model_state.h"
#include "veska_sim.h"

namespace {

constexpr int32_t kGreenAmpt = 1;
constexpr int32_t kRedistribution = 2;
constexpr int32_t kLayeredSoil = 3;
constexpr int32_t kRichards = 4;

constexpr int32_t kImplicitDrain = 2;
constexpr int32_t kExplicit = 3;
constexpr int32_t kImplicitBackwater = 5;

void clear_green_ampt_maps(main_var_struct& s) {
  s.moisture = 0;
  s.conductivity = 0;
  s.capillary = 0;
  s.porosity = 0;
  s.pore_index = 0;
  s.residual_sat = 0;
}

// The card of an infiltration method whose soil zone keeps the infiltrated water, or null.
const char* soil_moisture_card(int32_t infiltration) {
  if (infiltration == kRedistribution) return "INF_REDIST";
  if (infiltration == kLayeredSoil) return "INF_LAYERED_SOIL";
  return nullptr;
}

// Every store below gets the whole infiltrated depth of each step, so two of them would count
// the same water twice. Returns false with the message stored when two are asked for.
bool one_store_for_infiltrated_water(const tavrinoptions& o, int32_t infiltration,
                                     err_struct& err) {
  std::vector<const char*> stores;
  if (o.sacramento != 0) stores.push_back("SACRAMENTO");
  if (o.conceptual_gw != 0) stores.push_back("CONCEPTUAL_GW");
  if (const char* card = soil_moisture_card(infiltration)) stores.push_back(card);
  if (stores.size() < 2) return true;
  err.message << c_format<const char*, const char*>(
      "Error: the cards %s and %s both take the water that infiltrates, so the run would count "
      "it twice. Use only one of them.\n",
      stores[0], stores[1]);
  return false;
}

// The nutrient module's own option checks: none so far.
void ntr_Checks(nutr_main*) {}

// The checks in their order; the first error stored ends them (returns false).
bool check_options(main_var_struct& s, err_struct& err) {
  const tavrinoptions& o = s.options;
  const int32_t infiltration = s.job.infiltration_method;
  const int32_t channel = s.job.channel_routing_method;
  const master_table_flags& tables = s.mtable_flags;
  const auto refuse = [&err](int64_t code) {
    err.code = code;
    return false;
  };
  // Warnings are issued at once and the checks go on, so that a later error still stops a
  // project the model cannot run.
  const auto warn = [&err](int64_t code) {
    err.code = code;
    err.main_err();
  };

  if (o.manning_n != 0 && o.roughness != 0) return refuse(6);
  if (o.long_term != 0 && o.et_calc_penman != 0 && o.et_calc_deardorff != 0) return refuse(7);
  if ((o.hmet_surfaways != 0 && o.hmet_samson != 0) || (o.hmet_surfaways != 0 && o.hmet_okb != 0) ||
      (o.hmet_okb != 0 && o.hmet_samson != 0)) {
    return refuse(8);
  }
  if (o.long_term != 0 && o.et_calc_penman == 0 && o.et_calc_deardorff == 0) return refuse(9);
  if (s.precip.precip_file == 0 &&
      (s.precip.rain_intensity == 0.0 || s.precip.rain_duration == 0)) {
    return refuse(11);
  }

  if (o.long_term != 0) {
    if (infiltration != kRedistribution && infiltration != kRichards &&
        infiltration != kLayeredSoil) {
      return refuse(20);
    }
    const bool et_table = tables.evapotranspiration != 0;
    const bool richards = infiltration == kRichards;
    if (o.albedo == 0 && !et_table && !richards) return refuse(21);
    if (o.et_calc_penman != 0 && !et_table && !richards) {
      if (o.vheight == 0) return refuse(22);
      if (o.tcoeff == 0) return refuse(23);
      if (o.canopy == 0) return refuse(24);
      if (o.wilting_point == 0) return refuse(25);
    }
  }

  if (infiltration == kLayeredSoil) clear_green_ampt_maps(s);
  if (infiltration == kRichards) {
    if (o.gw_simulation != 0 && o.aquifer_delta_z < 0.0) return refuse(32);
    clear_green_ampt_maps(s);
  }

  if (channel == kImplicitDrain || channel == kImplicitBackwater) return refuse(35);

  const bool explicit_channels = channel == kExplicit;
  if (explicit_channels && o.soil_erosion != 0) s.channel_sediment = 1;
  if (s.overland_chan_discharge != 0 && !explicit_channels) s.overland_chan_discharge = 0;

  if (o.gw_simulation != 0) {
    const bool gw_table = tables.groundwater != 0;
    if (o.gw_porosity_map != 0 && o.gw_unif_porosity != 0) warn(38);
    if (o.gw_porosity_map == 0 && o.gw_unif_porosity == 0 && !gw_table) warn(39);
    if (o.gw_hycond_map != 0 && o.gw_unif_hycond != 0) warn(40);
    if (o.gw_hycond_map == 0 && o.gw_unif_hycond == 0 && !gw_table) warn(41);
    if (o.sacramento != 0) return refuse(42);
    // The line solver neither moves a head at 0 nor converges from 2 on.
    if (!(o.gw_relax_coeff > 0.0 && o.gw_relax_coeff < 2.0)) {
      err.message << c_format(
          "Error: GW_RELAX_COEFF is %g; a groundwater simulation needs a relaxation coefficient "
          "greater than 0 and less than 2.\n",
          o.gw_relax_coeff);
      return refuse(400);
    }
  }

  if (!one_store_for_infiltrated_water(o, infiltration, err)) return refuse(400);

  if (o.yrm != 0) {
    c_printf("Running VESKA in YRM environment\n");
    if (o.purv != 0) {
      c_printf("VESKA will share data with PURV through file: %s\n", o.purv_file);
    }
    if (o.yrm_event_num_flag != 0) {
      c_printf("This is an event call of VESKA by YRM, yrm_event_num=%ld\n", o.yrm_event_num);
    }
    if (o.purv == 0) return refuse(43);
    if (o.yrm_event_num_flag != 0 && o.yrm_event_num < 0) return refuse(44);
    if (o.gw_simulation != 0) return refuse(45);
  }
  if (o.purv != 0 && o.yrm == 0) return refuse(46);

  if (o.nutrients != 0) ntr_Checks(s.nutrient_main.get());
  return true;
}

}  // namespace

void veska_sim::main_consistency_checks() { check_options(*state, err); }
