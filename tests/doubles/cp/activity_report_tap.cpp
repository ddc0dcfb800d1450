#include "tests/doubles/cp/activity_report_tap.h"

#include "core/msg.h"

namespace {

CpActivityReportTap g_tap;

void Send(TaskMessage* report) {
  if (g_tap != nullptr) g_tap(reinterpret_cast<const uint8_t*>(report), CP_ACTIVITY_REPORT_BYTES);
  cp_ActivityReportSendOwn()(report);
}

}  // namespace

void cp_ActivityReportTap(CpActivityReportTap tap) {
  g_tap = tap;
  (void)cp_ActivityReportSendTestSet(tap != nullptr ? Send : nullptr);
}
