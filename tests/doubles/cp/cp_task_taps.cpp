#include "tests/doubles/cp/cp_task_taps.h"

#include "cp/core/cp_task.h"

namespace {

CpMessageTap g_message_tap;

void Entry(TaskMessage* m) {
  if (g_message_tap != nullptr && g_message_tap(m)) return;
  cp_TaskEntryOwn()(m);
}

}  // namespace

void cp_RouteTap(CpRouteTap tap) { (void)cp_RouteNoticeTestSet(tap); }

void cp_MessageTap(CpMessageTap tap) {
  g_message_tap = tap;
  (void)cp_TaskEntryTestSet(tap != nullptr ? Entry : nullptr);
}
