// Test support only, for the OTAP incoming transfer engine. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only incoming_transfers.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

// What the incoming transfer engine did (FS_CLIENT).
struct OtapIncomingCounts {
  uint32_t blocks_written;  // data writes completed
  uint32_t hole_lists;      // hole lists queued
  uint32_t finalised;       // files checked and moved to ".dat"
  uint32_t dones_sent;
  uint32_t aborts_sent;     // by transfers and by the refusal slot
  uint32_t refused;         // offers given to the refusal slot
};
const OtapIncomingCounts& otap_IncomingCounts();
uint8_t otap_IncomingHeld();  // the receive backlog switch: 1 while data blocks are shed
void otap_IncomingTestPowerUp();
