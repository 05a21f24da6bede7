// The permafrost soil table and its companion files.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "err_struct.h"
#include "g_file.h"
#include "replace_io.h"
#include "scratch_folder.h"
#include "soil_layers.h"
#include "soil_tables.h"

namespace {

// Keeps the table and its companion files under fixed bare names, which the table text repeats, so
// the names in both places must change together.
class PermafrostSoilTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream("init.txt") << "ID 1\n0.0 -1.0\n3.0 -4.0\n";
    // Only the depth file starts with a header line before its ID line.
    std::ofstream("depth.txt") << "header\nID 1\n0.0\n1.0\n2.5\n";
    std::ofstream("out.txt") << "ID 1\n1.0\n";
  }
  // The class line carries the first layer's values, and the fixed line after it carries the
  // second layer's.
  static std::string table(const std::string& class_line) {
    return "classes 1\nlayers 2\npoints 2\nnodes 3\nINIT init.txt\nDEPTH depth.txt\n"
           "OUTPUT out.txt\ntitle line\n" +
           class_line + "\n4.0 -0.1 0.35 0.0 0.06 -0.4 1.0 1.2 1.9 1.8e6\n";
  }
  static std::string class_line() {
    // The blanks place the first count at the 91st character, since the reader goes by position.
    // Changing the padding moves the counts.
    return "1" + std::string(89, ' ') + "2 2 3 1 1.0 0.0 0.3 0.0 0.05 -0.5 1.0 1.5 2.0 2e6";
  }
  int64_t read(const std::string& text) {
    std::ofstream("pm.tbl") << text;
    gFILE file(&rio);
    EXPECT_TRUE(file.open("pm.tbl", "r"));
    return read_permafrost_layered_soil_table(file, record, 4, &rio, err);
  }
  // Returns the message of a refused table. If nothing is thrown, the test fails here and the
  // empty string fails the caller's comparison too.
  std::string refusal(const std::string& text) {
    try {
      read(text);
    } catch (int code) {
      EXPECT_EQ(code, 400);
      return err.message.str();
    }
    ADD_FAILURE() << "no error";
    return {};
  }

  working_folder folder;
  replace_io rio;
  err_struct err;
  permalayered record;
};

TEST_F(PermafrostSoilTableTest, ReadsLayersNodesAndProfilesOfEachClass) {
  EXPECT_EQ(read(table(class_line())), 1);
  EXPECT_EQ(record.Layer_nums[1], 2);
  EXPECT_EQ(record.Dn_nums[1], 3);
  EXPECT_DOUBLE_EQ(record.Thick[1][1], 1.0);
  EXPECT_DOUBLE_EQ(record.Cvol[1][1], 2e6);
  EXPECT_DOUBLE_EQ(record.Tfr[1][2], -0.1);
  EXPECT_DOUBLE_EQ(record.Cvol[1][2], 1.8e6);
  EXPECT_DOUBLE_EQ(record.Depth[1][3], 2.5);
  EXPECT_DOUBLE_EQ(record.T_init[1][2], -4.0);
  EXPECT_DOUBLE_EQ(record.Dn_out[1][1], 1.0);
  EXPECT_EQ(record.depth_count, 3);
}

TEST_F(PermafrostSoilTableTest, MissingCompanionFilesAndShortClassLinesAreRefused) {
  // Nine characters, far short of the fixed columns before the counts.
  EXPECT_EQ(refusal(table("1 2 2 3 1")),
            "\nError: the line of permafrost soil class 1 in pm.tbl is shorter than the 91 "
            "characters that precede its counts.\n");
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"depth.txt", "Permafrost depth file not found.\n"},
      {"out.txt", "Permafrost output node file not found.\n"},
      {"init.txt", "Permafrost initial temperature file not found.\n"},
  };
  for (const auto& c : cases) {
    // Restores the file the previous case removed, so exactly one companion is missing in each
    // case.
    SetUp();
    std::remove(c.file);
    // The comparison is exact, so earlier messages have to be cleared.
    err.message.str("");
    EXPECT_EQ(refusal(table(class_line())), c.message);
  }
}

}  // namespace
