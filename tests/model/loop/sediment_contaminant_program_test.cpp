// Sediment-bound contaminant through the eroding valley (fixture S): rain brings a contaminant
// with a partition coefficient, the grid and the channel carry its sorbed part with the
// sediment, and the run ends cleanly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "program_folder_test.h"
#include "program_runner.h"
#include "sediment_valley.h"
#include "table_row.h"
#include "valley_project.h"

namespace {

const std::string kContaminant =
    "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Tracer\" \"SOILS\" \"tracer\"\nPRECIP_CONC 100\n"
    "PARTITION 10\nNUM_IDS 1\nid description values\n" +
    table_row("1", "0 0 0 0 0 0 0 1000000");

class SedimentContaminantProgramTest : public program_folder_test {
 public:
  using program_folder_test::read;
  using program_folder_test::run_in_folder;
  using program_folder_test::write;

 protected:
  void SetUp() override {
    sediment_valley::write_inputs(
        dir_, sediment_valley::sediments_table() + sediment_valley::erosion_table() + kContaminant);
    write("valley.prj", valley_project::kProject + sediment_valley::kCards +
                            "OV_CON_TRANS\nCHAN_CON_TRANS\nSEDIMENT_CONTAM\n");
  }
};

// The number after `label` in the part of `text` that follows `section`.
double value_after(const std::string& text, const std::string& section, const std::string& label) {
  const std::size_t from = text.find(section);
  const std::size_t at = from == std::string::npos ? from : text.find(label, from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << label << " after " << section;
    return 0.0;
  }
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The run's summary: the contaminant, a fine class its sorbed part rides on, the channel; with
// `soil` also Green-Ampt infiltration into the soil column, which takes up what settles.
std::string summary_of(SedimentContaminantProgramTest& t, bool soil) {
  if (soil) {
    for (const auto& [name, value] :
         {std::pair{"ks.asc", "0.1"}, {"hc.asc", "10"}, {"phi.asc", "0.45"}, {"thi.asc", "0.25"}}) {
      std::string map = valley_project::kHeader;
      for (int r = 1; r <= 6; ++r) map += std::string(value) + " " + value + " " + value + "\n";
      t.write(name, map);
    }
    t.write("valley.prj", t.read("valley.prj") +
                              "GREEN_AMPT\nCONDUCTIVITY \"ks.asc\"\nCAPILLARY \"hc.asc\"\n"
                              "POROSITY \"phi.asc\"\nMOISTURE \"thi.asc\"\nSOIL_CON_TRANS\n");
  }
  const program_runner::program_result r = t.run_in_folder(VESKA_BIN, "valley.prj");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return t.read("valley.sum");
}

TEST_F(SedimentContaminantProgramTest, SorbedMassLeavesWithTheWashLoadAndTheBalancesClose) {
  const std::string summary = summary_of(*this, false);
  const std::string run = "Channel Contaminant Transport Summary for Contaminant     1";
  const double exchanged = value_after(summary, run, "Exchange with dissolved");
  const double left = value_after(summary, run, "Exiting outlet");
  const double suspended = value_after(summary, run, "Final suspended");
  EXPECT_GT(left, 0.0);
  // Printed in kilograms with two decimals.
  EXPECT_NEAR(exchanged, left + suspended, 0.011);
  const double error =
      value_after(summary, "Contaminant Transport Global Summary", "Contam mass balance error");
  EXPECT_LT(std::fabs(error), 0.5);
}

TEST_F(SedimentContaminantProgramTest, SettledSorbedMassEntersTheSoilColumn) {
  const std::string summary = summary_of(*this, true);
  const std::string soil = "Soil Constituent Transport Summary for Tracer";
  const double settled = value_after(summary, soil, "Sediment eroded(-)/deposited");
  const double infiltrated = value_after(summary, soil, "Mass added by infiltration");
  EXPECT_GT(settled, 0.0);
  // Printed in kilograms with two decimals.
  EXPECT_NEAR(value_after(summary, soil, "Final Mass in Soil Column"), infiltrated + settled,
              0.011);
  EXPECT_LT(std::fabs(value_after(summary, soil, "Soil mass balance error")), 1e-3);
  const double error =
      value_after(summary, "Contaminant Transport Global Summary", "Contam mass balance error");
  EXPECT_LT(std::fabs(error), 0.5);
}

}  // namespace
