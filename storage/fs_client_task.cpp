#include "storage/fs_client_task.h"

#include "core/fatal.h"
#include "platform/hal/hal.h"
#include "storage/flash_fs.h"
#include "storage/upcalls.h"

void fs_ClientTaskStart() {
  log_ErrorDumpSave();
  if (fs_ClientWaitReady() != 0) SYS_FATAL(0, 0);
  otap_InitPost();
}
