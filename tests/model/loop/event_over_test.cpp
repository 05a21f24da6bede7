// The eroded channel cross sections at an event's end, on two hand-filled links of 6 nodes: a
// rectangular erodible trapezoid (2 m wide, 1 m of water) and an erodible breakpoint link.

#include "event_cycle_fixture.h"
#include "link_type.h"
#include "xsec_update.h"

namespace {

class EventOverTest : public EventCycleTest {
 protected:
  static constexpr long kLinkCount = 2;
  xsec_update_state sections_;

  void SetUp() override {
    EventCycleTest::SetUp();
    main_var_struct& s = *s_;
    s.chan_explicit = 1;
    s.links = kLinkCount;
    s.maxnodes = kNodes;
    for (long** list : {&s.nx, &s.nx1, &s.ltype, &s.ldex, &s.bplink}) {
      l_alloc(list, kLinkCount, "link");
    }
    for (double** list : {&s.chan_dx, &s.strick}) d_alloc(list, kLinkCount, "link");
    for (double*** table :
         {&s.qp, &s.yp, &s.bel, &s.area, &s.conv, &s.dconv, &s.topw, &s.chan_node_depth, &s.bottom,
          &s.sslope, &s.sslope2, &s.bankfull_dep, &s.new_bel, &s.max_eros}) {
      d2_alloc(kNodes, kLinkCount, table, "node");
    }
    d2_alloc(1, kNodes, &s.max_yp, "max_yp");
    d2_alloc(1, kNodes, &s.ch_sand_vol0, "ch_sand_vol0");
    d3_alloc(kNodes, kLinkCount, 1, &s.ch_sand_vol, "ch_sand_vol");
    l2_alloc(kNodes, kLinkCount, &s.table_num, "table_num");
    s.ltype[1] = kLinkTrapezoid | kLinkErodible;
    s.ltype[2] = kLinkBreakpoint | kLinkErodible;
    s.bplink[2] = 1;
    for (long link = 1; link <= kLinkCount; ++link) {
      s.nx[link] = s.nx1[link] = kNodes;
      s.ldex[link] = link;
      s.chan_dx[link] = 10.0;
      s.strick[link] = 25.0;
      for (long node = 1; node <= kNodes; ++node) {
        s.bel[node][link] = s.new_bel[node][link] = 10.0;
        s.yp[node][link] = 11.0;
        s.chan_node_depth[node][link] = 1.0;
        s.bottom[node][link] = 2.0;
        s.bankfull_dep[node][link] = 5.0;
      }
    }
    for (long node = 1; node <= kNodes; ++node) {
      s.area[node][1] = 2.0;
      s.new_bel[node][1] = 9.5;  // the event scoured half a metre off the trapezoid
    }
    s.channel_sediment = 1;
  }
  void event_over() {
    s_->event_over = 1;
    mainloop_event_over(*s_, err_, sections_);
    EXPECT_EQ(s_->event_over, 0);
  }
  bool trapezoid_bed_is(double bel) const {
    for (long node = 1; node <= kNodes; ++node) {
      if (s_->bel[node][1] != bel) return false;
    }
    return true;
  }
};

TEST_F(EventOverTest, ScouredTrapezoidKeepsItsWaterUnderTheLowerBed) {
  main_var_struct& s = *s_;
  s.adjust_channel_bed = 1;
  // A fixed trapezoid beside it keeps its bed whatever the sediment step computed.
  s.ltype[2] = kLinkTrapezoid;
  for (long node = 1; node <= kNodes; ++node) {
    s.area[node][2] = 2.0;
    s.new_bel[node][2] = 9.0;
  }
  event_over();
  ASSERT_EQ(err_.stop, 0);
  EXPECT_DOUBLE_EQ(s.bel[3][2], 10.0);
  EXPECT_DOUBLE_EQ(s.yp[3][2], 11.0);
  EXPECT_TRUE(trapezoid_bed_is(9.5));
  for (long node = 1; node <= kNodes; ++node) {
    EXPECT_DOUBLE_EQ(s.yp[node][1], 10.5) << node;
    EXPECT_DOUBLE_EQ(s.area[node][1], 2.0) << "the water volume stays";
    EXPECT_DOUBLE_EQ(s.topw[node][1], 2.0);
  }
  EXPECT_FALSE(sections_.started) << "no erodible breakpoint sections";
}

TEST_F(EventOverTest, BreakpointUpdateRunsOncePerEventAndAloneWithoutBedAdjustment) {
  main_var_struct& s = *s_;
  s.erodible_bp_links = 1;
  event_over();
  EXPECT_TRUE(sections_.started);
  EXPECT_TRUE(trapezoid_bed_is(10.0));
  EXPECT_DOUBLE_EQ(s.yp[1][1], 11.0);
  // Without channel sediment nothing of the update happens.
  s.channel_sediment = 0;
  sections_ = xsec_update_state{};
  s.adjust_channel_bed = 1;
  event_over();
  EXPECT_FALSE(sections_.started);
  EXPECT_TRUE(trapezoid_bed_is(10.0));
}

TEST_F(EventOverTest, BreakpointNodeAboveItsEventMaximumTakesItsSandAsTheNewReference) {
  main_var_struct& s = *s_;
  s.adjust_channel_bed = 1;
  s.erodible_bp_links = 1;
  // The breakpoint link is dry and has a table, so its section needs no table values.
  s.ntables = 1;
  d_alloc(&s.ht_spc, 1, "ht_spc");
  l_alloc(&s.numhts, 1, "numhts");
  for (long node = 1; node <= kNodes; ++node) {
    s.table_num[node][2] = 1;
    s.max_yp[1][node] = node == 3 ? 9.0 : 12.0;
    // Scour below the allowed bed is refused, so the section update leaves these nodes alone.
    s.ch_sand_vol0[1][node] = 6.0;
    s.ch_sand_vol[node][2][0] = 5.0;
  }
  event_over();
  ASSERT_EQ(err_.stop, 0);
  EXPECT_TRUE(sections_.started);
  for (long node = 1; node <= kNodes; ++node) {
    EXPECT_DOUBLE_EQ(s.yp[node][2], 10.0) << "a dry node lies at its bed";
    EXPECT_DOUBLE_EQ(s.ch_sand_vol0[1][node], node == 3 ? 5.0 : 6.0) << node;
  }
  EXPECT_TRUE(trapezoid_bed_is(9.5));
}

}  // namespace
