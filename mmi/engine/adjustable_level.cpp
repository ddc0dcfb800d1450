#include "mmi/engine/adjustable_level.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/task.h"
#include "drivers/board_profile.h"
#include "drivers/volume_knob.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"

namespace {

LevelState g;

constexpr uint8_t kSettingsInstance = 2;
constexpr int32_t kTop = 255;

// The HAL task's hook: (mapped level, changed).
void HardwareHook(uint8_t level, uint8_t changed) { mmi_LevelHardwareReport(level, changed); }

void Persist() {
  if (!nv_BeginUpdate()) return;  // the store is not loaded: nothing to keep yet
  nv_Write(MMI_NV_LEVEL, &g.level, 1);
  nv_EndUpdate(nullptr);
}

}  // namespace

uint8_t mmi_LevelMinimumRead() {
  if (!db_IsInstanceOpen(kSettingsInstance)) return 0;
  // Stored in 16 bits; 255 would leave no room to step down into.
  const uint32_t v = db_ReadField(nullptr, MMI_FIELD_LEVEL_MIN, 0, 0, 16, 0, 0);
  return static_cast<uint8_t>(v > MMI_LEVEL_MIN_MAX ? MMI_LEVEL_MIN_MAX : v);
}

uint8_t mmi_BrightnessStep(uint32_t up) {
  mmi_LevelStep(up);
  return g.level;
}

uint8_t mmi_LevelRangeTop(uint32_t steps) {
  // steps x 51 / 4, rounded half up (the value is never negative).
  return static_cast<uint8_t>((steps * 51 + 2) / 4);
}

void mmi_LevelInit() {
  if (io_BoardQueryFalseB() != 0) return;
  const bool open = db_IsInstanceOpen(kSettingsInstance);
  g.minimum = mmi_LevelMinimumRead();
  uint32_t steps = open ? db_ReadField(nullptr, MMI_FIELD_LEVEL_STEPS, 0, 0, 16, 0, 0) : MMI_LEVEL_STEPS_CLOSED;
  if (steps > MMI_LEVEL_STEPS_MAX) {
    log_Error(MMI_LOG_LEVEL_STEPS, HAL_CALLER(), steps, 0);
    steps = MMI_LEVEL_STEPS_MAX;
  }
  g.maximum = mmi_LevelRangeTop(steps);
  uint8_t stored = 0;
  (void)nv_Read(MMI_NV_LEVEL, &stored, 1);
  g.level = stored < g.minimum ? g.minimum : stored;
  mmi_LevelSend(0, 1);
  io_SetVolumeMapping(g.minimum, g.maximum, HardwareHook);
}

void mmi_LevelHardwareReport(uint8_t value, uint8_t state) {
  if (state > 1) return;
  uint8_t* p = mmi_RequestBuild(MMI_LEVEL_MESSAGE_SIZE);
  p[12] = value;
  sys_PutBe32(p + 16, state == 1 ? 1 : 0);
  mmi_RequestSend(MSG_ID_LEVEL_REPORT, p);
}

void mmi_LevelMessage(const TaskMessage* m) {
  if (m->size < MMI_LEVEL_MESSAGE_SIZE) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  g.level = p[12];
  if (p[10] == sys_LocalNodeId()) mmi_LevelSend(0, 1);
}

void mmi_LevelSend(uint32_t, uint32_t flag) {
  if (flag == 0 || io_BoardQueryFalseB() != 0) return;
  uint8_t value = 0;
  if (!mmi_HeadActiveNode(&value)) return;
  uint8_t* p = mmi_RequestBuild(MMI_LEVEL_MESSAGE_SIZE);
  p[GROUP_SELECT_AT_NODE] = value;
  p[GROUP_SELECT_AT_LEVEL] = g.level;
  mmi_RequestSend(MSG_ID_LEVEL_SEND, p);
}

void mmi_LevelStep(uint32_t up) {
  // Signed: a step down from below 20 must not wrap past the minimum.
  int32_t next = static_cast<int32_t>(g.level) + (up != 0 ? MMI_LEVEL_STEP : -MMI_LEVEL_STEP);
  if (next > kTop) next = kTop;
  if (next < static_cast<int32_t>(g.minimum)) next = g.minimum;
  if (next == g.level) return;
  g.level = static_cast<uint8_t>(next);
  Persist();
  mmi_LevelSend(0, 1);
}

LevelState mmi_LevelStateGet() { return g; }
void mmi_LevelStateSet(LevelState s) { g = s; }
