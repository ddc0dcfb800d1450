#include "cp/cp_task.h"

#include "platform/hal/hal.h"

void cp_TaskInit() { PLACEHOLDER("cp_TaskInit"); }
void cp_TaskMessage(TaskMessage*) { PLACEHOLDER("cp_TaskMessage"); }
