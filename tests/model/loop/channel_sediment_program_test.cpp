// Sediment through the channel of the eroding valley (fixture S): the outlet sediment graph
// carries wash load once runoff begins, never a negative value, and does not depend on the
// thread count.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "program_folder_test.h"
#include "program_runner.h"
#include "sediment_valley.h"
#include "valley_project.h"

namespace {

class ChannelSedimentProgramTest : public program_folder_test {
 protected:
  void SetUp() override {
    sediment_valley::write_inputs(dir_);
    write("valley.prj", valley_project::kProject + sediment_valley::kCards);
  }
  std::string graph_on(const std::string& threads) {
    const program_runner::program_result r =
        run_in_folder(VESKA_BIN, "valley.prj", "OMP_NUM_THREADS=" + threads);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return read("sed.out");
  }
};

TEST_F(ChannelSedimentProgramTest, WashLoadReachesTheOutletAndTheGraphIsThreadInvariant) {
  const std::string one = graph_on("1");
  std::istringstream lines(one);
  std::string line;
  int count = 0;
  bool wash = false;
  while (std::getline(lines, line)) {
    ++count;
    std::istringstream values(line);
    double minutes = 0.0;
    values >> minutes;
    double v = 0.0;
    for (int column = 1; values >> v; ++column) {
      EXPECT_GE(v, 0.0) << line;
      if (column == 1 && v > 0.0) wash = true;
    }
  }
  EXPECT_EQ(count, 121);
  EXPECT_TRUE(wash) << one;
  EXPECT_EQ(graph_on("4"), one);
}

}  // namespace
