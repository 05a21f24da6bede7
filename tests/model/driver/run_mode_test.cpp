#include "run_mode.h"

#include <gtest/gtest.h>
#include <omp.h>

namespace {

TEST(RunModeObject, IsOneProcessOfOnePartitionWithTheStartThreadCount) {
  EXPECT_EQ(mpidata.GetMyId(), 0);
  EXPECT_EQ(mpidata.GetMyPartitionRank(), 0);
  EXPECT_EQ(mpidata.GetMyPartition(), 0);
  EXPECT_EQ(mpidata.GetNPartitions(), 1);
  EXPECT_EQ(mpidata.GetNPes(), omp_get_max_threads());
  EXPECT_GE(mpidata.GetNPes(), 1);
}

TEST(RunModeObject, SetupPartitionsMakesOnePartitionWhateverItIsGiven) {
  for (const int64_t threads : {1, 2, 64}) {
    EXPECT_EQ(mpidata.SetupPartitions(threads), 1);
    EXPECT_EQ(mpidata.GetNPartitions(), 1);
    EXPECT_EQ(mpidata.GetMyPartition(), 0);
  }
}

}  // namespace
