// The CP task's answers to a request slot (PERS messages), laid out once for
// every sender (the session command route, the signalling client, the
// in-band modem, the request gate's own refusal) and for the request gate
// that reads them (pers/status/request_gate).
//
//   OFFSET SIZE FIELD
//   0      8    TaskMessage head (host struct, kind plain)
//   8      1    request slot (0..4; a higher one is ignored by the gate)
//   9      1    keep: with 0x141E/0x0C0A, not 0 lets a result whose value
//               has bit 7 set keep the slot
//   10     2    0
//   12     4    value (0x141E, 0x0C0A, 0x0C08 only), in host order: both
//               tasks run in the one image and these bytes never leave it
//
//   0x0C0B accepted, 0x0C09 done A, 0x0C0E done C: 12 bytes.
//   0x141E / 0x0C0A result (refusal bits, 0x100 refused), 0x0C08 done B
//   (value): 16 bytes.
//
// Worked example, 0x0C0A refusing slot 2 with 0x400 (on a little-endian
// host), from byte 8: 02 00 00 00 00 04 00 00
#pragma once

#include <cstdint>
#include <cstring>
#include "cp/upcalls.h"

enum : uint16_t {
  PERS_ANSWER_DONE_B = 0x0C08,
  PERS_ANSWER_DONE_A = 0x0C09,
  PERS_ANSWER_REFUSED = 0x0C0A,
  PERS_ANSWER_ACCEPTED = 0x0C0B,
  PERS_ANSWER_DONE_C = 0x0C0E,
  PERS_ANSWER_RESULT = 0x141E,
};

constexpr uint16_t PERS_ANSWER_BYTES = 12;
constexpr uint16_t PERS_ANSWER_VALUE_BYTES = 16;

constexpr uint32_t PERS_ANSWER_AT_SLOT = 8;
constexpr uint32_t PERS_ANSWER_AT_KEEP = 9;
constexpr uint32_t PERS_ANSWER_AT_VALUE = 12;

static_assert(PERS_ANSWER_AT_SLOT == 8 && PERS_ANSWER_AT_KEEP == PERS_ANSWER_AT_SLOT + 1);
static_assert(PERS_ANSWER_AT_VALUE == PERS_ANSWER_BYTES && PERS_ANSWER_VALUE_BYTES == PERS_ANSWER_AT_VALUE + 4);

struct PersRequestAnswer {
  uint8_t slot;
  uint8_t keep;
  uint32_t value;
};

inline bool pers_RequestAnswerHasValue(uint16_t id) {
  return id == PERS_ANSWER_RESULT || id == PERS_ANSWER_REFUSED || id == PERS_ANSWER_DONE_B;
}

inline uint16_t pers_RequestAnswerSize(uint16_t id) {
  return pers_RequestAnswerHasValue(id) ? PERS_ANSWER_VALUE_BYTES : PERS_ANSWER_BYTES;
}

// Puts the fields from byte 8 (the head is the sender's); msg: room for
// pers_RequestAnswerSize(id) bytes.
inline void pers_RequestAnswerPut(uint8_t* msg, uint16_t id, const PersRequestAnswer& a) {
  std::memset(msg + PERS_ANSWER_AT_SLOT, 0, pers_RequestAnswerSize(id) - PERS_ANSWER_AT_SLOT);
  msg[PERS_ANSWER_AT_SLOT] = a.slot;
  msg[PERS_ANSWER_AT_KEEP] = a.keep;
  if (pers_RequestAnswerHasValue(id)) std::memcpy(msg + PERS_ANSWER_AT_VALUE, &a.value, sizeof a.value);
}

// msg: a message of at least pers_RequestAnswerSize(id) bytes.
inline PersRequestAnswer pers_RequestAnswerGet(const uint8_t* msg, uint16_t id) {
  PersRequestAnswer a{msg[PERS_ANSWER_AT_SLOT], msg[PERS_ANSWER_AT_KEEP], 0};
  if (pers_RequestAnswerHasValue(id)) std::memcpy(&a.value, msg + PERS_ANSWER_AT_VALUE, sizeof a.value);
  return a;
}
