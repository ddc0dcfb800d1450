// The session slot layer's air side: each open posts its request through a
// request slot of the gate (held there, so the test plays the CP task's
// answers), and every answer becomes the one report its road gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/outgoing_call.h"
#include "calls/session_slots_test_hooks.h"
#include "calls/slots/request_posting.h"
#include "pers/status/request_answers.h"
#include "pers/status/request_gate.h"
#include "tests/calls/calls_fixture.h"

namespace session_slots_test {

struct SlotReport {
  uint32_t report;
  uint32_t value;
  bool operator==(const SlotReport&) const = default;
};
std::vector<SlotReport> g_heard;
void Started(uint32_t v) { g_heard.push_back({SLOT_REPORT_STARTED, v}); }
void Progress(uint32_t v) { g_heard.push_back({SLOT_REPORT_PROGRESS, v}); }
void Failure(uint32_t v) { g_heard.push_back({SLOT_REPORT_FAILURE, v}); }
void Ended(uint32_t v) { g_heard.push_back({SLOT_REPORT_ENDED, v}); }
void Repeat(uint32_t v) { g_heard.push_back({SLOT_REPORT_REPEAT, v}); }
constexpr SessionSlotOps kOps = {Started, Progress, Failure, Ended, Repeat};

std::vector<std::vector<uint8_t>> g_cp;  // what the gate sent or held for the CP task, from byte 0

// The gate holds every request: nothing reaches the CP task, whose answers
// the test sends itself.
const RequestGateOps kHold = {[]() -> uint32_t { return PERS_GATE_HOLD; }, []() {}, []() {},
                              []() { return false; }};

class SessionSlotsTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_heard.clear();
    g_cp.clear();
    OnPers([] {
      call_SessionSlotsTestReset(true);
      pers_RequestGateInit(&kHold);
    });
    pers_RequestGateSendTap([](const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      g_cp.emplace_back(b, b + m->size);
    });
  }
  void TearDown() override {
    pers_RequestGateSendTap(nullptr);
    OnPers([] {
      pers_RequestGateInit(&call_RequestGatePolicy);
      call_SessionSlotsTestReset(true);
    });
    CallsTest::TearDown();
  }
  static uint8_t Open(const SessionSlotParams& p) {
    static SessionSlotParams params;
    static uint8_t slot;
    params = p;
    OnPers([] { slot = call_SessionSlotOpen(0, &kOps, 0, &params, 7, 0); });
    tk::RunFor(2);
    return slot;
  }
  static uint8_t RequestOf(uint8_t slot) { return call_SessionSlotsTestView().request[slot]; }
  static void Answer(uint8_t request, uint16_t id, uint32_t value = 0) {
    pers_RequestAnswerSend(id, request, value);
    tk::RunFor(2);
  }
};

// The answer table, per road: the reports the opener hears, and the reason
// the outgoing call gives a failure's word. Each open ends exactly once, its
// slot and its request slot both free afterwards.
TEST_F(SessionSlotsTest, AnswersBecomeOneEndingReportPerRoad) {
  struct Step {
    uint16_t id;
    uint32_t value;
  };
  struct Case {
    const char* what;
    uint8_t signalling;
    std::vector<Step> answers;
    std::vector<SlotReport> heard;
    uint32_t reason;  // of the failure, 0 none
  };
  const Case cases[] = {
      {"data sent then confirmed", 0, {{0x0C0B, 0}, {0x0C09, 0}}, {{SLOT_REPORT_ENDED, 0}}, 0},
      {"data done C", 0, {{0x0C0B, 0}, {0x0C0E, 0}}, {{SLOT_REPORT_ENDED, 0}}, 0},
      {"data refused by the gate or the link", 0, {{0x0C0A, 0x100}}, {{SLOT_REPORT_FAILURE, 0x100}}, 11},
      {"data refused by the modem", 0, {{0x0C0A, 0x400}}, {{SLOT_REPORT_FAILURE, 0x400}}, 10},
      {"data: bridge closed", 0, {{0x0C0A, 0}}, {{SLOT_REPORT_FAILURE, 0}}, 13},
      {"data result word", 0, {{0x141E, 0x40}}, {{SLOT_REPORT_FAILURE, 0x40}}, 11},
      {"data done B", 0, {{0x0C0B, 0}, {0x0C08, 0x100}}, {{SLOT_REPORT_FAILURE, 0x100}}, 11},
      {"signalling accepted then done", 1, {{0x0C0B, 0}, {0x0C09, 0}},
       {{SLOT_REPORT_STARTED, 0}, {SLOT_REPORT_ENDED, 0}}, 0},
      {"signalling finished with a result", 1, {{0x0C0B, 0}, {0x141E, 0x800}},
       {{SLOT_REPORT_STARTED, 0}, {SLOT_REPORT_PROGRESS, 0x800}}, 0},
      {"signalling refused", 1, {{0x0C0A, 0x400}}, {{SLOT_REPORT_FAILURE, 0x400}}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_heard.clear();
    SessionSlotParams p{};
    p.kind = 6;
    p.statusNumber = MSG_STATUS_NONE;
    p.data = "123";
    p.signalling = c.signalling;
    const uint8_t slot = Open(p);
    ASSERT_LT(slot, CALL_SESSION_SLOTS);
    const uint8_t request = RequestOf(slot);
    ASSERT_LT(request, PERS_REQUEST_SLOTS);
    EXPECT_TRUE(g_heard.empty()) << "nothing before the CP task answers";
    for (const Step& s : c.answers) Answer(request, s.id, s.value);
    EXPECT_EQ(g_heard, c.heard);
    EXPECT_FALSE(call_SessionSlotsTestView().slots[slot].used);
    EXPECT_EQ(pers_RequestSlotCountActive(), 0u);
    if (c.reason != 0) EXPECT_EQ(call_OutgoingFailureReason(g_heard.back().value), c.reason);
    // A late or repeated answer for the ended slot changes nothing.
    Answer(request, 0x0C09);
    EXPECT_EQ(g_heard, c.heard);
  }
}

// The data path's end (0x1403) goes to the current slot; the request
// slot's own answer after it is dropped, and the slot ended once.
TEST_F(SessionSlotsTest, DataPathEndGoesToTheCurrentSlot) {
  struct Case {
    uint32_t result, detail;
    SlotReport heard;
  };
  for (const Case c : {Case{0, 5, {SLOT_REPORT_ENDED, 5}}, Case{2, 7, {SLOT_REPORT_FAILURE, 2}}}) {
    SCOPED_TRACE(c.result);
    g_heard.clear();
    SessionSlotParams p{};
    p.statusNumber = 3;
    p.companion = 1;
    const uint8_t slot = Open(p);
    const uint8_t request = RequestOf(slot);
    Answer(request, 0x0C0B);
    alignas(8) static uint8_t m[20];
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x1403, MSG_KIND_PLAIN};
    sys_PutBe32(m + 12, c.result);
    sys_PutBe32(m + 16, c.detail);
    sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
    tk::RunFor(2);
    EXPECT_EQ(g_heard, std::vector<SlotReport>{c.heard});
    EXPECT_FALSE(call_SessionSlotsTestView().slots[slot].used);
    Answer(request, 0x0C09);
    EXPECT_EQ(g_heard, std::vector<SlotReport>{c.heard});
    EXPECT_EQ(pers_RequestSlotCountActive(), 0u);
  }
}

// The data road's message: a 0x180A data request carrying the text's
// characters, or a status's number and companion; the signalling road's a
// 0x1809 with words A, B and C.
TEST_F(SessionSlotsTest, RequestsGoOutAsTheirRoadsMessage) {
  OnPers([] { pers_RequestGateInit(&call_RequestGatePolicy); });
  call_SessionSlotsTestHoldReports(false);
  struct Case {
    const char* what;
    SessionSlotParams p;
    uint16_t id;
    std::vector<uint8_t> from16;
  };
  SessionSlotParams text{};
  text.kind = 6;
  text.statusNumber = MSG_STATUS_NONE;
  text.data = "123";
  SessionSlotParams status{};
  status.kind = 2;
  status.statusNumber = 5;
  status.companion = 2;
  SessionSlotParams signalling{};
  signalling.kind = 1;
  signalling.record = 0x0203;
  signalling.word = 9;
  signalling.flags = 0x20;
  signalling.signalling = 1;
  std::vector<uint8_t> text180A(40, 0);
  text180A[4] = 0x20;  // the block word: the flag and 3 octets
  text180A[5] = 3 << 1;
  text180A[19] = 3;
  text180A.insert(text180A.end(), {0x31, 0x32, 0x33});
  std::vector<uint8_t> status180A(40, 0);
  status180A[4] = 0x20;
  status180A[5] = 2 << 1;
  status180A[19] = 2;
  status180A.insert(status180A.end(), {5, 2});
  const std::vector<uint8_t> sig1809 = {0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0x20, 0, 0, 0, 9};
  const Case cases[] = {{"text", text, 0x180A, text180A},
                        {"status", status, 0x180A, status180A},
                        {"signalling", signalling, 0x1809, sig1809}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_cp.clear();
    OnPers([] { pers_RequestGateInit(&kHold); });
    const uint8_t request = RequestOf(Open(c.p));
    OnPers([] { pers_RequestGateRelease(); });
    tk::RunFor(1);
    ASSERT_EQ(g_cp.size(), 1u);
    const std::vector<uint8_t>& m = g_cp[0];
    EXPECT_EQ(reinterpret_cast<const TaskMessage*>(m.data())->id, c.id);
    EXPECT_EQ(m[CALL_REQ_AT_SLOT], request);
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 16, m.end()), c.from16);
    EXPECT_EQ((m[CALL_REQ_AT_FLAGS] & CALL_REQ_FLAG_BIT6) != 0, c.p.signalling != 0) << "bit 6: the secure flag";
    OnPers([] { call_SessionSlotsTestReset(true); });
  }
}

// Cancel: 0x1806 for the slot's request slot, once; the CP task's answer
// then ends the slot. Nothing is sent for a slot with no request waiting.
TEST_F(SessionSlotsTest, CancelSendsTheRequestSlotOnce) {
  SessionSlotParams p{};
  p.statusNumber = MSG_STATUS_NONE;
  p.data = "hi";
  const uint8_t slot = Open(p);
  const uint8_t request = RequestOf(slot);
  Answer(request, 0x0C0B);
  g_cp.clear();
  bool sent = false;
  OnPers([&] { sent = call_SessionSlotCancel(slot); });
  tk::RunFor(2);
  EXPECT_TRUE(sent);
  ASSERT_EQ(g_cp.size(), 1u);
  EXPECT_EQ(reinterpret_cast<const TaskMessage*>(g_cp[0].data())->id, CP_MSG_REQUEST_SLOT_RESEND);
  EXPECT_EQ(g_cp[0][CALL_REQ_AT_SLOT], request);
  Answer(request, 0x0C09);
  EXPECT_EQ(g_heard, (std::vector<SlotReport>{{SLOT_REPORT_ENDED, 0}}));
  g_cp.clear();
  OnPers([&] { sent = call_SessionSlotCancel(slot) || call_SessionSlotCancel(7); });
  EXPECT_FALSE(sent);
  EXPECT_TRUE(g_cp.empty());
}

// An accepted request whose end never comes fails after the guard time with
// 0x100 and gives its request slot back; a request slot answered in time
// stops the guard.
TEST_F(SessionSlotsTest, AcceptedRequestWithNoEndFailsAfterTheGuard) {
  SessionSlotParams p{};
  p.statusNumber = MSG_STATUS_NONE;
  p.data = "x";
  const uint8_t slot = Open(p);
  Answer(RequestOf(slot), 0x0C0B);
  tk::RunFor(CALL_SESSION_SLOT_GUARD_MS - 100);
  EXPECT_TRUE(g_heard.empty());
  EXPECT_TRUE(call_SessionSlotCondition()) << "a request on the air";
  tk::RunFor(200);
  EXPECT_EQ(g_heard, (std::vector<SlotReport>{{SLOT_REPORT_FAILURE, SLOT_RESULT_NOT_SERVED}}));
  EXPECT_EQ(pers_RequestSlotCountActive(), 0u);
  EXPECT_FALSE(call_SessionSlotCondition());
  EXPECT_TRUE(call_SessionLayerAcceptsReselect());
}

// With no request slot free at the gate the open fails (0x100) instead of
// stopping the radio; the landed refusals (255, failure 4) stay.
TEST_F(SessionSlotsTest, NoRequestSlotFreeFailsTheOpen) {
  static const RequestSlotOps kNone = {};
  OnPers([] {
    for (uint32_t i = 0; i < PERS_REQUEST_SLOTS; ++i) (void)pers_AllocRequestSlot(i, &kNone);
  });
  SessionSlotParams p{};
  p.statusNumber = MSG_STATUS_NONE;
  const uint8_t slot = Open(p);
  EXPECT_LT(slot, CALL_SESSION_SLOTS);
  EXPECT_EQ(g_heard, (std::vector<SlotReport>{{SLOT_REPORT_FAILURE, SLOT_RESULT_NOT_SERVED}}));
  EXPECT_FALSE(call_SessionSlotsTestView().slots[slot].used);
}

}  // namespace session_slots_test
