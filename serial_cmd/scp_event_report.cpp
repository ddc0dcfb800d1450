#include "serial_cmd/scp_event_report.h"

#include "platform/hal/hal.h"

// The data port's event reports are not built yet.
void scp_PostEventReport(const ScpEventReport*) { PLACEHOLDER("scp_PostEventReport"); }
