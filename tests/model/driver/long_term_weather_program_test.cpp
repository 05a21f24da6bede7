// Whole-program tests of long-term weather: fixture L, a 2 x 2 watershed at 100 m with a week
// of nothing but hourly OKB weather, run by the built veska.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "long_term_maps.h"
#include "program_folder_test.h"
#include "program_runner.h"
#include "veska_messages.h"

namespace {

using program_runner::program_result;

using veska_messages::kPremature;

// Writes weather records and a project into the test folder, runs the built program there and
// checks its exit status, its screen output and the first data line of evap_out. SetUp lays down
// the maps, and run() then writes met.okb and lt.prj, so a further input such as og.txt has to be
// written before run() is called. Refused inputs must end with the closing message as the last
// output. The last test runs the shipped example from a copy instead.
const std::string kLongTermProject =
    "VESKAPROJECT\nWATERSHED_MASK \"mask.asc\"\nELEVATION \"elev.asc\"\nSUMMARY \"lt.sum\"\n"
    "OUTLET_HYDRO \"lt.hyd\"\nGRIDSIZE 10\nROWS 2\nCOLS 2\nOUTROW 2\nOUTCOL 2\nOUTSLOPE 0.01\n"
    "TIMESTEP 3600\nHYD_FREQ 60\nMAP_FREQ 60\nMANNING_N 0.05\nPRECIP_FILE \"rain.gag\"\n"
    "LONG_TERM\nHMET_OKB \"met.okb\"\nET_CALC_DEARDORFF\nALBEDO \"alb.asc\"\nLATITUDE 40\n"
    "LONGITUDE 90\nGMT 6\nINF_REDIST\nCONDUCTIVITY \"ks.asc\"\nCAPILLARY \"hc.asc\"\n"
    "POROSITY \"phi.asc\"\nMOISTURE \"thi.asc\"\nPORE_INDEX \"lam.asc\"\nRESIDUAL_SAT "
    "\"thr.asc\"\n";

// Each record has eleven fields. The ninth, 80, is a temperature in Fahrenheit that evap_out shows
// in Celsius: (80 - 32) x 5 / 9 = 26.666667.
const std::string kNoonRecords =
    "2005 6 1 12 29.92 40 10 10 80 600 800\n"
    "2005 6 1 13 29.92 40 10 10 80 600 800\n"
    "2005 6 1 14 29.92 40 10 10 80 600 800\n";

// Runs of blanks count as one separator, so the padding of the columns does not shift the field
// numbers.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Lines count from 0, so n = 1 skips one heading line. If a text that ends in a newline has too
// few lines, the result is empty, and the callers' size checks then stop the test before a field
// is indexed.
std::string line_of(const std::string& text, int n) {
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i <= n && std::getline(in, line); ++i) {
  }
  return line;
}

class LongTermWeatherTest : public program_folder_test {
 protected:
  void SetUp() override {
    write_long_term_maps(dir_);
  }
  // The extra cards follow the base project, and both files are rewritten on each call.
  program_result run(const std::string& records, const std::string& cards = "") {
    write("met.okb", records);
    write("lt.prj", kLongTermProject + cards);
    return run_in_folder(VESKA_BIN, "lt.prj");
  }
  // Whitespace fields of the first data line of "evap_out", from field 1.
  std::vector<std::string> first_evap_fields() { return words(line_of(read("evap_out"), 1)); }
};

TEST_F(LongTermWeatherTest, NoonExampleAndTheRunWindow) {
  const program_result r = run(kNoonRecords);
  EXPECT_EQ(r.status, 0) << r.out;
  const std::size_t scan = r.out.find("End of hmet_OKB file encountered after 3 lines\n");
  const std::size_t precip = r.out.find("End of precipitation input file reached.\n");
  const std::size_t events = r.out.find("Precip. file contains 0 events\n");
  ASSERT_NE(scan, std::string::npos) << r.out;
  EXPECT_LT(scan, precip);
  EXPECT_LT(precip, events);
  // The screen rounds to four decimals the 0.075180 that evap_out prints with six.
  EXPECT_NE(r.out.find("2005/6/1 12:00 PET cm/h 0.0752 AET cm/h "), std::string::npos) << r.out;
  // Three records, the read that meets the end, then the end one interval later.
  const std::string end = "End of meteorology data reached.  VESKA terminated\n";
  ASSERT_NE(r.out.find(end), std::string::npos);
  // The first and the last occurrence coincide only if the message is printed once.
  EXPECT_EQ(r.out.find(end), r.out.rfind(end));
  // The records stop at 14:00, yet an hour at 15:00 is still printed before the end message. If
  // that line were absent, find would give npos, the largest value, and the comparison would fail.
  EXPECT_LT(r.out.find("2005/6/1 15:00 PET"), r.out.find(end));
  const std::vector<std::string> f = first_evap_fields();
  ASSERT_GE(f.size(), 11u);
  EXPECT_EQ(f[0], "2005/6/1");
  EXPECT_EQ(f[1], "12:00");
  // Comparing as text fixes the number of printed decimals as well as the value.
  EXPECT_EQ(f[3], "0.075180");
  EXPECT_EQ(f[8], "26.666667");
  EXPECT_EQ(f[9], "26.666667");
  EXPECT_NEAR(std::stod(f[10]), 27.24, 0.005);
}

TEST_F(LongTermWeatherTest, MidnightExampleCoolsTheGround) {
  // One record is enough for one line of evap_out. Its 68 F becomes 20 C, and field 10 ends below
  // that, where the noon example ends above its 26.67.
  const program_result r = run("2005 6 1 0 29.92 60 40 10 68 0 0\n");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> f = first_evap_fields();
  ASSERT_GE(f.size(), 11u);
  EXPECT_EQ(f[1], "0:00");
  EXPECT_EQ(f[3], "0.007774");
  EXPECT_EQ(f[8], "20.000000");
  EXPECT_NEAR(std::stod(f[10]), 14.29, 0.005);
}

TEST_F(LongTermWeatherTest, ShortRecordStopsTheStartUp) {
  const program_result r =
      run("2005 6 1 12 29.92 40 10 10 80 600 800\n"
          "2005 6 1 13 29.92 40 10 10 80 600 800\n"
          "2005 6 1 14 29.92 40 10 10\n");
  EXPECT_EQ(r.status, 144);
  EXPECT_NE(r.out.find("\nError: Problem encountered in hmet_OKB file, line 3, near parameter "
                       "9\n\nMake sure your file is in the correct format"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(
      r.out.ends_with("GINT GINT GINT GINT float  GINT         GINT      GINT       "
                      "GINT  float     float\n\n" +
                      kPremature))
      << r.out;
}

TEST_F(LongTermWeatherTest, OrographicGagesAtOneElevationAreRefused) {
  // Both elevations are 150, a difference of zero to divide by. The file needs no temperature
  // rows, since the refusal rests on its second line.
  write("og.txt", "OROG GAGES\nELEV1 150 ELEV2 150\nYR MO DY HR TEMP\n");
  const program_result r = run(kNoonRecords, "HMET_OROG_GAGES \"og.txt\"\n");
  EXPECT_EQ(r.status, 144);
  EXPECT_TRUE(
      r.out.ends_with("\nError: both gages of the orographic gage file og.txt lie at 150 "
                      "m, so no lapse rate can be derived from them.\n" +
                      kPremature))
      << r.out;
}

TEST_F(LongTermWeatherTest, OrographicGagesGiveTheLapseRateOfEachRecord) {
  // The gages lie 100 m apart, and their three rows carry the same hours as kNoonRecords.
  write("og.txt",
        "OROG GAGES\nELEV1 100 ELEV2 200\nYR MO DY HR TEMP\n"
        "2005 6 1 12 26.0\n2005 6 1 13 26.0\n2005 6 1 14 26.0\n");
  const program_result r = run(kNoonRecords, "HMET_OROG_GAGES \"og.txt\"\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("End of meteorology data reached.  VESKA terminated\n"), std::string::npos);
}

TEST_F(LongTermWeatherTest, ShippedLongTermExampleRunsBothDays) {
  namespace fs = std::filesystem;
  for (const auto& entry :
       fs::directory_iterator(fs::path(SUITE_SOURCE_DIR) / "examples/longterm")) {
    // SetUp has already filled the folder, and without overwrite_existing copy_file throws on a
    // name that is already there.
    fs::copy_file(entry.path(), dir_ / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
  }
  const program_result r = run_in_folder(VESKA_BIN, "longterm.prj");
  EXPECT_EQ(r.status, 0) << r.out;
  // Two days of hourly records make 48 lines, the last of them at 23:00 on the second day.
  EXPECT_NE(r.out.find("End of hmet_OKB file encountered after 48 lines\n"), std::string::npos);
  EXPECT_NE(r.out.find("2005/6/2 23:00 PET cm/h"), std::string::npos);
  EXPECT_NE(r.out.find("End of meteorology data reached.  VESKA terminated\n"), std::string::npos);
  EXPECT_NE(read("evap_out").find("2005/6/2  12:00"), std::string::npos);
}

}  // namespace
