// Test support only: a view of the flash block manager's RAM state, and a
// reset that forgets it all, as a power loss does (the flash stays as it is).
#pragma once

#include <cstdint>

struct LbmSectorView {
  uint16_t erased_tail;
  uint16_t live;
  uint16_t erase_count;
  uint16_t pins;
};

// Manager states.
constexpr uint32_t LBM_STATE_IDLE = 0;
constexpr uint32_t LBM_STATE_STARTING = 1;
constexpr uint32_t LBM_STATE_READY = 2;
constexpr uint32_t LBM_STATE_FLUSHING = 3;
uint32_t fs_LbmTestState();

// Back to state 0 with nothing allocated. Queued flash work must have ended.
void fs_LbmTestReset();
uint32_t fs_LbmTestSectors();
LbmSectorView fs_LbmTestSector(uint32_t sector);
uint32_t fs_LbmTestFreeUnits();
uint32_t fs_LbmTestEngineState();
uint32_t fs_LbmTestReferenceSector();
// 1 while any writer, commit, discard, reclaim or erase has work left.
uint32_t fs_LbmTestBusy();
uint32_t fs_LbmTestFreeVersions();
uint32_t fs_LbmTestFreeBuffers();
