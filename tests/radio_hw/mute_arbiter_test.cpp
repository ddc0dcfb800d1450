// The receive audio mute arbiter against the call processing and trunking
// stand-ins (their records set per case), and the radio event listener list.
#include <string>

#include "core/fault_log.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/network_context.h"
#include "cp/audio/signal_monitor.h"
#include "cp/core/shared_state.h"
#include "radio_hw/event_listeners.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/event_listeners_test_hooks.h"
#include "radio_hw/rx_mute_arbiter_test_hooks.h"
#include "radio_hw/tone_test_test_hooks.h"
#include "radio_hw/tone_test.h"
#include "tests/radio_hw/signalling_fixture.h"

namespace {

// Channel kind, link mode and network type of the shared radio state; on the CP task.
void WriteShared(uint32_t kind, uint32_t link, uint32_t type) {
  cp_SharedStateModify()->ChannelKind = kind;
  cp_SharedStateModify()->LinkMode = link;
  cp_SharedStateModify()->NetworkType = type;
}

std::vector<uint32_t> g_heard;  // listener calls: the path-on value
void Listen(const uint32_t* on) { g_heard.push_back(*on); }

enum : uint8_t { kMsgFlags = 1, kDataCall = 2, kMonitorOn = 4, kToneEnabled = 8, kToneDetected = 16 };

struct Scenario {
  const char* what;
  uint32_t op, a, b, e, signal, monitor_mode;
  uint8_t flags;
  bool trk_unmute = false, force_off = false, link_busy = false, conv = false;
  bool want_open = false;
};

class ArbiterTest : public SignallingTest {
 protected:
  void SetUp() override {
    SignallingTest::SetUp();
    g_heard.clear();
    SetLinkBusy(false);
    cp_SignalMonitorTestReset();
    OnCp([] { path_Init(); });
    static const PathListenerFn fn = Listen;
    path_RegisterOwner(&fn);
    tk::RunFor(1);
    g_heard.clear();
  }
  // The channel link as started, idle (not busy) or between states (busy).
  static void SetLinkBusy(bool busy) {
    SmCellMachine& link = cp_PhysChannel().link;
    link.self = &link;
    link.state = busy ? 1 : 0;
  }
  void Shared(uint32_t kind, uint32_t link, uint32_t type) {
    OnCp([=] { WriteShared(kind, link, type); });
  }
  void Request(uint32_t type) {
    OnCp([type] { path_Request(type); });
  }
};

TEST_F(ArbiterTest, ScenarioTableDecidesThePath) {
  const Scenario cases[] = {
      {"op 0, A 0: only e 3 opens", 0, 0, 0, 3, 0, 0, 0, false, false, false, false, true},
      {"op 0, A 0: e 1 with signal stays muted", 0, 0, 0, 1, 1, 0, 0, false, false, false, false, false},
      {"op 0, A 0: force-off not applied", 0, 0, 0, 3, 0, 0, 0, false, true, false, false, true},
      {"e 3, idle link", 1, 1, 0, 3, 0, 0, 0, false, false, false, false, true},
      {"e 3, busy link", 1, 1, 0, 3, 0, 0, 0, false, false, true, false, false},
      {"e 3, force-off", 1, 1, 0, 3, 0, 0, 0, false, true, false, false, false},
      {"conventional mode word set", 1, 1, 0, 3, 0, 0, 0, false, false, false, true, false},
      {"e 0, no signal", 1, 1, 0, 0, 0, 0, 0, false, false, false, false, false},
      {"e 0, signal, no decoding", 1, 1, 0, 0, 1, 0, 0, false, false, false, false, true},
      {"e 0, signal, monitor mode 3", 1, 1, 0, 0, 1, 3, 0, false, false, false, false, false},
      {"e 0, monitor on beats monitor mode 3", 1, 1, 0, 0, 1, 3, kMonitorOn, false, false, false, false, true},
      {"e 0, tone decoding, no tone", 1, 1, 0, 0, 1, 0, kToneEnabled, false, false, false, false, false},
      {"e 0, tone decoding, tone", 1, 1, 0, 0, 1, 0, kToneEnabled | kToneDetected, false, false, false, false, true},
      {"e 0, A 2 B 2 without signal", 1, 2, 2, 0, 0, 0, 0, true, false, false, false, true},
      {"e 0, rule 2 with A 2 decides muted", 3, 2, 2, 0, 1, 0, kMsgFlags, false, false, false, false, false},
      {"e 0, rule 2 with A 1 opens", 1, 1, 0, 0, 1, 3, kMsgFlags, false, false, false, false, true},
      {"e 0, data call without signal", 1, 2, 2, 0, 0, 0, kDataCall, true, false, false, false, false},
      {"e 1, signal, no decoding", 1, 1, 0, 1, 1, 0, 0, false, false, false, false, true},
      {"e 1, signal, monitor mode 3", 1, 1, 0, 1, 1, 3, 0, false, false, false, false, false},
      {"e 1, signal, A 2 B 0", 1, 2, 0, 1, 1, 0, 0, false, false, false, false, false},
      {"e 2, signal", 1, 1, 0, 2, 1, 0, 0, false, false, false, false, true},
      {"e 2, A 2 B 2", 1, 2, 2, 2, 0, 0, 0, false, false, false, false, true},
      {"e 2, nothing", 1, 1, 0, 2, 0, 0, 0, false, false, false, false, false},
      {"e 4", 1, 1, 0, 4, 1, 0, 0, false, false, false, false, false},
  };
  for (const Scenario& c : cases) {
    OnCp([&] {
      path_ArbiterTestReset();
      sig_ToneTestTestReset();
      WriteShared(c.a, c.b, c.op);
      cp_SquelchOverrideTestSet(c.e);
      cp_SignalMonitorTestSet(c.signal, c.monitor_mode);
      SetLinkBusy(c.link_busy);
      cp_ConvTestSetTransmitting(c.conv);
      // Trunking's receive admission allows the call with the unmute mode 2
      // (every call) while a call is received.
      cp_SharedStateModify()->LinkFlag = c.trk_unmute ? 1 : 0;
      cp_SharedStateModify()->NetWord2 = c.trk_unmute ? 2 : 0;
      const uint8_t tone = (c.flags & kToneEnabled) != 0 ? 1 : 0;
      sig_ToneTestChannelSet(77, &tone);
      if ((c.flags & kToneDetected) != 0) {
        struct {
          TaskMessage head;
          uint8_t detected[4];
        } m{{12, TONE_TEST_MSG_DETECT, 0}, {1, 0, 0, 0}};
        sig_ToneTestOnDetect(&m.head);
      }
      path_SetMessageFlags((c.flags & kMsgFlags) != 0, (c.flags & kMsgFlags) != 0);
      if ((c.flags & kMonitorOn) != 0) path_MonitorOn();
      const uint32_t force = c.force_off ? 1 : 0;
      path_SetForceOff(&force);
      const uint8_t data = (c.flags & kDataCall) != 0 ? 1 : 0;
      path_RequestWithFlag(&data);
      EXPECT_EQ(!path_IsOff(), c.want_open) << c.what;
    });
  }
}

// On a trunked channel (mode A 2, B 2) the test trunking installed in the
// network context decides a received call, not the plain receive admission:
// it hears the scan-selected group the plain admission refuses.
uint8_t g_accept;
uint8_t Accept() { return g_accept; }

TEST_F(ArbiterTest, InstalledReceiveTestDecidesTheTrunkedCall) {
  struct Case {
    const char* what;
    bool installed;
    uint8_t accept;
    bool trk_unmute, want_open;
  };
  const Case cases[] = {
      {"no test: the plain admission refuses", false, 0, false, false},
      {"no test: the plain admission allows", false, 0, true, true},
      {"the installed test accepts what the admission refuses", true, 1, false, true},
      {"the installed test refuses", true, 0, true, false},
  };
  static CpReceiveAcceptFn before;
  OnCp([] { before = cp_ReceiveAcceptTestGet(); });
  for (const Case& c : cases) {
    OnCp([&] {
      path_ArbiterTestReset();
      WriteShared(2, 2, 1);
      cp_SquelchOverrideTestSet(0);
      cp_SignalMonitorTestSet(0, 0);
      cp_SharedStateModify()->LinkFlag = c.trk_unmute ? 1 : 0;
      cp_SharedStateModify()->NetWord2 = c.trk_unmute ? 2 : 0;
      g_accept = c.accept;
      cp_SetReceiveAcceptTest(c.installed ? Accept : nullptr);
      const uint32_t force = 0;
      path_SetForceOff(&force);
      const uint8_t data = 0;
      path_RequestWithFlag(&data);
      EXPECT_EQ(!path_IsOff(), c.want_open) << c.what;
    });
  }
  OnCp([] { cp_SetReceiveAcceptTest(before); });
}

TEST_F(ArbiterTest, UnchangedDecisionSwitchesNothing) {
  Shared(1, 0, 1);
  cp_SquelchOverrideTestSet(3);
  Request(8);
  const uint16_t request = cp_AudioArbiterView().request;
  EXPECT_EQ(request & 1u, 1u) << "the path holds audio user 0";
  Request(8);
  Request(0);
  EXPECT_EQ(g_heard, (std::vector<uint32_t>{1}));
  EXPECT_EQ(cp_AudioArbiterView().request, request);
  EXPECT_FALSE(path_IsOff());
}

TEST_F(ArbiterTest, HoldBlocksUntilReleased) {
  Shared(1, 0, 1);
  Request(17);
  cp_SquelchOverrideTestSet(3);  // would open
  Request(8);
  Request(13);
  EXPECT_TRUE(path_IsOff());
  Request(18);
  EXPECT_FALSE(path_IsOff()) << "release re-evaluates at once";
  EXPECT_EQ(g_heard, (std::vector<uint32_t>{1}));
}

TEST_F(ArbiterTest, ModeOverrideForcesAndResumesAgainstTheOldValue) {
  Shared(1, 0, 1);
  OnCp([] { path_SetMode(2); });
  EXPECT_EQ(g_heard, (std::vector<uint32_t>{1})) << "unmuted with no signal";
  cp_SquelchOverrideTestSet(3);
  Request(8);
  EXPECT_EQ(g_heard.size(), 1u) << "requests ignored under the override";
  cp_SquelchOverrideTestSet(0);
  OnCp([] { path_SetMode(0); });
  EXPECT_EQ(g_heard.size(), 1u) << "decision muted equals the value before the override";
  EXPECT_TRUE(path_IsOff());
}

TEST_F(ArbiterTest, DecoderAndToneReasonsNeedModeA1) {
  Shared(0, 0, 1);
  cp_SquelchOverrideTestSet(3);
  for (uint32_t r = 3; r <= 7; ++r) Request(r);
  EXPECT_TRUE(path_IsOff());
  OnCp([] { path_RequestByMode(9); });  // logged, taken as mode 0 (reason 5)
  EXPECT_EQ(tk::LogCount(PATH_LOG_DECODER_MODE), 1u);
  OnCp([] { cp_SharedStateModify()->ChannelKind = 1; });
  Request(6);
  EXPECT_FALSE(path_IsOff());
}

TEST_F(ArbiterTest, ListenerTwiceIsCalledTwice) {
  static const PathListenerFn fn = Listen;
  path_RegisterOwner(&fn);
  tk::RunFor(1);
  EXPECT_EQ(tk::LogCount(PATH_LOG_LISTENER_TWICE), 1u);
  Shared(1, 0, 1);
  cp_SquelchOverrideTestSet(3);
  Request(8);
  EXPECT_EQ(g_heard, (std::vector<uint32_t>{1, 1}));
  path_UnregisterOwner(&fn);
  tk::RunFor(1);
  cp_SquelchOverrideTestSet(0);
  Request(8);
  EXPECT_EQ(g_heard, (std::vector<uint32_t>{1, 1, 0}));
  board_DspClearLogs();
}

// Pre-empted by a higher audio user, the path lets go of the output 50 ms
// later: only then does the arbiter start the newcomer.
TEST_F(ArbiterTest, SettlePostsTheReleaseAfter50Ms) {
  OnCp([] { cp_HwFlagsRequest(0, 1); });
  tk::RunFor(5);
  ASSERT_EQ(cp_AudioArbiterView().state, uint32_t{CP_ARB_GRANTED});
  OnCp([] { cp_HwFlagsRequest(12, 1); });
  EXPECT_EQ(cp_AudioArbiterView().state, uint32_t{CP_ARB_STOPPING});
  tk::RunFor(40);
  EXPECT_EQ(cp_AudioArbiterView().active, cp_AudioUserRow(0));
  tk::RunFor(30);
  EXPECT_EQ(cp_AudioArbiterView().active, cp_AudioUserRow(12));
}

TEST_F(ArbiterTest, UnknownTypeStops) {
  EXPECT_FATAL(Request(19), 0, 0);
}

TEST_F(ArbiterTest, FullListenerTableStops) {
  static const PathListenerFn fn = Listen;
  for (int i = 0; i < 10; ++i) path_RegisterOwner(&fn);
  tk::RunFor(1);
  path_RegisterOwner(&fn);
  EXPECT_FATAL(tk::RunFor(1), 0, 0);
}

// ---- Radio event listeners -------------------------------------------------------------

std::vector<std::string> g_events;
void A(uint32_t code) { g_events.push_back("A" + std::to_string(code)); }
void B(uint32_t code) { g_events.push_back("B" + std::to_string(code)); }
void C(uint32_t) {}
void D(uint32_t) {}
void E(uint32_t) {}

class EventListenerTest : public DspTest {};

TEST_F(EventListenerTest, GrowsByTwoKeepsOneCopyAndRemoves) {
  EXPECT_EQ(path_EventListenerCapacity(), 2) << "the PERS start has created the list";
  InThread([] {
    path_EventListenersTestReset();
    EXPECT_EQ(path_AddEventListener(A), 0) << "before the start";
    g_events.clear();
    path_NotifyEventListeners(1);
    EXPECT_TRUE(g_events.empty());
    path_EventListenersInit();
    EXPECT_EQ(path_EventListenerCapacity(), 2);
    EXPECT_EQ(path_AddEventListener(A), 1);
    EXPECT_EQ(path_AddEventListener(A), 1);
    EXPECT_EQ(path_EventListenerCount(), 1);
    EXPECT_EQ(path_AddEventListener(B), 1);
    EXPECT_EQ(path_AddEventListener(C), 1);
    EXPECT_EQ(path_EventListenerCapacity(), 4);
    EXPECT_EQ(path_AddEventListener(D), 1);
    EXPECT_EQ(path_AddEventListener(E), 1);
    EXPECT_EQ(path_EventListenerCapacity(), 6);
    path_RemoveEventListener(C);
    path_RemoveEventListener(C);  // unknown now: nothing changes
    path_RemoveEventListener(D);
    path_RemoveEventListener(E);
    EXPECT_EQ(path_EventListenerCount(), 2);
    path_NotifyEventListeners(5);
  });
  EXPECT_EQ(g_events, (std::vector<std::string>{"A5", "B5"}));
}

}  // namespace
