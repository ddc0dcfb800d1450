#include "pers/pers_task.h"

#include "core/console_reply.h"
#include "platform/hal/hal.h"
#include "test_console/console_transport.h"

void pers_TaskStart() { PLACEHOLDER("pers_TaskStart"); }

void pers_TaskMessage(TaskMessage* m) {
  if (m->id == CCTM_MSG_REPLY) {
    cctm_ReplyReceive(m);
    return;
  }
  PLACEHOLDER("pers_TaskMessage");
}

// Messages other than deferred calls have no meaning on this task: dropped.
void pers_IgnoreMessage(TaskMessage*) {}
