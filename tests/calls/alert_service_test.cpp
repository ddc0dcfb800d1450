// The three-slot alert service in a booted radio on the factory codeplug
// (conventional entry 0 selected, every slot's profile value 0 unless a test
// says otherwise): commands go straight to alert_Command, what the service
// sends is tapped (CP events and messages, slot reports), the PERS messages
// it posts through others (0x1C70, 0x1C17, indicators, 0x1CCB, status events)
// are read from the PERS task's history, and the slot job machines and the
// other services not built yet are stand-ins logging to L().
#include <gtest/gtest.h>

#include <array>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Bluetooth/bt_alert_audio.h"
#include "Bluetooth/bt_manager_test.h"
#include "Bluetooth/bt_pers_services.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/outgoing_call.h"
#include "calls/service_sessions.h"
#include "calls/session_machine.h"
#include "calls/slots/slot_jobs.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/audio/audio_profiles.h"
#include "cp/channel/conv_requests.h"
#include "cp/netscan/net_scan.h"
#include "cp/network/selected_channel.h"
#include "drivers/radio_inhibit.h"
#include "pers/core/pers_startup.h"
#include "storage/factory_codeplug.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/calls/alert_service_taps.h"
#include "tests/doubles/calls/channel_selection_tap.h"
#include "trunking/cfg_override_flag.h"
#include "trunking/service_codes.h"
#include "trunking/site_events.h"
#include "trunking/trk_channel_context.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/calls/session_recorder.h"

namespace alert_service_test {

struct AlertSentMessage {
  uint32_t task;
  uint16_t id;
  std::vector<uint8_t> body;  // from byte 8
};
std::vector<AlertSentMessage> g_out;
AlertTrail g_trail;

class AlertServiceTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    OnCp([] { cp_ConvRequestsTestReset(); });
    OnPers([] { pers_NetScanTestReset(); });
    alert_SetSendTap([](uint32_t task, const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      g_out.push_back({task, m->id, std::vector<uint8_t>(b + 8, b + m->size)});
    });
    alert_SetTrail(&g_trail);
    pers_ModeTestSet(PERS_MODE_RADIO_LOCATION);  // the request dispatch takes 0x141F and 0x1C71
    OnPers([] { cp_SelectedChannelSet(0); });    // entry 0 selected, as the power-up selection leaves it
    Load({});
  }
  void TearDown() override {
    alert_SetSendTap(nullptr);
    alert_SetTrail(nullptr);
    if (tk::LastFatal() == nullptr) OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0); });
    CallsTest::TearDown();
  }

  // The factory codeplug with every slot's profile value 0 and the rows on
  // top (the profile table grown to `profiles` records), the service started
  // again on it and the records cleared.
  void Load(const Rows& more, uint16_t profiles = 1) {
    // The slots' mode 0 and priority 0 unless the case sets them (the
    // factory radio drives all three as push-to-talk sources).
    Rows rows = Join({{{{0x13B01, 0}, 0}}, SlotRows(0, 0), SlotRows(1, 0), SlotRows(2, 0)});
    for (const auto& [k, v] : more) rows[k] = v;
    Plug(rows, {}, {{0x3B, profiles}});
    OnPers([] {
      alert_TestReset();
      alert_Init();
      // The job machine not started: a submission is kept in its job table
      // and a release clears it, and no job is driven.
      slotjob_TestReset();
    });
    Clear();
  }
  // The slots whose job is in the job table.
  static std::vector<uint32_t> Jobs() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < SLOTJOB_ENTRIES; ++i)
      if (slotjob_TestView().valid[i]) out.push_back(i);
    return out;
  }
  static void Clear() {
    g_out.clear();
    g_trail = {};
    L().clear();
    Bodies().clear();
    (void)Special();
    tk::ClearLogs();
  }
  // Slot i's mode and priority.
  static Rows SlotRows(uint16_t i, uint32_t mode, uint32_t priority = 0) {
    return {{{0x11909, i}, mode}, {{0x1190A, i}, priority}};
  }
  static Rows Join(std::initializer_list<Rows> parts) {
    Rows out;
    for (const Rows& p : parts)
      for (const auto& [k, v] : p) out[k] = v;
    return out;
  }
  // An AlertRequest from (this node, port 3) handled on the PERS task.
  static void Cmd(uint32_t command, uint8_t on, uint32_t slot = 0, uint8_t origin = 0, uint8_t selector = 0,
                  uint64_t ms = 20) {
    OnPers(
        [=] {
          alignas(8) uint8_t m[ALERT_REQUEST_SIZE] = {};
          *reinterpret_cast<TaskMessage*>(m) = {sizeof m, ALERT_MSG_REQUEST, MSG_KIND_PLAIN};
          m[8] = N();
          m[9] = 3;
          sys_PutBe32(m + 12, command);
          m[16] = on;
          sys_PutBe32(m + 20, slot);
          m[24] = origin;
          m[25] = selector;
          alert_Command(reinterpret_cast<TaskMessage*>(m));
        },
        ms);
  }
  static AlertView V() { return alert_TestView(); }
  // The states slot `slot` entered, in order.
  static std::vector<uint32_t> Walk(uint32_t slot = 0) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < g_trail.count; ++i)
      if ((g_trail.entries[i] >> 4) == slot) out.push_back(g_trail.entries[i] & 0xF);
    return out;
  }
  // What the service sent, "C1864" (CP) or "P2C05" (PERS), in order.
  static Strings OutIds() {
    Strings out;
    for (const AlertSentMessage& s : g_out) {
      char t[8];
      snprintf(t, sizeof t, "%s%04X", s.task == TASK_CP ? "C" : "P", s.id);
      out.push_back(t);
    }
    return out;
  }
  // The values of the slot reports 0x2C05, in order.
  static std::vector<uint32_t> Reports() {
    std::vector<uint32_t> out;
    for (const AlertSentMessage& s : g_out)
      if (s.id == ALERT_MSG_REPORT) out.push_back(sys_GetBe32(s.body.data() + 8));
    return out;
  }
  // The bytes of the CP 0x1803 messages, in order.
  static std::vector<uint32_t> TxInterval() {
    std::vector<uint32_t> out;
    for (const AlertSentMessage& s : g_out)
      if (s.id == ALERT_CP_TX_INTERVAL) out.push_back(s.body[0]);
    return out;
  }
  // The codes of the activation reports 0x1C70, in order.
  static std::vector<uint32_t> Activations() {
    std::vector<uint32_t> out;
    for (const Bytes& b : Sent(0x1C70)) out.push_back(sys_GetBe32(b.data() + 16));
    return out;
  }
  // The request results 0x1C17 as "kind code value".
  static Strings Results() {
    Strings out;
    for (const Bytes& b : Sent(0x1C17))
      out.push_back(std::to_string(sys_GetBe32(b.data() + 4)) + " " + std::to_string(sys_GetBe32(b.data() + 8)) + " " +
                    std::to_string(sys_GetBe32(b.data() + 12)));
    return out;
  }
  // The indicator events 0x1C9C as "indicator value".
  // The network scan's re-select ("scan re-select": an active scan asked to
  // return) and the selection's CP events 0x1828 / 0x1829 ("C1829"); the
  // scan's request is taken back.
  static Strings Scan() {
    Strings out;
    for (const std::string& e : L())
      if (e == "C1828" || e == "C1829") out.push_back(e);
    if (pers_NetScanStateGet().return_requested != 0) out.push_back("scan re-select");
    OnPers([] { pers_NetScanTestState()->return_requested = 0; });
    return out;
  }
  static Strings Indicators() {
    Strings out;
    for (const Bytes& b : Sent(0x1C9C))
      out.push_back(std::to_string(sys_GetBe32(b.data() + 8)) + " " + std::to_string(b[12]));
    return out;
  }
  // The service choices 0x1CCB as "value index".
  static Strings Choices() {
    Strings out;
    for (const Bytes& b : Sent(0x1CCB))
      out.push_back(std::to_string(sys_GetBe32(b.data() + 4)) + " " + std::to_string(sys_GetBe32(b.data() + 8)));
    return out;
  }
  // The status events 0x1C5C of category 1 as their codes.
  static std::vector<uint32_t> ModeEvents() {
    std::vector<uint32_t> out;
    for (const Bytes& b : Sent(0x1C5C))
      if (sys_GetBe32(b.data() + 4) == 1) out.push_back(sys_GetBe32(b.data() + 8));
    return out;
  }
  static Strings Only(const std::string& prefix) {
    Strings out;
    for (const std::string& s : L())
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
  }
  static size_t Count(const Strings& list, const std::string& item) {
    size_t n = 0;
    for (const std::string& s : list) n += s == item ? 1 : 0;
    return n;
  }
  static void ServiceMode(uint32_t mode) { trk_SiteEventsTestEdit()->serviceReport.modeWord = mode; }
  // The channel selection busy (a trunked list of mode 3 in service) or idle.
  // What the alert service asked of the audio manager since the last look:
  // "enter <type>" (the special route's request bit 14 set and the profile
  // type applied) or "leave" (bit 14 cleared); "" for nothing. The applied
  // type is set back to 0 so that a repeated profile shows again.
  static std::string Special() {
    static bool was_on = false;
    std::string out;
    OnCp([&out] {
      const bool on = (cp_AudioArbiterView().request & (1u << 14)) != 0;
      const uint32_t type = cp_AudioProfileView().type;
      if (on && type != 0) {
        out = "enter " + std::to_string(type);
      } else if (!on && was_on) {
        out = "leave";
      }
      was_on = on;
      (void)cp_AudioProfileTypeSet(0);
    }, 0);
    return out;
  }
  // The network scan running with a channel to return to (entry 5), or idle.
  static void ScanChannel(bool on) {
    OnPers([on] {
      pers_NetScanTestReset();
      if (!on) return;
      NetScanState* n = pers_NetScanTestState();
      n->state = 2;
      n->active = 1;
      n->held = 5;
    });
  }
  static void SelectionBusy(bool busy) {
    Sel().trunkedActive = busy ? 1 : 0;
    Sel().loadedList = busy ? 0 : 0xFFFF;
    Sel().listMode = busy ? 3 : 0;
  }
};

// ---- Commands ------------------------------------------------------------------

// Slot 1 on from both sub-flag sources: the first on reports the activation
// (code 2, CP 0x1803 {1}); the first off leaves it on; the second ends it
// (code 3, CP 0x1803 {0}).
// The factory radio's alert slots are its push-to-talk sources: each drives
// its job (mode 1), the radio's own key first (priorities 3, 2, 1).
TEST(AlertFactoryTable, SlotsArePushToTalkSources) {
  const FcInstance inst = fc_FactoryInstance(1);
  std::map<std::pair<uint32_t, uint16_t>, uint32_t> got;
  for (uint32_t i = 0; i < inst.valueCount; ++i) {
    const FcValue& v = inst.values[i];
    if (v.id == 0x11909 || v.id == 0x1190A) got[{v.id, v.record}] = v.number;
  }
  const std::map<std::pair<uint32_t, uint16_t>, uint32_t> want = {
      {{0x11909, 0}, 1}, {{0x11909, 1}, 1}, {{0x11909, 2}, 1}, {{0x1190A, 0}, 3}, {{0x1190A, 1}, 2}, {{0x1190A, 2}, 1},
  };
  EXPECT_EQ(got, want);
}

TEST_F(AlertServiceTest, SlotOneOnFromBothSourcesNeedsTwoOffs) {
  Cmd(0, 1, 1, 0, 0);
  Cmd(0, 1, 1, 0, 1);
  EXPECT_EQ(V().mask, 2u);
  EXPECT_EQ(V().subFlags, 3u);
  EXPECT_EQ(Activations(), (std::vector<uint32_t>{2}));
  EXPECT_EQ(TxInterval(), (std::vector<uint32_t>{1}));
  Cmd(0, 0, 1, 0, 0);
  EXPECT_EQ(V().mask, 2u) << "the other source still holds the slot";
  EXPECT_EQ(V().slots[1].requested, 1u);
  EXPECT_EQ(Activations(), (std::vector<uint32_t>{2}));
  Cmd(0, 0, 1, 0, 1);
  EXPECT_EQ(V().mask, 0u);
  EXPECT_EQ(V().slots[1].requested, 0u);
  EXPECT_EQ(Activations(), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(TxInterval(), (std::vector<uint32_t>{1, 0}));
}

// An on command with an origin filter of another node is ignored; 0 and this
// node pass.
TEST_F(AlertServiceTest, OriginFilter) {
  struct Case {
    const char* name;
    int origin;  // -1: this node
    uint16_t mask;
  };
  const Case cases[] = {{"no filter", 0, 1}, {"this node", -1, 1}, {"another node", 0x77, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load({});
    Cmd(0, 1, 0, static_cast<uint8_t>(c.origin < 0 ? N() : c.origin));
    EXPECT_EQ(V().mask, c.mask);
    EXPECT_EQ(Activations().size(), c.mask != 0 ? 1u : 0u);
  }
}

// In deferral mode the requests are only recorded (the first reports the
// activation); leaving the mode with replay runs them in slot order, without
// replay it runs none.
TEST_F(AlertServiceTest, DeferralRecordsAndReplaysInSlotOrder) {
  for (const bool replay : {true, false}) {
    SCOPED_TRACE(replay ? "replay" : "no replay");
    Load(Join({SlotRows(0, 1), SlotRows(1, 1), SlotRows(2, 1)}));
    Cmd(5, 1);
    Cmd(0, 1, 2);
    Cmd(0, 1, 0);
    Cmd(0, 1, 1);
    EXPECT_EQ(V().mask, 7u);
    EXPECT_EQ((std::vector<uint8_t>{V().deferredValid[0], V().deferredValid[1], V().deferredValid[2]}),
              (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(Activations(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(TxInterval(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(g_trail.count, 0u) << "no slot walked";
    Cmd(5, 0, 0, replay ? 1 : 0);
    EXPECT_EQ(V().deferral, 0u);
    if (replay) {
      EXPECT_EQ(Jobs(), (std::vector<uint32_t>{0, 1, 2}));
      EXPECT_EQ(slotjob_TestView().current, 2u) << "equal priorities: the last submitted (slot 2) is current";
      EXPECT_EQ(Activations(), (std::vector<uint32_t>{2})) << "the mask was already set";
    } else {
      EXPECT_EQ(Jobs(), std::vector<uint32_t>{});
    }
  }
}

// Command 4 on sets byte 0 and inhibit value 1, raises the exclusive
// event, asks the channel selection to re-select (form B) and sends
// indicator 11 with 0; off undoes it through the message service claim and
// a re-selection (form A; indicator 11 with 1). The selection re-selects only
// in trunked service without the system flag: through the network scan when
// its list is usable, else by CP event 0x1829 (on) / 0x1828 (off).
TEST_F(AlertServiceTest, Kind4OnAndOff) {
  struct Case {
    const char* name;
    uint8_t trunkedActive, systemFlag;
    bool usable;
    Strings on, off;  // the scan's re-select forms and the CP events heard
  };
  const Case cases[] = {
      {"not trunked", 0, 0, true, {}, {}},
      {"trunked, list usable", 1, 0, true, {"scan re-select"}, {"scan re-select"}},
      {"trunked, list not usable", 1, 0, false, {"C1829"}, {"C1828"}},
      {"trunked, system flag", 1, 1, true, {}, {}},
  };
  call_SelectionSetSendTap([](uint32_t task, const TaskMessage* m) {
    if (task != TASK_CP) return;
    char t[8];
    snprintf(t, sizeof t, "C%04X", m->id);
    L().push_back(t);
  });
  OnPers([] { pers_NetScanTestState()->active = 1; });  // a scan that takes the re-select
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sel().trunkedActive = c.trunkedActive;
    Sel().systemFlag = c.systemFlag;
    Sel().trunkList = 0;
    Sel().usableChannel = 0;  // list 0's usability as cached
    Sel().usableFlag = c.usable ? 1 : 0;
    Clear();
    Cmd(4, 1);
    EXPECT_EQ(alert_Kind4On(), 1u);
    EXPECT_EQ(V().inhibits, ALERT_INHIBIT_1);
    EXPECT_EQ(Scan(), c.on);
    EXPECT_EQ(Indicators(), (Strings{"11 0"}));
    Clear();
    Cmd(4, 0);
    EXPECT_EQ(alert_Kind4On(), 0u);
    EXPECT_EQ(V().inhibits, 0u);
    EXPECT_EQ(Scan(), c.off);
    EXPECT_EQ(Indicators(), (Strings{"11 1"}));
    Sel().trunkedActive = 0;
    Sel().systemFlag = 0;
  }
  call_SelectionSetSendTap(nullptr);
  OnPers([] { pers_NetScanTestReset(); });
}

// Commands 1-3, commands above 5, short requests and slots above 2.
TEST_F(AlertServiceTest, OtherCommandsAndRefusedRequests) {
  Cmd(2, 1);
  EXPECT_EQ(cp_ConvAlertSwitchGet(), 1u) << "kept by the conventional request layer";
  Cmd(1, 1);
  EXPECT_EQ(alert_Conditions(), ALERT_CONDITION_1);
  Cmd(1, 0);
  EXPECT_EQ(alert_Conditions(), 0u);
  Clear();
  Cmd(3, 1);
  Cmd(6, 1);
  EXPECT_TRUE(tk::Logged(ALERT_LOG_COMMAND));
  EXPECT_EQ(OutIds(), Strings{});
  OnPers([] {
    alignas(8) uint8_t m[ALERT_REQUEST_MIN - 1] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, ALERT_MSG_REQUEST, MSG_KIND_PLAIN};
    alert_Command(reinterpret_cast<TaskMessage*>(m));
  });
  EXPECT_TRUE(tk::Logged(ALERT_LOG_SHORT));
  EXPECT_EQ(V().mask, 0u);
}

// Regression: a slot index of 3 or more from another node read and wrote
// past the three slots (its profile value, sub-flags and deferred copy). On
// and off are logged and change nothing.
TEST_F(AlertServiceTest, SlotIndexAboveTwoIsLoggedAndTouchesNothing) {
  Cmd(5, 1);
  Clear();
  for (const uint32_t slot : {3u, 0xFFFFFFFFu}) {
    Cmd(0, 1, slot);
    Cmd(0, 0, slot);
  }
  EXPECT_EQ(tk::LogCount(ALERT_LOG_SLOT), 4u);
  const AlertView v = V();
  EXPECT_EQ(v.mask, 0u);
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i) {
    EXPECT_EQ(v.deferredValid[i], 0u);
    EXPECT_EQ(v.slots[i].requested, 0u);
    EXPECT_EQ(v.slots[i].state, ALERT_IDLE);
  }
  EXPECT_EQ(v.subFlags, 0u);
  EXPECT_EQ(OutIds(), Strings{});
  EXPECT_TRUE(Bodies().empty());
}

// A request through the PERS task's request dispatch (mode 2).
TEST_F(AlertServiceTest, RequestThroughThePersDispatch) {
  OnPers(
      [] {
        alignas(8) uint8_t m[ALERT_REQUEST_SIZE] = {};
        *reinterpret_cast<TaskMessage*>(m) = {sizeof m, ALERT_MSG_REQUEST, MSG_KIND_PLAIN};
        m[8] = m[10] = N();
        m[16] = 1;
        sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
      },
      50);
  EXPECT_EQ(V().mask, 1u);
  EXPECT_EQ(Activations(), (std::vector<uint32_t>{2}));
}

// The headset profile value 5: with the Bluetooth audio test answering
// non-zero (no headset) the on is ignored; with 0 it goes on.
TEST_F(AlertServiceTest, HeadsetProfileNeedsTheAudioTest) {
  struct Case {
    const char* name;
    uint32_t profile, audioTest;
    uint16_t mask;
  };
  const Case cases[] = {{"value 0", 0, 1, 1}, {"value 5, no headset", 5, 1, 0}, {"value 5, headset", 5, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load({{{0x13B01, 0}, c.profile}});
    bt_ManagerTestSetHeadset(c.audioTest == 0);
    EXPECT_EQ(slot_ProfileValue(0), c.profile);
    Cmd(0, 1);
    EXPECT_EQ(V().mask, c.mask);
  }
}

// ---- Slot walks ----------------------------------------------------------------

// From idle to a submitted job, and the ways the checks stop a slot. Mode 1
// on the conventional entry; the reselection is done at once unless a case
// says otherwise.
TEST_F(AlertServiceTest, SlotWalks) {
  struct Case {
    const char* name;
    Rows rows;
    std::function<void()> before;  // on the PERS task, before the on
    std::vector<uint32_t> walk;
    std::vector<uint32_t> reports;
    Strings results;
  };
  const Case cases[] = {
      {"to an active slot", {}, nullptr, {1, 2, 3, 4, 5}, {}, {}},
      {"condition 4 (always in the mask) stops in state 1 with 1",
       {},
       [] { alert_ConditionSet(ALERT_CONDITION_4); },
       {1, 0},
       {1},
       {}},
      {"condition 2 with mask value 2 stops with 6",
       {{{0x11904, 0}, 1}},
       [] { alert_ConditionSet(ALERT_CONDITION_2); },
       {1, 0},
       {6},
       {}},
      {"condition 2 without mask value 2 does not stop",
       {},
       [] { alert_ConditionSet(ALERT_CONDITION_2); },
       {1, 2, 3, 4, 5},
       {},
       {}},
      {"inhibit value 1 with enable value 1 stops with 1",
       {{{0x11905, 0}, 1}},
       [] { alert_InhibitSet(ALERT_INHIBIT_1); },
       {1, 0},
       {1},
       {}},
      {"service mode 1: result (1, 6)", {}, [] { ServiceMode(1); }, {1, 2, 3, 4, 0}, {}, {"1 6 1"}},
      {"service mode 2: result (1, 6)", {}, [] { ServiceMode(2); }, {1, 2, 3, 4, 0}, {}, {"1 6 1"}},
      {"service mode 3: start result 3 ends", {}, [] { ServiceMode(3); }, {1, 2, 3, 0}, {}, {}},
      {"reselection answers 1: report 1", {}, [] { call_SessionTestForceReselect(true, 1); }, {1, 2, 3, 4, 0}, {1}, {}},
      {"reselection refused: report 1",
       {},
       [] { call_SessionTestForceReselect(true, CALL_RESELECT_REFUSED); },
       {1, 2, 3, 4, 0},
       {1},
       {}},
      {"flag B, own call running: active at once",
       {{{0x11902, 0}, 1}},
       [] { OwnCallHere(true); },
       {1, 2, 3, 5},
       {},
       {}},
      {"flag B: the direct request's result (0, 0) runs the channel step",
       {{{0x11902, 0}, 1}},
       nullptr,
       {1, 2, 3, 4, 5},
       {},
       {"0 0 1"}},
      {"flag B with direct start allowed: the channel step",
       {{{0x11902, 0}, 1}},
       [] { call_OnMsg2849(); },
       {1, 2, 3, 4, 5},
       {},
       {}},
      {"mode 0: reset in state 4", {{{0x11909, 0}, 0}}, nullptr, {1, 2, 3, 4, 0}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(Join({SlotRows(0, 1), c.rows}));
    ServiceMode(0);
    OwnCall(false);
    OnPers([] { call_SessionTestForceReselect(true, 0); });
    if (c.before) OnPers(c.before);
    Clear();
    Cmd(0, 1, 0, 0, 0, 50);
    // The direct request is a service session on the slot's channel: the
    // session machine grants it at the channel request's outcome.
    if (std::string(c.name).starts_with("flag B: the direct")) OnPers([] { call_OnEvent0C10(); }, 50);
    EXPECT_EQ(Walk(), c.walk);
    EXPECT_EQ(Reports(), c.reports);
    EXPECT_EQ(Results(), c.results);
    const bool active = c.walk.back() == ALERT_ACTIVE;
    EXPECT_EQ(Jobs(), active ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
  }
}

// A report's bytes: requester node and port, two zero bytes, slot, value.
// The first on also sends CP 0x1803 {1} and event 0x2C56; the reset sends CP
// 0x1864 and 0x1866.
TEST_F(AlertServiceTest, ReportLayout) {
  Load(SlotRows(2, 1));
  OnPers([] { alert_ConditionSet(ALERT_CONDITION_8); });
  Clear();
  Cmd(0, 1, 2);
  EXPECT_EQ(OutIds(), (Strings{"C1803", "P2C56", "P2C05", "P142F", "C1864", "C1866"}));
  const Bytes want = {N(), 3, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1};
  ASSERT_EQ(g_out.size(), 6u);
  EXPECT_EQ(g_out[2].body, want);
  EXPECT_EQ(g_out[3].body, want);
}

// A busy channel with a scan channel: start result 5 retried every 100 ms
// until the tenth tick (1000 ms) posts code 1: result (1, 6), resent every
// 2000 ms until the off's release clears the code.
TEST_F(AlertServiceTest, BusyChannelRetriesThenResendsTheResult) {
  Load(SlotRows(0, 1));
  SelectionBusy(true);
  ScanChannel(true);
  Cmd(0, 1, 0, 0, 0, 5);
  EXPECT_EQ(V().slots[0].state, ALERT_STARTING);
  tk::RunFor(950);
  EXPECT_GE(V().slots[0].retries, 8u);
  EXPECT_EQ(Results(), Strings{});
  tk::RunFor(250);
  EXPECT_EQ(Results(), (Strings{"1 6 1"}));
  EXPECT_EQ(V().slots[0].state, ALERT_IDLE);
  tk::RunFor(2000);
  EXPECT_EQ(Results(), (Strings{"1 6 1", "1 6 1"}));
  tk::RunFor(2000);
  EXPECT_EQ(Results().size(), 3u);
  Cmd(0, 0);
  EXPECT_EQ(V().lastCode, 0u);
  tk::RunFor(5000);
  EXPECT_EQ(Results().size(), 3u) << "no resend after the release";
  SelectionBusy(false);
}

// A busy channel without a scan channel walks on; a free one once the
// retry runs goes on with the start.
TEST_F(AlertServiceTest, RetryGoesOnWhenTheChannelIsFree) {
  Load(SlotRows(0, 1));
  SelectionBusy(true);
  ScanChannel(true);
  Cmd(0, 1, 0, 0, 0, 5);
  SelectionBusy(false);
  tk::RunFor(150);
  EXPECT_EQ(V().slots[0].state, ALERT_ACTIVE);
  EXPECT_EQ(Results(), Strings{});
}

// Reselection pending: the 2000 ms supervision runs; the completion re-runs
// the channel step (done: active; refused: report 1 and end).
TEST_F(AlertServiceTest, ReselectionPendingCompletes) {
  for (const uint32_t refused : {0u, 1u}) {
    SCOPED_TRACE(refused != 0 ? "refused" : "done");
    Load(SlotRows(0, 1));
    OnPers([] { call_SessionTestForceReselect(true, CALL_RESELECT_LATER); });
    Cmd(0, 1);
    EXPECT_EQ(V().slots[0].state, ALERT_CHANNEL);
    tk::RunFor(1500);
    OnPers([refused] {
      const CallReselectDoneFn done = call_SessionTestReselectCallback();
      call_SessionTestForceReselect(true, 0);
      done(refused);
    });
    EXPECT_EQ(V().slots[0].state, refused != 0 ? ALERT_IDLE : ALERT_ACTIVE);
    EXPECT_EQ(Reports(), refused != 0 ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
    tk::RunFor(1000);
    EXPECT_EQ(tk::LastFatal(), nullptr);
  }
}

// No completion within 2000 ms stops the radio with the slot in state 4.
TEST_F(AlertServiceTest, ReselectionWithoutCompletionStops) {
  Load(SlotRows(1, 2));
  OnPers([] { call_SessionTestForceReselect(true, CALL_RESELECT_LATER); });
  Cmd(0, 1, 1);
  tk::RunFor(1900);
  EXPECT_FATAL(tk::RunFor(200), ALERT_FATAL_SUPERVISION, 1);
}

// Regression: an expiry queued before the supervision was restarted acted
// on the new wait and stopped the radio with a slot that had just reached
// state 4 again. It is dropped and counted; the new wait runs its full time.
TEST_F(AlertServiceTest, StaleSupervisionExpiryIsDropped) {
  Load(SlotRows(0, 1));
  OnPers([] { call_SessionTestForceReselect(true, CALL_RESELECT_LATER); });
  Cmd(0, 1);
  tk::RunFor(1000);
  OnPers([] {
    alert_TestPostExpiry(0);                // the old wait's expiry, queued
    call_SessionTestReselectCallback()(0);  // done; the step asks again: pending
  });
  EXPECT_EQ(V().slots[0].state, ALERT_CHANNEL);
  EXPECT_EQ(V().staleExpiries, 1u);
  tk::RunFor(1900);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_FATAL(tk::RunFor(200), ALERT_FATAL_SUPERVISION, 0);
}

// Two slots reaching state 4 while a reselection is pending: the second
// waits for the first; the completion takes both on (neither waits on the
// other in the re-run).
TEST_F(AlertServiceTest, ReselectionCompletionTakesEveryWaitingSlotOn) {
  Load(Join({SlotRows(0, 1), SlotRows(1, 1)}));
  OnPers([] { call_SessionTestForceReselect(true, CALL_RESELECT_LATER); });
  Cmd(0, 1, 0);
  Cmd(0, 1, 1);
  EXPECT_EQ(V().slots[0].state, ALERT_CHANNEL);
  EXPECT_EQ(V().slots[1].state, ALERT_CHANNEL);
  OnPers([] {
    const CallReselectDoneFn done = call_SessionTestReselectCallback();
    call_SessionTestForceReselect(true, 0);
    done(0);
  });
  EXPECT_EQ(V().slots[0].state, ALERT_ACTIVE);
  EXPECT_EQ(V().slots[1].state, ALERT_ACTIVE);
  tk::RunFor(2500);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// A slot switched off while it waits in state 4 reaches the last checks
// without its request once the reselection completes. Off trunked service it
// ends there: on a type-6 network in every switchable mode (the registration
// state word of that network) and on a conventional one alike.
TEST_F(AlertServiceTest, UnrequestedSlotEndsAtTheLastChecksOffTrunkedService) {
  struct Case {
    uint32_t type;
    uint32_t mode;
  };
  for (const Case c : {Case{6, 0}, Case{6, 1}, Case{6, 2}, Case{1, 0}}) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " mode " + std::to_string(c.mode));
    Load(SlotRows(0, 1));
    OnPers([c] {
      trk_ApplySwitchableMode(c.mode);
      trk_ChannelContextTestEdit()->networkType = c.type;
      call_SessionTestForceReselect(true, CALL_RESELECT_LATER);
    });
    Cmd(0, 1);
    ASSERT_EQ(V().slots[0].state, ALERT_CHANNEL);
    Cmd(0, 0);
    ASSERT_EQ(V().slots[0].state, ALERT_CHANNEL) << "the off leaves a waiting slot in state 4";
    Clear();
    OnPers([] {
      const CallReselectDoneFn done = call_SessionTestReselectCallback();
      call_SessionTestForceReselect(true, 0);
      done(0);
    });
    EXPECT_NE(V().slots[0].state, ALERT_ACTIVE);
    EXPECT_EQ(Jobs(), std::vector<uint32_t>{}) << "no job for a slot nobody requests";
    tk::RunFor(2500);
    EXPECT_EQ(tk::LastFatal(), nullptr);
    OnPers([] { trk_ChannelContextTestReset(); });
  }
}

// Ending an active slot: the off releases it (job released, call-end mark
// for mode 1); with the hold flag it goes through state 9 and the 300 ms
// restart. Condition 16 releases instead of stopping (report 1); condition 4
// stops it (state 7, job released with stop).
TEST_F(AlertServiceTest, EndingAnActiveSlot) {
  struct Case {
    const char* name;
    std::function<void()> end;
    std::vector<uint32_t> walk;  // after 5
    std::vector<uint32_t> reports;
    uint8_t stop;  // the job released with stop
  };
  const Case cases[] = {
      {"off", [] { Cmd(0, 0); }, {6, 0}, {}, 0},
      {"condition 16", [] { OnPers([] { alert_ConditionSet(ALERT_CONDITION_16); }); }, {6, 0}, {1}, 0},
      {"condition 4", [] { OnPers([] { alert_ConditionSet(ALERT_CONDITION_4); }); }, {7, 0}, {1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(SlotRows(0, 1));
    OnPers([] { call_AlertCallEndClear(); });
    Cmd(0, 1);
    ASSERT_EQ(V().slots[0].state, ALERT_ACTIVE);
    Clear();
    c.end();
    tk::RunFor(350);
    EXPECT_EQ(Walk(), c.walk);
    EXPECT_EQ(Reports(), c.reports);
    EXPECT_EQ(Jobs(), std::vector<uint32_t>{}) << "the job released";
    EXPECT_EQ(slotjob_TestView().stopRequested, c.stop);
    uint8_t marked = 9;
    OnPers([&marked] { marked = call_AlertCallEndMarked(); });
    EXPECT_EQ(marked, c.name == std::string("off") ? 1u : 0u) << "the call-end mark";
    OnPers([] { alert_ConditionClear(0x1F); });
  }
}

// Service 10 is held off for a call the slots carry (the session check of a
// mode-1 slot) and on again once the call is over: the status report of
// category 10 turns it on (code 1) when the last slot that took part goes
// idle, so the idle radio reports what it reported before the call. A slot
// that meets service 10 already off (state 2: switched off by its category)
// takes no hold and leaves it off.
TEST_F(AlertServiceTest, ServiceTenHeldOffForTheCallOnly) {
  // The category-10 status codes sent since the last look.
  const auto ten = [] {
    std::vector<uint32_t> out;
    for (const Bytes& b : Sent(0x1C5C))
      if (sys_GetBe32(b.data() + 4) == 10) out.push_back(sys_GetBe32(b.data() + 8));
    return out;
  };
  struct Case {
    const char* name;
    uint32_t stateBefore;  // of the exclusive level machine
    bool second;           // slot 1 also on, and off after slot 0
    std::vector<uint32_t> atOn, afterFirstOff, afterLastOff;
    uint32_t stateAfter;
  };
  const Case cases[] = {
      {"one slot", 0, false, {0}, {1}, {1}, 0},
      {"two slots: the hold outlasts the first", 0, true, {0}, {}, {1}, 0},
      {"service 10 already off: no hold taken, none released", 2, false, {}, {}, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(Join({SlotRows(0, 1, 3), SlotRows(1, 1, 2)}));
    OnPers([] { call_AlertCallEndClear(); });
    OnPers([&c] { call_ExclusiveTestSetState(c.stateBefore, false); });
    Clear();
    Cmd(0, 1, 0);
    if (c.second) Cmd(0, 1, 1);
    ASSERT_EQ(V().slots[0].state, ALERT_ACTIVE);
    EXPECT_EQ(ten(), c.atOn);
    EXPECT_EQ(call_ExclusiveLevelView().holdRequest, c.stateBefore == 0 ? 1u : 0u);
    Clear();
    Cmd(0, 0, 0);
    tk::RunFor(350);
    ASSERT_EQ(V().slots[0].state, ALERT_IDLE);
    const std::vector<uint32_t> first = ten();
    if (c.second) {
      EXPECT_EQ(first, c.afterFirstOff) << "slot 1 still carries the call";
      EXPECT_EQ(call_ExclusiveLevelView().holdRequest, 1u);
      Clear();
      Cmd(0, 0, 1);
      tk::RunFor(350);
      ASSERT_EQ(V().slots[1].state, ALERT_IDLE);
      EXPECT_EQ(ten(), c.afterLastOff);
    } else {
      EXPECT_EQ(first, c.afterLastOff);
    }
    EXPECT_EQ(call_ExclusiveLevelView().holdRequest, 0u);
    EXPECT_EQ(call_ExclusiveLevelView().state, c.stateAfter);
  }
}

// The job machines' call-backs: finish-all resets active slots with the
// result; the alert end sends CP 0x1866 at once (trunking's alert hook is
// off). Trunking takes no service code: a request of code 0x51 is refused
// (resource 16 never taken) and a completion of any code answers at once,
// so no slot waits for it.
TEST_F(AlertServiceTest, JobMachineCallbacks) {
  Load(SlotRows(0, 1));
  Cmd(0, 1);
  Clear();
  OnPers([] { slot_FinishAll(4); });
  EXPECT_EQ(V().slots[0].state, ALERT_IDLE);
  EXPECT_EQ(Reports(), (std::vector<uint32_t>{4}));
  Clear();
  OnPers([] { slot_AlertEnd(1); });
  EXPECT_EQ(OutIds(), (Strings{"C1866"}));
  EXPECT_EQ(trk_AlertHookEnabled(), 0);

  static std::vector<std::array<uint32_t, 3>> answers;
  answers.clear();
  const TrkServiceDoneFn done = [](uint32_t a, uint32_t b, uint32_t user) { answers.push_back({a, b, user}); };
  EXPECT_FALSE(trk_RequestServiceCode(1, 0, 0x51));
  EXPECT_EQ(tk::LogCount(TRK_LOG_SERVICE_CODE_REFUSED), 1u);
  struct Case {
    uint32_t code;
    std::array<uint32_t, 3> want;
    uint32_t logged;
  };
  for (const Case& c : {Case{0, {0, 1, 7}, 0}, Case{0x51, {0, 0, 7}, 1}}) {
    SCOPED_TRACE(c.code);
    answers.clear();
    tk::ClearLogs();
    OnPers([&] { trk_OnServiceDone(c.code, done, 7); });
    EXPECT_EQ(answers, (std::vector<std::array<uint32_t, 3>>{c.want})) << "answered at once";
    EXPECT_EQ(tk::LogCount(TRK_LOG_SERVICE_CODE_DONE), c.logged);
  }
}

// 0x0C33 / 0x0C34 switch mode 2 (events 0x2C36 / 0x2C37, the back-off on
// off); 0x2849 / 0x284A direct start.
TEST_F(AlertServiceTest, ModeTwoAndDirectStartMessages) {
  OnPers([] { call_OnEvent0C33(); });
  EXPECT_TRUE(alert_Mode2Allowed());
  OnPers([] { call_OnEvent0C34(); });
  EXPECT_FALSE(alert_Mode2Allowed());
  EXPECT_EQ(OutIds(), (Strings{"P2C36", "P2C37"}));
  EXPECT_EQ(call_OutgoingCallState(), OUTGOING_IDLE) << "the back-off acts on a connected set-up only";
  OnPers([] { call_OnMsg2849(); });
  EXPECT_EQ(V().directStart, 1u);
  OnPers([] { call_OnMsg284A(); });
  EXPECT_EQ(V().directStart, 0u);
}

// ---- Alert mode ----------------------------------------------------------------

// Slots 0 and 1 of profile values 1 and 2 (profile records 1 and 2), slot 2
// of value 0; priorities 1, 2, 0; a 5 s alert mode timeout.
class AlertModeTest : public AlertServiceTest {
 protected:
  // slot2Record: the profile record of slot 2 (0: value 0).
  void Mode(uint32_t priority0 = 1, uint32_t priority1 = 2, uint32_t slot2Record = 0, uint32_t priority2 = 0) {
    Load(Join({SlotRows(0, 1, priority0),
               SlotRows(1, 1, priority1),
               SlotRows(2, 1, priority2),
               {{{0x1190B, 0}, 1},
                {{0x1190B, 1}, 2},
                {{0x1190B, 2}, slot2Record},
                {{0x13B01, 1}, 1},
                {{0x13B01, 2}, 2},
                {{0x12201, 0}, 5}}}),
         3);
    // The emergency procedure idle (started), as after the request services' start.
    OnPers([] {
      if (call_EmergencyIsBusy()) call_EmergencyStart();
    });
    ASSERT_FALSE(call_EmergencyIsBusy());
  }
  static uint32_t Enter() {
    uint32_t r = 99;
    OnPers([&r] { r = alert_ModeEnter(); });
    return r;
  }
};

TEST_F(AlertModeTest, Refusals) {
  struct Case {
    const char* name;
    std::function<void()> set, undo;
  };
  const Case cases[] = {
      {"a busy slot with a profile value", [] { Cmd(0, 1, 0); }, [] { Cmd(0, 0, 0); }},
      {"the radio killed", [] { OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_KILLED, 0); }); },
       [] { OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0); }); }},
      {"an emergency running", [] { OnPers([] { ResetCallEmergency(); }); },
       [] { OnPers([] { call_EmergencyStart(); }); }},
      {"the override flag", [] { OnPers([] { cfg_SetOverrideFlag(1); }); },
       [] { OnPers([] { cfg_OverrideFlagTestReset(); }); }},
  };
  Mode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    EXPECT_EQ(Enter(), 2u);
    EXPECT_EQ(alert_ModeState(), 0u);
    c.undo();
    tk::RunFor(400);
  }
  EXPECT_EQ(ModeEvents(), std::vector<uint32_t>{});
  EXPECT_EQ(Enter(), 0u);
  EXPECT_EQ(ModeEvents(), (std::vector<uint32_t>{0}));
}

// Enter holds the slots of profile value 1 and 2; their ons put them in
// state 11 and the highest priority one posts its profile; the offs hand
// the profile to the remaining one, and the last off restarts the timer,
// sends 0x2C44 and 0x1CCB (3, 0) and, 40 ms later, the profile end; the
// timeout's 0x141F leaves with notify.
TEST_F(AlertModeTest, HeldSlotsAndTimeout) {
  Mode();
  ASSERT_EQ(Enter(), 0u);
  EXPECT_EQ((std::vector<uint32_t>{V().slots[0].modeHold, V().slots[1].modeHold, V().slots[2].modeHold}),
            (std::vector<uint32_t>{1, 1, 0}));
  EXPECT_EQ(ModeEvents(), (std::vector<uint32_t>{0}));
  Clear();
  Cmd(0, 1, 0, 0, 0, 60);
  EXPECT_EQ(V().slots[0].state, ALERT_HELD);
  EXPECT_EQ(V().heldActive, 1u);
  EXPECT_EQ(Choices(), (Strings{"0 1"}));
  EXPECT_EQ(OutIds(), (Strings{"P2C43"})) << "the 40 ms notification of kind 0";
  EXPECT_EQ(Special(), "enter 1");
  Cmd(0, 1, 1);
  EXPECT_EQ(Choices(), (Strings{"0 1", "1 2"}));
  EXPECT_EQ(Special(), "enter 2");
  Cmd(0, 1, 2);
  EXPECT_EQ(V().slots[2].state, ALERT_ACTIVE) << "not held: walks as usual";
  EXPECT_EQ(Special(), "");
  Clear();
  Cmd(0, 0, 1);
  EXPECT_EQ(Special(), "enter 1");
  EXPECT_EQ(V().heldActive, 1u);
  Clear();
  tk::RunFor(5000);
  EXPECT_EQ(alert_ModeState(), 1u) << "the timer stopped while a held slot was active";
  Cmd(0, 0, 0, 0, 0, 60);
  EXPECT_EQ(V().heldActive, 0u);
  EXPECT_EQ(OutIds(), (Strings{"P2C44"}));
  EXPECT_EQ(Choices(), (Strings{"3 0"}));
  EXPECT_EQ(Special(), "leave");
  tk::RunFor(4800);
  EXPECT_EQ(alert_ModeState(), 1u);
  tk::RunFor(300);
  EXPECT_EQ(alert_ModeState(), 0u) << "0x141F left the mode";
  EXPECT_EQ(ModeEvents(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(V().slots[0].modeHold, 0u);
}

// "At least": an equal newcomer takes the profile; on the off step the
// first remaining held slot on a tie gets it. 0x141F leaves nothing while a
// held slot is active.
TEST_F(AlertModeTest, EqualPriorities) {
  Mode(3, 3, 1, 3);  // slot 2 of profile value 1 too
  ASSERT_EQ(Enter(), 0u);
  Cmd(0, 1, 1);
  EXPECT_EQ(Special(), "enter 2");
  Cmd(0, 1, 0);
  EXPECT_EQ(Special(), "enter 1");
  Cmd(0, 1, 2);
  EXPECT_EQ(Special(), "enter 1");
  OnPers([] { call_OnRequest141F(); });
  EXPECT_EQ(alert_ModeState(), 1u) << "a held slot is active";
  Clear();
  Cmd(0, 0, 2);
  EXPECT_EQ(Special(), "enter 1");
  Cmd(0, 0, 0);
  EXPECT_EQ(Special(), "enter 2");
}

// Leave with and without notify: held slots back to idle, 0x2C44, the
// profile end when a held slot was active, the status event only with
// notify. The toggle leaves when on, else enters.
TEST_F(AlertModeTest, LeaveAndToggle) {
  for (const uint32_t notify : {1u, 0u}) {
    SCOPED_TRACE(notify);
    Mode();
    ASSERT_EQ(Enter(), 0u);
    Cmd(0, 1, 0);
    Clear();
    OnPers([notify] { alert_ModeLeave(notify); }, 60);
    EXPECT_EQ(V().slots[0].state, ALERT_IDLE);
    EXPECT_EQ(V().slots[0].modeHold, 0u);
    EXPECT_EQ(OutIds(), (Strings{"P2C44"}));
    EXPECT_EQ(Special(), "leave");
    EXPECT_EQ(ModeEvents(), notify != 0 ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
  }
  uint32_t r = 9;
  OnPers([&r] { r = alert_ModeToggle(); });
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(alert_ModeState(), 1u);
  OnPers([&r] { r = alert_ModeToggle(); });
  EXPECT_EQ(alert_ModeState(), 0u);
}

}  // namespace alert_service_test
