#include "mmi/heads/call_alerts.h"

#include "mmi/engine/engine_standins.h"
#include "platform/hal/hal.h"

void mmi_CallAlertRefresh(bool) { PLACEHOLDER("mmi_CallAlertRefresh"); }

bool mmi_TimedAlertActive() {
  PLACEHOLDER("mmi_TimedAlertActive");
  return mmi_EngineFakeAnswer("mmi_TimedAlertActive", 0) != 0;
}

void mmi_TimedAlertReset() { PLACEHOLDER("mmi_TimedAlertReset"); }
