// The aquatic-environment file: header, map lines, number of ids, id blocks and their refusals.

#include "aquatic_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "err_struct.h"
#include "g_file.h"
#include "mapping_table.h"
#include "model_state.h"
#include "program_runner.h"
#include "scratch_folder.h"

namespace {

// A fresh one is needed for each file, since the reader fills both the error record and the tables
// in place.
struct read_result {
  bool passed = false;
  err_struct err;
  nutr_aqenv aqenv;
};

// A failed ASSERT here leaves only this helper, and the caller then sees passed still false. The
// short file name is stored separately from the scratch path so that the expected messages do not
// depend on the folder.
void read_file_text(const std::string& text, read_result& r) {
  scratch_folder folder;
  program_runner::write_file(folder.path() / "aq.txt", text);
  gFILE file;
  ASSERT_TRUE(file.open(folder.file("aq.txt").c_str(), "r"));
  std::snprintf(r.aqenv.file_name, sizeof r.aqenv.file_name, "%s", "aq.txt");
  r.passed = ntraq_Read_contents(file, r.aqenv, r.err, nullptr);
}

// Each row is a whole file with the code, id count and map names it must leave behind, including
// what was stored before a refusal. The last row shows this: the late OV_MAP line is kept as the
// map name, yet it is also taken as an id of 0 and refused.
TEST(AquaticEnvironmentTest, FilesGiveTheirCodesAndMapNames) {
  const std::string h = "AQUATIC_ENV_DLV10\n";
  const struct {
    const char* what;
    std::string text;
    int64_t code;
    long ids;
    const char* ov_map;
    const char* st_map;
    const char* message = nullptr;
  } cases[] = {
      {"header followed by words",
       "AQUATIC_ENV_DLV10 v10 more words\nOV_MAP a.asc\nNUM_IDS 1\n"
       "ids\n1\nDEFAULT\n",
       0, 1, "a.asc", ""},
      {"short header", "AQUATIC_ENV_DLV1\nNUM_IDS 1\nids\n1\nDEFAULT\n", 77, 0, "", ""},
      {"empty first line", "\n" + h + "NUM_IDS 1\nids\n1\nDEFAULT\n", 77, 0, "", ""},
      {"no NUM_IDS line", h + "OV_MAP a.asc\nST_MAP s.txt\n1\nDEFAULT\n", 0, 0, "a.asc", "s.txt"},
      {"ids 1 and 3 of 3, empty lines between", h + "NUM_IDS 3\nids\n\n1\nDEFAULT\n\n3\nDEFAULT\n",
       0, 3, "", ""},
      {"id above the count", h + "NUM_IDS 3\nids\n1\nDEFAULT\n4\nDEFAULT\n", 78, 3, "", ""},
      {"id 0", h + "NUM_IDS 3\nids\n0\nDEFAULT\n", 400, 3, "", "",
       "Error: An index [0] on line 4 of the aquatic environment file aq.txt is below 1\n"},
      {"negative id after a block", h + "NUM_IDS 3\nids\n2\nDEFAULT\n-2\nDEFAULT", 400, 3, "", "",
       "Error: An index [-2] on line 6 of the aquatic environment file aq.txt is below 1\n"},
      {"two OV_MAP lines", h + "OV_MAP a.asc\nOV_MAP b.asc\nNUM_IDS 1\nids\n1\nDEFAULT\n", 0, 1,
       "b.asc", ""},
      {"map line as the heading", h + "NUM_IDS 1\nST_MAP s.txt\n1\nDEFAULT\n", 0, 1, "", "s.txt"},
      {"map line among the blocks", h + "NUM_IDS 1\nids\n1\nDEFAULT\nOV_MAP late.asc\n", 400, 1,
       "late.asc", "",
       "Error: An index [0] on line 6 of the aquatic environment file aq.txt is below 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    read_result r;
    read_file_text(c.text, r);
    EXPECT_EQ(r.err.code, c.code);
    // Only a wrong header makes the reader return false in these rows. A bad id still returns
    // true, so a caller has to look at err.code as well.
    EXPECT_EQ(r.passed, c.code != 77);
    if (c.code == 77) {
      EXPECT_STREQ(r.err.file_name, "aq.txt");
      EXPECT_STREQ(r.err.file_kind, "AQUATIC_ENV_DLV10");
      // After a header mismatch nothing further has been read, so the remaining columns do not
      // apply.
      continue;
    }
    EXPECT_EQ(r.aqenv.num_ids, c.ids);
    // Ids index the table directly, so it has one more entry than NUM_IDS. With no NUM_IDS line
    // that leaves just entry 0.
    EXPECT_EQ(r.aqenv.id_table.size(), static_cast<std::size_t>(c.ids + 1));
    EXPECT_STREQ(r.aqenv.ov_map_name, c.ov_map);
    EXPECT_STREQ(r.aqenv.st_map_name, c.st_map);
    if (c.code == 78) {
      // For code 78, value1 is the offending id and value2 the declared count.
      EXPECT_EQ(r.err.value1, 4);
      EXPECT_EQ(r.err.value2, 3);
    }
    if (c.code == 400) {
      EXPECT_EQ(r.err.message.str(), c.message);
    }
  }
}

TEST(AquaticEnvironmentTest, CountOfIdsThatNoMemoryHoldsIsRefusedWithItsLine) {
  read_result r;
  // The largest signed 64-bit number: the extra entry for index 0 would already overflow it.
  // Unlike a bad id, this refusal also makes the reader return false.
  read_file_text("AQUATIC_ENV_DLV10\nOV_MAP a.asc\nNUM_IDS 9223372036854775807\nids\n1\nDEFAULT\n",
                 r);
  EXPECT_FALSE(r.passed);
  EXPECT_EQ(r.err.code, 400);
  EXPECT_EQ(r.err.message.str(),
            "Error: NUM_IDS 9223372036854775807 on line 3 of the aquatic environment file aq.txt "
            "is more ids than memory can hold\n");
}

// Value line k (1..10) of a block holds 100 k + j for its j-th value.
std::string value_line(int k, int count) {
  std::string line;
  // The newline comes with the last value, so value_line(2, 3) gives "201 202 203" and a line end,
  // while a count of 0 would give no line at all.
  for (int j = 1; j <= count; ++j) line += std::to_string(100 * k + j) + (j < count ? " " : "\n");
  return line;
}

TEST(AquaticEnvironmentTest, BlocksFillPairsThenSinglesAndCutBlocksLeaveZeros) {
  // Id 3 is whole, with an eighth value on line 1 and only two values on line 9; id 4 has one
  // value too many on lines 1, 2 and 9 and the lines that would follow them empty; id 1 ends
  // with the file after three lines; id 2 has no block.
  std::string text = "AQUATIC_ENV_DLV10\nNUM_IDS 4\nids\n3\n" + value_line(1, 8);
  const int counts[] = {7, 7, 4, 4, 4, 4, 7, 7, 4, 4};
  for (int k = 2; k <= 10; ++k) text += value_line(k, k == 9 ? 2 : counts[k - 1]);
  text += "4\n" + value_line(1, 8) + value_line(2, 8) + "\n\n\n\n\n\n" + value_line(9, 5) + "\n";
  text += "1\n" + value_line(1, 7) + value_line(2, 7) + value_line(3, 4);
  read_result r;
  read_file_text(text, r);
  ASSERT_TRUE(r.passed);
  EXPECT_EQ(r.err.code, 0);
  ASSERT_EQ(r.aqenv.id_table.size(), 5u);

  // The pairs of lines 1-2, 3-4, 5-6 and 7-8 are pairs 1-7, 8-11, 12-15 and 16-22; lines 9
  // and 10 hold singles 1-4 and 5-8 after the 22 pairs.
  std::vector<double> whole(DLV_AQUATIC_ENVIRONMENT::kValues, 0.0);
  const int first_pair[] = {1, 8, 12, 16};
  for (int group = 0; group < 4; ++group) {
    for (int j = 1; j <= counts[2 * group]; ++j) {
      const int pair = first_pair[group] + j - 1;
      // Pair p occupies slots 2(p - 1) and 2(p - 1) + 1, the first from the odd line and the
      // second from the even one. For group 1 and j = 2 the pair is 9, so slot 16 holds 302 and
      // slot 17 holds 402.
      whole[static_cast<std::size_t>(2 * (pair - 1))] = 100 * (2 * group + 1) + j;
      whole[static_cast<std::size_t>(2 * (pair - 1) + 1)] = 100 * (2 * group + 2) + j;
    }
  }
  for (int j = 1; j <= 4; ++j) {
    if (j <= 2) whole[static_cast<std::size_t>(43 + j)] = 900 + j;
    whole[static_cast<std::size_t>(47 + j)] = 1000 + j;
  }
  std::vector<double> cut(DLV_AQUATIC_ENVIRONMENT::kValues, 0.0);
  for (int p = 1; p <= 7; ++p) {
    cut[static_cast<std::size_t>(2 * (p - 1))] = 100 + p;
    cut[static_cast<std::size_t>(2 * (p - 1) + 1)] = 200 + p;
  }
  std::vector<double> extra(cut);
  for (int j = 1; j <= 4; ++j) extra[static_cast<std::size_t>(43 + j)] = 900 + j;
  for (int p = 8; p <= 11; ++p) cut[static_cast<std::size_t>(2 * (p - 1))] = 300 + p - 7;

  for (int v = 0; v < DLV_AQUATIC_ENVIRONMENT::kValues; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(r.aqenv.id_table[3].values[v], whole[static_cast<std::size_t>(v)]);
    EXPECT_EQ(r.aqenv.id_table[1].values[v], cut[static_cast<std::size_t>(v)]);
    EXPECT_EQ(r.aqenv.id_table[2].values[v], 0.0);
    EXPECT_EQ(r.aqenv.id_table[4].values[v], extra[static_cast<std::size_t>(v)]);
  }
}

// Two links of two and one nodes; ids [node][link].
TEST(AquaticEnvironmentTest, StreamIdsAreOneWhereTheMapGivesNone) {
  scratch_folder folder;
  program_runner::write_file(folder.path() / "ids.stm", "STREAM_MAP\nLINKS 2\n5\n7\n");
  // Node counts by link, from index 1.
  long nodes[] = {0, 2, 1};
  for (const bool with_map : {false, true}) {
    SCOPED_TRACE(with_map);
    main_var_struct s{nullptr};
    s.links = 2;
    s.maxnodes = 2;
    s.nx = nodes;
    err_struct err;
    GISMTable table(&err, nullptr, nullptr, nullptr);
    nutr_aqenv aqenv;
    if (with_map) {
      std::snprintf(aqenv.st_map_name, sizeof aqenv.st_map_name, "%s",
                    folder.file("ids.stm").c_str());
    }
    ntraq_ReadAqEnv_st(s, table, aqenv);
    // The array belongs to the test, so the state must let go of it before it is destroyed at the
    // end of the pass.
    s.nx = nullptr;
    const long link1 = with_map ? 5 : 1;
    EXPECT_EQ(aqenv.st_ids[1][1], link1);
    EXPECT_EQ(aqenv.st_ids[2][1], link1);
    EXPECT_EQ(aqenv.st_ids[1][2], with_map ? 7 : 1);
    // The slot past the end of link 2 holds the default 1 even with a map, not the link's 7.
    EXPECT_EQ(aqenv.st_ids[2][2], 1) << "link 2 has one node";
  }
}

}  // namespace
