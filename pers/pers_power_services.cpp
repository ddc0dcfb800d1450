#include "pers/pers_power_services.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"

namespace {
uint32_t g_mode;
}  // namespace

uint32_t pers_ModeWord() { return g_mode; }

void pers_ModeSetPowerDown() { g_mode = PERS_MODE_POWER_DOWN; }

// The variable is written with zeros over its whole size: a write of any
// other size stops the system.
void pers_NvItem58Clear() {
  if (!nv_BeginUpdate()) return;
  const uint8_t zeros[8] = {};
  const uint16_t size = nv_RecordSize(PERS_NV_ITEM_58);
  if (size <= sizeof zeros) nv_Write(PERS_NV_ITEM_58, zeros, size);
  nv_EndUpdate(nullptr);
}

void pers_PostIndicatorEvent(uint32_t event, uint32_t arg) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(PERS_INDICATOR_EVENT_SIZE));
  auto* body = reinterpret_cast<uint8_t*>(m + 1);
  std::memset(body, 0, PERS_INDICATOR_EVENT_SIZE - sizeof(TaskMessage));
  sys_PutBe32(body, event);
  sys_PutBe32(body + 4, arg);
  m->size = PERS_INDICATOR_EVENT_SIZE;
  sys_SendMessage(TASK_PERS, PERS_MSG_INDICATOR_EVENT, m);
}

// Until the accessory inputs are read from the codeplug: none configured.
uint32_t pers_OptionalInputConfigured(uint32_t) {
  PLACEHOLDER("pers_OptionalInputConfigured");
  return 0;
}

uint32_t pers_OptionalInputAsserted(uint32_t) {
  PLACEHOLDER("pers_OptionalInputAsserted");
  return 0;
}

void pers_PowerServicesTestReset() { g_mode = 0; }
