#include "core/timer_start_count.h"

uint32_t sys_StartCountBump(SwStartCount* c) { return ++c->count; }

uint32_t sys_StartCountNow(const SwStartCount* c) { return c->count; }

bool sys_StartCountCurrent(SwStartCount* c, uint32_t posted) {
  if (posted == c->count) return true;
  c->stale++;
  return false;
}
