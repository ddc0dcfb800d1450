// A power loss and a fresh start of the flash block manager on the flash as
// it is: the RAM state is forgotten, the manager started and left idle with
// erasing allowed. Callers then start what runs on top of it.
#pragma once

#include <gtest/gtest.h>

#include "platform/board/nor_flash.h"
#include "platform/testkit/testkit.h"
#include "storage/block_manager.h"
#include "storage/block_manager_test_hooks.h"

inline uint32_t g_lbm_restarts;

inline void LbmRestartOnFlash() {
  board_NorCutAt(0, false, false, 0);
  fs_LbmTestReset();
  const uint32_t before = g_lbm_restarts;
  fs_LbmStart([](uint32_t) { g_lbm_restarts++; });
  ASSERT_EQ(tk::RunUntil([before] { return g_lbm_restarts > before; }, 10'000), KERN_RUN_CONDITION);
  fs_LbmEnableErase();
  ASSERT_EQ(tk::RunUntil([] { return fs_LbmTestBusy() == 0; }, 600'000), KERN_RUN_CONDITION);
}
