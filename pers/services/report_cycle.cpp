#include "pers/services/report_cycle.h"

#include "calls/emergency/emergency_machine.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "location/gps/gps_engine.h"  // gps_IsReceiverInUse
#include "location/gps/gps_fix.h"
#include "pers/services/short_data.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kFieldPeriod = 0x14503;
constexpr uint32_t kFieldCount = 0x14504;
constexpr uint32_t kPeriodUnitMs = 5000;
constexpr uint32_t kReportKind = 5;

struct State {
  ReportCycleState state = REPORT_CYCLE_IDLE;
  uint32_t periodMs = 0;
  uint32_t limit = 10;
  uint32_t count = 0;
  SwTimer* timer = nullptr;
  uint32_t staleTicks = 0;
};
State g;

// Timer context: only posts.
void PostTick() {
  const TaskMessage m = {sizeof(TaskMessage), PERS_MSG_REPORT_CYCLE_TICK, MSG_KIND_PLAIN};
  sys_SendCopy(TASK_PERS, &m);
}

bool ReadSetting(uint32_t id, uint32_t* out) {
  if (!db_FieldExists(nullptr, id, 0)) return false;
  *out = db_ReadField(nullptr, id, 0, 0, 16, 0, 0);
  return true;
}

bool Configured() { return g.periodMs != 0 && gps_IsReceiverInUse(); }

void Send() {
  g.state = REPORT_CYCLE_IN_PROGRESS;
  sys_TimerStart(sys_TimerEnsureFn(&g.timer, PostTick), g.periodMs);
  pers_QueueShortData(pers_ReportCycleReportDone, kReportKind, 0, 0, nullptr);
}

void ToIdle() {
  g.state = REPORT_CYCLE_IDLE;
  pers_ReportCycleReset();
}

}  // namespace

void pers_ReportCycleReset() {
  g.count = 0;
  if (g.timer != nullptr) {
    sys_TimerStop(g.timer);
    return;
  }
  g.timer = sys_TimerCreateFn(PostTick);
  if (!db_IsInstanceOpen(1)) return;
  uint32_t v = 0;
  if (ReadSetting(kFieldCount, &v)) g.limit = v;
  if (ReadSetting(kFieldPeriod, &v)) g.periodMs = v * kPeriodUnitMs;
}

void pers_ReportCycleStart() {
  if (!Configured()) return;
  if (call_EmergencyIsBusy() || g.limit == 0) {
    g.state = REPORT_CYCLE_STOPPED;
    return;
  }
  if (g.state == REPORT_CYCLE_IDLE) Send();
}

void pers_ReportCycleStop() {
  if (!Configured()) return;
  ToIdle();
}

void pers_ReportCycleTick() {
  // An expiry queued before a Stop and a new Start would act on the new
  // cycle (ending it at once while its first report is in progress).
  if (g.timer != nullptr && sys_TimerIsRunning(g.timer) != 0) {
    ++g.staleTicks;
    log_Error(PERS_LOG_REPORT_CYCLE_STALE, HAL_HERE(), g.staleTicks, 0);
    return;
  }
  switch (g.state) {
    case REPORT_CYCLE_IDLE:
    case REPORT_CYCLE_IN_PROGRESS:  // still in progress after a whole period: give up
      return ToIdle();
    case REPORT_CYCLE_RESEND:
      return Send();
    case REPORT_CYCLE_STOPPED:
      return;
  }
}

void pers_ReportCycleReportDone(uint32_t result) {
  switch (g.state) {
    case REPORT_CYCLE_STOPPED:
      return;
    case REPORT_CYCLE_IDLE:
    case REPORT_CYCLE_RESEND:
      return ToIdle();
    case REPORT_CYCLE_IN_PROGRESS:
      if (result == 1 && g.count < g.limit) {
        ++g.count;
        g.state = g.count == g.limit ? REPORT_CYCLE_STOPPED : REPORT_CYCLE_RESEND;
      } else {
        g.state = REPORT_CYCLE_RESEND;
      }
      return;
  }
}

bool pers_IsReportCycleActive() { return g.state != REPORT_CYCLE_IDLE; }

ReportCycleState pers_ReportCycleState() { return g.state; }
uint32_t pers_ReportCycleStaleTicks() { return g.staleTicks; }
// The timer went with the earlier machine's heap.
void pers_ReportCycleTestReset() { g = State{}; }
