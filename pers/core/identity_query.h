// PERS message 0x1C7C, the identity query: a node asks the PERS task for one
// of this radio's names (the reply is 0x1C7D, pers/core/pers_hub.h). One
// definition for the CP task's boot identity check (cp/core/boot_identity.cpp)
// and the PERS hub's answer.
//
// 16 bytes, big-endian, no pointer (the same whatever sizeof(void*) is):
//   OFFSET SIZE FIELD
//   0      8    TaskMessage head (the host's record)
//   8      1    node of the query's sender
//   9      1    port of the query's sender
//   10     1    node asked
//   11     1    port asked
//   12     4    kind: 0 the platform name, 3 the instance name, ...
// e.g. the CP task on node 8 asking for its instance name, from byte 8:
//   08 02 08 02 00 00 00 03
#pragma once

#include <cstdint>
#include <cstring>

#include "core/bitfield.h"
#include "core/msg.h"

constexpr uint16_t PERS_IDENTITY_QUERY_ID = 0x1C7C;
constexpr uint16_t PERS_IDENTITY_QUERY_BYTES = 16;
constexpr uint32_t PERS_IDENTITY_QUERY_AT_ADDRESS = 8;
constexpr uint32_t PERS_IDENTITY_QUERY_AT_KIND = 12;
static_assert(PERS_IDENTITY_QUERY_AT_ADDRESS == sizeof(TaskMessage) &&
              PERS_IDENTITY_QUERY_AT_KIND == PERS_IDENTITY_QUERY_AT_ADDRESS + sizeof(MessageAddress) &&
              PERS_IDENTITY_QUERY_BYTES == PERS_IDENTITY_QUERY_AT_KIND + 4);

struct PersIdentityQuery {
  MessageAddress address;
  uint32_t kind;
};

// m: PERS_IDENTITY_QUERY_BYTES bytes; writes from byte 8 (the head is the
// sender's).
inline void pers_IdentityQueryPut(uint8_t* m, const PersIdentityQuery& q) {
  m[PERS_IDENTITY_QUERY_AT_ADDRESS] = q.address.sender_node;
  m[PERS_IDENTITY_QUERY_AT_ADDRESS + 1] = q.address.sender_port;
  m[PERS_IDENTITY_QUERY_AT_ADDRESS + 2] = q.address.receiver_node;
  m[PERS_IDENTITY_QUERY_AT_ADDRESS + 3] = q.address.receiver_port;
  sys_PutBe32(m + PERS_IDENTITY_QUERY_AT_KIND, q.kind);
}
// m: a message of PERS_IDENTITY_QUERY_BYTES or more (the caller checks).
inline PersIdentityQuery pers_IdentityQueryGet(const TaskMessage* msg) {
  const auto* m = reinterpret_cast<const uint8_t*>(msg);
  const uint8_t* a = m + PERS_IDENTITY_QUERY_AT_ADDRESS;
  return {{a[0], a[1], a[2], a[3]}, sys_GetBe32(m + PERS_IDENTITY_QUERY_AT_KIND)};
}
