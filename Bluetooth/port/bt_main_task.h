// BLUETOOTH_MAIN task: Bluetooth work posted by the stack's own threads.
#pragma once

#include "core/msg.h"

void bt_TaskStart();
void bt_IgnoreMessage(TaskMessage* m);
