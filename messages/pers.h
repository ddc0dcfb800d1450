// The messages the PERS task receives, each defined once: its id, its size,
// the offset and width of every field (big-endian, after the 8-byte head),
// who sends it and who handles it. Senders build and the handler reads
// through these names only; a literal id at a post or a case label fails the
// layer check. No field is a host pointer: the same bytes whatever
// sizeof(void*) is.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/bitfield.h"
#include "core/msg.h"

// ---- The serial command port's messages (serial_cmd, trunking) ---------------------

// ---- 0x2C39 the position text ------------------------------------------------------
// The radio's own NMEA output text for the serial command protocol, in the
// text-delivery layout the port's text delivery reads (the same layout as the
// NMEA forward 0x2C41, pers/services/location_relay.h, whose source record's
// first word is the identifier and whose word at source + 36 is the kind).
// Sent by the position feeds' fix listener for a kind-2 fix
// (pers/services/position_feeds.cpp); handled by the serial command port's
// text delivery (serial_cmd/long_reports.cpp), which sends one `l` frame per
// '$' sentence for kind 2.
//   +8  u32 identifier (0: the radio's own position, no unit)
//   +12 .. +43 zero
//   +44 u32 kind (2: sentences)
//   +48 u8  value (0)
//   +49 u8  status flag (0)
//   +50 the text, NUL-terminated, then two zero bytes
// Size: the text's length + POSITION_TEXT_BYTES (an empty text: 53 bytes).
// e.g. "$A" from byte 8: 00 00 00 00, 32 zero bytes, 00 00 00 02 00 00 24 41 00 00 00
constexpr uint16_t MSG_ID_POSITION_TEXT = 0x2C39;
constexpr uint32_t POSITION_TEXT_AT_IDENTIFIER = 8;
constexpr uint32_t POSITION_TEXT_AT_KIND = 44;
constexpr uint32_t POSITION_TEXT_AT_VALUE = 48;
constexpr uint32_t POSITION_TEXT_AT_FLAG = 49;
constexpr uint32_t POSITION_TEXT_AT_TEXT = 50;
constexpr uint16_t POSITION_TEXT_BYTES = 53;  // the least: an empty text
constexpr uint32_t POSITION_TEXT_KIND_SENTENCES = 2;
// The longest text carried (the NMEA output text: two sentences and a newline).
constexpr uint32_t POSITION_TEXT_MAX = 255;
static_assert(POSITION_TEXT_AT_IDENTIFIER == sizeof(TaskMessage) && POSITION_TEXT_AT_KIND == 44 &&
              POSITION_TEXT_AT_VALUE == POSITION_TEXT_AT_KIND + 4 && POSITION_TEXT_AT_FLAG == 49 &&
              POSITION_TEXT_AT_TEXT == 50 && POSITION_TEXT_BYTES == POSITION_TEXT_AT_TEXT + 3);

// m: POSITION_TEXT_BYTES + length bytes, the whole message, head included;
// length at most POSITION_TEXT_MAX. Returns the message's size.
inline uint16_t msg_PositionTextPut(uint8_t* m, uint32_t kind, const char* text, uint32_t length) {
  const auto size = static_cast<uint16_t>(POSITION_TEXT_BYTES + length);
  *reinterpret_cast<TaskMessage*>(m) = {size, MSG_ID_POSITION_TEXT, kind};
  std::memset(m + POSITION_TEXT_AT_IDENTIFIER, 0, size - POSITION_TEXT_AT_IDENTIFIER);
  sys_PutBe32(m + POSITION_TEXT_AT_KIND, POSITION_TEXT_KIND_SENTENCES);
  if (length != 0) std::memcpy(m + POSITION_TEXT_AT_TEXT, text, length);
  return size;
}

