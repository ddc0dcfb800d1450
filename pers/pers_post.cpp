#include "pers/pers_post.h"

#include "core/task.h"

namespace {
PersPostTap g_tap = nullptr;
}

void pers_PostToPers(const TaskMessage* m) {
  if (g_tap != nullptr) g_tap(m);
  sys_SendCopy(TASK_PERS, m);
}

void pers_SetPostTap(PersPostTap tap) { g_tap = tap; }
