// The trunking event: one decoded signalling message as the P25 link hands it
// to trunking (upcall kind 5), which publishes it to its subscribers.
//
// A 92-byte record of big-endian fields, zeroed before each decode:
//
//   OFFSET SIZE FIELD
//        0    4 event id: (MFID << 8) | opcode for TSBKs and MBTs; the link
//               control ids; 73 voice header, 74 encryption sync
//        4    2 NAC word of the frame (0xFFFF when none)
//        6    2 zero
//        8    4 target address (24 bits; 0xFFFFFF all units; 0 no target)
//       12    1 explicit: 1 for the multi-block (extended) form
//       13   12 the received block (9 bytes of a link-control word, 14 of an
//               encryption sync and 15 of a voice header run into 25..27)
//       25   11 decoder scratch, zero
//       36   56 payload, laid out per event id by the decoders
//
// Example: a group voice grant TSBK heard under NAC 0x293 starts
// 00 00 00 00 | 02 93 | 00 00 | 00 <source 3 bytes> | 00 | <12 block bytes>.
#pragma once

#include <cstdint>

constexpr uint32_t TRK_EVENT_BYTES = 92;

// Byte offsets of the common part.
enum : uint32_t {
  TRK_EV_ID = 0,
  TRK_EV_NAC = 4,
  TRK_EV_TARGET = 8,
  TRK_EV_EXPLICIT = 12,
  TRK_EV_RAW = 13,
  TRK_EV_SCRATCH = 25,
  TRK_EV_PAYLOAD = 36,
};

struct TrkEvent {
  uint8_t bytes[TRK_EVENT_BYTES];
};
static_assert(sizeof(TrkEvent) == TRK_EVENT_BYTES, "TrkEvent is the 92-byte trunking event");

// Big-endian field access; offset + width stays within the record (the
// caller's offsets are the constants above and the decoders' table rows).
inline uint32_t trk_EventRead(const TrkEvent* e, uint32_t offset, uint32_t width) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < width && offset + i < TRK_EVENT_BYTES; ++i) v = v << 8 | e->bytes[offset + i];
  return v;
}
inline void trk_EventWrite(TrkEvent* e, uint32_t offset, uint32_t width, uint32_t value) {
  for (uint32_t i = 0; i < width; ++i)
    if (offset + i < TRK_EVENT_BYTES) e->bytes[offset + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}
inline uint32_t trk_EventId(const TrkEvent* e) { return trk_EventRead(e, TRK_EV_ID, 4); }
