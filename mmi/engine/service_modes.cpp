#include "mmi/engine/service_modes.h"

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
