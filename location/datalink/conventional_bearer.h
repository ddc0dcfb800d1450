// IP over conventional P25 packet data: bearer kind 1 of the two-slot bearer
// registry (core/port_channel.h). An lwIP network interface whose IP
// datagrams go out on SAP 4 and address resolution on SAP 5 (MFID 0), both
// through the conventional data link manager (location/datalink/
// link_manager.h), and whose received datagrams go back into the stack.
//
// Codeplug (instance 1, record = the network record given at create), read
// at the set-up:
//   0x1C82A 1 bit   the bearer is enabled (0: not configured)
//   0x1C83B 1 bit   no address resolution: every datagram to link id 0
//   0x1C801 32 bits the radio's unit id: its low 24 bits are the own logical
//                   link id (3 bytes, most significant first)
//   0x1C82C 4 bytes own IPv4 address (fewer than 4: a fatal stop)
//   0x1C835 16 bits static NAT group (0 none)
//   0x1C838 8 bits  transmit queue limit; 0x1C837 8 bits its lifetime (s)
// The interface: the own address, gateway 0, netmask 0, MTU 1500, the
// transmit queue; with address resolution ARP hardware type 33, address
// length 3 (the link id), request target all zero, protocol type 4.
//
// Tasks: create may run on any task: it stores its values under the
// scheduler lock and posts the set-up to the CP task. Connect, disconnect,
// destroy and set-default arrive from the bearer manager on the PERS task
// and are each posted to the CP task behind the set-up, in order, since
// they touch lwIP and the data service registrations (a connect must not
// reach the interface before the set-up has configured it). The bearer
// manager's call-backs post back to PERS themselves.
//
// The SAP 29 service (MFID 0x90): loc_Sap29Register posts the registration
// to the CP task; loc_Sap29Send reads the PERS message 0x0C56 (the packet
// data receiver's missing-key notice, below: field A the SAP's low byte,
// value the key id, field B the algorithm, destination the source LLID) and,
// for kind 1 with skip 0, sends the 7-byte message {kind, A, value high,
// value low, B, 0, 0} through the link manager. Received SAP 29 datagrams are
// handed back at once (CP message 0x1066).
//
// 0x0C56, one definition for its sender (p25/packet_data) and this reader:
// 28 bytes, big-endian, no pointer:
//   8 u32 SAP, 12 u32 kind (1), 16 u16 key id, 18 u8 algorithm,
//   20 u32 source LLID, 24 u8 1 when both LLIDs are individual (has a
//   destination), 25 u8 1 when addressed to all (skip), 26..27 zero.
// e.g. SAP 4, key 0x99, algorithm 0x84, source 0x5678, individual, from
// byte 8: 00 00 00 04 00 00 00 01 00 99 84 00 00 00 56 78 01 00 00 00
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/upcalls.h"  // BearerCallbacks, PortChannelOps

constexpr uint32_t LOC_BEARER_FIELD_ENABLED = 0x1C82A;
constexpr uint32_t LOC_BEARER_FIELD_NO_ARP = 0x1C83B;
constexpr uint32_t LOC_BEARER_FIELD_UNIT_ID = 0x1C801;
constexpr uint32_t LOC_BEARER_FIELD_ADDRESS = 0x1C82C;
constexpr uint32_t LOC_BEARER_FIELD_NAT = 0x1C835;
constexpr uint32_t LOC_BEARER_FIELD_QUEUE_LIMIT = 0x1C838;
constexpr uint32_t LOC_BEARER_FIELD_QUEUE_LIFETIME = 0x1C837;
constexpr uint16_t LOC_BEARER_MTU = 1500;
constexpr uint16_t LOC_BEARER_ARP_HW_TYPE = 33;
constexpr uint16_t LOC_BEARER_ARP_PROTOCOL = 4;
constexpr uint32_t LOC_SAP29 = 29;
constexpr uint32_t LOC_SAP29_MFID = 0x90;
constexpr uint32_t LOC_SAP29_MESSAGE_BYTES = 26;  // the 0x0C56 message read
constexpr uint16_t LOC_SAP29_NOTICE_ID = 0x0C56;
constexpr uint32_t LOC_SAP29_NOTICE_BYTES = 28;
constexpr uint32_t LOC_SAP29_AT_SAP = 8;
constexpr uint32_t LOC_SAP29_AT_KIND = 12;
constexpr uint32_t LOC_SAP29_AT_KEY = 16;
constexpr uint32_t LOC_SAP29_AT_ALGORITHM = 18;
constexpr uint32_t LOC_SAP29_AT_SOURCE = 20;
constexpr uint32_t LOC_SAP29_AT_INDIVIDUAL = 24;
constexpr uint32_t LOC_SAP29_AT_GROUP = 25;
static_assert(LOC_SAP29_AT_SAP == sizeof(TaskMessage) && LOC_SAP29_AT_GROUP + 1 == LOC_SAP29_MESSAGE_BYTES &&
              LOC_SAP29_MESSAGE_BYTES + 2 == LOC_SAP29_NOTICE_BYTES);

struct Sap29Notice {
  uint32_t sap;
  uint32_t kind;
  uint16_t key;
  uint8_t algorithm;
  uint32_t source;
  uint8_t individual;
  uint8_t group;
};
// m: LOC_SAP29_NOTICE_BYTES; the whole message, head included (heap-built
// kind, as its sender allocates it).
inline void loc_Sap29NoticePut(uint8_t* m, const Sap29Notice& n) {
  *reinterpret_cast<TaskMessage*>(m) = {LOC_SAP29_NOTICE_BYTES, LOC_SAP29_NOTICE_ID, MSG_KIND_HEAP_BUILT};
  for (uint32_t i = sizeof(TaskMessage); i < LOC_SAP29_NOTICE_BYTES; ++i) m[i] = 0;
  sys_PutBe32(m + LOC_SAP29_AT_SAP, n.sap);
  sys_PutBe32(m + LOC_SAP29_AT_KIND, n.kind);
  sys_PutBe16(m + LOC_SAP29_AT_KEY, n.key);
  m[LOC_SAP29_AT_ALGORITHM] = n.algorithm;
  sys_PutBe32(m + LOC_SAP29_AT_SOURCE, n.source);
  m[LOC_SAP29_AT_INDIVIDUAL] = n.individual;
  m[LOC_SAP29_AT_GROUP] = n.group;
}
// m: a message of LOC_SAP29_MESSAGE_BYTES or more (the caller checks).
inline Sap29Notice loc_Sap29NoticeGet(const uint8_t* m) {
  return {sys_GetBe32(m + LOC_SAP29_AT_SAP),    sys_GetBe32(m + LOC_SAP29_AT_KIND),
          sys_GetBe16(m + LOC_SAP29_AT_KEY),    m[LOC_SAP29_AT_ALGORITHM],
          sys_GetBe32(m + LOC_SAP29_AT_SOURCE), m[LOC_SAP29_AT_INDIVIDUAL],
          m[LOC_SAP29_AT_GROUP]};
}

enum : uint32_t {
  LOC_LOG_BEARER_REGISTER = 13601,  // a SAP registration refused (sap, mfid)
  LOC_LOG_BEARER_COPY = 13602,      // a received datagram not copied (sap, length)
  LOC_LOG_BEARER_DOWN = 13603,      // a datagram while the interface is down (sap, 0)
  LOC_LOG_BEARER_STREAM = 13604,    // a confirmation without its stream (sap, status)
  LOC_LOG_SAP29_SHORT = 13605,      // a 0x0C56 message shorter than read (size, 0)
};

// The operations (the registry's slot is the bearer manager's port).
uint32_t loc_ConvBearerCreate(uint32_t port, const BearerCallbacks* callbacks, uint16_t network);
void loc_ConvBearerDestroy(uint32_t port);
void loc_ConvBearerConnect(uint32_t port);
void loc_ConvBearerDisconnect(uint32_t port);
void loc_ConvBearerSetDefault(uint32_t port);

void loc_Sap29Register();
void loc_Sap29Send(TaskMessage* m);

// Tests.
struct LocConvBearerView {
  uint8_t port;       // 0xFF closed
  uint16_t network;   // 0xFFFF none
  uint8_t configured;
  uint8_t interfaceAdded;
  uint16_t interfaceIndex;
  uint32_t address;
  uint8_t link[3];
  uint32_t creates, destroys, connects, disconnects, defaults;  // operations run on CP
};
LocConvBearerView loc_ConvBearerView();
void loc_ConvBearerTestReset();
