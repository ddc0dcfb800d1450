#include "calls/slots/power_limit.h"

#include "calls/tx_level_limit.h"
#include "core/task.h"
#include "pers/status/status_event.h"

namespace {

uint8_t g_on;

void Post(uint32_t on) {
  if (on != 0) {
    call_TxLimitOnPost();
  } else {
    call_TxLimitOffPost();
  }
}

}  // namespace

void call_TxPowerLimitStart(uint32_t limited) {
  g_on = limited != 0 ? 1 : 0;
  Post(g_on);
  if (g_on != 0) sys_SendEvent(TASK_PERS, PERS_EVT_POWER_LIMIT_STARTED, 0);
}

void call_Category11Switch(uint32_t limited) {
  g_on = limited != 0 ? 1 : 0;
  pers_SendStatusEvent(PERS_CATEGORY_POWER_LIMIT, g_on ^ 1u, 0, 1);
  Post(g_on);
}

void call_PowerLimitToggle() { call_Category11Switch(g_on ^ 1u); }

void call_OnEvent0C0F() {
  if (g_on == 0) return;
  pers_SendStatusEvent(PERS_CATEGORY_POWER_LIMIT, 1, 0, 1);
  g_on = 0;
}

uint32_t call_Category11State() { return g_on; }

void call_PowerLimitTestReset() { g_on = 0; }
