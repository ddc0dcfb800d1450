#include "storage/fs_task.h"

#include "core/task.h"
#include "storage/flash_fs.h"

void fs_TaskStart() {
  fs_Mount();
  // From here on the task serves deferred calls while the later tasks start.
  sys_TaskStartRelease(TASK_FILESYSTEM);
}
