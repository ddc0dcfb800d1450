#include "pers/services/pers_posting.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "pers/core/pers_routing.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "storage/nv_store.h"

namespace {
bool g_reset_done;
}  // namespace

void pers_PostShortMessage(uint16_t id) {
  alignas(8) uint8_t buf[12] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  *m = {sizeof buf, id, 0};
  buf[8] = 3;
  buf[9] = 0;
  buf[10] = sys_LocalNodeId();
  buf[11] = sys_LocalPortId();
  sys_SendCopy(TASK_PERS, m);
}

void pers_PostPowerDownRequest(uint32_t kind) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(PERS_POWER_DOWN_REQUEST_BYTES));
  auto* b = reinterpret_cast<uint8_t*>(m);
  sys_AddressedPut(b, PERS_POWER_DOWN_REQUEST_BYTES, PERS_MSG_POWER_DOWN_REQUEST, MSG_KIND_HEAP_BUILT,
                   {sys_LocalNodeId(), 0, sys_LocalNodeId(), 0});
  sys_PutBe32(b + PERS_POWER_DOWN_REQUEST_AT_KIND, kind & 0xFF);
  sys_SendMessage(TASK_PERS, PERS_MSG_POWER_DOWN_REQUEST, m);
}

void pers_PostIndicatorEvent(uint32_t indicator, uint32_t value) {
  alignas(8) uint8_t buf[32] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  *m = {sizeof buf, PERS_MSG_INDICATOR_EVENT, 0};
  buf[8] = 4;
  buf[9] = 2;
  buf[10] = sys_LocalNodeId();
  buf[11] = sys_LocalPortId();
  buf[12] = 1;
  sys_PutBe32(buf + 16, indicator);
  buf[20] = static_cast<uint8_t>(value);
  sys_PutBe32(buf + 24, 3);
  buf[28] = 0;
  sys_SendCopy(TASK_PERS, m);
}

bool pers_KeyValueFind(uint16_t key, uint32_t* value, const PersKeyValue* table, uint32_t count) {
  uint32_t lo = 0;
  uint32_t hi = count;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (table[mid].key == key) {
      *value = table[mid].value;
      return true;
    }
    if (table[mid].key < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  *value = PERS_KEY_NOT_FOUND;
  return false;
}

void pers_NvResetRequest(TaskMessage* m) {
  if (g_reset_done || !pers_MessageHas(m, 14)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  if (b[12] != 0) return;
  if (!nv_BeginUpdate()) return;  // not loaded: a later request can still reset
  g_reset_done = true;
  if (b[13] == 0) {
    nv_ResetAll();
  } else if (b[13] == 1) {
    nv_ResetCodeplugDependent();
  }
  nv_EndUpdate(nullptr);
}

bool pers_DspHealthy() {
  const uint16_t word = dsp_GetInfoWord();
  if ((word & 1) == 0) return true;
  log_Error(PERS_LOG_DSP_FAULT_BIT, HAL_HERE(), word, 0);
  return false;
}

void pers_RouteStub() {}

void pers_PostingTestReset() { g_reset_done = false; }
