// CP task: call processing, the air interface, trunking and the IP stack.
#pragma once

#include "core/msg.h"

void cp_TaskInit();
void cp_TaskMessage(TaskMessage* m);
