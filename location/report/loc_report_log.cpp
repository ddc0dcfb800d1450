#include "location/report/loc_report_log.h"

#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/structured_log.h"
#include "location/gps/gps_fix.h"
#include "platform/hal/hal.h"

namespace {

struct LogState {
  uint16_t handle;  // the fix subscription; 0 none
  uint8_t writerOn;
};
LogState g_log;

void Unregister() {
  if (g_log.handle != 0) (void)location_client_unregister(g_log.handle);
  g_log.handle = 0;
}

}  // namespace

void loc_LogStart() {
  Unregister();
  g_log.handle = location_client_register(loc_LogFixListener, LOC_LOG_TRIGGERS, LOC_OPTION_NEEDS_RMC);
  if (g_log.handle == 0) log_Error(LOC_LOG_LOG_SUBSCRIPTION, HAL_HERE(), 0, 0);
  g_log.writerOn = 1;
}

void loc_LogStop() {
  Unregister();
  g_log.writerOn = 0;
}

void loc_LogFixListener(const LocationReportFix* report) {
  sys_PostValue(TASK_PERS,
                [](void* a) {
                  const auto r = sys_ValueOf<LocationReportFix>(a);
                  loc_LogFixWrite(&r);
                },
                *report);
}

void loc_LogFixWrite(const LocationReportFix* report) {
  if (!g_log.writerOn || (report->reasons & ~LOC_TRIGGER_REFERENCE) == 0) return;
  uint8_t* cursor = nullptr;
  SmlogRecord* r = log_SmlogRecordAlloc(&LOG_SMLOG_LOCATION, &cursor);
  if (r == nullptr) return;  // logging off or every buffer busy (the log counts the drop)
  log_SmlogPutU32(&cursor, static_cast<uint32_t>(sys_NowMs()));
  log_SmlogPutPosition(&cursor);
  const GpsFix& f = report->fix;
  log_SmlogPutU8(&cursor, f.status == GPS_FIX_VALID && f.periodMark != 1 ? 1 : 0);
  log_SmlogPutU8(&cursor, static_cast<uint8_t>(f.periodMark ^ 1));
  log_SmlogRecordSubmit(r);
}

uint16_t loc_LogTestHandle() { return g_log.handle; }
void loc_LogTestReset() { g_log = {}; }
