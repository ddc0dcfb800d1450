// The trunking event: one decoded signalling message as the P25 link hands it
// to trunking (upcall kind 5), which publishes it to its subscribers.
// In-memory record of 92 bytes, zeroed before each decode.
#pragma once

#include <cstdint>

constexpr uint32_t TRK_EVENT_BYTES = 92;

struct TrkEvent {
  uint32_t id;       // (MFID << 8) | opcode for TSBKs and MBTs; 73 voice header, 74 encryption sync
  uint16_t nac;      // NAC word of the frame
  uint8_t data[86];  // the received block copy (12 bytes; 15 of a voice header, 14 of
                     // an encryption sync), then the decoded fields of the id
};
static_assert(sizeof(TrkEvent) == TRK_EVENT_BYTES, "TrkEvent is the 92-byte trunking event");
