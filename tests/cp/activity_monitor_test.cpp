// The channel activity monitor on a booted radio: the decision rules, the
// report message byte for byte and its listener, the report request, RF
// status list 2, the miss-delay slots, the squelch override, the activity
// listener registry; and, on a radio listening on channel 0, the receive
// audio opening and closing with RF control's activity flags.
#include <vector>

#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/radio_owner.h"
#include "cp/network/network_context.h"
#include "cp/network/radio_state.h"
#include "cp/scan/conv_scan.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/iotxrx_status.h"
#include "radio_hw/iotxrx_status_lists.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "storage/factory_codeplug.h"
#include "tests/cp/channel_check_fixture.h"
#include "tests/doubles/cp/activity_report_tap.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/channel_activity.h"
#include "trunking/trk_admission.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> g_reports;
std::vector<uint8_t> g_heard;  // activity listener calls: the hit flag

void Heard(const uint8_t* hit) { g_heard.push_back(*hit); }
void Other(const uint8_t*) {}

enum Want : uint32_t { N = 0, H = 1, M = 2 };  // none, hit, miss

struct Shared {
  uint32_t kind = 0, link = 0, type = 0, call = 0;
  uint16_t nac = 0;
  uint8_t link_flag = 0;
};

class ActivityMonitorTest : public ChannelCheckTest {
 protected:
  void SetUp() override {
    ChannelCheckTest::SetUp();
    g_reports.clear();
    g_heard.clear();
    cp_ActivityReportTap([](const uint8_t* b, uint32_t n) { g_reports.emplace_back(b, b + n); });
    iotxrx_StatusTestReset();
    cp_ConvScanTestReset();
  }
  void TearDown() override {
    cp_ActivityReportTap(nullptr);
    ChannelCheckTest::TearDown();
  }
  // On the CP task.
  static void SetShared(const Shared& s) {
    RadioSharedState* r = cp_SharedStateModify();
    r->ChannelKind = s.kind;
    r->LinkMode = s.link;
    r->NetworkType = s.type;
    r->CallType = s.call;
    r->CallNac = s.nac;
    r->LinkFlag = s.link_flag;
    // The channel's own NAC, no required one: NAC 0 of a call is foreign.
    r->RxNac = 0x293;
    r->NacOverride = 0xFFFF;
  }
  static void Arm(const ScanRxConfig& c) {
    cp_NetworkSelectionSet(&c);
    cp_ActivityMonitorArm();
  }
  static std::vector<uint16_t> Ids() {
    std::vector<uint16_t> out;
    for (const Bytes& b : g_reports) out.push_back(static_cast<uint16_t>(b[2] | b[3] << 8));
    return out;
  }
  static bool ChannelClearTold() {
    const ConvScanTrace& f = *cp_ConvScanTestTrace();
    for (uint32_t i = 0; i < f.count; ++i)
      if (std::string(f.log[i].op) == "channel_clear") return true;
    return false;
  }
};

ScanRxConfig Rule(uint32_t rule) {
  ScanRxConfig c{};
  c.enabled = 1;
  c.rule = rule;
  return c;
}

TEST_F(ActivityMonitorTest, DecisionRules) {
  struct Case {
    const char* what;
    uint32_t rule;
    Shared shared;
    uint32_t s;
    Decoder d;
    uint32_t override_value;
    uint8_t decoder_check, carrier_hit, no_carrier_miss, quiet;
    uint32_t verdict;
    Want want;
    uint32_t code;  // activity code passed to RF control, 0 none
    bool notified;  // trunking's channel activity record told
  };
  const Case cases[] = {
      {"carrier present", 1, {}, 1, kUnconfigured, 0, 0, 0, 0, 0, 0, H, 0, false},
      {"no carrier", 1, {}, 2, kUnconfigured, 0, 0, 0, 0, 0, 0, M, 0, false},
      {"no reading", 1, {}, 0, kUnconfigured, 0, 0, 0, 0, 0, 0, N, 0, false},
      {"transmit-clear busy", 3, {.type = 1}, 1, kUnconfigured, 0, 0, 0, 0, 0, 0, M, 0, false},
      {"transmit-clear clear", 3, {.type = 1}, 2, kUnconfigured, 0, 0, 0, 0, 0, 0, H, 0, false},
      {"transmit-clear undecided", 3, {.type = 1}, 0, kUnconfigured, 0, 0, 0, 0, 0, 0, N, 0, false},
      {"unknown rule", 4, {}, 1, kUnconfigured, 0, 0, 0, 0, 0, 0, N, 0, false},
      // Rule 2 on an analog channel.
      {"kind 1 no carrier", 2, {.kind = 1}, 2, kMatching, 0, 1, 0, 0, 0, 0, M, 0, false},
      {"kind 1 carrier", 2, {.kind = 1}, 1, kOther, 0, 0, 0, 0, 0, 0, H, 0, false},
      {"kind 1 no decoder", 2, {.kind = 1}, 1, kUnconfigured, 0, 1, 0, 0, 0, 0, H, 0, false},
      {"kind 1 matching", 2, {.kind = 1}, 1, kMatching, 1, 1, 0, 0, 0, 0, H, 0, false},
      {"kind 1 other", 2, {.kind = 1}, 1, kOther, 0, 1, 0, 0, 0, 0, M, 0, false},
      {"kind 1 decoder silent", 2, {.kind = 1}, 1, kStopped, 0, 1, 0, 0, 0, 0, N, 0, false},
      {"kind 1 override", 2, {.kind = 1}, 1, kOther, 2, 1, 0, 0, 0, 0, H, 0, false},
      {"kind 1 no reading", 2, {.kind = 1}, 0, kMatching, 0, 1, 0, 0, 0, 0, N, 0, false},
      {"kind 3", 2, {.kind = 3}, 1, kMatching, 0, 0, 1, 1, 0, 0, N, 0, false},
      // Rule 2 on a P25 channel.
      {"carrier hit", 2, {.kind = 2, .link = 3}, 1, kUnconfigured, 0, 0, 1, 0, 0, 0, H, 0, false},
      {"no-carrier miss", 2, {.kind = 2, .link = 1}, 2, kUnconfigured, 0, 0, 0, 1, 1, 0, M, 0, false},
      {"link 1", 2, {.kind = 2, .link = 1}, 1, kUnconfigured, 0, 0, 0, 0, 0, 0, N, 6, true},
      {"link 1 quiet", 2, {.kind = 2, .link = 1}, 1, kUnconfigured, 0, 0, 0, 0, 1, 0, H, 6, false},
      {"link 1 trunked", 2, {.kind = 2, .link = 1, .type = 3}, 1, kUnconfigured, 0, 0, 0, 0, 1, 0, N, 6, false},
      {"trunked group call",
       2,
       {.kind = 2, .link = 2, .type = 3, .call = 1},
       1,
       kUnconfigured,
       0,
       0,
       0,
       0,
       0,
       0,
       M,
       5,
       false},
      {"trunked call type 4",
       2,
       {.kind = 2, .link = 2, .type = 3, .call = 4},
       1,
       kUnconfigured,
       0,
       0,
       0,
       0,
       0,
       0,
       M,
       5,
       false},
      {"trunked call type 8",
       2,
       {.kind = 2, .link = 2, .type = 3, .call = 8},
       1,
       kUnconfigured,
       0,
       0,
       0,
       0,
       0,
       0,
       M,
       5,
       false},
      {"trunked no call", 2, {.kind = 2, .link = 2, .type = 3}, 1, kUnconfigured, 0, 0, 0, 0, 0, 0, N, 5, false},
      {"trunked other call",
       2,
       {.kind = 2, .link = 2, .type = 3, .call = 3},
       1,
       kUnconfigured,
       0,
       0,
       0,
       0,
       0,
       0,
       H,
       5,
       false},
      {"voice quiet", 2, {.kind = 2, .link = 2}, 1, kUnconfigured, 0, 0, 0, 0, 1, 0, H, 5, false},
      {"voice no NAC", 2, {.kind = 2, .link = 2, .nac = 0xFFFF}, 1, kUnconfigured, 0, 0, 0, 0, 0, 0, N, 5, true},
      {"voice flag override",
       2,
       {.kind = 2, .link = 2, .link_flag = 1},
       1,
       kUnconfigured,
       3,
       0,
       0,
       0,
       0,
       0,
       H,
       5,
       true},
      {"voice flag verdict hit",
       2,
       {.kind = 2, .link = 2, .link_flag = 1},
       1,
       kUnconfigured,
       0,
       0,
       0,
       0,
       0,
       1,
       H,
       5,
       true},
      {"voice flag verdict miss",
       2,
       {.kind = 2, .link = 2, .link_flag = 1},
       1,
       kUnconfigured,
       0,
       0,
       0,
       0,
       0,
       2,
       M,
       5,
       true},
      {"voice flag no verdict",
       2,
       {.kind = 2, .link = 2, .link_flag = 1},
       1,
       kUnconfigured,
       0,
       0,
       0,
       0,
       0,
       0,
       N,
       5,
       true},
      {"voice flag conditional",
       2,
       {.kind = 2, .link = 2, .link_flag = 1},
       1,
       kUnconfigured,
       1,
       0,
       0,
       0,
       0,
       1,
       M,
       5,
       true},
      {"voice conventional", 2, {.kind = 2, .link = 2}, 1, kUnconfigured, 0, 0, 0, 0, 0, 0, M, 5, true},
      {"link idle", 2, {.kind = 2, .link = 3}, 1, kUnconfigured, 0, 0, 0, 0, 0, 0, M, 4, true},
      {"link other", 2, {.kind = 2, .link = 0}, 1, kUnconfigured, 0, 0, 0, 0, 0, 0, N, 0, true},
      // Rule 2 on any other channel kind.
      {"other carrier hit", 2, {.kind = 0}, 1, kUnconfigured, 0, 0, 1, 0, 0, 0, H, 0, false},
      {"other no-carrier miss", 2, {.kind = 5}, 2, kUnconfigured, 0, 0, 0, 1, 0, 0, M, 0, false},
      {"other no carrier link 3", 2, {.kind = 0, .link = 3}, 2, kUnconfigured, 0, 0, 0, 0, 0, 0, M, 0, false},
      {"other no carrier link 1", 2, {.kind = 0, .link = 1}, 2, kUnconfigured, 0, 0, 0, 0, 0, 0, N, 0, false},
      {"other carrier link 3", 2, {.kind = 0, .link = 3}, 1, kUnconfigured, 0, 0, 0, 0, 0, 0, N, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    iotxrx_StatusTestReset();
    trk_ChannelActivityReset(0);
    trk_ChannelActivityTestSetFlags(c.verdict == TRK_ACTIVITY_SEEN, c.verdict == TRK_ACTIVITY_NONE);
    const uint32_t notices = trk_ChannelActivityTestView().notices;
    g_reports.clear();
    ActivityMonitorView v{};
    OnCp([&] {
      cp_PhysChannel().tx_param = 1;
      SetShared(c.shared);
      SetDecoder(c.d);
      Carrier(c.s);
      cp_SquelchOverrideTestSet(c.override_value);
      ScanRxConfig cfg = Rule(c.rule);
      cfg.decoder_check = c.decoder_check;
      cfg.carrier_hit = c.carrier_hit;
      cfg.no_carrier_miss = c.no_carrier_miss;
      cfg.keep_trunking_quiet = c.quiet;
      Arm(cfg);
      v = cp_ActivityMonitorView();
      cp_ActivityMonitorDisarm();
    });
    EXPECT_EQ(v.decision, uint32_t(c.want));
    if (c.want == N) {
      EXPECT_TRUE(g_reports.empty());
    } else {
      EXPECT_EQ(Ids(), std::vector<uint16_t>{uint16_t(c.want == H ? 0x1013 : 0x1014)});
    }
    EXPECT_EQ(iotxrx_ActivityCode(), c.code);
    EXPECT_EQ(trk_ChannelActivityTestView().notices - notices, c.notified ? 1u : 0u);
  }
}

TEST_F(ActivityMonitorTest, FirstDecisionReportsOnceAndDropsTheEvaluationListeners) {
  cp_ActivityListenerSet(Heard, 7);
  tk::RunFor(5);
  OnCp([] {
    SetShared({.link = 2});
    Carrier(1);
    Arm(Rule(1));
  });
  tk::RunFor(5);
  // 20 bytes: head {20, 0x1013, 0x7E}, then carrier 1, decoder 0, LinkMode 2 big-endian.
  const Bytes want = {20, 0, 0x13, 0x10, 0x7E, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2};
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], want);
  EXPECT_EQ(g_heard, std::vector<uint8_t>{1});
  ActivityMonitorView v = cp_ActivityMonitorView();
  EXPECT_EQ(v.decided_once, 1);
  EXPECT_EQ(v.armed_mirror, 0);
  EXPECT_EQ(trk_ChannelListenerCount(), 0u);
  EXPECT_EQ(iotxrx_StatusNoticeGet(2), nullptr);
  EXPECT_NE(iotxrx_StatusNoticeGet(0), nullptr) << "the audio listeners stay";
  EXPECT_NE(iotxrx_StatusNoticeGet(1), nullptr);

  // The same decision again: nothing. A different one: reported.
  OnCp([] { cp_ActivityReevaluate(); });
  EXPECT_EQ(g_reports.size(), 1u);
  OnCp([] {
    Carrier(2);
    cp_ActivityReevaluate();
  });
  EXPECT_EQ(Ids(), (std::vector<uint16_t>{0x1013, 0x1014}));
  EXPECT_EQ(g_heard, (std::vector<uint8_t>{1, 0}));

  // Disarm removes the rest; a listener different from the registered one stops the radio.
  OnCp([] { cp_ActivityMonitorDisarm(); });
  EXPECT_EQ(iotxrx_StatusNoticeGet(0), nullptr);
  EXPECT_EQ(iotxrx_StatusNoticeGet(1), nullptr);
  EXPECT_FALSE(cp_ActivityMonitorArmed());
  cp_ActivityListenerClear(Other);   // not the registered one: kept
  cp_ActivityListenerSet(Heard, 8);  // the same one: fine
  tk::RunFor(5);
  OnCp([] { Arm(Rule(1)); });
  EXPECT_EQ(g_heard.size(), 3u);
  cp_ActivityListenerSet(Other, 9);
  EXPECT_FATAL(tk::RunFor(5), 0, 9);
}

TEST_F(ActivityMonitorTest, ReportRequest) {
  struct Case {
    const char* what;
    bool arm;
    uint32_t s_at_arm, s_at_request;
    std::vector<uint16_t> want;  // reports of the request
  };
  const Case cases[] = {
      {"disarmed", false, 0, 0, {0x1014}},
      {"armed undecided", true, 0, 0, {0x1014}},
      {"hit repeated", true, 1, 1, {0x1013}},
      {"miss repeated", true, 2, 2, {0x1014}},
      {"changed by the evaluation", true, 1, 2, {0x1014}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnCp([&] {
      cp_ActivityMonitorDisarm();
      cp_ActivityListenerClear(Heard);
      Carrier(c.s_at_arm);
      if (c.arm) Arm(Rule(1));
    });
    cp_ActivityListenerSet(Heard, 0);
    tk::RunFor(5);
    g_reports.clear();
    g_heard.clear();
    OnCp([&] { Carrier(c.s_at_request); });
    sys_SendEvent(TASK_CP, CP_MSG_ACTIVITY_REPORT_REQUEST, 0);
    tk::RunFor(5);
    EXPECT_EQ(Ids(), c.want);
    EXPECT_EQ(g_heard.size(), 1u) << "a full report: the listener too";
  }
}

TEST_F(ActivityMonitorTest, RfActivityEndNotice) {
  struct Case {
    const char* what;
    bool arm;
    uint8_t enabled;
    uint32_t kind, value;
    std::vector<uint16_t> want;
    bool clear_told;
  };
  const Case cases[] = {
      {"disarmed", false, 1, 3, 0, {}, false},           {"not enabled", true, 0, 3, 0, {}, false},
      {"ended", true, 1, 1, 0, {0x1014}, true},          {"other value, kind 3", true, 1, 3, 1, {0x1013}, false},
      {"other value, kind 1", true, 1, 1, 1, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cp_ConvScanTestReset();
    IotxrxStatusNoticeFn notice = nullptr;
    OnCp([&] {
      cp_ActivityMonitorDisarm();
      SetShared({.kind = c.kind});
      Carrier(0);
      ScanRxConfig cfg = Rule(1);
      cfg.enabled = c.enabled;
      Arm(cfg);  // undecided
      notice = iotxrx_StatusNoticeGet(2);
      if (!c.arm) cp_ActivityMonitorDisarm();  // a notice already on its way arrives late
      Carrier(1);                              // a rule-1 evaluation would hit now
    });
    ASSERT_NE(notice, nullptr);
    g_reports.clear();
    const IotxrxStatusNotice n{c.value};
    notice(&n);
    tk::RunFor(5);
    EXPECT_EQ(Ids(), c.want);
    EXPECT_EQ(ChannelClearTold(), c.clear_told);
  }
}

TEST_F(ActivityMonitorTest, ClearCheckTellsTheScan) {
  for (const uint32_t s : {1u, 2u}) {
    cp_ConvScanTestReset();
    OnCp([&] {
      cp_ActivityMonitorDisarm();
      cp_PhysChannel().tx_param = 1;
      Carrier(s);
      ScanRxConfig cfg = Rule(0);
      cfg.clear_check = 1;
      Arm(cfg);
    });
    EXPECT_EQ(ChannelClearTold(), s == 2) << "carrier " << s;
  }
}

TEST_F(ActivityMonitorTest, MissDelaySlots) {
  cp_CpStateSet(CP_STATE_ALTERNATE);  // 0x105A is routed there only
  ScanRxConfig cfg = Rule(2);
  cfg.keep_trunking_quiet = 1;
  cfg.miss_delay_ms = 174;
  // P25 channel, link mode 0: no decision of its own.
  OnCp([&] {
    SetShared({.kind = 2, .type = 0});
    Arm(cfg);
  });
  EXPECT_EQ(cp_ActivityMonitorView().slot_busy[0], 1);
  tk::RunFor(170);
  EXPECT_TRUE(g_reports.empty());
  tk::RunFor(10);
  EXPECT_EQ(Ids(), std::vector<uint16_t>{0x1014});
  EXPECT_EQ(cp_ActivityMonitorView().slot_busy[0], 0);

  // No slot on a trunked network, nor at a re-arm after a decision; a slot
  // whose monitor has decided or been disarmed meanwhile reports nothing.
  g_reports.clear();
  OnCp([&] {
    cp_ActivityMonitorDisarm();
    SetShared({.kind = 2, .type = 3});
    Arm(cfg);
  });
  EXPECT_EQ(cp_ActivityMonitorView().slot_busy[0], 0);
  OnCp([&] {
    cp_ActivityMonitorDisarm();
    SetShared({.kind = 2, .type = 0});
    Carrier(1);
    ScanRxConfig hit = cfg;
    hit.carrier_hit = 1;
    Arm(hit);                 // slot 0, then a hit
    cp_ActivityMonitorArm();  // decided: no slot
  });
  ActivityMonitorView v = cp_ActivityMonitorView();
  EXPECT_EQ(v.slot_busy[0], 1);
  EXPECT_EQ(v.slot_busy[1], 0);
  OnCp([&] {
    cp_ActivityMonitorDisarm();
    Carrier(0);
    Arm(cfg);  // slot 1
    cp_ActivityMonitorDisarm();
    cp_NetworkSelectionSet(&cfg);
  });
  tk::RunFor(200);
  EXPECT_EQ(Ids(), std::vector<uint16_t>{0x1013});
  v = cp_ActivityMonitorView();
  EXPECT_EQ(v.slot_busy[0] | v.slot_busy[1], 0);

  // Five slots; a sixth arm within the delay stops the radio, as does 175 ms
  // and a slot index above 4.
  OnCp([&] {
    for (int i = 0; i < 5; ++i) cp_ActivityMonitorArm();
  });
  EXPECT_FATAL(OnCp([] { cp_ActivityMonitorArm(); }), 5, 174);
}

TEST_F(ActivityMonitorTest, MissDelayLimitsAndSlotIndex) {
  cp_CpStateSet(CP_STATE_ALTERNATE);
  ScanRxConfig cfg = Rule(2);
  cfg.keep_trunking_quiet = 1;
  cfg.miss_delay_ms = 175;
  OnCp([] { SetShared({.kind = 2, .type = 0}); });
  EXPECT_FATAL(OnCp([&] { Arm(cfg); }), 175, 174);
}

TEST_F(ActivityMonitorTest, SlotIndexAboveFourStops) {
  cp_CpStateSet(CP_STATE_ALTERNATE);
  sys_SendEvent(TASK_CP, CP_MSG_ACTIVITY_SLOT, 5);
  EXPECT_FATAL(tk::RunFor(5), 5, 5);
}

TEST_F(ActivityMonitorTest, SquelchOverride) {
  // Undecided (decoder silent): an override re-evaluates into a hit.
  OnCp([] {
    SetShared({.kind = 1});
    SetDecoder(kStopped);
    Carrier(1);
    ScanRxConfig cfg = Rule(2);
    cfg.decoder_check = 1;
    Arm(cfg);
  });
  EXPECT_TRUE(g_reports.empty());
  cp_SquelchOverridePost(2);
  tk::RunFor(5);
  EXPECT_EQ(Ids(), std::vector<uint16_t>{0x1013});
  EXPECT_EQ(cp_SquelchOverrideGet(), 2u);
  EXPECT_EQ(cp_ExclusiveRequestGet(), 2u);
  // Decided: the armed mirror is clear, an override re-evaluates nothing.
  OnCp([] { SetDecoder(kOther); });
  cp_ExclusiveRequestPost(0);
  tk::RunFor(5);
  EXPECT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(cp_SquelchOverrideGet(), 0u);

  // Each post has the path arbiter decide again (request 8): with no channel
  // kind, override 3 opens the receive path and 0 closes it.
  static std::vector<uint32_t> path;
  path.clear();
  static const PathListenerFn heard = [](const uint32_t* on) { path.push_back(*on); };
  OnCp([] {
    path_Init();
    SetShared({.kind = 0, .type = 0});
  });
  path_RegisterOwner(&heard);
  tk::RunFor(5);
  path.clear();
  cp_SquelchOverridePost(3);
  tk::RunFor(5);
  cp_SquelchOverridePost(0);
  tk::RunFor(5);
  EXPECT_EQ(path, (std::vector<uint32_t>{1, 0}));
  path_UnregisterOwner(&heard);
  tk::RunFor(5);
}

// ---- Receive audio on a listening radio ---------------------------------------------

class ActivityAudioTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    ASSERT_EQ(BuildCodeplugInstance(0, fc_FactoryInstance(0)), 0u);
    ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
    tk::RunFor(200);
    RunOnTask(TASK_CP, [] { ASSERT_EQ(cp_NetworkChannelSelect(0, 0, nullptr), 0u); });
    ASSERT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_LISTENING; }, 2'000), KERN_RUN_CONDITION);
    tk::RunFor(50);
  }
  static bool Open() { return cp_ActivityMonitorView().audio_open != 0; }
};

TEST_F(ActivityAudioTest, OpensOnAFlagAndClosesFortyMillisecondsAfter) {
  ASSERT_TRUE(cp_ActivityMonitorArmed()) << "the listening channel armed it";
  ASSERT_TRUE(iotxrx_FpgaStatus5Is2()) << "the receiver runs";
  // The radio-mode owner's receive starts at each open and stops at each close.
  static std::vector<char> owner;
  owner.clear();
  RunOnTask(TASK_CP, [] {
    RadioOwnerCallbacks cb{};
    cb.rx_start = [] { owner.push_back('+'); };
    cb.rx_stop = [] { owner.push_back('-'); };
    // The in-band modem holds the radio on an analog channel: a test owner displaces it.
    cp_RadioOwnerRelease(cp_RadioOwnerGet());
    ASSERT_EQ(cp_RadioOwnerClaim(7, &cb), 1u);
  });
  // Each flag opens; the close comes 40 ms (or a tick more) after the last drops.
  // Sources: RF status lists 0 and 1, and the RF owner table (the squelch report).
  const auto flag = [](uint32_t source, uint8_t on) {
    if (source < 2) {
      iotxrx_StatusNoticeSend(source, on);
      return;
    }
    uint8_t record[2] = {0, on};
    iotxrx_SquelchReportEntry(record);
  };
  for (const uint32_t source : {0u, 1u, 2u}) {
    SCOPED_TRACE(source);
    flag(source, 1);
    tk::RunFor(5);
    EXPECT_TRUE(Open());
    flag(source, 0);
    tk::RunFor(35);
    EXPECT_TRUE(Open());
    EXPECT_EQ(cp_ActivityMonitorView().close_pending, 1);
    tk::RunFor(20);
    EXPECT_FALSE(Open());
  }
  EXPECT_EQ(owner, (std::vector<char>{'+', '-', '+', '-', '+', '-'}));
  // A flag that returns within the 40 ms keeps it open.
  iotxrx_StatusNoticeSend(0, 1);
  iotxrx_StatusNoticeSend(1, 1);
  tk::RunFor(5);
  iotxrx_StatusNoticeSend(0, 0);
  iotxrx_StatusNoticeSend(1, 0);
  tk::RunFor(20);
  iotxrx_StatusNoticeSend(1, 1);
  tk::RunFor(100);
  EXPECT_TRUE(Open());
  // The record's activity stop closes it at once.
  RunOnTask(TASK_CP, [] { cp_ActivityAudioStop(); });
  EXPECT_FALSE(Open());
  EXPECT_EQ(owner, (std::vector<char>{'+', '-', '+', '-', '+', '-', '+', '-'}));
  EXPECT_EQ(cp_ActivityMonitorView().flag_b, 0);
  // An operating state outside the audio hook's table stops the radio at the open.
  RunOnTask(TASK_CP, [] { cp_RadioStateSet(9); });
  iotxrx_StatusNoticeSend(0, 1);
  EXPECT_FATAL(tk::RunFor(5), 9, 0);
}

}  // namespace
