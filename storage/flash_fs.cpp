#include "storage/flash_fs.h"

#include "platform/hal/hal.h"

void fs_Mount() { PLACEHOLDER("fs_Mount"); }
void fs_StartRequests() { PLACEHOLDER("fs_StartRequests"); }

uint32_t fs_ClientWaitReady() {
  PLACEHOLDER("fs_ClientWaitReady");
  return 0;
}
