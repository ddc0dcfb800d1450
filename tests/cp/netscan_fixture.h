// A booted radio (NetworkFixture) whose codeplug has six zone-channel
// entries on six channels, entries 0 and 1 on the P25 trunked network 2 and
// entries 2..5 on the conventional network 1, and scan list 0 with the
// members 1, 2 and 3; the network scan, its session client and the
// trunking and call-service stand-ins fresh, and one ordered log of what
// the stand-ins were asked and what the scan posted to the CP task.
#pragma once

#include <string>
#include <vector>

#include "calls/activity_stack.h"
#include "calls/arbiter/activity_arbiter.h"
#include "calls/call_requests.h"
#include "tests/doubles/calls/channel_selection_tap.h"
#include "calls/indications.h"
#include "cp/netscan/net_scan.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/netscan/net_scan_select.h"
#include "cp/netscan/selection_client.h"
#include "core/bitfield.h"
#include "cp/scan/channel_sweep.h"
#include "tests/cp/sample_script.h"
#include "tests/cp/network_fixture.h"
#include "tests/doubles/cp/net_scan_ask_tap.h"
#include "tests/doubles/cp/net_scan_select_tap.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "trunking/site_events.h"
#include "trunking/activity_links.h"
#include "trunking/group_activity.h"
#include "trunking/registration_records.h"
#include "trunking/report_hooks.h"
#include "trunking/scan_members.h"
#include "trunking/trk_admission.h"
#include "trunking/scan_queries.h"
#include "pers/pers_post.h"
#include "tests/doubles/calls/session_recorder.h"
#include "tests/doubles/calls/arbiter_tap.h"

class NetScanTest : public NetworkFixture {
 protected:
  using Strings = std::vector<std::string>;
  static constexpr uint16_t kHome = 0;  // the selected entry, trunked
  static constexpr uint16_t kTrunkedMember = 1;
  static constexpr uint16_t kConv2 = 2;
  static constexpr uint16_t kConv3 = 3;
  static constexpr uint16_t kNone = 0xFFFF;

  void SetUp() override {
    NetworkFixture::SetUp();
    call_NetScanStandinsTestReset();
    call_SelectionTestReset();
    sample_script::Clear();
    call_RequestStandinsTestReset();
    OnPers([] {
      // The scan's tests play the session machine: its steps are recorded.
      call_SessionMachineTestReset();
      call_SessionTestStandIn(true);
      call_SessionTestForceReselect(true, CALL_RESELECT_AS_MANAGER);
      pers_NetScanTestReset();
      pers_SelectionClientTestReset();
      trk_ReportHooksTestReset();
      call_ActivityStackTestReset();
      call_IndicationsTestReset();
      trk_GroupActivityTestClear();
      trk_ActivityLinksTestArmHook();
      ResetSessions();
    });
    L().clear();
    Call().log = &L();
    Req().log = &L();
    pers_NetScanSelectTestTap([](const std::string& call) { L().push_back(call); });
    pers_NetScanTraceTap([](const char* what) { L().push_back(what); });
    // The test plays the arbiter: its calls are logged, its client kept.
    Arbiter() = nullptr;
    call_ArbiterTestTap(
        [](const std::string& call, ArbiterClient* client) {
          Call().calls.push_back(call);
          if (Call().log != nullptr) Call().log->push_back(call);
          Arbiter() = client;
        },
        true);
    // The selected entry's channel on the trunked network 2.
    trk_ChannelContextTestReset();
    trk_ChannelContextTestEdit()->channelIndex = kHome;
    trk_ChannelContextTestEdit()->networkIndex = 2;
    trk_ChannelContextTestEdit()->networkType = 3;
    trk_SiteEventsTestPowerUp();
    trk_SiteEventsTestEdit()->siteHuntState = 2;
    call_SelectionTestRecord()->selectedAddress = kHome;
    // The selection's address and channel reports, as the scan's steps.
    call_SelectionSetSendTap([](uint32_t, const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      if (m->id == 0x2C18) L().push_back("call_OnAddressSelected " + std::to_string(b[14] << 8 | b[15]));
      if (m->id == 0x2C1B) L().push_back("call_OnChannelReported " + std::to_string(b[12] << 8 | b[13]));
    });
    // The call services' call reports to the PERS task (0x1C80 from node 4,
    // port 2): "call report <kind> <code>".
    pers_SetPostTap([](const TaskMessage* m) {
      if (m->id != PERS_MSG_CALL_RESULT) return;
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      if (b[8] != 4 || b[9] != 2) return;
      L().push_back("call report " + std::to_string(sys_GetBe32(b + 20)) + " " + std::to_string(sys_GetBe32(b + 12)));
    });
  }
  void TearDown() override {
    pers_SetPostTap(nullptr);
    call_SelectionSetSendTap(nullptr);
    pers_NetScanTraceTap(nullptr);
    pers_NetScanSelectTestTap(nullptr);
    call_ArbiterTestTap(nullptr, false);
    NetworkFixture::TearDown();
  }

  // The codeplug with more rows (lists 0 and 1, members on nodes 1..),
  // tables grown further and word arrays (texts).
  void Plan(const Rows& more = {}, const Tables& more_tables = {}, const Arrays& arrays = {}) {
    Rows rows = {{{0x1C800, 2}, 3}};
    for (uint16_t c = 0; c < 6; ++c) {
      rows[{0x10518, c}] = c < 2 ? 2 : 1;
      rows[{0x10510, c}] = 400'000'000u + 25'000u * c;
      rows[{0x10511, c}] = 10u + c;
      rows[{0x10513, c}] = 0;
      rows[{0x10525, c}] = 0;
      rows[{0x10701, c}] = c;
    }
    // The networks' System ID and WACN 0: a talkgroup record's 0 (the
    // network's own) and the channels' keys on the conventional network 1
    // then read {talkgroup, 0, 0}.
    for (uint16_t n = 0; n < 3; ++n) {
      rows[{0x1E600, n}] = 0;
      rows[{0x1E601, n}] = 0;
    }
    rows[{0x1CA0C, 0}] = 0;  // talkgroup record 0: 0x1CA0C clear, record 1: set
    rows[{0x1CA0C, 1}] = 1;
    rows[{0x11007, 0}] = 0;
    rows[{0x11008, 0}] = 0;
    rows[{0x1100C, 0}] = 1;
    Ring(&rows, 0, 1, {{kTrunkedMember, 0}, {kConv2, 0}, {kConv3, 0}});
    for (const auto& [k, v] : more) rows[k] = v;
    Tables tables = {{5, 6}, {7, 6}, {16, 2}, {18, 10}, {200, 3}, {202, 2}};
    for (const auto& [t, n] : more_tables) tables[t] = n;
    Build(rows, tables, arrays);
  }

  // Talkgroup record `record` (table 0x1CA): group, list, System ID, WACN.
  static void TalkgroupRecord(Rows* rows, uint16_t record, uint16_t group, uint16_t list = 1, uint16_t system = 0,
                              uint32_t wacn = 0) {
    (*rows)[{0x1CA00, record}] = wacn;
    (*rows)[{0x1CA01, record}] = system;
    (*rows)[{0x1CA02, record}] = group;
    (*rows)[{0x1CA03, record}] = list;
  }

  static std::vector<std::string>& L() {
    static std::vector<std::string> v;
    return v;
  }
  // The flags (option bits 0..1) and test flag (the mark) of key group key.
  // On the PERS task, after ActivityKey.
  static void AliasFlags(uint16_t key, uint8_t flags, bool test = false) {
    trk_GroupActivityTestSetOption(key, flags);
    if (test) trk_MarkGroupActivity(key);
  }
  // A key group ("trunking alias") of the group call activity tracker with
  // its members, of kind 1 unless said, addressed to unit when not 0. On the
  // PERS task.
  static void ActivityKey(uint16_t key, std::vector<uint16_t> members = {}, uint32_t kind = 1, uint32_t unit = 0) {
    trk_GroupActivityTestAdd(key, kind, static_cast<uint16_t>(members.size()), members.data(), unit);
  }
  // True when trunking's pending mode was reset since the last look (the
  // reset clears the pending-link hook; the look installs it again).
  static bool PendingModeReset() {
    const bool reset = trk_ActivityLinksTestView().pendingLinkHook == nullptr;
    trk_ActivityLinksTestArmHook();
    return reset;
  }
  // The tracker's home-call group on the registration's system: the member
  // a kind-2 key group picks when nothing else applies. On the PERS task.
  static void ActivityHome(uint16_t group) {
    trk_GroupActivityTestSetHome({group, trk_GetRegisteredField2(), trk_GetRegisteredField3()});
  }
  static CallNetScanFake& Call() { return *call_NetScanFake(); }
  // What the call services know of the scan (PERS task record).
  static const CallScanNote& Note() { return call_ScanNote(); }
  // The last landing report as "entry class fromGrant first", "none" when
  // there was none since the last Forget().
  static std::string Landing() {
    const CallScanNote& n = Note();
    if (n.landedEntry == kNone) return "none";
    return std::to_string(n.landedEntry) + " " + std::to_string(n.landedClass) + " " + std::to_string(n.fromGrant) +
           " " + std::to_string(n.firstLanding);
  }
  static void ForgetLanding() { call_ScanNoteTestEdit()->landedEntry = kNone; }
  static ChannelSelection& Sel() { return *call_SelectionTestRecord(); }
  // The cached trunked-member test of scan list 0 answers `usable`.
  static void ListUsable(bool usable) {
    Sel().usableChannel = 0;
    Sel().usableFlag = usable ? 1 : 0;
  }
  // The scan's arbiter client as its last arbiter call named it.
  static ArbiterClient*& Arbiter() {
    static ArbiterClient* client;
    return client;
  }
  static CallRequestFake& Req() { return *call_RequestFake(); }
  // The session machine's part: session h granted, or gone (its close done,
  // or superseded when no close names it).
  static void Grant(uint32_t h = kScanSession) {
    OnPers([h] { call_GetSessionOps(h)->granted(h, call_GetSessionNode(h), call_GetSessionPort(h)); });
  }
  static void Gone(uint32_t h = kScanSession) {
    OnPers([h] { call_SessionGone(h); });
  }
  static constexpr uint32_t kScanSession = 1;
  // The session table with only the base call session (PERS task).
  static void ResetSessions() {
    call_RequestsTestReset();
    uint32_t base = CALL_NO_SESSION;
    (void)call_OpenTrunkedSession(4, 2, kHome, 0, 0, 0, &base, nullptr);
  }
  // The entry of the scan's session (0xFFFF when none is open).
  static uint16_t SessionEntry() {
    uint16_t e = 0;
    OnPers([&e] { e = call_GetSessionChannel(kScanSession); });
    return e;
  }
  static NetScanState& S() { return *pers_NetScanTestState(); }
  // Trunking's scan group as the CP task holds it, and a group posted to it
  // (so a later clearing post shows).
  static uint16_t ScanGroup() { return trk_AdmissionView().scan_group; }
  static void ScanGroupSet(uint16_t group) {
    OnPers([group] { trk_PostScanGroup(group); });
  }
  static void OnPers(std::function<void()> fn, uint64_t ms = 5) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(ms);
  }
  // Starts the scan of list 0 with the selected entry and clears the log.
  static void Start(uint16_t selected = kHome, uint32_t return_first = 0, uint16_t list = 0) {
    OnPers([=] { pers_NetScanStart(list, selected, return_first); });
    L().clear();
  }
  static int16_t Threshold(uint16_t entry) {
    int16_t t = 0;
    RunOnTask(TASK_CP, [&] { t = cp_SignalMonitorChannelThreshold(entry); });
    return t;
  }
  static size_t Count(const std::string& what) {
    size_t n = 0;
    for (const std::string& s : L()) n += s == what ? 1 : 0;
    return n;
  }
  // From a started scan to a visit of entry 2 (state 6, visit state 3,
  // session 1 open), the log cleared.
  static void Visit() {
    OnPers([] {
      S().state = NETSCAN_SAMPLING;
      S().sampled = kConv2;
      pers_NetScanMeasureResult(kConv2, 0, NETSCAN_ACTIVITY_LEVEL);
    });
    Grant();
    ASSERT_EQ(S().state, NETSCAN_VISITING);
    ASSERT_EQ(S().visit_state, VISIT_WAITING);
    L().clear();
  }
  // A fresh session client with the scan's operation set registered (PERS
  // task).
  static void FreshClient() {
    pers_SelectionClientTestReset();
    S().client_registered = 0;
    pers_NetScanSessionClientRegister();
  }
  // Scan state fields set on the PERS task, the log cleared.
  static void Set(std::function<void(NetScanState&)> fn) {
    OnPers([&] { fn(S()); });
    L().clear();
    tk::ClearLogs();
  }
  // The step's log, cleared for the next.
  static Strings Take() {
    Strings s = L();
    L().clear();
    return s;
  }
};
