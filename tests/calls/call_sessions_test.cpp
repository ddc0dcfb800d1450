// Call sessions walked on the session machine of the CP side with a scripted
// slot layer: opens and their refusals, the channel service's answers in each
// switching state, establishing (the hold table, 0x1C4C, the close timer),
// closing and cancelling, the activity operations, plain sessions and the
// handles that keep a stale close from reaching a reused record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "calls/emergency/call_sessions.h"
#include "calls/emergency/exclusive_level.h"
#include "calls/emergency/monitor_request.h"
#include "calls/session_slots_test_hooks.h"
#include "calls/slots/request_posting.h"
#include "core/bitfield.h"
#include "cp/network/signalling_services.h"
#include "cp/network/signalling_session.h"
#include "pers/core/pers_routing.h"
#include "pers/status/request_gate.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/pers/request_gate_tap.h"

namespace call_sessions_test {

constexpr uint32_t kKey = 48;    // listed in list 0 of network 0's profile keys
constexpr uint32_t kOther = 49;  // listed too
constexpr uint8_t kSessionNode = 4;
constexpr uint8_t kSessionPort = 2;
constexpr uint16_t kChannel = 0;

using ReportRow = std::array<uint32_t, 6>;  // kind, code, node, port, extra, tag
std::vector<ReportRow> g_reports;
void RecordReport(const SessionReport* r) {
  g_reports.push_back({r->kind, r->code, r->node, r->port, r->extra, r->tag});
}

std::vector<std::string> g_owner;
void OwnerConfirmed(SessionObject*, uint32_t value) { g_owner.push_back("confirmed " + std::to_string(value)); }
void OwnerClosed(SessionObject*, uint32_t) { g_owner.emplace_back("closed"); }
constexpr SessionOwnerTable kOwner = {OwnerConfirmed, OwnerClosed};

std::vector<std::vector<uint8_t>> g_cpSent;  // request gate sends to the CP task, from byte 8

// Slot scripts: what the slot layer answers to each open.
const std::vector<SessionSlotScriptStep> kSucceeds = {{SLOT_REPORT_STARTED, 0}, {SLOT_REPORT_ENDED, 0}};
const std::vector<SessionSlotScriptStep> kFails = {{SLOT_REPORT_STARTED, 0}, {SLOT_REPORT_FAILURE, 0}};
const std::vector<SessionSlotScriptStep> kEmpty = {{SLOT_REPORT_PROGRESS, CP_SIGNAL_UNREADABLE}};
const std::vector<SessionSlotScriptStep> kSilent = {};

class CallSessionsTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    // Network 0 (channel 0's): profile key 5, keys 48 and 49 listed in list
    // 0; key 48 also has `list1` entries in list 1; profile flag 0x14306
    // (activity type 34, which needs no channel session) as `flag6`.
    Plan(0, 1);
    g_reports.clear();
    g_owner.clear();
    g_cpSent.clear();
    call_SessionSlotsTestReset(true);
    OnPers([] {
      call_ExclusiveTestReset();
      call_MonitorTestReset();
      cp_SignallingSessionTestReset();
      cp_SignallingSessionBusySet(0);
      cp_SessionPoolClear();
      pers_RequestGateInit(&call_RequestGatePolicy);
      pers_RequestGateSendTap([](const TaskMessage* m) {
        const auto* b = reinterpret_cast<const uint8_t*>(m);
        g_cpSent.emplace_back(b + 8, b + m->size);
      });
    });
    Bodies().clear();
    tk::ClearLogs();
  }
  void TearDown() override {
    pers_RequestGateSendTap(nullptr);
    OnPers([] { cp_SessionPoolClear(); });
    CallsTest::TearDown();
  }
  void Plan(uint32_t list1, uint32_t flag6) {
    Arrays arrays = {{{0x14403, 0}, {1}}, {{0x14403, 1}, {1}}};
    if (list1 != 0) arrays[{0x14402, 0}] = std::vector<uint32_t>(list1, 1);
    Plug({{{0x11526, 0}, 5},
          {{0x14300, 0}, 5},
          {{0x14303, 0}, 0},
          {{0x14306, 0}, flag6},
          {{0x14400, 0}, 5},
          {{0x14401, 0}, kKey},
          {{0x14400, 1}, 5},
          {{0x14401, 1}, kOther}},
         arrays, {{0x44, 2}});
  }
  // The slots' air side: the script's reports at each open; none (silent)
  // holds the slot open.
  static void Script(const std::vector<SessionSlotScriptStep>& s) {
    call_SessionSlotsTestHoldReports(true);
    call_SessionSlotsTestScript(s.empty() ? nullptr : s.data(), static_cast<uint32_t>(s.size()));
  }
  static void Open(uint32_t mode, uint32_t key = kKey, uint8_t port = kSessionPort, uint16_t extra = 0x0107) {
    OnPers(
        [=] {
          call_SessionOpenAddress(RecordReport, kSessionNode, port, kChannel, extra, key, CALL_SESSION_CLASS, mode, 3);
        },
        50);
  }
  static SessionObject* Find(uint32_t key, uint32_t port = kSessionPort) {
    for (SessionObject* s = cp_SessionFirst(); s != nullptr; s = s->next)
      if (s->key == key && s->requesterPort == port) return s;
    return nullptr;
  }
  static uint32_t Live() {
    uint32_t n = 0;
    for (SessionObject* s = cp_SessionFirst(); s != nullptr; s = s->next) ++n;
    return n;
  }
  using Hold = std::vector<std::pair<uint32_t, uint16_t>>;
  static Hold Holds() {
    Hold out;
    for (uint32_t i = 0; i < CP_SESSION_POOL; ++i) {
      uint32_t key = 0;
      uint16_t channel = 0;
      (void)cp_SessionSlotGet(i, &key, &channel);
      if (key != 0) out.emplace_back(key, channel);
    }
    return out;
  }
  // 0x1C4C values (byte 24) with their key and mode.
  static std::vector<std::array<uint32_t, 3>> Replies() {
    std::vector<std::array<uint32_t, 3>> out;
    for (const Bytes& b : Sent(0x1C4C)) {
      EXPECT_EQ(b[0], kSessionNode);
      EXPECT_EQ(sys_GetBe16(b.data() + 4), kChannel);
      out.push_back({sys_GetBe32(b.data() + 8), sys_GetBe32(b.data() + 12), b[16]});
    }
    return out;
  }
  static ReportRow R(uint32_t kind, uint32_t code, uint8_t port = kSessionPort) {
    return {kind, code, kSessionNode, port, 7, 3};
  }
  // The close timer's 0x142A as the radio mode's dispatch hands it over
  // (the test kit's PERS mode does not route it).
  static void Route142A() {
    for (const Bytes& b : Sent(CALL_MSG_SESSION_CLOSE)) Close142A(sys_GetBe32(b.data()));
  }
  static void Close142A(uint32_t handle) {
    OnPers([handle] {
      alignas(8) uint8_t m[12] = {};
      *reinterpret_cast<TaskMessage*>(m) = {sizeof m, CALL_MSG_SESSION_CLOSE, MSG_KIND_PLAIN};
      sys_PutBe32(m + 8, handle);
      call_OnRequest142A(reinterpret_cast<TaskMessage*>(m));
    });
  }
};

TEST_F(CallSessionsTest, AddressKeyListedNowhereOrNoFreeRecord) {
  Script(kSilent);
  Open(1, 77);
  EXPECT_EQ(g_reports, std::vector<ReportRow>{R(1, 5)});
  EXPECT_EQ(Live(), 0u);
  EXPECT_EQ(call_ActivityLevel() + call_ActivityQueueLength(), 0u) << "nothing pushed";

  g_reports.clear();
  for (uint8_t port = 1; port <= 4; ++port) Open(0, kKey, port);
  EXPECT_EQ(Live(), 4u);
  EXPECT_TRUE(g_reports.empty());
  Open(0, kKey, 5);
  EXPECT_EQ(g_reports, std::vector<ReportRow>{R(1, 8, 5)});
  EXPECT_EQ(Live(), 4u);
}

// Each mode against the channel service's answer: 2 (success) establishes,
// 1 (empty sequence) asks a second time, 0 (failure) ends with (1, 8).
TEST_F(CallSessionsTest, ChannelServiceAnswersByMode) {
  struct Case {
    const char* what;
    uint32_t mode;
    const std::vector<SessionSlotScriptStep>* script;
    bool confirmed;  // 0x2C06 sent
    uint32_t state;  // afterwards; released records read as 0xFF
    Hold hold;
    std::vector<std::array<uint32_t, 3>> replies;
    std::vector<ReportRow> reports;
  };
  const Case cases[] = {
      {"mode 0, success", 0, &kSucceeds, true, CALL_SESSION_ESTABLISHED, {{kKey, kChannel}}, {{0, kKey, 0}}, {}},
      {"mode 0, failure", 0, &kFails, true, 0, {}, {}, {R(1, 8)}},
      {"mode 0, empty twice: switched on again", 0, &kEmpty, false, 0, {{kKey, kChannel}}, {{1, kKey, 0}}, {R(0, 0)}},
      {"mode 1, success", 1, &kSucceeds, true, 0, {{kKey, kChannel}}, {{1, kKey, 0}}, {R(0, 0)}},
      {"mode 1, failure", 1, &kFails, true, 0, {}, {}, {R(1, 8)}},
      {"mode 2, success", 2, &kSucceeds, false, 0, {}, {{2, kKey, 0}}, {R(0, 0)}},
      {"mode 2, empty", 2, &kEmpty, false, 0, {}, {}, {R(0, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnPers([] {
      cp_SessionPoolClear();
      call_ActivityStackTestReset();
    });
    g_reports.clear();
    Bodies().clear();
    Script(*c.script);
    Open(c.mode);
    tk::RunFor(100);
    const SessionObject* s = Find(kKey);
    EXPECT_EQ(s != nullptr ? s->state : 0xFFu, c.state);
    EXPECT_EQ(Holds(), c.hold);
    EXPECT_EQ(Replies(), c.replies);
    EXPECT_EQ(g_reports, c.reports);
    const std::vector<Bytes> confirmed = Sent(CALL_MSG_SESSION_CONFIRMED);
    EXPECT_EQ(confirmed.size(), c.confirmed ? 1u : 0u);
    if (!confirmed.empty()) {
      Bytes want(16, 0);
      want[0] = kSessionPort;
      want[4] = 100;
      want[12] = CALL_SESSION_CLASS;
      Put16(&want, 14, kChannel);
      EXPECT_EQ(confirmed[0], want);
    }
  }
}

TEST_F(CallSessionsTest, EstablishedSessionHoldsServiceTenUntilItsTimerClosesIt) {
  Plan(2, 0);
  Script(kSucceeds);
  Open(0);
  tk::RunFor(100);
  EXPECT_EQ(Replies(), (std::vector<std::array<uint32_t, 3>>{{0, kKey, 1}})) << "key 48 has list 1 entries";
  EXPECT_EQ(call_GetTopActivityType(), CALL_SESSION_TYPE_BASE);
  EXPECT_EQ(call_ExclusiveLevelView().holdSessions, 1) << "the session holds service 10 off";
  EXPECT_EQ(call_ExclusiveLevelView().state, 2u);
  EXPECT_EQ(Sent(0x1C4B).size(), 1u);

  tk::RunFor(CALL_SESSION_CLOSE_MS - 200);
  EXPECT_TRUE(g_reports.empty());
  tk::RunFor(400);
  Route142A();
  EXPECT_EQ(g_reports, std::vector<ReportRow>{R(2, 7)});
  EXPECT_EQ(Holds(), Hold{});
  EXPECT_EQ(Find(kKey), nullptr) << "released";
  EXPECT_EQ(call_ExclusiveLevelView().holdSessions, 0) << "held, then released";
  EXPECT_EQ(call_ExclusiveLevelView().state, 0u);
  const std::vector<Bytes> words = Sent(0x1C4B);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(sys_GetBe32(words[1].data() + 4), 0u);
}

TEST_F(CallSessionsTest, StaleCloseTimerMessageIsDroppedAfterTheRecordIsReused) {
  Script(kSucceeds);
  Open(0);
  tk::RunFor(100);
  const uint32_t old = cp_SessionHandle(Find(kKey));
  bool any = false;
  OnPers([&any] { any = call_OnMsg2830A(); });
  EXPECT_TRUE(any);
  EXPECT_EQ(Live(), 0u);
  // A new open takes the same record.
  Script(kSilent);
  Open(0, kOther);
  const SessionObject* s = Find(kOther);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(cp_SessionHandle(s), old);
  g_reports.clear();
  tk::ClearLogs();
  Close142A(old);
  EXPECT_TRUE(tk::Logged(CALL_LOG_SESSION_HANDLE));
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(Find(kOther), s);
  EXPECT_EQ(s->state, CALL_SESSION_ON_MODE0);
  EXPECT_EQ(s->closePending, 0);
}

TEST_F(CallSessionsTest, EstablishingClosesEveryOtherSession) {
  Script(kSucceeds);
  Open(0);
  tk::RunFor(100);
  Open(0, kOther, 3);
  tk::RunFor(100);
  EXPECT_EQ(g_reports, std::vector<ReportRow>{R(2, 7)}) << "the first session, closed by the second";
  EXPECT_EQ(Find(kKey), nullptr);
  ASSERT_NE(Find(kOther, 3), nullptr);
  EXPECT_EQ(Find(kOther, 3)->state, CALL_SESSION_ESTABLISHED);
  EXPECT_EQ(Holds(), (Hold{{kOther, kChannel}}));
}

TEST_F(CallSessionsTest, CloseAskedWhileSwitchingOnEndsInZeroZero) {
  Script(kSilent);
  Open(0);
  bool any = false;
  OnPers([&any] { any = call_OnMsg2830A(); });
  EXPECT_TRUE(any);
  ASSERT_NE(Find(kKey), nullptr);
  EXPECT_EQ(Find(kKey)->closePending, 1);
  EXPECT_TRUE(g_reports.empty());
  // The channel service succeeds now.
  OnPers(
      [] {
        cp_SignallingSlotAccepted(0);
        cp_SignallingSlotDone(0);
      },
      50);
  EXPECT_EQ(g_reports, std::vector<ReportRow>{R(0, 0)});
  EXPECT_EQ(Holds(), Hold{});
  EXPECT_EQ(Find(kKey), nullptr);
  EXPECT_EQ(call_ExclusiveLevelView().holdSessions, 0) << "held, then released";
  EXPECT_EQ(call_ExclusiveLevelView().state, 0u);
}

TEST_F(CallSessionsTest, SecondOpenWhileSwitchingOnChangesOnlyExtra) {
  Script(kSilent);
  Open(0);
  const uint32_t pushed = call_ActivityLevel() + call_ActivityQueueLength();
  Open(0, kKey, kSessionPort, 0x0209);
  EXPECT_EQ(Live(), 1u);
  EXPECT_EQ(Find(kKey)->extra, 0x0209);
  EXPECT_EQ(Find(kKey)->state, CALL_SESSION_ON_MODE0);
  EXPECT_EQ(call_ActivityLevel() + call_ActivityQueueLength(), pushed);
}

TEST_F(CallSessionsTest, SecondTextReplacesTheFirst) {
  Script(kSucceeds);
  OnPers([] { call_SessionOpenText(RecordReport, kSessionNode, kSessionPort, kChannel, 0, 0, "first"); }, 100);
  ASSERT_NE(Find(CALL_SESSION_KEY_TEXT), nullptr);
  EXPECT_EQ(Find(CALL_SESSION_KEY_TEXT)->state, CALL_SESSION_ESTABLISHED);
  Script(kSilent);
  OnPers([] { call_SessionOpenText(RecordReport, kSessionNode, kSessionPort, kChannel, 0, 0, "second"); }, 100);
  const SessionObject* s = Find(CALL_SESSION_KEY_TEXT);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->text, "second");
  EXPECT_EQ(s->state, CALL_SESSION_ON_AGAIN);
  EXPECT_EQ(cp_SignallingSessionView().a, 1u) << "switched on again";
  EXPECT_EQ(cp_SignallingSessionView().data, s->text);
}

TEST_F(CallSessionsTest, CloseAllReportsPlainSessionsWithoutCancellingThem) {
  bool any = true;
  OnPers([&any] { any = call_OnMsg2830A(); });
  EXPECT_FALSE(any) << "none existed";

  Script(kSilent);
  OnPers([] { call_SessionOpenPlain(RecordReport, &kOwner, kSessionNode, 6, kChannel, 0); }, 50);
  Open(0);
  OnPers([&any] { any = call_OnMsg2830A(); });
  EXPECT_TRUE(any);
  const SessionObject* plain = Find(CALL_SESSION_KEY_TEXT, 6);
  ASSERT_NE(plain, nullptr) << "not cancelled";
  EXPECT_EQ(plain->resultKind, 2u);
  EXPECT_EQ(plain->resultCode, 7u);
  EXPECT_EQ(Find(kKey)->closePending, 1) << "the address session is cancelled";
}

TEST_F(CallSessionsTest, PlainSessionCommandAndItsSlotAnswers) {
  OnPers([] { call_MonitorTestSet(kChannel, CALL_MONITOR_ON); });
  OnPers([] { call_SessionOpenPlain(RecordReport, &kOwner, kSessionNode, kSessionPort, kChannel, 0); }, 50);
  SessionObject* s = Find(CALL_SESSION_KEY_TEXT);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(g_cpSent.size(), 1u);
  const Bytes& sent = g_cpSent[0];  // 0x180B from byte 8: word, slot, flags, 0, payload
  ASSERT_EQ(sent.size(), 28u);
  EXPECT_EQ(sys_GetBe32(sent.data()), 7u);
  // {1, 1, 221, 0, flags}: type 1, the u16 value 1, word A 221, word B 0,
  // options 0x20 (the monitor is on).
  const Bytes payload = {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0xDD, 0, 0, 0, 0, 0, 0, 0, 0x20};
  EXPECT_EQ(Bytes(sent.begin() + 8, sent.end()), payload);
  // The CP task reads the same fields back from the 36-byte message.
  Bytes msg(CALL_REQ_BYTES_180B, 0);
  *reinterpret_cast<TaskMessage*>(msg.data()) = {CALL_REQ_BYTES_180B, 0x180B, MSG_KIND_HEAP_BUILT};
  std::copy(sent.begin(), sent.end(), msg.begin() + 8);
  CpSignallingRequest parsed{};
  bool ok = false;
  OnCp([&] {
    ok = cp_SignallingRequestParse(reinterpret_cast<const TaskMessage*>(msg.data()), &parsed);
    cp_ConvClientFree(parsed.index);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(parsed.handle, 7u);
  EXPECT_EQ(parsed.type, 1u);
  EXPECT_EQ(parsed.value, 1u);
  EXPECT_EQ(parsed.word_a, CALL_SESSION_KEY_TEXT);
  EXPECT_EQ(parsed.word_b, 0u);
  EXPECT_EQ(parsed.word_c, 0u) << "0x180B has no word C";

  const RequestSlotOps* ops = call_SessionPlainOps();
  const uint32_t key = cp_SessionHandle(s);
  uint32_t value = 0;
  OnPers([&] { ops->accepted(0, key); });
  EXPECT_EQ(cp_SignallingSessionBusyGet(), 1);
  EXPECT_EQ(Holds(), (Hold{{CALL_SESSION_KEY_TEXT, kChannel}}));
  EXPECT_EQ(g_owner, std::vector<std::string>{"confirmed 1"}) << "the observer hears the key added";
  // A plain head on a network with profile flag 0x14306 and not 0x14303
  // does not allow the hold of service 10; 0x1C4B still tells the change.
  tk::RunFor(5);
  EXPECT_EQ(call_ExclusiveLevelView().holdSessions, 0);
  EXPECT_EQ(call_ExclusiveLevelView().state, 0u);
  ASSERT_EQ(Sent(0x1C4B).size(), 1u);
  EXPECT_EQ(sys_GetBe32(Sent(0x1C4B)[0].data() + 4), 1u);
  OnPers([&] { ops->result(0, key, &value); });
  EXPECT_EQ(cp_SignallingSessionBusyGet(), 0);
  OnPers([&] {
    s->resultKind = 2;
    s->resultCode = 9;
    ops->done_a(0, key);
  });
  EXPECT_EQ(g_owner, (std::vector<std::string>{"confirmed 1", "closed"}));
  EXPECT_EQ(g_reports, (std::vector<ReportRow>{{2, 9, kSessionNode, kSessionPort, 0, 1}}));
  OnPers([&] { ops->done_b(0, key, &value); });
  EXPECT_EQ(g_reports.size(), 2u) << "the plain close reports again";
  EXPECT_EQ(Holds(), Hold{});
  EXPECT_EQ(Find(CALL_SESSION_KEY_TEXT), nullptr) << "released";
  // Its slot answers after the release name no session: logged, not a stop.
  tk::ClearLogs();
  OnPers([&] { ops->done_a(0, key); });
  EXPECT_TRUE(tk::Logged(CALL_LOG_SESSION_HANDLE));
}

TEST_F(CallSessionsTest, Reopen1400ClosesReopensWithTagZeroAndClears) {
  Script(kSucceeds);
  Open(0);
  tk::RunFor(100);
  // Asked again in mode 1 (nothing answers): switching on again, key held.
  Script(kSilent);
  OnPers(
      [] {
        call_SessionOpenAddress(RecordReport, kSessionNode, kSessionPort, kChannel, 0x0107, kKey, CALL_SESSION_CLASS, 1,
                                3);
      },
      100);
  ASSERT_EQ(Find(kKey)->state, CALL_SESSION_ON_AGAIN);
  ASSERT_EQ(Holds(), (Hold{{kKey, kChannel}}));
  OnPers([] { call_OnRequest1400B(); }, 50);
  EXPECT_EQ(Find(kKey)->closePending, 1);
  const SessionObject* reopened = Find(kKey, 0);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->requesterNode, N());
  EXPECT_EQ(reopened->tag, 0);
  EXPECT_EQ(reopened->mode, 2u);
  EXPECT_EQ(Holds(), Hold{});
}

// The activity operations: may-close marks the handle closing and refuses
// reason 28 unless merged; other requests from sessions merge the same key
// and let another key go above.
TEST_F(CallSessionsTest, ActivityAnswers) {
  const CallActivityOps* ops = call_SessionActivityOps();
  Script(kSilent);
  Open(0);
  SessionObject* s = Find(kKey);
  ASSERT_NE(s, nullptr);
  struct User {
    uint32_t handle;
    uint8_t closing;
  };
  User own{cp_SessionHandle(s), 0};
  OnPers([&] {
    EXPECT_EQ(ops->mayClose(20, &own), 1u);
    EXPECT_EQ(own.closing, 1);
    own.closing = 0;
    EXPECT_EQ(ops->mayClose(28, &own), 0u) << "not merged";
    s->merged = 1;
    EXPECT_EQ(ops->mayClose(28, &own), 1u);
    EXPECT_EQ(s->merged, 0);
    own.closing = 0;
    // The top is this session's activity; nothing is queued.
    ASSERT_EQ(call_GetTopActivityType(), CALL_SESSION_TYPE_FLAGGED);
    EXPECT_EQ(ops->yield(1, CALL_SESSION_TYPE_BASE, nullptr), 0u) << "no handle of its own";
    EXPECT_EQ(ops->yield(0, CALL_SESSION_TYPE_FLAGGED, &own), 1u) << "no other handle";
    EXPECT_EQ(ops->yield(1, 12, &own), call_OfferTopToSubtype6Hook()) << "another type: the default answer";
  });
  // A second session queued: another key goes above, the same key merges.
  Open(0, kOther, 3);
  OnPers([&] {
    if (call_GetQueuedActivityUser() == nullptr) return;  // already pushed above
    EXPECT_EQ(ops->yield(1, CALL_SESSION_TYPE_BASE, &own), 2u);
  });
  EXPECT_EQ(call_ActivityLevel(), 1u) << "the other key was pushed above";
}

TEST_F(CallSessionsTest, SameKeyMergesAndTheMergeEndsThroughReason28) {
  Script(kSilent);
  Open(0);
  Open(0, kKey, 3);
  SessionObject* first = Find(kKey);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->merged, 1) << "the second waits, merged into the first";
  EXPECT_EQ(call_ActivityLevel(), 0u);
  EXPECT_EQ(call_ActivityQueueLength(), 1u);
  // The first establishes: it closes every other session, the merged one
  // included, and its reason-28 close is accepted. The second's activity
  // then starts with no session left, is logged and closes.
  tk::ClearLogs();
  OnPers(
      [] {
        cp_SignallingSlotAccepted(0);
        cp_SignallingSlotDone(0);
      },
      100);
  EXPECT_EQ(first->state, CALL_SESSION_ESTABLISHED);
  EXPECT_EQ(first->merged, 0);
  EXPECT_TRUE(g_reports.empty()) << "an idle session is released by a cancel without a report";
  EXPECT_EQ(Find(kKey, 3), nullptr);
  EXPECT_TRUE(tk::Logged(CALL_LOG_SESSION_HANDLE));
  EXPECT_EQ(call_ActivityLevel() + call_ActivityQueueLength(), 0u);
  EXPECT_EQ(call_GetTopActivityType(), 0u);
}

std::vector<uint32_t> g_hook;
void Hook(uint32_t argument) { g_hook.push_back(argument); }
constexpr CallIndicationHooks kHooks = {{nullptr, Hook, nullptr}};

// 0x1C4D: the report goes back to the requester as 0x1C17 (kind, code, 2);
// mode 2 also raises the empty indication and calls the request-finished
// hook, and a reopen's (1, 8) with tag 0 is not passed on.
TEST_F(CallSessionsTest, UserInterfaceRequestsReportTheirResult) {
  auto send = [](uint16_t sub, uint32_t key, uint16_t size = 24) {
    OnPers(
        [=] {
          alignas(8) uint8_t m[24] = {};
          *reinterpret_cast<TaskMessage*>(m) = {size, CALL_MSG_SESSION_REQUEST, MSG_KIND_PLAIN};
          sys_PutBe16(m + 12, kChannel);
          sys_PutBe32(m + 16, sub);
          sys_PutBe32(m + 20, key);
          if (sub == 1) call_OnMsg1C4DA(reinterpret_cast<TaskMessage*>(m));
          if (sub == 2) call_OnMsg1C4DB(reinterpret_cast<TaskMessage*>(m));
        },
        100);
  };
  // (kind, code, value) of each 0x1C17 to own node, port 0, and the
  // indication kinds raised.
  auto results = [] {
    std::vector<std::array<uint32_t, 3>> out;
    for (const Bytes& b : Sent(CALL_MSG_REQUEST_RESULT)) {
      EXPECT_EQ(b[0], N());
      EXPECT_EQ(b[1], 0);
      out.push_back({sys_GetBe32(b.data() + 4), sys_GetBe32(b.data() + 8), sys_GetBe32(b.data() + 12)});
    }
    return out;
  };
  g_hook.clear();
  OnPers([] { call_SetIndicationHooks(&kHooks); });
  Script(kSucceeds);
  send(1, 77);
  EXPECT_EQ(results(), (std::vector<std::array<uint32_t, 3>>{{1, 5, 2}}));
  EXPECT_TRUE(g_hook.empty());
  Bodies().clear();
  send(2, kKey);
  EXPECT_EQ(results(), (std::vector<std::array<uint32_t, 3>>{{0, 0, 2}}));
  EXPECT_EQ(g_hook, std::vector<uint32_t>{0});
  // The reopen after a level-0 close (tag 0) of a fifth session: no word.
  OnPers([] {
    cp_SessionPoolClear();
    for (uint32_t i = 0; i < CP_SESSION_POOL; ++i) (void)cp_SessionAlloc();
    cp_SessionSlotSet(0, kKey, kChannel);
  });
  Bodies().clear();
  g_hook.clear();
  OnPers([] { call_OnMsg1C44(0); }, 50);
  EXPECT_TRUE(results().empty());
  EXPECT_TRUE(g_hook.empty());
  // A message cut before its key is logged and dropped.
  tk::ClearLogs();
  send(1, kKey, 22);
  EXPECT_TRUE(tk::Logged(PERS_LOG_SHORT_MESSAGE));
  EXPECT_TRUE(results().empty());
  OnPers([] { call_SetIndicationHooks(nullptr); });
}

}  // namespace call_sessions_test
