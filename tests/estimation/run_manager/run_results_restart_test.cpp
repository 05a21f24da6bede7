/*
 * Feeds hand-built restart files to run_results_restart_step and checks what it restores, what it
 * leaves to be run again and how it rewrites the file. The fixture opens an observations register
 * in a scratch folder. step() starts a batch with no run made, after which the tests look at the
 * completion modes, the register and the bytes on disk. The step leaves its unit open, so a test
 * closes the unit before it reads a rewritten file back or replaces it.
 */
#include "run_results_restart.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "estimation_fixture.h"
#include "kalddata.h"
#include "run_register.h"
#include "unit_table.h"

namespace kald {
namespace {

using testing::read_file;
using testing::WorkingFolderTest;

constexpr int restart_unit = 96;
// PrfBytes::pair writes a fixed vector record of 16 bytes, which is two doubles, so it has to
// change together with this count.
constexpr int restart_nobs = 2;
const std::string prf = "case.prf";

// Bytes of the restart file built by hand: int32 records and pairs of (run, two values).
class PrfBytes {
 public:
  PrfBytes& header(std::int32_t iteration) { return int_record(iteration); }
  // A pair takes 36 bytes: 12 for the run number's record, then 4 + 16 + 4 for the vector and its
  // markers.
  PrfBytes& pair(std::int32_t run, double a, double b) {
    int_record(run);
    marker(16);
    raw(&a, 8);
    raw(&b, 8);
    return marker(16);
  }
  // The byte count stands before and after the value, so a record cut off by a stopped program can
  // be told from a whole one.
  PrfBytes& int_record(std::int32_t v) {
    marker(4);
    raw(&v, 4);
    return marker(4);
  }
  PrfBytes& marker(std::int32_t n) { return raw(&n, 4); }
  PrfBytes& raw(const void* p, std::size_t n) {
    bytes_.append(static_cast<const char*>(p), n);
    return *this;
  }
  const std::string& str() const { return bytes_; }
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // step opens the file.
  void write(const std::string& name) const { std::ofstream(name, std::ios::binary) << bytes_; }

 private:
  std::string bytes_;
};

class RunResultsRestartTest : public WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    int ifail = 0;
    obs_register_.open(ifail, register_kind::observations, kalddata.obsregfile);
    ASSERT_EQ(ifail, 0);
    obs_work_.allocate(1, restart_nobs);
  }
  void TearDown() override {
    // Tests that closed the unit themselves close it a second time here.
    kald_units().close(restart_unit);
    obs_register_.close(true);
    WorkingFolderTest::TearDown();
  }

  // The restart step for a fresh batch of `nrun` runs (every one unstarted).
  int step(int restart_mode, int iteration, int nrun) {
    // A test may call this twice, so the modes go back to -1 and nothing restored by the first
    // call is left over.
    mode_.deallocate();
    mode_.allocate(1, nrun, -1);
    ncomplete_ = 0;
    // Starts at -1, so a result of 0 shows that the step set it.
    int ifail = -1;
    run_results_restart_step(ifail, restart_mode, restart_unit, iteration, prf, obs_work_, nrun, restart_nobs,
                             nrefwait_, mode_, ncomplete_, obs_register_);
    restart_mode_ = restart_mode;
    return ifail;
  }
  std::vector<double> stored(int run) {
    KaldArray<double> v;
    v.allocate(1, restart_nobs);
    int ifail = 0;
    retrieve_parallel_register_(ifail, restart_nobs, obs_register_, run, v, kalddata.obsregfile);
    // EXPECT is needed because the ASSERT macros work only in functions that return void.
    EXPECT_EQ(ifail, 0);
    return {v(1), v(2)};
  }
  void store(int run, double a, double b) {
    KaldArray<double> v;
    v.allocate(1, restart_nobs);
    v(1) = a;
    v(2) = b;
    int ifail = 0;
    store_parallel_register_(ifail, restart_nobs, obs_register_, run, v, kalddata.obsregfile);
    ASSERT_EQ(ifail, 0);
  }

  run_register obs_register_;
  KaldArray<double> obs_work_;
  // Indexed by run from 1: -1 means still to be made, 0 means restored.
  KaldArray<std::int32_t> mode_;
  int ncomplete_ = 0;
  int nrefwait_ = 0;
  int restart_mode_ = 0;
};

TEST_F(RunResultsRestartTest, WriteModeStartsTheFileWithTheIterationAndAppendsPairs) {
  ASSERT_EQ(step(1, 3, 2), 0);
  EXPECT_EQ(restart_mode_, 1);
  EXPECT_EQ(read_file(prf), PrfBytes().header(3).str());

  KaldArray<double> obs;
  obs.allocate(1, restart_nobs);
  obs(1) = 1.25;
  obs(2) = -7.5;
  // The file grows from the 12-byte header to 48 bytes.
  ASSERT_EQ(append_run_result(restart_unit, 2, obs, restart_nobs), 0);
  // Flushed: readable while the unit stays open.
  EXPECT_EQ(read_file(prf), PrfBytes().header(3).pair(2, 1.25, -7.5).str());
  // The explicit length keeps the zero bytes; without it the string would end after the first
  // byte. The literal also fixes the byte order, which PrfBytes, using the host's own, cannot
  // check.
  const std::string expected_start("\x04\0\0\0\x03\0\0\0\x04\0\0\0", 12);
  EXPECT_EQ(read_file(prf).substr(0, 12), expected_start);
}

TEST_F(RunResultsRestartTest, RestoresCompletePairsLaterVectorWinsCutOffRunIsMadeAgain) {
  const PrfBytes file =
      PrfBytes().header(3).pair(1, 1.0, 2.0).pair(2, 3.0, 4.0).pair(2, 5.0, 6.0).int_record(3);
  std::string bytes = file.str();
  // Run 3's vector record stops after its first value.
  const double first = 9.0;
  // The opening marker promises 16 bytes, but only 8 follow and there is no closing marker.
  const std::int32_t sixteen = 16;
  bytes.append(reinterpret_cast<const char*>(&sixteen), 4);
  bytes.append(reinterpret_cast<const char*>(&first), 8);
  std::ofstream(prf, std::ios::binary) << bytes;

  ASSERT_EQ(step(2, 3, 4), 0);
  // Runs are counted, not pairs: three whole pairs for runs 1, 2 and 2 give 2.
  EXPECT_EQ(ncomplete_, 2);
  EXPECT_EQ(mode_(1), 0);
  EXPECT_EQ(mode_(2), 0);
  EXPECT_EQ(mode_(3), -1);
  EXPECT_EQ(mode_(4), -1);
  EXPECT_EQ(stored(1), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(stored(2), (std::vector<double>{5.0, 6.0}));
  kald_units().close(restart_unit);
  // The rewritten file has one pair for each restored run; the older vector of run 2 and the
  // cut-off tail of run 3 are gone.
  EXPECT_EQ(read_file(prf), PrfBytes().header(3).pair(1, 1.0, 2.0).pair(2, 5.0, 6.0).str());
}

TEST_F(RunResultsRestartTest, AnotherIterationsFileIsDiscarded) {
  // The pair itself is valid; only the iteration, 2 against 3, rules it out.
  PrfBytes().header(2).pair(1, 1.0, 2.0).write(prf);
  ASSERT_EQ(step(2, 3, 2), 0);
  EXPECT_EQ(ncomplete_, 0);
  EXPECT_EQ(mode_(1), -1);
  kald_units().close(restart_unit);
  EXPECT_EQ(read_file(prf), PrfBytes().header(3).str());
}

TEST_F(RunResultsRestartTest, MissingFileOrHeaderOnlyRestoresNothing) {
  ASSERT_EQ(step(2, 1, 2), 0);
  EXPECT_EQ(ncomplete_, 0);
  EXPECT_EQ(restart_mode_, 2);
  kald_units().close(restart_unit);
  // This call finds the header-only file that the first one left behind.
  ASSERT_EQ(step(2, 1, 2), 0);
  EXPECT_EQ(ncomplete_, 0);
  kald_units().close(restart_unit);
  EXPECT_EQ(read_file(prf), PrfBytes().header(1).str());
}

TEST_F(RunResultsRestartTest, RunNumberOutsideTheBatchEndsTheUsableFile) {
  // Run 9 does not exist in a batch of 3. Reading stops there, so run 2 stays unmade although its
  // pair is whole.
  PrfBytes().header(3).pair(1, 1.0, 2.0).pair(9, 3.0, 4.0).pair(2, 5.0, 6.0).write(prf);
  ASSERT_EQ(step(2, 3, 3), 0);
  EXPECT_EQ(ncomplete_, 1);
  EXPECT_EQ(mode_(1), 0);
  EXPECT_EQ(mode_(2), -1);
  // Written under another name because the step still has the first file open. Run 0 is out of
  // range too, as runs count from 1.
  PrfBytes().header(3).pair(0, 1.0, 2.0).write(prf + ".x");
  kald_units().close(restart_unit);
  std::filesystem::rename(prf + ".x", prf);
  ASSERT_EQ(step(2, 3, 3), 0);
  EXPECT_EQ(ncomplete_, 0);
}

TEST_F(RunResultsRestartTest, RunsHoldingFailureValuesAreMadeAgain) {
  // Run 1 failed and its retry had not come back when the run stopped; run 3 failed and its
  // retry did come back; run 4 failed as the last pair read.
  PrfBytes()
      .header(3)
      .pair(1, -1.01e300, 2.0)
      .pair(3, 7.0, -1.1e300)
      .pair(2, 5.0, 6.0)
      .pair(3, 7.0, 8.0)
      .pair(4, 5.0, -1.01e300)
      .write(prf);
  // A failure value in either position spoils a vector. The last vector read decides: run 3 is
  // restored from its retry, while runs 1 and 4 end on a failure.
  ASSERT_EQ(step(2, 3, 4), 0);
  EXPECT_EQ(mode_(1), -1);
  EXPECT_EQ(mode_(2), 0);
  EXPECT_EQ(mode_(3), 0);
  EXPECT_EQ(mode_(4), -1);
  EXPECT_EQ(ncomplete_, 2);
  EXPECT_EQ(stored(3), (std::vector<double>{7.0, 8.0}));
  kald_units().close(restart_unit);
  EXPECT_EQ(read_file(prf), PrfBytes().header(3).pair(2, 5.0, 6.0).pair(3, 7.0, 8.0).str());
}

TEST_F(RunResultsRestartTest, EveryRunRestoredCompletesTheBatchAndSkipsTheReferencePause) {
  PrfBytes().header(5).pair(1, 1.0, 1.5).pair(2, 2.0, 2.5).pair(3, 3.0, 3.5).write(prf);
  // Three reference runs would be waited for; as all of them are restored, the step must clear the
  // count.
  nrefwait_ = 3;
  ASSERT_EQ(step(2, 5, 3), 0);
  EXPECT_EQ(ncomplete_, 3);
  EXPECT_EQ(nrefwait_, 0);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(mode_(r), 0) << r;
  EXPECT_EQ(stored(3), (std::vector<double>{3.0, 3.5}));
}

TEST_F(RunResultsRestartTest, FileThatCannotBeWrittenSwitchesTheRestartOff) {
  std::filesystem::create_directory("blocked");
  // The folder "sub" does not exist, so the file cannot be created. This is no error for the
  // batch: ifail is 0 and only the restart mode drops to 0.
  const std::string name = "blocked/sub/case.prf";
  int restart_mode = 1;
  mode_.allocate(1, 2, -1);
  int ifail = -1;
  run_results_restart_step(ifail, restart_mode, restart_unit, 1, name, obs_work_, 2, restart_nobs, nrefwait_, mode_,
                           ncomplete_, obs_register_);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(restart_mode, 0);
}

}  // namespace
}  // namespace kald
