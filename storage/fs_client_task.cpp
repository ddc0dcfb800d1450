#include "storage/fs_client_task.h"

#include "core/fatal.h"
#include "otap/otap.h"
#include "platform/hal/hal.h"
#include "storage/flash_fs.h"

void fs_ClientTaskStart() {
  log_ErrorDumpSave();
  if (fs_ClientWaitReady() != 0) sys_Fatal(0, 0, HAL_HERE());
  otap_InitPost();
}
