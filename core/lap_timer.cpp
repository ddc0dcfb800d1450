#include "core/lap_timer.h"

#include <cstring>

#include "core/heap.h"
#include "core/time_base.h"

namespace {

bool Usable(const LapTimer* t) { return t != nullptr && t->slots != nullptr && t->count != 0; }

void Record(LapTimer* t, LapSlot* s) {
  if (s->cycle != 0 || t->start_ms == 0) return;
  const auto elapsed = static_cast<uint32_t>(sys_NowMs() - t->start_ms);
  s->cycle = elapsed;
  if (s->count == -1 || s->sum + elapsed < s->sum) {
    // A requested restart, or a sum about to wrap: start over without this sample.
    s->sum = 0;
    s->count = 0;
  } else {
    s->sum += elapsed;
    s->count++;
  }
  if (elapsed < s->minimum) s->minimum = elapsed;
  if (elapsed > s->maximum) s->maximum = elapsed;
}

void Publish(LapSlot* s) {
  if (s->count > 0) s->mean = static_cast<uint32_t>(s->sum / static_cast<uint32_t>(s->count));
  s->cycle = 0;
}

}  // namespace

void sys_LapTimerCreate(LapTimer** holder, uint16_t count) {
  if (*holder != nullptr) return;
  auto* t = static_cast<LapTimer*>(sys_Malloc(sizeof(LapTimer)));
  t->count = count;
  t->slots = count != 0 ? static_cast<LapSlot*>(sys_Malloc(static_cast<uint32_t>(count) * sizeof(LapSlot))) : nullptr;
  sys_LapTimerReset(t);
  *holder = t;
}

void sys_LapTimerDestroy(LapTimer** holder) {
  LapTimer* t = *holder;
  if (t == nullptr) return;
  *holder = nullptr;
  sys_Free(t->slots);
  sys_Free(t);
}

void sys_LapTimerReset(LapTimer* t) {
  if (!Usable(t)) return;
  memset(t->slots, 0, sizeof(LapSlot) * t->count);
  for (uint32_t i = 0; i < t->count; i++) t->slots[i].minimum = LAP_MIN_EMPTY;
  t->start_ms = 0;
  t->idle = 1;
  t->enabled = 0;
  t->clean = 1;
}

void sys_LapTimerEnable(LapTimer* t) {
  if (!Usable(t)) return;
  t->idle = 1;
  t->enabled = 1;
}

void sys_LapTimerResetEnable(LapTimer* t) {
  sys_LapTimerReset(t);
  sys_LapTimerEnable(t);
}

void sys_LapTimerDisable(LapTimer* t) {
  if (!Usable(t)) return;
  t->enabled = 0;
}

void sys_LapTimerMark(LapTimer* t, uint32_t slot) {
  if (!Usable(t) || slot >= t->count || !t->enabled) return;
  if (slot > 0) {
    Record(t, &t->slots[slot]);
    return;
  }
  if (!t->idle) Record(t, &t->slots[0]);
  for (uint32_t i = 0; i < t->count; i++) t->slots[i].cycle = 0;
  t->start_ms = sys_NowMs();
  t->idle = 0;
}

LapSlot* sys_LapTimerSlot(LapTimer* t, uint32_t slot) {
  if (!Usable(t) || slot >= t->count) return nullptr;
  Publish(&t->slots[slot]);
  return &t->slots[slot];
}

LapSlot* sys_LapTimerSlots(LapTimer* t) {
  if (!Usable(t)) return nullptr;
  for (uint32_t i = 0; i < t->count; i++) Publish(&t->slots[i]);
  return t->slots;
}

uint8_t sys_LapTimerSlotCount(const LapTimer* t) { return Usable(t) ? static_cast<uint8_t>(t->count) : 0; }
