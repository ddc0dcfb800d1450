// The physical channel with fake channel modes (tests/cp/channel_fixture.h),
// running for a conventional owner that the P25 test channel owner takes over.
#pragma once

#include "cp/channel/phys_channel.h"
#include "tests/cp/channel_fixture.h"

class TestOwnerChannelTest : public ChannelTest {
 protected:
  // The channel running for owner A with a conventional record.
  void Running() {
    Start();
    chan::g_owner[0].record = chan::Record(0, 150'000'000);
    ASSERT_EQ(Register(0, &chan::Owner<0>::kOps), 0u);
    Answer(chan::g_rf.size() - 1);
    Complete(0, CP_MODE_SELECTED);
    ASSERT_TRUE(cp_IsChannelLinkRunning());
  }
  // A kind-2 owner takes over the running channel (mode 0 released and
  // selected again, the same RF class: no RF request); the fake modes report
  // at once.
  void HandOver() {
    Complete(0, CP_MODE_RELEASED);
    Complete(0, CP_MODE_SELECTED);
    tk::RunFor(20);
  }
};
