#include "serial_cmd/scp_event_report.h"

#include "platform/hal/hal.h"

namespace {
ScpEventReportTap g_tap = nullptr;
}  // namespace

// The data port's event reports are not built yet: a test's tap sees each one.
void scp_PostEventReport(const ScpEventReport* report) {
  PLACEHOLDER("scp_PostEventReport");
  if (g_tap != nullptr) g_tap(report);
}

void scp_SetEventReportTap(ScpEventReportTap tap) { g_tap = tap; }
