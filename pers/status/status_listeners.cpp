#include "pers/status/status_listeners.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

struct Table {
  StatusListener* fns;
  uint16_t capacity;
  uint16_t count;
  bool created;
  uint16_t last_value;
};
Table g;
KernMutex g_mutex;

}  // namespace

void pers_StatusListenersCreate() {
  {
    KernSchedLockGuard lock;
    if (g.created) return;
    kern_MutexInit(&g_mutex);
    if (!kern_MutexLock(&g_mutex)) SYS_FATAL(0, 0);
    g.fns = static_cast<StatusListener*>(sys_Malloc(PERS_STATUS_LISTENERS_STEP * sizeof(StatusListener)));
    g.capacity = PERS_STATUS_LISTENERS_STEP;
    g.count = 0;
    g.created = true;
  }
  kern_MutexUnlock(&g_mutex);
}

uint32_t pers_StatusListenerAdd(StatusListener fn) {
  if (!g.created || !kern_MutexLock(&g_mutex)) return 0;
  for (uint16_t i = 0; i < g.count; i++) {
    if (g.fns[i] == fn) {
      kern_MutexUnlock(&g_mutex);
      return 1;
    }
  }
  if (g.count == g.capacity) {
    const auto capacity = static_cast<uint16_t>(g.count + PERS_STATUS_LISTENERS_STEP);
    auto* fns = static_cast<StatusListener*>(sys_Malloc(capacity * sizeof(StatusListener)));
    std::memcpy(fns, g.fns, g.count * sizeof(StatusListener));
    sys_Free(g.fns);
    g.fns = fns;
    g.capacity = capacity;
  }
  g.fns[g.count++] = fn;
  const StatusChange first = {0, 0, g.last_value};
  fn(&first);
  kern_MutexUnlock(&g_mutex);
  return 1;
}

void pers_StatusListenerRemove(StatusListener fn) {
  if (!g.created || !kern_MutexLock(&g_mutex)) return;
  for (uint16_t i = 0; i < g.count; i++) {
    if (g.fns[i] != fn) continue;
    std::memmove(&g.fns[i], &g.fns[i + 1], (g.count - i - 1u) * sizeof(StatusListener));
    g.count--;
    break;
  }
  kern_MutexUnlock(&g_mutex);
}

void pers_StatusListenersNotify(uint8_t event, uint8_t flag, uint16_t value) {
  if (!g.created) return;
  g.last_value = value;
  if (event > 8) {
    log_Error(PERS_LOG_STATUS_EVENT_RANGE, HAL_HERE(), event, value);
    return;
  }
  if (!kern_MutexLock(&g_mutex)) return;
  const StatusChange change = {event, flag, value};
  for (uint16_t i = 0; i < g.count; i++) g.fns[i](&change);
  kern_MutexUnlock(&g_mutex);
}

uint16_t pers_StatusListenersCapacity() { return g.capacity; }
uint16_t pers_StatusListenersCount() { return g.count; }

// The table's block belonged to the previous machine's heap: forgotten, not
// freed.
void pers_StatusListenersTestReset() { g = {}; }
