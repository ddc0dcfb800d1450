// The in-band service block's profile area as the network context fills it:
// the nine network profile values handed to the PERS status service, and the
// status buffer of the profile service with its status flag. (The in-band
// data service keeps the rest of the block.)
//
// Status buffer (84 bytes, heap; big-endian words):
//   OFFSET SIZE FIELD
//   0      4    0 at reset
//   4      1    pending byte (cleared by the status frame reset)
//   64     4    0 at reset
//   80     4    0x00200000 at reset
//
// CP task only. Fatal stop: the status service refusing the profile area
// (0, 0x3604).
#pragma once

#include <cstdint>

#include "cp/network/network_record.h"

constexpr uint32_t CP_STATUS_BUFFER_BYTES = 84;
constexpr uint32_t CP_STATUS_PENDING_OFFSET = 4;
constexpr uint32_t CP_STATUS_LAST_WORD = 0x00200000;
constexpr uint32_t CP_PROFILE_VALUES = 9;

enum : uint32_t {
  CP_LOG_STATUS_BUFFER_HELD = 5191,  // a status buffer still held at reset (0, 0)
};

struct InbandServiceBlock {
  uint16_t
      profile[CP_PROFILE_VALUES];  // 0x14800, 0x14801, 0x14802, 0x14804, 0x3604, 0x14803, 0x14805, 0x14806, 0x14301
  uint8_t* status_buffer;          // CP_STATUS_BUFFER_BYTES, or null
  uint8_t status_flag;
};

InbandServiceBlock* cp_InbandServiceBlock();
void cp_NetProfileApply(const NetProfile* profile);
void cp_StatusBufferReset();
void cp_StatusBufferFree();
void cp_StatusFrameReset();

// For tests: the block as a fresh start finds it (the buffer is not freed: a
// new boot has a new heap).
void cp_ServiceBlockTestReset();
