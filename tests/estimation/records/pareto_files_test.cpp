// The carrying over of Pareto record sets from the parameter data file of an earlier run.

#include "pareto_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "estimation_fixture.h"

namespace kald::testing {
namespace {

namespace fs = std::filesystem;

class ParetoCarryOver : public ScratchFolderTest<> {
 protected:
  // A .ppd file of two parameters, two groups and `reported` reported observations, with
  // `doubles` set values after the header.
  void write_ppd(std::int32_t parameters, std::int32_t groups, std::int32_t reported,
                 int doubles) const {
    std::string bytes;
    auto put_int = [&bytes](std::int32_t v) { bytes.append(reinterpret_cast<char*>(&v), 4); };
    auto put_real = [&bytes](double v) { bytes.append(reinterpret_cast<char*>(&v), 8); };
    put_int(parameters);
    for (int k = 0; k < 2 * parameters; ++k) put_real(1.0);
    bytes += std::string(12 * static_cast<std::size_t>(parameters), 'p');
    put_int(groups);
    bytes += std::string(12 * static_cast<std::size_t>(groups), 'g');
    put_int(reported);
    bytes += std::string(20 * static_cast<std::size_t>(reported), 'o');
    for (int k = 0; k < doubles; ++k) put_real(k + 0.5);
    FILE* f = std::fopen(ppd_.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::int32_t copy(std::int32_t& sets) const {
    return copy_pareto_sets(ppd_.string(), scratch_.string(), {2, 2, 0}, sets);
  }
  const fs::path ppd_ = folder_ / "case.ppd";
  const fs::path scratch_ = folder_ / "t###.###";
};

TEST_F(ParetoCarryOver, IncompleteLastSetIsDropped) {
  // Two sets of 2 + 2 doubles and three doubles of a third.
  write_ppd(2, 2, 0, 11);
  std::int32_t sets = -1;
  ASSERT_EQ(copy(sets), 0);
  EXPECT_EQ(sets, 2);
  // One record per block: 4 + 16 + 4 bytes each, two blocks per set.
  EXPECT_EQ(fs::file_size(scratch_), 2u * 2u * 24u);
}

TEST_F(ParetoCarryOver, SetEndingBeforeItsParameterValuesIsKeptOnlyWherePending) {
  // Two complete sets and the group block of a third, which ends the file.
  const struct {
    std::int32_t pending_after;
    int doubles;
    bool kept;
  } rows[] = {{2, 10, true}, {1, 10, false}, {-1, 10, false}, {2, 11, false}, {2, 9, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pending_after * 100 + row.doubles);
    write_ppd(2, 2, 0, row.doubles);
    std::int32_t sets = -1;
    bool pending = !row.kept;
    ASSERT_EQ(copy_pareto_sets(ppd_.string(), scratch_.string(), {2, 2, 0}, sets, row.pending_after,
                               &pending),
              0);
    EXPECT_EQ(sets, 2);
    EXPECT_EQ(pending, row.kept);
    // The group block of the pending set follows the two sets' records.
    EXPECT_EQ(fs::file_size(scratch_), (2u * 2u + (row.kept ? 1u : 0u)) * 24u);
  }
}

TEST_F(ParetoCarryOver, HeaderAloneLeavesNoScratchFile) {
  write_ppd(2, 2, 0, 0);
  std::int32_t sets = -1;
  ASSERT_EQ(copy(sets), 0);
  EXPECT_EQ(sets, 0);
  EXPECT_FALSE(fs::exists(scratch_));
}

TEST_F(ParetoCarryOver, OldRegularScratchFileIsReplaced) {
  write_lines(scratch_.string(), {"left over"});
  write_ppd(2, 2, 0, 4);
  std::int32_t sets = -1;
  ASSERT_EQ(copy(sets), 0);
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(fs::file_size(scratch_), 2u * 24u);
}

TEST_F(ParetoCarryOver, FileOfAnotherCaseIsRefused) {
  struct Case {
    const char* name;
    std::int32_t parameters, groups, reported;
  };
  for (const Case& c : {Case{"parameter count", 3, 2, 0}, Case{"group count", 2, 3, 0},
                        Case{"report count", 2, 2, 1}}) {
    SCOPED_TRACE(c.name);
    write_ppd(c.parameters, c.groups, c.reported, 40);
    std::int32_t sets = -1;
    EXPECT_EQ(copy(sets), 1);
    EXPECT_EQ(sets, 0);
  }
  fs::remove(ppd_);
  std::int32_t sets = -1;
  EXPECT_EQ(copy(sets), 1);
}

}  // namespace
}  // namespace kald::testing
