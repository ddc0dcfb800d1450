#include "mmi/engine/service_modes.h"

#include "core/bitfield.h"
#include "core/node_id.h"
#include "core/task.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_standins.h"
#include "mmi/low/event_records.h"
#include "pers/core/pers_routing.h"
#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint32_t kIndicationServiceA = 0x11;
constexpr uint32_t kIndicationServiceB = 0x0F;
constexpr uint32_t kIndicationServiceC = 0x10;
constexpr uint16_t kForwardControl = 0x1D1F;

// Mode 7: every key goes to the PERS task only while set.
uint8_t g_forwardKeys;

// The service mode's screen: these modes come straight from the start-up
// reports, without the start-up screen that otherwise switches the panel on.
void StartScreens(uint32_t form) {
  mmi_DisplayOnNow();
  ui_Start(form);
}

}  // namespace

void mmi_ServiceAEnter(int32_t) {
  StartScreens(UI_START_SERVICE_A);
  g_forwardKeys = 0;
  mmi_IndicationEvent(1, kIndicationServiceA, 0);
}

// The mode's indication is left on with argument 1 (no notice to the PERS
// task), as the mode's leave step is written; modes 8 and 9 switch theirs off.
int32_t mmi_ServiceALeave() {
  mmi_IndicationEvent(1, kIndicationServiceA, 1);
  return 0;
}

void mmi_ServiceAKey(const KeyEvent& key) {
  if (g_forwardKeys != 0) {
    mmi_KeyReport(key.code, key.action);
    return;
  }
  mmi_CommonKeyEvent(key);
}

void mmi_ServiceAMessage(const TaskMessage* m) {
  if (m->id == 0x1CB4) {
    mmi_OnNotify1CB4(m);
  } else if (m->id == kForwardControl && pers_MessageHas(m, 16)) {
    const uint32_t word = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 12);
    if (word == 0 || word == 1) {
      g_forwardKeys = word == 0 ? 1 : 0;
      return;
    }
  }
  mmi_CommonMessage(m);
}

bool mmi_ServiceAForwarding() { return g_forwardKeys != 0; }

void mmi_ServiceBEnter(int32_t) {
  StartScreens(UI_START_SERVICE_B);
  mmi_BacklightApplyAll();
  mmi_BacklightHoldOn();
  mmi_IndicationEvent(1, kIndicationServiceB, 0);
}

int32_t mmi_ServiceBLeave() {
  mmi_IndicationEvent(0, kIndicationServiceB, 0);
  return 0;
}

void mmi_ServiceCEnter(int32_t) {
  StartScreens(UI_START_SERVICE_C);
  mmi_IndicationEvent(1, kIndicationServiceC, 0);
}

int32_t mmi_ServiceCLeave() {
  mmi_IndicationEvent(0, kIndicationServiceC, 0);
  return 0;
}

void mmi_RemoteEnter(int32_t) { PLACEHOLDER("mmi_RemoteEnter"); }

void mmi_RemoteMessage(const TaskMessage* m) {
  PLACEHOLDER("mmi_RemoteMessage");
  mmi_CommonMessage(m);
}

// ---- Key report ----------------------------------------------------------------

bool mmi_KeyReportNumber(uint32_t code, uint32_t* action, uint32_t* number) {
  if (code >= 1 && code <= 12) {
    *number = code + 10;
  } else if (code == 13 || code == 14) {
    *number = code + 17;
  } else if (code >= 15 && code <= 22) {
    *number = code - 12;
  } else if (code == 23 || code == 24) {
    *number = code - 23;
  } else if (code == 25) {
    // The power key reports only its long hold, as action 3.
    if (*action != 4) return false;
    *action = 3;
    *number = 2;
  } else if (code == 28 || code == 29) {
    *number = code + 4;
  } else {
    return false;  // 0, 26, 27 and above 29
  }
  return true;
}

void mmi_KeyReport(uint32_t code, uint32_t action) {
  uint32_t number = 0;
  if (!mmi_KeyReportNumber(code, &action, &number)) return;
  alignas(8) uint8_t p[MMI_KEY_PRESS_REPORT_SIZE] = {};
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = MMI_KEY_PRESS_REPORT_SIZE;
  m->id = MSG_ID_KEY_PRESS_REPORT;
  m->kind = 0;
  p[8] = sys_LocalNodeId();
  p[9] = sys_LocalPortId();
  p[10] = sys_LocalNodeId();
  p[11] = sys_LocalPortId();
  sys_PutBe32(p + 12, action & 0xFF);
  sys_PutBe32(p + 16, number);
  sys_SendCopy(TASK_PERS, m);
}
