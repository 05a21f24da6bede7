/*
 * Checks the files that hold the vectors of a batch's runs, by storing vectors, reading them back
 * and looking at the bytes on disk. A run_register must be opened for parameters or observations
 * before use; each store or retrieve then names a run and reports through ifail. A run occupies
 * whole records of 8000 bytes, so its place follows from its number and the vector length. While
 * one register has a file open, a second one is refused.
 */
#include "run_register.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "model_interface_fixture.h"

namespace kald {
namespace {

using testing::ModelInterfaceTest;

class RunRegisterTest : public ModelInterfaceTest {
 protected:
  // Sevenths have no exact binary form, so the values use the full precision of a double and a
  // bytewise comparison means something.
  static KaldArray<double> vector_of(int n, double base) {
    KaldArray<double> v;
    v.allocate(1, n);
    for (int i = 1; i <= n; ++i) v(i) = base + i / 7.0;
    return v;
  }
  static std::vector<unsigned char> bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(RunRegisterTest, StoresARunInWholeRecordsWithFiller) {
  run_register reg;
  int ifail = 0;
  reg.open(ifail, register_kind::parameters, kalddata.parregfile);
  ASSERT_EQ(ifail, 0) << message();
  // 1001 values are one more than a record of 1000 doubles holds, so each run takes two records,
  // 16000 bytes. Run 3 starts at byte 32000, its last value stands at 40000, and 999 fillers bring
  // the file to 48000.
  const KaldArray<double> v = vector_of(1001, 0.3);
  store_parallel_register_(ifail, 1001, reg, 3, v, kalddata.parregfile);
  ASSERT_EQ(ifail, 0);

  const std::vector<unsigned char> file = bytes("kald####.dap");
  ASSERT_EQ(file.size(), 48000u);
  double last = 0.0;
  std::memcpy(&last, &file[40000], sizeof last);
  EXPECT_EQ(last, v(1001));
  const unsigned char filler[8] = {0x82, 0x4d, 0xc7, 0x72, 0x61, 0x42, 0x33, 0x47};
  for (int k = 1; k <= 999; ++k) {
    ASSERT_EQ(std::memcmp(&file[40000 + 8 * k], filler, 8), 0) << k;
  }

  KaldArray<double> back;
  back.allocate(1, 1001);
  retrieve_parallel_register_(ifail, 1001, reg, 3, back, kalddata.parregfile);
  ASSERT_EQ(ifail, 0);
  EXPECT_EQ(std::memcmp(back.data(), v.data(), 1001 * sizeof(double)), 0);

  // Run 9 would start at byte 128000, far past the end of the file, so the read must fail.
  retrieve_parallel_register_(ifail, 1001, reg, 9, back, kalddata.parregfile);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(),
            "Parallel run management error: cannot retrieve data from parallel run queue file "
            "kald####.dap.");
  reg.close(true);
  EXPECT_FALSE(std::filesystem::exists("kald####.dap"));
}

TEST_F(RunRegisterTest, RunsGoInAnyOrderAndTheLastStoreWins) {
  run_register reg;
  int ifail = 0;
  reg.open(ifail, register_kind::observations, kalddata.obsregfile);
  ASSERT_EQ(ifail, 0);
  const KaldArray<double> first = vector_of(1000, 1.0);
  const KaldArray<double> second = vector_of(1000, 2.0);
  const KaldArray<double> third = vector_of(1000, 3.0);
  store_parallel_register_(ifail, 1000, reg, 2, first, kalddata.obsregfile);
  EXPECT_EQ(bytes("kald####.dao").size(), 16000u);  // run 2 from byte 8000, no filler
  // Run 1 is written after run 2 and must fill the gap before it without touching its bytes.
  store_parallel_register_(ifail, 1000, reg, 1, third, kalddata.obsregfile);
  store_parallel_register_(ifail, 1000, reg, 2, second, kalddata.obsregfile);
  ASSERT_EQ(ifail, 0);
  KaldArray<double> back;
  back.allocate(1, 1000);
  retrieve_parallel_register_(ifail, 1000, reg, 2, back, kalddata.obsregfile);
  EXPECT_EQ(std::memcmp(back.data(), second.data(), 8000), 0);
  retrieve_parallel_register_(ifail, 1000, reg, 1, back, kalddata.obsregfile);
  EXPECT_EQ(std::memcmp(back.data(), third.data(), 8000), 0);
}

TEST_F(RunRegisterTest, SecondEstimationInTheFolderIsRefused) {
  run_register mine;
  run_register theirs;
  int ifail = 0;
  mine.open(ifail, register_kind::parameters, kalddata.parregfile);
  ASSERT_EQ(ifail, 0);
  const KaldArray<double> v = vector_of(3, 0.5);
  store_parallel_register_(ifail, 3, mine, 1, v, kalddata.parregfile);

  // The refused open must not empty the file; the size check below shows that the first record is
  // still there.
  theirs.open(ifail, register_kind::parameters, kalddata.parregfile);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(),
            "Cannot open parameter parallel run queue file kald####.dap: another KALD run in "
            "this folder is using it.");
  EXPECT_EQ(bytes("kald####.dap").size(), 8000u);  // the holder's vectors are untouched

  mine.open(ifail, register_kind::observations, kalddata.obsregfile);
  theirs.open(ifail, register_kind::observations, kalddata.obsregfile);
  EXPECT_EQ(message(),
            "Cannot open observation parallel run queue file kald####.dao: another KALD run in "
            "this folder is using it.");
  // Closing gives up the hold on the file, so the second register can open it now.
  mine.close(false);
  theirs.open(ifail, register_kind::observations, kalddata.obsregfile);
  EXPECT_EQ(ifail, 0);
}

}  // namespace
}  // namespace kald
