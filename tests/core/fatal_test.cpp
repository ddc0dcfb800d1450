// Fatal stop and crash record: what a stop records, nesting and the watchdog
// end, traps, the JSON text and the dump file without a file system.
#include <gtest/gtest.h>

#include "cp/core/cp_task_test_hooks.h"

#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/identity.h"
#include "core/task.h"
#include "platform/board/board.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "platform/testkit/testkit.h"
#include "tests/core/boot_resets.h"

namespace {

class FatalTest : public tk::MachineTest {
 protected:
  // A restart as the recorder's reset leaves it: a fresh kernel and board,
  // surviving memory kept.
  static void Restart() {
    kern_Init(KERN_CLOCK_VIRTUAL);
    board_Init();
  }

  // The task framework with only the CP task, running in its loop.
  static void StartCpTask() {
    sys_HeapInit();
    // Only the CP task runs: its entry leaves the radio hardware alone.
    ResetCpTask();
    cp_TaskTestRadioSteps(false);
    sys_TaskFrameworkInit();
    sys_TaskCreate(TASK_CP, sys_UnexpectedMessage);
    kern_Start();
    sys_TaskResume(TASK_CP);
    tk::RunFor(1);
    sys_TaskStartRelease(TASK_CP);
    tk::RunFor(5);
  }
};

uint32_t g_fatal_pc;

void FatalInCp(void*) {
  g_fatal_pc = HAL_HERE();
  sys_Fatal(0xC0DE, 0x5EED, g_fatal_pc);
}

TEST_F(FatalTest, FatalFromATaskFillsTheRecord) {
  StartCpTask();
  sys_PostCallNoArgs(TASK_CP, FatalInCp);
  EXPECT_FATAL(tk::RunFor(10), 0xC0DEu, 0x5EEDu);

  const CrashDump* d = sys_CrashDump();
  EXPECT_EQ(d->nesting, 1u);
  EXPECT_EQ(d->saved, 0u);
  EXPECT_EQ(d->type, SYS_CRASH_ERROR);
  EXPECT_EQ(d->pc, g_fatal_pc);
  EXPECT_NE(hal_CodeFromAddr32(d->pc), nullptr);
  EXPECT_EQ(d->info1, 0xC0DEu);
  EXPECT_EQ(d->info2, 0x5EEDu);
  const uint32_t cp_thread = kern_ThreadId(sys_TaskControlBlock(TASK_CP)->thread);
  EXPECT_EQ(d->thread, cp_thread);
  EXPECT_NEAR(static_cast<double>(d->uptime_us), kern_Now() * 1000.0 / 1024.0, 2.0);

  ASSERT_GE(d->back_trace_count, 1u);
  ASSERT_LE(d->back_trace_count, SYS_CRASH_BACK_TRACE_MAX);
  for (uint32_t k = 0; k < d->back_trace_count; k++) EXPECT_NE(hal_CodeFromAddr32(d->back_trace[k]), nullptr) << k;
  // The failing function's return address and its stack pointer, on the CP
  // task's stack.
  EXPECT_EQ(d->o[7], d->back_trace[0]);
  EXPECT_EQ(d->o[6] & 0xFF000000u, HAL_DATA32_STACKS + ((cp_thread - 1) & 63) * HAL_DATA32_SLOT);
  for (uint32_t k = 0; k < 8; k++) {
    EXPECT_EQ(d->l[k] | d->i[k] | d->g[k], 0u) << k;
    if (k < 6) {
      EXPECT_EQ(d->o[k], 0u) << k;
    }
  }

  // The dump ranges, copied as they were; CP's handling word names the call.
  uint32_t at = 0;
  for (const CrashDumpRange& r : g_CrashDumpRanges) {
    EXPECT_EQ(memcmp(&d->dump[at], r.first(), r.words * 4u), 0) << "range at word " << at;
    at += r.words;
  }
  EXPECT_EQ(at, 28u);
  EXPECT_EQ(g_CrashDumpRanges[4].first(), &sys_TaskControlBlock(TASK_CP)->handling);
  EXPECT_EQ(d->dump[4], hal_CodeAddr32(reinterpret_cast<const void*>(&FatalInCp)));
}

TEST_F(FatalTest, StopRestartsQuietAndASecondStopKeepsTheRecord) {
  tk::KeepCrashRecord(true);
  auto* boot_count = static_cast<uint8_t*>(hal_BootAddr(HAL_BOOT_AREA));
  boot_count[3] = 3;  // an argument count handed over by the boot loader
  hal_Write32(BOARD_IRQ_MASK, 0x300);
  EXPECT_FATAL(sys_Fatal(1, 2, 3), 1u, 2u);
  EXPECT_EQ(kern_InterruptLevel(), 15u);
  EXPECT_EQ(boot_count[3], 0) << "the restart is a plain one";
  EXPECT_EQ(hal_Read32(BOARD_TIMER1_CONTROL), 0u);
  EXPECT_EQ(hal_Read32(BOARD_IRQ_MASK), 0u);
  EXPECT_GT(hal_Read32(BOARD_WATCHDOG), BOARD_WATCHDOG_KICK - 16) << "reloaded for the restart";

  CrashDump first;
  memcpy(&first, sys_CrashDump(), sizeof first);
  Restart();
  EXPECT_FATAL(sys_Fatal(4, 5, 6), 4u, 5u);
  CrashDump* d = sys_CrashDump();
  EXPECT_EQ(d->nesting, 2u);
  d->nesting = 1;
  EXPECT_EQ(memcmp(d, &first, sizeof first), 0) << "the pending record is left as it was";
}

TEST_F(FatalTest, FifthStopWithoutASaveLetsTheWatchdogReset) {
  tk::KeepCrashRecord(true);
  for (uint32_t k = 1; k <= 4; k++) {
    EXPECT_FATAL(sys_Fatal(k, 0, 0), k, 0u);
    EXPECT_EQ(sys_CrashDump()->nesting, k);
    Restart();
  }
  // Count 4 on entry: checked before it is raised, so no fifth count.
  const KernCounts t0 = kern_Now();
  EXPECT_BOARD_RESET(sys_Fatal(5, 0, 0), HAL_RESET_WATCHDOG);
  EXPECT_LE(kern_Now() - t0, 4u) << "the watchdog was given 2 counts";
  EXPECT_EQ(sys_CrashDump()->nesting, 4u);
  EXPECT_EQ(sys_CrashDump()->info1, 1u);
}

TEST_F(FatalTest, TrapRecordsItsFrame) {
  sys_CrashTrapInstall();
  for (uint32_t v = 16; v <= 26; v++) {
    KernExceptionHandler old = nullptr;
    kern_ExceptionSet(v, sys_CrashTrap, &old);
    EXPECT_EQ(old, &sys_CrashTrap) << v;
  }
  KernTrapFrame tf{};
  tf.tt = 0x14;
  tf.psr = 0xF30000C7;
  tf.pc = hal_CodeAddr32(reinterpret_cast<const void*>(&FatalInCp));
  for (uint32_t k = 0; k < 8; k++) {
    tf.g[k] = 0x100 + k;
    tf.o[k] = 0x200 + k;
    tf.l[k] = 0x300 + k;
    tf.i[k] = 0x400 + k;
  }
  EXPECT_FATAL(kern_RaiseTrap(20, &tf), 0x14u, 0xF30000C7u);
  const CrashDump* d = sys_CrashDump();
  EXPECT_EQ(d->type, SYS_CRASH_TRAP);
  EXPECT_EQ(d->pc, tf.pc);
  EXPECT_EQ(d->info1, 0x14u);
  EXPECT_EQ(d->info2, 0xF30000C7u);
  EXPECT_EQ(memcmp(d->g, tf.g, sizeof tf.g), 0);
  EXPECT_EQ(memcmp(d->o, tf.o, sizeof tf.o), 0);
  EXPECT_EQ(memcmp(d->l, tf.l, sizeof tf.l), 0);
  EXPECT_EQ(memcmp(d->i, tf.i, sizeof tf.i), 0);
  EXPECT_GE(d->back_trace_count, 1u);
}

// ---- JSON ----------------------------------------------------------------------------

// The dump part of every golden below: data word k is 1000 + k; {B} stands for
// the range's base address, which follows the range table.
constexpr char kDumpRanges[] =
    "\"dump_ranges\": [{\"base_address\": {B}, \"data\": [1000]}, {\"base_address\": {B}, \"data\": [1001]}, "
    "{\"base_address\": {B}, \"data\": [1002]}, {\"base_address\": {B}, \"data\": [1003]}, "
    "{\"base_address\": {B}, \"data\": [1004]}, {\"base_address\": {B}, \"data\": [1005]}, "
    "{\"base_address\": {B}, \"data\": [1006]}, {\"base_address\": {B}, \"data\": [1007]}, "
    "{\"base_address\": {B}, \"data\": [1008]}, {\"base_address\": {B}, \"data\": [1009]}, "
    "{\"base_address\": {B}, \"data\": [1010]}, {\"base_address\": {B}, \"data\": [1011]}, "
    "{\"base_address\": {B}, \"data\": [1012]}, {\"base_address\": {B}, \"data\": [1013]}, "
    "{\"base_address\": {B}, \"data\": [1014]}, {\"base_address\": {B}, \"data\": [1015]}, "
    "{\"base_address\": {B}, \"data\": [1016]}, {\"base_address\": {B}, \"data\": [1017, 1018, 1019, 1020]}, "
    "{\"base_address\": {B}, \"data\": [1021, 1022]}, {\"base_address\": {B}, \"data\": [1023]}, "
    "{\"base_address\": {B}, \"data\": [1024]}, {\"base_address\": {B}, \"data\": [1025]}, "
    "{\"base_address\": {B}, \"data\": [1026]}, {\"base_address\": {B}, \"data\": [1027]}]}\n";

std::string WithBases(std::string text) {
  for (const CrashDumpRange& r : g_CrashDumpRanges) {
    const size_t at = text.find("{B}");
    if (at == std::string::npos) break;
    text.replace(at, 3, std::to_string(hal_DataAddr32(r.first())));
  }
  EXPECT_EQ(text.find("{B}"), std::string::npos) << "more ranges in the golden than in the table";
  return text;
}

void FillRegisters(CrashDump* d, uint32_t first) {
  for (uint32_t k = 0; k < 8; k++) {
    d->l[k] = first + k;
    d->i[k] = first + 8 + k;
    d->g[k] = first + 16 + k;
    d->o[k] = first + 24 + k;
  }
}

struct Golden {
  const char* name;
  void (*fill)(CrashDump* d);
  const char* head;  // the text before the dump ranges
};

const Golden kGoldens[] = {
    {"Error",
     [](CrashDump* d) {
       d->type = SYS_CRASH_ERROR;
       d->pc = 4660;
       d->info1 = 0xDEADBEEF;
       d->info2 = 7;
       d->thread = 3;
       d->uptime_us = 5000000123ull;
       FillRegisters(d, 10);
       d->o[6] = 3221225600u;
       d->back_trace[0] = 111;
       d->back_trace[1] = 222;
       d->back_trace[2] = 333;
       d->back_trace_count = 3;
     },
     "{\"platform\": \"ZADA4\",\"version\": \"Unknown\", \"deliverable\": \"Q\", \"type\": \"error\", \"pc\": 4660, "
     "\"info1\": 3735928559, \"info2\": 7, \"thread\": 3, \"time\": 5000000123, \"registers\": { "
     "\"l\": [10, 11, 12, 13, 14, 15, 16, 17], \"i\": [18, 19, 20, 21, 22, 23, 24, 25], \"sp\": 3221225600}, "
     "\"backTrace\": [111, 222, 333], "},
    {"Trap",
     [](CrashDump* d) {
       d->type = SYS_CRASH_TRAP;
       d->pc = 4096;
       d->info1 = 9;
       d->info2 = 0xF00000C0;
       d->thread = 0;
       d->uptime_us = 0;
       FillRegisters(d, 1);
       d->back_trace[0] = 77;
       d->back_trace_count = 1;
     },
     "{\"platform\": \"ZADA4\",\"version\": \"Unknown\", \"deliverable\": \"Q\", \"type\": \"trap\", \"pc\": 4096, "
     "\"trapType\": 9, \"psr\": 4026532032, \"thread\": 0, \"time\": 0, \"registers\": { "
     "\"l\": [1, 2, 3, 4, 5, 6, 7, 8], \"i\": [9, 10, 11, 12, 13, 14, 15, 16], "
     "\"g\": [17, 18, 19, 20, 21, 22, 23, 24], \"o\": [25, 26, 27, 28, 29, 30, 31, 32]}, "
     "\"backTrace\": [77], "},
    {"NoBackTrace",
     [](CrashDump* d) {
       d->type = SYS_CRASH_ERROR;
       d->pc = 1;
       d->info1 = 0;
       d->info2 = 0;
       d->thread = 12;
       d->uptime_us = 42;
       d->back_trace_count = 0;
     },
     "{\"platform\": \"ZADA4\",\"version\": \"Unknown\", \"deliverable\": \"Q\", \"type\": \"error\", \"pc\": 1, "
     "\"info1\": 0, \"info2\": 0, \"thread\": 12, \"time\": 42, \"registers\": { "
     "\"l\": [0, 0, 0, 0, 0, 0, 0, 0], \"i\": [0, 0, 0, 0, 0, 0, 0, 0], \"sp\": 0}, "
     "\"backTrace\": [], "},
};

TEST_F(FatalTest, JsonTextToTheCharacter) {
  sys_IdentityDefaults();
  for (const Golden& g : kGoldens) {
    CrashDump* d = sys_CrashDump();
    memset(d, 0, sizeof *d);
    d->nesting = 1;
    for (uint32_t k = 0; k < SYS_CRASH_DUMP_WORDS; k++) d->dump[k] = 1000 + k;
    g.fill(d);
    const std::string want = WithBases(std::string(g.head) + kDumpRanges);
    char text[LOG_ERROR_DUMP_TEXT_SIZE];
    const uint32_t n = log_ErrorDumpJson(text, sizeof text);
    EXPECT_EQ(std::string(text), want) << g.name;
    EXPECT_EQ(n, want.size()) << g.name;

    // Cut at size - 1 characters, always terminated; size 0 writes nothing.
    char small[17];
    memset(small, 'x', sizeof small);
    EXPECT_EQ(log_ErrorDumpJson(small, 16), 15u);
    EXPECT_EQ(std::string(small), want.substr(0, 15));
    EXPECT_EQ(log_ErrorDumpJson(small, 0), 0u);
    EXPECT_EQ(small[0], want[0]);
  }

  // The identity texts are the firmware's own.
  sys_PlatformNameSet("ZADA5");
  sys_IdentitySet("QX", "2.5");
  char text[LOG_ERROR_DUMP_TEXT_SIZE];
  log_ErrorDumpJson(text, sizeof text);
  sys_IdentityDefaults();
  EXPECT_EQ(std::string(text).substr(0, 66), "{\"platform\": \"ZADA5\",\"version\": \"2.5\", \"deliverable\": \"QX\", \"type\"");
}

TEST_F(FatalTest, ReadingTheDumpWithoutTheFile) {
  struct Case {
    uint32_t offset, size;
    const char* want;  // null: dst untouched
    uint32_t copied;
  };
  const Case cases[] = {
      {0, 100, "\"No error dump found\"", 21},
      {0, 22, "\"No error dump found\"", 21},
      {0, 21, "\"No error dump found", 20},
      {0, 5, "\"No ", 4},
      {0, 1, "", 0},
      {0, 0, nullptr, 0},  // size 0: nothing at all, not a wrapped size - 1
      {7, 100, "", 0},
  };
  EXPECT_EQ(log_ErrorDumpExists(), 0u);
  for (const Case& c : cases) {
    char dst[128];
    memset(dst, '#', sizeof dst);
    EXPECT_EQ(log_ErrorDumpRead(dst, c.offset, c.size), c.copied) << c.offset << "/" << c.size;
    if (c.want == nullptr) {
      EXPECT_EQ(dst[0], '#');
    } else {
      EXPECT_EQ(std::string(dst), c.want) << c.offset << "/" << c.size;
      EXPECT_EQ(dst[strlen(c.want) + 1], '#') << "nothing past the terminator";
    }
  }
}

}  // namespace
