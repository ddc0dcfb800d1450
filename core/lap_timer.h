// Lap timer: over repeated cycles of a procedure, how long after the cycle's
// start each numbered milestone is reached, with per-milestone sample count,
// sum, minimum, maximum and mean (in milliseconds).
//
// Slot 0 marks the start of a cycle (and records the length of the one that
// ended); the other slots record the time since that start, once per cycle.
// The timer and its slots are heap blocks owned through the holder pointer
// given to create and destroy. Every operation accepts a null timer or one
// without slots and then does nothing. There is no lock: marks come from the
// call processing and IO tasks, reads from the test console.
#pragma once

#include <cstdint>

struct LapSlot {
  uint64_t sum;       // ms
  int32_t count;      // -1 restarts the statistics at the next sample
  uint32_t mean;      // filled when read
  uint32_t maximum;
  uint32_t minimum;   // 0xFFFFFFFF when empty
  uint32_t cycle;     // time of this cycle, 0 = not yet recorded
  uint32_t spare;
};
static_assert(sizeof(LapSlot) == 32);

struct LapTimer {
  uint64_t start_ms;  // cycle start, 0 = no cycle started
  LapSlot* slots;
  uint16_t count;
  uint8_t clean;
  uint8_t idle;
  uint8_t enabled;
};

constexpr uint32_t LAP_MIN_EMPTY = 0xFFFFFFFF;

void sys_LapTimerCreate(LapTimer** holder, uint16_t count);
void sys_LapTimerDestroy(LapTimer** holder);
void sys_LapTimerReset(LapTimer* t);
void sys_LapTimerEnable(LapTimer* t);
void sys_LapTimerResetEnable(LapTimer* t);
void sys_LapTimerDisable(LapTimer* t);
void sys_LapTimerMark(LapTimer* t, uint32_t slot);
LapSlot* sys_LapTimerSlot(LapTimer* t, uint32_t slot);
LapSlot* sys_LapTimerSlots(LapTimer* t);
uint8_t sys_LapTimerSlotCount(const LapTimer* t);
