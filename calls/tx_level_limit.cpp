#include "calls/tx_level_limit.h"

#include "core/fatal.h"
#include "core/task.h"
#include "cp/channel/phys_channel.h"
#include "messages/cp.h"
#include "radio_hw/iotxrx_rxtx.h"
#include "storage/codeplug_db.h"

namespace {

CallTxLevelView g_s;

// The limit field of the configuration instance (the null instance: the
// field id names instance 1).
uint32_t LimitField() {
  const uint8_t n = db_GetElementCount(nullptr, CALL_FIELD_TX_LIMIT, 0);
  if (n != 1) SYS_FATAL(CALL_FIELD_TX_LIMIT, n);
  return db_ReadField(nullptr, CALL_FIELD_TX_LIMIT, 0, 0, 16, 0, 0);
}

void Post(uint32_t level) { iotxrx_PostTxEvent(cp_GetTxClientHandle(), 0, level); }

void LimitOnEntry(void*) { call_TxLimitOn(); }
void LimitOffEntry(void*) { call_TxLimitOff(); }

}  // namespace

void call_TxLimitOnPost() { sys_PostCallNoArgs(TASK_CP, &LimitOnEntry); }
void call_TxLimitOffPost() { sys_PostCallNoArgs(TASK_CP, &LimitOffEntry); }

void call_TxLimitOn() {
  const uint32_t limit = LimitField();
  if (limit < cp_GetTxLevel()) Post(limit);
  g_s.limit_active = 1;
}

void call_TxLimitOff() {
  Post(cp_GetTxLevel());
  g_s.limit_active = 0;
}

uint32_t call_EffectiveTxLevel(uint32_t level) {
  if (g_s.limit_active != 0) {
    const uint32_t limit = LimitField();
    return level < limit ? level : limit;
  }
  if (g_s.override_active != 0) return g_s.override_level;
  return level;
}

void call_ApplyTxLevel(uint32_t level) { Post(call_EffectiveTxLevel(level)); }

void call_SetTxLevelDirect(uint32_t level) {
  g_s.limit_active = 0;
  Post(level);
}

uint32_t call_GetAppliedTxLevel() { return iotxrx_GetTxClientLevel(cp_GetTxClientHandle()); }

void call_ClearTxOverride() { g_s.override_active = 0; }

bool call_TxLevelAtLimit(uint32_t level) { return g_s.limit_active != 0 && level >= LimitField(); }

void call_HandleTxLevelMessage(TaskMessage* m) {
  // The CP routing hands it on with TX_LEVEL_NEEDS bytes at least.
  const TxLevel v = msg_TxLevelGet(m);
  uint32_t level = v.level;
  if (v.flag != 0) {
    g_s.limit_active = 0;
    sys_SendEvent(TASK_PERS, CALL_EVT_TX_OVERRIDE, 0);
    g_s.override_active = 1;
    g_s.override_level = level;
  } else {
    g_s.override_active = 0;
  }
  if (level == CALL_TX_LEVEL_NOMINAL) {
    g_s.limit_active = 0;
    sys_SendEvent(TASK_PERS, CALL_EVT_TX_OVERRIDE, 0);
    level = cp_GetTxLevel();
    // An override of "nominal" holds the nominal level: a 6 kept would later
    // reach the transmitter as a power row it does not have.
    if (g_s.override_active != 0) g_s.override_level = level;
  }
  Post(level);
}

CallTxLevelView call_TxLevelView() { return g_s; }
void call_TxLevelTestReset() { g_s = CallTxLevelView{}; }
