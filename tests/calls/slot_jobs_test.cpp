// The slot job machines on a booted radio (factory codeplug, conventional
// entry 0 selected): the job machine started afresh with its dispatches kept,
// CP 0x183B tapped, the PERS messages seen, and the request gate either
// holding every session command (the test plays the CP task's answers) or
// sending it, in which case the CP task's least answer refuses it. The
// alert service's call-backs are seen through its view; the message requests
// are stand-ins logging to L().
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Bluetooth/bt_manager_test.h"
#include "calls/data_support.h"
#include "calls/message_requests_test_hooks.h"
#include "calls/short_data.h"
#include "calls/slots/alert_service.h"
#include "calls/slots/request_posting.h"
#include "cp/channel/channel_modes.h"
#include "cp/network/selected_channel.h"
#include "location/gps/gps_fix.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/core/pers_startup.h"
#include "pers/pers_post.h"
#include "pers/services/data_jobs.h"
#include "pers/status/request_gate.h"
#include "tests/calls/calls_fixture.h"
#include "tests/calls/emergency_fixture.h"
#include "tests/doubles/calls/slot_jobs_tap.h"
#include "tests/doubles/pers/request_gate_tap.h"
#include "trunking/trk_channel_context.h"
#include "tests/doubles/calls/short_data_recorder.h"

namespace slot_jobs_test {

using JobWords = std::vector<uint32_t>;

std::vector<uint32_t> g_profiles;              // the profiles of the 0x183B sent
std::vector<std::vector<uint8_t>> g_commands;  // 0x1804 bodies the gate sent
std::vector<std::vector<uint8_t>> g_resends;   // 0x1806 bodies the gate sent
std::vector<uint32_t> g_results;               // sequencer results (its own tests)

uint32_t HoldEvery() { return PERS_GATE_HOLD; }
uint32_t SendEvery() { return PERS_GATE_SEND; }
void NothingIdle() {}
bool NeverBusy() { return false; }
constexpr RequestGateOps kGateHolds = {HoldEvery, NothingIdle, NothingIdle, NeverBusy};
constexpr RequestGateOps kGateSends = {SendEvery, NothingIdle, NothingIdle, NeverBusy};

void GateTap(const TaskMessage* m) {
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  if (m->id == CP_MSG_SESSION_COMMAND) g_commands.emplace_back(b + 8, b + m->size);
  if (m->id == CP_MSG_REQUEST_SLOT_RESEND) g_resends.emplace_back(b + 8, b + m->size);
}

SmHistory g_history;

void ProfileTap(const TaskMessage* m) { g_profiles.push_back(sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 8)); }
// PERS task: the gate started afresh for ops, its free request slots held
// but one (the next free: 0) and, with `oneMore`, 4 after it. The job's own
// command takes the first; the lists' message requests find the other or
// none (every request step skipped).
void GateWithFreeSlots(const RequestGateOps* ops, bool oneMore) {
  pers_RequestGateInit(ops);
  const uint32_t taken = oneMore ? 4 : 5;
  for (uint32_t i = 0; i < taken; ++i) (void)pers_AllocRequestSlot(100 + i, nullptr);
  pers_ReleaseRequestSlot(0);
}
// PERS task: the taps on, the gate holding, the job machine started with its history kept.
void StartOnHoldingGate() {
  GateWithFreeSlots(&kGateHolds, false);
  pers_RequestGateSendTap(GateTap);
  slotjob_TestSendTap(ProfileTap);
  slotjob_Start();
  g_history = {};
  slotjob_TestSetHistory(&g_history);
}
AlertView g_mark;  // the alert service's view at the last mark
void MarkCallbacks() { g_mark = alert_TestView(); }
// The job machine's call-backs into the alert service since the mark that
// start with prefix, each as "name argument" (the last argument it had).
std::vector<std::string> Callbacks(const std::string& prefix = "slot_") {
  const AlertView v = alert_TestView();
  std::vector<std::string> out;
  for (uint32_t i = g_mark.finishAllCalls; i < v.finishAllCalls; ++i)
    out.push_back("slot_FinishAll " + std::to_string(v.finishAllResult));
  for (uint32_t i = g_mark.alertEndCalls; i < v.alertEndCalls; ++i)
    out.push_back("slot_AlertEnd " + std::to_string(v.alertEndNow));
  std::erase_if(out, [&prefix](const std::string& c) { return c.rfind(prefix, 0) != 0; });
  return out;
}

// PERS task: the taps off, the request services' own gate policy back.
void TapsOff() {
  pers_RequestGateSendTap(nullptr);
  pers_RequestGateInit(&call_RequestGatePolicy);
}

class SlotJobsTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_profiles.clear();
    g_commands.clear();
    g_resends.clear();
    g_results.clear();
    call_ShortDataPathReset();
    pers_DataJobsTestReset();
    OnPers([] {
      StartOnHoldingGate();
      slotjob_LoadLocationSettings(1);
    });
    Fresh();
  }
  void TearDown() override {
    gps_SetLatestFix(nullptr);
    slotjob_TestSendTap(nullptr);
    if (tk::LastFatal() == nullptr) OnPers(TapsOff);
    slotjob_TestReset();  // its supervision timer lives in this machine's heap
    CallsTest::TearDown();
  }

  // The job machine started again on an empty holding gate, its history kept.
  static void Restart() { OnPers(StartOnHoldingGate); }
  static void Gate(const RequestGateOps& ops) {
    OnPers([&ops] { GateWithFreeSlots(&ops, false); });
  }
  // Forgets what was sent and logged so far.
  static void Fresh() {
    g_profiles.clear();
    g_commands.clear();
    g_resends.clear();
    g_history = {};
    L().clear();
    Bodies().clear();
    tk::ClearLogs();
    MarkCallbacks();
  }
  // The alert service started again with the slots' profile values (through
  // profile records 1-3), the gate holding again after its start.
  void Profiles(uint32_t v0, uint32_t v1, uint32_t v2) {
    Plug({{{0x1190B, 0}, 1},
          {{0x1190B, 1}, 2},
          {{0x1190B, 2}, 3},
          {{0x13B01, 1}, v0},
          {{0x13B01, 2}, v1},
          {{0x13B01, 3}, v2}},
         {}, {{0x3B, 4}});
    OnPers([] {
      alert_TestReset();
      alert_Init();
      GateWithFreeSlots(&kGateHolds, false);
    });
    MarkCallbacks();
  }
  static SlotJob Job(uint32_t slot, uint32_t mode, uint32_t priority, uint8_t flagF = 0, uint8_t flagE = 0,
                     uint8_t flagD = 0, uint8_t flagG = 0) {
    return {slot, mode, priority, slot, flagD, flagE, flagF, flagG};
  }
  static void Submit(const SlotJob& job) {
    OnPers([job] { slotjob_Submit(&job); });
  }
  static void ReleaseJob(uint32_t slot, uint32_t stop) {
    OnPers([slot, stop] { slotjob_Release(slot, stop); });
  }
  static SlotJobView V() { return slotjob_TestView(); }
  // The states the job machine entered since Fresh(), in order.
  static JobWords Walk() {
    JobWords out;
    for (uint32_t i = 0; i < g_history.index && i < SM_HISTORY_ENTRIES; ++i)
      if (g_history.ring[i].cell >= 0 && g_history.ring[i].cell < static_cast<int32_t>(SLOTJOB_STATES))
        out.push_back(static_cast<uint32_t>(g_history.ring[i].cell));
    return out;
  }
  // The 0x1CCB the PERS task heard: {value, index} each.
  static std::vector<JobWords> Choices() {
    std::vector<JobWords> out;
    for (const Bytes& b : Sent(PERS_MSG_SERVICE_CHOICE)) out.push_back({sys_GetBe32(&b[4]), sys_GetBe32(&b[8])});
    return out;
  }
  // The CP task's answer for the job machine's request slot (value in host
  // order at 12, byte 9 keep).
  static void Cp(uint16_t id, uint32_t value = 0, uint8_t keep = 0) {
    OnPers([id, value, keep] {
      alignas(8) uint8_t m[16] = {};
      *reinterpret_cast<TaskMessage*>(m) = {sizeof m, id, 0};
      m[8] = V().requestSlot;
      m[9] = keep;
      std::memcpy(m + 12, &value, sizeof value);
      auto* t = reinterpret_cast<TaskMessage*>(m);
      if (id == 0x0C0B) pers_OnEvent0C0B(t);
      if (id == 0x141E) pers_OnRequest141E(t);
      if (id == 0x0C09) pers_OnEvent0C09(t);
      if (id == 0x0C08) pers_OnEvent0C08(t);
    });
  }
  // The CP task's done (0x0C09) for request slot 4, the message request a
  // list step waits on: the slot released, the step ends. A step after it
  // may post again on slot 4: answered too, until none holds it.
  static void EndRequest4(int most = 4) {
    for (int i = 0; i < most && call_MessageRequestsTestHolds(4); ++i) {
      OnPers([] {
        alignas(8) uint8_t m[16] = {};
        *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x0C09, 0};
        m[8] = 4;
        pers_OnEvent0C09(reinterpret_cast<TaskMessage*>(m));
      });
    }
  }
  // The message requests: with `wait` the first request a list posts waits
  // on request slot 4 (slots 1-3 are taken, slot 0 is left for the job's
  // own command); without, none is free for them and every request step is
  // skipped.
  static void RequestsWait(bool wait) {
    OnPers([wait] {
      call_MessageRequestsTestReset();
      GateWithFreeSlots(&kGateHolds, wait);
    });
  }
  // The location step's conditions: reporting on with the kinds' modes and
  // the interval (codeplug), GPS in use, a channel status with bit 13, the
  // network type.
  void LocationReady(uint16_t mode0, uint16_t mode1, uint16_t network, uint16_t interval = 30) {
    pers_ModeTestSet(PERS_MODE_RADIO_LOCATION);  // the dispatch routes the data job's fix request
    Plug({{{0x1450F, 0}, 1}, {{0x1450C, 0}, mode0}, {{0x1450D, 0}, mode1}, {{0x14512, 0}, interval}});
    static GpsFix fix{};
    fix.status = 1;
    gps_SetLatestFix(&fix);
    OnPers([network] {
      cp_SelectedChannelSet(0);  // entry 0, as the power-up selection leaves it
      slotjob_LoadLocationSettings(1);
      pers_PostChannelStatus(0, 0, 1u << 13, 0, 0, 0, 1);
      trk_ChannelContextTestEdit()->networkType = network;
    });
  }
  // The data job runs; a report that reached the transmit path is sent.
  // The reports it took (0 or 1).
  static size_t EndReport() {
    tk::RunFor(100);
    const size_t n = call_ShortDataPathFake()->sent.size();
    if (n != 0) {
      EXPECT_EQ(call_ShortDataPathFake()->sent.back().kind, SLOTJOB_LOCATION_KIND);
      OnPers([] { call_ShortDataPathComplete(DATA_JOB_CODE_SENDING); }, 20);
      OnPers([] { call_ShortDataPathComplete(DATA_JOB_CODE_SENT); }, 50);
    }
    call_ShortDataPathReset();
    return n;
  }
};

// A conventional mode-1 job: current (0x183B {slot}, 0x1CCB (slot, profile
// value)), the session command, accepted, list B with every step skipped,
// the alert end, done: state 0 with 0x183B {3} and 0x1CCB (3, 0), no
// supervision left running.
TEST_F(SlotJobsTest, AcceptedWalkEndsInIdle) {
  Profiles(0, 4, 0);
  Submit(Job(1, 1, 5, 0, 0, 1));
  EXPECT_EQ(Walk(), (JobWords{1, 2, 3}));
  EXPECT_EQ(g_profiles, (JobWords{1}));
  EXPECT_EQ(Choices(), (std::vector<JobWords>{{1, 4}}));
  EXPECT_LT(V().requestSlot, PERS_REQUEST_SLOTS);
  EXPECT_TRUE(pers_RequestSlotIsActive(V().requestSlot, slotjob_RequestOps()));
  EXPECT_TRUE(V().timerRunning);
  Cp(0x0C0B);
  EXPECT_EQ(V().state, 7);
  EXPECT_EQ(Callbacks(), (Strings{"slot_AlertEnd 1"}));
  Cp(0x0C09);
  EXPECT_EQ(Walk(), (JobWords{1, 2, 3, 6, 7, 0}));
  EXPECT_EQ(g_profiles, (JobWords{1, SLOTJOB_PROFILE_NONE}));
  EXPECT_EQ(Choices(), (std::vector<JobWords>{{1, 4}, {3, 0}}));
  EXPECT_EQ(V().requestSlot, SLOTJOB_NO_REQUEST_SLOT);
  EXPECT_FALSE(V().timerRunning);
  tk::RunFor(SLOTJOB_LIST_MS + 100);
  EXPECT_EQ(tk::LogCount(SLOTJOB_LOG_INVALID_EVENT), 0u);
}

// Sent through the gate, the command reaches the CP task as 0x1804 {word =
// kind, slot, flags bit 4 | flagD << 6}; a refusal (0x0C0A {slot, 0,
// 0x100}, the conventional channel's answer): result 1, state 15 finishes
// the slots, state 0, and the stopped supervision lets 3500 ms more pass.
TEST_F(SlotJobsTest, RefusedCommandFinishesTheSlots) {
  for (uint8_t d : {0, 1}) {
    SCOPED_TRACE(d);
    Restart();
    Gate(kGateSends);
    Fresh();
    Submit(Job(2, 1, 1, 0, 0, d));
    ASSERT_EQ(g_commands.size(), 1u);
    const uint8_t flags = static_cast<uint8_t>(0x10 | d << 6);
    EXPECT_EQ(g_commands[0], (Bytes{0, 0, 0, 2, V().requestSlot, flags, 0, 0}));
    Cp(0x141E, PERS_REQUEST_REFUSED);
    EXPECT_EQ(Walk(), (JobWords{1, 2, 3, 15, 0}));
    EXPECT_EQ(Callbacks(), (Strings{"slot_FinishAll 1"}));
    EXPECT_EQ(g_profiles, (JobWords{2, SLOTJOB_PROFILE_NONE}));
    EXPECT_FALSE(V().valid[2]);
    tk::RunFor(SLOTJOB_WAIT_MS + 100);
    EXPECT_EQ(tk::LastFatal(), nullptr);
  }
}

// The answers' words reach slot_FinishAll: result (0x141E/0x0C0A) in state
// 3 gives 2 for bits 0x10, 0x20, 0x2000, else 1; done with flags (0x0C08)
// in state 7 also 4 for 0x20000 and 5 for 0x40000; in state 6 with a list
// running it cancels the sequencer instead (event 10, state 14).
TEST_F(SlotJobsTest, AnswerWordsBecomeTheResult) {
  struct Case {
    uint16_t id;
    uint32_t value;
    bool listRunning;
    uint32_t result;
    JobWords walk;  // after the answer
  };
  const Case cases[] = {
      {0x141E, 0, false, 1, {15, 0}},       {0x141E, 0x20, false, 2, {15, 0}},    {0x141E, 0x2000, false, 2, {15, 0}},
      {0x141E, 0x20000, false, 1, {15, 0}}, {0x0C08, 0, false, 1, {14, 0}},       {0x0C08, 0x10, false, 2, {14, 0}},
      {0x0C08, 0x20000, false, 4, {14, 0}}, {0x0C08, 0x40000, false, 5, {14, 0}}, {0x0C08, 0x60000, false, 4, {14, 0}},
      {0x0C08, 0x40000, true, 5, {14, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.value) + (c.listRunning ? " list" : ""));
    Restart();
    RequestsWait(c.listRunning);
    Submit(Job(0, 2, 1));
    if (c.id == 0x0C08) Cp(0x0C0B);
    ASSERT_EQ(V().state, c.id == 0x0C08 ? (c.listRunning ? 6 : 7) : 3);
    g_history = {};
    MarkCallbacks();
    Cp(c.id, c.value);
    EXPECT_EQ(Walk(), c.walk);
    EXPECT_EQ(Callbacks("slot_FinishAll"), (Strings{"slot_FinishAll " + std::to_string(c.result)}));
  }
}

// Priorities: the higher newcomer becomes current, an equal one too ("at
// least"), a lower one waits and becomes current (0x183B, 0x1CCB, no
// Bluetooth audio check) when the current one is released; every second
// submission ends the alert indication at once and starts nothing.
TEST_F(SlotJobsTest, TwoJobsByPriority) {
  struct Case {
    uint32_t second;   // priority of slot 2's job; slot 0's is 5
    uint32_t current;  // after the second submission
  };
  bt_ManagerTestSetHeadset(true);
  Profiles(1, 0, 2);
  for (const Case& c : {Case{6, 2}, Case{5, 2}, Case{4, 0}}) {
    SCOPED_TRACE(c.second);
    Restart();
    Submit(Job(0, 1, 5));
    Fresh();
    Submit(Job(2, 1, c.second));
    EXPECT_EQ(V().current, c.current);
    EXPECT_EQ(Walk(), JobWords{}) << "no event";
    EXPECT_EQ(Callbacks(), (Strings{"slot_AlertEnd 0"}));
    EXPECT_EQ(g_profiles, c.current == 2 ? JobWords{2} : JobWords{});
    EXPECT_EQ(Choices(), (c.current == 2 ? std::vector<JobWords>{{2, 2}} : std::vector<JobWords>{}));
    // The current one goes: the other, still valid, becomes current.
    Fresh();
    ReleaseJob(c.current, 0);
    const uint32_t other = c.current == 2 ? 0 : 2;
    EXPECT_EQ(V().current, other);
    EXPECT_EQ(g_profiles, (JobWords{other}));
    EXPECT_EQ(Choices(), (std::vector<JobWords>{{other, other == 0 ? 1u : 2u}}));
    EXPECT_EQ(Walk(), JobWords{});
    EXPECT_EQ(V().state, 3);
  }
}

// A job of mode 0 (or 3) selects its profile and starts nothing; a release
// of a slot that holds no job, or a submission for a slot above 2, changes
// nothing.
TEST_F(SlotJobsTest, UndrivenJobSelectsItsProfileOnly) {
  for (uint32_t mode : {0u, 3u}) {
    SCOPED_TRACE(mode);
    Restart();
    Fresh();
    Submit(Job(1, mode, 1));
    EXPECT_EQ(g_profiles, (JobWords{1}));
    EXPECT_EQ(V().state, 0);
    EXPECT_TRUE(V().valid[1]);
    EXPECT_EQ(V().requestSlot, SLOTJOB_NO_REQUEST_SLOT);
  }
  Fresh();
  ReleaseJob(2, 0);
  Submit(Job(3, 1, 1));
  EXPECT_EQ(g_profiles, JobWords{});
  EXPECT_EQ(Walk(), JobWords{});
  EXPECT_EQ(tk::LogCount(SLOTJOB_LOG_BAD_SLOT), 1u);
}

// List B's command steps: call_IsCommandPending(1) and (2) decide. A
// command asked while another held its slot is the pending one: step 1
// (pending 1) or step 4 (pending 2, after the typed and the message request
// steps ended) posts it with call_PostCommand(0, 0) and waits on its slot;
// with none pending neither posts a command.
TEST_F(SlotJobsTest, ListBPostsThePendingCommand) {
  struct Case {
    uint32_t pending;  // 0 none
    int before;        // list requests answered before the command step
  };
  for (const Case& c : {Case{0, 4}, Case{1, 0}, Case{2, 2}}) {
    SCOPED_TRACE(c.pending);
    Restart();
    RequestsWait(true);
    Submit(Job(0, 1, 1));
    if (c.pending != 0) {
      // A command on slot 4 (busy), one asked meanwhile (pending), the first
      // answered: slot 4 free again, the pending one kept.
      const uint32_t pending = c.pending;
      OnPers([pending] {
        uint8_t slot = 0;
        ASSERT_TRUE(call_PostCommand(0, 3, &slot));
        ASSERT_EQ(slot, 4);
        ASSERT_FALSE(call_PostCommand(0, pending, &slot));
      });
      EndRequest4(1);
      ASSERT_TRUE(call_IsCommandPending(c.pending));
    }
    Cp(0x0C0B);
    ASSERT_EQ(V().state, 6);
    EndRequest4(c.before);
    const MessageRequestsView v = call_MessageRequestsTestView();
    if (c.pending == 0) {
      EXPECT_EQ(v.commandSlot, CALL_MSG_NO_SLOT);
      EXPECT_EQ(v.commandType, 0u) << "no command posted";
    } else {
      EXPECT_EQ(v.commandSlot, 4) << "the step waits on the command's slot";
      EXPECT_EQ(v.commandType, c.pending);
      EXPECT_EQ(v.pendingCommand, 0u) << "posted: no longer pending";
    }
    EndRequest4(4);
  }
}

// The last job released while a list runs: in state 6 (list B) a stop stops
// the sequencer (after the running step: event 9, state 9) and a plain
// release aborts it (the list finishes: event 8, state 8, list A). In state
// 8 (list A) a stop stops it, a plain release runs list A again for the
// released job. Afterwards 0x183B {3} and 0x1CCB (3, 0).
TEST_F(SlotJobsTest, LastReleaseWhileAListRuns) {
  struct Case {
    bool inListA;  // released in state 8, else in state 6
    uint32_t stop;
    JobWords walk;  // from the release to the step's completion
  };
  const Case cases[] = {
      {false, 1, {9, 10}},
      {false, 0, {8}},
      {true, 1, {9, 10}},
      {true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.inListA ? "list A" : "list B") + " stop " + std::to_string(c.stop));
    Restart();
    RequestsWait(true);
    Submit(Job(0, 1, 1));
    Cp(0x0C0B);
    ASSERT_EQ(V().state, 6);
    if (c.inListA) {
      OnPers([] { stepseq_Abort(); });
      EndRequest4(2);  // list B's request steps (typed, then message) end: aborted
      ASSERT_EQ(V().state, 8);
    }
    Fresh();
    ReleaseJob(0, c.stop);
    EXPECT_EQ(V().stopRequested, c.stop);
    EXPECT_EQ(g_profiles, (JobWords{SLOTJOB_PROFILE_NONE}));
    EXPECT_EQ(Choices(), (std::vector<JobWords>{{3, 0}}));
    EXPECT_EQ(Walk(), JobWords{}) << "the sequencer decides";
    EXPECT_EQ(V().seqState, c.stop == 1 ? 3 : 2);
    EndRequest4(c.inListA ? 1 : 2);
    EXPECT_EQ(Walk(), c.walk);
  }
}

// Fixed: a 0x141E that releases the slot in state 6 is only logged by the
// machine; the later state 9 no longer re-sends the freed slot (which would
// arm a timer for nobody) but drops it and ends through event 5. A slot
// still held is re-sent as 0x1806 with the job's data and waits for its done.
TEST_F(SlotJobsTest, ReleasedSlotIsNotResentInState9) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused in state 6" : "held");
    Restart();
    RequestsWait(true);
    Submit(Job(2, 1, 1, 0, 0, 1));
    Cp(0x0C0B);
    ASSERT_EQ(V().state, 6);
    const uint8_t slot = V().requestSlot;
    Fresh();
    if (refused) Cp(0x141E, PERS_REQUEST_REFUSED);
    EXPECT_EQ(tk::LogCount(SLOTJOB_LOG_INVALID_EVENT), refused ? 1u : 0u);
    ReleaseJob(2, 1);
    EndRequest4();
    if (refused) {
      EXPECT_TRUE(g_resends.empty());
      EXPECT_EQ(Walk(), (JobWords{9, 10, 12, 0}));
      EXPECT_FALSE(pers_RequestSlotTimerRunning(slot));
    } else {
      ASSERT_EQ(g_resends.size(), 1u);
      EXPECT_EQ(g_resends[0], (Bytes{0, 0, 0, 2, slot, 0x50, 0, 0}));
      EXPECT_EQ(Walk(), (JobWords{9, 10}));
      Cp(0x0C09);
      EXPECT_EQ(Walk(), (JobWords{9, 10, 12, 0}));
    }
    tk::RunFor(SLOTJOB_WAIT_MS + 100);
    EXPECT_EQ(tk::LastFatal(), nullptr);
  }
}

// Supervision on the virtual clock: 3500 ms in state 3 (info1 state | gate
// state << 8; info2 slots active | network type << 24).
TEST_F(SlotJobsTest, SupervisionStopsAStayInState3) {
  Submit(Job(0, 1, 1));
  ASSERT_EQ(V().state, 3);
  tk::RunFor(SLOTJOB_WAIT_MS - 100);
  const uint32_t info1 = 3u | static_cast<uint32_t>(pers_RequestGateState()) << 8;
  const uint32_t info2 = 1u | static_cast<uint32_t>(trk_GetCurrentNetworkType() & 0xFF) << 24;
  EXPECT_FATAL(tk::RunFor(200), info1, info2);
}

// 25000 ms in state 6 with a step that never completes: info1 carries the
// sequencer's status (state 2, the steps counted so far << 4).
TEST_F(SlotJobsTest, SupervisionStopsAListThatNeverEnds) {
  // The step that never completes: list B's location report, which the
  // transmit path keeps without an answer (a message request would meet its
  // request slot's own supervision first).
  RequestsWait(false);
  LocationReady(0, 2, 1);
  Submit(Job(0, 1, 1));
  Cp(0x0C0B);
  ASSERT_EQ(V().state, 6);
  ASSERT_EQ(V().seqState, 2);
  const uint32_t steps = V().seqSteps;
  tk::RunFor(SLOTJOB_LIST_MS - 100);
  const uint32_t info1 = 6u | (2u | steps << 4) << 8;
  const uint32_t info2 = 1u | static_cast<uint32_t>(trk_GetCurrentNetworkType() & 0xFF) << 24;
  EXPECT_FATAL(tk::RunFor(200), info1, info2);
}

// Fixed: an expiry already queued when the timer is stopped and started
// again (here: accepted, state 6 starts list B's timer) is dropped and
// counted; the same expiry with nothing in between stops the radio.
TEST_F(SlotJobsTest, StaleSupervisionExpiryIsDropped) {
  RequestsWait(true);
  Submit(Job(0, 1, 1));
  OnPers([] {
    slotjob_TestExpireNow();
    alignas(8) uint8_t m[16] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x0C0B, 0};
    m[8] = V().requestSlot;
    pers_OnEvent0C0B(reinterpret_cast<TaskMessage*>(m));
  });
  EXPECT_EQ(V().state, 6);
  EXPECT_EQ(V().staleExpiries, 1u);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_FATAL(OnPers([] { slotjob_TestExpireNow(); }), 6u | (2u | V().seqSteps << 4) << 8,
               1u | static_cast<uint32_t>(trk_GetCurrentNetworkType() & 0xFF) << 24);
}

// Invalid cells log (state, event) and change nothing; "!" cells stop the
// radio with (state, event).
TEST_F(SlotJobsTest, InvalidAndFatalCells) {
  OnPers([] { slotjob_TestRaise(SLOTJOB_EV_OP1); });
  EXPECT_EQ(V().state, 0);
  EXPECT_EQ(tk::LogCount(SLOTJOB_LOG_INVALID_EVENT), 1u);
  EXPECT_FATAL(OnPers([] { slotjob_TestRaise(SLOTJOB_EV_CONTINUE); }), 0u, SLOTJOB_EV_CONTINUE);
}

// The sequencer on its own: a list waits on its request step; a completion
// for another slot is ignored; an abort lets the list finish and reports 3,
// a stop waits for the running step and reports 2, a cancel reports 1 at
// once (and a late completion is ignored); a run during a stop restarts the
// list once the step ends.
TEST_F(SlotJobsTest, SequencerResults) {
  struct Case {
    const char* what;
    void (*between)();  // after the list started, before its step ends
    JobWords before;    // results before the step ends
    JobWords after;     // results once slot 4 completes
    int32_t state;      // the sequencer's state at the end
  };
  static const SlotJob job = {0, 1, 1, 0, 0, 0, 0, 0};
  const Case cases[] = {
      {"done", [] {}, {}, {STEPSEQ_DONE}, 0},
      {"abort", [] { stepseq_Abort(); }, {}, {STEPSEQ_ABORTED}, 0},
      {"stop", [] { stepseq_Stop(); }, {}, {STEPSEQ_STOPPED}, 0},
      {"cancel", [] { stepseq_Cancel(); }, {STEPSEQ_CANCELLED}, {STEPSEQ_CANCELLED}, 0},
      {"stop then run",
       [] {
         stepseq_Stop();
         stepseq_RunList(&job, STEPSEQ_LIST_A);
       },
       {},
       {STEPSEQ_DONE},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RequestsWait(true);
    OnPers([] { (void)pers_AllocRequestSlot(105, nullptr); });  // slot 0, as a job's command
    g_results.clear();
    OnPers([&c] {
      stepseq_Start([](uint32_t r) { g_results.push_back(r); });
      stepseq_RunList(&job, STEPSEQ_LIST_A);
      EXPECT_FALSE(stepseq_OnRequestDone(3));
      c.between();
    });
    EXPECT_EQ(g_results, c.before);
    OnPers([] {
      // List A's first step waits on slot 4; the others find no request
      // slot free (4 is still held) and are skipped.
      (void)stepseq_OnRequestDone(4);
    });
    EXPECT_EQ(g_results, c.after);
    EXPECT_EQ(V().seqState, c.state);
  }
}

// The location step: network type, variant (list C and B: 0, list A: 1),
// the kind's mode, flagE and the list-B network rule; then the minimum
// interval on the virtual clock. A report that went (queued, its completion
// recorded the send time) ends the step as a skipped one does: the list is
// done.
TEST_F(SlotJobsTest, LocationStep) {
  struct Case {
    uint16_t network;
    StepSeqList list;
    uint16_t mode;  // kind 0's
    uint8_t flagE;
    bool sent;
  };
  const Case cases[] = {
      {0, STEPSEQ_LIST_C, 0, 0, true},  {3, STEPSEQ_LIST_C, 0, 0, false}, {0, STEPSEQ_LIST_C, 1, 0, false},
      {0, STEPSEQ_LIST_C, 2, 0, false}, {0, STEPSEQ_LIST_C, 0, 1, false}, {0, STEPSEQ_LIST_B, 0, 0, false},
      {1, STEPSEQ_LIST_B, 0, 0, true},  {1, STEPSEQ_LIST_A, 1, 0, true},  {1, STEPSEQ_LIST_A, 0, 0, false},
      {1, STEPSEQ_LIST_A, 1, 1, true},  {3, STEPSEQ_LIST_A, 1, 0, false},
  };
  // No request slot free: the lists' message requests are skipped.
  RequestsWait(false);
  OnPers([] { (void)pers_AllocRequestSlot(105, nullptr); });
  static SlotJob job;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.network) + " list " + std::to_string(c.list) + " mode " + std::to_string(c.mode) +
                 " E " + std::to_string(c.flagE));
    LocationReady(c.mode, 2, c.network);
    g_results.clear();
    job = {0, 1, 1, 0, 0, c.flagE, 0, 0};
    OnPers([&c] {
      stepseq_Start([](uint32_t r) { g_results.push_back(r); });
      stepseq_RunList(&job, c.list);
    });
    EXPECT_EQ(EndReport(), c.sent ? 1u : 0u);
    EXPECT_EQ(V().lastLocationMs != 0, c.sent);
    EXPECT_EQ(g_results, (JobWords{STEPSEQ_DONE}));
  }

  // The interval: a second send within 30 s is skipped, one after it goes.
  LocationReady(0, 2, 0, 30);
  job = {0, 1, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(V().locationIntervalSec, 30u);
  const auto run = [] {
    const uint64_t before = V().lastLocationMs;
    OnPers([] {
      stepseq_Start([](uint32_t) {});
      stepseq_RunList(&job, STEPSEQ_LIST_C);
    });
    const size_t n = EndReport();
    EXPECT_EQ(V().lastLocationMs != before, n == 1);
    return n == 1;
  };
  EXPECT_TRUE(run());
  tk::RunFor(29'000);
  EXPECT_FALSE(run()) << "within the interval";
  tk::RunFor(1'000);
  EXPECT_TRUE(run()) << "past the interval";
}

// The location settings: factory defaults 2, 2, 2 and 30 s; the codeplug's
// values when given.
TEST_F(SlotJobsTest, LocationSettingsLoad) {
  EXPECT_EQ(V().locationMode[0], 2u);
  EXPECT_EQ(V().locationMode[1], 2u);
  EXPECT_EQ(V().locationMode[2], 2u);
  EXPECT_EQ(V().locationIntervalSec, 30u);
  Plug({{{0x1450C, 0}, 0}, {{0x1450D, 0}, 1}, {{0x1450E, 0}, 7}, {{0x14512, 0}, 45}});
  OnPers([] { slotjob_LoadLocationSettings(1); });
  EXPECT_EQ(V().locationMode[0], 0u);
  EXPECT_EQ(V().locationMode[1], 1u);
  EXPECT_EQ(V().locationMode[2], 7u);
  EXPECT_EQ(V().locationIntervalSec, 45u);
  EXPECT_EQ(V().lastLocationMs, 0u);
}

// The emergency procedure running its transmit cycles on profile 0 (two
// counted cycles, 1 s pause, 2 s active) with the request gate holding every
// command, and the job machine started on top.
class SlotJobTakeOverTest : public EmergencyTest {
 protected:
  void SetUp() override {
    EmergencyTest::SetUp();
    pers_DataJobsTestReset();
    call_ShortDataPathReset();
    g_profiles.clear();
    g_resends.clear();
    Plug({{{0x13507, 0}, 2}, {{0x13508, 0}, 2}, {{0x13509, 0}, 1}, {{0x1350A, 0}, 2}});
  }
  void TearDown() override {
    slotjob_TestSendTap(nullptr);
    if (tk::LastFatal() == nullptr) {
      OnPers(TapsOff);
      // The cycle's timers live in this machine's heap: the procedure ends
      // here, so none is kept into the next machine.
      Restart();
    }
    slotjob_TestReset();
    EmergencyTest::TearDown();
  }
  // A kind-0 emergency from (7, 3) up to its first cycle's command.
  static uint8_t RunToCycle() {
    Intent(0, 7, 3);
    OnPers([] { call_EmergencyChannelSlotReady(); }, 100);
    EXPECT_EQ(call_EmergencyCycleTestView().state, 2u);
    EXPECT_EQ(call_EmergencyCycleTestView().holding, 1);
    return call_EmergencyCycleTestView().requestSlot;
  }
  static void Answer(uint16_t id, uint8_t slot) {
    OnPers([id, slot] {
      alignas(8) uint8_t m[16] = {};
      *reinterpret_cast<TaskMessage*>(m) = {sizeof m, id, 0};
      m[8] = slot;
      if (id == 0x0C0B) pers_OnEvent0C0B(reinterpret_cast<TaskMessage*>(m));
    });
  }
};

// A P25 digital job submitted while the cycle holds a request takes it over:
// the slot gets the job's data (kind, slot, bit 4 | flagD << 6) and the job
// call-backs, the cycle yields it (keep 1); with the cycle past its state 2
// the alert indication ends and event 12 leads to state 7, in state 2 event
// 13 to state 3. No profile is selected. A later stop re-sends the slot with
// the job's data from state 9.
TEST_F(SlotJobTakeOverTest, CycleRequestBecomesTheJobs) {
  for (bool accepted : {false, true}) {
    SCOPED_TRACE(accepted ? "cycle past state 2" : "cycle in state 2");
    Restart();
    OnPers(StartOnHoldingGate);
    const uint8_t slot = RunToCycle();
    if (accepted) Answer(0x0C0B, slot);
    trk_ChannelContextTestEdit()->p25Digital = 1;
    g_profiles.clear();
    g_resends.clear();
    MarkCallbacks();
    const SlotJob job = {1, 1, 1, 1, 1, 0, 1, 0};
    OnPers([job] { slotjob_Submit(&job); });
    trk_ChannelContextTestEdit()->p25Digital = 0;
    EXPECT_EQ(slotjob_TestView().requestSlot, slot);
    EXPECT_EQ(slotjob_TestView().current, 1u);
    EXPECT_TRUE(pers_RequestSlotIsActive(slot, slotjob_RequestOps()));
    EXPECT_EQ(call_EmergencyCycleTestView().holding, 0);
    EXPECT_EQ(g_profiles, JobWords{});
    const JobWords walk = accepted ? JobWords{7} : JobWords{3};
    JobWords entered;
    for (uint32_t i = 0; i < g_history.index; ++i)
      if (g_history.ring[i].cell < static_cast<int32_t>(SLOTJOB_STATES)) entered.push_back(g_history.ring[i].cell);
    EXPECT_EQ(entered, walk);
    // Event 12 comes with its own alert end, then state 7's.
    EXPECT_EQ(Callbacks(), accepted ? (Strings{"slot_AlertEnd 1", "slot_AlertEnd 1"}) : Strings{});
    if (!accepted) Answer(0x0C0B, slot);  // the job's accepted: state 6, flagF without flagG: state 7
    EXPECT_EQ(slotjob_TestView().state, 7);
    OnPers([] { slotjob_Release(1, 1); });
    EXPECT_EQ(slotjob_TestView().state, 10);
    ASSERT_EQ(g_resends.size(), 1u);
    EXPECT_EQ(g_resends[0], (Bytes{0, 0, 0, 1, slot, 0x50, 0, 0}));
  }
}

}  // namespace slot_jobs_test
