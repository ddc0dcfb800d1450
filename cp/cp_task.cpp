#include "cp/cp_task.h"

#include <cstring>

#include "core/heap.h"
#include "core/power_down.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {
constexpr uint32_t kShutDownSize = 12;
}  // namespace

void cp_TaskInit() { PLACEHOLDER("cp_TaskInit"); }

// Until call processing exists: the power-down's shut-down request is
// answered at once with "CP task shut down" to the PERS task.
void cp_TaskMessage(TaskMessage* m) {
  PLACEHOLDER("cp_TaskMessage");
  if (m->id != PATH_MSG_CP_SHUTDOWN) return;
  auto* reply = static_cast<TaskMessage*>(sys_Malloc(kShutDownSize));
  std::memset(reply, 0, kShutDownSize);
  reply->size = kShutDownSize;
  sys_SendMessage(TASK_PERS, PATH_MSG_COMMIT_TRIGGER, reply);
}
