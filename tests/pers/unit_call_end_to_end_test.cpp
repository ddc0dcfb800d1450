// The trunked unit-to-unit call in a whole radio registered on the site
// model: the site's answer request reaches the unit call through the
// receive path, the decoders and the event bus; the radio's answers go out
// over the air to the site model; the site's grant tunes the RF FPGA model
// to the traffic channel; the messages the call sends reach the PERS task;
// at the channel's release the call ends and the network scan (the group
// call's activity row, kind 0) gets the radio back. The call target follows
// the call: the caller while it is answered, the selected group after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/indications.h"
#include "core/bitfield.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_post.h"
#include "pers/trunked/activity_rows.h"
#include "pers/trunked/unit_call.h"
#include "radio_hw/upcalls.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/trunking/activity_links_tap.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/activity_links.h"
#include "trunking/selected_group.h"
#include "trunking/trk_channel_context.h"
#include "tests/doubles/calls/session_recorder.h"

namespace {

namespace pm = p25model;

// What reached the PERS task, as short texts: "ind <kind> <code> <value>",
// "1C20", "1C21", and for 0x2C49 the simulator's line "kr5100: call party
// <unit as six hex digits> emergency <0|1>".
std::vector<std::string> g_pers_seen;
// The call services' call reports (0x1C80 to node 4, port 2) as
// "call report <kind> <code>".
std::vector<std::string> g_call_reports;

void TapPers(uint16_t id, const uint8_t* body, uint32_t size) {
  char text[64];
  if (id == PERS_MSG_CALL_RESULT && size >= 20 && body[0] == 4 && body[1] == 2) {
    g_call_reports.push_back("call report " + std::to_string(sys_GetBe32(body + 12)) + " " +
                             std::to_string(sys_GetBe32(body + 4)));
    return;
  }
  if (id == CALL_MSG_INDICATION) {
    std::snprintf(text, sizeof text, "ind %u %u %u", sys_GetBe32(body + 4), sys_GetBe32(body + 8),
                  sys_GetBe32(body + 12));
  } else if (id == PERS_MSG_CALL_PARTY) {
    // The simulator's line for it (the body follows the 8-byte head: the
    // emergency word at 8, the six hex digits at 24).
    std::snprintf(text, sizeof text, "kr5100: call party %.6s emergency %u", reinterpret_cast<const char*>(body + 24),
                  sys_GetBe32(body + 8) != 0 ? 1u : 0u);
  } else if (id == 0x1C20 || id == 0x1C21) {
    std::snprintf(text, sizeof text, "%X", id);
  } else {
    return;
  }
  g_pers_seen.push_back(text);
}

// The network scan's side of its activity row, played by the test as it
// plays the hunt (the booted radio starts no scan, and the scan's steps for
// trunked calls are placeholders): it runs as soon as it is granted and
// gives the radio up at once when stopped.
ActivityCallbackFn g_scan_ended;
ActivityCallbackFn g_scan_connected;
std::vector<std::string> g_scan_seen;

uint32_t ScanInit(ActivityCallbackFn ended, ActivityCallbackFn connected, ActivityCallbackFn, uint32_t kind) {
  g_scan_ended = ended;
  g_scan_connected = connected;
  return kind;
}
uint32_t ScanStart(const ActivityRequest* request) {
  g_scan_seen.push_back("start");
  g_scan_connected(ACTIVITY_KIND_SCAN, request);
  return 1;
}
void ScanStop(uint32_t abort) {
  g_scan_seen.push_back("stop " + std::to_string(abort));
  g_scan_ended(ACTIVITY_KIND_SCAN, nullptr);
}
void ScanSlot(const ServiceSlot*, uint32_t) {}
constexpr ActivityOps kScan = {ScanInit, ScanStart, ScanStop, nullptr, ScanSlot, nullptr};

// The pending modes the activity rows report to trunking, in order.
std::vector<std::string> g_pending_modes;
void TapLinks(const char* call) {
  if (std::strncmp(call, "trk_PendingMode", 15) == 0) g_pending_modes.emplace_back(call);
}

class UnitCallEndToEnd : public RegisteredRadioTest {
 protected:
  static constexpr uint32_t kParty = 0x000777;
  static constexpr pm::Channel kTraffic = {1, 240};
  static constexpr uint16_t kHangMs = 2'000;

  void SetUp() override {
    RegisteredRadioTest::SetUp();
    g_pers_seen.clear();
    g_call_reports.clear();
    g_scan_seen.clear();
    g_pending_modes.clear();
    RunOnTask(TASK_PERS, [] {
      pers_MessageTap(TapPers);
      call_NetScanStandinsTestReset();
    });
  }
  void TearDown() override {
    trk_ActivityLinksTestTap(nullptr);
    if (tk::LastFatal() == nullptr) {
      RunOnTask(TASK_PERS, [] {
        pers_MessageTap(nullptr);
        pers_ActivityRowsTestOps(ACTIVITY_KIND_SCAN, nullptr);
      });
    }
    RegisteredRadioTest::TearDown();
  }
  static std::vector<P25SiteInbound> Inbound(uint8_t opcode) {
    std::vector<P25SiteInbound> out;
    for (const P25SiteInbound& i : board_P25SiteInbound())
      if (i.opcode == opcode) out.push_back(i);
    return out;
  }
  static UnitCallView View() {
    static UnitCallView v;
    RunOnTask(TASK_PERS, [] { v = pers_UnitCallTestView(); });
    return v;
  }
  static uint32_t RowState(uint32_t kind) {
    static uint32_t state;
    RunOnTask(TASK_PERS, [kind] { state = pers_ActivityRowState(kind); });
    return state;
  }
  static void StartScan() {
    RunOnTask(TASK_PERS, [] {
      static const ActivityRequest none = {};
      pers_ActivityStartOutgoing(ACTIVITY_KIND_SCAN, &none, 0);
    });
    tk::RunFor(20);
  }
  // The call target: "<mode> <kind> <unit> <target unit> <talkgroup>" (the
  // mode and the shared state's talkgroup fields).
  static std::string Target() {
    static std::string text;
    RunOnTask(TASK_CP, [] {
      const RadioSharedState& s = *cp_SharedStateGet();
      text = std::to_string(trk_GetCallTargetMode()) + " " + std::to_string(s.TxCallType) + " " +
             std::to_string(s.SuidUnit) + " " + std::to_string(s.TxTargetUnit) + " " + std::to_string(s.TxTalkgroup);
    });
    return text;
  }
  static bool Seen(const std::string& what) {
    return std::find(g_pers_seen.begin(), g_pers_seen.end(), what) != g_pers_seen.end();
  }
};

// One boot: registered on the site, the trunking side's start of the
// activity rows played by the test (as it plays the hunt), the network scan
// holding the radio. The site's answer request to the radio's unit takes
// the radio from the scan and rings the unit call, which answers "wait"
// over the air; the user's answer (the row's aux) sends "proceed" at once
// and the wait answer is not repeated; the site's grant, a fraction of a
// second after the proceed answer, tunes the radio to the traffic channel;
// the call's end on the channel releases it, the call ends through its hang
// and the scan gets the radio back.
TEST_F(UnitCallEndToEnd, AnswerRequestRingsAndTheCallRunsOnTheTrafficChannelToItsEnd) {
  Registered();
  RunOnTask(TASK_PERS, [] {
    // The selected talkgroup (the kit's selection loads no channel group).
    trk_SelectedGroupTestSetSgid({kRegGroup, kRegSystem, kRegWacn});
    pers_ActivityRowsTestOps(ACTIVITY_KIND_SCAN, &kScan);
    // Opened again after a reset, the links make the rows anew (the scan's
    // with the test's operations); the pending modes they report are kept.
    trk_ResetActivityLinks();
    trk_ActivityLinksTestTap(TapLinks);
    trk_OpenActivityLinks();
  });
  // The network's unit call hang: handling on, 2 s (the factory network has
  // it off: the call then stays in its hang until it is ended).
  ChannelContext* context = trk_ChannelContextTestEdit();
  context->flag1C842 = 1;
  context->net1C843 = kHangMs;
  StartScan();
  ASSERT_EQ(call_ArbiterWinnerPriority(), ACTIVITY_PRIORITY_SCAN);
  ASSERT_EQ(RowState(ACTIVITY_KIND_SCAN), ACTIVITY_CONNECTED);
  board_P25SiteInboundClear();

  board_P25SiteExtra({pm::UnitAnswerRequest(0, kRegUnit, kParty)});
  ASSERT_EQ(tk::RunUntil([] { return !Inbound(0x05).empty(); }, 1'000), KERN_RUN_CONDITION);
  EXPECT_EQ(Inbound(0x05)[0].answer, 34) << "wait";
  EXPECT_EQ(Inbound(0x05)[0].target, kParty);
  EXPECT_EQ(View().state, 4u) << "ringing";
  EXPECT_EQ(RowState(ACTIVITY_KIND_UNIT_CALL), ACTIVITY_CONNECTED);
  EXPECT_EQ(g_scan_seen, (std::vector<std::string>{"start", "stop 1"})) << "the scan gave way";
  EXPECT_EQ(RowState(ACTIVITY_KIND_SCAN), ACTIVITY_IDLE);
  EXPECT_EQ(call_ArbiterWinnerPriority(), ACTIVITY_PRIORITY_UNIT_CALL);
  tk::RunFor(100);
  EXPECT_TRUE(Seen("kr5100: call party 000777 emergency 0"));
  EXPECT_TRUE(Seen("1C20"));
  EXPECT_TRUE(Seen("ind 5 0 0"));

  // The answer: proceed goes out within the transmitter's turn-around, not
  // after the site failed to react to the wait answer five times.
  const uint64_t answered = kern_Now() / KERN_COUNTS_PER_MS;
  RunOnTask(TASK_PERS, [] {
    static const uint32_t kind = ACTIVITY_KIND_UNIT_CALL;
    pers_ActivityPostAux(&kind);
  });
  ASSERT_EQ(tk::RunUntil([] { return Inbound(0x05).size() >= 2; }, 3'000), KERN_RUN_CONDITION);
  EXPECT_EQ(Inbound(0x05)[1].answer, 32) << "proceed";
  EXPECT_LT(Inbound(0x05)[1].ms - answered, 3'000u) << Inbound(0x05)[1].ms - answered;
  EXPECT_EQ(View().state, 5u) << "answering";
  EXPECT_EQ(Target(), "1 2 " + std::to_string(kParty) + " " + std::to_string(kParty) + " 0") << "the caller";
  EXPECT_TRUE(Seen("ind 1 6 0"));

  // The site's grant of the unit-to-unit voice channel while the proceed
  // answer's transmission is still in its hang: the traffic channel request
  // frees the channel and the RF FPGA model listens on the traffic channel,
  // where the site plays the call.
  board_P25SiteScriptCall({kTraffic, kRegGroup, kParty, 2});
  board_P25SiteExtra({pm::UnitVoiceGrant(kTraffic, kRegUnit, kParty)});
  ASSERT_EQ(tk::RunUntil([] { return trk_GetHuntState() == 4u; }, 1'000), KERN_RUN_CONDITION)
      << "on the traffic channel, hunt " << trk_GetHuntState();
  EXPECT_NEAR(board_RfFpgaRxFrequency(), board_P25SiteRxHz(kTraffic), 50);
  EXPECT_LT(kern_Now() / KERN_COUNTS_PER_MS - Inbound(0x05)[1].ms, 1'500u) << "within the transmission's hang";
  EXPECT_EQ(View().state, 9u) << "on the traffic channel";
  EXPECT_TRUE(Seen("ind 2 0 0"));

  // The call's end releases the channel: back on the control channel, the
  // call keeps its hang with the short party report, then ends with the
  // ended indication; the unit call row lets the arbiter go. (The states are
  // read between the runs: a predicate may not run the tasks itself.)
  g_pers_seen.clear();
  ASSERT_EQ(tk::RunUntil([] { return pers_UnitCallTestView().state == 18u; }, 5'000), KERN_RUN_CONDITION)
      << "unit call state " << View().state;
  const uint64_t hang = kern_Now() / KERN_COUNTS_PER_MS;
  EXPECT_TRUE(board_P25SiteCallPlayed());
  ASSERT_EQ(tk::RunUntil([] { return trk_GetHuntState() == 2u; }, 1'000), KERN_RUN_CONDITION);
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kRegCchHz, 50);
  EXPECT_EQ(RowState(ACTIVITY_KIND_UNIT_CALL), ACTIVITY_CONNECTED) << "in the hang";
  ASSERT_EQ(tk::RunUntil([] { return pers_UnitCallTestView().state == 0u; }, 5'000), KERN_RUN_CONDITION)
      << "unit call state " << View().state;
  EXPECT_NEAR(static_cast<double>(kern_Now() / KERN_COUNTS_PER_MS - hang), kHangMs, 50);
  tk::RunFor(100);
  EXPECT_EQ(g_pers_seen, (std::vector<std::string>{"1C21", "ind 1 5 0"}));
  EXPECT_EQ(RowState(ACTIVITY_KIND_UNIT_CALL), ACTIVITY_IDLE);
  EXPECT_EQ(call_ArbiterWinnerPriority(), 0u);
  EXPECT_EQ(Target(), "0 1 0 0 " + std::to_string(kRegGroup)) << "the selected group";

  // The call's end reaches the scan (its call-end report, no call active:
  // reason 0) and lets it go on; its next request gets the radio at once.
  EXPECT_NE(std::find(g_call_reports.begin(), g_call_reports.end(), "call report 4 0"), g_call_reports.end());
  StartScan();
  EXPECT_EQ(call_ArbiterWinnerPriority(), ACTIVITY_PRIORITY_SCAN);
  EXPECT_EQ(RowState(ACTIVITY_KIND_SCAN), ACTIVITY_CONNECTED);
  // The trunking side heard each current activity at its grant and again
  // when it connected.
  constexpr uint32_t kScanKind = ACTIVITY_KIND_SCAN, kUnitKind = ACTIVITY_KIND_UNIT_CALL;
  const auto mode = [](uint32_t kind) { return "trk_PendingMode " + std::to_string(kind); };
  EXPECT_EQ(g_pending_modes, (std::vector<std::string>{mode(kScanKind), mode(kScanKind), mode(kUnitKind),
                                                       mode(kUnitKind), mode(kScanKind), mode(kScanKind)}));

  size_t waits = 0;
  for (const P25SiteInbound& i : Inbound(0x05)) waits += i.answer == 34 ? 1 : 0;
  EXPECT_EQ(waits, 1u) << "the wait answer was superseded, not repeated";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace
