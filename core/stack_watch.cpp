#include "core/stack_watch.h"

#include <algorithm>
#include <cstring>

#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/stack_watch_test_hooks.h"
#include "platform/kernel/kernel.h"

namespace {

StackWatchEntry* g_table;  // heap block of g_entries entries
uint32_t g_entries;
SwTimer* g_timer;
uint32_t g_last_id;        // kernel id of the thread measured last, 0 for none
uint32_t g_measured;       // threads measured since starting again

// The next thread to measure. Kernel ids grow in creation order, which is
// also the iteration order, so the walk resumes after the last id even when
// that thread has been deleted since. Caller holds the scheduler lock.
KernThread* NextThread() {
  if (g_last_id != 0 && g_measured < STACK_WATCH_ROUND) {
    for (KernThread* t = kern_ThreadNext(nullptr); t != nullptr; t = kern_ThreadNext(t)) {
      if (kern_ThreadId(t) > g_last_id) return t;
    }
  }
  g_measured = 0;
  return kern_ThreadNext(nullptr);
}

}  // namespace

// Reads words of another thread's stack that its own frames may have marked
// as redzones for the address sanitizer: the scan itself is sound.
//
// A step scans a whole stack area, mostly zero: on the host that is 8 times
// the target's stack and at least 256 KiB, so the zero words are counted 64
// bytes at a time (eight machine words or'ed together), and word by word only
// around the 8-byte boundary at the start and inside the block that ends the
// zeros. The count is the same as a word-by-word one.
__attribute__((no_sanitize_address)) uint32_t sys_StackUse(const void* base, uint32_t size) {
  using Wide = uint64_t __attribute__((may_alias));
  constexpr uint32_t kBlockWords = 16;  // 4-byte words in 64 bytes
  const uint32_t words = size / 4;
  const auto* w = static_cast<const uint32_t*>(base);
  uint32_t zero = 0;
  while (zero < words && (reinterpret_cast<uintptr_t>(w + zero) & 7) != 0 && w[zero] == 0) zero++;
  if ((reinterpret_cast<uintptr_t>(w + zero) & 7) == 0) {
    for (; zero + kBlockWords <= words; zero += kBlockWords) {
      const auto* b = reinterpret_cast<const Wide*>(w + zero);
      if ((b[0] | b[1] | b[2] | b[3] | b[4] | b[5] | b[6] | b[7]) != 0) break;
    }
  }
  while (zero < words && w[zero] == 0) zero++;
  return words * 4 - zero * 4;
}

void sys_StackWatchStart(uint32_t entries, uint16_t event_id, uint32_t task) {
  g_table = static_cast<StackWatchEntry*>(sys_Malloc(entries * static_cast<uint32_t>(sizeof(StackWatchEntry))));
  std::memset(g_table, 0, entries * sizeof(StackWatchEntry));
  g_entries = entries;
  g_last_id = 0;
  g_measured = 0;
  if (g_timer == nullptr) g_timer = sys_TimerCreateEvent(event_id, task);
  sys_TimerStart(g_timer, STACK_WATCH_FIRST_MS);
}

void sys_StackWatchStep() {
  kern_SchedLock();
  if (KernThread* t = NextThread()) {
    uintptr_t base = 0;
    size_t size = 0;
    kern_ThreadStackArea(t, &base, &size);
    // The pages the host never backed are zero words from the base: the
    // count starts above them.
    const size_t skip = std::min(kern_ThreadStackUntouched(t), size);
    const uint32_t use =
        sys_StackUse(reinterpret_cast<const void*>(base + skip), static_cast<uint32_t>(size - skip));
    const uint32_t id = kern_ThreadId(t);
    if (g_table != nullptr && g_measured < g_entries) {
      StackWatchEntry& e = g_table[g_measured];
      if (e.thread_id != id) e = StackWatchEntry{0, 0, id, nullptr};  // another thread holds this place now
      if (use > e.highest) e.highest = use;
      e.size = static_cast<uint32_t>(size);
      e.name = kern_ThreadName(t);
    }
    g_last_id = id;
    g_measured++;
  }
  kern_SchedUnlock();
  if (g_timer != nullptr) sys_TimerStart(g_timer, STACK_WATCH_STEP_MS);
}

void sys_StackWatchReset() {
  if (g_table != nullptr) std::memset(g_table, 0, g_entries * sizeof(StackWatchEntry));
}

void sys_StackWatchTable(const StackWatchEntry** table, uint32_t* count) {
  *table = g_table;
  *count = g_entries;
}

void sys_StackWatchTestReset() {
  g_table = nullptr;
  g_entries = 0;
  g_timer = nullptr;
  g_last_id = 0;
  g_measured = 0;
}
