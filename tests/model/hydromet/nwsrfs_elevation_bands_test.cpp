// The elevation-band snow parameter file on a hand-filled record of five cells.
#include "nwsrfs_elevation_bands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocators.h"
#include "err_struct.h"
#include "program_runner.h"
#include "scratch_folder.h"
#include "snow_record.h"

namespace {

// The count line and ten column words, shared by the well-formed files below. The constants built
// from it must come after it, since namespace-scope strings in one source file are initialized in
// order of definition.
const std::string kHeader =
    "Number_Bands: 2\n"
    "Lower_Elevation Upper_Elevation MF_Min MF_Max SCF FR_USE TIPM NMF FUA PLWHC\n";

// Band 1 reaches 0..200 m, band 2 100..300 m.
const std::string kTwoBands = kHeader +
                              "0   200 0.1 1.1 1.01 0.01 0.11 0.21 0.31 0.041\n"
                              "100 300 0.2 1.3 1.02 0.02 0.12 0.22 0.32 0.042\n";

// Compared whole with the thrown text, so each tab, blank and line end counts.
const std::string kTemplate =
    "\n\nThe Elevation based NWSRFS input file should have the following format: \n\n"
    "Number_Bands:\tGINT(number of elevation bands) \n"
    "Lower_Elevation\tUpper_Elevation\tMF_Min\tMF_Max\tSCF\tFR_USE\tTIPM\tNMF\tFUA\tPLWHC \n"
    "0              \t##Elev_1\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n"
    "##Elev_1       \t##Elev_2\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n"
    "##Elev_2       \t##Elev_3\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n"
    "...            \t100000000\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n\n";

class NwsrfsElevationBandsTest : public ::testing::Test {
 protected:
  scratch_folder dir_;
  snow_record r_{5};
  // A reference into r_, which must therefore be declared before it: members are initialized in
  // declaration order.
  main_var_struct& s_ = *r_;
  err_struct err_;

  void SetUp() override {
    // Cell 4 lies on band 2's upper edge and cell 5 on band 1's lower edge: neither band's.
    d_alloc(&s_.elev, 5, "elev");
    // The loop below fills slots 1 to 5, and slot 0 of the elevations is padding. The start values
    // must stay equal to kDefaults, which is what the tests expect of a cell that no band touches.
    d_alloc(&s_.SCF, 5, "SCF");
    const double elev[] = {0.0, 50.0, 150.0, 250.0, 300.0, 0.0};
    for (long i = 1; i <= 5; ++i) {
      s_.elev[i] = elev[i];
      s_.SCF[i] = 1.0;
      s_.MF_Min[i] = 0.0;
      s_.MF_Max[i] = 1.2;
      s_.fr_use[i] = 0.0;
      s_.TIPM[i] = 0.2;
      s_.NMF[i] = 0.2;
      s_.fua[i] = 0.18;
      s_.PLWHC[i] = 0.05;
    }
  }

  std::string use_file(const std::string& text) {
    const std::string name = dir_.file("bands.txt");
    program_runner::write_file(name, text);
    std::snprintf(s_.nwsrfs_elev_snow_file, sizeof s_.nwsrfs_elev_snow_file, "%s", name.c_str());
    return name;
  }

  // The message of the thrown 400, or "no throw".
  std::string thrown_message() {
    try {
      read_nwsrfs_elevation_bands(s_, err_);
    } catch (int code) {
      EXPECT_EQ(code, 400);
      return err_.message.str();
    }
    return "no throw";
  }

  // The values come in the column order of the file after its two elevations, so a cell can be
  // compared directly with the numbers of a band row.
  std::vector<double> cell(long i) const {
    const auto k = static_cast<size_t>(i);
    return {s_.MF_Min[k], s_.MF_Max[k], s_.SCF[i], s_.fr_use[k],
            s_.TIPM[k],   s_.NMF[k],    s_.fua[k], s_.PLWHC[k]};
  }
};

const std::vector<double> kDefaults = {0.0, 1.2, 1.0, 0.0, 0.2, 0.2, 0.18, 0.05};
const std::vector<double> kBand1 = {0.1, 1.1, 1.01, 0.01, 0.11, 0.21, 0.31, 0.041};
const std::vector<double> kBand2 = {0.2, 1.3, 1.02, 0.02, 0.12, 0.22, 0.32, 0.042};

// Cell 1 at 50 m lies in band 1 only, cell 2 at 150 m in both and cell 3 at 250 m in band 2 only.
// Cells 4 and 5, at 300 m and 0 m, sit exactly on an edge and keep their start values.
TEST_F(NwsrfsElevationBandsTest, CellsStrictlyInsideABandTakeItsValuesAndTheLaterBandWins) {
  use_file(kTwoBands);
  ASSERT_TRUE(read_nwsrfs_elevation_bands(s_, err_));
  EXPECT_EQ(cell(1), kBand1);
  EXPECT_EQ(cell(2), kBand2);  // in both bands
  EXPECT_EQ(cell(3), kBand2);
  EXPECT_EQ(cell(4), kDefaults);
  EXPECT_EQ(cell(5), kDefaults);
  EXPECT_EQ(err_.code, 0);
  EXPECT_EQ(s_.nwsrfs_elev_snow_fp, nullptr);  // closed after the read
}

TEST_F(NwsrfsElevationBandsTest, AGivenCardKeepsItsValueOverTheFile) {
  use_file(kTwoBands);
  // With these two options set the file's SCF and PLWHC columns must be passed over, while the
  // other columns still apply: MF_Max becomes 1.1 in cell 1 and 1.3 in cell 3.
  s_.options.nwsrfs_scf = 1;
  s_.options.nwsrfs_plwhc = 1;
  for (long i = 1; i <= 5; ++i) {
    s_.SCF[i] = 0.7;
    s_.PLWHC[static_cast<size_t>(i)] = 0.09;
  }
  ASSERT_TRUE(read_nwsrfs_elevation_bands(s_, err_));
  for (long i = 1; i <= 5; ++i) {
    EXPECT_EQ(s_.SCF[i], 0.7) << i;
    EXPECT_EQ(s_.PLWHC[static_cast<size_t>(i)], 0.09) << i;
  }
  EXPECT_EQ(s_.MF_Max[1], 1.1);
  EXPECT_EQ(s_.MF_Max[3], 1.3);
}

TEST_F(NwsrfsElevationBandsTest, HeaderWordsThatDoNotMatchEachAddALineBeforeTheTemplate) {
  struct row {
    const char* what;
    std::string text;
    int failed_words;
  };
  const std::string columns =
      "Lower_Elevation Upper_Elevation MF_Min MF_Max SCF FR_USE TIPM NMF FUA PLWHC\n";
  const std::vector<row> rows = {
      // A wrong first word skips the count, so the count and every column word are off by one.
      {"first word", "Bands: 2\n" + columns, 11},
      {"case of one column",
       "Number_Bands: 2\nLower_Elevation Upper_Elevation MF_Min mf_max "
       "SCF FR_USE TIPM NMF FUA PLWHC\n",
       1},
      {"file ends after the count", "Number_Bands: 1\n", 10},
      {"negative count", "Number_Bands: -1\n" + columns, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The rows share err_, and its message would otherwise still hold the text of the row before.
    err_.message.str("");
    const std::string name = use_file(r.text);
    const std::string line =
        "Error reading elevation based NWSRFS snow input parameter file: " + name;
    std::string expected;
    // One line is due for each failed word, then one more that opens the template. For "Bands: 2"
    // that is the first word and ten columns, 11 lines, and the closing line makes 12. With the
    // file ending after the count only the ten column words fail.
    for (int i = 0; i < r.failed_words; ++i) expected += line + "\n";
    EXPECT_EQ(thrown_message(), expected + line + kTemplate);
    EXPECT_EQ(s_.nwsrfs_elev_snow_fp, nullptr);
    EXPECT_EQ(cell(1), kDefaults);
  }
}

// The header promises two bands. The first text has no second row at all, and the second text
// breaks off at "x" after three numbers, yet both must name band 2 of 2.
TEST_F(NwsrfsElevationBandsTest, ShortOrUnreadableBandRowNamesTheFileAndTheBand) {
  for (const std::string& rows :
       {std::string("0 200 0.1 1.1 1.01 0.01 0.11 0.21 0.31 0.041\n"),
        std::string("0 200 0.1 1.1 1.01 0.01 0.11 0.21 0.31 0.041\n100 300 0.2 x\n")}) {
    SCOPED_TRACE(rows);
    err_.message.str("");
    const std::string name = use_file(kHeader + rows);
    const std::string message = thrown_message();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test,
    // and what follows the open parenthesis is left unchecked.
    EXPECT_EQ(message.rfind("Error reading elevation based NWSRFS snow input parameter file: " +
                                name + "\nband 2 of 2 has fewer than ten readable numbers (",
                            0),
              0u)
        << message;
    EXPECT_EQ(s_.nwsrfs_elev_snow_fp, nullptr);
  }
}

// Unlike a malformed file, a missing one does not throw: the reader returns false, sets the code
// and the stop flag, and leaves the cells at their start values.
TEST_F(NwsrfsElevationBandsTest, MissingFileIssuesCode4000AndLeavesTheParameters) {
  const std::string name = dir_.file("absent.txt");
  std::snprintf(s_.nwsrfs_elev_snow_file, sizeof s_.nwsrfs_elev_snow_file, "%s", name.c_str());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(read_nwsrfs_elevation_bands(s_, err_));
  // The replacement layer's own line comes first; main_err's blank line closes the report.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error getting new filename from " + name +
                "\nCannot open elevation based NWSRFS snow input parameter file: " + name + "\n\n");
  EXPECT_EQ(err_.code, 4000);
  EXPECT_EQ(err_.stop, 1);
  EXPECT_EQ(cell(1), kDefaults);
}

}  // namespace
