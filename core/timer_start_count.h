// Start counter of a software timer whose expiry is posted to a task.
//
// A timer's expiry may post a deferred call that is already queued when the
// owner restarts or stops the timer; sys_TimerStart/sys_TimerStop cannot take
// that call back. The owner bumps the counter at every start and stop, the
// expiry carries the count it was posted with, and the receiving task acts
// only when that count is still the current one; a stale expiry is dropped
// and counted.
//
// No lock: the counter belongs to the task that starts, stops and receives
// the timer's expiry (the expiry function only reads the count).
#pragma once

#include <cstdint>

struct SwStartCount {
  uint32_t count;  // bumped at every start and stop
  uint32_t stale;  // expiries dropped because their count was no longer current
};

// A start or a stop: the count every earlier posted expiry is now stale against.
uint32_t sys_StartCountBump(SwStartCount* c);
// The count an expiry posts now.
uint32_t sys_StartCountNow(const SwStartCount* c);
// True when a posted expiry's count is the current one; else counts it stale.
bool sys_StartCountCurrent(SwStartCount* c, uint32_t posted);
