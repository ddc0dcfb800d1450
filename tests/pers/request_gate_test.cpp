// The CP request gate and its five request slots on a booted radio: a test
// policy decides the gate; the messages the gate sends to the CP task are
// tapped; the CP task's answers are handed to the PERS task's handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/slots/request_posting.h"
#include "core/heap.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/pers/request_gate_tap.h"
#include "trunking/trk_channel_context.h"

namespace request_gate_test {

struct ToCp {
  uint16_t id;
  std::vector<uint8_t> body;  // after the head
};
std::vector<ToCp> g_to_cp;
std::vector<std::string> g_ops;  // the slot owners' and the policy's calls
uint32_t g_gate;                 // the policy's gate() answer
bool g_busy;
uint32_t g_keep_value;           // result() leaves this value when not 0

std::string Num(uint32_t v) { return std::to_string(v); }

void Accepted(uint8_t slot, uint32_t key) { g_ops.push_back("accepted " + Num(slot) + " " + Num(key)); }
void Result(uint8_t slot, uint32_t key, uint32_t* v) {
  g_ops.push_back("result " + Num(slot) + " " + Num(key) + " " + Num(*v));
  if (g_keep_value != 0) *v = g_keep_value;
}
void DoneA(uint8_t slot, uint32_t key) { g_ops.push_back("doneA " + Num(slot) + " " + Num(key)); }
void DoneB(uint8_t slot, uint32_t key, uint32_t* v) {
  g_ops.push_back("doneB " + Num(slot) + " " + Num(key) + " " + Num(*v));
}
void DoneC(uint8_t slot, uint32_t key) { g_ops.push_back("doneC " + Num(slot) + " " + Num(key)); }
const RequestSlotOps kOwner = {Accepted, Result, DoneA, DoneB, DoneC};
const RequestSlotOps kOther = {nullptr, nullptr, nullptr, nullptr, nullptr};

const RequestGateOps kPolicy = {
    [] { return g_gate; },
    [] { g_ops.push_back("idle"); },
    [] { g_ops.push_back("poke"); },
    [] { return g_busy; },
};

// A 16-byte answer of the CP task: slot at 8, byte 9, the u32 at 12 in host
// order (as the CP task writes it).
std::vector<uint8_t> Answer(uint16_t id, uint8_t slot, uint8_t b9 = 0, uint32_t value = 0, uint16_t size = 16) {
  std::vector<uint8_t> m(size < 16 ? 16 : size, 0);
  *reinterpret_cast<TaskMessage*>(m.data()) = {size, id, MSG_KIND_PLAIN};
  m[8] = slot;
  m[9] = b9;
  std::memcpy(m.data() + 12, &value, 4);
  return m;
}

// The 0x141E body a refusal carries.
std::vector<uint8_t> RefusalBody(uint8_t slot) {
  std::vector<uint8_t> b(8, 0);
  b[0] = slot;
  const uint32_t v = PERS_REQUEST_REFUSED;
  std::memcpy(b.data() + 4, &v, 4);
  return b;
}

class RequestGateTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_to_cp.clear();
    g_ops.clear();
    g_gate = PERS_GATE_HOLD;
    g_busy = false;
    g_keep_value = 0;
    OnPers([] {
      pers_RequestGateInit(&kPolicy);
      pers_RequestGateSendTap([](const TaskMessage* m) {
        const auto* b = reinterpret_cast<const uint8_t*>(m);
        g_to_cp.push_back({m->id, {b + 8, b + m->size}});
      });
    });
    L().clear();
  }
  void TearDown() override {
    pers_RequestGateSendTap(nullptr);
    CallsTest::TearDown();
  }
  // A session command from the owner (key = 10 + n), through the builder.
  static uint8_t Post(uint32_t key, const RequestSlotOps* ops = &kOwner) {
    uint8_t slot = 0xFF;
    OnPers([&] { slot = call_PostSessionCommand(key, ops, false, false, 0x01020304); });
    return slot;
  }
  static void Deliver(std::vector<uint8_t> m) {
    OnPers([m] {
      auto* t = reinterpret_cast<TaskMessage*>(const_cast<uint8_t*>(m.data()));
      switch (t->id) {
        case 0x0C0B:
          pers_OnEvent0C0B(t);
          break;
        case 0x0C09:
          pers_OnEvent0C09(t);
          break;
        case 0x0C08:
          pers_OnEvent0C08(t);
          break;
        case 0x0C0E:
          pers_OnEvent0C0E(t);
          break;
        default:
          pers_OnRequest141E(t);
      }
    });
  }
  static uint32_t Free() { return pers_RequestSlotCountFree(); }
  static uint32_t Active() { return pers_RequestSlotCountActive(); }
};

TEST_F(RequestGateTest, FiveWaitingAcceptedTheSixthStops) {
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(Post(10 + i), i);
  EXPECT_EQ(pers_RequestQueueCount(), 5u);
  EXPECT_EQ(pers_RequestGateState(), PERS_GATE_WAITING);
  EXPECT_TRUE(g_to_cp.empty()) << "held until the policy answers";
  // A sixth waiting message (a slot given twice) and a sixth slot both stop.
  EXPECT_FATAL(OnPers([] {
                 auto* m = static_cast<TaskMessage*>(sys_Malloc(16));
                 *m = {16, 0x1804, MSG_KIND_HEAP_BUILT};
                 pers_RequestSubmit(0, m);
               }),
               0u, 5u);
}

TEST_F(RequestGateTest, NoFreeSlotStops) {
  for (uint32_t i = 0; i < 5; ++i) Post(10 + i);
  EXPECT_FATAL(Post(99), 5u, 0u);
}

// A release sends the held messages in queue order; a refusal answers each
// with 0x141E {slot, 0, 0x100} in queue order, which releases the slots
// through the owners' result.
TEST_F(RequestGateTest, ReleaseAndRefusalInQueueOrder) {
  for (uint32_t i = 0; i < 3; ++i) Post(10 + i);
  OnPers([] { pers_RequestGateRelease(); });
  ASSERT_EQ(g_to_cp.size(), 3u);
  for (uint8_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g_to_cp[i].id, 0x1804);
    EXPECT_EQ(g_to_cp[i].body[4], i) << "slot byte";
  }
  EXPECT_EQ(pers_RequestGateState(), PERS_GATE_OPEN);
  EXPECT_EQ(pers_RequestQueueCount(), 0u);

  OnPers([] { pers_RequestGateInit(&kPolicy); });
  g_to_cp.clear();
  g_ops.clear();
  Bodies().clear();
  for (uint32_t i = 0; i < 3; ++i) Post(20 + i);
  OnPers([] { pers_RequestGateRefuse(); }, 50);
  EXPECT_TRUE(g_to_cp.empty());
  const auto refusals = Sent(PERS_MSG_REQUEST_RESULT);
  ASSERT_EQ(refusals.size(), 3u);
  for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(refusals[i], RefusalBody(i));
  EXPECT_EQ(g_ops, (std::vector<std::string>{"result 0 20 256", "result 1 21 256", "result 2 22 256", "idle"}));
  EXPECT_EQ(Free(), 5u);
  EXPECT_EQ(pers_RequestGateState(), PERS_GATE_OPEN);
}

// A command still held in the queue is taken back: it never reaches the
// CP task (the others still go, in order, at the release), its owner hears
// done C at once and its slot is free, with no supervision stop after. A
// slot with nothing queued (sent already, or not active) is left alone.
TEST_F(RequestGateTest, AQueuedCommandIsWithdrawnBeforeItGoes) {
  for (uint32_t i = 0; i < 3; ++i) Post(10 + i);
  bool taken = false;
  OnPers([&taken] { taken = pers_RequestWithdrawQueued(1); });
  EXPECT_TRUE(taken);
  EXPECT_EQ(g_ops, std::vector<std::string>{"doneC 1 11"});
  EXPECT_EQ(pers_RequestQueueCount(), 2u);
  EXPECT_EQ(Active(), 2u);
  EXPECT_FALSE(pers_RequestSlotTimerRunning(1));
  OnPers([&taken] { taken = pers_RequestWithdrawQueued(1) || pers_RequestWithdrawQueued(PERS_REQUEST_SLOTS); });
  EXPECT_FALSE(taken) << "withdrawn already, and beyond the slots";
  OnPers([] { pers_RequestGateRelease(); });
  ASSERT_EQ(g_to_cp.size(), 2u);
  EXPECT_EQ(g_to_cp[0].body[4], 0) << "slot byte";
  EXPECT_EQ(g_to_cp[1].body[4], 2) << "slot byte";
  OnPers([&taken] { taken = pers_RequestWithdrawQueued(0); });
  EXPECT_FALSE(taken) << "sent: the CP task answers it";
  EXPECT_EQ(g_ops.size(), 1u);
  Deliver(Answer(0x0C09, 0));
  Deliver(Answer(0x0C09, 2));
  EXPECT_EQ(Free(), 5u);
  tk::RunFor(PERS_REQUEST_TIMEOUT_MS + 100);
  EXPECT_EQ(tk::LastFatal(), nullptr) << "no supervision stop";
}

// A gate that refuses at once answers the command it was asked about.
TEST_F(RequestGateTest, RefusedAtOnce) {
  g_gate = PERS_GATE_REFUSE;
  const uint8_t slot = Post(7);
  tk::RunFor(50);
  EXPECT_TRUE(g_to_cp.empty());
  EXPECT_EQ(Sent(PERS_MSG_REQUEST_RESULT), (std::vector<Bytes>{RefusalBody(slot)}));
  EXPECT_EQ(Free(), 5u);
  tk::RunFor(PERS_REQUEST_TIMEOUT_MS + 100);  // released in time: no stop
}

// Each answer reaches its owner's operation; done answers and a result
// without the keep condition release the slot; a kept slot keeps its timer.
TEST_F(RequestGateTest, Answers) {
  struct Case {
    const char* what;
    std::vector<uint8_t> answer;  // slot 0
    uint32_t keep_value;          // result() leaves this (0: unchanged)
    std::string op;
    bool released;
    bool timer;  // the slot's timer still runs (when kept)
  };
  const Case cases[] = {
      {"0x0C0B accepted", Answer(0x0C0B, 0), 0, "accepted 0 10", false, false},
      {"0x0C09 done A", Answer(0x0C09, 0), 0, "doneA 0 10", true, false},
      {"0x0C08 done B", Answer(0x0C08, 0, 0, 0x1234), 0, "doneB 0 10 4660", true, false},
      {"0x0C0E done C", Answer(0x0C0E, 0), 0, "doneC 0 10", true, false},
      {"0x141E byte 9 set, 0x80", Answer(0x141E, 0, 1, 0x80), 0, "result 0 10 128", false, true},
      {"0x141E byte 9 set, 0x100", Answer(0x141E, 0, 1, 0x100), 0, "result 0 10 256", true, false},
      {"0x141E byte 9 clear, 0x80", Answer(0x141E, 0, 0, 0x80), 0, "result 0 10 128", true, false},
      {"0x141E byte 9 set, kept by the owner", Answer(0x141E, 0, 1, 0x100), 0x80, "result 0 10 256", false, true},
      {"0x0C0A as 0x141E", Answer(0x0C0A, 0, 0, 0x100), 0, "result 0 10 256", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnPers([] { pers_RequestGateInit(&kPolicy); });
    g_ops.clear();
    g_keep_value = c.keep_value;
    ASSERT_EQ(Post(10), 0u);
    ASSERT_TRUE(pers_RequestSlotTimerRunning(0));
    Deliver(c.answer);
    ASSERT_FALSE(g_ops.empty());
    EXPECT_EQ(g_ops[0], c.op);
    EXPECT_EQ(pers_RequestSlotIsActive(0, &kOwner), !c.released);
    EXPECT_EQ(Free(), c.released ? 5u : 4u);
    EXPECT_EQ(pers_RequestSlotTimerRunning(0), c.timer);
  }
}

// An answer for a slot that is not active (answered twice, late, or never
// taken) is logged and dropped: the owner hears nothing more and the free
// list keeps each slot once. Short answers and slots above 4 are dropped.
TEST_F(RequestGateTest, AnswersForSlotsNotActive) {
  ASSERT_EQ(Post(10), 0u);
  Deliver(Answer(0x0C09, 0));
  g_ops.clear();
  tk::ClearLogs();
  for (uint16_t id : {0x0C09, 0x0C08, 0x0C0E, 0x0C0B, 0x141E}) Deliver(Answer(id, 0, 1, 0x80));
  EXPECT_TRUE(g_ops.empty());
  EXPECT_TRUE(tk::Logged(PERS_LOG_SLOT_NOT_ACTIVE));
  EXPECT_EQ(Free(), 5u);
  // Two new commands get two different slots.
  EXPECT_NE(Post(11), Post(12));

  tk::ClearLogs();
  Deliver(Answer(0x141E, 1, 0, 0, 12));
  EXPECT_TRUE(tk::Logged(PERS_LOG_SLOT_ANSWER_SHORT));
  Deliver(Answer(0x0C09, 5));
  Deliver(Answer(0x0C09, 0xFF));
  EXPECT_TRUE(g_ops.empty());
  EXPECT_EQ(Active(), 2u);
}

// The last release tells the call request manager, the emergency exit
// sequence and the session machines, then the policy's idle unless a call is
// pending; earlier releases do not.
TEST_F(RequestGateTest, LastRelease) {
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy);
    OnPers([] { pers_RequestGateInit(&kPolicy); });
    g_busy = busy;
    Post(10);
    Post(11);
    g_ops.clear();
    L().clear();
    Req().log = &L();
    Deliver(Answer(0x0C09, 0));
    EXPECT_TRUE(L().empty());
    EXPECT_EQ(g_ops, (std::vector<std::string>{"doneA 0 10"}));
    g_ops.clear();
    Deliver(Answer(0x0C0E, 1));
    // The call request manager's interval resume: the exclusive level's own
    // test shows it.
    EXPECT_TRUE(L().empty());
    EXPECT_EQ(g_ops, busy ? (std::vector<std::string>{"doneC 1 11"}) : (std::vector<std::string>{"doneC 1 11", "idle"}));
    EXPECT_FALSE(pers_RequestSlotTimerRunning(1));
  }
}

// An unanswered command stops the radio 3500 ms after it was armed with
// (gate state, slot, form bits, queue count) and (network type, active
// slots, call pending).
TEST_F(RequestGateTest, UnansweredStops) {
  Post(10);
  Post(11);
  uint32_t type = 0;
  OnPers([&] { type = trk_GetCurrentNetworkType(); });
  tk::RunFor(PERS_REQUEST_TIMEOUT_MS - 100);
  OnPers([] { call_OnEvent0C07(CallPending()); });
  // Slot 0 was armed first: 1 << 24 | 0 << 16 | form 4 << 8 | 2 waiting.
  EXPECT_FATAL(tk::RunFor(200), 0x01000402u, (type & 0xFF) << 24 | 2u << 16 | 1u);
}

// An expiry already posted when its slot was answered, released and taken
// again is stale: dropped and counted, the new command's supervision runs.
TEST_F(RequestGateTest, StaleExpiryDropped) {
  ASSERT_EQ(Post(10), 0u);
  uint32_t type = 0;
  OnPers([&] { type = trk_GetCurrentNetworkType(); });
  OnPers([] {
    pers_RequestSlotExpireNow(0);  // queued behind this call
    std::vector<uint8_t> a = Answer(0x0C09, 0);
    pers_OnEvent0C09(reinterpret_cast<TaskMessage*>(a.data()));
    (void)call_PostSessionCommand(12, &kOwner, false, false, 0);
  });
  EXPECT_EQ(pers_RequestSlotStaleExpiries(), 1u);
  EXPECT_TRUE(pers_RequestSlotIsActive(0, &kOwner));
  tk::RunFor(PERS_REQUEST_TIMEOUT_MS - 200);
  // Slot 0 of the second command; both messages still wait.
  EXPECT_FATAL(tk::RunFor(300), 0x01000402u, (type & 0xFF) << 24 | 1u << 16);
}

TEST_F(RequestGateTest, SlotIsActiveOnlyForItsOwner) {
  ASSERT_EQ(Post(10), 0u);
  EXPECT_TRUE(pers_RequestSlotIsActive(0, &kOwner));
  EXPECT_FALSE(pers_RequestSlotIsActive(0, &kOther));
  EXPECT_FALSE(pers_RequestSlotIsActive(1, &kOwner));
  EXPECT_FALSE(pers_RequestSlotIsActive(5, &kOwner));
  Deliver(Answer(0x0C09, 0));
  ASSERT_EQ(Post(20, &kOther), 0u) << "the slot taken again by another service";
  EXPECT_FALSE(pers_RequestSlotIsActive(0, &kOwner));
  EXPECT_TRUE(pers_RequestSlotIsActive(0, &kOther));
}

// 0x1806 carries the slot's data and arms its timer; 0x0C06 pokes the policy
// only while no slot is active; the reset answers the CP task with 0x1805.
TEST_F(RequestGateTest, ResendPokeAndReset) {
  ASSERT_EQ(Post(10), 0u);
  Deliver(Answer(0x0C0B, 0));
  EXPECT_FALSE(pers_RequestSlotTimerRunning(0));
  g_to_cp.clear();
  OnPers([] { pers_SendRequestSlot(0); });
  ASSERT_EQ(g_to_cp.size(), 1u);
  EXPECT_EQ(g_to_cp[0].id, CP_MSG_REQUEST_SLOT_RESEND);
  EXPECT_EQ(g_to_cp[0].body, (Bytes{1, 2, 3, 4, 0, 0x10, 0, 0}));
  EXPECT_TRUE(pers_RequestSlotTimerRunning(0));

  g_ops.clear();
  OnPers([] { pers_OnEvent0C06(); });
  EXPECT_TRUE(g_ops.empty());
  Deliver(Answer(0x0C09, 0));
  g_ops.clear();
  OnPers([] { pers_OnEvent0C06(); });
  EXPECT_EQ(g_ops, (std::vector<std::string>{"poke"}));

  Post(11);
  g_to_cp.clear();
  OnPers([] { pers_RequestGateReset(); });
  EXPECT_EQ(pers_RequestGateState(), PERS_GATE_OPEN);
  EXPECT_EQ(pers_RequestQueueCount(), 0u);
  ASSERT_EQ(g_to_cp.size(), 1u);
  EXPECT_EQ(g_to_cp[0].id, CP_EVT_REQUEST_GATE_RESET);
  EXPECT_EQ(g_to_cp[0].body.size(), 4u);
}

// The gate's logged paths.
TEST_F(RequestGateTest, LogLines) {
  struct Case {
    const char* what;
    uint32_t state;
    void (*run)();
    uint32_t line;
  };
  const Case cases[] = {
      {"submit while releasing", PERS_GATE_RELEASING, [] { (void)Post(1); }, PERS_LOG_GATE_BUSY_DROPPED},
      {"submit while refusing", PERS_GATE_REFUSING, [] { (void)Post(1); }, PERS_LOG_GATE_BUSY_DROPPED},
      {"submit in state 4", 4, [] { (void)Post(1); }, PERS_LOG_GATE_STATE_DROPPED},
      {"release in state 4", 4, [] { OnPers([] { pers_RequestGateRelease(); }); }, PERS_LOG_GATE_RELEASE_STATE},
      {"refuse in state 4", 4, [] { OnPers([] { pers_RequestGateRefuse(); }); }, PERS_LOG_GATE_REFUSE_STATE},
      {"settle in state 4", 4, [] { OnPers([] { pers_RequestGateSettle(); }); }, PERS_LOG_GATE_SETTLE_STATE},
      {"reset in state 4", 4, [] { OnPers([] { pers_RequestGateReset(); }); }, PERS_LOG_GATE_RESET_STATE},
      {"not a heap message", PERS_GATE_OPEN,
       [] {
         OnPers([] {
           TaskMessage m{16, 0x1804, MSG_KIND_PLAIN};
           pers_RequestSubmit(0, &m);
         });
       },
       PERS_LOG_GATE_NOT_HEAP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnPers([] { pers_RequestGateInit(&kPolicy); });
    OnPers([&c] { pers_RequestGateTestSetState(c.state); });
    tk::ClearLogs();
    g_to_cp.clear();
    c.run();
    EXPECT_TRUE(tk::Logged(c.line));
    // Only the reset still tells the CP task.
    EXPECT_EQ(g_to_cp.size(), c.line == PERS_LOG_GATE_RESET_STATE ? 1u : 0u);
    EXPECT_EQ(pers_RequestQueueCount(), 0u);
  }
}

}  // namespace request_gate_test
