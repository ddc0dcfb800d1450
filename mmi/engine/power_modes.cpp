#include "mmi/engine/power_modes.h"

#include "platform/hal/hal.h"

void mmi_PowerDownEnter(int32_t) { PLACEHOLDER("mmi_PowerDownEnter"); }

int32_t mmi_PowerDownLeave() {
  PLACEHOLDER("mmi_PowerDownLeave");
  return 0;
}

void mmi_PowerDownMessage(const TaskMessage* m) {
  PLACEHOLDER("mmi_PowerDownMessage");
  mmi_CommonMessage(m);
}

void mmi_HaltEnter(int32_t) { PLACEHOLDER("mmi_HaltEnter"); }

void mmi_OffKey(const KeyEvent&) { PLACEHOLDER("mmi_OffKey"); }

void mmi_OffMessage(const TaskMessage* m) {
  PLACEHOLDER("mmi_OffMessage");
  mmi_CommonMessage(m);
}

void mmi_PowerKeyHoldStart() { PLACEHOLDER("mmi_PowerKeyHoldStart"); }

void mmi_PowerKeyHoldStop() { PLACEHOLDER("mmi_PowerKeyHoldStop"); }

bool mmi_TwoKeyPowerDown(const KeyEvent&) {
  PLACEHOLDER("mmi_TwoKeyPowerDown");
  return false;
}

void mmi_PowerDownComplete() { PLACEHOLDER("mmi_PowerDownComplete"); }

void mmi_DisplayShutdownConfirmed() { PLACEHOLDER("mmi_DisplayShutdownConfirmed"); }
