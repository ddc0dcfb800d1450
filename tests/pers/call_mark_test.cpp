// The call mark on a booted radio whose tracked network (network 2) has raw
// subtype 3: the connected step by direction, network and call-report byte;
// the clear and its exclusive-mode request; the hang timer against the
// reset, the hold and a new call; and the reset without a hang time.
#include <gtest/gtest.h>

#include "calls/call_pers_services.h"
#include "cp/core/shared_state.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/radio_state.h"
#include "pers/trunked/call_mark.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/cp/radio_state_tap.h"
#include "tests/doubles/trunking/call_mark_tap.h"
#include "trunking/trk_channel_context.h"

namespace {

class CallMarkTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    Plug({{{0x11527, 2}, 3}});
    Mark(2, 0);
    cp_RadioStateTap(&TapRadioState);
    trk_CallMarkTestTap([](uint8_t on) { L().push_back("mark " + std::to_string(on)); });
    OnPers([] { pers_CallMarkTestReset(); });
    Take();
    Bodies().clear();
  }
  void TearDown() override {
    trk_ChannelContextTestEdit()->callMarkHangMs = 0;
    trk_CallMarkTestTap(nullptr);
    cp_RadioStateTap(nullptr);
    call_NetworkTrackingTestSet(false, 0);
    CallsTest::TearDown();
  }
  // The tracked network (0xFFFF: none) and the call-report byte.
  static void Mark(uint16_t network, uint8_t report) {
    call_NetworkTrackingTestSet(network != 0xFFFF, network);
    OnCp([report] { cp_SharedStateModify()->CallReport = report; });
  }
  // The status events of category 27 heard since the last call: their codes.
  static std::vector<uint32_t> Events() {
    std::vector<uint32_t> out;
    for (const Bytes& b : Sent(0x1C5C))
      if (sys_GetBe32(&b[4]) == CALL_MARK_CATEGORY) out.push_back(sys_GetBe32(&b[8]));
    Bodies().clear();
    return out;
  }
  // The call tone module stopped on the CP task (DSP 132 with 0) and the
  // call mark bytes the CP task kept ("mark 1", as it takes each post) since
  // the last look.
  static void TapRadioState(const char* step) {
    if (std::string(step) == "dsp_Cmd132(0)") L().push_back("call tone stop");
  }
  static Strings MarkCalls() {
    Strings out;
    for (const std::string& s : Take())
      if (s.rfind("mark ", 0) == 0 || s == "call tone stop") out.push_back(s);
    return out;
  }
};

TEST_F(CallMarkTest, ConnectedSetsTheMarkOnlyOutgoingOnATrackedSubtypeThreeNetwork) {
  struct Case {
    const char* name;
    uint16_t network;
    uint8_t report;
    uint32_t outgoing;
    Strings calls;
    std::vector<uint32_t> events;
    uint8_t mark_set;
  };
  const Case cases[] = {
      {"outgoing, report byte", 2, 1, 1, {"mark 1"}, {0}, 1},
      {"outgoing, no report byte", 2, 0, 1, {"mark 1"}, {}, 1},
      {"incoming", 2, 1, 0, {}, {}, 1},
      {"subtype 0", 1, 1, 1, {}, {}, 0},
      {"no tracked network", 0xFFFF, 1, 1, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mark(c.network, c.report);
    OnPers([&c] {
      pers_CallMarkTestReset();
      pers_CallMarkConnected(c.outgoing);
    });
    EXPECT_EQ(MarkCalls(), c.calls);
    EXPECT_EQ(Events(), c.events);
    EXPECT_EQ(pers_CallMarkTestView().mark_set, c.mark_set);
  }
}

// The clear always reports code 1; the exclusive-mode request (the current
// exclusive level, 0) goes to the CP task only with the call-report byte.
TEST_F(CallMarkTest, ClearReportsAlwaysAndAsksExclusiveModeWithTheReportByte) {
  for (uint8_t report : {0, 1}) {
    SCOPED_TRACE(int{report});
    Mark(2, report);
    OnCp([] { cp_SquelchOverrideTestSet(3); });
    OnPers([] { pers_CallMarkClear(); });
    EXPECT_EQ(MarkCalls(), Strings{"mark 0"});
    EXPECT_EQ(Events(), std::vector<uint32_t>{1});
    EXPECT_EQ(cp_SquelchOverrideGet(), report != 0 ? 0u : 3u);
  }
}

TEST_F(CallMarkTest, HangTimer) {
  trk_ChannelContextTestEdit()->callMarkHangMs = 3000;
  // A running hang: the reset waits for the expiry, which clears.
  OnPers([] {
    pers_CallMarkConnected(1);
    pers_CallMarkHangStart();
  });
  EXPECT_EQ(MarkCalls(), (Strings{"mark 1", "call tone stop"}));
  EXPECT_TRUE(pers_CallMarkTestView().timer_running);
  OnPers([] { pers_CallMarkReset(); });
  EXPECT_EQ(MarkCalls(), Strings{});
  tk::RunFor(3000);
  EXPECT_EQ(MarkCalls(), Strings{"mark 0"});
  EXPECT_EQ(Events(), std::vector<uint32_t>{1});

  // The timer ran out while the mark was still set: the reset clears at once.
  OnPers([] {
    pers_CallMarkConnected(1);
    pers_CallMarkHangStart();
  });
  tk::RunFor(3100);
  EXPECT_EQ(MarkCalls(), (Strings{"mark 1", "call tone stop"})) << "the expiry with markSet";
  OnPers([] { pers_CallMarkReset(); });
  EXPECT_EQ(MarkCalls(), Strings{"mark 0"});

  // The hold stops the hang: no expiry, the mark set again.
  OnPers([] {
    pers_CallMarkHangStart();
    pers_CallMarkHold(1);
  });
  EXPECT_FALSE(pers_CallMarkTestView().timer_running);
  tk::RunFor(3100);
  EXPECT_EQ(MarkCalls(), (Strings{"call tone stop", "mark 1"}));

  // The detach deletes the timer and forgets the call.
  OnPers([] {
    pers_CallMarkHangStart();
    pers_CallMarkDetach();
  });
  EXPECT_FALSE(pers_CallMarkTestView().timer_exists);
  EXPECT_EQ(pers_CallMarkTestView().mark_set, 0);
}

// Regression: with no hang time nothing cleared the mark a connected call
// had set; the reset now clears it (once).
TEST_F(CallMarkTest, ResetWithoutHangTimeClearsAMarkThatWasSet) {
  OnPers([] {
    pers_CallMarkConnected(1);
    pers_CallMarkHangStart();
    pers_CallMarkReset();
    pers_CallMarkReset();
  });
  EXPECT_EQ(MarkCalls(), (Strings{"mark 1", "call tone stop", "mark 0"}));
  uint8_t mark = 1;
  OnCp([&mark] { mark = cp_SharedStateGet()->CallMark; });
  EXPECT_EQ(mark, 0) << "the mark the CP task keeps";
  EXPECT_FALSE(pers_CallMarkTestView().timer_exists);
}

}  // namespace
