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

// Payload offsets that several modules share (the decoders write them, the
// bus's filter and the trunking modules read them).
enum : uint32_t {
  // Addressing read by the bus.
  TRK_EV_SECOND_ADDRESS = 36,  // unit-to-unit and monitor events: the other party
  TRK_EV_SRC_UNIT = 52,        // unit-to-unit answer request: full identity of the caller
  TRK_EV_SRC_SYSTEM = 56,
  TRK_EV_SRC_WACN = 60,
  TRK_EV_RESP_SERVICE = 36,     // acknowledge, queued and deny responses: service type
  TRK_EV_RESP_REASON = 37,
  TRK_EV_RESP_INFO_VALID = 39,  // additional-information-valid flag
  TRK_EV_ACK_EXTENDED = 42,     // acknowledge: extended-addressing flag
  TRK_EV_RESP_INFO = 44,        // additional information (a unit address)
  TRK_EV_ACK_UNIT = 68,         // acknowledge: full identity of the addressed unit
  TRK_EV_ACK_SYSTEM = 72,
  TRK_EV_ACK_WACN = 76,
  TRK_EV_REG_WACN = 36,  // registration response, de-registration: full identity
  TRK_EV_REG_SYSTEM = 40,
  TRK_EV_REG_UNIT = 44,

  // Channel records {identifier, 0, u16 number} of the status broadcasts:
  // the control channel outbound (T) and inbound (R, a copy of T unless the
  // form gives it apart).
  TRK_EV_STS_CHANNEL_T = 36,
  TRK_EV_STS_CHANNEL_R = 40,
  // RFSS status (0x3A; 0x4C from link control).
  TRK_EV_RFSS_SYSTEM = 44,  // u16
  TRK_EV_RFSS_LRA = 46,
  TRK_EV_RFSS_ID = 47,
  TRK_EV_RFSS_SITE = 48,
  TRK_EV_RFSS_CLASS = 49,
  TRK_EV_RFSS_ACTIVE = 51,  // the A flag
  TRK_EV_RFSS_EXPLICIT = 52,
  // Network status (0x3B; 0x4B from link control).
  TRK_EV_NET_WACN = 44,  // u32
  TRK_EV_NET_SYSTEM = 48,
  TRK_EV_NET_LRA = 50,
  TRK_EV_NET_CLASS = 51,
  TRK_EV_NET_EXPLICIT = 52,
  // 1 in a status word from link control that lacks fields: the System ID
  // of an RFSS status (format 40), the LRA and service class of a network
  // status (format 41); the receiver takes them from the current site.
  TRK_EV_STS_ABSENT = 53,
  // Adjacent status (0x3C, 0x3E).
  TRK_EV_ADJ_WACN = 44,  // u32
  TRK_EV_ADJ_SYSTEM = 48,
  TRK_EV_ADJ_LRA = 50,
  TRK_EV_ADJ_RFSS = 51,
  TRK_EV_ADJ_SITE = 52,
  TRK_EV_ADJ_CLASS = 53,
  TRK_EV_ADJ_EXPLICIT = 54,
  TRK_EV_ADJ_ACTIVE = 58,  // the A flag (last of the four flags at 55..58)
  // Secondary control channels (0x39: two channels; 0x29: T at 40, R at 36).
  TRK_EV_SCCB_FIRST = 36,
  TRK_EV_SCCB_SECOND = 40,
  TRK_EV_SCCB_FIRST_CLASS = 44,
  TRK_EV_SCCB_SECOND_CLASS = 45,
  TRK_EV_SCCB_EXP_CHANNEL_T = 40,
  TRK_EV_SCCB_EXP_CLASS = 44,
  // Voice-user words (group 0x43 and 0x9047, unit-to-unit 0x44,
  // interconnect 0x45) from link control and the Phase 2 MAC.
  TRK_EV_LC_SOURCE = 36,     // u32 source unit
  TRK_EV_LC_GROUP = 40,      // u16 group (group words)
  TRK_EV_LC_OPTIONS = 42,    // service options; bit 7 emergency
  TRK_EV_LC_ACTIVE = 44,     // 1 in every voice-user word
  TRK_EV_LC_CLOSING = 45,    // 1 in a word carried by a terminator
  TRK_EV_LC_CALL_INFO = 52,  // 12 bytes of call information: u32 source unit, u16 System, u32 WACN
  // Identifier updates (0x33, 0x34, 0x3D).
  TRK_EV_IDEN_BASE = 36,     // u32 Hz
  TRK_EV_IDEN_SPACING = 40,  // u32 Hz
  TRK_EV_IDEN_OFFSET = 44,   // i32 Hz
  TRK_EV_IDEN_ID = 48,
  TRK_EV_IDEN_SLOTS = 49,  // slots per carrier
};

// Group call activity blocks, read from the received block (octet n of the
// 12-byte TSBK is event byte TRK_EV_RAW + n; octets 0 and 1 are the opcode
// and the MFID, 10 and 11 the CRC). All fields big-endian.
//
// 0x9000 (key group add) and 0x9001 (removal), same form:
//   octet 2-3 key group, 4-5 / 6-7 / 8-9 the three member groups (0 none).
// Example: 00 90 | 03 E8 | 00 65 00 66 00 00 | crc: key 1000 carrying 101, 102.
//
// 0xA430 (announcement):
//   octet 2  bit 7 first selector (0 a group call, kind 2; 1 an activity
//            addressed to a unit, kind 3), bit 6 second selector (0 add,
//            1 remove), bit 5 list indicator, bit 4 form (0 a single
//            member with its service values, 1 an addressed unit), bits 3-0
//            the option byte
//   octet 3-4 key group
//   form 0: octet 5-6 the member group, 7 serviceByte, 8-9 serviceWord
//   form 1: octet 5-7 the addressed unit
// Example: 30 A4 | 23 | 03 E8 | 00 65 | 81 | 12 34 | crc: add group call
// 1000 (option 3, listed) with member 101, service byte 0x81, word 0x1234.
enum : uint32_t {
  TRK_EV_ACT_KEY = TRK_EV_RAW + 2,
  TRK_EV_ACT_MEMBER = TRK_EV_RAW + 4,  // three u16, 2 bytes apart
  TRK_EV_ANN_FLAGS = TRK_EV_RAW + 2,
  TRK_EV_ANN_KEY = TRK_EV_RAW + 3,
  TRK_EV_ANN_MEMBER = TRK_EV_RAW + 5,
  TRK_EV_ANN_SERVICE_BYTE = TRK_EV_RAW + 7,
  TRK_EV_ANN_SERVICE_WORD = TRK_EV_RAW + 8,
  TRK_EV_ANN_UNIT = TRK_EV_RAW + 5,  // 3 bytes
  // The group of the group grants and updates (0x00, 0x02, 0x03, link
  // control 77) and of the manufacturer's deny 0x9007 (its response form).
  TRK_EV_ACTIVITY_GROUP = 52,
};
constexpr uint8_t TRK_ANN_FIRST_SELECTOR = 0x80;
constexpr uint8_t TRK_ANN_SECOND_SELECTOR = 0x40;
constexpr uint8_t TRK_ANN_LIST = 0x20;
constexpr uint8_t TRK_ANN_UNIT_FORM = 0x10;
constexpr uint8_t TRK_ANN_OPTION_MASK = 0x0F;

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
