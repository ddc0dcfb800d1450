// PERS task: the services hub.
#pragma once

#include "core/msg.h"

void pers_TaskStart();
void pers_TaskMessage(TaskMessage* m);
// The serial accessory link's messages 0x2401..0x2404 passed to the link;
// false for any other id.
bool pers_AccLinkMessages(TaskMessage* m);
// Handler of the SISCM_LOW_LATENCY task, which only runs deferred calls.
void pers_IgnoreMessage(TaskMessage* m);
