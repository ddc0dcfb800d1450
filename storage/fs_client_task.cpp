#include "storage/fs_client_task.h"

#include "platform/hal/hal.h"

void fs_ClientTaskStart() { PLACEHOLDER("fs_ClientTaskStart"); }
