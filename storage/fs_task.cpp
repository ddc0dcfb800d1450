#include "storage/fs_task.h"

#include "platform/hal/hal.h"

void fs_TaskStart() { PLACEHOLDER("fs_TaskStart"); }
