// The call services' own modules: the session slot layer, the call
// features and the message requests, through their entries on a booted
// radio.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/call_features_test_hooks.h"
#include "calls/message_requests.h"
#include "calls/message_requests_test_hooks.h"
#include "calls/service_sessions.h"
#include "calls/session_slots_test_hooks.h"
#include "cp/network/signalling_session.h"
#include "calls/slots/request_posting.h"
#include "cp/core/cp_task_test_hooks.h"
#include "pers/status/request_answers.h"
#include "pers/status/request_gate.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/doubles/pers/request_gate_tap.h"
#include "trunking/trk_channel_context.h"

namespace call_services_test {

std::vector<uint32_t> g_failures;
void OnFailure(uint32_t result) { g_failures.push_back(result); }
constexpr SessionSlotOps kRecordingOps = {nullptr, nullptr, OnFailure, nullptr, nullptr};

std::vector<uint32_t> g_answers;
void OwnerAnswer(uint8_t a) { g_answers.push_back(a); }

class CallServicesTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_failures.clear();
    g_answers.clear();
    call_SessionSlotsTestReset(true);
  }
  // Opens a slot with the recording table: the slot number.
  static uint8_t Open(uint32_t noWait) {
    uint8_t slot = SLOT_NONE;
    OnPers([&slot, noWait] {
      const SessionSlotParams p{};
      slot = call_SessionSlotOpen(0, &kRecordingOps, 0, &p, 7, noWait);
    });
    return slot;
  }
  // Slots held open (their air side silent) so that `free` stay free.
  static void LeaveFree(uint32_t free) {
    call_SessionSlotsTestHoldReports(true);
    for (uint32_t i = free; i < CALL_SESSION_SLOTS; ++i) (void)Open(0);
    call_SessionSlotsTestHoldReports(false);
    g_failures.clear();
  }
};

// An open takes the lowest free slot and posts its request through the
// request gate (a data request, never the 0x1804 session command); the
// answer ends it (here the gate's own refusal, 0x100: this fixture's
// selection is not re-applied) and the slot is free again. With none free,
// or no-wait while another runs, it is refused: 255 and failure 4. Nothing
// reaches the CP task either way.
TEST_F(CallServicesTest, SlotOpenByFreeSlotsAndNoWait) {
  struct Case {
    uint32_t free;
    uint32_t noWait;
    uint8_t slot;
    uint32_t failure;
  };
  const Case cases[] = {
      {3, 0, 0, SLOT_RESULT_NOT_SERVED}, {3, 1, 0, SLOT_RESULT_NOT_SERVED}, {1, 0, 2, SLOT_RESULT_NOT_SERVED},
      {1, 1, SLOT_NONE, SLOT_RESULT_REFUSED}, {0, 0, SLOT_NONE, SLOT_RESULT_REFUSED},
      {0, 1, SLOT_NONE, SLOT_RESULT_REFUSED},
  };
  static std::vector<uint16_t> toCp;
  pers_RequestGateSendTap([](const TaskMessage* m) { toCp.push_back(m->id); });
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "free " << c.free << " no-wait " << c.noWait);
    call_SessionSlotsTestReset(true);
    LeaveFree(c.free);
    Bodies().clear();
    toCp.clear();
    EXPECT_EQ(Open(c.noWait), c.slot);
    tk::RunFor(5);
    EXPECT_EQ(g_failures, std::vector<uint32_t>{c.failure});
    if (c.slot != SLOT_NONE) {
      EXPECT_FALSE(call_SessionSlotsTestView().slots[c.slot].used) << "freed by its failure";
    }
    EXPECT_TRUE(toCp.empty());
  }
  pers_RequestGateSendTap(nullptr);
}

// A report still posted for a slot closed meanwhile is dropped.
TEST_F(CallServicesTest, ReportForAClosedSlotIsDropped) {
  OnPers([] {
    const SessionSlotParams p{};
    const uint8_t slot = call_SessionSlotOpen(0, &kRecordingOps, 0, &p, 7, 0);
    call_SessionSlotClose(slot, 3);
  });
  EXPECT_TRUE(g_failures.empty());
  EXPECT_EQ(call_SessionSlotsTestView().dropped, 1u);
  EXPECT_EQ(call_SessionSlotsTestView().slots[0].closeReason, 3u);
}

TEST_F(CallServicesTest, SessionNotIdleBeforeStartAndWithASlotUsed) {
  call_SessionSlotsTestReset(false);
  EXPECT_TRUE(call_IsSessionNotIdle()) << "not started";
  OnPers([] { call_ServicesStartC(); });
  EXPECT_FALSE(call_IsSessionNotIdle());
  EXPECT_FALSE(call_SessionsBusy());
  LeaveFree(2);
  EXPECT_TRUE(call_IsSessionNotIdle());
  EXPECT_TRUE(call_SessionsBusy());
  EXPECT_FALSE(call_SessionSlotRefuses());
}

// The slot test and the release of the current slot by handle: only the
// current slot is released; a used slot that is not current, a free one and
// a handle beyond the slots answer 0 and change nothing.
TEST_F(CallServicesTest, SlotTestAndReleaseByHandle) {
  LeaveFree(1);  // slots 0 and 1 used (1 current), slot 2 free
  ASSERT_EQ(call_SessionSlotCurrent(), 1u);
  EXPECT_TRUE(call_SessionSlotIsFree(2));
  EXPECT_FALSE(call_SessionSlotIsFree(1));
  EXPECT_FALSE(call_SessionSlotIsFree(3)) << "beyond the slots";
  EXPECT_FALSE(call_SessionSlotIsFree(0x101)) << "no truncation to a slot number";
  uint32_t r[4] = {};
  OnPers([&r] {
    r[0] = call_SessionSlotRelease(0);
    r[1] = call_SessionSlotRelease(2);
    r[2] = call_SessionSlotRelease(0x101);
    r[3] = call_SessionSlotRelease(1);
  });
  EXPECT_EQ(r[0], 0u);
  EXPECT_EQ(r[1], 0u);
  EXPECT_EQ(r[2], 0u);
  EXPECT_EQ(r[3], 1u);
  EXPECT_TRUE(call_SessionSlotsTestView().slots[0].used) << "not the current one";
  EXPECT_FALSE(call_SessionSlotsTestView().slots[1].used);
  EXPECT_EQ(call_SessionSlotsTestView().slots[1].closeReason, 3u);
  EXPECT_EQ(call_SessionSlotCurrent(), SLOT_NONE);
  uint32_t again = 1;
  OnPers([&again] { again = call_SessionSlotRelease(1); });
  EXPECT_EQ(again, 0u) << "no current slot any more";
}

// A conventional session starts only with the signalling session idle and a
// session object free; its end call-back hears the session's status.
TEST_F(CallServicesTest, ConventionalSessionsRefusedWithoutAFreeObject) {
  static std::vector<uint32_t> ends;
  ends.clear();
  OnPers([] {
    cp_SignallingSessionTestReset();
    cp_SignallingSessionInit();
    cp_SessionPoolInit();
  });
  // Every object taken: the start answers false, the radio runs on.
  static SessionObject* taken[CP_SESSION_POOL];
  OnPers([] {
    for (SessionObject*& s : taken) s = cp_SessionAlloc();
  });
  bool started = true;
  OnPers([&started] { started = call_ConvStatusSessionStart([](uint32_t r) { ends.push_back(r); }, 4, 2, 0, 5, 0); });
  EXPECT_FALSE(started);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  OnPers([] {
    for (SessionObject* s : taken) cp_SessionFree(s);
  });
  OnPers([&started] { started = call_ConvStatusSessionStart([](uint32_t r) { ends.push_back(r); }, 4, 2, 0, 5, 0); });
  EXPECT_TRUE(started);
  tk::RunFor(20);
  EXPECT_EQ(ends, std::vector<uint32_t>{CP_SESSION_STATUS_NONE}) << "the slot layer's failure ends it";
  EXPECT_EQ(cp_SignallingSessionView().free_count, CP_SESSION_POOL) << "its object freed";
}

// The owner registers in states 2 and 3 (an owner of another id answered
// 0 first), else is answered 0 at once; the owner's release word answers it
// 8 and returns to idle, another word changes nothing.
TEST_F(CallServicesTest, FeatureOwnerAndRelease) {
  struct Case {
    uint32_t state;  // 0, 2 (a request), 3 (owned by id 1)
    uint8_t id;
    std::vector<uint32_t> answers;
    uint32_t after;
  };
  const Case cases[] = {
      {0, 1, {0}, CALL_FEATURE_IDLE},     {2, 1, {}, CALL_FEATURE_OWNED},
      {3, 1, {}, CALL_FEATURE_OWNED},     {3, 2, {0}, CALL_FEATURE_OWNED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " id " << int{c.id});
    call_FeaturesTestReset();
    if (c.state >= 2) {
      OnPers([] {
        static const CallFeatureRequest r{0, 0, 1, 0, 100, {}, 2, nullptr};
        call_FeatureRequestPost(&r);
      });
    }
    if (c.state == 3) {
      OnPers([] {
        const CallFeatureOwner o{OwnerAnswer, 1};
        call_FeatureOwnerRegister(&o);
      });
    }
    g_answers.clear();
    const uint8_t id = c.id;
    OnPers([id] {
      const CallFeatureOwner o{OwnerAnswer, id};
      call_FeatureOwnerRegister(&o);
    });
    EXPECT_EQ(g_answers, c.answers);
    EXPECT_EQ(call_FeaturesTestView().state, c.after);
  }
  // Owned by id 2: word 1 changes nothing, word 2 answers 8.
  g_answers.clear();
  OnPers([] { call_FeatureReleasePost(1); });
  EXPECT_TRUE(g_answers.empty());
  EXPECT_EQ(call_FeaturesTestView().state, CALL_FEATURE_OWNED);
  OnPers([] { call_FeatureReleasePost(2); });
  EXPECT_EQ(g_answers, std::vector<uint32_t>{CALL_FEATURE_RELEASED});
  EXPECT_EQ(call_FeaturesTestView().state, CALL_FEATURE_IDLE);
  EXPECT_EQ(call_FeaturesTestView().owner.answer, nullptr);
}

// A unit call's request completes (0) only once the CP task took it; event 4
// ends it.
TEST_F(CallServicesTest, FeatureRequestCompletesAfterTheCpTaskTookIt) {
  static std::vector<uint32_t> done;
  done.clear();
  OnPers([] {
    CallFeatureCallRequest r{};
    r.callType = 4;
    r.done = [](uint32_t v) { done.push_back(v); };
    call_FeatureRequest(&r);
    EXPECT_TRUE(done.empty()) << "not before the CP task took it";
  });
  EXPECT_EQ(done, std::vector<uint32_t>{0});
  EXPECT_EQ(call_FeaturesTestView().state, CALL_FEATURE_REQUEST);
  OnPers([] { call_FeatureEvent(4); });
  EXPECT_EQ(call_FeaturesTestView().state, CALL_FEATURE_IDLE);
}

// The change timer: form 0 starts it, its expiry clears the held channel;
// form 1 cancels it; an expiry posted before a restart is dropped. The held
// channel counts only with the on/off toggle in state 2.
TEST_F(CallServicesTest, ChangeTimerAndHeldChannel) {
  OnPers([] { call_FeatureHeldChannel(3); });
  EXPECT_EQ(call_IsHeldChannel(3), call_GetToggleState() == 2 ? 1 : 0);
  OnPers([] { call_ChangeTimer(3, 0); });
  EXPECT_TRUE(call_FeaturesTestView().changeRunning);
  tk::RunFor(CALL_FEATURE_CHANGE_MS + 30);
  EXPECT_EQ(call_FeaturesTestView().heldChannel, 0xFFFF);
  EXPECT_EQ(call_IsHeldChannel(3), 0);

  OnPers([] {
    call_FeatureHeldChannel(3);
    call_ChangeTimer(3, 0);
    call_ChangeTimer(3, 1);
  });
  tk::RunFor(CALL_FEATURE_CHANGE_MS + 30);
  EXPECT_EQ(call_FeaturesTestView().heldChannel, 3u) << "cancelled";

  OnPers([] {
    call_ChangeTimer(3, 0);
    call_FeaturesTestStaleChangeExpiry();
  });
  EXPECT_EQ(call_FeaturesTestView().heldChannel, 3u) << "the stale expiry is dropped";
  EXPECT_EQ(call_FeaturesTestView().changeStale, 1u);
  OnPers([] { call_ChangeTimer(3, 1); });
}

// The trunked request by its flags: second set, the trunked request with
// the active group; first alone, the other variant; neither, nothing.
TEST_F(CallServicesTest, TrunkedRequestFlags) {
  struct Case {
    uint8_t first, second;
    uint32_t kept;
  };
  const Case cases[] = {{0, 0, CALL_FEATURE_KEPT_NONE},
                        {1, 0, CALL_FEATURE_KEPT_OTHER},
                        {0, 1, CALL_FEATURE_KEPT_TRUNKED},
                        {1, 1, CALL_FEATURE_KEPT_TRUNKED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.first} << int{c.second});
    call_FeaturesTestReset();
    static uint32_t dones;
    dones = 0;
    const uint8_t first = c.first, second = c.second;
    OnPers([first, second] { call_FeatureTrunkedRequest(first, second, [] { ++dones; }); });
    EXPECT_EQ(call_FeaturesTestView().kept, c.kept);
    EXPECT_EQ(dones, c.kept == CALL_FEATURE_KEPT_NONE ? 0u : 1u);
    if (c.kept != CALL_FEATURE_KEPT_NONE) {
      EXPECT_EQ(call_FeaturesTestView().trunkedFirst, c.first);
    }
  }
}

// A message request of a type waits until its slot is released: a second
// one of the type is refused meanwhile; the emergency advance sends on a
// waiting type-3 request only. A command holds its slot (busy): one asked
// meanwhile is refused with slot 0 and becomes the pending one, which
// outlives the busy state and is cleared by posting it (type 0 names it).
TEST_F(CallServicesTest, MessageRequestsWaitForTheirSlots) {
  static const RequestGateOps kHolds = {[]() -> uint32_t { return PERS_GATE_HOLD; }, nullptr, nullptr, nullptr};
  OnPers([] {
    pers_RequestGateInit(&kHolds);
    call_MessageRequestsTestReset();
  });
  bool advanced = true;
  OnPers([&advanced] { advanced = call_MsgEmergencyAdvance(); });
  EXPECT_FALSE(advanced) << "nothing waits";
  uint8_t a = 0, b = 0;
  bool first = false, second = true;
  OnPers([&] {
    first = call_MsgRequestPost(3, 0, &a, 0);
    second = call_MsgRequestPost(3, 0, &b, 0);
  });
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_EQ(b, CALL_MSG_NO_SLOT);
  OnPers([&advanced] { advanced = call_MsgEmergencyAdvance(); });
  EXPECT_TRUE(advanced);
  EXPECT_TRUE(pers_RequestSlotTimerRunning(a)) << "sent on to the CP task";

  uint8_t c = 9;
  bool cmd = false;
  OnPers([&] { cmd = call_PostCommand(1, 3, &c); });
  EXPECT_TRUE(cmd);
  EXPECT_FALSE(call_IsCommandPending(3)) << "busy, not pending";
  uint8_t d = 9;
  OnPers([&] { cmd = call_PostCommand(1, 2, &d); });
  EXPECT_FALSE(cmd) << "a command's slot is held";
  EXPECT_EQ(d, 0);
  EXPECT_TRUE(call_IsCommandPending(2));
  EXPECT_FALSE(call_IsCommandPending(3));
  EXPECT_FALSE(call_IsCommandPending(0));
  // Released (another service took the slot back): no longer busy; the
  // pending command waits on.
  OnPers([c] { pers_ReleaseRequestSlot(c); });
  EXPECT_TRUE(call_IsCommandPending(2));
  uint8_t e = 9;
  OnPers([&] { cmd = call_PostCommand(0, 0, &e); });
  EXPECT_TRUE(cmd) << "type 0: the pending command";
  EXPECT_LT(e, PERS_REQUEST_SLOTS);
  EXPECT_EQ(call_MessageRequestsTestView().commandType, 2u);
  EXPECT_EQ(call_MessageRequestsTestView().commandSlot, e);
  EXPECT_FALSE(call_IsCommandPending(2)) << "posted: cleared";
  OnPers([e] { pers_ReleaseRequestSlot(e); });
  OnPers([&] { cmd = call_PostCommand(0, 0, &e); });
  EXPECT_FALSE(cmd) << "none pending";
  EXPECT_EQ(e, 0);
  OnPers([] { pers_RequestGateInit(&call_RequestGatePolicy); });
}

// Regression: with every request slot held, a message request (a peer's
// burst) stopped the radio on the empty free list. It is refused.
TEST_F(CallServicesTest, MessageRequestRefusedWhenNoRequestSlotIsFree) {
  static const RequestGateOps kHolds = {[]() -> uint32_t { return PERS_GATE_HOLD; }, nullptr, nullptr, nullptr};
  OnPers([] {
    pers_RequestGateInit(&kHolds);
    call_MessageRequestsTestReset();
    for (uint32_t i = 0; i < PERS_REQUEST_SLOTS; ++i) (void)pers_AllocRequestSlot(i, nullptr);
  });
  uint8_t slot = 0;
  bool posted = true, typed = true, command = true;
  OnPers([&] {
    posted = call_MsgRequestPost(1, 0, &slot, 0);
    typed = call_MsgTypeRequest(0, &slot);
    command = call_PostCommand(0, 1, &slot);
  });
  EXPECT_FALSE(posted);
  EXPECT_FALSE(typed);
  EXPECT_FALSE(command);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(call_MessageRequestsTestView().refusedNoSlot, 3u);
  OnPers([] { pers_RequestGateInit(&call_RequestGatePolicy); });
}

// What one slot heard: each call-back with its word, in order.
struct SlotHeard {
  uint32_t report;
  uint32_t value;
  bool operator==(const SlotHeard&) const = default;
};
std::vector<SlotHeard> g_slotHeard;
constexpr SessionSlotOps kAllOps = {
    [](uint32_t v) { g_slotHeard.push_back({SLOT_REPORT_STARTED, v}); },
    [](uint32_t v) { g_slotHeard.push_back({SLOT_REPORT_PROGRESS, v}); },
    [](uint32_t v) { g_slotHeard.push_back({SLOT_REPORT_FAILURE, v}); },
    [](uint32_t v) { g_slotHeard.push_back({SLOT_REPORT_ENDED, v}); },
    [](uint32_t v) { g_slotHeard.push_back({SLOT_REPORT_REPEAT, v}); },
};
void PrintTo(const SlotHeard& h, std::ostream* os) { *os << "{" << h.report << ", 0x" << std::hex << h.value << "}"; }

class SlotAnswersTest : public CallServicesTest {
 protected:
  static constexpr uint32_t kSignalling = 1;
  static constexpr uint32_t kData = 0;
  // The request waits at a holding gate, so only the answers the test
  // sends reach the slot.
  static constexpr RequestGateOps kHolds = {[]() -> uint32_t { return PERS_GATE_HOLD; }, nullptr, nullptr,
                                             nullptr};
  // The requests the gate lets go reach the CP task and stay there, counted
  // (a CP task that has not answered yet). A test watches the CP task's
  // messages through Watch: its watcher sees each first.
  static inline CpMessageTap s_watch = nullptr;
  static inline uint32_t s_requestsAtCp = 0;
  static bool TakeRequests(const TaskMessage* m) {
    if (s_watch != nullptr && s_watch(m)) return true;
    if (m->id != 0x1809 && m->id != 0x180A) return false;
    ++s_requestsAtCp;
    return true;
  }
  static void Watch(CpMessageTap tap) { s_watch = tap; }
  void SetUp() override {
    CallServicesTest::SetUp();
    s_watch = nullptr;
    s_requestsAtCp = 0;
    cp_MessageTap(TakeRequests);
  }
  void TearDown() override {
    cp_MessageTap(nullptr);
    s_watch = nullptr;
    if (tk::LastFatal() == nullptr) OnPers([] { pers_RequestGateInit(&call_RequestGatePolicy); });
    CallServicesTest::TearDown();
  }
  // A fresh gate and slots, then one open of the road's request: its slot
  // and the request slot it waits on. Sent: the gate lets the request go to
  // the CP task; else it stays in the gate's queue.
  static std::pair<uint8_t, uint8_t> OpenOn(uint32_t road, bool sent = true) {
    OnPers([] { pers_RequestGateInit(&kHolds); });
    call_SessionSlotsTestReset(true);
    g_slotHeard.clear();
    uint8_t slot = SLOT_NONE;
    OnPers([&slot, road] {
      SessionSlotParams p{};
      p.kind = 2;
      p.statusNumber = MSG_STATUS_NONE;
      p.signalling = static_cast<uint8_t>(road);
      slot = call_SessionSlotOpen(0, &kAllOps, 0, &p, 7, 0);
    });
    tk::RunFor(5);
    if (sent) {
      OnPers([] { pers_RequestGateRelease(); });
      tk::RunFor(5);
    }
    const uint8_t request = call_SessionSlotsTestView().request[slot];
    EXPECT_LT(request, PERS_REQUEST_SLOTS);
    return {slot, request};
  }
  // The CP task's answer for the request slot, handed to the gate as the
  // running radio's dispatch does (this fixture's PERS task is not in its
  // running mode).
  static void Answer(uint16_t id, uint8_t request, uint32_t value = 0) {
    OnPers([=] {
      alignas(TaskMessage) uint8_t m[PERS_ANSWER_VALUE_BYTES];
      const TaskMessage head = {pers_RequestAnswerSize(id), id, MSG_KIND_PLAIN};
      std::memcpy(m, &head, sizeof head);
      pers_RequestAnswerPut(m, id, {request, 0, value});
      auto* t = reinterpret_cast<TaskMessage*>(m);
      switch (id) {
        case PERS_ANSWER_ACCEPTED: return pers_OnEvent0C0B(t);
        case PERS_ANSWER_RESULT:
        case PERS_ANSWER_REFUSED: return pers_OnRequest141E(t);
        case PERS_ANSWER_DONE_A: return pers_OnEvent0C09(t);
        case PERS_ANSWER_DONE_B: return pers_OnEvent0C08(t);
        case PERS_ANSWER_DONE_C: return pers_OnEvent0C0E(t);
        default: FAIL() << id;
      }
    });
    tk::RunFor(5);
  }
};

// The CP task's answers on each road, each a sequence the slot hears:
// 0x0C0B alone ends nothing (a data request only starts the guard, a
// signalling request is started), every other answer ends the slot with
// exactly one ended or failure, and a transfer whose packet went out is
// ended alone, never started first. A second answer after the end is
// dropped (the request slot is released), and the slot is free again.
TEST_F(SlotAnswersTest, AnswersEndTheSlotOnce) {
  struct Step {
    uint16_t id;
    uint32_t value;
  };
  struct Case {
    const char* name;
    uint32_t road;
    std::vector<Step> answers;
    std::vector<SlotHeard> heard;
  };
  const SlotHeard kEnded{SLOT_REPORT_ENDED, 0};
  const Case cases[] = {
      {"data sent", kData, {{0x0C0B, 0}, {0x0C09, 0}}, {kEnded}},
      {"data done C", kData, {{0x0C0B, 0}, {0x0C0E, 0}}, {kEnded}},
      {"data not served", kData, {{0x141E, 0x100}}, {{SLOT_REPORT_FAILURE, 0x100}}},
      {"data refused by state", kData, {{0x0C0A, 0x400}}, {{SLOT_REPORT_FAILURE, 0x400}}},
      {"data not active", kData, {{0x0C0B, 0}, {0x0C0A, 0}}, {{SLOT_REPORT_FAILURE, 0}}},
      {"data done B", kData, {{0x0C0B, 0}, {0x0C08, 0x100}}, {{SLOT_REPORT_FAILURE, 0x100}}},
      {"signalling finished", kSignalling, {{0x0C0B, 0}, {0x141E, 5}},
       {{SLOT_REPORT_STARTED, 0}, {SLOT_REPORT_PROGRESS, 5}}},
      {"signalling refused", kSignalling, {{0x0C0A, 0x400}}, {{SLOT_REPORT_FAILURE, 0x400}}},
      {"signalling not served", kSignalling, {{0x141E, 0x100}}, {{SLOT_REPORT_FAILURE, 0x100}}},
      {"signalling done A", kSignalling, {{0x0C0B, 0}, {0x0C09, 0}}, {{SLOT_REPORT_STARTED, 0}, kEnded}},
      {"signalling done B", kSignalling, {{0x0C0B, 0}, {0x0C08, 0x100}},
       {{SLOT_REPORT_STARTED, 0}, {SLOT_REPORT_FAILURE, 0x100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [slot, request] = OpenOn(c.road);
    for (const Step& a : c.answers) Answer(a.id, request, a.value);
    EXPECT_EQ(g_slotHeard, c.heard);
    EXPECT_TRUE(call_SessionSlotFree(slot));
    EXPECT_FALSE(call_SessionSlotCondition());
    EXPECT_EQ(pers_RequestSlotCountActive(), 0u) << "its request slot released";
    Answer(0x0C09, request);
    EXPECT_EQ(g_slotHeard, c.heard) << "an answer after the end";
  }
  tk::RunFor(PERS_REQUEST_TIMEOUT_MS + CALL_SESSION_SLOT_GUARD_MS);
  EXPECT_EQ(tk::LastFatal(), nullptr) << "no supervision stop";
}

// A data request holds the packet data bridge open (CP 0x1816 with 1 ahead
// of its request) until the last slot holding it ends (0x1816 with 0), so a
// text outside transparent mode finds the bridge open; a signalling request
// never opens it.
std::vector<uint8_t> g_bridgeOpens;
TEST_F(SlotAnswersTest, DataRequestsHoldTheBridgeOpenUntilTheLastEnds) {
  g_bridgeOpens.clear();
  Watch([](const TaskMessage* m) {
    if (m->id != 0x1816) return false;
    g_bridgeOpens.push_back(reinterpret_cast<const uint8_t*>(m)[sizeof(TaskMessage)]);
    return true;
  });
  const uint8_t firstRequest = OpenOn(kData).second;
  EXPECT_EQ(g_bridgeOpens, std::vector<uint8_t>{1});
  uint8_t second = SLOT_NONE;
  OnPers([&second] {
    SessionSlotParams p{};
    p.kind = 2;
    p.statusNumber = MSG_STATUS_NONE;
    second = call_SessionSlotOpen(0, &kAllOps, 0, &p, 7, 0);
  });
  tk::RunFor(5);
  ASSERT_LT(second, CALL_SESSION_SLOTS);
  EXPECT_EQ(g_bridgeOpens, std::vector<uint8_t>{1}) << "already open";
  Answer(0x0C09, firstRequest);
  EXPECT_EQ(g_bridgeOpens, std::vector<uint8_t>{1}) << "the second still holds it";
  OnPers([second] { call_SessionSlotClose(second, 0); });
  tk::RunFor(5);
  EXPECT_EQ(g_bridgeOpens, (std::vector<uint8_t>{1, 0}));
  g_bridgeOpens.clear();
  const auto signalling = OpenOn(kSignalling);
  Answer(0x0C09, signalling.second);
  EXPECT_TRUE(g_bridgeOpens.empty());
  Watch(nullptr);
}

// Golden bytes of the data request (0x180A) a slot posts outside trunked
// scope, for the packet data bridge or the in-band modem: the request word
// names the slot in its top byte, the flags byte carries the request form,
// and the payload the octets themselves (no address crosses the tasks): a
// text's characters, a status's number and companion. The block word names
// the octets as one block-form frame.
std::vector<std::vector<uint8_t>> g_dataRequests;
TEST_F(SlotAnswersTest, DataRequestGoldenBytes) {
  using V = std::vector<uint8_t>;
  struct Case {
    const char* what;
    const char* text;
    uint8_t status;
    V payload;  // from byte 16
  };
  const V zeros(20, 0);
  auto body = [&zeros](V head, V octets) {
    head.insert(head.end(), zeros.begin(), zeros.end());
    head.insert(head.end(), octets.begin(), octets.end());
    return head;
  };
  const Case cases[] = {
      {"the text 123", "123", MSG_STATUS_NONE,
       body({0, 0, 0, 0, 0x20, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}, {0x31, 0x32, 0x33})},
      {"status 5", nullptr, 5, body({0, 0, 0, 0, 0x20, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {0x05, 0x0E})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnPers([] { pers_RequestGateInit(&call_RequestGatePolicy); });
    call_SessionSlotsTestReset(true);
    g_dataRequests.clear();
    Watch([](const TaskMessage* m) {
      if (m->id != 0x180A) return false;
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      g_dataRequests.emplace_back(b, b + m->size);
      return true;
    });
    uint8_t slot = SLOT_NONE;
    OnPers([&slot, &c] {
      SessionSlotParams p{};
      p.kind = 1;
      p.data = c.text;
      p.statusNumber = c.status;
      p.companion = 0x0E;
      slot = call_SessionSlotOpen(0, &kAllOps, 0, &p, 7, 0);
    });
    tk::RunFor(5);
    Watch(nullptr);
    ASSERT_EQ(g_dataRequests.size(), 1u);
    const V& m = g_dataRequests[0];
    ASSERT_EQ(m.size(), 16 + c.payload.size());
    EXPECT_EQ(m[8], slot) << "the request word's top byte";
    EXPECT_EQ(m[12], call_SessionSlotsTestView().request[slot]) << "the request slot";
    EXPECT_EQ((V{m[13], m[14], m[15]}), (V{0x08, 0, 0}));
    EXPECT_EQ(V(m.begin() + 16, m.end()), c.payload);
    OnPers([slot] { call_SessionSlotClose(slot, 0); });
    tk::RunFor(5);
  }
}

// The road of each request kind on each network kind, as the CP task sees
// it: the message the slot posts (0x1809, 0x180A, or none when a trunked
// service takes it), and whether the packet data bridge is opened for it
// (0x1816 with 1). Outside trunked scope every non-signalling request is a
// 0x180A for the bridge; in trunked scope a status goes to the unit
// services' status update and a text to the trunked text service (no CP
// request message: here, with no status target configured, both refuse it
// with 0x400), while the data kinds still go as 0x180A; a signalling
// request is a 0x1809 on both, and never opens the bridge.
std::vector<uint16_t> g_roadMessages;
TEST_F(SlotAnswersTest, RouteTableByRequestKindAndNetworkKind) {
  enum Kind { kSignallingRequest, kText, kStatus, kDataKind };
  struct Case {
    const char* what;
    Kind kind;
    uint32_t networkType;
    std::vector<uint16_t> messages;
    std::vector<SlotHeard> heard;  // before any CP answer
  };
  const std::vector<SlotHeard> none;
  const Case cases[] = {
      {"conventional signalling", kSignallingRequest, 0, {0x1809}, none},
      {"conventional text", kText, 0, {0x1816, 0x180A}, none},
      {"conventional status", kStatus, 0, {0x1816, 0x180A}, none},
      {"conventional data kind", kDataKind, 0, {0x1816, 0x180A}, none},
      {"trunked signalling", kSignallingRequest, 3, {0x1809}, none},
      {"trunked text", kText, 3, {}, {{SLOT_REPORT_FAILURE, SLOT_RESULT_CP_REFUSED}}},
      {"trunked status", kStatus, 3, {}, {{SLOT_REPORT_FAILURE, SLOT_RESULT_CP_REFUSED}}},
      {"trunked data kind", kDataKind, 3, {0x180A}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnPers([] { pers_RequestGateInit(&call_RequestGatePolicy); });
    call_SessionSlotsTestReset(true);
    static uint32_t type;
    type = c.networkType;
    OnPers([] { trk_ChannelContextTestEdit()->networkType = type; });
    g_slotHeard.clear();
    g_roadMessages.clear();
    Watch([](const TaskMessage* m) {
      if (m->id != 0x1809 && m->id != 0x180A && m->id != 0x1816) return false;
      g_roadMessages.push_back(m->id);
      return true;
    });
    uint8_t slot = SLOT_NONE;
    OnPers([&slot, &c] {
      SessionSlotParams p{};
      p.kind = 2;
      p.statusNumber = MSG_STATUS_NONE;
      p.signalling = c.kind == kSignallingRequest ? 1 : 0;
      if (c.kind == kText) p.data = "123";
      if (c.kind == kStatus) p.statusNumber = 5;
      slot = call_SessionSlotOpen(0, &kAllOps, 0, &p, 7, 0);
    });
    tk::RunFor(5);
    Watch(nullptr);
    EXPECT_EQ(g_roadMessages, c.messages);
    EXPECT_EQ(g_slotHeard, c.heard);
    OnPers([slot] { call_SessionSlotClose(slot, 0); });
    tk::RunFor(5);
  }
  OnPers([] { trk_ChannelContextTestEdit()->networkType = 0; });
}

// The data path's end (0x1403) reaches the current slot: result 0 ends it
// with the detail, any other result fails it with the result word; the
// request slot's later answers are dropped.
TEST_F(SlotAnswersTest, DataPathEndReachesTheCurrentSlot) {
  struct Case {
    uint32_t result;
    uint32_t detail;
    SlotHeard heard;
  };
  const Case cases[] = {{0, 7, {SLOT_REPORT_ENDED, 7}}, {3, 7, {SLOT_REPORT_FAILURE, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    const auto [slot, request] = OpenOn(kData);
    Answer(0x0C0B, request);
    OnPers([&c] { call_SessionSlotHandResult(c.result, c.detail); });
    tk::RunFor(5);
    Answer(0x0C09, request);
    EXPECT_EQ(g_slotHeard, std::vector<SlotHeard>{c.heard});
    EXPECT_TRUE(call_SessionSlotFree(slot));
  }
}

// The cancel of a slot's request on each road, waiting for the CP task or
// accepted by it. A signalling request: the cancel sends 0x1806 once for
// its request slot and the CP task's answer then ends the slot once. A data
// request: no 0x1806 (the CP task's stop is the active channel mode's, which
// does not hold the data bridge's request and never answered it: the gate's
// supervision stopped the radio 3.5 s later); the bridge is asked to
// withdraw the datagram, and the slot waits for the bridge's answer: done C
// (withdrawn before the air) ends it as ended(0), which the outgoing call
// reports cancelled; done A (the cancel came too late: delivered) ends it
// as ended(SLOT_ENDED_DELIVERED), never reported cancelled; done B fails
// it. Once ended, its request slot is released and a later answer dropped.
// An ended slot, a free slot and a slot number beyond the three cancel
// nothing.
uint32_t g_cancels;
TEST_F(SlotAnswersTest, CancelInEachState) {
  g_cancels = 0;
  Watch([](const TaskMessage* m) {
    if (m->id != CP_MSG_REQUEST_SLOT_RESEND) return false;
    ++g_cancels;
    return true;
  });
  struct Case {
    const char* what;
    uint32_t road;
    bool accepted;
    uint16_t answer;  // the CP task's answer after the cancel
    SlotHeard end;
  };
  const SlotHeard kCancelled{SLOT_REPORT_ENDED, 0};
  const Case cases[] = {
      {"data waiting, withdrawn", kData, false, 0x0C0E, kCancelled},
      {"data accepted, withdrawn", kData, true, 0x0C0E, kCancelled},
      {"data accepted, too late: delivered", kData, true, 0x0C09, {SLOT_REPORT_ENDED, SLOT_ENDED_DELIVERED}},
      {"data accepted, too late: failed", kData, true, 0x0C08, {SLOT_REPORT_FAILURE, SLOT_RESULT_NOT_SERVED}},
      {"signalling waiting", kSignalling, false, 0x0C08, {SLOT_REPORT_FAILURE, SLOT_RESULT_NOT_SERVED}},
      {"signalling accepted", kSignalling, true, 0x0C08, {SLOT_REPORT_FAILURE, SLOT_RESULT_NOT_SERVED}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_cancels = 0;
    g_slotHeard.clear();
    const auto opened = OpenOn(c.road);
    const uint8_t slot = opened.first;
    const uint8_t request = opened.second;
    if (c.accepted) Answer(0x0C0B, request);
    std::vector<SlotHeard> heard = g_slotHeard;
    bool cancelled = false;
    OnPers([&cancelled, slot] { cancelled = call_SessionSlotCancel(slot); });
    tk::RunFor(5);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(g_cancels, c.road == kData ? 0u : 1u) << "no stop the CP task would not answer";
    EXPECT_EQ(g_slotHeard, heard) << "nothing before the CP task's answer";
    EXPECT_FALSE(call_SessionSlotFree(slot)) << "the CP task's answer ends it";
    Answer(c.answer, request, SLOT_RESULT_NOT_SERVED);
    heard.push_back(c.end);
    EXPECT_EQ(g_slotHeard, heard);
    EXPECT_TRUE(call_SessionSlotFree(slot));
    EXPECT_EQ(pers_RequestSlotCountActive(), 0u);
    Answer(0x0C09, request);
    EXPECT_EQ(g_slotHeard, heard) << "a late answer";
    OnPers([&cancelled, slot] { cancelled = call_SessionSlotCancel(slot) || call_SessionSlotCancel(CALL_SESSION_SLOTS); });
    EXPECT_FALSE(cancelled) << "ended, and beyond the slots";
    EXPECT_EQ(g_cancels, c.road == kData ? 0u : 1u);
  }
  tk::RunFor(PERS_REQUEST_TIMEOUT_MS + 100);
  EXPECT_EQ(tk::LastFatal(), nullptr) << "no supervision stop";
  Watch(nullptr);
}

// A request still held at the request gate when its slot ends never reaches
// the CP task: cancelled, a data request ends at once as withdrawn (ended
// 0, which the outgoing call reports cancelled), with no 0x1806; closed, its
// request slot is free at once (nothing is left to answer it, so it is not
// parked). Regression: the request stayed queued, went to the CP task at
// the gate's release and the transfer was reported done after its cancel.
TEST_F(SlotAnswersTest, ARequestStillAtTheGateIsWithdrawn) {
  struct Case {
    const char* what;
    bool cancel;
    std::vector<SlotHeard> heard;
  };
  const Case cases[] = {
      {"cancelled", true, {{SLOT_REPORT_ENDED, 0}}},
      {"closed", false, {}},
  };
  Watch([](const TaskMessage* m) {
    if (m->id != CP_MSG_REQUEST_SLOT_RESEND) return false;
    ++g_cancels;
    return true;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_cancels = 0;
    s_requestsAtCp = 0;
    const auto [slot, request] = OpenOn(kData, false);
    EXPECT_EQ(pers_RequestQueueCount(), 1u);
    bool cancelled = false;
    OnPers([&cancelled, &c, slot = slot] {
      if (c.cancel) {
        cancelled = call_SessionSlotCancel(slot);
      } else {
        call_SessionSlotClose(slot, 0);
      }
    });
    tk::RunFor(5);
    EXPECT_EQ(cancelled, c.cancel);
    EXPECT_EQ(g_slotHeard, c.heard);
    EXPECT_TRUE(call_SessionSlotFree(slot));
    EXPECT_EQ(pers_RequestQueueCount(), 0u);
    EXPECT_EQ(pers_RequestSlotCountActive(), 0u) << "request slot " << int{request} << " free, not parked";
    OnPers([] { pers_RequestGateRelease(); });
    tk::RunFor(5);
    EXPECT_EQ(s_requestsAtCp, 0u) << "never reaches the CP task";
    EXPECT_EQ(g_cancels, 0u);
  }
  tk::RunFor(PERS_REQUEST_TIMEOUT_MS + 100);
  EXPECT_EQ(tk::LastFatal(), nullptr) << "no supervision stop";
}

// Regression: an accepted request whose end never came held its slot for
// good. The guard fails it as not served after 30 s (not before); its
// request slot stays parked until the late answer, which is dropped, or
// else for CALL_SESSION_SLOT_PARK_MS.
TEST_F(SlotAnswersTest, AcceptedWithoutEndFailsAfterTheGuard) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered late" : "never answered");
    g_slotHeard.clear();
    const auto [slot, request] = OpenOn(kData);
    Answer(0x0C0B, request);
    EXPECT_TRUE(call_SessionSlotCondition());
    tk::RunFor(CALL_SESSION_SLOT_GUARD_MS - 100);
    EXPECT_TRUE(g_slotHeard.empty());
    EXPECT_FALSE(call_SessionSlotFree(slot));
    tk::RunFor(200);
    EXPECT_EQ(g_slotHeard, (std::vector<SlotHeard>{{SLOT_REPORT_FAILURE, SLOT_RESULT_NOT_SERVED}}));
    EXPECT_TRUE(call_SessionSlotFree(slot));
    EXPECT_EQ(pers_RequestSlotCountActive(), 1u) << "parked";
    if (answered) {
      Answer(0x0C09, request);
      EXPECT_EQ(pers_RequestSlotCountActive(), 0u);
    } else {
      tk::RunFor(CALL_SESSION_SLOT_PARK_MS - 300);
      EXPECT_EQ(pers_RequestSlotCountActive(), 1u);
      tk::RunFor(200);
      EXPECT_EQ(pers_RequestSlotCountActive(), 0u) << "released at the bound";
    }
    EXPECT_EQ(g_slotHeard.size(), 1u);
    EXPECT_EQ(tk::LastFatal(), nullptr);
  }
}

// A request slot released locally while its CP answer may still come (the
// slot closed, cancelled or failed by the guard) was free for the next
// request at once, so the bridge's late answer reached the newer request
// given the same number and ended it with the old transfer's outcome. Now
// it stays parked until that answer: the newer request gets another number,
// the late answer ends nothing, and the parked number is free after it.
TEST_F(SlotAnswersTest, ALateAnswerNeverReachesANewerRequest) {
  struct Case {
    const char* what;
    void (*end)(uint8_t slot);
  };
  const Case cases[] = {
      {"closed", [](uint8_t slot) { call_SessionSlotClose(slot, 0); }},
      {"current ended", [](uint8_t) { call_SessionSlotEndCurrent(); }},
      {"data path's end", [](uint8_t) { call_SessionSlotHandResult(0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [slot, old] = OpenOn(kData);
    Answer(0x0C0B, old);
    OnPers([&c, slot = slot] { c.end(slot); });
    tk::RunFor(5);
    g_slotHeard.clear();
    uint8_t newer = SLOT_NONE;
    OnPers([&newer] {
      SessionSlotParams p{};
      p.kind = 2;
      p.statusNumber = MSG_STATUS_NONE;
      newer = call_SessionSlotOpen(0, &kAllOps, 0, &p, 7, 0);
    });
    tk::RunFor(5);
    ASSERT_LT(newer, CALL_SESSION_SLOTS);
    const uint8_t request = call_SessionSlotsTestView().request[newer];
    ASSERT_LT(request, PERS_REQUEST_SLOTS);
    EXPECT_NE(request, old) << "the parked number is not given out";
    Answer(0x0C09, old);
    EXPECT_TRUE(g_slotHeard.empty()) << "the late answer ends nothing";
    EXPECT_FALSE(call_SessionSlotFree(newer));
    EXPECT_EQ(pers_RequestSlotCountActive(), 1u) << "the old number released by its answer";
    Answer(0x0C09, request);
    EXPECT_EQ(g_slotHeard, (std::vector<SlotHeard>{{SLOT_REPORT_ENDED, 0}}));
    EXPECT_EQ(pers_RequestSlotCountActive(), 0u);
  }
}

}  // namespace call_services_test
