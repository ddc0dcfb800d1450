#include "mmi/engine/battery_record.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/low/event_records.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/status_bar/status_bar.h"

namespace {

struct Marks {
  uint8_t raised;     // indication 134 is on
  uint8_t zShown;     // popup 538 was shown
  uint8_t xSeenZero;  // x has been 0 once
  uint8_t reported;   // a report came
};

BatteryRecord g;
Marks g_marks;

constexpr uint32_t kIndicationLow = 134;
constexpr uint32_t kIndicationCharger = 133;
constexpr uint32_t kPopupFirstZ = 538;
constexpr uint32_t kPopupChargerOff = 283;
constexpr uint32_t kPopupChargerOn = 282;
constexpr uint32_t kIconSlot = 13;

}  // namespace

void mmi_OnNotify1C6F(const TaskMessage* m) {
  if (m->size < MMI_BATTERY_REPORT_SIZE) {
    log_Error(MMI_LOG_BATTERY_SHORT, HAL_CALLER(), m->size, 0);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const uint8_t previousX = g.x;
  g.kind = sys_GetBe32(p + 12);
  g.batteryClass = sys_GetBe32(p + 16);
  g.value = sys_GetBe16(p + 20);
  g.x = p[22];
  g.level = p[23];
  g.y = p[24];
  g.z = p[25];
  g.bars = p[26];
  g_marks.reported = 1;
  if (g.level < g.smoothed || g.level > g.smoothed + MMI_BATTERY_NOISE) g.smoothed = g.level;

  if (g_marks.raised != 0) {
    mmi_IndicationEvent(0, kIndicationLow, 1);
    g_marks.raised = 0;
  }
  if (g.bars == 0 && g.x == 0 && g.y != 0 && mmi_EngineMode() != 1) {
    mmi_IndicationEvent(1, kIndicationLow, 1);
    g_marks.raised = 1;
  }
  if (g.z == 0 && g_marks.zShown == 0) {
    g_marks.zShown = 1;
    ui_ShowPopupText(kPopupFirstZ);
  }
  if (g.x == 0 && previousX != 0) {
    ui_ShowPopupText(kPopupChargerOff);
    mmi_IndicationEvent(1, kIndicationCharger, 0);
  } else if (g.x != 0 && previousX == 0 && g_marks.xSeenZero != 0) {
    ui_ShowPopupText(kPopupChargerOn);
    mmi_IndicationEvent(1, kIndicationCharger, 0);
  }
  if (g.x == 0) g_marks.xSeenZero = 1;
  ui_StatusIconUpdate(kIconSlot);
}

uint32_t mmi_StatusLevel() {
  if (g.smoothed > 80) return 4;
  if (g.smoothed > 20) return 3;
  if (g.smoothed < 5) return 1;
  return 2;
}

const BatteryRecord* mmi_BatteryRecord() { return &g; }

bool mmi_BatteryLevelKnown() { return g_marks.reported != 0; }
uint8_t mmi_BatteryLevel() { return g.bars; }
bool mmi_BatteryCharging() { return g.x != 0; }
bool mmi_BatteryGood() { return g.z != 0; }

void mmi_BatteryRecordTestReset() {
  g = {};
  g_marks = {};
}
