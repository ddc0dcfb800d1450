// PERS message 0x1C48, a service's result to its requester: one layout for
// every sender (the in-band service's status, the hub's channel reply, the
// unit services' reply, the request results of the text and data services)
// and every reader (the heads' notices, the message screens, the device API,
// the location areas). The senders differ in the three words they fill;
// the texts and the value are the channel reply's and zero elsewhere.
//
// 116 bytes, big-endian, no pointer (the same whatever sizeof(void*) is):
//   OFFSET SIZE FIELD
//   0      8    TaskMessage head (the host's record)
//   8      4    MessageAddress: requester node, requester port, own node, own port
//   12     4    status   (the in-band status: 3 with its flag, else 2;
//                         the channel reply and the request results: 1;
//                         the unit services' reply: 0)
//   16     4    result   (the in-band status: 6; the channel reply: 1 found,
//                         5 not found; a request result: its kind)
//   20     4    detail   (a request result's detail, the unit reply's code)
//   24     4    zero
//   28     1    alias text length, 29..73 the alias text (room 45)
//   76     4    value
//   80     1    value text length, 81..115 the value text (room 35)
// e.g. the in-band status with its flag from node 8 port 3, from byte 8:
//   04 02 08 03 00 00 00 03 00 00 00 06 00 00 00 00 (then zero)
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"

constexpr uint16_t PERS_SERVICE_RESULT_ID = 0x1C48;
constexpr uint16_t PERS_SERVICE_RESULT_BYTES = 116;
constexpr uint32_t PERS_SERVICE_RESULT_AT_ADDRESS = 8;
constexpr uint32_t PERS_SERVICE_RESULT_AT_STATUS = 12;
constexpr uint32_t PERS_SERVICE_RESULT_AT_RESULT = 16;
constexpr uint32_t PERS_SERVICE_RESULT_AT_DETAIL = 20;
constexpr uint32_t PERS_SERVICE_RESULT_AT_ALIAS_LENGTH = 28;
constexpr uint32_t PERS_SERVICE_RESULT_AT_ALIAS = 29;
constexpr uint32_t PERS_SERVICE_RESULT_ALIAS_ROOM = 45;
constexpr uint32_t PERS_SERVICE_RESULT_AT_VALUE = 76;
constexpr uint32_t PERS_SERVICE_RESULT_AT_VALUE_LENGTH = 80;
constexpr uint32_t PERS_SERVICE_RESULT_AT_VALUE_TEXT = 81;
constexpr uint32_t PERS_SERVICE_RESULT_VALUE_ROOM = 35;
static_assert(PERS_SERVICE_RESULT_AT_ADDRESS == sizeof(TaskMessage) &&
              PERS_SERVICE_RESULT_AT_STATUS == PERS_SERVICE_RESULT_AT_ADDRESS + sizeof(MessageAddress) &&
              PERS_SERVICE_RESULT_AT_RESULT == 16 && PERS_SERVICE_RESULT_AT_DETAIL == 20);
static_assert(PERS_SERVICE_RESULT_AT_ALIAS + PERS_SERVICE_RESULT_ALIAS_ROOM <= PERS_SERVICE_RESULT_AT_VALUE &&
              PERS_SERVICE_RESULT_AT_VALUE_TEXT + PERS_SERVICE_RESULT_VALUE_ROOM == PERS_SERVICE_RESULT_BYTES &&
              PERS_SERVICE_RESULT_BYTES == 116);

struct PersServiceResult {
  MessageAddress address;
  uint32_t status;
  uint32_t result;
  uint32_t detail;
};

// m: PERS_SERVICE_RESULT_BYTES bytes, zeroed by the caller; the whole
// message but the texts and the value, head included (plain kind).
// id: PERS_SERVICE_RESULT_ID (the sender names it).
inline void pers_ServiceResultPut(uint8_t* m, uint16_t id, const PersServiceResult& r) {
  *reinterpret_cast<TaskMessage*>(m) = {PERS_SERVICE_RESULT_BYTES, id, MSG_KIND_PLAIN};
  m[PERS_SERVICE_RESULT_AT_ADDRESS] = r.address.sender_node;
  m[PERS_SERVICE_RESULT_AT_ADDRESS + 1] = r.address.sender_port;
  m[PERS_SERVICE_RESULT_AT_ADDRESS + 2] = r.address.receiver_node;
  m[PERS_SERVICE_RESULT_AT_ADDRESS + 3] = r.address.receiver_port;
  sys_PutBe32(m + PERS_SERVICE_RESULT_AT_STATUS, r.status);
  sys_PutBe32(m + PERS_SERVICE_RESULT_AT_RESULT, r.result);
  sys_PutBe32(m + PERS_SERVICE_RESULT_AT_DETAIL, r.detail);
}
// m: a message of PERS_SERVICE_RESULT_BYTES or more (the caller checks).
inline PersServiceResult pers_ServiceResultGet(const uint8_t* m) {
  const uint8_t* a = m + PERS_SERVICE_RESULT_AT_ADDRESS;
  return {{a[0], a[1], a[2], a[3]},
          sys_GetBe32(m + PERS_SERVICE_RESULT_AT_STATUS),
          sys_GetBe32(m + PERS_SERVICE_RESULT_AT_RESULT),
          sys_GetBe32(m + PERS_SERVICE_RESULT_AT_DETAIL)};
}
// The three words of a message that may be short (a copy from another node):
// each word the message does not hold reads 0; the address and the rest as
// pers_ServiceResultGet when the message is whole.
inline PersServiceResult pers_ServiceResultWords(const TaskMessage* m) {
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  const auto word = [&](uint32_t at) { return m->size >= at + 4 ? sys_GetBe32(b + at) : 0u; };
  PersServiceResult r{};
  if (m->size >= PERS_SERVICE_RESULT_AT_STATUS) {
    const uint8_t* a = b + PERS_SERVICE_RESULT_AT_ADDRESS;
    r.address = {a[0], a[1], a[2], a[3]};
  }
  r.status = word(PERS_SERVICE_RESULT_AT_STATUS);
  r.result = word(PERS_SERVICE_RESULT_AT_RESULT);
  r.detail = word(PERS_SERVICE_RESULT_AT_DETAIL);
  return r;
}
