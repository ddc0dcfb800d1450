// HAL: register file, memory map, code words, surviving block, back traces.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/testkit/testkit.h"

namespace {

using HalTest = tk::MachineTest;
using HalDeathTest = tk::MachineTest;

uint8_t g_static_data[64];
uint8_t g_thread_stack[4096];  // the firmware-side stack array (kept for reference by the kernel)

KernThread* Spawn(KernThreadObj* obj, KernThreadEntry entry, uintptr_t arg) {
  KernThread* t = kern_ThreadCreate(obj, 10, entry, arg, "probe", g_thread_stack, sizeof g_thread_stack);
  kern_ThreadResume(t);
  return t;
}

/// Register file ///

TEST_F(HalDeathTest, UnclaimedOrMisalignedAccessStopsLoudly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(hal_Read32(0x80001000), "unclaimed register read at 0x80001000");
  EXPECT_DEATH(hal_Write32(0x80000098, 1), "unclaimed register write at 0x80000098");
  EXPECT_DEATH(hal_Read16(0x800000A2), "unclaimed register read at 0x800000A2");
  EXPECT_DEATH(hal_Write32(0x7FFFFFFC, 0), "unclaimed register write at 0x7FFFFFFC");
  EXPECT_DEATH(hal_Read32(0x80000042), "misaligned 32-bit read at 0x80000042");
  EXPECT_DEATH(hal_Read16(BOARD_TIMER1_COUNTER), "16-bit access to the 32-bit register 0x80000040");
  hal_SetResetHook(nullptr);
  EXPECT_DEATH(hal_BoardReset(HAL_RESET_SOFTWARE), "board reset \\(reason 1\\) with no reset hook");
}

// Records every access; also notes whether a due device event had been
// delivered before the access reached the model.
class ProbeModel : public HalRegModel {
 public:
  struct Access {
    uint32_t addr;
    uint32_t value;
    unsigned width;
    bool write;
    bool event_done;
  };
  std::vector<Access> seen;
  bool* event_flag = nullptr;
  uint32_t Read(uint32_t addr, unsigned width) override {
    seen.push_back({addr, 0, width, false, *event_flag});
    return addr ^ 0x5A5A;
  }
  void Write(uint32_t addr, uint32_t value, unsigned width) override {
    seen.push_back({addr, value, width, true, *event_flag});
  }
};

TEST_F(HalTest, AccessReachesTheClaimingModelAfterADeliveryPoint) {
  static bool s_event_done;
  s_event_done = false;
  auto probe = std::make_unique<ProbeModel>();
  probe->event_flag = &s_event_done;
  hal_RegMap(0x80003000, 0x40, probe.get());

  // Each access must first deliver what is due, as an interrupt can arrive
  // between any two instructions on the target.
  static KernEvent ev;
  const auto mark = [](KernEvent*, uintptr_t) { s_event_done = true; };
  kern_EventSchedule(&ev, kern_Now(), mark, 0, true);
  EXPECT_EQ(hal_Read32(0x8000303C), 0x8000303Cu ^ 0x5A5A);
  hal_Write16(0x80003002, 0xBEEF);
  hal_Write32(0x80003000, 0x12345678);
  EXPECT_EQ(hal_Read16(0x80003000), static_cast<uint16_t>(0x80003000u ^ 0x5A5A));

  ASSERT_EQ(probe->seen.size(), 4u);
  EXPECT_TRUE(probe->seen[0].event_done);
  const ProbeModel::Access want[] = {{0x8000303C, 0, 32, false, true},
                                     {0x80003002, 0xBEEF, 16, true, true},
                                     {0x80003000, 0x12345678, 32, true, true},
                                     {0x80003000, 0, 16, false, true}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(probe->seen[i].addr, want[i].addr) << i;
    EXPECT_EQ(probe->seen[i].value, want[i].value) << i;
    EXPECT_EQ(probe->seen[i].width, want[i].width) << i;
    EXPECT_EQ(probe->seen[i].write, want[i].write) << i;
  }
  // The neighbours of the range stay unclaimed; unmapping frees the range.
  hal_RegUnmap(0x80003000);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(hal_Read32(0x80003000), "unclaimed register read at 0x80003000");
  hal_RegMap(0x80003000, 0x40, probe.get());
  EXPECT_DEATH(hal_Read32(0x80003040), "unclaimed");
  EXPECT_DEATH(hal_Read32(0x80002FFC), "unclaimed");
  EXPECT_DEATH(hal_RegMap(0x8000303C, 8, probe.get()), "overlaps");
}

/// Memory map ///

uintptr_t g_thread_local_addr;
KernSem g_park;

void ParkWithLocal(uintptr_t) {
  volatile uint32_t local = 7;
  g_thread_local_addr = reinterpret_cast<uintptr_t>(&local);
  kern_SemWait(&g_park);
  (void)local;
}

TEST_F(HalTest, MemoryMapClassifiesLikeTheTarget) {
  kern_SemInit(&g_park, 0);
  KernThreadObj obj;
  KernThread* t = Spawn(&obj, &ParkWithLocal, 0);
  kern_Start();
  tk::RunFor(1);
  ASSERT_NE(g_thread_local_addr, 0u);
  uintptr_t stack_lo = 0;
  size_t stack_size = 0;
  kern_ThreadStackArea(t, &stack_lo, &stack_size);

  auto heap = std::make_unique<uint8_t[]>(256);
  uint8_t ram[64];
  hal_MemRegisterRam(ram, sizeof ram);
  uint32_t driver_local = 0;
  auto* surviving = static_cast<uint8_t*>(hal_BootAddr(HAL_CLIENT_DATA_AREA + 8));
  const auto* thread_local_ptr = reinterpret_cast<const void*>(g_thread_local_addr);
  const uint32_t stack_word = HAL_DATA32_STACKS + (kern_ThreadId(t) - 1) * HAL_DATA32_SLOT +
                              static_cast<uint32_t>(g_thread_local_addr - stack_lo);

  struct Case {
    const char* what;
    const void* p;
    bool data;
    bool code;
    uint32_t data32;  // 1: a non-zero image offset below 0x40000000
  };
  const Case cases[] = {
      {"static data", &g_static_data[3], true, false, 1},
      {"surviving block", surviving, true, false, HAL_CLIENT_DATA_AREA + 8},
      {"kernel thread stack", thread_local_ptr, true, false, stack_word},
      {"registered range", &ram[5], true, false, HAL_DATA32_RANGES + 5},
      {"host heap", heap.get(), false, false, 0},
      {"driver stack", &driver_local, false, false, 0},
      {"code", reinterpret_cast<const void*>(&ParkWithLocal), false, true, 0},
      {"null", nullptr, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hal_IsDataAddress(c.p), c.data);
    EXPECT_EQ(hal_IsCodeAddress(c.p), c.code);
    if (c.data32 == 1) {
      EXPECT_GT(hal_DataAddr32(c.p), 0u);
      EXPECT_LT(hal_DataAddr32(c.p), HAL_SURVIVING_BASE);
    } else {
      EXPECT_EQ(hal_DataAddr32(c.p), c.data32);
    }
  }
  // Ranges must lie inside one RAM region.
  EXPECT_TRUE(hal_IsDataRange(g_static_data, sizeof g_static_data));
  EXPECT_TRUE(hal_IsDataRange(ram, sizeof ram));
  EXPECT_FALSE(hal_IsDataRange(ram, sizeof ram + 1));
  EXPECT_TRUE(hal_IsDataRange(hal_BootAddr(HAL_SURVIVING_BASE + HAL_SURVIVING_SIZE - 4), 4));
  EXPECT_FALSE(hal_IsDataRange(hal_BootAddr(HAL_SURVIVING_BASE + HAL_SURVIVING_SIZE - 4), 5));
  EXPECT_FALSE(hal_IsDataRange(heap.get(), 1));
  EXPECT_TRUE(hal_IsDataRange(thread_local_ptr, 4));
  EXPECT_FALSE(hal_IsDataRange(reinterpret_cast<const void*>(stack_lo + stack_size - 4), 8));

  hal_MemUnregisterRam(ram);
  EXPECT_FALSE(hal_IsDataAddress(&ram[5]));
  EXPECT_EQ(hal_DataAddr32(&ram[5]), 0u);
  // A deleted thread's stack is no longer RAM: the map asks the kernel each time.
  kern_ThreadDelete(t);
  EXPECT_FALSE(hal_IsDataAddress(thread_local_ptr));
}

/// Code words ///

// The barriers keep the calls from becoming tail calls, whose return address
// would lie in the test body.
__attribute__((noinline)) uint32_t CallerOfMe() { return HAL_CALLER(); }
__attribute__((noinline)) uint32_t CallSite() {
  const uint32_t w = CallerOfMe();
  asm volatile("" ::: "memory");
  return w;
}
__attribute__((noinline)) uint32_t Here() {
  const uint32_t w = HAL_HERE();
  asm volatile("" ::: "memory");
  return w;
}

TEST_F(HalTest, CodeWordsRoundTripAndNameTheirFunction) {
  const void* fns[] = {reinterpret_cast<const void*>(&CallerOfMe), reinterpret_cast<const void*>(&hal_Read32),
                       reinterpret_cast<const void*>(&board_Init), reinterpret_cast<const void*>(&Spawn)};
  for (const void* fn : fns) {
    const uint32_t w = hal_CodeAddr32(fn);
    EXPECT_NE(w, 0u);
    EXPECT_LT(w, HAL_SURVIVING_BASE);
    EXPECT_EQ(hal_CodeFromAddr32(w), fn);
  }
  // HAL_HERE lies inside its function, HAL_CALLER inside the calling one.
  const uint32_t here = Here();
  EXPECT_GT(here, hal_CodeAddr32(reinterpret_cast<const void*>(&Here)));
  EXPECT_LT(here - hal_CodeAddr32(reinterpret_cast<const void*>(&Here)), 256u);
  const uint32_t caller = CallSite();
  EXPECT_GT(caller, hal_CodeAddr32(reinterpret_cast<const void*>(&CallSite)));
  EXPECT_LT(caller - hal_CodeAddr32(reinterpret_cast<const void*>(&CallSite)), 256u);
  EXPECT_TRUE(hal_IsCodeAddress(hal_CodeFromAddr32(caller)));
  // Outside code there is no code word, and no word names data.
  EXPECT_EQ(hal_CodeAddr32(nullptr), 0u);
  EXPECT_EQ(hal_CodeAddr32(g_static_data), 0u);
  EXPECT_EQ(hal_CodeFromAddr32(0), nullptr);
  EXPECT_EQ(hal_CodeFromAddr32(hal_DataAddr32(g_static_data)), nullptr);
  EXPECT_EQ(hal_CodeFromAddr32(0x3FFFFFFF), nullptr);
}

/// Surviving block ///

TEST_F(HalTest, SurvivingBlockIsZeroedAtPowerUpAndKeptOtherwise) {
  struct Case {
    uint32_t target;
    bool inside;
  };
  const Case cases[] = {{HAL_SURVIVING_BASE - 1, false},
                        {HAL_BOOT_AREA, true},
                        {HAL_WARM_MARKER, true},
                        {HAL_CRASH_AREA, true},
                        {HAL_SURVIVING_BASE + HAL_SURVIVING_SIZE - 1, true},
                        {HAL_SURVIVING_BASE + HAL_SURVIVING_SIZE, false},
                        {0, false}};
  auto* base = static_cast<uint8_t*>(hal_BootAddr(HAL_SURVIVING_BASE));
  ASSERT_NE(base, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    void* p = hal_BootAddr(c.target);
    EXPECT_EQ(p != nullptr, c.inside);
    if (p == nullptr) continue;
    EXPECT_EQ(p, base + (c.target - HAL_SURVIVING_BASE));
    EXPECT_EQ(hal_BootTarget(p), c.target);
  }
  EXPECT_EQ(hal_BootTarget(g_static_data), 0u);
  EXPECT_EQ(hal_BootTarget(base + HAL_SURVIVING_SIZE), 0u);

  for (uint32_t i = 0; i < HAL_SURVIVING_SIZE; ++i) ASSERT_EQ(base[i], 0) << i;
  std::memset(base, 0xA5, HAL_SURVIVING_SIZE);
  // A restart (kernel and board reset) keeps it...
  kern_Init(KERN_CLOCK_VIRTUAL);
  board_Init();
  EXPECT_EQ(hal_BootAddr(HAL_SURVIVING_BASE), base);
  EXPECT_EQ(base[0], 0xA5);
  EXPECT_EQ(base[HAL_SURVIVING_SIZE - 1], 0xA5);
  // ...a power-up clears all of it.
  hal_SurvivingPowerUp();
  for (uint32_t i = 0; i < HAL_SURVIVING_SIZE; ++i) ASSERT_EQ(base[i], 0) << i;
}

/// Back traces ///

struct Trace {
  uint32_t words[16];
  int count;
};
Trace g_trace;
Trace g_trace_short;

__attribute__((noinline)) void Inner() {
  g_trace.count = hal_BackTrace(nullptr, g_trace.words, 16);
  g_trace_short.count = hal_BackTrace(nullptr, g_trace_short.words, 2);
  asm volatile("" ::: "memory");  // keeps the calls from being tail calls
}
__attribute__((noinline)) void Middle() {
  Inner();
  asm volatile("" ::: "memory");
}
__attribute__((noinline)) void Outer(uintptr_t) {
  Middle();
  asm volatile("" ::: "memory");
}

bool Within(uint32_t word, void (*fn)()) {
  const uint32_t start = hal_CodeAddr32(reinterpret_cast<const void*>(fn));
  return word > start && word - start < 256;
}

TEST_F(HalTest, BackTraceInAThreadGivesItsCallChainAsCodeWords) {
  KernThreadObj obj;
  Spawn(&obj, &Outer, 0);
  kern_Start();
  tk::RunFor(1);

  ASSERT_GE(g_trace.count, 3);
  EXPECT_TRUE(Within(g_trace.words[0], &Inner));
  EXPECT_TRUE(Within(g_trace.words[1], &Middle));
  const uint32_t outer = hal_CodeAddr32(reinterpret_cast<const void*>(&Outer));
  EXPECT_TRUE(g_trace.words[2] > outer && g_trace.words[2] - outer < 256);
  for (int i = 0; i < g_trace.count; ++i) EXPECT_TRUE(hal_IsCodeAddress(hal_CodeFromAddr32(g_trace.words[i]))) << i;
  EXPECT_LE(g_trace.count, 8) << "the walk ran past the thread's entry";
  ASSERT_EQ(g_trace_short.count, 2);
  EXPECT_EQ(g_trace_short.words[1], g_trace.words[1]);
}

TEST_F(HalTest, BackTraceStopsAtForeignStacksAndBrokenChains) {
  uint32_t words[8];
  // The driver's stack is walked only when allowed.
  EXPECT_GE(hal_BackTrace(nullptr, words, 8), 1);
  hal_BackTraceAllowDriver(false);
  EXPECT_EQ(hal_BackTrace(nullptr, words, 8), 0);
  hal_BackTraceAllowDriver(true);

  // Hand-made frames on the driver stack: {saved fp, return address}.
  alignas(16) uintptr_t frames[6] = {};
  const auto code = reinterpret_cast<uintptr_t>(&Inner) + 4;
  frames[0] = reinterpret_cast<uintptr_t>(&frames[0]);  // points at itself
  frames[1] = code;
  frames[2] = reinterpret_cast<uintptr_t>(&frames[0]);  // goes back down the stack
  frames[3] = code;
  frames[4] = reinterpret_cast<uintptr_t>(&frames[5]);
  frames[5] = reinterpret_cast<uintptr_t>(g_static_data);  // a return address in data
  EXPECT_EQ(hal_BackTrace(&frames[0], words, 8), 1);  // repeated frame pointer
  EXPECT_EQ(hal_BackTrace(&frames[2], words, 8), 1);  // non-increasing frame pointer
  EXPECT_EQ(hal_BackTrace(&frames[4], words, 8), 0);  // return address in data
  EXPECT_EQ(hal_BackTrace(g_static_data, words, 8), 0);  // not a stack
  EXPECT_EQ(hal_BackTrace(nullptr, words, 0), 0);
}

/// Placeholders ///

TEST_F(HalTest, PlaceholderTableKeepsDistinctNamesInFirstReachedOrder) {
  char copy[] = "alpha";  // same text, another pointer
  hal_TracePlaceholder("alpha");
  hal_TracePlaceholder("beta");
  hal_TracePlaceholder(copy);
  hal_TracePlaceholder("beta");
  EXPECT_EQ(tk::Placeholders(), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_TRUE(tk::PlaceholderReached("beta"));
  hal_PlaceholdersClear();
  EXPECT_TRUE(tk::Placeholders().empty());
}

}  // namespace
