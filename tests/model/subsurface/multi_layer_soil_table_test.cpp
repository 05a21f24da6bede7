/*
 * Feeds small soil tables, written as text to a scratch folder, to the two layered-soil readers
 * and compares what they store, return, print and report. The section tests go through one helper
 * that folds the outcome into a single number: the count of soils, 0 for a range error, or the
 * negated code of an exception. Captured output, the error record and the soil table live in the
 * fixture, and the helper renews only the captured output. A test that reads several sections
 * therefore has to replace the table or the error record itself.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "err_struct.h"
#include "g_file.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "soil_tables.h"

namespace {

const std::string kHeader = "NUM_IDS 2\nNUM_PARAMETERS 27\nID TEXTURE K LAMBDA PSI PHI FC WP\n";
// Conductivity, lambda, suction head, porosity, field capacity, wilting point, residual saturation
// and initial moisture, in that order. The values pass the range checks: 0.05 <= 0.1 <= 0.3 <=
// 0.45, with the moisture 0.2 between residual saturation and porosity.
const std::string kHorizon = "2.0 0.3 10 0.45 0.3 0.1 0.05 0.2";

class MultiLayerSoilTableTest : public ::testing::Test {
 protected:
  // Reads `text` as the lines after the section card; the reader's result, or the code thrown.
  int64_t read_section(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // reader opens the file.
    std::ofstream(folder_.file("section.txt")) << text;
    gFILE file(&rio_);
    EXPECT_TRUE(file.open(folder_.file("section.txt").c_str(), "r"));
    testing::internal::CaptureStdout();
    int64_t result = 0;
    try {
      result = read_multi_layered_soil_table(file, nullptr, *soils_, &rio_, err_);
    } catch (int code) {
      // Negating keeps a thrown 400 apart from a soil count and from the 0 of a range error.
      // Control then falls through to the end of the capture, which has to be closed before the
      // next one starts.
      result = -code;
    }
    out_ = testing::internal::GetCapturedStdout();
    return result;
  }
  static std::string soil(int id, const std::string& h1, const std::string& h2,
                          const std::string& h3) {
    // Only the first two horizons carry a bottom depth (10 and 20). The two-word texture of the
    // third makes the reader find the numbers without counting words.
    return std::to_string(id) + " loam " + h1 + " 10\nloam " + h2 + " 20\nsilty loam " + h3 + "\n";
  }

  scratch_folder folder_;
  replace_io rio_;
  err_struct err_;
  std::unique_ptr<layered_soil_table> soils_ = std::make_unique<layered_soil_table>("soil");
  std::string out_;
};

TEST_F(MultiLayerSoilTableTest, ReadsHorizonsPastTheirTextureWords) {
  // The ids 1 and 7 leave a gap, so the lookups below show that soils are stored by id and not by
  // position in the file. The middle horizon of soil 7 has its own values, which exposes a swapped
  // column or horizon.
  ASSERT_EQ(read_section(kHeader + soil(1, kHorizon, kHorizon, kHorizon) +
                         soil(7, kHorizon, "4.0 0.5 20 0.4 0.3 0.2 0.1 0.35", kHorizon)),
            2)
      << err_.message.str() << out_;
  const layered& s = (*soils_)[7];
  EXPECT_DOUBLE_EQ(s.hyd_cond[0], 2.0);
  EXPECT_DOUBLE_EQ(s.hyd_cond[1], 4.0);
  EXPECT_DOUBLE_EQ(s.pore_index[1], 0.5);
  EXPECT_DOUBLE_EQ(s.suction_head[1], 20.0);
  EXPECT_DOUBLE_EQ(s.porosity[1], 0.4);
  EXPECT_DOUBLE_EQ(s.field_capacity[1], 0.3);
  EXPECT_DOUBLE_EQ(s.wilting_point[1], 0.2);
  EXPECT_DOUBLE_EQ(s.residual_sat[1], 0.1);
  EXPECT_DOUBLE_EQ(s.init_moisture[1], 0.35);
  EXPECT_DOUBLE_EQ(s.depth[0], 10.0);
  EXPECT_DOUBLE_EQ(s.depth[1], 20.0);
  EXPECT_DOUBLE_EQ((*soils_)[1].porosity[2], 0.45);
}

// Each range check prints its message with the horizon and the soil and ends the read with 0;
// nothing of the failing soil is stored.
TEST_F(MultiLayerSoilTableTest, RangeErrorsPrintTheirMessageAndReturnZero) {
  struct range_case {
    int horizon;
    std::string values;
    std::string message;
  };
  // Each row spoils one value and leaves the others in range, so only one check can fire. A
  // wilting point of 0.35, for example, exceeds the field capacity 0.3 but still lies under the
  // porosity 0.45.
  const range_case cases[] = {
      {1, "2.0 1.5 10 0.45 0.3 0.1 0.05 0.2",
       "Lamda for layer 1 of soil 3 must be between 0.0 and 1.0 \n"},
      {2, "2.0 0.3 -1 0.45 0.3 0.1 0.05 0.2",
       "Suction head for layer 2 of soil 3 must be greater than zero \n"},
      {3, "2.0 0.3 10 1.2 0.3 0.1 0.05 0.2",
       "Porosity for layer 3 of soil 3 must be between 0.0 and 1.0 \n"},
      {1, "2.0 0.3 10 0.45 0.5 0.1 0.05 0.2",
       "Field Capacity for layer 1 of soil 3 must be between 0.0 and porosity \n"},
      {1, "2.0 0.3 10 0.45 0.3 0.35 0.05 0.2",
       "Wilting point for layer 1 of soil 3 must be between 0.0 and field capacity \n"},
      {1, "2.0 0.3 10 0.45 0.3 0.1 0.15 0.2",
       "Residual saturation for layer 1 of soil 3 must be between 0.0 and wilting point \n"},
      {1, "2.0 0.3 10 0.45 0.3 0.1 0.05 0.5",
       "Initial moisture for layer 1 of soil 3 must be between residual saturation and "
       "porosity \n "},
      {2, "-2.0 0.3 10 0.45 0.3 0.1 0.05 0.2",
       "Soil hydraulic conductivity for layer 2 of soil 3 must be greater than zero \n"},
  };
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.message);
    soils_ = std::make_unique<layered_soil_table>("soil");
    std::string h[3] = {kHorizon, kHorizon, kHorizon};
    // The horizon counts from 1, as in the message, while the array starts at 0.
    h[c.horizon - 1] = c.values;
    // Soil 4 is valid and follows the bad soil 3, so a result of 0 also shows that the reader does
    // not carry on with the next soil.
    EXPECT_EQ(
        read_section(kHeader + soil(3, h[0], h[1], h[2]) + soil(4, kHorizon, kHorizon, kHorizon)),
        0);
    EXPECT_EQ(out_, c.message);
    EXPECT_DOUBLE_EQ((*soils_)[3].porosity[0], 0.0);
  }
}

TEST_F(MultiLayerSoilTableTest, UnreadableLinesEndTheReadNamingTableSoilAndHorizon) {
  struct bad_case {
    std::string section;
    std::string message;
  };
  // The id 100000 is one past the largest allowed. In "loam sand 0 0" the zeros fall under 1e-16
  // and do not count as values, and "2.0 0.3 10" stops after three of them. The last section ends
  // after one horizon line, so horizon 2 is the one named.
  const bad_case cases[] = {
      {kHeader + "100000 " + kHorizon + " 10\n",
       "Error in the MULTI_LAYER_SOIL table: the soil id is missing or outside 1 to 99999 (soil "
       "100000, horizon 1).\n"},
      {kHeader + "5 loam " + kHorizon + " 10\nloam sand 0 0\n",
       "Error in the MULTI_LAYER_SOIL table: the horizon line holds no value of at least 1e-16 "
       "(soil 5, horizon 2).\n"},
      {kHeader + "5 loam " + kHorizon + " 10\nloam 2.0 0.3 10\n",
       "Error in the MULTI_LAYER_SOIL table: the horizon line ends before its last value (soil "
       "5, horizon 2).\n"},
      {kHeader + "5 loam " + kHorizon + " 10\n",
       "Error in the MULTI_LAYER_SOIL table: the file ends before the three horizon lines of a "
       "soil (soil 5, horizon 2).\n"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.message);
    // The whole message is compared, so text left from the previous case would fail this one.
    err_ = err_struct{};
    EXPECT_EQ(read_section(c.section), -400);
    EXPECT_EQ(err_.message.str(), c.message);
  }
}

TEST_F(MultiLayerSoilTableTest, StandAloneFileReadsSoilsWithoutChecks) {
  // The lambda of 1.5 is one the section reader refuses; here it is stored as given. These horizon
  // lines have no texture words.
  std::ofstream(folder_.file("soils.txt"))
      << "1\n0\n12\n2.0 1.5 10 0.45 0.3 0.1 0.05 0.2 10\n" + kHorizon + " 20\n" + kHorizon + "\n";
  gFILE file(&rio_);
  ASSERT_TRUE(file.open(folder_.file("soils.txt").c_str(), "r"));
  EXPECT_EQ(read_multi_table(file, *soils_, &rio_, err_), 1);
  EXPECT_DOUBLE_EQ((*soils_)[12].pore_index[0], 1.5);
  EXPECT_DOUBLE_EQ((*soils_)[12].depth[1], 20.0);
}

}  // namespace
