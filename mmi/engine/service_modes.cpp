#include "mmi/engine/service_modes.h"

#include "core/bitfield.h"
#include "core/node_id.h"
#include "core/task.h"
#include "mmi/engine/engine_modes.h"
#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

void mmi_ServiceAEnter(int32_t) {
  PLACEHOLDER("mmi_ServiceAEnter");
  // Until the service modes are built: the panel on and the screens up.
  mmi_DisplayOnNow();
  ui_Start(UI_START_SERVICE_A);
}

int32_t mmi_ServiceALeave() {
  PLACEHOLDER("mmi_ServiceALeave");
  return 0;
}

void mmi_ServiceAKey(const KeyEvent&) { PLACEHOLDER("mmi_ServiceAKey"); }

void mmi_ServiceAMessage(const TaskMessage* m) {
  PLACEHOLDER("mmi_ServiceAMessage");
  mmi_CommonMessage(m);
}

void mmi_ServiceBEnter(int32_t) {
  PLACEHOLDER("mmi_ServiceBEnter");
  // Until the service modes are built: the panel on and the screens up.
  mmi_DisplayOnNow();
  ui_Start(UI_START_SERVICE_B);
}

int32_t mmi_ServiceBLeave() {
  PLACEHOLDER("mmi_ServiceBLeave");
  return 0;
}

void mmi_ServiceCEnter(int32_t) {
  PLACEHOLDER("mmi_ServiceCEnter");
  // Until the service modes are built: the panel on and the screens up.
  mmi_DisplayOnNow();
  ui_Start(UI_START_SERVICE_C);
}

int32_t mmi_ServiceCLeave() {
  PLACEHOLDER("mmi_ServiceCLeave");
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
