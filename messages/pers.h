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
#include "core/msg_forms.h"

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

// ---- 0x2808 a key list record's key as the default key -------------------------------
// Sent by the serial command protocol's phone record function
// (pers/trunked/serial_functions.cpp, in the addressed form); handled by the
// trunked key commands (trunking/group_crypto_state.cpp, through the mode 2
// routing): with the flag the record's key becomes the default key; the key
// is resolved again and reported either way.
//   +8  the address: u8 3, u8 1, u8 this node, u8 this port
//   +12 u16 the key list record (table 0x1DE)
//   +14 u8  1: make it the default
//   +15 zero
// e.g. record 4 on node 1 port 0, from byte 8: 03 01 01 00 00 04 01 00
constexpr uint16_t MSG_ID_KEY_LIST_DEFAULT = 0x2808;
constexpr uint16_t KEY_LIST_DEFAULT_BYTES = 16;
constexpr uint32_t KEY_LIST_DEFAULT_AT_RECORD = 12;
constexpr uint32_t KEY_LIST_DEFAULT_AT_FLAG = 14;
static_assert(KEY_LIST_DEFAULT_AT_RECORD == MSG_ADDRESSED_AT_BODY &&
              KEY_LIST_DEFAULT_AT_FLAG == KEY_LIST_DEFAULT_AT_RECORD + 2 && KEY_LIST_DEFAULT_BYTES == 16);

// ---- 0x283F the priority-6 service session's open -----------------------------------
// Sent by the programmable actions' sub-command 23 going on
// (pers/services/programmable_actions.cpp); handled by the call services'
// priority-6 session (calls/service_sessions.cpp, call_OnMsg283F, through the
// PERS request dispatch), which opens a session on the zone-channel entry the
// value names (a value that names no entry is refused).
//   +8  the address: u8 6, u8 1 (the requester: node, port), u8 6, u8 1
//   +12 u32 the value: the zone-channel entry
//   +16 u32 0xFFFF
// e.g. entry 0x0102, from byte 8: 06 01 06 01 00 00 01 02 00 00 FF FF
constexpr uint16_t MSG_ID_SERVICE_SESSION_OPEN = 0x283F;
constexpr uint16_t SERVICE_SESSION_OPEN_BYTES = 20;
constexpr uint32_t SERVICE_SESSION_OPEN_AT_VALUE = 12;
constexpr uint32_t SERVICE_SESSION_OPEN_AT_SECOND = 16;
// The handler takes a message that holds the value.
constexpr uint32_t SERVICE_SESSION_OPEN_NEEDS = SERVICE_SESSION_OPEN_AT_VALUE + 4;
static_assert(SERVICE_SESSION_OPEN_AT_VALUE == MSG_ADDRESSED_AT_BODY &&
              SERVICE_SESSION_OPEN_AT_SECOND + 4 == SERVICE_SESSION_OPEN_BYTES);
