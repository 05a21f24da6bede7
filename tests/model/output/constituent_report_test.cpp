// The constituent sections of the event report and of the end-of-run summary, on hand-filled
// totals: which lines each switch brings, the balance errors and their thresholds.

#include "constituent_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "allocators.h"
#include "constituent_summaries.h"
#include "model_state.h"
#include "model_state_test.h"
#include "nutrient_names.h"
#include "overland_sediment.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ConstituentSectionsTest : public ModelStateTest {
 protected:
  working_folder folder_;
  main_var_struct& s = *s_;

  void SetUp() override { ASSERT_TRUE(s.summary.open("s.out", "w")); }

  // Constituents of the given kinds, every per-constituent total at 0; contaminants are named
  // "Tracer", "Salt", ... in order.
  void constituents(const std::vector<con_type>& kinds) {
    const long n = static_cast<long>(kinds.size());
    s.num_constituents = n;
    s.constituent_type.add_cells(n, kConstituentNone);
    for (long k = 1; k <= n; ++k) s.constituent_type[k] = kinds[static_cast<std::size_t>(k - 1)];
#define VESKA_GROW_TOTAL(name) s.name.add_cells(n, 0.0);
    VESKA_CONSTITUENT_ARRAYS(VESKA_GROW_TOTAL)
    VESKA_CONSTITUENT_TOTAL_LISTS(VESKA_GROW_TOTAL)
#undef VESKA_GROW_TOTAL
    s.num_contam = n;
    c2_alloc(n, 300, &s.contam_descriptions, "contamdescriptions");
    const char* names[] = {"Tracer", "Salt", "Dye", "Ink"};
    for (long k = 1; k <= n && k <= 4; ++k) std::strcpy(s.contam_descriptions[k], names[k - 1]);
  }
  void lakes(long count) {
    s.chan_lakes = 1;
    s.num_lakes = count;
    s.lake_mass.add_arrays(s.num_constituents, 0.0, count);
    s.lake_conc.add_arrays(s.num_constituents, 0.0, count);
  }
  std::string written() {
    s.summary.close();
    return program_runner::read_file("s.out");
  }
  std::string event_report() {
    write_event_constituent_balances(s.summary, s);
    return written();
  }
};

TEST_F(ConstituentSectionsTest, ChannelErrorIsZeroWithoutChannelInputAndClosesOtherwise) {
  s.chan_con_trans = 1;
  constituents({kContaminant, kContaminant, kContaminant});
  s.CHAN_MASS_FINAL[1] = 5.0;        // nothing came in
  s.event_chan_gw_mass[2] = -3.0;    // the input sums below 0
  s.event_chan_mass_init[3] = 10.0;  // 40 in, 35 out: 12.5 %
  s.event_chan_lat_mass[3] = 30.0;
  s.event_chan_mass_out[3] = 20.0;
  s.CHAN_MASS_FINAL[3] = 15.0;
  const std::string text = event_report();
  EXPECT_EQ(s.CHAN_MASS_BALANCE[1], 0.0);
  EXPECT_EQ(s.CHAN_MASS_BALANCE[2], 0.0);
  EXPECT_DOUBLE_EQ(s.CHAN_MASS_BALANCE[3], 12.5);
  EXPECT_TRUE(holds(text,
                    "\n \nChannel Contaminant Transport Summary for Salt \n"
                    "Amounts are total for event in (Kg) \n \nDissolved State Mass "
                    "Balance... \n \n"))
      << text;
  const std::string zero =
      "Contam mass balance error % " + std::string(22, '.') + std::string(14, ' ') + "0.0000\n";
  EXPECT_TRUE(holds(text, zero)) << text;
  EXPECT_TRUE(holds(text, std::string(8, ' ') + "12.5000\n")) << text;
  EXPECT_FALSE(holds(text, "lake")) << text;
}

TEST_F(ConstituentSectionsTest, ThreeLakesGiveThreeNumberedPairsAndTheirOwnError) {
  s.chan_con_trans = 1;
  constituents({kContaminant});
  lakes(3);
  for (long j = 1; j <= 3; ++j) {
    s.lake_mass[1][j] = 1000.0 * static_cast<double>(j);
    s.lake_conc[1][j] = 0.5 + static_cast<double>(j);
  }
  s.event_lake_mass_init[1] = 8.0;
  s.event_lake_chan_inflow_mass[1] = 2.0;
  s.event_lake_mass_final[1] = 6.0;
  s.event_lake_chan_outflow_mass[1] = 3.0;  // 10 in, 9 out
  s.event_lake_point_mass[1] = 50.0;        // printed, not balanced
  const std::string text = event_report();
  EXPECT_DOUBLE_EQ(s.event_lake_mass_balance[1], 10.0);
  EXPECT_TRUE(holds(text,
                    "Lake Contaminant Transport Summary for Tracer \n"
                    "Amounts are total mass for event (Kg) \n \n"))
      << text;
  EXPECT_TRUE(holds(text,
                    "Final Mass in lake 1 =                  1.00 \n"
                    "Final Conc in lake (mg/L) 1 =           1.50 \n \n"
                    "Final Mass in lake 2 =                  2.00 \n"
                    "Final Conc in lake (mg/L) 2 =           2.50 \n \n"
                    "Final Mass in lake 3 =                  3.00 \n"
                    "Final Conc in lake (mg/L) 3 =           3.50 \n \n"))
      << text;
  // The channel side sees the lake outflow as input and the inflow as output.
  EXPECT_DOUBLE_EQ(s.CHAN_MASS_BALANCE[1], 100.0 * (3.0 - 2.0) / 3.0);
}

TEST_F(ConstituentSectionsTest, KineticLinesOfANutrientShowFourDecimalsAndLeaveTheErrorAlone) {
  s.chan_con_trans = 1;
  s.nutrients = 1;
  constituents({kNutrientConstituent, kTransportModuleConstituent});
  s.event_chan_mass_init[1] = 4.0;
  s.CHAN_MASS_FINAL[1] = 3.0;
  s.event_chan_dlv_gain_mass[1] = 1.23456;
  s.event_chan_dlv_loss_mass[1] = 0.5;
  const std::string text = event_report();
  EXPECT_DOUBLE_EQ(s.CHAN_MASS_BALANCE[1], 25.0);
  char name[kNutrientPrintNameSize] = {};
  ntr_PrintName(name, 0, 0);
  EXPECT_TRUE(holds(text, std::string("Channel Contaminant Transport Summary for ") + name + " \n"))
      << text;
  // One blank line, then the outlet: nothing else is switched on.
  EXPECT_TRUE(holds(text, "Mass gained in DLV kinetics " + std::string(22, '.') +
                              std::string(14, ' ') + "1.2346\n\nOutlet mass flux ."))
      << text;
  EXPECT_TRUE(holds(text, "Mass lost in DLV kinetics " + std::string(24, '.') +
                              std::string(14, ' ') + "0.5000\n"))
      << text;
  // The soil-only species gets no channel section at all.
  EXPECT_EQ(text.find("Amounts are total for event"), text.rfind("Amounts are total for event"));
}

TEST_F(ConstituentSectionsTest, OverlandErrorTakesTheSedimentSourceByItsSign) {
  struct sediment_case {
    double source;
    double error;
  };
  for (const sediment_case c : {sediment_case{-10.0, 0.0}, sediment_case{10.0, 200.0 / 11.0}}) {
    SCOPED_TRACE(c.source);
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& r = *s_;
    ASSERT_TRUE(r.summary.open("s.out", "w"));
    r.ov_con_trans = 1;
    r.sediment_contam = 1;
    r.num_constituents = 1;
    r.constituent_type.add_cells(1, kContaminant);
    for (flex_array_1d<double>* total :
         {&r.event_ov_mass_init, &r.OV_MASS_FINAL, &r.event_sed_source_mass, &r.OV_MASS_ERROR,
          &r.SED_ATTACHED_MASS, &r.SED_TOTAL_MASS}) {
      total->add_cells(1, 0.0);
    }
    r.event_ov_mass_init[1] = 100.0;
    r.OV_MASS_FINAL[1] = 90.0;
    r.event_sed_source_mass[1] = c.source;
    write_event_constituent_balances(r.summary, r);
    EXPECT_NEAR(r.OV_MASS_ERROR[1], c.error, 1e-12);
  }
}

using switch_field = int64_t main_var_struct::*;

// The constituent text that one contaminant gets with soil, overland and channel transport and
// the given switches: the event report's sections, or the end-of-run summaries.
std::string sections_with(replace_io& rio, std::initializer_list<switch_field> on, bool event) {
  main_var_struct r(&rio);
  EXPECT_TRUE(r.summary.open("s.out", "w"));
  r.soil_con_trans = r.ov_con_trans = r.chan_con_trans = r.constituent_transport_on = 1;
  r.num_constituents = 1;
  r.num_lakes = 1;
  r.constituent_type.add_cells(1, kContaminant);
#define VESKA_GROW_TOTAL(name) r.name.add_cells(1, 0.0);
  VESKA_CONSTITUENT_ARRAYS(VESKA_GROW_TOTAL)
  VESKA_CONSTITUENT_TOTAL_LISTS(VESKA_GROW_TOTAL)
#undef VESKA_GROW_TOTAL
  for (const switch_field flag : on) r.*flag = 1;
  if (event) {
    write_event_constituent_balances(r.summary, r);
  } else {
    write_constituent_summaries(r);
  }
  r.summary.close();
  return program_runner::read_file("s.out");
}

struct switch_case {
  const char* what;
  switch_field flag;
  const char* line;
};

void expect_lines_follow_switches(replace_io& rio, const std::vector<switch_case>& cases,
                                  bool event) {
  for (const switch_case& c : cases) {
    const std::string off = sections_with(rio, {}, event);
    const std::string on = sections_with(rio, {c.flag}, event);
    EXPECT_FALSE(holds(off, c.line)) << c.what << " off:\n" << off;
    EXPECT_TRUE(holds(on, c.line)) << c.what << " on:\n" << on;
  }
}

TEST_F(ConstituentSectionsTest, EndOfRunSectionsFollowTheirSwitches) {
  expect_lines_follow_switches(
      rio_,
      {{"water table", &main_var_struct::water_table, "Exfiltration mass gain        "},
       {"water table", &main_var_struct::water_table, "Exfiltration mass loss        "},
       {"sediment", &main_var_struct::sediment_contam, "Attached exiting watershed    "},
       {"sediment", &main_var_struct::sediment_contam, "Sediment eroded(-)/deposited  "},
       {"explicit channels", &main_var_struct::chan_explicit, "Mass loss to stream           "},
       {"channel lakes", &main_var_struct::chan_lakes, "Lateral flow to lake          "},
       {"channel lakes", &main_var_struct::chan_lakes, "Final Mass in lake 1 = "},
       {"stream loss", &main_var_struct::stream_loss, "Groundwater mass gain/loss    "},
       {"static soil", &main_var_struct::soil_static_conc, "When using static soil"},
       {"contaminant set-up", &main_var_struct::first_order_reactions,
        "Mass decay loss on overland   "}},
      false);
}

TEST_F(ConstituentSectionsTest, EventSectionsFollowTheirSwitches) {
  expect_lines_follow_switches(
      rio_,
      {{"water table", &main_var_struct::water_table, "Exfiltration gain ."},
       {"water table", &main_var_struct::water_table, "Mass seepage from water table ."},
       {"sediment", &main_var_struct::sediment_contam, "Attached exiting outlet ."},
       {"sediment", &main_var_struct::sediment_contam, "Exhange with sediments ."},
       {"explicit channels", &main_var_struct::chan_explicit, "Lateral flow to streams ."},
       {"channel lakes", &main_var_struct::chan_lakes, "Flux to lake ."},
       {"channel lakes", &main_var_struct::chan_lakes, "Final Conc in lake (mg/L) 1 = "},
       {"stream loss", &main_var_struct::stream_loss, "Groundwater net mass gain(+)/loss(-) ."},
       {"static soil", &main_var_struct::soil_static_conc, "When using static soil"},
       {"contaminant set-up", &main_var_struct::first_order_reactions, "Decay loss ."},
       {"contaminant set-up", &main_var_struct::first_order_reactions, "Soil decay mass ."},
       {"contaminant set-up", &main_var_struct::first_order_reactions, "Mass decay loss ."}},
      true);
}

TEST_F(ConstituentSectionsTest, SoilOnlyNutrientHasASoilSummaryAndNoOverlandLines) {
  s.ov_con_trans = 1;
  s.soil_con_trans = 1;
  s.nutrients = 1;
  s.constituent_transport_on = 1;
  constituents({kTransportModuleConstituent});
  s.OV_LAND_MASS_INIT[1] = 2.0;
  s.SOIL_INFIL_MASS[1] = 1.0;  // no soil mass left: 3 in, 0 out
  write_constituent_summaries(s);
  const std::string text = written();
  char pool[kNutrientPrintNameSize] = {};
  ntr_PrintName(pool, 0, 1);
  EXPECT_TRUE(holds(text,
                    "Soil Contaminant Transport Summary \n \n\n \n"
                    "Soil Constituent Transport Summary for " +
                        std::string(pool) + " \n\nInitial Mass in Soil Column"))
      << text;
  EXPECT_TRUE(holds(text, "Soil mass balance error             100.0000 percent \n")) << text;
  EXPECT_FALSE(holds(text, "Dissolved mass on ov")) << text;
  EXPECT_DOUBLE_EQ(s.SOIL_MASS_ERROR[1], 100.0);
}

// With sediment-bound constituents each node also carries, per fine class, the attached
// concentration of the class's sediment index (class 1 index 2, class 2 index 1) on its wash
// load: (20 x 0.1 + 10 x 0.2) + (40 x 0.3 + 30 x 0.4) = 28 g.
TEST_F(ConstituentSectionsTest, ChannelAndLakeMassesStayInTheGlobalFinalMass) {
  s.chan_con_trans = 1;
  s.chan_explicit = 1;
  s.sediment_contam = 1;
  s.num_fine_classes = 2;
  s.ov_sed = std::make_unique<ov_sed_var_struct>();
  std::vector<int64_t> sed_class{0, 2, 1};
  s.ov_sed->sed_class = sed_class.data();
  double wash[3][2][3] = {{}, {{}, {0.0, 0.1, 0.2}}, {{}, {0.0, 0.3, 0.4}}};
  double* wash_links[3][2] = {{}, {nullptr, wash[1][1]}, {nullptr, wash[2][1]}};
  double** wash_nodes[3] = {nullptr, wash_links[1], wash_links[2]};
  s.ch_wash_vol = wash_nodes;
  s.constituent_transport_on = 1;
  constituents({kContaminant});
  lakes(1);
  s.lake_mass[1][1] = 4000.0;  // 4 kg
  // One link of two nodes, 10 m apart, flow areas 2 and 3 m2, at 100 g/m3: 5 kg.
  std::vector<long> nx{0, 2};
  std::vector<double> dx{0.0, 10.0};
  std::vector<double> node1{0.0, 2.0}, node2{0.0, 3.0};
  std::vector<double*> area{nullptr, node1.data(), node2.data()};
  s.links = 1;
  s.maxnodes = 2;
  s.num_flat_nodes = 6;
  s.nx = nx.data();
  s.chan_dx = dx.data();
  s.area = area.data();
  s.chan_node_conc.add_arrays(1, 0.0, 6);
  s.chan_node_conc[1][4] = 100.0;  // link 1 node 1
  s.chan_node_conc[1][5] = 100.0;
  s.chan_sed_contam_node_conc.add_arrays(1, 0.0, 6, 2);
  s.chan_sed_contam_node_conc[1][4][1] = 10.0;
  s.chan_sed_contam_node_conc[1][4][2] = 20.0;
  s.chan_sed_contam_node_conc[1][5][1] = 30.0;
  s.chan_sed_contam_node_conc[1][5][2] = 40.0;
  gather_final_lake_constituent_masses(s);
  gather_final_channel_constituent_masses(s);
  reset_constituent_final_masses(s);
  s.nx = nullptr;
  s.chan_dx = nullptr;
  s.area = nullptr;
  s.ch_wash_vol = nullptr;
  s.ov_sed->sed_class = nullptr;
  EXPECT_DOUBLE_EQ(s.LAKE_MASS_FINAL[1], 4.0);
  EXPECT_DOUBLE_EQ(s.CHAN_MASS_FINAL[1], 5.0);
  EXPECT_DOUBLE_EQ(s.CHAN_SED_TOT_MASS[1], 0.028);
  EXPECT_DOUBLE_EQ(s.GLOBAL_MASS_FINAL[1], 9.028);
}

// Channel transport without explicit routing or lakes: the end of the run gathers the final
// mass afresh, whatever the last event left in it. Overland 2 + 3 kg dissolved and 1 kg
// undissolved; in = 5 initial + 4 point sources + 3 rain = 12; out = 6 final + 2 through the
// outlet + 4 infiltrated = 12.
TEST_F(ConstituentSectionsTest, GlobalFinalMassCountsTheOverlandOnceWithoutExplicitRouting) {
  s.chan_con_trans = 1;
  s.ov_con_trans = 1;
  s.constituent_transport_on = 1;
  s.cell_count = 3;
  constituents({kContaminant});
  s.ov_contam_mass.add_arrays(1, 0.0, 3);
  s.land_mass.add_arrays(1, 0.0, 3);
  s.ov_contam_mass[1][1] = 2000.0;
  s.ov_contam_mass[1][2] = 3000.0;
  s.land_mass[1][3] = 1000.0;
  s.GLOBAL_MASS_FINAL[1] = 6.0;  // the last event's gathering
  s.GLOBAL_MASS_INIT[1] = 5.0;
  s.GLOBAL_POINT_SOURCE[1] = 4.0;
  s.GLOBAL_PRECIP_MASS[1] = 3.0;
  s.GLOBAL_MASS_OUT[1] = 2.0;
  s.OV_INFIL_MASS[1] = 4.0;
  gather_final_lake_constituent_masses(s);
  gather_final_channel_constituent_masses(s);
  reset_constituent_final_masses(s);
  write_constituent_summaries(s);
  const std::string text = written();
  EXPECT_DOUBLE_EQ(s.OV_MASS_FINAL[1], 5.0);
  EXPECT_DOUBLE_EQ(s.OV_LAND_MASS_FINAL[1], 1.0);
  EXPECT_DOUBLE_EQ(s.GLOBAL_MASS_FINAL[1], 6.0);
  EXPECT_DOUBLE_EQ(s.GLOBAL_MASS_OUT[1], 6.0);
  EXPECT_DOUBLE_EQ(s.GLOBAL_MASS_CON_ERROR[1], 0.0);
  EXPECT_TRUE(holds(text, "Total final Mass                        6.00 \n \n")) << text;
}

}  // namespace

namespace {

// One contaminant's event masses (kg), each of its own size; the cases switch the processes.
// Soil: in = 100 initial + 20 infiltrated + 5 from the water table + 3 from the surface water
// (+ 4 eroded); out = 90 final + 7 to the water table + 6 decayed + 2 to the surface water
// (+ 4 deposited). Overland: in = 50 initial + 4 point sources + 6 rain + 3 exfiltrated, then
// 2 from the soil with soil transport or 12 uptake without it; out = the final mass + 11
// infiltrated + 2 decayed (+ 3 to the soil) + 7 to the streams or 8 through the outlet with 9
// attached to sediment + 10 into lakes.
TEST_F(ConstituentSectionsTest, SoilAndOverlandErrorsBookEveryMass) {
  struct error_case {
    const char* name;
    bool soil, overland, explicit_routing;
    double eroded;           // kg into the soil column (+) or out of it (-)
    double sediment_source;  // kg into the overland water (+) or out of it (-)
    double overland_final;
    double soil_error;
    double overland_error;
  };
  const error_case cases[] = {
      // Soil 132 in, 105 out; overland 50 + 4 + 6 + 3 + 2 + 2 = 67 in, 13 + 11 + 2 + 3 + 7 +
      // 10 = 46 out.
      {"soil and overland, routed channels", true, true, true, 4.0, 2.0, 13.0, 2700.0 / 132.0,
       2100.0 / 67.0},
      // Overland 50 + 4 + 6 + 3 + 12 = 75 in, 17 + 11 + 2 + 8 + 9 + 10 + 3 = 60 out.
      {"overland alone, outlet flux", false, true, false, 0.0, -3.0, 17.0, 0.0, 20.0},
      // Soil 125 + 3 = 128 in, 97 + 6 + 2 + 4 = 109 out.
      {"soil alone, sediment deposited", true, false, false, -4.0, 0.0, 0.0, 1900.0 / 128.0,
       0.0},
  };
  constituents({kContaminant});
  main_var_struct& r = s;
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (static_cast<FILE*>(r.summary) == nullptr) {
      ASSERT_TRUE(r.summary.open("s.out", "w"));
    }
    r.SOIL_MASS_ERROR[1] = r.OV_MASS_ERROR[1] = 0.0;  // what an earlier case left
    r.soil_con_trans = c.soil;
    r.ov_con_trans = c.overland;
    r.chan_explicit = c.explicit_routing;
    r.water_table = r.first_order_reactions = r.sediment_contam = r.chan_lakes = 1;
    r.event_soil_mass_init[1] = 100.0;
    r.event_soil_infil_mass[1] = 20.0;
    r.event_soil_gw_up_mass[1] = 5.0;
    r.event_soil_exchange_in[1] = 3.0;
    r.SOIL_MASS_FINAL[1] = 90.0;
    r.event_soil_gw_down_mass[1] = 7.0;
    r.event_soil_decay_mass[1] = 6.0;
    r.event_soil_exchange_out[1] = 2.0;
    r.event_sed_soil_erode_mass[1] = c.eroded;
    r.event_ov_mass_init[1] = 50.0;
    r.event_ov_point_mass[1] = 4.0;
    r.event_ov_precip_mass[1] = 6.0;
    r.event_ov_exfil_mass[1] = 3.0;
    r.event_ov_uptake_mass[1] = 12.0;
    r.OV_MASS_FINAL[1] = c.overland_final;
    r.event_ov_infil_mass[1] = 11.0;
    r.event_ov_decay_mass[1] = 2.0;
    r.event_ov_qlat_mass[1] = 7.0;
    r.event_ov_mass_out[1] = 8.0;
    r.event_sed_out_mass[1] = 9.0;
    r.event_lake_ov_inflow_mass[1] = 10.0;
    r.event_sed_source_mass[1] = c.sediment_source;
    const std::string text = event_report();
    // The undissolved mass is the overland's own only without soil transport.
    EXPECT_EQ(holds(text, "Initial undissolved mass"), c.overland && !c.soil) << text;
    EXPECT_NEAR(r.SOIL_MASS_ERROR[1], c.soil_error, 1e-12);
    EXPECT_NEAR(r.OV_MASS_ERROR[1], c.overland_error, 1e-12);
  }
}

}  // namespace

namespace {

// A channel network with a lake. Tracer, channels: in = 1 point + 10 initial + 30 overland +
// 2 groundwater + 4 from the lake = 47; out = 3 decayed + 6.5 final + 20 outlet + 5 to the
// lake + 6 exchanged = 40.5. Lake: in = 1 rain + 8 initial + 5 from the channels + 2
// overland + 0.5 groundwater + 6 exchanged = 22.5; out = 4 + 12 final + 1.5 decayed = 17.5.
// Salt: half a kilogram, half of it through the outlet. The lake count runs past the lakes
// that hold masses: those print none.
TEST_F(ConstituentSectionsTest, ChannelAndLakeErrorsBookEveryMass) {
  s.chan_con_trans = 1;
  constituents({kContaminant, kContaminant});
  lakes(1);
  s.event_chan_point_mass[1] = 1.0;
  s.event_chan_mass_init[1] = 10.0;
  s.event_chan_lat_mass[1] = 30.0;
  s.event_chan_gw_mass[1] = 2.0;
  s.event_lake_chan_outflow_mass[1] = 4.0;
  s.event_chan_decay_mass[1] = 3.0;
  s.CHAN_MASS_FINAL[1] = 6.5;
  s.event_chan_mass_out[1] = 20.0;
  s.event_lake_chan_inflow_mass[1] = 5.0;
  s.event_lake_chan_exchange_mass[1] = 6.0;
  s.event_lake_precip_mass[1] = 1.0;
  s.event_lake_mass_init[1] = 8.0;
  s.event_lake_ov_inflow_mass[1] = 2.0;
  s.event_lake_gw_mass[1] = 0.5;
  s.event_lake_mass_final[1] = 12.0;
  s.event_lake_decay_mass[1] = 1.5;
  s.event_chan_mass_init[2] = 0.5;
  s.event_chan_mass_out[2] = 0.25;
  s.num_lakes = 2;
  const std::string text = event_report();
  EXPECT_DOUBLE_EQ(s.CHAN_MASS_BALANCE[1], 650.0 / 47.0);
  EXPECT_DOUBLE_EQ(s.event_lake_mass_balance[1], 500.0 / 22.5);
  EXPECT_DOUBLE_EQ(s.CHAN_MASS_BALANCE[2], 50.0);
  EXPECT_TRUE(holds(text, "6.50\n\nMass gain from overland")) << text;
  EXPECT_TRUE(holds(text,
                    "Final Mass in lake 2 =                  0.00 \n"
                    "Final Conc in lake (mg/L) 2 =           0.00 \n \n"))
      << text;
}

}  // namespace

namespace {

// A nutrient species of the nutrient module with soil transport. Soil: in = 100 + 20 + 5 +
// 3 from the surface water = 128, out = 90 + 7 + 2 to the surface water = 99 (no decay term).
// Overland: in = 50 + 4 + 6 + 1.5 from the kinetics + 12 uptake from the soil = 73.5, out =
// 22 final + 11 infiltrated + 8 outlet + 0.5 to the kinetics + 2 decayed = 43.5.
TEST_F(ConstituentSectionsTest, NutrientErrorsTakeTheKineticsAndTheSoilExchange) {
  constituents({kNutrientConstituent});
  s.soil_con_trans = s.ov_con_trans = s.nutrients = 1;
  s.event_soil_mass_init[1] = 100.0;
  s.event_soil_infil_mass[1] = 20.0;
  s.event_soil_gw_up_mass[1] = 5.0;
  s.event_soil_exchange_in[1] = 3.0;
  s.SOIL_MASS_FINAL[1] = 90.0;
  s.event_soil_gw_down_mass[1] = 7.0;
  s.event_soil_decay_mass[1] = 6.0;
  s.event_soil_exchange_out[1] = 2.0;
  s.event_ov_mass_init[1] = 50.0;
  s.event_ov_point_mass[1] = 4.0;
  s.event_ov_precip_mass[1] = 6.0;
  s.event_ov_dlv_gain_mass[1] = 1.5;
  s.event_ov_uptake_mass[1] = 12.0;
  s.OV_MASS_FINAL[1] = 22.0;
  s.event_ov_infil_mass[1] = 11.0;
  s.event_ov_mass_out[1] = 8.0;
  s.event_ov_dlv_loss_mass[1] = 0.5;
  s.event_ov_decay_mass[1] = 2.0;
  event_report();
  EXPECT_DOUBLE_EQ(s.SOIL_MASS_ERROR[1], 2900.0 / 128.0);
  EXPECT_DOUBLE_EQ(s.OV_MASS_ERROR[1], 3000.0 / 73.5);
}

}  // namespace

namespace {

// The end-of-run overland balance of a contaminant: 2 kg on cell 1 and 0.5 on cell 3 are
// left; the 3 kg on cell 2 lie in a perennial lake and are the lake's. in = 5 initial + 1 point
// + 2 rain + 0.5 exfiltrated, out = 2.5 final + 1.5 infiltrated + 3 outlet + 0.5 decayed; the
// 3 kg exchanged with the soil come in when positive and go out when negative; with routed
// channels the 3 kg leave as lateral inflow. Globally: in = 1 + 5 + 2 + 0.5, out = 3 out +
// 2.5 final + 0.5 decayed + 1.5 infiltrated, and the 0.25 kg exchanged with the aquifer come in
// when positive and go out when negative.
TEST_F(ConstituentSectionsTest, EndOfRunOverlandErrorBooksTheUptakeByItsSign) {
  struct uptake_case {
    double uptake;
    double groundwater;
    double error;
    double global_error;
    double global_out;
  };
  for (const uptake_case c : {uptake_case{3.0, 0.25, 400.0 / 11.5, 125.0 / 8.75, 4.5},
                              uptake_case{-3.0, -0.25, -200.0 / 8.5, 75.0 / 8.5, 4.75}}) {
    SCOPED_TRACE(c.uptake);
    s_ = std::make_unique<main_var_struct>(&rio_);
    main_var_struct& r = *s_;
    ASSERT_TRUE(r.summary.open("s.out", "w"));
    r.ov_con_trans = r.constituent_transport_on = 1;
    r.water_table = r.first_order_reactions = r.chan_explicit = 1;
    r.cell_count = 4;
    r.num_constituents = 1;
    r.constituent_type.add_cells(1, kContaminant);
#define VESKA_GROW_TOTAL(name) r.name.add_cells(1, 0.0);
    VESKA_CONSTITUENT_ARRAYS(VESKA_GROW_TOTAL)
    VESKA_CONSTITUENT_TOTAL_LISTS(VESKA_GROW_TOTAL)
#undef VESKA_GROW_TOTAL
    r.ov_contam_mass.add_arrays(1, 0.0, 4);
    r.land_mass.add_arrays(1, 0.0, 4);
    r.ov_contam_mass[1][1] = 2000.0;  // g
    r.ov_contam_mass[1][2] = 3000.0;
    r.ov_contam_mass[1][3] = 500.0;
    r.chan_lakes = 1;
    l_alloc(&r.lake_mask, 4, "lake_mask");
    r.lake_mask[2] = 1;
    r.OV_MASS_INIT[1] = 5.0;
    r.OV_POINT_MASS[1] = 1.0;
    r.OV_PRECIP_MASS[1] = 2.0;
    r.OV_EXFIL_MASS[1] = 0.5;
    r.OV_INFIL_MASS[1] = 1.5;
    r.OV_QLAT_MASS[1] = 3.0;
    r.OV_MASS_DECAY[1] = 0.5;
    r.OV_UPTAKE_MASS[1] = c.uptake;
    r.GLOBAL_POINT_SOURCE[1] = 1.0;
    r.GLOBAL_MASS_INIT[1] = 5.0;
    r.GLOBAL_PRECIP_MASS[1] = 2.0;
    r.GLOBAL_MASS_OUT[1] = 3.0;
    r.GLOBAL_MASS_DECAY[1] = 0.5;
    r.GLOBAL_GW_MASS[1] = c.groundwater;
    write_constituent_summaries(r);
    r.summary.close();
    EXPECT_DOUBLE_EQ(r.OV_MASS_FINAL[1], 2.5);
    EXPECT_NEAR(r.OV_MASS_ERROR[1], c.error, 1e-12);
    EXPECT_NEAR(r.GLOBAL_MASS_CON_ERROR[1], c.global_error, 1e-12);
    EXPECT_DOUBLE_EQ(r.GLOBAL_MASS_OUT[1], c.global_out);
  }
}

}  // namespace

namespace {

// Soil pools of the nutrient module counted from constituent 2 (constituent 1 a contaminant),
// each 100 kg at the start and 80 at the end, with the water table on. A pool loses the
// exfiltration of the overland species it maps to: pool offsets 2 and 3 map to species offsets
// 2 and 1 (constituents 4 and 3: 4 and 2 kg), offsets 0 and 1 to none. Errors: 20 % with no
// match, (100 - 84) / 100 = 16 % and (100 - 82) / 100 = 18 %; the contaminant's own 16 kg
// exfiltration is no soil loss.
TEST_F(ConstituentSectionsTest, NutrientSoilPoolsLoseTheExfiltrationOfTheirOverlandSpecies) {
  constituents({kContaminant, kNutrientConstituent, kNutrientConstituent, kNutrientConstituent,
                kNutrientConstituent});
  s.soil_con_trans = s.water_table = 1;
  s.first_dlv_constituent = 2;
  const double exfiltrated[] = {0.0, 16.0, 1.0, 2.0, 4.0, 8.0};
  for (long k = 1; k <= 5; ++k) {
    s.event_soil_mass_init[k] = 100.0;
    s.SOIL_MASS_FINAL[k] = 80.0;
    s.event_ov_exfil_mass[k] = exfiltrated[k];
  }
  event_report();
  const double errors[] = {0.0, 20.0, 20.0, 20.0, 16.0, 18.0};
  for (long k = 1; k <= 5; ++k) EXPECT_DOUBLE_EQ(s.SOIL_MASS_ERROR[k], errors[k]) << k;
}

// The end-of-run lake balance of a contaminant with decay and lake groundwater: in = 2 from
// the channels + 8 initial + 1 point + 0.5 overland + 0.25 rain + 4 exchanged with the
// channels + 0.25 groundwater = 16; out = 4 outflow + 6 final + 2 decayed = 12: 25 %.
TEST_F(ConstituentSectionsTest, EndOfRunLakeErrorTakesTheChannelExchangeAsInput) {
  s.chan_con_trans = s.first_order_reactions = s.m_lake = 1;
  constituents({kContaminant});
  lakes(1);
  s.LAKE_CHAN_INFLOW_MASS[1] = 2.0;
  s.LAKE_MASS_INIT[1] = 8.0;
  s.LAKE_POINT_MASS[1] = 1.0;
  s.LAKE_OV_INFLOW_MASS[1] = 0.5;
  s.LAKE_PRECIP_MASS[1] = 0.25;
  s.LAKE_CHAN_EXCHANGE_MASS[1] = 4.0;
  s.LAKE_GW_MASS[1] = 0.25;
  s.LAKE_CHAN_OUTFLOW_MASS[1] = 4.0;
  s.LAKE_MASS_FINAL[1] = 6.0;
  s.LAKE_DECAY_MASS[1] = 2.0;
  write_constituent_summaries(s);
  const std::string text = written();
  EXPECT_DOUBLE_EQ(s.LAKE_MASS_BALANCE[1], 25.0);
  EXPECT_TRUE(holds(text, "Mass decay loss                         2.00 \n \n"
                          "Contam mass balance error              25.0000 percent \n"))
      << text;
}

// The end-of-run balances of a nutrient species with its kinetics, beside a contaminant that
// nothing reached. Nutrient, overland: in = 50 initial + 4 point + 6 rain + 2 kinetic gain = 62;
// out = 20 final + 10 infiltrated + 8 outlet + 5 into the lake + 1 kinetic loss = 44. Channels:
// in = 1 point + 10 initial + 20 overland + 4 from the lake + 3 and 2 gained by the channel and
// lake kinetics = 40; out = 15 outlet + 5 final + 1 exchanged + 6 into the lake + 2 and 1 lost
// to the kinetics = 30. Globally: in = 5 + 60 + 6 + 5 gained = 76; out = 10 + 30 + 3 lost + 10
// infiltrated = 53. The contaminant's balances have no input and report 0.
TEST_F(ConstituentSectionsTest, EndOfRunNutrientBalancesTakeTheKineticsAndTheLake) {
  s.ov_con_trans = s.chan_con_trans = s.nutrients = s.constituent_transport_on = 1;
  constituents({kNutrientConstituent, kContaminant});
  lakes(1);
  s.OV_MASS_INIT[1] = 50.0;
  s.OV_POINT_MASS[1] = 4.0;
  s.OV_PRECIP_MASS[1] = 6.0;
  s.OV_DLV_GAIN_MASS[1] = 2.0;
  s.OV_MASS_FINAL[1] = 20.0;
  s.OV_INFIL_MASS[1] = 10.0;
  s.OV_MASS_OUT[1] = 8.0;
  s.LAKE_OV_INFLOW_MASS[1] = 5.0;
  s.OV_DLV_LOSS_MASS[1] = 1.0;
  s.CHAN_POINT_MASS[1] = 1.0;
  s.CHAN_MASS_INIT[1] = 10.0;
  s.CHAN_LAT_MASS[1] = 20.0;
  s.LAKE_CHAN_OUTFLOW_MASS[1] = 4.0;
  s.CHAN_DLV_MASS_IN[1] = 3.0;
  s.LAKE_DLV_MASS_IN[1] = 2.0;
  s.CHAN_MASS_OUT[1] = 15.0;
  s.CHAN_MASS_FINAL[1] = 5.0;
  s.LAKE_CHAN_EXCHANGE_MASS[1] = 1.0;
  s.LAKE_CHAN_INFLOW_MASS[1] = 6.0;
  s.CHAN_DLV_MASS_OUT[1] = 2.0;
  s.LAKE_DLV_MASS_OUT[1] = 1.0;
  s.GLOBAL_POINT_SOURCE[1] = 5.0;
  s.GLOBAL_MASS_INIT[1] = 60.0;
  s.GLOBAL_PRECIP_MASS[1] = 6.0;
  s.GLOBAL_MASS_OUT[1] = 10.0;
  s.GLOBAL_MASS_FINAL[1] = 30.0;
  write_constituent_summaries(s);
  const std::string text = written();
  EXPECT_DOUBLE_EQ(s.OV_MASS_ERROR[1], 1800.0 / 62.0);
  EXPECT_DOUBLE_EQ(s.CHAN_MASS_BALANCE[1], 25.0);
  EXPECT_DOUBLE_EQ(s.GLOBAL_MASS_CON_ERROR[1], 2300.0 / 76.0);
  EXPECT_DOUBLE_EQ(s.GLOBAL_MASS_OUT[1], 20.0);
  EXPECT_TRUE(holds(text, "DLV gain/loss                           2.00 \n")) << text;
  for (auto* balance :
       {&s.OV_MASS_ERROR, &s.CHAN_MASS_BALANCE, &s.LAKE_MASS_BALANCE, &s.GLOBAL_MASS_CON_ERROR}) {
    EXPECT_EQ((*balance)[2], 0.0);
  }
  EXPECT_TRUE(holds(text, "Lake Contaminant Transport Summary for Constituent     2 \n"));
  EXPECT_FALSE(holds(text, "nan percent")) << text;
}

// The event's gathered masses. Soil: constituent 1 holds 1 + 2 g in the two layers of cell 1
// and 3 + 4 g in cell 2 (0.01 kg), constituent 2 ten times that. Overland: the sorbed
// concentration of the fine sum (slot 0) times the fine suspended volume (slot 0): 10 g/m3 x
// 0.5 m3 + 4 g/m3 x 0.25 m3 = 6 g; the sand class (slot 2) carries other amounts.
TEST_F(ConstituentSectionsTest, EventMassesGatherEveryConstituentAndTheFineSuspendedSum) {
  s.soil_con_trans = s.ov_con_trans = s.sediment_contam = 1;
  s.cell_count = 2;
  s.soil_con_layers = 2;
  constituents({kContaminant, kContaminant});
  s.soil_mass.add_arrays(2, 0.0, 2, 2);
  for (long k = 1; k <= 2; ++k) {
    const double scale = k == 1 ? 1.0 : 10.0;
    s.soil_mass[k][1][1] = 1.0 * scale;
    s.soil_mass[k][1][2] = 2.0 * scale;
    s.soil_mass[k][2][1] = 3.0 * scale;
    s.soil_mass[k][2][2] = 4.0 * scale;
  }
  s.sed_sorbed_conc.add_arrays(2, 0.0, 2, 2);
  s.sed_sorbed_conc[1][1][0] = 10.0;
  s.sed_sorbed_conc[1][1][2] = 7.0;
  s.sed_sorbed_conc[1][2][0] = 4.0;
  s.sed_sorbed_conc[1][2][2] = 9.0;
  std::vector<std::vector<double>> suspended{{}, {0.5, 0.125, 0.375}, {0.25, 2.0, 3.0}};
  std::vector<double*> suspended_rows{nullptr, suspended[1].data(), suspended[2].data()};
  s.ov_sed_vol_susp = suspended_rows.data();
  s.OV_MASS_FINAL[1] = 1.0;
  gather_event_start_constituent_masses(s);
  EXPECT_DOUBLE_EQ(s.event_soil_mass_init[1], 0.01);
  EXPECT_DOUBLE_EQ(s.event_soil_mass_init[2], 0.1);
  s.soil_mass[1][2][2] = 0.0;
  gather_event_end_constituent_masses(s);
  s.ov_sed_vol_susp = nullptr;
  EXPECT_DOUBLE_EQ(s.SOIL_MASS_FINAL[1], 0.006);
  EXPECT_DOUBLE_EQ(s.SED_ATTACHED_MASS[1], 0.006);
  EXPECT_DOUBLE_EQ(s.SED_TOTAL_MASS[1], 1.006);
  EXPECT_DOUBLE_EQ(s.SED_ATTACHED_MASS[2], 0.0);
}

}  // namespace

namespace {

// A value line as the summary file shows it: the label, a blank and dots to column 50, then the
// number with its decimal point in column 66.
std::string value_line(const std::string& label, const std::string& number) {
  const std::size_t point = number.find('.');
  return label + " " + std::string(49 - label.size(), '.') + std::string(15 - point, ' ') + number +
         "\n";
}

// One contaminant with every switch of the soil and overland sections on. Soil: in = 100 + 20
// infiltrated + 5 from the water table + 3.5 from the surface water + 4 deposited = 132.5; out =
// 90 + 7 to the water table + 6 decayed + 2 to the surface water = 105. Overland: in = 50 + 4 +
// 6 + 3 exfiltrated + 2 from the soil + 2.5 from the sediment = 67.5; out = 13 + 11 + 2 decayed
// + 3.5 to the soil + 8 outlet + 9 attached at the outlet + 10 into lakes = 56.5.
TEST_F(ConstituentSectionsTest, SoilAndOverlandSectionsListEveryLineInOrder) {
  s.soil_con_trans = s.ov_con_trans = 1;
  s.water_table = s.first_order_reactions = s.sediment_contam = s.soil_static_conc = 1;
  constituents({kContaminant});
  s.chan_lakes = 1;
  s.event_soil_mass_init[1] = 100.0;
  s.SOIL_MASS_FINAL[1] = 90.0;
  s.event_soil_infil_mass[1] = 20.0;
  s.event_soil_gw_down_mass[1] = 7.0;
  s.event_soil_gw_up_mass[1] = 5.0;
  s.event_soil_decay_mass[1] = 6.0;
  s.event_soil_exchange_out[1] = 2.0;
  s.event_soil_exchange_in[1] = 3.5;
  s.event_sed_soil_erode_mass[1] = 4.0;
  s.event_ov_mass_init[1] = 50.0;
  s.OV_MASS_FINAL[1] = 13.0;
  s.SED_ATTACHED_MASS[1] = 1.25;
  s.SED_TOTAL_MASS[1] = 14.25;
  s.event_ov_point_mass[1] = 4.0;
  s.event_ov_exfil_mass[1] = 3.0;
  s.event_ov_precip_mass[1] = 6.0;
  s.event_ov_uptake_mass[1] = 12.0;
  s.event_ov_infil_mass[1] = 11.0;
  s.event_ov_mass_out[1] = 8.0;
  s.event_ov_decay_mass[1] = 2.0;
  s.event_lake_ov_inflow_mass[1] = 10.0;
  s.event_ov_neg_mass[1] = 0.75;
  s.event_sed_source_mass[1] = 2.5;
  s.event_sed_out_mass[1] = 9.0;
  s.event_ov_lake_sed_contam_mass[1] = 1.5;
  const std::string soil =
      "\n\nSoil Contaminant Transport Summary for Tracer \n\n" +
      value_line("Initial Mass in Soil Column", "100.00") +
      value_line("Final Mass in Soil Column", "90.00") + "\n" +
      value_line("Mass added by infiltration", "20.00") + "\n" +
      value_line("Exfiltration mass loss", "3.00") +
      value_line("Mass seepage to water table", "7.00") +
      value_line("Mass seepage from water table", "5.00") + value_line("Soil decay mass", "6.00") +
      value_line("Surface water exchange from soil", "2.00") +
      value_line("Surface water exchange to soil", "3.50") +
      value_line("Sediment eroded(-)/deposited(+)", "4.00") + "\n" +
      value_line("Soil mass balance error %", "20.7547") +
      "When using static soil concentrations, mass balance errors represent implied additions "
      "to soil top layer \n";
  const std::string overland =
      "\n \nOverland Contaminant Transport Summary for Tracer \n"
      "Amounts are total mass for event in (Kg) \n \n" +
      value_line("Initial Dissolved Mass on Overland", "50.00") +
      value_line("Final Dissolved Mass on Overland", "13.00") +
      value_line("Final attached to susp seds", "1.25") +
      value_line("Final total (attached+dissolved)", "14.25") + "\n" +
      value_line("Point source mass gain", "4.00") + value_line("Exfiltration gain", "3.00") +
      value_line("Precipitation gain", "6.00") + value_line("Uptake from soil", "12.00") + "\n" +
      value_line("Infiltration", "11.00") + value_line("Outlet flux", "8.00") +
      value_line("Decay loss", "2.00") + value_line("Flux to lake", "10.00") +
      value_line("Negative mass", "0.75") + value_line("Sediment source", "2.50") + "\n" +
      value_line("Attached exiting outlet", "9.00") +
      value_line("Attached entering lakes", "1.50") + "\n" +
      value_line("Dissolved mass balance error %", "16.2963") + "\n";
  EXPECT_EQ(event_report(), soil + overland);
}

// Lake 1 holds 7 kg at 0.5 mg/L and lake 2 5 kg at 2.25 mg/L. in = 1 rain + 8 initial + 5
// from the channels + 2 overland + 0.5 groundwater + 6 exchanged + 2 from the attached state
// = 24.5; out = 4 outflow + 12 final + 1.5 decayed = 17.5. The second contaminant has no lake
// rows: its lakes show nothing.
TEST_F(ConstituentSectionsTest, LakeSectionListsEveryLineAndTakesTheAttachedExchangeAsInput) {
  s.chan_con_trans = s.sediment_contam = 1;
  constituents({kContaminant, kContaminant});
  s.chan_lakes = 1;
  s.num_lakes = 2;
  s.lake_mass.add_arrays(1, 0.0, 2);
  s.lake_conc.add_arrays(1, 0.0, 2);
  s.lake_mass[1][1] = 7000.0;
  s.lake_mass[1][2] = 5000.0;
  s.lake_conc[1][1] = 0.5;
  s.lake_conc[1][2] = 2.25;
  s.event_lake_precip_mass[1] = 1.0;
  s.event_lake_mass_init[1] = 8.0;
  s.event_lake_chan_inflow_mass[1] = 5.0;
  s.event_lake_ov_inflow_mass[1] = 2.0;
  s.event_lake_point_mass[1] = 0.25;
  s.event_lake_gw_mass[1] = 0.5;
  s.event_lake_chan_exchange_mass[1] = 6.0;
  s.event_lake_sed_contam_source_mass[1] = 2.0;
  s.event_lake_chan_outflow_mass[1] = 4.0;
  s.event_lake_mass_final[1] = 12.0;
  s.event_lake_decay_mass[1] = 1.5;
  s.event_ov_lake_sed_contam_mass[1] = 0.75;
  s.event_chan_lake_sed_contam_mass[1] = 1.25;
  const std::string lake =
      "Lake Contaminant Transport Summary for Tracer \n"
      "Amounts are total mass for event (Kg) \n \nDissolved State Mass Balance...\n" +
      value_line("Initial Dissolved in Lakes", "8.00") +
      value_line("Final Dissolved in Lakes", "12.00") + "\n" + value_line("Precip", "1.00") +
      value_line("Inflow", "5.00") + value_line("Lake/chan exchange", "6.00") +
      value_line("Overland flux", "2.00") + value_line("Point source", "0.25") +
      value_line("Groundwater flux", "0.50") + "\n" + value_line("Outflow", "4.00") +
      value_line("Dissolved decay loss", "1.50") + value_line("Exchange with attached", "2.00") +
      "\n" + value_line("Dissolved mass balance error %", "28.5714") + "\n" +
      value_line("Overland inflow", "0.75") + value_line("Channel inflow", "1.25") +
      value_line("Exchange with dissolved", "2.00") +
      "\n"
      "Final Mass in lake 1 =                  7.00 \n"
      "Final Conc in lake (mg/L) 1 =           0.50 \n \n"
      "Final Mass in lake 2 =                  5.00 \n"
      "Final Conc in lake (mg/L) 2 =           2.25 \n \n";
  const std::string empty_lakes =
      "Final Mass in lake 1 =                  0.00 \n"
      "Final Conc in lake (mg/L) 1 =           0.00 \n \n"
      "Final Mass in lake 2 =                  0.00 \n"
      "Final Conc in lake (mg/L) 2 =           0.00 \n \n\n";
  const std::string text = event_report();
  EXPECT_TRUE(holds(text, lake + "\n \nChannel Contaminant Transport Summary for Salt \n")) << text;
  EXPECT_TRUE(text.ends_with(empty_lakes)) << text;
  EXPECT_DOUBLE_EQ(s.event_lake_mass_balance[1], 700.0 / 24.5);
}

}  // namespace
