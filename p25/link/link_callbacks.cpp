#include "p25/link/link_callbacks.h"

#include "platform/kernel/kernel.h"

namespace {
P25LinkRecordFn g_slots[4];

uint32_t Set(uint32_t slot, P25LinkRecordFn fn) {
  KernSchedLockGuard lock;
  if (g_slots[slot] == nullptr) g_slots[slot] = fn;
  return g_slots[slot] == fn ? 1 : 0;
}
void Clear(uint32_t slot) {
  KernSchedLockGuard lock;
  g_slots[slot] = nullptr;
}
}  // namespace

uint32_t p25_LinkCallbackSetA(P25LinkRecordFn fn) { return Set(0, fn); }
uint32_t p25_LinkCallbackSetB(P25LinkRecordFn fn) { return Set(1, fn); }
uint32_t p25_LinkCallbackSetC(P25LinkRecordFn fn) { return Set(2, fn); }
uint32_t p25_LinkCallbackSetD(P25LinkRecordFn fn) { return Set(3, fn); }
void p25_LinkCallbackClearA() { Clear(0); }
void p25_LinkCallbackClearB() { Clear(1); }
void p25_LinkCallbackClearC() { Clear(2); }
void p25_LinkCallbackClearD() { Clear(3); }

void p25_LinkCallbacksDeliver(const uint8_t record[P25_LINK_RECORD_BYTES]) {
  for (uint32_t i = 0; i < 4; ++i) {
    P25LinkRecordFn fn;
    {
      KernSchedLockGuard lock;
      fn = g_slots[i];
    }
    if (fn != nullptr) fn(record);
  }
}
