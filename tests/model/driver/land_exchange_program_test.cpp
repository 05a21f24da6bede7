// The land-management exchange of a plane run with soils: maps and day numbers at event ends,
// the start-up read of the ecological model's maps, and the refusals.

#include <filesystem>
#include <string>
#include <vector>

#include "plane_fixture.h"

namespace {

using plane_fixture::kPremature;
using plane_fixture::kRoughness;
using plane_fixture::map_of;
using program_runner::program_result;

// Runs the plane with rain events from generated gage files and checks which exchange maps and day
// numbers the program reads and writes at start-up and at event ends. The set-up fills the
// exchange folder with input maps whose values differ from the project's where a test must tell
// them apart, and run_y() joins the soil, exchange and gage cards into one project. Written maps
// are compared as whole text with exchange_map(), so spacing and decimals count too. The refusal
// tests expect status 144 and a message at the end of the output.
std::string storm(const std::string& title, const std::string& date) {
  std::string text = "EVENT \"" + title + "\"\nNRGAG 1\nNRPDS 3\nCOORD 530 1030\n";
  const char* minutes[] = {"0", "15", "30"};
  const char* rain[] = {"0.0", "2.0", "1.0"};
  for (int k = 0; k < 3; ++k) text += "GAGES " + date + " " + minutes[k] + " " + rain[k] + "\n";
  return text;
}

// One value for each of the plane's 6 x 6 cells.
std::string uniform(const std::string& value) {
  return map_of(std::vector<std::string>(36, value));
}

// Six rows of six values as the exchange writer prints them, under the mask's header.
std::string exchange_map(const std::vector<std::string>& cells) {
  std::string text =
      "north:   1060.00\nsouth:   1000.00\neast:    560.00\nwest:    500.00\nrows:     6\n"
      "cols:     6\n";
  for (int r = 0; r < 6; ++r) {
    // Each value is followed by a blank, the last of a row included; the comparison is exact, so
    // that blank is part of the expected text.
    for (int c = 0; c < 6; ++c) text += cells[r * 6 + c] + " ";
    text += "\n";
  }
  return text;
}

// The fixture's base set-up must run first, since it prepares the plane that these soil and
// exchange maps are added to.
class LandExchangeProgramTest : public plane_fixture::plane_program_test {
 protected:
  void SetUp() override {
    plane_program_test::SetUp();
    std::filesystem::create_directory(dir_ / "exchange");
    write("ks.asc", uniform("1.0"));
    write("hc.asc", uniform("10"));
    write("phi.asc", uniform("0.45"));
    write("thi.asc", uniform("0.25"));
    write("two.gag", storm("one", "2005 1 15 10") + storm("two", "2005 2 3 6"));
    write("near.gag", storm("one", "2005 1 15 10") + storm("two", "2005 1 16 6"));
    // The conductivity of 3.6 differs from the 1.0 of ks.asc, so a written 3.6 shows that the
    // exchange map was taken over.
    write("exchange/kin.asc", uniform("3.6"));
    write("exchange/rin.asc", uniform("0.04"));
    std::vector<std::string> r0(36, "0.06");
    // A single zero in the first cell serves two tests: at start-up it stops the run, while at an
    // event end the cell keeps its former roughness.
    r0[0] = "0";
    write("exchange/r0.asc", map_of(r0));
  }
  static std::string soils() {
    return "GREEN_AMPT\nCONDUCTIVITY \"ks.asc\"\nCAPILLARY \"hc.asc\"\nPOROSITY \"phi.asc\"\n"
           "MOISTURE \"thi.asc\"\n";
  }
  // The default argument can call soils() only because that function is static. Passing an empty
  // string for it gives a run with no infiltration method.
  program_result run_y(const std::string& gage, const std::string& cards,
                       const std::string& infiltration = soils()) {
    return run(kRoughness + infiltration + "YRM\nPURV \"pv.txt\"\nEVENT_MIN_Q 0.001\n" +
               "PRECIP_FILE \"" + gage + "\"\n" + cards);
  }
  static bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
};

// The event number is padded to three places and a blank stands before the line break. Both belong
// to the text searched for.
const std::string kEndLine =
    "Event   1 is over due to completion of runoff with peak below cutoff \n";

TEST_F(LandExchangeProgramTest, EventModeWritesMapsAndDayNumbersAndStops) {
  const program_result r =
      run_y("two.gag",
            "YRM_EVENT_NUM 1\nPURV_FIRST\nKSAT_FROM_PURV \"kin.asc\"\nROUGH_FROM_PURV "
            "\"rin.asc\"\nROUGH_TO_PURV \"rout.asc\"\nKSAT_TO_PURV \"kout.asc\"\n"
            "POROS_TO_PURV \"pout.asc\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::size_t end = r.out.find(kEndLine);
  ASSERT_NE(end, std::string::npos) << r.out;
  // Searching from the end line onward checks the order as well: the event must be over before the
  // closing message appears.
  EXPECT_NE(r.out.find("End of YRM event 1\n", end), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("reading PURV exchange maps"), std::string::npos);
  // The numbers are days of the year of the two storms, each three characters wide: 15 January is
  // 15 and 3 February is 31 + 3 = 34.
  EXPECT_EQ(read("exchange/pv.txt"), " 15  34\n");
  EXPECT_EQ(read("exchange/rout.asc"), exchange_map(std::vector<std::string>(36, "0.040000")));
  EXPECT_EQ(read("exchange/kout.asc"), exchange_map(std::vector<std::string>(36, "3.600000")));
  EXPECT_EQ(read("exchange/pout.asc"), exchange_map(std::vector<std::string>(36, "0.450000")));
}

TEST_F(LandExchangeProgramTest, TwoEventsExchangeAtTheFirstEndAndConserveWater) {
  const program_result r =
      run_y("near.gag",
            "KSAT_FROM_PURV \"kin.asc\"\nROUGH_FROM_PURV \"r0.asc\"\nROUGH_TO_PURV "
            "\"rout.asc\"\nKSAT_TO_PURV \"kout.asc\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::size_t first = r.out.find(kEndLine);
  ASSERT_NE(first, std::string::npos) << r.out;
  const std::size_t reading = r.out.find("reading PURV exchange maps\n");
  ASSERT_NE(reading, std::string::npos);
  EXPECT_GT(reading, first);
  // Starting one character past the first hit shows that the message occurs once, so nothing is
  // read back after the second and last event.
  EXPECT_EQ(r.out.find("reading PURV exchange maps\n", reading + 1), std::string::npos);
  EXPECT_NE(r.out.find("Event   2 is over due to completion of runoff with peak below cutoff \n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("simulation ended normally; peak flow after last event fell below cutoff "
                       "value."),
            std::string::npos);
  // With no further event to name, the file ends up holding 999 in both places.
  EXPECT_EQ(read("exchange/pv.txt"), "999 999\n");
  std::vector<std::string> rough(36, "0.060000");
  // The first cell's exchange value was 0, so it is written with the 0.04 it had before, while the
  // other 35 cells carry the 0.06 that was read.
  rough[0] = "0.040000";
  EXPECT_EQ(read("exchange/rout.asc"), exchange_map(rough));
  EXPECT_EQ(read("exchange/kout.asc"), exchange_map(std::vector<std::string>(36, "3.600000")));

  const std::string totals = summary();
  const double precip = total(totals, "Total amount of precip=");
  // Each storm brings 2 + 1 = 3 mm on 3600 m2, or 10.8 m3, and two of them make 21.6 m3.
  EXPECT_NEAR(precip, 21.60, 0.005) << totals;
  // The rain is fully accounted for by infiltration and water left on the surface, so no outflow
  // term is needed.
  EXPECT_NEAR(
      precip,
      total(totals, "Total amount of infiltration=") + total(totals, "Final volume on surface="),
      0.02)
      << totals;
  EXPECT_TRUE(zero_error(totals, "Overall mass balance error =")) << totals;
}

TEST_F(LandExchangeProgramTest, StartUpReadRefusesZeroRoughnessAndMissingMaps) {
  const program_result zero = run_y("two.gag", "PURV_FIRST\nROUGH_FROM_PURV \"r0.asc\"\n");
  EXPECT_EQ(zero.status, 144);
  EXPECT_TRUE(ends_with(zero.out,
                        "\nOverland Manning n=0 at grid cell 1. Check your overland roughness "
                        "inputs, mapping table and index map \n" +
                            kPremature))
      << zero.out;

  // The card gives a bare file name, but the message shows it inside the exchange folder, where
  // the program looks for it.
  const program_result missing = run_y("two.gag", "PURV_FIRST\nROUGH_FROM_PURV \"nofile.asc\"\n");
  EXPECT_EQ(missing.status, 144);
  EXPECT_TRUE(
      ends_with(missing.out,
                "\nError: Can't open roughness exchange file [exchange/nofile.asc]\n" + kPremature))
      << missing.out;

  // Without PURV_FIRST the map is first read at an event end.
  const program_result later =
      run_y("two.gag", "YRM_EVENT_NUM 1\nROUGH_FROM_PURV \"nofile.asc\"\n");
  // Event mode stops after event 1 without reading maps back, so the missing file is not noticed
  // and the run succeeds.
  EXPECT_EQ(later.status, 0) << later.out;
}

TEST_F(LandExchangeProgramTest, MoistureExchangeWithoutInfiltrationIsRefused) {
  // The empty last argument leaves out the Green-Ampt cards, so the project has no soil moisture
  // to exchange.
  const program_result r = run_y("two.gag", "MOIST_TO_PURV \"m.asc\"\n", "");
  EXPECT_EQ(r.status, 144);
  EXPECT_TRUE(ends_with(r.out,
                        "Error: the card MOIST_TO_PURV needs an infiltration method; the run has "
                        "none.\n" +
                            kPremature))
      << r.out;
}

TEST_F(LandExchangeProgramTest, UnexchangedMapsAreNamedOnceOnStandardError) {
  const program_result r = run_y("two.gag", "YRM_EVENT_NUM 1\nET_DEMAND_FROM_PURV \"et.asc\"\n");
  // The card brings a notice on standard error but does not stop the run, even though no test here
  // writes et.asc.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.err.find("veska: the ET_DEMAND_FROM_PURV exchange map is read from the project "
                       "file but not exchanged.\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
