// The stream mapping-table file and its stream maps, read against a hand-made channel network
// of 3 links with 2, 4 and 3 nodes.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "mapping_table_flags.h"
#include "table_reader_fixture.h"

namespace {

constexpr int64_t kLinks = 3;
constexpr int64_t kMaxNodes = 4;
// Links count from 1, so entry 0 is a filler. Link 2 uses all 4 node rows while links 1 and 3
// leave some over, which lets the tests see whether a reader stops at a link's own node count.
const long kNodes[kLinks + 1] = {0, 2, 4, 3};
// The flat form holds node j of link i at 5 * i + j, with row 0 and link 0 unused: 5 * 4 = 20
// values, node 3 of link 2 being at 13.
constexpr int64_t kFlatSize = (kMaxNodes + 1) * (kLinks + 1);

const std::string kStHeader = "VESKA_STREAM_INDEX_MAP_TABLES\n";

// The replacement layer notes each name it cannot map (a file that does not exist).
std::string without_name_notes(const std::string& text) {
  std::string kept;
  std::size_t at = 0;
  while (at < text.size()) {
    // A last line without a newline runs to the end of the text, so the loop still ends and that
    // line is kept or dropped like the others.
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    if (line.rfind("Error getting new filename", 0) != 0) kept += line;
    at = end;
  }
  return kept;
}

// Works from files in the temporary folder that the base fixture makes current. The master-table
// readers report faults by throwing an integer, whereas read_st_map mostly returns a negative
// result, so tests of the former go through thrown_code.
class StreamTableTest : public TableReaderTest {
 protected:
  // Catches what the reader throws: the integer code, or 0 when it returns.
  template <class Read>
  int thrown_code(Read&& read) {
    // An exception of another type is not caught here and fails the test, so it can't pass for a
    // code.
    try {
      read();
    } catch (int code) {
      return code;
    }
    return 0;
  }
  // A stream table of DLV_N rows for ids 5 and 7 on the stream map sm.txt.
  void write_dlv_n_table(const std::string& map_body) {
    // The name STREAMS ties the DLV_N section to sm.txt. A test can therefore vary the map alone
    // and keep the two table rows as they are.
    write_file("st.cmt", kStHeader + "ST_INDEX_MAP \"sm.txt\" STREAMS\nDLV_N STREAMS\nNUM_IDS 2\n" +
                             "ID DESCRIPTION\n" + table_row("5", "1.5 2.5 3.5 4.5") +
                             table_row("7", "9.0 8.0 7.0 6.0"));
    write_file("sm.txt", map_body);
  }
};

TEST_F(StreamTableTest, StreamMapGivesEveryNodeOfALinkTheLinksId) {
  // The three ids are split over two lines, because the values are read by count and not by line:
  // links 1 and 2 get 5, link 3 gets 7.
  write_file("sm.txt", "STREAM_MAP\nNLINKS 3\n5\n5 7\n");
  long** ids = nullptr;
  l2_alloc(kMaxNodes, kLinks, &ids, "ids");
  // The -1 fill tells an untouched slot from a written one. Nodes past a link's end must keep it
  // in the flat form, while the node-by-link form shows 0 there.
  std::vector<double> flat(kFlatSize, -1.0);
  ASSERT_EQ(table.read_st_map("sm.txt", kLinks, kMaxNodes, kNodes, ids), 0);
  ASSERT_EQ(table.read_st_map("sm.txt", kLinks, kMaxNodes, kNodes, flat.data()), 0);
  for (int64_t link = 1; link <= kLinks; ++link) {
    const long expected = link == 3 ? 7 : 5;
    for (long node = 1; node <= kMaxNodes; ++node) {
      const bool on_link = node <= kNodes[link];
      EXPECT_EQ(ids[node][link], on_link ? expected : 0) << link << " " << node;
      EXPECT_EQ(flat[(kMaxNodes + 1) * link + node], on_link ? expected : -1.0);
    }
  }
  l2_free(&ids);
}

// A stream map listed without a map name serves the card that names none.
TEST_F(StreamTableTest, SearchFindsAStreamMapListedWithoutAName) {
  // The map with a name comes first, so a search that simply took the first ST_INDEX_MAP line
  // would give named.txt and fail.
  write_file("st.cmt", kStHeader + "ST_INDEX_MAP \"named.txt\" STREAMS\n" +
                           "ST_INDEX_MAP \"bare.txt\"\nDLV_N\nNUM_IDS 1\n");
  gFILE file(&rio);
  ASSERT_TRUE(file.open("st.cmt", "r"));
  std::string st_map_file;
  EXPECT_EQ(table.StSearchToCard(file, GISMTable::StIdentifyCard("DLV_N"), st_map_file), 1);
  EXPECT_EQ(st_map_file, "bare.txt");
}

TEST_F(StreamTableTest, StreamMapFaultsGiveTheirResults) {
  const struct {
    const char* name;
    const char* body;
    int64_t result;
  } cases[] = {
      {"four links declared", "STREAM_MAP\nNLINKS 4\n5 5 7 7\n", -3},
      {"ends after two values", "STREAM_MAP\nNLINKS 3\n5 5\n", -4},
      {"no header", "LINK_MAP\nNLINKS 3\n5 5 7\n", -2},
  };
  // The results tell the faults apart: -1 for a file that does not open, -2 for a wrong header, -3
  // for a link count other than the caller's, -4 for too few values.
  std::vector<double> flat(kFlatSize, 0.0);
  for (const auto& c : cases) {
    write_file("sm.txt", c.body);
    EXPECT_EQ(table.read_st_map("sm.txt", kLinks, kMaxNodes, kNodes, flat.data()), c.result)
        << c.name;
  }
  EXPECT_EQ(table.read_st_map("missing.txt", kLinks, kMaxNodes, kNodes, flat.data()), -1);
  // A link that would write past the node rows is refused, not written.
  const long too_many[kLinks + 1] = {0, 2, 5, 3};
  // Link 2 now claims 5 nodes against 4 rows. In the flat form its node 5 would land at 5 * 2 + 5
  // = 15, which is already the row-0 slot of link 3, so the reader throws instead of returning a
  // negative result.
  write_file("sm.txt", "STREAM_MAP\nNLINKS 3\n5 5 7\n");
  EXPECT_EQ(
      thrown_code([&] { table.read_st_map("sm.txt", kLinks, kMaxNodes, too_many, flat.data()); }),
      400);
  EXPECT_NE(err.message.str().find("sm.txt"), std::string::npos) << err.message.str();
}

TEST_F(StreamTableTest, MasterTableSpreadsRowsOntoTheNodesOfTheirId) {
  // Link 2 carries id 0, which stands for no table row: it must be passed over, not looked up.
  write_dlv_n_table("STREAM_MAP\nNLINKS 3\n5 0 7\n");
  std::vector<double> first(kFlatSize, -1.0);
  std::vector<double> fourth(kFlatSize, -1.0);
  // DLV_N rows hold four values: a fifth destination is left alone.
  std::vector<double> fifth(kFlatSize, -1.0);
  // Code 2 selects the DLV_N section. Destination k takes value k of the row, and a null
  // destination skips its column, so only the first and fourth values of each row are stored: 1.5
  // and 4.5 for id 5, 9.0 and 6.0 for id 7.
  EXPECT_EQ(table.ReadSt1dMasterTable("st.cmt", 2,
                                      {first.data(), nullptr, nullptr, fourth.data(), fifth.data()},
                                      kLinks, kMaxNodes, kNodes),
            1);
  EXPECT_EQ(fifth, std::vector<double>(kFlatSize, -1.0));
  for (long node = 1; node <= kMaxNodes; ++node) {
    const auto at = [&](int64_t link) { return (kMaxNodes + 1) * link + node; };
    EXPECT_EQ(first[at(1)], node <= 2 ? 1.5 : -1.0);
    EXPECT_EQ(fourth[at(1)], node <= 2 ? 4.5 : -1.0);
    EXPECT_EQ(first[at(2)], -1.0) << "an id 0 link keeps its values";
    EXPECT_EQ(first[at(3)], node <= 3 ? 9.0 : -1.0);
    EXPECT_EQ(fourth[at(3)], node <= 3 ? 6.0 : -1.0);
  }

  // The node-by-link form fills node j of link i at [j][i], and only the given columns.
  double** second = nullptr;
  d2_alloc(kMaxNodes, kLinks, &second, "second");
  // The single non-null pointer is in second place, so the column read is 2.5 for id 5 and 8.0 for
  // id 7.
  EXPECT_EQ(table.ReadStMasterTable("st.cmt", 2, {nullptr, second}, kLinks, kMaxNodes, kNodes), 1);
  for (int64_t link = 1; link <= kLinks; ++link) {
    for (long node = 1; node <= kMaxNodes; ++node) {
      // Rows past a link's end and the whole of link 2 stay at 0; otherwise link 1 shows id 5 and
      // link 3 shows id 7.
      const double expected = node > kNodes[link] || link == 2 ? 0.0 : link == 1 ? 2.5 : 8.0;
      EXPECT_EQ(second[node][link], expected) << link << " " << node;
    }
  }
  d2_free(&second);
}

TEST_F(StreamTableTest, MasterTableThrowsTheCodesOfItsFaults) {
  std::vector<double> values(kFlatSize, 0.0);
  // The five pointers not named here are null, so just the first column has a place to go.
  const std::array<double*, 6> destinations = {values.data()};
  const auto read = [&](int64_t code) {
    return thrown_code([&] {
      table.ReadSt1dMasterTable("st.cmt", code, destinations, kLinks, kMaxNodes, kNodes);
    });
  };
  // No table file has been written yet in the fresh folder, which gives 64 with the name of the
  // table file.
  EXPECT_EQ(read(2), 64);
  EXPECT_STREQ(err.file_name, "st.cmt");

  // The next four cases are the map faults of read_st_map seen through the master reader: its
  // results -3, -4, -2 and -1 come out as 117, 118, 116 and 115. The file named is then the map,
  // not the table.
  write_dlv_n_table("STREAM_MAP\nNLINKS 4\n5 5 7 7\n");
  EXPECT_EQ(read(2), 117);
  EXPECT_STREQ(err.file_name, "sm.txt");
  write_dlv_n_table("STREAM_MAP\nNLINKS 3\n5 5\n");
  EXPECT_EQ(read(2), 118);
  write_dlv_n_table("NLINKS 3\n5 5 7\n");
  EXPECT_EQ(read(2), 116);
  // The table from the previous case stays in place and still names sm.txt, so the map alone is
  // missing.
  std::remove("sm.txt");
  EXPECT_EQ(read(2), 115);

  write_dlv_n_table("STREAM_MAP\nNLINKS 3\n5 5 7\n");
  EXPECT_EQ(read(3), 66) << "no DLV_P section";
  EXPECT_STREQ(err.file_kind, "DLV_P (Stream)");

  // Ids outside the table would index past the spread column.
  for (const char* body : {"STREAM_MAP\nNLINKS 3\n5 8 7\n", "STREAM_MAP\nNLINKS 3\n5 -1 7\n"}) {
    write_dlv_n_table(body);
    // The message stream gathers text, so without this reset the second body could pass on the
    // message left by the first.
    err.message.str("");
    EXPECT_EQ(read(2), 400) << body;
    EXPECT_NE(err.message.str().find("sm.txt gives link 2"), std::string::npos)
        << err.message.str();
  }
}

TEST_F(StreamTableTest, CardsAreKnownByTheirComparedCharacters) {
  // DLV_OTX passes as DLV_OTH and ST_INDEX_X as the map card, since the comparison stops before
  // the last letters. DISPE is long enough to be known but DISP is not, and the grid card
  // INDEX_MAP is no stream card.
  const struct {
    const char* line;
    int64_t code;
  } cases[] = {{"ROUGHNESS STREAMS", 1}, {"DLV_N A", 2},     {"DLV_P A", 3},
               {"DLV_OTH A", 5},         {"DLV_OTX A", 5},   {"DLV_C A", 4},
               {"NUM_IDS 3", 37},        {"ST_INDEX_X", 38}, {"DISPE A", 6},
               {"DISPERSION A", 6},      {"DISP A", 0},      {"INDEX_MAP x y", 0}};
  for (const auto& c : cases) EXPECT_EQ(GISMTable::StIdentifyCard(c.line), c.code) << c.line;
  std::string name;
  GISMTable::StNameFromCard(4, name);
  EXPECT_EQ(name, "DLV_C (Stream)");
}

TEST_F(StreamTableTest, PresenceListKeepsItsOrderAndNeedsAReadableMap) {
  // DLV_C is listed and readable; DLV_N names a map that is not listed, DISPERSION one that
  // does not open.
  write_file("st.cmt", kStHeader +
                           "ST_INDEX_MAP \"sm.txt\" STREAMS\nST_INDEX_MAP \"gone.txt\" GONE\n"
                           "DISPERSION GONE\nNUM_IDS 1\nID\n" +
                           table_row("1", "0.5") + "DLV_N OTHER\nNUM_IDS 1\nID\n" +
                           table_row("1", "1 2 3 4") + "DLV_C STREAMS\nNUM_IDS 1\nID\n" +
                           table_row("1", "1 2"));
  write_file("sm.txt", "STREAM_MAP\nNLINKS 3\n1 1 1\n");
  st_master_table_flags flags;
  testing::internal::CaptureStdout();
  // The last argument is the quiet flag; with 0 the list is printed. The file has DISPERSION,
  // DLV_N and DLV_C in that order, yet the list keeps its fixed order.
  table.StSetupMTableFlags("st.cmt", flags, 0);
  const std::string out = without_name_notes(testing::internal::GetCapturedStdout());
  EXPECT_EQ(out,
            "\nChecking stream mapping table file...\n"
            "  Roughness..........................N\n"
            "  DLV Nitrogen.......................N\n"
            "  DLV Phosphorus.....................N\n"
            "  DLV Carbon.........................Y\n"
            "  DLV Other..........................N\n"
            "  Dispersion.........................N\n");
  EXPECT_EQ(flags.dlv_carbon, 1);
  EXPECT_EQ(flags.dlv_nitrogen + flags.dispersion + flags.roughness + flags.dlv_other, 0);

  // Each keyword sets its own flag and prints on its own line.
  const struct {
    const char* card;
    // A pointer to member lets one loop check the flag of any section, so a keyword that sets a
    // neighbour's flag is caught.
    int64_t st_master_table_flags::*flag;
    const char* label;
  } sections[] = {
      {"ROUGHNESS", &st_master_table_flags::roughness, "Roughness"},
      {"DLV_N", &st_master_table_flags::dlv_nitrogen, "DLV Nitrogen"},
      {"DLV_P", &st_master_table_flags::dlv_phosphorus, "DLV Phosphorus"},
      {"DLV_C", &st_master_table_flags::dlv_carbon, "DLV Carbon"},
      {"DLV_OTH", &st_master_table_flags::dlv_other, "DLV Other"},
      {"DISPERSION", &st_master_table_flags::dispersion, "Dispersion"},
  };
  for (const auto& only : sections) {
    SCOPED_TRACE(only.card);
    write_file("st.cmt", kStHeader + "ST_INDEX_MAP \"sm.txt\" STREAMS\n" + only.card +
                             " STREAMS\nNUM_IDS 1\nID\n" + table_row("1", "1 2 3 4"));
    // Starting from cleared flags keeps a section found in the previous round from counting as
    // present in this one.
    flags = st_master_table_flags{};
    testing::internal::CaptureStdout();
    table.StSetupMTableFlags("st.cmt", flags, 0);
    const std::string listed = testing::internal::GetCapturedStdout();
    for (const auto& each : sections) {
      // Both loops refer to elements of the same array, so comparing addresses tells whether this
      // is the section that was written.
      const bool present = &each == &only;
      EXPECT_EQ(flags.*each.flag, present ? 1 : 0) << each.label;
      EXPECT_NE(listed.find(mtable_presence_line(each.label, present ? 1 : 0)), std::string::npos)
          << listed;
    }
  }

  testing::internal::CaptureStdout();
  // The file of the last round is still there. Quiet stops the printing, but a table file that is
  // missing still throws 64.
  table.StSetupMTableFlags("st.cmt", flags, 1);
  EXPECT_EQ(without_name_notes(testing::internal::GetCapturedStdout()), "") << "quiet";
  EXPECT_EQ(thrown_code([&] { table.StSetupMTableFlags("none.cmt", flags, 1); }), 64);
}

}  // namespace
