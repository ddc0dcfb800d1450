// The request messages the PERS task's request slots post to the CP task
// (0x1804, 0x1809, 0x180A, 0x180B): every size and offset in one place, with
// one put/get pair per part, so the builders (calls/slots/request_posting)
// and the CP task's parsers (cp/network/radio_state, the profile signalling
// service of cp/network/signalling_services, the session command route of
// cp/channel/channel_modes) cannot disagree.
//
// Byte order: every integer field is big-endian, at natural alignment. No
// field is a host word: the layout is the same whatever sizeof(void*) is
// (the static_asserts below hold on 32- and 64-bit builds alike).
//
// Head, shared by the four messages:
//   OFFSET SIZE FIELD
//   0      8    TaskMessage head (host struct; built on the heap, kind 0x7E)
//   8      4    request word (the CP task's requester handle)
//   12     1    request slot (the CP task's requester code: bits 24-31 of the
//               flags word it reads at 12)
//   13     1    flags: bit 7 c (flags word bit 23), bit 6 (bit 22), bits 2-5
//               the request form, bits 0-1 0
//   14     2    0
//   16     n    payload
// Bytes 8..15 are also the request slot's data (pers_SetRequestSlotData).
//
// Signalling request payload (0x1809: 24 bytes, message 40; 0x180B: the same
// without word C, 20 bytes, message 36, where word C reads 0):
//   16     4    request type
//   20     2    value (a codeplug record: the code source)
//   22     2    0
//   24     4    word A: a 32-bit word the sender gives (a service key such
//               as the plain session's 221, a codeplug list reference). No
//               text crosses the tasks: a request parsed from a message has
//               no text, and a code sequence comes from the codeplug list
//               that value and word B name.
//   28     4    word B
//   32     4    options (bits 9-11 in-band tone selector, 12-15 flags, 16-23
//               and 24-31 the two option bytes; the low byte is the sender's
//               flags byte: bit 5 the channel's monitor is on)
//   36     4    word C (0x1809 only)
// 0x180A carries the data request payload below; 0x1804 carries none (16
// bytes).
//
// What each builder of the message services puts there:
//   message request (type 0-3, flag, channel): type; word B the channel;
//     word C the flag.
//   typed request (type): type.
//   command (type): type; options low byte the flags byte (bit 5 monitor).
//   pending value (value, channel): type 15; value; word B the channel.
//   plain session (0x180B): type 1, value 1, word A 221, word B 0, options
//     the flags byte (bit 5 monitor).
//
// Worked example: a message request of type 3, flag 0, on channel 2, posted
// through slot 1 with request word 0 and form bit 3, from byte 8 (the head
// before it is the host's TaskMessage {size 40, id 0x1809, kind 0x7E}):
//   00 00 00 00 01 08 00 00  00 00 00 03 00 00 00 00
//   00 00 00 00 00 00 00 02  00 00 00 00 00 00 00 00
//
// Data request payload (0x180A: 40 bytes, then the request's own octets;
// message 56 + n). The in-band modem, the data bridge and every sender read
// it through call_DataBodyPut / call_DataBodyGet. Bytes 8..11 are the
// modem's operation word c, bytes 12..15 its request word (the requester
// code, the request slot, in the top byte: the bridge's port byte).
//   16     4    refuse word (not 0: refused at once)
//   20     2    block word (bit 13 the block flag, bits 1-8 the block byte
//               count; the block's data are the octets below)
//   22     2    0
//   24     2    operation word a
//   26     2    operation word b
//   28     2    plain form byte count (the data already at the start of the
//               modem's attached buffer)
//   30     1    continue mode (0: the frame alone)
//   31     1    check flag (1: append the frame check word)
//   32     1    the serial session's transparent flag
//   33     1    the serial session's data request flag
//   34     2    n, the octet count (0..CALL_REQ_180A_OCTETS_MAX)
//   36     20   0
//   56     n    the octets (a text's characters, a status's two octets, the
//               block form's words high octet first)
// No address crosses the tasks: the octets travel in the message.
//
// Worked example: the session slots' text "123" (a block-form frame of 3
// octets for the modem), from byte 16 (the message is 59 bytes):
//   00 00 00 00 20 06 00 00  00 00 00 00 00 00 00 00
//   00 00 00 03 00 00 00 00  00 00 00 00 00 00 00 00
//   00 00 00 00 00 00 00 00  31 32 33
//
// Version rule: a field is added only after word C and with a new size; a
// parser takes exactly the size of its id and refuses any other.
#pragma once

#include <cstdint>

#include "core/bitfield.h"

constexpr uint16_t CALL_REQ_BYTES_1804 = 16;
constexpr uint16_t CALL_REQ_BYTES_1809 = 40;
constexpr uint16_t CALL_REQ_BYTES_180A = 56;
constexpr uint16_t CALL_REQ_BYTES_180B = 36;

constexpr uint32_t CALL_REQ_AT_WORD = 8;
constexpr uint32_t CALL_REQ_AT_SLOT = 12;
constexpr uint32_t CALL_REQ_AT_FLAGS = 13;
constexpr uint32_t CALL_REQ_AT_PAYLOAD = 16;
constexpr uint32_t CALL_REQ_AT_TYPE = 16;
constexpr uint32_t CALL_REQ_AT_VALUE = 20;
constexpr uint32_t CALL_REQ_AT_A = 24;
constexpr uint32_t CALL_REQ_AT_B = 28;
constexpr uint32_t CALL_REQ_AT_OPTIONS = 32;
constexpr uint32_t CALL_REQ_AT_C = 36;

constexpr uint32_t CALL_REQ_AT_REFUSE = 16;
constexpr uint32_t CALL_REQ_AT_BLOCK_WORD = 20;
constexpr uint32_t CALL_REQ_AT_OPERATION_A = 24;
constexpr uint32_t CALL_REQ_AT_OPERATION_B = 26;
constexpr uint32_t CALL_REQ_AT_PLAIN_COUNT = 28;
constexpr uint32_t CALL_REQ_AT_CONTINUE = 30;
constexpr uint32_t CALL_REQ_AT_CHECK = 31;
constexpr uint32_t CALL_REQ_AT_TRANSPARENT = 32;
constexpr uint32_t CALL_REQ_AT_DATA_REQUEST = 33;
constexpr uint32_t CALL_REQ_AT_OCTET_COUNT = 34;
constexpr uint32_t CALL_REQ_AT_OCTETS = CALL_REQ_BYTES_180A;
// The longest request a data message carries: a serial text command's text.
constexpr uint32_t CALL_REQ_180A_OCTETS_MAX = 240;

constexpr uint8_t CALL_REQ_FLAG_C = 0x80;
constexpr uint8_t CALL_REQ_FLAG_BIT6 = 0x40;
constexpr uint32_t CALL_REQ_OPTION_MONITOR = 0x20;  // options bit 5: the channel's monitor is on
constexpr uint32_t CALL_REQ_TYPE_PENDING_VALUE = 15;

static_assert(CALL_REQ_AT_WORD == 8, "the request word follows the 8-byte TaskMessage head");
static_assert(CALL_REQ_AT_SLOT == CALL_REQ_AT_WORD + 4 && CALL_REQ_AT_FLAGS == CALL_REQ_AT_SLOT + 1);
static_assert(CALL_REQ_AT_PAYLOAD == CALL_REQ_AT_FLAGS + 3 && CALL_REQ_BYTES_1804 == CALL_REQ_AT_PAYLOAD);
static_assert(CALL_REQ_AT_VALUE == CALL_REQ_AT_TYPE + 4 && CALL_REQ_AT_A == CALL_REQ_AT_VALUE + 4);
static_assert(CALL_REQ_AT_B == CALL_REQ_AT_A + 4 && CALL_REQ_AT_OPTIONS == CALL_REQ_AT_B + 4);
static_assert(CALL_REQ_AT_C == CALL_REQ_AT_OPTIONS + 4);
static_assert(CALL_REQ_BYTES_1809 == CALL_REQ_AT_C + 4 && CALL_REQ_BYTES_1809 == CALL_REQ_AT_PAYLOAD + 24);
static_assert(CALL_REQ_BYTES_180B == CALL_REQ_AT_C && CALL_REQ_BYTES_180B == CALL_REQ_AT_PAYLOAD + 20);
static_assert(CALL_REQ_BYTES_180A == CALL_REQ_AT_PAYLOAD + 40);
static_assert(CALL_REQ_AT_REFUSE == CALL_REQ_AT_PAYLOAD && CALL_REQ_AT_OCTET_COUNT + 2 <= CALL_REQ_AT_OCTETS);
static_assert(CALL_REQ_AT_OCTETS + CALL_REQ_180A_OCTETS_MAX <= 0xFFFF, "the message size is 16 bits");
static_assert(CALL_REQ_AT_TYPE % 4 == 0 && CALL_REQ_AT_VALUE % 2 == 0 && CALL_REQ_AT_A % 4 == 0 &&
                  CALL_REQ_AT_B % 4 == 0 && CALL_REQ_AT_OPTIONS % 4 == 0 && CALL_REQ_AT_C % 4 == 0,
              "natural alignment");

// Bytes 8..15.
struct CallRequestHead {
  uint32_t word;
  uint8_t slot;
  uint8_t flags;
};

// The signalling request payload's fields, host values.
struct CallSignallingBody {
  uint32_t type;
  uint16_t value;
  uint32_t word_a;
  uint32_t word_b;
  uint32_t options;
  uint32_t word_c;  // 0x1809 only
};

// msg: the message from byte 0 (at least 16 bytes).
inline void call_RequestHeadPut(uint8_t* msg, const CallRequestHead& h) {
  sys_PutBe32(msg + CALL_REQ_AT_WORD, h.word);
  msg[CALL_REQ_AT_SLOT] = h.slot;
  msg[CALL_REQ_AT_FLAGS] = h.flags;
  msg[CALL_REQ_AT_FLAGS + 1] = 0;
  msg[CALL_REQ_AT_FLAGS + 2] = 0;
}

inline CallRequestHead call_RequestHeadGet(const uint8_t* msg) {
  return {sys_GetBe32(msg + CALL_REQ_AT_WORD), msg[CALL_REQ_AT_SLOT], msg[CALL_REQ_AT_FLAGS]};
}

// The CP task's flags word: the slot in bits 24-31, the flags byte in 16-23.
inline uint32_t call_RequestFlagsWord(const CallRequestHead& h) {
  return static_cast<uint32_t>(h.slot) << 24 | static_cast<uint32_t>(h.flags) << 16;
}

// payload: the message from byte 16; bytes: 24 (0x1809) or 20 (0x180B).
inline void call_SignallingBodyPut(uint8_t* payload, uint32_t bytes, const CallSignallingBody& b) {
  constexpr uint32_t p = CALL_REQ_AT_PAYLOAD;
  sys_PutBe32(payload + CALL_REQ_AT_TYPE - p, b.type);
  sys_PutBe16(payload + CALL_REQ_AT_VALUE - p, b.value);
  sys_PutBe16(payload + CALL_REQ_AT_VALUE + 2 - p, 0);
  sys_PutBe32(payload + CALL_REQ_AT_A - p, b.word_a);
  sys_PutBe32(payload + CALL_REQ_AT_B - p, b.word_b);
  sys_PutBe32(payload + CALL_REQ_AT_OPTIONS - p, b.options);
  if (bytes >= CALL_REQ_AT_C + 4 - p) sys_PutBe32(payload + CALL_REQ_AT_C - p, b.word_c);
}

inline CallSignallingBody call_SignallingBodyGet(const uint8_t* payload, uint32_t bytes) {
  constexpr uint32_t p = CALL_REQ_AT_PAYLOAD;
  CallSignallingBody b{};
  b.type = sys_GetBe32(payload + CALL_REQ_AT_TYPE - p);
  b.value = sys_GetBe16(payload + CALL_REQ_AT_VALUE - p);
  b.word_a = sys_GetBe32(payload + CALL_REQ_AT_A - p);
  b.word_b = sys_GetBe32(payload + CALL_REQ_AT_B - p);
  b.options = sys_GetBe32(payload + CALL_REQ_AT_OPTIONS - p);
  b.word_c = bytes >= CALL_REQ_AT_C + 4 - p ? sys_GetBe32(payload + CALL_REQ_AT_C - p) : 0;
  return b;
}

// The data request payload's fields, host values.
struct CallDataBody {
  uint32_t refuse;
  uint16_t block_word;
  uint16_t operation_a;
  uint16_t operation_b;
  uint16_t plain_count;
  uint8_t continue_mode;
  uint8_t check_flag;
  uint8_t transparent;
  uint8_t data_request;
  uint16_t octet_count;  // the octets at CALL_REQ_AT_OCTETS
};

// The message size of a data request of n octets.
constexpr uint16_t call_DataRequestBytes(uint32_t n) { return static_cast<uint16_t>(CALL_REQ_AT_OCTETS + n); }

// msg: the message from byte 0, with room for call_DataRequestBytes(count);
// octets: b.octet_count octets (<= CALL_REQ_180A_OCTETS_MAX, the caller's
// check). Bytes 16 on are written; the head is the caller's.
inline void call_DataBodyPut(uint8_t* msg, const CallDataBody& b, const uint8_t* octets) {
  for (uint32_t i = CALL_REQ_AT_PAYLOAD; i < CALL_REQ_AT_OCTETS; ++i) msg[i] = 0;
  sys_PutBe32(msg + CALL_REQ_AT_REFUSE, b.refuse);
  sys_PutBe16(msg + CALL_REQ_AT_BLOCK_WORD, b.block_word);
  sys_PutBe16(msg + CALL_REQ_AT_OPERATION_A, b.operation_a);
  sys_PutBe16(msg + CALL_REQ_AT_OPERATION_B, b.operation_b);
  sys_PutBe16(msg + CALL_REQ_AT_PLAIN_COUNT, b.plain_count);
  msg[CALL_REQ_AT_CONTINUE] = b.continue_mode;
  msg[CALL_REQ_AT_CHECK] = b.check_flag;
  msg[CALL_REQ_AT_TRANSPARENT] = b.transparent;
  msg[CALL_REQ_AT_DATA_REQUEST] = b.data_request;
  sys_PutBe16(msg + CALL_REQ_AT_OCTET_COUNT, b.octet_count);
  for (uint32_t i = 0; i < b.octet_count; ++i) msg[CALL_REQ_AT_OCTETS + i] = octets[i];
}

// msg: size bytes from byte 0 (a peer's: every length is checked). False
// when the size is not that of the octet count it carries, or the count is
// beyond CALL_REQ_180A_OCTETS_MAX; the octets are msg + CALL_REQ_AT_OCTETS.
[[nodiscard]] inline bool call_DataBodyGet(const uint8_t* msg, uint32_t size, CallDataBody* b) {
  if (size < CALL_REQ_AT_OCTETS) return false;
  const uint16_t n = sys_GetBe16(msg + CALL_REQ_AT_OCTET_COUNT);
  if (n > CALL_REQ_180A_OCTETS_MAX || size != call_DataRequestBytes(n)) return false;
  b->refuse = sys_GetBe32(msg + CALL_REQ_AT_REFUSE);
  b->block_word = sys_GetBe16(msg + CALL_REQ_AT_BLOCK_WORD);
  b->operation_a = sys_GetBe16(msg + CALL_REQ_AT_OPERATION_A);
  b->operation_b = sys_GetBe16(msg + CALL_REQ_AT_OPERATION_B);
  b->plain_count = sys_GetBe16(msg + CALL_REQ_AT_PLAIN_COUNT);
  b->continue_mode = msg[CALL_REQ_AT_CONTINUE];
  b->check_flag = msg[CALL_REQ_AT_CHECK];
  b->transparent = msg[CALL_REQ_AT_TRANSPARENT];
  b->data_request = msg[CALL_REQ_AT_DATA_REQUEST];
  b->octet_count = n;
  return true;
}
