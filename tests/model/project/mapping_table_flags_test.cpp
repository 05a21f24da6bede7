/*
 * Checks the entry tables that tie each mapping-table flag to a printed name and a card code. The
 * entries hold pointers to members, so the tests read and set flags through them, then view the
 * same record as a plain int64_t array to compare entry order with storage order.
 */
#include "mapping_table_flags.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(MappingTableFlags, FreshRecordsHaveEveryFlagClear) {
  const master_table_flags grid;
  const st_master_table_flags stream;
  for (const auto& entry : kMasterTableFlagEntries) EXPECT_EQ(grid.*entry.flag, 0) << entry.name;
  for (const auto& entry : kStMasterTableFlagEntries) {
    EXPECT_EQ(stream.*entry.flag, 0) << entry.name;
  }
}

// The entry tables must cover every flag exactly once, in storage order, so that a reader
// walking them sets the flag it names.
TEST(MappingTableFlags, EntryTablesCoverEveryFlagInStorageOrder) {
  // The counts and sizes must agree before the records are viewed as arrays of 35 and 6 slots
  // below.
  ASSERT_EQ(std::size(kMasterTableFlagEntries), 35u);
  ASSERT_EQ(sizeof(master_table_flags), 35 * sizeof(int64_t));
  ASSERT_EQ(std::size(kStMasterTableFlagEntries), 6u);
  ASSERT_EQ(sizeof(st_master_table_flags), 6 * sizeof(int64_t));

  master_table_flags grid;
  const int64_t* slots = reinterpret_cast<const int64_t*>(&grid);
  std::set<int64_t> codes;
  for (size_t i = 0; i < std::size(kMasterTableFlagEntries); ++i) {
    // Entry i writes i + 1, so slot 0 must hold 1 and slot 34 must hold 35. Two entries naming one
    // flag would leave some other slot at 0.
    grid.*kMasterTableFlagEntries[i].flag = static_cast<int64_t>(i) + 1;
    codes.insert(kMasterTableFlagEntries[i].card_code);
  }
  for (size_t i = 0; i < 35; ++i) EXPECT_EQ(slots[i], static_cast<int64_t>(i) + 1);
  // A set drops duplicates, so 35 codes here means that no two entries share one.
  EXPECT_EQ(codes.size(), 35u);

  st_master_table_flags stream;
  const int64_t* st_slots = reinterpret_cast<const int64_t*>(&stream);
  for (size_t i = 0; i < 6; ++i) stream.*kStMasterTableFlagEntries[i].flag = 10 + i;
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(st_slots[i], static_cast<int64_t>(10 + i));
}

TEST(MappingTableFlags, EntriesCarryThePrintoutNamesAndCodes) {
  struct expected_entry {
    size_t index;
    const char* name;
    int64_t code;
  };
  // Codes do not follow position: index 22 carries code 23 and index 23 carries code 22.
  const expected_entry cases[] = {
      {0, "Roughness", 1},
      {1, "Rough_exp", 33},
      {5, "G&A Infiltration", 4},
      {7, "Multi layer G&A Infiltration", 201},
      {22, "DLV Other", 23},
      {23, "DLV Carbon", 22},
      {33, "Snow Canopy Interception", 36},
      {34, "BMP Point Models", 35},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(kMasterTableFlagEntries[c.index].name), c.name);
    EXPECT_EQ(kMasterTableFlagEntries[c.index].card_code, c.code) << c.name;
  }
  EXPECT_EQ(std::string(kStMasterTableFlagEntries[5].name), "Dispersion");
}

}  // namespace
