/*
 * Works out mass balance errors per constituent for soil, overland, channels and lakes, and prints
 * the event's masses as text sections. write_event_constituent_balances reads the model's options
 * once into a switches record, which decides both what enters a balance and which lines appear.
 * The soil and overland errors are stored on the state before their sections print them; channel
 * and lake errors are computed inside their own sections. A balance adds the starting mass and the
 * gains into one sum and the final mass and the losses into another, and balance_percent turns the
 * two into the error.
 */
#include "constituent_report.h"

#include <string>

#include "c_format.h"
#include "constituent_summaries.h"
#include "constituent_totals.h"
#include "model_state.h"
#include "nutrient_index_mapping.h"
#include "sediment_summaries.h"
#include "summary_line.h"

namespace {

using namespace constituent_totals;

constexpr double kTiny = 1e-16;
constexpr long kWidth = 50;
constexpr long kIntWidth = 14;
constexpr char kFill = '.';
// Two decimals, unless a line asks for kFine: 0.0042 prints as 0.00 here and as 0.0042 there.
const char* const kMass = "%14.2lf";
const char* const kFine = "%14.4lf";

struct switches {
  bool soil, overland, channel, lakes, explicit_routing, water_table, stream_loss, sediment,
      nutrients, contaminants, static_soil;
};

// The values are matched to the members by position. As every member is a bool, a value put in the
// wrong place still compiles, so a new switch has to go to the same place in both lists.
switches switches_of(const main_var_struct& s) {
  return {s.soil_con_trans != 0,  s.ov_con_trans != 0,
          s.chan_con_trans != 0,  s.chan_lakes != 0,
          s.chan_explicit != 0,   s.water_table != 0,
          s.stream_loss != 0,     s.sediment_contam != 0,
          s.nutrients != 0,       s.first_order_reactions != 0,
          s.soil_static_conc != 0};
}

// One aligned value line of the report.
struct line_writer {
  FILE* out;
  void operator()(const char* label, double value, const char* format = kMass,
                  long extra = 0) const {
    fprintline(out, label, value, kWidth, format, kFill, kIntWidth, extra);
  }
};

// The exfiltration of the overland species that matches soil pool k; 0 when none does.
double matched_overland_exfiltration(main_var_struct& s, int64_t k) {
  const long first = static_cast<long>(s.first_dlv_constituent);
  const long j = ntr_GetIndexForOtherArray(first, static_cast<long>(k), false, true);
  return j < 0 ? 0.0 : get(s.event_ov_exfil_mass, j);
}

// Stores the soil balance error per constituent. Gains are the starting mass, infiltration and
// inflow from the water table; losses are the final mass and seepage down to it, with further
// terms by kind and option. A start of 100 with 20 infiltrated against a final 90 with 25 seeped
// gives 120 in and 115 out, so 5 is unaccounted for. soil_sections prints the stored result and
// has to run after this.
void soil_errors(main_var_struct& s, const switches& w) {
  for (int64_t k = 1; k <= s.num_constituents; ++k) {
    const con_type kind = constituent_kind(s, k);
    double in = get(s.event_soil_mass_init, k) + get(s.event_soil_infil_mass, k) +
                get(s.event_soil_gw_up_mass, k);
    double out = get(s.SOIL_MASS_FINAL, k) + get(s.event_soil_gw_down_mass, k);
    // Soil pools and overland species are numbered differently, so the exfiltrated mass is looked
    // up through the index mapping and not at k.
    if (w.water_table && is_nutrient(kind)) out += matched_overland_exfiltration(s, k);
    if (w.contaminants && kind == kContaminant) {
      // Exchange is named from the soil's side: out leaves the soil for the surface water, in
      // comes back to it.
      out += get(s.event_soil_decay_mass, k) + get(s.event_soil_exchange_out, k);
      in += get(s.event_soil_exchange_in, k);
    }
    if (w.nutrients && is_nutrient(kind)) {
      out += get(s.event_soil_exchange_out, k);
      in += get(s.event_soil_exchange_in, k);
    }
    // The amount can have either sign, eroded negative and deposited positive, so it is passed
    // with both sums and not added as a fixed gain or loss.
    if (w.sediment) book_signed(get(s.event_sed_soil_erode_mass, k), in, out);
    set(s.SOIL_MASS_ERROR, k, balance_percent(in, out, kTiny));
  }
}

// Stores the overland balance error per constituent. Several amounts here are the other end of a
// transfer in the soil or lake balance, so a change to one of them has to keep the two in step.
void overland_errors(main_var_struct& s, const switches& w) {
  for (int64_t k = 1; k <= s.num_constituents; ++k) {
    const con_type kind = constituent_kind(s, k);
    if (kind == kTransportModuleConstituent) {
      set(s.OV_MASS_ERROR, k, 0.0);
      continue;
    }
    double in = get(s.event_ov_mass_init, k) + get(s.event_ov_point_mass, k) +
                get(s.event_ov_precip_mass, k);
    double out = get(s.OV_MASS_FINAL, k) + get(s.event_ov_infil_mass, k);
    if (w.water_table) in += get(s.event_ov_exfil_mass, k);
    if (w.contaminants && kind == kContaminant) {
      out += get(s.event_ov_decay_mass, k);
      // With soil transport the soil's exchange accumulators are reused with their sides swapped:
      // mass entering the soil leaves the overland water. Without it there is no soil column to
      // trade with, and the overland uptake is the gain instead.
      if (w.soil) {
        out += get(s.event_soil_exchange_in, k);
        in += get(s.event_soil_exchange_out, k);
      } else {
        in += get(s.event_ov_uptake_mass, k);
      }
    }
    // With channels routed explicitly the mass leaves overland as lateral flow to streams;
    // otherwise it leaves at the outlet, and only then is the mass going out on sediment counted
    // as well.
    if (w.explicit_routing) {
      out += get(s.event_ov_qlat_mass, k);
    } else {
      out += get(s.event_ov_mass_out, k);
      if (w.sediment) out += get(s.event_sed_out_mass, k);
    }
    if (w.lakes) out += get(s.event_lake_ov_inflow_mass, k);
    if (w.sediment) book_signed(get(s.event_sed_source_mass, k), in, out);
    if (w.nutrients && kind == kNutrientConstituent) {
      out += get(s.event_ov_dlv_loss_mass, k);
      in += get(s.event_ov_dlv_gain_mass, k);
      if (w.soil) {
        out += get(s.event_ov_decay_mass, k);
        in += get(s.event_ov_uptake_mass, k);
      }
    }
    set(s.OV_MASS_ERROR, k, balance_percent(in, out, kTiny));
  }
}

// Prints the heading with the constituent's name, or nothing for a kind that has no heading; the
// section's numbers follow either way. soil_names is passed on to the name lookup and makes the
// test is_nutrient instead of the single nutrient kind used for the other sections.
void title(FILE* out, const char* text, main_var_struct& s, int64_t k, bool soil_names) {
  const con_type kind = constituent_kind(s, k);
  const bool titled =
      kind == kContaminant || (soil_names ? is_nutrient(kind) : kind == kNutrientConstituent);
  if (titled) c_fprintf(out, "%s%s \n", text, constituent_name(s, k, soil_names));
}

void soil_sections(FILE* out, main_var_struct& s, const switches& w) {
  const line_writer line{out};
  for (int64_t k = 1; k <= s.num_constituents; ++k) {
    const con_type kind = constituent_kind(s, k);
    c_fprintf(out, "\n\n");
    title(out, "Soil Contaminant Transport Summary for ", s, k, true);
    c_fprintf(out, "\n");
    line("Initial Mass in Soil Column", get(s.event_soil_mass_init, k));
    line("Final Mass in Soil Column", get(s.SOIL_MASS_FINAL, k), kMass, 1);
    line("Mass added by infiltration", get(s.event_soil_infil_mass, k), kMass, 1);
    if (w.water_table) line("Exfiltration mass loss", get(s.event_ov_exfil_mass, k));
    line("Mass seepage to water table", get(s.event_soil_gw_down_mass, k));
    if (w.water_table) line("Mass seepage from water table", get(s.event_soil_gw_up_mass, k));
    if (w.contaminants && kind == kContaminant) {
      line("Soil decay mass", get(s.event_soil_decay_mass, k));
      line("Surface water exchange from soil", get(s.event_soil_exchange_out, k));
      line("Surface water exchange to soil", get(s.event_soil_exchange_in, k));
    }
    if (w.nutrients && is_nutrient(kind)) {
      line("DLV surface water exchange from soil", get(s.event_soil_exchange_out, k));
      line("DLV surface water exchange to soil", get(s.event_soil_exchange_in, k));
    }
    if (w.sediment) line("Sediment eroded(-)/deposited(+)", get(s.event_sed_soil_erode_mass, k));
    c_fprintf(out, "\n");
    line("Soil mass balance error %", get(s.SOIL_MASS_ERROR, k), kFine);
    if (w.static_soil) {
      c_fprintf(out,
                "When using static soil concentrations, mass balance errors represent implied "
                "additions to soil top layer \n");
    }
  }
}

void overland_sections(FILE* out, main_var_struct& s, const switches& w) {
  const line_writer line{out};
  for (int64_t k = 1; k <= s.num_constituents; ++k) {
    const con_type kind = constituent_kind(s, k);
    if (kind == kTransportModuleConstituent) continue;
    // Decided by option and kind together, so a contaminant gets no uptake or decay lines while
    // first-order reactions are switched off.
    const bool contaminant = w.contaminants && kind == kContaminant;
    c_fprintf(out, "\n \n");
    title(out, "Overland Contaminant Transport Summary for ", s, k, false);
    c_fprintf(out, "Amounts are total mass for event in (Kg) \n \n");
    line("Initial Dissolved Mass on Overland", get(s.event_ov_mass_init, k));
    line("Final Dissolved Mass on Overland", get(s.OV_MASS_FINAL, k));
    if (w.sediment) {
      line("Final attached to susp seds", get(s.SED_ATTACHED_MASS, k));
      line("Final total (attached+dissolved)", get(s.SED_TOTAL_MASS, k));
    }
    c_fprintf(out, "\n");
    if (!w.soil && w.contaminants) {
      line("Initial undissolved mass", get(s.event_ov_land_mass, k));
      line("Final undissolved mass", get(s.OV_LAND_MASS_FINAL, k));
      c_fprintf(out, "\n");
    }
    line("Point source mass gain", get(s.event_ov_point_mass, k));
    if (w.water_table) line("Exfiltration gain", get(s.event_ov_exfil_mass, k));
    line("Precipitation gain", get(s.event_ov_precip_mass, k));
    if (contaminant) line("Uptake from soil", get(s.event_ov_uptake_mass, k));
    if (w.nutrients && w.soil && kind == kNutrientConstituent) {
      line("Uptake from soil (DLV)", get(s.event_ov_uptake_mass, k));
    }
    if (kind == kNutrientConstituent) {
      line("Gained from DLV kinetics", get(s.event_ov_dlv_gain_mass, k), kFine);
    }
    c_fprintf(out, "\n");
    line("Infiltration", get(s.event_ov_infil_mass, k));
    if (w.explicit_routing) {
      line("Lateral flow to streams", get(s.event_ov_qlat_mass, k));
    } else {
      line("Outlet flux", get(s.event_ov_mass_out, k));
    }
    if (contaminant) line("Decay loss", get(s.event_ov_decay_mass, k));
    if (kind == kNutrientConstituent) {
      line("Loss to DLV kinetics", get(s.event_ov_dlv_loss_mass, k), kFine);
    }
    if (w.lakes) line("Flux to lake", get(s.event_lake_ov_inflow_mass, k));
    line("Negative mass", get(s.event_ov_neg_mass, k));
    if (w.sediment) {
      line("Sediment source", get(s.event_sed_source_mass, k));
      c_fprintf(out, "\n");
      if (w.explicit_routing) {
        line("Attached entering channels", get(s.event_chan_qlat_sed_mass, k));
      } else {
        line("Attached exiting outlet", get(s.event_sed_out_mass, k));
      }
      if (w.lakes) line("Attached entering lakes", get(s.event_ov_lake_sed_contam_mass, k));
    }
    c_fprintf(out, "\n");
    line("Dissolved mass balance error %", get(s.OV_MASS_ERROR, k), kFine);
  }
  c_fprintf(out, "\n");
}

// Returns the channel error for constituent k. The groundwater mass is a net amount and may be
// negative, which then lowers the gains and does not raise the losses: 10 at the start, 5 from
// overland and -1 from groundwater make 14 in, matched by 9 left and 5 out.
double channel_error(main_var_struct& s, const switches& w, int64_t k) {
  double in = get(s.event_chan_point_mass, k) + get(s.event_chan_mass_init, k) +
              get(s.event_chan_lat_mass, k) + get(s.event_chan_gw_mass, k);
  double out =
      get(s.event_chan_decay_mass, k) + get(s.CHAN_MASS_FINAL, k) + get(s.event_chan_mass_out, k);
  // Lake terms are seen from the channel: lake outflow is a gain, while inflow to the lake and the
  // exchange are losses. lake_error books the same three accumulators on the opposite sides, so
  // mass passing between the two is lost in one and gained in the other.
  if (w.lakes) {
    in += get(s.event_lake_chan_outflow_mass, k);
    out += get(s.event_lake_chan_inflow_mass, k) + get(s.event_lake_chan_exchange_mass, k);
  }
  if (w.sediment) book_signed(get(s.event_chan_sed_source_mass, k), in, out);
  return balance_percent(in, out, 0.0);
}

double lake_error(main_var_struct& s, const switches& w, int64_t k) {
  double in = get(s.event_lake_precip_mass, k) + get(s.event_lake_mass_init, k) +
              get(s.event_lake_chan_inflow_mass, k) + get(s.event_lake_ov_inflow_mass, k) +
              get(s.event_lake_gw_mass, k) + get(s.event_lake_chan_exchange_mass, k);
  // Added with its sign, so a negative amount lowers the gains; the channel balance uses
  // book_signed for its own term.
  if (w.sediment) in += get(s.event_lake_sed_contam_source_mass, k);
  const double out = get(s.event_lake_chan_outflow_mass, k) + get(s.event_lake_mass_final, k) +
                     get(s.event_lake_decay_mass, k);
  return balance_percent(in, out, 0.0);
}

// Computes and stores the balance for k before printing, so no earlier pass is needed. The
// dissolved part comes first; the part on attached mass follows only with the sediment option.
void channel_section(FILE* out, main_var_struct& s, const switches& w, int64_t k) {
  const line_writer line{out};
  const con_type kind = constituent_kind(s, k);
  set(s.CHAN_MASS_BALANCE, k, channel_error(s, w, k));
  c_fprintf(out, "\n \n");
  title(out, "Channel Contaminant Transport Summary for ", s, k, false);
  c_fprintf(out, "Amounts are total for event in (Kg) \n \n");
  c_fprintf(out, "Dissolved State Mass Balance... \n \n");
  line("Initial Dissolved Mass in Channels", get(s.event_chan_mass_init, k));
  line("Final Dissolved Mass in Channels", get(s.CHAN_MASS_FINAL, k), kMass, 1);
  line("Mass gain from overland", get(s.event_chan_lat_mass, k));
  line("Point source mass gain", get(s.event_chan_point_mass, k));
  if (kind == kNutrientConstituent) {
    line("Mass gained in DLV kinetics", get(s.event_chan_dlv_gain_mass, k), kFine, 1);
  }
  if (w.lakes) {
    line("Flow from lake to channel", get(s.event_lake_chan_outflow_mass, k));
    line("Exchange with lakes (-)", get(s.event_lake_chan_exchange_mass, k));
  }
  if (w.stream_loss) line("Groundwater net mass gain(+)/loss(-)", get(s.event_chan_gw_mass, k));
  if (w.sediment) line("Exhange with sediments", get(s.event_chan_sed_source_mass, k));
  if (w.lakes) line("Flows to lake", get(s.event_lake_chan_inflow_mass, k));
  line("Outlet mass flux", get(s.event_chan_mass_out, k));
  if (w.contaminants && kind == kContaminant) {
    line("Mass decay loss", get(s.event_chan_decay_mass, k));
  }
  if (kind == kNutrientConstituent) {
    line("Mass lost in DLV kinetics", get(s.event_chan_dlv_loss_mass, k), kFine);
  }
  c_fprintf(out, "\n");
  line("Contam mass balance error %", get(s.CHAN_MASS_BALANCE, k), kFine);
  c_fprintf(out, "\n");
  if (!w.sediment) return;
  c_fprintf(out, "Contaminants Attached to Sediment Mass Balance...\n \n");
  line("Lateral flow into channels", get(s.event_chan_qlat_sed_mass, k));
  line("Exiting watershed", get(s.event_chan_outlet_sed_mass, k));
  line("Exchange with dissolved", get(s.event_chan_sed_source_mass, k));
  line("Attached to suspended sed", get(s.CHAN_SED_TOT_MASS, k));
  if (w.lakes) line("Attached entering lakes", get(s.event_chan_lake_sed_contam_mass, k));
  line("Total (dissolved+attached)", get(s.CHAN_TOT_NODE_MASS, k), kFine);
  c_fprintf(out, "\n");
}

// Stores its error before printing it, as the channel section does. The event totals come first,
// then the final mass and concentration lake by lake.
void lake_section(FILE* out, main_var_struct& s, const switches& w, int64_t k) {
  const line_writer line{out};
  set(s.event_lake_mass_balance, k, lake_error(s, w, k));
  title(out, "Lake Contaminant Transport Summary for ", s, k, false);
  c_fprintf(out, "Amounts are total mass for event (Kg) \n \n");
  c_fprintf(out, "Dissolved State Mass Balance...\n");
  line("Initial Dissolved in Lakes", get(s.event_lake_mass_init, k));
  line("Final Dissolved in Lakes", get(s.event_lake_mass_final, k));
  c_fprintf(out, "\n");
  line("Precip", get(s.event_lake_precip_mass, k));
  line("Inflow", get(s.event_lake_chan_inflow_mass, k));
  line("Lake/chan exchange", get(s.event_lake_chan_exchange_mass, k));
  line("Overland flux", get(s.event_lake_ov_inflow_mass, k));
  line("Point source", get(s.event_lake_point_mass, k));
  line("Groundwater flux", get(s.event_lake_gw_mass, k), kMass, 1);
  line("Outflow", get(s.event_lake_chan_outflow_mass, k));
  line("Dissolved decay loss", get(s.event_lake_decay_mass, k));
  if (w.sediment) line("Exchange with attached", get(s.event_lake_sed_contam_source_mass, k));
  c_fprintf(out, "\n");
  line("Dissolved mass balance error %", get(s.event_lake_mass_balance, k), kFine);
  if (w.sediment) {
    c_fprintf(out, "\n");
    line("Overland inflow", get(s.event_ov_lake_sed_contam_mass, k));
    line("Channel inflow", get(s.event_chan_lake_sed_contam_mass, k));
    line("Exchange with dissolved", get(s.event_lake_sed_contam_source_mass, k));
  }
  c_fprintf(out, "\n");
  double* mass = s.lake_mass[k];
  double* conc = s.lake_conc[k];
  for (int64_t j = 1; j <= s.num_lakes; ++j) {
    // Lake j has to fit in both tables: if either row is too short, both lines print 0. A missing
    // row zeroes only its own line.
    const bool held = j <= s.lake_mass.row_width && j <= s.lake_conc.row_width;
    // The table's masses are divided by 1000 to match the Kg of the totals above: a stored 2500
    // prints as 2.50.
    c_fprintf(out, "Final Mass in lake %ld =        %14.2lf \n", j,
              held && mass != nullptr ? mass[j] / 1000.0 : 0.0);
    c_fprintf(out, "Final Conc in lake (mg/L) %ld = %14.2lf \n \n", j,
              held && conc != nullptr ? conc[j] : 0.0);
  }
}

}  // namespace

// A null file ends the call at once, so the error values on the state are not updated either.
// Otherwise the soil and overland errors are stored first, then the sections print in the order
// soil, overland, and channel with lakes per constituent.
void write_event_constituent_balances(FILE* out, main_var_struct& s) {
  if (out == nullptr) return;
  const switches w = switches_of(s);
  if (w.soil) soil_errors(s, w);
  if (w.overland) overland_errors(s, w);
  if (w.soil) soil_sections(out, s, w);
  if (w.overland) overland_sections(out, s, w);
  // The lake sections sit in the channel loop, so without channel transport they are not printed
  // even if lakes are on.
  if (!w.channel) return;
  for (int64_t k = 1; k <= s.num_constituents; ++k) {
    if (constituent_kind(s, k) == kTransportModuleConstituent) continue;
    channel_section(out, s, w, k);
    if (w.lakes) lake_section(out, s, w, k);
  }
  c_fprintf(out, "\n");
}
