// Flash block manager.
#pragma once

#include <cstdint>

// Starts the manager and serves the DATABASE task's own deferred calls until
// it is ready; 0 on success.
uint32_t fs_LbmStartSync();
// Lets the reclaim engine erase fully obsolete sectors eagerly.
void fs_LbmEnableErase();
