#include "trunking/trk_activity_standins.h"

#include "core/msg.h"
#include "core/task.h"
#include "pers/trunked/activity_rows.h"
#include "pers/trunked/alarm_cycle.h"
#include "platform/hal/hal.h"

namespace {

TrkActivityFake g_fake;

void Hook(uint32_t kind) { g_fake.current.push_back(kind); }

}  // namespace

TrkActivityFake* trk_ActivityFake() { return &g_fake; }
void trk_ActivityStandinsTestReset() { g_fake = {}; }

void trk_ActivityApiStart() {
  PLACEHOLDER("trk_ActivityApiStart");
  g_fake.starts++;
  for (uint32_t kind = 0; kind < ACTIVITY_KINDS; ++kind) (void)pers_ActivityRowCreate(kind);
  pers_ActivitySetHook(Hook);
  sys_PostCallNoArgs(TASK_PERS, [](void*) { pers_AlarmCycleInit(); });
}

void trk_ActivityApiStop() {
  PLACEHOLDER("trk_ActivityApiStop");
  for (uint32_t kind = 0; kind < ACTIVITY_KINDS; ++kind)
    if (pers_ActivityRowState(kind) == ACTIVITY_REQUESTING) pers_ActivityStop(kind, 1);
  pers_ActivityClearHook();
}
