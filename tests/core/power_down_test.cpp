// The power-down sequence on a running radio: the hooks, the messages to the
// PERS and CP tasks, the persistent writes, the timer's bounds, the fatal
// cases and the final step by mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/power_down.h"
#include "core/reboot.h"
#include "core/task.h"
#include "core/power_down_test_hooks.h"
#include "core/time_base.h"
#include "platform/board/boot_loader.h"
#include "storage/nv_store.h"
#include "storage/power_down_storage.h"
#include "tests/core/boot_fixture.h"

namespace {

constexpr uint16_t kItem58 = 58;
// Crash dump words: the handling words of the 12 tasks with a ring come first.
constexpr uint32_t kDumpPowerDownState = 12;
constexpr uint32_t kDumpShutdownTarget = 13;
constexpr uint32_t kDumpFaultLogWrite = 25;
constexpr uint32_t kDumpFaultLogRead = 26;

struct Seen {
  uint32_t task;
  uint16_t id;
  std::vector<uint8_t> body;
};
std::vector<Seen> g_seen;
MsgHandler g_pers_handler;
MsgHandler g_cp_handler;
bool g_cp_answers;

void Record(uint32_t task, const TaskMessage* m) {
  const auto* b = reinterpret_cast<const uint8_t*>(m + 1);
  g_seen.push_back({task, m->id, std::vector<uint8_t>(b, b + (m->size - sizeof(TaskMessage)))});
}
void PersTap(TaskMessage* m) {
  Record(TASK_PERS, m);
  g_pers_handler(m);
}
void CpTap(TaskMessage* m) {
  Record(TASK_CP, m);
  if (m->id == PATH_MSG_CP_SHUTDOWN && !g_cp_answers) return;
  g_cp_handler(m);
}

const Seen* Find(uint32_t task, uint16_t id) {
  for (const Seen& s : g_seen) {
    if (s.task == task && s.id == id) return &s;
  }
  return nullptr;
}

std::vector<uint32_t> g_final;
KernCounts g_final_at;
void RecordFinal(uint32_t mode) {
  g_final.push_back(mode);
  g_final_at = kern_Now();
}

PathHookDone g_hook_done;
uint32_t g_hook_state;
void Hook(PathHookDone done) {
  g_hook_done = done;
  g_hook_state = *path_PowerDownStateWord();
}

uint32_t g_mode;

uint8_t NvByte(uint16_t item) {
  uint8_t b[8] = {};
  nv_Read(item, b, nv_RecordSize(item));
  return b[0];
}

class PowerDownTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_seen.clear();
    g_final.clear();
    g_cp_answers = true;
    g_hook_done = nullptr;
    TaskControlBlock* pers = sys_TaskControlBlock(TASK_PERS);
    TaskControlBlock* cp = sys_TaskControlBlock(TASK_CP);
    g_pers_handler = pers->handler;
    g_cp_handler = cp->handler;
    pers->handler = PersTap;
    cp->handler = CpTap;
  }
  static void Start(uint32_t mode) {
    g_mode = mode;
    sys_PostCallNoArgs(TASK_PERS, [](void*) { path_PowerDownStart(g_mode); });
  }
  static uint32_t State() { return *path_PowerDownStateWord(); }
  // A node's power-down report (0x1C69) with node as the sender.
  static void NodeReport(uint8_t node) {
    auto* m = static_cast<TaskMessage*>(sys_Malloc(sizeof(TaskMessage) + 4));
    m->size = sizeof(TaskMessage) + 4;
    auto* a = reinterpret_cast<uint8_t*>(m + 1);
    a[0] = node;
    a[1] = 0;
    a[2] = sys_LocalNodeId();
    a[3] = 0;
    sys_SendMessage(TASK_PERS, PATH_MSG_NODE_REPORT, m);
  }
};

TEST_F(PowerDownTest, WithoutHooksDeregistersAtOnceAndTellsPersAndCp) {
  path_PowerDownTestReset();  // without the hook the PERS start added (the location report engine's)
  path_PowerDownTestFinal(RecordFinal);
  path_PowerDownStart(0);
  EXPECT_EQ(State(), 2u) << "1 -> 2 at once";
  EXPECT_EQ(path_IsShuttingDown(), 1u);
  tk::RunFor(50);
  EXPECT_EQ(State(), 4u) << "the CP task's answer is the commit trigger";
  const Seen* indicator = Find(TASK_PERS, 0x1C9C);
  ASSERT_NE(indicator, nullptr);
  // The indicator event's layout: address, byte 12 = 1, u32 16 the
  // indicator, byte 20 the value (off), u32 24 = 3.
  ASSERT_EQ(indicator->body.size(), 24u);
  EXPECT_EQ(sys_GetBe32(indicator->body.data() + 8), PATH_INDICATOR_EVENT);
  EXPECT_EQ(indicator->body[12], 0);
  const Seen* cp = Find(TASK_CP, PATH_MSG_CP_SHUTDOWN);
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->body.size(), 4u);
  EXPECT_EQ(cp->body[0], 1) << "mode 0";
  ASSERT_NE(Find(TASK_PERS, PATH_MSG_COMMIT_TRIGGER), nullptr);
  path_PowerDownStart(1);  // from state 0 only
  tk::RunFor(50);
  EXPECT_EQ(path_PowerDownMode(), 0u);
}

TEST_F(PowerDownTest, PowerEventGoesOncePerBootUnlessDisabled) {
  auto post = [] { sys_PostCallNoArgs(TASK_PERS, [](void*) { path_PostPowerEventOnce(); }); };
  path_PowerEventDisable(1);
  post();
  tk::RunFor(10);
  EXPECT_EQ(Find(TASK_PERS, PATH_MSG_POWER_EVENT), nullptr);
  path_PowerEventDisable(0);
  post();
  post();
  tk::RunFor(10);
  uint32_t n = 0;
  for (const Seen& s : g_seen) n += s.id == PATH_MSG_POWER_EVENT ? 1 : 0;
  EXPECT_EQ(n, 1u);
  const Seen* e = Find(TASK_PERS, PATH_MSG_POWER_EVENT);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->body, (std::vector<uint8_t>{3, 0, sys_LocalNodeId(), sys_LocalPortId()}));
  EXPECT_FALSE(tk::Logged(MSG_LOG_SEND_KIND)) << "a built heap message (its kind was once left 0)";
}

// Without anything to flush, the timer bounds the commit: 500 ms, 4500 ms,
// then 500 ms in state 5 waiting for a node's report.
TEST_F(PowerDownTest, CommitIsBoundedByTheTimerAndANodeReportEndsTheLastWait) {
  path_PowerDownTestFinal(RecordFinal);
  const KernCounts t0 = kern_Now();
  Start(0);
  tk::RunTo(t0 + sys_MsToCounts(400));
  EXPECT_EQ(State(), 4u);
  EXPECT_EQ(path_PowerDownLongWait(), 0u);
  tk::RunTo(t0 + sys_MsToCounts(600));
  EXPECT_EQ(path_PowerDownLongWait(), 1u);
  tk::RunTo(t0 + sys_MsToCounts(4990));
  EXPECT_EQ(State(), 4u);
  tk::RunTo(t0 + sys_MsToCounts(5100));
  EXPECT_EQ(State(), 5u);
  EXPECT_TRUE(g_final.empty());
  NodeReport(12);
  tk::RunFor(10);
  EXPECT_EQ(g_final, std::vector<uint32_t>{0});
  EXPECT_EQ(State(), 6u);
  EXPECT_EQ(path_PowerDownNodeBits(), 1u << sys_VariantFromNodeId(12));
  // The sequence's own power mode 0x1C67 is answered by this node's PERS
  // system messages (0x1C69).
  EXPECT_EQ(path_PowerDownOwnReport(), 1u);
}

TEST_F(PowerDownTest, WithoutAReportTheSequenceEndsAt500Plus4500Plus500Ms) {
  path_PowerDownTestFinal(RecordFinal);
  const KernCounts t0 = kern_Now();
  Start(0);
  NodeReport(sys_LocalNodeId());  // before state 5: noted, no final step
  tk::RunTo(t0 + sys_MsToCounts(5480));
  EXPECT_TRUE(g_final.empty());
  EXPECT_EQ(path_PowerDownOwnReport(), 1u);
  tk::RunTo(t0 + sys_MsToCounts(5600));
  EXPECT_EQ(g_final, std::vector<uint32_t>{0});
  EXPECT_GE(g_final_at - t0, sys_MsToCounts(5500));
}

// The hooks: each is called with its completion in state 1; a hook that
// never finishes is cut off by the 5 s bound straight to the final step, and
// its late completion is logged; a seventh hook is fatal.
TEST_F(PowerDownTest, Hooks) {
  path_PowerDownTestReset();  // only this test's hooks: the PERS start's is dropped
  path_PowerDownTestFinal(RecordFinal);
  path_AddShutdownHook(Hook);
  Start(1);
  tk::RunFor(50);
  EXPECT_EQ(g_hook_state, 1u);
  ASSERT_NE(g_hook_done, nullptr);
  EXPECT_EQ(State(), 1u);
  path_AddShutdownHook(Hook);  // late: logged, stored
  EXPECT_EQ(tk::LogCount(PATH_LOG_LATE_HOOK), 1u);
  tk::RunFor(5000);
  EXPECT_EQ(g_final, std::vector<uint32_t>{1});
  EXPECT_EQ(Find(TASK_CP, PATH_MSG_CP_SHUTDOWN), nullptr) << "never deregistered";
  g_hook_done();
  g_hook_done();
  tk::RunFor(10);
  EXPECT_EQ(tk::LogCount(PATH_LOG_HOOKS_OUT_OF_ORDER), 1u);
  for (int i = 2; i < 6; i++) path_AddShutdownHook(Hook);
  EXPECT_FATAL(path_AddShutdownHook(Hook), 0, 0);
}

TEST_F(PowerDownTest, HooksFinishedLeadToDeregistration) {
  path_AddShutdownHook(Hook);
  path_AddShutdownHook(Hook);
  Start(2);
  tk::RunFor(50);
  g_hook_done();
  tk::RunFor(10);
  EXPECT_EQ(State(), 1u) << "one of two";
  g_hook_done();
  tk::RunFor(50);
  EXPECT_EQ(State(), 4u);
}

// The CP task never answers: the timer's expiry in state 3 is a final step
// from there, fatal; the crash dump holds the live state and fault-log words.
TEST_F(PowerDownTest, TimeoutWaitingForTheCpTaskIsFatal) {
  g_cp_answers = false;
  Start(2);
  tk::RunFor(100);
  ASSERT_EQ(State(), 3u);
  EXPECT_FATAL(tk::RunFor(1000), 3, 2);
  const CrashDump* d = sys_CrashDump();
  EXPECT_EQ(d->dump[kDumpPowerDownState], 3u);
  EXPECT_EQ(d->dump[kDumpShutdownTarget], 0u);
  EXPECT_EQ(d->dump[kDumpFaultLogWrite], *log_RingWriteWord());
  EXPECT_EQ(d->dump[kDumpFaultLogRead], *log_RingReadWord());
}

// ---- Final step by mode, on the real paths -------------------------------------------

struct ModeCase {
  uint32_t mode;
  uint32_t power_mode_code;  // carried by 0x1C67
  bool hooks;                // the hooks are called
  bool item58;               // item 58 written to 0
  bool item73;               // item 73 written to 0
  uint32_t loop_mode;        // the shutdown loop's mode; 0: no loop
  std::vector<std::string> texts;  // handed to the boot loader (empty: no restart)
};

class PowerDownModeTest : public PowerDownTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PowerDownModeTest, FinalStep) {
  const ModeCase& c = GetParam();
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    const uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(kItem58, ones, nv_RecordSize(kItem58));
    nv_Write(NV_ITEM_POWER_DOWN, ones, nv_RecordSize(NV_ITEM_POWER_DOWN));
    nv_EndUpdate(nullptr);
  });
  tk::RunFor(100);
  path_AddShutdownHook([](PathHookDone done) {
    g_hook_state = 1;
    done();
  });
  g_hook_state = 0;
  Start(c.mode);
  if (c.texts.empty()) {
    tk::RunFor(7000);
    EXPECT_EQ(tk::LastFatal(), nullptr);
    EXPECT_EQ(sys_ShutdownEntryMode(), c.loop_mode);
    EXPECT_EQ(*sys_ShutdownTargetWord(), c.loop_mode);
  } else {
    EXPECT_BOARD_RESET(tk::RunFor(7000), HAL_RESET_SOFTWARE);
    EXPECT_EQ(sys_ShutdownEntryMode(), c.loop_mode);
    bootldr_Run(HAL_RESET_SOFTWARE);
    const BootLoaderRecord& r = bootldr_LastReceived();
    EXPECT_EQ(std::vector<std::string>(r.texts, r.texts + r.count), c.texts);
  }
  EXPECT_EQ(State(), 6u);
  EXPECT_EQ(g_hook_state, c.hooks ? 1u : 0u);
  const Seen* m = Find(TASK_PERS, PATH_MSG_POWER_MODE);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->body.size(), 8u);
  const uint8_t node = sys_LocalNodeId();
  EXPECT_EQ(m->body, (std::vector<uint8_t>{node, 2, node, 2, 0, 0, 0, static_cast<uint8_t>(c.power_mode_code)}));
  EXPECT_EQ(NvByte(kItem58), c.item58 ? 0 : 0xFF);
  EXPECT_EQ(NvByte(NV_ITEM_POWER_DOWN), c.item73 ? 0 : 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PowerDownModeTest,
    ::testing::Values(ModeCase{0, 0, true, true, true, 1, {}},
                      ModeCase{1, 2, true, true, false, 0, {"QxxxF", "nE-", "A", "L"}},
                      ModeCase{2, 3, true, true, false, 1, {}},
                      // Mode 3 skips the hooks and both writes, and makes its timer on first use.
                      ModeCase{3, 0, false, false, false, 1, {}},
                      // Input 26 reads 0: the loop in mode 2 restarts at its second sample.
                      ModeCase{4, 0, true, true, false, 2, {"QxxxF", "SE-", "A", "L"}},
                      ModeCase{5, 0, false, true, false, 1, {}}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return "Mode" + std::to_string(info.param.mode); });

// A fatal stop in the loop after a power-down records the final state and
// the loop's target.
TEST_F(PowerDownTest, FatalInTheLoopRecordsStateAndTarget) {
  Start(0);
  tk::RunFor(7000);
  ASSERT_EQ(*sys_ShutdownTargetWord(), 1u);
  EXPECT_FATAL(sys_ShutdownInput(7, nullptr, 10), 7, 7);
  const CrashDump* d = sys_CrashDump();
  EXPECT_EQ(d->dump[kDumpPowerDownState], 6u);
  EXPECT_EQ(d->dump[kDumpShutdownTarget], 1u);
  EXPECT_EQ(d->dump[kDumpFaultLogWrite], *log_RingWriteWord());
  EXPECT_EQ(d->dump[kDumpFaultLogRead], *log_RingReadWord());
}

}  // namespace

// The filter the PERS task shows its messages while powering down: ids 0 and
// from 0x9C00 are not taken; a node report is taken and noted (this node's
// flag, another node's variant bit); the commit trigger is taken in any
// state and commits only in state 3.
TEST_F(PowerDownTest, PowerMessageFilterTakesNodeReportsAndTheCommitTrigger) {
  const auto filter = [](uint16_t id, uint8_t node) {
    std::vector<uint8_t> b(sizeof(TaskMessage) + 4, 0);
    auto* m = reinterpret_cast<TaskMessage*>(b.data());
    m->size = static_cast<uint16_t>(b.size());
    m->id = id;
    b[sizeof(TaskMessage)] = node;
    return path_PowerMessageFilter(m);
  };
  struct Case {
    uint16_t id;
    uint8_t node;
    bool taken;
  };
  const Case cases[] = {{0, 12, false},
                        {PATH_MSG_IGNORED_FROM, 12, false},
                        {0xFFFF, 12, false},
                        {0x1C68, 12, false},
                        {PATH_MSG_COMMIT_TRIGGER, 0, true},
                        {PATH_MSG_NODE_REPORT, 12, true},
                        {PATH_MSG_NODE_REPORT, sys_LocalNodeId(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(filter(c.id, c.node), c.taken);
  }
  EXPECT_EQ(State(), 0u) << "the commit trigger outside state 3 commits nothing";
  EXPECT_EQ(path_PowerDownNodeBits(), 1u << sys_VariantFromNodeId(12));
  EXPECT_EQ(path_PowerDownOwnReport(), 1u);

  g_cp_answers = false;  // the CP task's trigger withheld: the sequence waits in state 3
  Start(0);
  tk::RunFor(50);
  ASSERT_EQ(State(), 3u);
  EXPECT_TRUE(filter(PATH_MSG_COMMIT_TRIGGER, 0));
  EXPECT_EQ(State(), 4u);
}
