#include "calls/emergency/selection_debounce.h"

#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"

namespace {

struct Debounce {
  uint8_t stableFlag;
  uint16_t stableValue;
  uint8_t pendingFlag;
  uint16_t pendingValue;
  SwTimer* timer;
  SwStartCount starts;  // bumped at every start and delete
};
Debounce g;

void Delete() {
  sys_StartCountBump(&g.starts);
  if (g.timer != nullptr) sys_TimerDelete(&g.timer);
}

void Expired(void* args) {
  if (!sys_StartCountCurrent(&g.starts, sys_ValueOf<uint32_t>(args))) return;
  g.stableFlag = g.pendingFlag;
  g.stableValue = g.pendingValue;
  Delete();
}

void Fired() { sys_PostValue(TASK_PERS, Expired, sys_StartCountNow(&g.starts)); }

}  // namespace

void call_SelectionDebounce(uint32_t flag, uint16_t value) {
  if ((flag != 0) == (g.stableFlag != 0) && value == g.stableValue) {
    Delete();
    return;
  }
  g.pendingFlag = flag != 0 ? 1 : 0;
  g.pendingValue = value;
  if (g.timer == nullptr) g.timer = sys_TimerCreateFn(Fired);
  sys_StartCountBump(&g.starts);
  sys_TimerStart(g.timer, CALL_SELECTION_DEBOUNCE_MS);
}

void call_SelectionStable(uint8_t* flag, uint16_t* value) {
  *flag = g.stableFlag;
  *value = g.stableValue;
}

SelectionDebounceView call_SelectionDebounceView() {
  return {g.stableFlag, g.stableValue, g.pendingFlag, g.pendingValue, g.timer != nullptr, g.starts.stale};
}

void call_SelectionDebounceTestReset() {
  const SwStartCount starts = g.starts;
  g = {};
  g.starts = starts;
  sys_StartCountBump(&g.starts);
  g.starts.stale = 0;
}
