#include "Bluetooth/port/bt_main_task.h"

#include "Bluetooth/bt_api.h"

// The task runs deferred calls posted by the stack's threads and the
// Bluetooth API facade; its start installs the facade's notifications, and
// it drops any other message.
void bt_TaskStart() { bt_ApiInit(); }
void bt_IgnoreMessage(TaskMessage*) {}
