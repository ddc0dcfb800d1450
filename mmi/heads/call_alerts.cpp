#include "mmi/heads/call_alerts.h"

#include "platform/hal/hal.h"

void mmi_CallAlertRefresh(bool) { PLACEHOLDER("mmi_CallAlertRefresh"); }
