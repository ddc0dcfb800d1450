// PERS task: the services hub.
#pragma once

#include "core/msg.h"

void pers_TaskStart();
void pers_TaskMessage(TaskMessage* m);
// Handler of the SISCM_LOW_LATENCY task, which only runs deferred calls.
void pers_IgnoreMessage(TaskMessage* m);
