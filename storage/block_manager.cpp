#include "storage/block_manager.h"

#include "platform/hal/hal.h"

uint32_t fs_LbmStartSync() {
  PLACEHOLDER("fs_LbmStartSync");
  return 0;
}

void fs_LbmEnableErase() { PLACEHOLDER("fs_LbmEnableErase"); }
