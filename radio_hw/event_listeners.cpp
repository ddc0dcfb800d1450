#include "radio_hw/event_listeners.h"

#include "core/fatal.h"
#include "core/heap.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/event_listeners_test_hooks.h"

namespace {

uint8_t g_initialised;  // read under the scheduler lock
KernMutex g_mutex;
// Guarded by g_mutex.
PathEventListenerFn* g_list;
uint16_t g_capacity;
uint16_t g_count;

bool Initialised() {
  const KernSchedLockGuard lock;
  return g_initialised != 0;
}

}  // namespace

void path_EventListenersInit() {
  const uint32_t pc = HAL_CALLER();
  const KernSchedLockGuard lock;
  if (g_initialised != 0) return;
  // The mutex is free here, so taking it under the scheduler lock never waits.
  kern_MutexInit(&g_mutex);
  if (!kern_MutexLock(&g_mutex)) sys_Fatal(0, 0, pc);
  g_list = static_cast<PathEventListenerFn*>(sys_Malloc(PATH_EVENT_LISTENERS_INITIAL * sizeof(PathEventListenerFn)));
  g_capacity = PATH_EVENT_LISTENERS_INITIAL;
  g_count = 0;
  g_initialised = 1;
  kern_MutexUnlock(&g_mutex);
}

uint8_t path_AddEventListener(PathEventListenerFn fn) {
  const uint32_t pc = HAL_CALLER();
  if (!Initialised() || !kern_MutexLock(&g_mutex)) return 0;
  if (g_list == nullptr) sys_Fatal(0, 0, pc);
  for (uint16_t i = 0; i < g_count; ++i) {
    if (g_list[i] == fn) {
      kern_MutexUnlock(&g_mutex);
      return 1;
    }
  }
  if (g_count == g_capacity) {
    const auto capacity = static_cast<uint16_t>(g_capacity + PATH_EVENT_LISTENERS_GROWTH);
    auto* grown = static_cast<PathEventListenerFn*>(sys_Malloc(capacity * sizeof(PathEventListenerFn)));
    for (uint16_t i = 0; i < g_count; ++i) grown[i] = g_list[i];
    sys_Free(g_list);
    g_list = grown;
    g_capacity = capacity;
  }
  g_list[g_count++] = fn;
  kern_MutexUnlock(&g_mutex);
  return 1;
}

void path_RemoveEventListener(PathEventListenerFn fn) {
  if (!Initialised() || !kern_MutexLock(&g_mutex)) return;
  for (uint16_t i = 0; i < g_count; ++i) {
    if (g_list[i] != fn) continue;
    for (uint16_t j = i; j + 1 < g_count; ++j) g_list[j] = g_list[j + 1];
    --g_count;
    break;
  }
  kern_MutexUnlock(&g_mutex);
}

void path_NotifyEventListeners(uint32_t code) {
  if (!Initialised() || !kern_MutexLock(&g_mutex)) return;
  for (uint16_t i = 0; i < g_count; ++i) g_list[i](code);
  kern_MutexUnlock(&g_mutex);
}

uint16_t path_EventListenerCapacity() { return g_capacity; }
uint16_t path_EventListenerCount() { return g_count; }

// A new power-up: the heap and the kernel objects of the last one are gone.
void path_EventListenersTestReset() {
  g_initialised = 0;
  g_mutex = {};
  g_list = nullptr;
  g_capacity = 0;
  g_count = 0;
}
