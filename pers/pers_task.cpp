#include "pers/pers_task.h"

#include "platform/hal/hal.h"

void pers_TaskStart() { PLACEHOLDER("pers_TaskStart"); }
void pers_TaskMessage(TaskMessage*) { PLACEHOLDER("pers_TaskMessage"); }

// Messages other than deferred calls have no meaning on this task: dropped.
void pers_IgnoreMessage(TaskMessage*) {}
