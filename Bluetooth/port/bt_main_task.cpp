#include "Bluetooth/port/bt_main_task.h"

// The task only runs deferred calls posted by the stack's threads; it has no
// start-up work and drops any other message.
void bt_TaskStart() {}
void bt_IgnoreMessage(TaskMessage*) {}
