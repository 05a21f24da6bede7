/*
 * Checks which node choose_node gives the next run and how long hold_back_node keeps a failing
 * node out, using plain tables without a master or connections. The tables are global, so nodes()
 * rebuilds them and TearDown clears them. choose_node also writes to them, filling in estimated
 * durations and releasing nodes, so a later call in the same test builds on the earlier one.
 */
#include "run_scheduler.h"

#include <gtest/gtest.h>

#include <vector>

#include "run_manager_state.h"

namespace kald {
namespace {

// Node tables set by hand: every node registered and idle, no run completed yet.
class NodeChoiceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    qorpriv = QorPriv{};
    qorrun_data = QorRunData{};
    qorkald = QorKaldState{};
  }
  static void nodes(int n) {
    qorpriv = QorPriv{};
    qorrun_data = QorRunData{};
    qorpriv.wall.allocate(1, n, 0.0);
    // A duration of 0 in wall means that none is known yet. In stat, 0 is idle, the positive
    // values used here are busy and -1 is lost.
    qorpriv.slave_speed.allocate(1, n, 1.0f);
    qorpriv.suspect.allocate(1, n, 0);
    qorpriv.slave_retired.allocate(1, n, 0);
    qorrun_data.stat.allocate(1, n, 0);
  }
  static void speeds(std::vector<float> s) {
    for (std::size_t i = 0; i < s.size(); ++i) qorpriv.slave_speed(static_cast<int>(i) + 1) = s[i];
  }
};

TEST_F(NodeChoiceTest, BeforeAnyResultTheFastestSpeedTestGoesFirst) {
  nodes(2);
  speeds({2.0f, 1.0f});
  EXPECT_EQ(choose_node(2), 2);
  qorrun_data.stat(2) = 1;
  EXPECT_EQ(choose_node(2), 1);
  // Equal speeds: the lower node number.
  nodes(3);
  speeds({2.0f, 1.5f, 1.5f});
  EXPECT_EQ(choose_node(3), 2);
}

TEST_F(NodeChoiceTest, SpeedGivesAnEstimateOnceANodeHasADuration) {
  nodes(3);
  speeds({1.0f, 1.0f, 0.5f});
  qorrun_data.stat(1) = 4;  // busy
  qorpriv.wall(1) = 0.0;
  qorpriv.wall(2) = 3.0;
  // The sign only marks the figure as used; its size, 1.0, still serves as the reference for the
  // other nodes.
  qorpriv.slave_speed(2) = -1.0f;  // used for its own duration already
  EXPECT_EQ(choose_node(3), 3);
  // 3.0 * 0.5 / 1.0 = 1.5. Node 1 gets an estimate as well, although it is busy.
  EXPECT_DOUBLE_EQ(qorpriv.wall(3), 1.5);
  EXPECT_DOUBLE_EQ(qorpriv.wall(1), 3.0);
  EXPECT_LT(qorpriv.slave_speed(3), 0.0f);
  // Equal durations: the higher node number.
  qorrun_data.stat(3) = 5;
  // Nodes 1 and 2 now both stand at 3.0.
  qorrun_data.stat(1) = 0;
  EXPECT_EQ(choose_node(3), 2);
}

TEST_F(NodeChoiceTest, SpeedTestsOfNoTimeStillDispatch) {
  nodes(3);
  speeds({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(choose_node(3), 1);
  // Node 1 is suspect and node 2 is held back, which leaves node 3.
  qorpriv.suspect(1) = 1;
  qorpriv.slave_retired(2) = 9;
  EXPECT_EQ(choose_node(3), 3);
}

TEST_F(NodeChoiceTest, ReferenceNodeOfSpeedZeroLendsItsDuration) {
  nodes(2);
  speeds({0.0f, 1.0f});
  qorpriv.wall(1) = 2.0;
  qorrun_data.stat(1) = 3;
  // A ratio to a speed of 0 cannot be formed, so node 2 takes over the 2.0 unchanged.
  EXPECT_EQ(choose_node(2), 2);
  EXPECT_DOUBLE_EQ(qorpriv.wall(2), 2.0);
}

TEST_F(NodeChoiceTest, HeldBackNodeIsReleasedWhenNoOtherNodeRemains) {
  nodes(2);
  qorpriv.slave_retired(1) = 7;
  qorrun_data.stat(2) = -1;  // lost
  EXPECT_EQ(choose_node(2), 1);
  EXPECT_EQ(qorpriv.slave_retired(1), 0);
  // While another node works the held-back node waits.
  qorpriv.slave_retired(1) = 7;
  qorrun_data.stat(2) = 4;
  EXPECT_EQ(choose_node(2), 0);
  EXPECT_EQ(qorpriv.slave_retired(1), 7);
}

TEST_F(NodeChoiceTest, FailingNodeIsHeldBackByTheNumberOfLiveNodes) {
  const struct {
    int live;
    int held;
  } cases[] = {{12, 5}, {13, 6}, {20, 9}, {2, 5}, {1, 0}};
  for (const auto& c : cases) {
    nodes(c.live);
    qorkald.qor_run_start_count = 40;
    hold_back_node(1, c.live);
    // The table holds the start count at which the node may return, not a distance: with 12 nodes
    // it is 40 + 5 = 45.
    EXPECT_EQ(qorpriv.slave_retired(1), c.held == 0 ? 0 : 40 + c.held) << c.live;
  }
}

}  // namespace
}  // namespace kald
