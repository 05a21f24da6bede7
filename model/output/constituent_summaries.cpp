/*
 * Adds up how much of each constituent sits in soil, overland water, channels, lakes and sediment,
 * then prints the run's mass balances to the summary file. The gather functions walk the model's
 * arrays and store kilogram totals in per-constituent tables; the section writers read those
 * tables, compute a percent error and print it. GLOBAL_MASS_FINAL is shared and built in steps:
 * lakes set it, channels add to it, and the soil and overland sections add their parts while
 * printing. The final lake gather therefore has to run before the final channel gather, and both
 * of them and the reset before write_constituent_summaries. Constituents, cells, links, nodes and
 * lakes are numbered from 1.
 */
#include "constituent_summaries.h"

#include <cstdio>

#include "c_format.h"
#include "constituent_totals.h"
#include "link_type.h"
#include "model_state.h"
#include "nutrient_names.h"
#include "sediment_summaries.h"

namespace {

using namespace constituent_totals;

// Handed to balance_percent for the soil balance; the overland and channel balances pass the far
// smaller kTiny, and the global one passes 0.
constexpr double kSoilThreshold = 1e-6;
// Also the sign test for uptake in overland_section, where a value at or below it is booked on the
// outflow side.
constexpr double kTiny = 1e-16;

// The first constituent of kind 2 numbers the nutrient species; a run of soil-only nutrients
// counts from its first one.
int64_t first_nutrient(main_var_struct& s) {
  // Stays -1 when no constituent qualifies, which constituent_name tests for. A nutrient
  // constituent wins even if a transport-module one comes earlier: with a transport-module
  // constituent at 2 and a nutrient at 4, the result is 4.
  int64_t first_soil = -1;
  for (int64_t k = 1; k <= s.num_constituents; ++k) {
    const con_type kind = constituent_kind(s, k);
    if (kind == kNutrientConstituent) return k;
    if (kind == kTransportModuleConstituent && first_soil < 0) first_soil = k;
  }
  return first_soil;
}

// The model's integer flags reduced to one bool per question the sections ask. Each public
// function that needs them builds a fresh copy, so a flag changed between calls is picked up.
struct switches {
  bool soil, overland, channel, lakes, explicit_routing, water_table, river_exchange, sediment,
      nutrients, setup, static_soil, lake_gw;
};

// The values are matched to the fields by position, and all are bool, so a field added or moved in
// the struct must be moved here too; a mismatch would compile and silently swap switches.
switches switches_of(const main_var_struct& s) {
  return {s.soil_con_trans != 0,
          s.ov_con_trans != 0,
          s.chan_con_trans != 0,
          s.chan_lakes != 0 && s.num_lakes > 0,
          s.chan_explicit != 0,
          s.water_table != 0,
          s.stream_loss != 0 || s.gw_simulation != 0,
          s.sediment_contam != 0,
          s.nutrients != 0,
          s.first_order_reactions != 0,
          s.soil_static_conc != 0,
          s.lake_gw_active != 0 || s.m_lake != 0};
}

// Gates the first-order decay and uptake terms. The same test guards both the balance and the
// printed line, so a term that enters the error is also shown.
bool contaminant_with_setup(const switches& w, con_type kind) {
  return kind == kContaminant && w.setup;
}
bool kinetic_nutrient(const switches& w, con_type kind) {
  return kind == kNutrientConstituent && w.nutrients;
}

// A missing mask means no cell is a lake cell. This tests the raw flag and the mask, not the lake
// count that the lakes switch also requires.
bool lake_cell(const main_var_struct& s, int64_t i) {
  return s.chan_lakes != 0 && s.lake_mask != nullptr && s.lake_mask[i] != 0;
}

int64_t constituent_count(main_var_struct& s) { return s.num_constituents; }

// Calls visit(link, node, flat, volume) for each channel node that holds water of its own. The two
// channel mass functions share it, so dissolved and attached mass cover the same set of nodes.
template <class F>
void for_each_node(const main_var_struct& s, F&& visit) {
  // Without the geometry nothing is visited, and the sums built on this come out as 0.
  if (s.nx == nullptr || s.area == nullptr || s.chan_dx == nullptr) return;
  // Node arrays are flattened with one slot per node plus the unused node 0. With maxnodes 10,
  // node 3 of link 2 is at 3 + 11 * 2 = 25.
  const int64_t stride = s.maxnodes + 1;
  for (int64_t link = 1; link <= s.links; ++link) {
    // Structures, lakes and flooded links are passed over; lake mass is summed separately by
    // lake_constituent_mass.
    if (s.ltype != nullptr && is_structure_lake_or_flooded(s.ltype[link])) continue;
    for (int64_t node = 1; node <= s.nx[link] && node <= s.maxnodes; ++node) {
      const int64_t flat = node + stride * link;
      // Keeps the visitor from indexing past the flattened arrays when the last links have no
      // slots.
      if (flat > s.num_flat_nodes) continue;
      // Volume is the link's node spacing times the flow area. Note the index order: area is by
      // node first, then link.
      visit(link, node, flat, s.chan_dx[link] * s.area[node][link]);
    }
  }
}

// Balances the soil column per constituent: initial mass plus infiltration and groundwater upflow
// against final mass plus losses. Terms that depend on a switch are added to the balance and
// printed under the same test; change both together or the printed figures will no longer explain
// the error.
void soil_section(main_var_struct& s, const switches& w) {
  FILE* out = s.summary;
  c_fprintf(out, "Soil Contaminant Transport Summary \n \n");
  for (int64_t k = 1; k <= constituent_count(s); ++k) {
    const con_type kind = constituent_kind(s, k);
    // Measured afresh from the soil layers, so the result does not depend on an earlier gather
    // having filled SOIL_MASS_FINAL.
    const double final_mass = soil_constituent_mass(s, k);
    set(s.SOIL_MASS_FINAL, k, final_mass);
    // Added, not set, because the global total may already hold the lake and channel masses.
    add(s.GLOBAL_MASS_FINAL, k, final_mass);
    // The soil's starting mass is kept in OV_LAND_MASS_INIT, the same table that overland_section
    // prints as undissolved mass when soil transport is off.
    double in = get(s.OV_LAND_MASS_INIT, k) + get(s.SOIL_INFIL_MASS, k) + get(s.SOIL_GW_UP_MASS, k);
    double out_mass = final_mass + get(s.SOIL_GW_DOWN_MASS, k);
    if (w.water_table) out_mass += get(s.SOIL_EXFIL_MASS, k);
    if (contaminant_with_setup(w, kind)) {
      // Uptake leaves the soil here and enters the overland water in overland_section, so the same
      // table appears on opposite sides of the two balances.
      out_mass += get(s.SOIL_DECAY_MASS, k) + get(s.OV_UPTAKE_MASS, k);
    }
    if (is_nutrient(kind) && w.nutrients) {
      out_mass += get(s.SOIL_DLV_UPTAKE_MASS, k) + get(s.SOIL_DECAY_MASS, k);
    }
    // The exchange with sediment is signed, erosion being negative as the printed label says, so
    // both totals are passed. It has to be booked before the error is computed.
    if (w.sediment) book_signed(get(s.SED_SOIL_ERODE_MASS, k), in, out_mass);
    const double error = balance_percent(in, out_mass, kSoilThreshold);
    set(s.SOIL_MASS_ERROR, k, error);

    c_fprintf(out, "\n \n");
    if (kind == kContaminant || is_nutrient(kind)) {
      c_fprintf(out, "Soil Constituent Transport Summary for %s \n", constituent_name(s, k, true));
    }
    c_fprintf(out, "\n");
    c_fprintf(out, "Initial Mass in Soil Column   %14.2lf \n", get(s.OV_LAND_MASS_INIT, k));
    c_fprintf(out, "Final Mass in Soil Column     %14.2lf \n \n", final_mass);
    c_fprintf(out, "Mass added by infiltration    %14.2lf \n", get(s.SOIL_INFIL_MASS, k));
    c_fprintf(out, "Mass seepage up from GW       %14.2lf \n \n", get(s.SOIL_GW_UP_MASS, k));
    if (contaminant_with_setup(w, kind)) {
      c_fprintf(out, "Uptake from soil              %14.2lf \n", get(s.OV_UPTAKE_MASS, k));
      c_fprintf(out, "Soil decay mass               %14.2lf \n", get(s.SOIL_DECAY_MASS, k));
    }
    if (is_nutrient(kind) && w.nutrients) {
      c_fprintf(out, "Uptake from soil (DLV)        %14.2lf \n", get(s.SOIL_DLV_UPTAKE_MASS, k));
      c_fprintf(out, "DLV decay mass               %14.2lf \n", get(s.SOIL_DECAY_MASS, k));
    }
    if (w.water_table) {
      c_fprintf(out, "Exfiltration mass loss        %14.2lf \n", get(s.SOIL_EXFIL_MASS, k));
    }
    c_fprintf(out, "Mass seepage down to GW       %14.2lf \n \n", get(s.SOIL_GW_DOWN_MASS, k));
    if (w.sediment) {
      c_fprintf(out, "Sediment eroded(-)/deposited  %14.2lf \n \n", get(s.SED_SOIL_ERODE_MASS, k));
    }
    c_fprintf(out, "Soil mass balance error       %14.4lf percent \n", error);
    if (w.static_soil) {
      c_fprintf(out,
                "When using static soil concentrations, mass balance errors represent implied "
                "additions to soil top layer \n");
    }
    c_fprintf(out, "\n");
  }
}

// The overland grid's final dissolved, undissolved and sediment-attached masses.
void gather_overland_final_masses(main_var_struct& s, const switches& w) {
  // These sums are added to what OV_MASS_FINAL and OV_LAND_MASS_FINAL already hold, so
  // reset_constituent_final_masses must have zeroed them first; otherwise the previous total is
  // counted again.
  for (int64_t k = 1; k <= constituent_count(s); ++k) {
    // The cells' masses, not concentration times depth: the water that left for the channel
    // since the last transport step still carries its mass until the exchange books it.
    double* mass = s.ov_contam_mass[k];
    double* land = s.land_mass[k];
    for (int64_t i = 1; i <= s.cell_count; ++i) {
      // Dissolved mass in lake cells is left out here. With channels and lakes on, lake mass
      // reaches the global total through gather_final_lake_constituent_masses.
      if (mass != nullptr && !lake_cell(s, i)) {
        // Cell masses are divided by 1000 to give the kilograms the report prints: 2500 becomes
        // 2.5.
        const double dissolved = mass[i] / 1000.0;
        add(s.OV_MASS_FINAL, k, dissolved);
        add(s.GLOBAL_MASS_FINAL, k, dissolved);
      }
      if (land != nullptr) {
        const double undissolved = land[i] / 1000.0;
        add(s.OV_LAND_MASS_FINAL, k, undissolved);
        // With soil transport on, soil_section has already added the soil column's mass to the
        // global total, so adding the land mass as well would count it twice.
        if (!w.soil) add(s.GLOBAL_MASS_FINAL, k, undissolved);
      }
    }
    if (!w.sediment) continue;
    const double attached = overland_attached_mass(s, k);
    set(s.SED_ATTACHED_MASS, k, attached);
    add(s.GLOBAL_MASS_FINAL, k, attached);
    // The bed's share follows the same rule as the land mass and joins the global total only
    // without soil transport. The row count is checked first because the table may have fewer rows
    // than there are constituents.
    if (!w.soil && s.sed_deposited_mass.row_count >= k) {
      double bed = 0.0;
      for (int64_t i = 1; i <= s.cell_count; ++i) bed += s.sed_deposited_mass[k][i];
      add(s.GLOBAL_MASS_FINAL, k, bed / 1000.0);
    }
    // Without explicit channel routing, sediment leaving the overland grid leaves the watershed,
    // so its attached mass is a global outflow. With routing it enters the streams instead.
    if (!w.explicit_routing) add(s.GLOBAL_MASS_OUT, k, get(s.SED_OUT_MASS, k));
  }
}

bool uptake_counts(const switches& w, con_type kind) {
  return contaminant_with_setup(w, kind) || kinetic_nutrient(w, kind);
}

// Gathers the final overland masses, then balances and prints each constituent. The gather must
// come first because the loop reads OV_MASS_FINAL, and it also adds to the global totals, so this
// section has to run before global_section.
void overland_section(main_var_struct& s, const switches& w) {
  FILE* out = s.summary;
  c_fprintf(out, "\n\n *************   Overland Transport Summaries   **************** \n\n");
  gather_overland_final_masses(s, w);
  for (int64_t k = 1; k <= constituent_count(s); ++k) {
    const con_type kind = constituent_kind(s, k);
    double in = get(s.OV_MASS_INIT, k) + get(s.OV_POINT_MASS, k) + get(s.OV_PRECIP_MASS, k);
    if (w.water_table) in += get(s.OV_EXFIL_MASS, k);
    double out_mass = get(s.OV_MASS_FINAL, k) + get(s.OV_INFIL_MASS, k);
    const bool uptake = uptake_counts(w, kind);
    if (uptake) {
      // Uptake can go either way. A gain of 5 raises the inflow by 5; a value of -3 raises the
      // outflow by 3, so neither side is reduced.
      const double u = get(s.OV_UPTAKE_MASS, k);
      if (u > kTiny) {
        in += u;
      } else {
        out_mass -= u;
      }
    }
    // Exactly one of two exits is counted: the outlet flux without explicit routing, or the
    // lateral flow to the streams with it. The outlet flux is printed in both cases.
    if (!w.explicit_routing) out_mass += get(s.OV_MASS_OUT, k);
    if (contaminant_with_setup(w, kind)) out_mass += get(s.OV_MASS_DECAY, k);
    if (w.explicit_routing) out_mass += get(s.OV_QLAT_MASS, k);
    if (w.lakes) out_mass += get(s.LAKE_OV_INFLOW_MASS, k);
    if (kinetic_nutrient(w, kind)) {
      out_mass += get(s.OV_DLV_LOSS_MASS, k);
      in += get(s.OV_DLV_GAIN_MASS, k);
    }
    if (w.sediment) book_signed(get(s.SED_SOURCE_MASS, k), in, out_mass);
    const double error = balance_percent(in, out_mass, kTiny);
    set(s.OV_MASS_ERROR, k, error);

    c_fprintf(out, "\n\n");
    // Transport-module constituents get no printed block here, but their error is already stored
    // and their masses already gathered, so the skip must stay below those steps.
    if (kind == kTransportModuleConstituent) continue;
    if (kind == kContaminant) {
      c_fprintf(out, "Overland Constituent Transport Summary for Constituent %5d (%s)\n", k,
                constituent_name(s, k, false));
    } else if (kind == kNutrientConstituent) {
      c_fprintf(out, "Overland Constituent Transport Summary for %s \n",
                constituent_name(s, k, false));
    }
    c_fprintf(out, "Amounts are total for simulations in (Kg) \n \n");
    c_fprintf(out, "Initial Dissolved mass on ov  %14.2lf \n", get(s.OV_MASS_INIT, k));
    c_fprintf(out, "Final Dissolved mass on ov    %14.2lf \n", get(s.OV_MASS_FINAL, k));
    c_fprintf(out, "\n");
    if (!w.soil) {
      c_fprintf(out, "Initial undissolved mass      %14.2lf \n", get(s.OV_LAND_MASS_INIT, k));
      c_fprintf(out, "Final undissolved mass        %14.2lf \n", get(s.OV_LAND_MASS_FINAL, k));
      c_fprintf(out, "\n");
    }
    c_fprintf(out, "Point source mass gain        %14.2lf \n", get(s.OV_POINT_MASS, k));
    if (w.water_table) {
      c_fprintf(out, "Exfiltration mass gain        %14.2lf \n", get(s.OV_EXFIL_MASS, k));
    }
    c_fprintf(out, "Precipitation mass gain       %14.2lf \n", get(s.OV_PRECIP_MASS, k));
    if (uptake)
      c_fprintf(out, "Uptake from soil              %14.2lf \n", get(s.OV_UPTAKE_MASS, k));
    if (w.sediment) {
      c_fprintf(out, "Sediment source               %14.2lf \n", get(s.SED_SOURCE_MASS, k));
    }
    c_fprintf(out, "\n");
    c_fprintf(out, "Mass loss to infiltration     %14.2lf \n", get(s.OV_INFIL_MASS, k));
    if (w.explicit_routing) {
      c_fprintf(out, "Mass loss to stream           %14.2lf \n", get(s.OV_QLAT_MASS, k));
    }
    c_fprintf(out, "Outlet mass flux              %14.2lf \n", get(s.OV_MASS_OUT, k));
    if (contaminant_with_setup(w, kind)) {
      c_fprintf(out, "Mass decay loss on overland   %14.2lf \n", get(s.OV_MASS_DECAY, k));
    }
    if (kinetic_nutrient(w, kind)) {
      c_fprintf(out, "Mass gained from DLV kinetics   %14.4lf \n", get(s.OV_DLV_GAIN_MASS, k));
      c_fprintf(out, "Mass lost to DLV kinetics       %14.4lf \n", get(s.OV_DLV_LOSS_MASS, k));
    }
    if (w.lakes) {
      c_fprintf(out, "Lateral flow to lake          %14.2lf \n", get(s.LAKE_OV_INFLOW_MASS, k));
    }
    c_fprintf(out, "\n");
    if (w.sediment) {
      c_fprintf(out, "Attached to susp sediments    %14.2lf \n", get(s.SED_ATTACHED_MASS, k));
      if (w.explicit_routing) {
        c_fprintf(out, "Attached entering streams     %14.2lf \n", get(s.CHAN_QLAT_SED_MASS, k));
      } else {
        c_fprintf(out, "Attached exiting watershed    %14.2lf \n", get(s.SED_OUT_MASS, k));
      }
    }
    c_fprintf(out, "\n");
    c_fprintf(out, "Contam mass balance error       %14.4lf percent \n", error);
  }
}

// Called from channel_section for one constituent. Flows between lake and channel sit on the
// opposite side from the channel balance: lake outflow is a loss here and a gain there, while
// channel inflow and exchange are gains here and losses there.
void lake_summary(main_var_struct& s, const switches& w, int64_t k, con_type kind) {
  FILE* out = s.summary;
  double in = get(s.LAKE_CHAN_INFLOW_MASS, k) + get(s.LAKE_MASS_INIT, k) +
              get(s.LAKE_POINT_MASS, k) + get(s.LAKE_OV_INFLOW_MASS, k) +
              get(s.LAKE_PRECIP_MASS, k) + get(s.LAKE_CHAN_EXCHANGE_MASS, k);
  if (w.lake_gw) in += get(s.LAKE_GW_MASS, k);
  double error = 0.0;
  // Guards the division: with no inflow and no initial mass the error stays 0.
  if (in > 0.0) {
    double out_mass = get(s.LAKE_CHAN_OUTFLOW_MASS, k) + get(s.LAKE_MASS_FINAL, k);
    if (contaminant_with_setup(w, kind)) out_mass += get(s.LAKE_DECAY_MASS, k);
    // Positive means mass is missing, negative means there is too much. With 200 in and 199 out
    // the error is 0.5 percent; with 100 in and 102 out it is -2.
    error = (in - out_mass) / in * 100.0;
  }
  set(s.LAKE_MASS_BALANCE, k, error);
  c_fprintf(out, "\n \n");
  c_fprintf(out, "Lake Contaminant Transport Summary for Constituent %5ld \n", k);
  c_fprintf(out, "Amounts are total for simulations in (Kg) \n \n");
  c_fprintf(out, "Initial Mass in Lakes         %14.2lf \n", get(s.LAKE_MASS_INIT, k));
  c_fprintf(out, "Final Mass in Lakes           %14.2lf \n \n", get(s.LAKE_MASS_FINAL, k));
  c_fprintf(out, "Mass gain from overland       %14.2lf \n", get(s.LAKE_OV_INFLOW_MASS, k));
  c_fprintf(out, "Mass channel trib inflow      %14.2lf \n", get(s.LAKE_CHAN_INFLOW_MASS, k));
  c_fprintf(out, "Mass lake outlet flow         %14.2lf \n", get(s.LAKE_CHAN_OUTFLOW_MASS, k));
  c_fprintf(out, "Lake chan exchange mass       %14.2lf \n", get(s.LAKE_CHAN_EXCHANGE_MASS, k));
  c_fprintf(out, "Point source mass gain        %14.2lf \n", get(s.LAKE_POINT_MASS, k));
  c_fprintf(out, "Groundwater mass gain/loss    %14.2lf \n \n", get(s.LAKE_GW_MASS, k));
  c_fprintf(out, "Precip mass flux              %14.2lf \n", get(s.LAKE_PRECIP_MASS, k));
  c_fprintf(out, "Mass decay loss               %14.2lf \n \n", get(s.LAKE_DECAY_MASS, k));
  c_fprintf(out, "Contam mass balance error       %14.4lf percent \n \n", error);
  double* mass = s.lake_mass[k];
  double* conc = s.lake_conc[k];
  for (int64_t l = 1; l <= s.num_lakes; ++l) {
    // A constituent without a mass or concentration row prints 0 for each lake.
    c_fprintf(out, "Final Mass in lake %ld = %14.2lf \n", l,
              mass != nullptr ? mass[l] / 1000.0 : 0.0);
    c_fprintf(out, "Final Conc in lake %ld = %14.2lf \n \n", l, conc != nullptr ? conc[l] : 0.0);
  }
}

// Balances the dissolved mass in the channels, then lists the attached mass without a balance of
// its own. CHAN_MASS_FINAL is read as stored, so a channel gather has to have run before.
void channel_section(main_var_struct& s, const switches& w) {
  FILE* out = s.summary;
  c_fprintf(out, "\n\n *************   Channel Transport Summaries   **************** \n\n");
  for (int64_t k = 1; k <= constituent_count(s); ++k) {
    const con_type kind = constituent_kind(s, k);
    double in = get(s.CHAN_POINT_MASS, k) + get(s.CHAN_MASS_INIT, k) + get(s.CHAN_LAT_MASS, k) +
                get(s.CHAN_GW_MASS, k);
    double out_mass = get(s.CHAN_MASS_OUT, k) + get(s.CHAN_MASS_FINAL, k);
    if (w.lakes) {
      in += get(s.LAKE_CHAN_OUTFLOW_MASS, k);
      // Losses from the channel's side, matching the gains that lake_summary books from the same
      // tables.
      out_mass += get(s.LAKE_CHAN_EXCHANGE_MASS, k) + get(s.LAKE_CHAN_INFLOW_MASS, k);
    }
    if (contaminant_with_setup(w, kind)) out_mass += get(s.CHAN_MASS_DECAY, k);
    if (kinetic_nutrient(w, kind)) {
      in += get(s.CHAN_DLV_MASS_IN, k);
      out_mass += get(s.CHAN_DLV_MASS_OUT, k);
      if (w.lakes) {
        in += get(s.LAKE_DLV_MASS_IN, k);
        out_mass += get(s.LAKE_DLV_MASS_OUT, k);
      }
    }
    if (w.sediment) book_signed(get(s.CHAN_SED_SOURCE_MASS, k), in, out_mass);
    const double error = balance_percent(in, out_mass, kTiny);
    set(s.CHAN_MASS_BALANCE, k, error);

    c_fprintf(out, "\n \n");
    if (kind == kContaminant) {
      c_fprintf(out, "Channel Contaminant Transport Summary for Contaminant %5d \n", k);
    } else if (kind == kNutrientConstituent) {
      c_fprintf(out, "Channel Contaminant Transport Summary for %s \n",
                constituent_name(s, k, false));
    }
    c_fprintf(out, "Amounts are total for simulations in (Kg) \n \n");
    c_fprintf(out, "Dissolved\n");
    c_fprintf(out, "Initial Mass in Channels      %14.2lf \n", get(s.CHAN_MASS_INIT, k));
    c_fprintf(out, "Final Mass in Channels        %14.2lf \n \n", get(s.CHAN_MASS_FINAL, k));
    c_fprintf(out, "Mass gain from overland       %14.2lf \n", get(s.CHAN_LAT_MASS, k));
    c_fprintf(out, "Point source mass gain        %14.2lf \n", get(s.CHAN_POINT_MASS, k));
    if (w.lakes) {
      c_fprintf(out, "Flux from lake                %14.2lf \n", get(s.LAKE_CHAN_OUTFLOW_MASS, k));
    }
    // The switch decides only whether the line is printed; CHAN_GW_MASS is part of the inflow
    // regardless.
    if (w.river_exchange) {
      c_fprintf(out, "Groundwater mass gain/loss    %14.2lf \n \n", get(s.CHAN_GW_MASS, k));
    }
    c_fprintf(out, "Outlet mass flux              %14.2lf \n", get(s.CHAN_MASS_OUT, k));
    if (contaminant_with_setup(w, kind)) {
      c_fprintf(out, "Mass decay loss               %14.2lf \n", get(s.CHAN_MASS_DECAY, k));
    }
    if (kinetic_nutrient(w, kind)) {
      c_fprintf(out, "Mass gained from DLV kinetics   %14.6lf \n", get(s.CHAN_DLV_MASS_IN, k));
      c_fprintf(out, "Mass lost to DLV kinetics       %14.6lf \n", get(s.CHAN_DLV_MASS_OUT, k));
    }
    if (w.lakes) {
      c_fprintf(out, "Flux to lake                  %14.2lf \n", get(s.LAKE_CHAN_INFLOW_MASS, k));
      c_fprintf(out, "Exchange with lake            %14.2lf \n", get(s.LAKE_CHAN_EXCHANGE_MASS, k));
    }
    if (w.sediment) {
      c_fprintf(out, "Exchange with sediment        %14.2lf \n", get(s.CHAN_SED_SOURCE_MASS, k));
    }
    c_fprintf(out, "\n");
    c_fprintf(out, "Dissolved mass balance error       %14.4lf percent \n", error);
    c_fprintf(out, "\n");
    c_fprintf(out, "Attached\n");
    if (w.sediment) {
      c_fprintf(out, "Lateral flow into channels    %14.2lf \n", get(s.CHAN_QLAT_SED_MASS, k));
      c_fprintf(out, "Final suspended               %14.2lf \n", get(s.CHAN_SED_TOT_MASS, k));
      // The sign is flipped because this block looks from the sediment's side: 4 gained by the
      // dissolved phase prints as -4 here.
      c_fprintf(out, "Exchange with dissolved       %14.2lf \n", -get(s.CHAN_SED_SOURCE_MASS, k));
      c_fprintf(out, "Exiting outlet                %14.2lf \n", get(s.CHAN_OUTLET_SED_MASS, k));
    }
    c_fprintf(out, "\n");
    if (w.lakes) lake_summary(s, w, k, kind);
  }
}

// Balances the whole system, so transfers between its own parts should cancel and not appear. It
// reads GLOBAL_MASS_FINAL after the soil and overland sections have added to it, and it adds to
// GLOBAL_MASS_OUT itself, so a repeated call on the same totals adds those outflows again.
void global_section(main_var_struct& s, const switches& w) {
  FILE* out = s.summary;
  c_fprintf(out, "\n\n *************   Global Transport Summaries   **************** \n\n");
  for (int64_t k = 1; k <= constituent_count(s); ++k) {
    const con_type kind = constituent_kind(s, k);
    double in =
        get(s.GLOBAL_POINT_SOURCE, k) + get(s.GLOBAL_MASS_INIT, k) + get(s.GLOBAL_PRECIP_MASS, k);
    double out_mass = get(s.GLOBAL_MASS_OUT, k) + get(s.GLOBAL_MASS_FINAL, k);
    if (contaminant_with_setup(w, kind)) out_mass += get(s.GLOBAL_MASS_DECAY, k);
    double kinetic_gain = 0.0;
    if (kinetic_nutrient(w, kind)) {
      double gain = get(s.OV_DLV_GAIN_MASS, k);
      double loss = get(s.OV_DLV_LOSS_MASS, k);
      // The channel kinetics tables may be empty, in which case only the overland gains and losses
      // count.
      if (s.CHAN_DLV_MASS_IN.get_num_cells() > 0) {
        gain += get(s.CHAN_DLV_MASS_IN, k);
        loss += get(s.CHAN_DLV_MASS_OUT, k);
      }
      in += gain;
      out_mass += loss;
      // Net figure kept for printing; the balance uses gain and loss separately. A gain of 3 and a
      // loss of 5 print as -2.
      kinetic_gain = gain - loss;
    }
    if (w.explicit_routing && (w.water_table || w.river_exchange)) {
      const double gw = get(s.GLOBAL_GW_MASS, k);
      if (gw > 0.0) {
        in += gw;
      } else {
        out_mass -= gw;
        // out_mass was read from this table before the loop got here, so the loss is added to
        // both: once for the error and once for the printed total. A groundwater value of -2 adds
        // 2 to each.
        add(s.GLOBAL_MASS_OUT, k, -gw);
      }
    }
    // With soil transport off, the soil lies outside the system: infiltration is a loss and
    // exfiltration a gain. With it on, both are internal moves, and the seepage up from
    // groundwater is the gain instead.
    if (!w.soil) {
      if (w.water_table) in += get(s.OV_EXFIL_MASS, k);
      out_mass += get(s.OV_INFIL_MASS, k);
      add(s.GLOBAL_MASS_OUT, k, get(s.OV_INFIL_MASS, k));
    } else {
      in += get(s.SOIL_GW_UP_MASS, k);
    }
    const double error = balance_percent(in, out_mass, 0.0);
    set(s.GLOBAL_MASS_CON_ERROR, k, error);

    c_fprintf(out, "\n \n");
    if (kind == kContaminant) {
      c_fprintf(out, "Contaminant Transport Global Summary for Contaminant %5d \n", k);
    } else if (kind == kNutrientConstituent) {
      c_fprintf(out, "Contaminant Transport Global Summary for %s \n",
                constituent_name(s, k, false));
    }
    c_fprintf(out, "Amounts are total for simulations in (Kg) \n \n");
    c_fprintf(out, "Total initial mass            %14.2lf \n", get(s.GLOBAL_MASS_INIT, k));
    c_fprintf(out, "Total final Mass              %14.2lf \n \n", get(s.GLOBAL_MASS_FINAL, k));
    c_fprintf(out, "Point source inputs           %14.2lf\n", get(s.GLOBAL_POINT_SOURCE, k));
    c_fprintf(out, "Precipitation inputs          %14.2lf \n", get(s.GLOBAL_PRECIP_MASS, k));
    c_fprintf(out, "Flux from GW to streams       %14.2lf \n", get(s.GLOBAL_GW_MASS, k));
    if (w.soil) {
      c_fprintf(out, "Soil mass in from groundwater %14.2lf \n \n", get(s.SOIL_GW_UP_MASS, k));
    }
    c_fprintf(out, "Total mass out of system      %14.2lf \n \n", get(s.GLOBAL_MASS_OUT, k));
    if (contaminant_with_setup(w, kind)) {
      c_fprintf(out, "Mass decay loss               %14.2lf \n", get(s.GLOBAL_MASS_DECAY, k));
    }
    if (kinetic_nutrient(w, kind)) {
      c_fprintf(out, "DLV gain/loss                 %14.2lf \n", kinetic_gain);
    }
    c_fprintf(out, "\n");
    c_fprintf(out, "Contam mass balance error       %14.4lf percent \n", error);
  }
}

// The nutrient module keeps no run totals of its rates yet, so both print as 0.
void nutrient_rate_section(main_var_struct& s) {
  const double rate_in = 0.0;
  const double rate_out = 0.0;
  c_fprintf(s.summary, "DLV dm/dt Summary\n");
  c_fprintf(s.summary, "  Total dm/dt in:  %14.4lf\n", rate_in);
  c_fprintf(s.summary, "  Total dm/dt out: %14.4lf\n\n", rate_out);
}

}  // namespace

// Contaminants take their name from the description table, nutrients from ntr_PrintName. Other
// kinds, and numbers with no name to look up, give an empty string. The soil flag matters only for
// nutrients.
std::string constituent_name(main_var_struct& s, int64_t k, bool soil) {
  const con_type kind = constituent_kind(s, k);
  if (kind == kContaminant) {
    // The description table holds one row per contaminant of the table.
    if (s.contam_descriptions == nullptr || k > s.num_contam) return {};
    return s.contam_descriptions[k] != nullptr ? std::string(s.contam_descriptions[k]) : "";
  }
  if (!is_nutrient(kind)) return {};
  const int64_t first = first_nutrient(s);
  if (first < 1 || k < first) return {};
  // Zero-filled, so the result is an empty string if nothing is written into it.
  char buffer[kNutrientPrintNameSize] = {};
  // Species are counted from 0 at the first nutrient: with the first at 3, constituent 5 is
  // species 2.
  ntr_PrintName(buffer, static_cast<long>(k - first), soil ? 1 : 0);
  return buffer;
}

double lake_constituent_mass(main_var_struct& s, int64_t k) {
  double* mass = s.lake_mass[k];
  if (mass == nullptr) return 0.0;
  double total = 0.0;
  // Bounded by the row width as well as the lake count, so a row shorter than the number of lakes
  // is not overrun.
  for (int64_t l = 1; l <= s.num_lakes && l <= s.lake_mass.row_width; ++l) total += mass[l];
  return total / 1000.0;
}

double channel_constituent_mass(main_var_struct& s, int64_t k) {
  double* conc = s.chan_node_conc[k];
  if (conc == nullptr) return 0.0;
  double total = 0.0;
  const int64_t width = s.chan_node_conc.row_width;
  for_each_node(s, [&](int64_t, int64_t, int64_t flat, double volume) {
    // Concentration times volume, over 1000 for kilograms: 2 in a node of length 100 and area 5
    // gives 2 * 500 / 1000 = 1. Nodes beyond the row's width add nothing.
    if (flat <= width) total += conc[flat] * volume / 1000.0;
  });
  return total;
}

// Sums sorbed concentration times sediment volume over the fine classes of each node. A missing
// table gives 0, not an error.
double channel_attached_mass(main_var_struct& s, int64_t k) {
  double** sorbed = s.chan_sed_contam_node_conc[k];
  if (sorbed == nullptr || s.ch_wash_vol == nullptr || s.ov_sed == nullptr ||
      s.ov_sed->sed_class == nullptr) {
    return 0.0;
  }
  double total = 0.0;
  for_each_node(s, [&](int64_t link, int64_t node, int64_t flat, double) {
    if (sorbed[flat] == nullptr || s.ch_wash_vol[node] == nullptr ||
        s.ch_wash_vol[node][link] == nullptr) {
      // Leaves the visitor for this node alone; the walk goes on with the next one.
      return;
    }
    for (int64_t c = 1; c <= s.num_fine_classes; ++c) {
      // Sorbed concentrations are looked up through sed_class, while the volumes use the class
      // number directly.
      total += sorbed[flat][s.ov_sed->sed_class[c]] * s.ch_wash_vol[node][link][c] / 1000.0;
    }
  });
  return total;
}

// Uses entry 0 of each cell's two rows, with no loop over sediment classes as in
// channel_attached_mass. Cells lacking either row are skipped.
double overland_attached_mass(main_var_struct& s, int64_t k) {
  double** sorbed = s.sed_sorbed_conc[k];
  if (sorbed == nullptr || s.ov_sed_vol_susp == nullptr) return 0.0;
  double total = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (sorbed[i] == nullptr || s.ov_sed_vol_susp[i] == nullptr) continue;
    total += sorbed[i][0] * s.ov_sed_vol_susp[i][0] / 1000.0;
  }
  return total;
}

double soil_constituent_mass(main_var_struct& s, int64_t k) {
  double** mass = s.soil_mass[k];
  if (mass == nullptr) return 0.0;
  double total = 0.0;
  for (int64_t i = 1; i <= s.cell_count; ++i) {
    if (mass[i] == nullptr) continue;
    for (int64_t l = 1; l <= s.soil_con_layers; ++l) total += mass[i][l];
  }
  return total / 1000.0;
}

// Takes the starting snapshot for the event balances. The switch tests match those in
// gather_event_end_constituent_masses, so the channel, lake and soil masses are taken at both ends
// or at neither.
void gather_event_start_constituent_masses(main_var_struct& s) {
  const switches w = switches_of(s);
  for (int64_t k = 1; k <= constituent_count(s); ++k) {
    if (w.channel) set(s.event_chan_mass_init, k, channel_constituent_mass(s, k));
    if (w.channel && w.lakes) set(s.event_lake_mass_init, k, lake_constituent_mass(s, k));
    if (w.soil) set(s.event_soil_mass_init, k, soil_constituent_mass(s, k));
  }
}

// Overwrites its tables and leaves GLOBAL_MASS_FINAL untouched, so calling it after each event
// does not disturb the run's global total.
void gather_event_end_constituent_masses(main_var_struct& s) {
  const switches w = switches_of(s);
  for (int64_t k = 1; k <= constituent_count(s); ++k) {
    if (w.channel) {
      const double dissolved = channel_constituent_mass(s, k);
      set(s.CHAN_MASS_FINAL, k, dissolved);
      // Stays 0 without sediment, which makes the total node mass equal to the dissolved mass.
      double attached = 0.0;
      if (w.sediment) {
        attached = channel_attached_mass(s, k);
        set(s.CHAN_SED_TOT_MASS, k, attached);
      }
      set(s.CHAN_TOT_NODE_MASS, k, dissolved + attached);
    }
    if (w.overland && w.sediment) {
      // OV_MASS_FINAL is not computed in this function; SED_TOTAL_MASS combines the attached mass
      // with whatever that table holds at the time.
      const double attached = overland_attached_mass(s, k);
      set(s.SED_ATTACHED_MASS, k, attached);
      set(s.SED_TOTAL_MASS, k, get(s.OV_MASS_FINAL, k) + attached);
    }
    if (w.channel && w.lakes) set(s.event_lake_mass_final, k, lake_constituent_mass(s, k));
    if (w.soil) set(s.SOIL_MASS_FINAL, k, soil_constituent_mass(s, k));
  }
}

// Starts the global final mass by setting it, which is why it must precede the channel gather.
// With 3 in lakes and 4 in channels the total is 7; in the reverse order the 4 would be
// overwritten.
void gather_final_lake_constituent_masses(main_var_struct& s) {
  const switches w = switches_of(s);
  if (!w.lakes || !w.channel) return;
  for (int64_t k = 1; k <= constituent_count(s); ++k) {
    const double mass = lake_constituent_mass(s, k);
    set(s.LAKE_MASS_FINAL, k, mass);
    set(s.GLOBAL_MASS_FINAL, k, mass);
  }
}

void gather_final_channel_constituent_masses(main_var_struct& s) {
  const switches w = switches_of(s);
  if (!w.channel) return;
  for (int64_t k = 1; k <= constituent_count(s); ++k) {
    // Without lakes to start it, the final mass starts here, explicit routing or not: what the
    // last event left in it is gathered again by the sections that follow.
    if (!w.lakes) set(s.GLOBAL_MASS_FINAL, k, 0.0);
    const double dissolved = channel_constituent_mass(s, k);
    set(s.CHAN_MASS_FINAL, k, dissolved);
    // Adds to the lake mass set earlier, or to the 0 just stored when there are no lakes.
    add(s.GLOBAL_MASS_FINAL, k, dissolved);
    if (!w.sediment) continue;
    const double attached = channel_attached_mass(s, k);
    set(s.CHAN_SED_TOT_MASS, k, attached);
    add(s.GLOBAL_MASS_FINAL, k, attached);
  }
}

// Clears the tables that the overland gather adds to, so it has to run before
// write_constituent_summaries.
void reset_constituent_final_masses(main_var_struct& s) {
  if (s.constituent_transport_on == 0) return;
  const switches w = switches_of(s);
  for (int64_t k = 1; k <= constituent_count(s); ++k) {
    set(s.OV_MASS_FINAL, k, 0.0);
    set(s.OV_LAND_MASS_FINAL, k, 0.0);
    // With channels on, the global total is left alone, since the lake and channel gathers start
    // it and may already have filled it. Without channels those gathers return early, so it is
    // cleared here.
    if (!w.channel) set(s.GLOBAL_MASS_FINAL, k, 0.0);
    if (w.soil) set(s.SOIL_MASS_FINAL, k, 0.0);
  }
}

void write_constituent_summaries(main_var_struct& s) {
  // With no summary file the stored errors and global totals are not updated either, because the
  // sections do that work while printing.
  if (s.summary == nullptr) return;
  const switches w = switches_of(s);
  if (w.soil) soil_section(s, w);
  if (w.overland) overland_section(s, w);
  if (w.channel) channel_section(s, w);
  // Comes after the soil and overland sections because it reads the global totals they add to.
  if (s.constituent_transport_on != 0) global_section(s, w);
  if (w.nutrients) nutrient_rate_section(s);
}
