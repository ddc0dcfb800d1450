// Data service endpoint registry: the P25 packet data services (key
// management, location, SNDCP, trunking data) register an endpoint keyed by
// (SAP, MFID) with the task on which they want to be called and their confirm
// and receive handlers. The registry carries their datagrams to the packet
// data link (CP message 0x1065), delivers received datagrams to the endpoint's
// task, confirms transmit results there, and returns undeliverable datagrams
// to the link (0x1066). It also keeps the one packet data link client (two
// slots, one holder) and forwards its requests and the link's events.
//
// Ownership: a datagram handed to pd_ServiceSend travels with the send and
// comes back with its confirm; a delivered datagram belongs to the receive
// handler, which hands it back with pd_DatagramRelease when done.
//
// Tasks: registration, sends and link requests run on the registrants' tasks
// and touch only the table, the gate and the link slots (plain words; each
// endpoint has one writer). Every action on the link is a CP message or event;
// every call-back runs on the endpoint's task (PERS for the link client).
//
// Handles: no pointer crosses a task in these messages. A datagram travels
// as a 32-bit datagram handle: the sender opens one for the stream it hands
// over (pd_DatagramHandleOpen) and the receiving handler takes it
// (pd_DatagramHandleTake), which resolves and closes it; each message that
// carries a datagram opens a fresh one. A handle that names nothing (never
// opened, already taken) is logged and its message dropped, never followed.
// A full handle table refuses the hand-over: a send is confirmed with status
// 2, a delivery's datagram freed at once (both logged). An endpoint's handler
// travels as its entry number (1..PD_SERVICE_ENTRIES); the receiver calls
// the entry's handler only while the entry holds the message's SAP (and
// MFID), else the message is logged and dropped (a delivered datagram is
// freed).
//
// Bodies after the 8-byte TaskMessage head, big-endian (the same whatever
// sizeof(void*) is):
//   0x1065 send, 36 bytes:     8 SAP, 12 MFID, 16 datagram handle,
//                              20 destination LLID (0 none), 24 key reference
//                              (0 clear), 28 delivery mode, 32 u16 preamble
//                              time (ms), 34 two zero bytes
//   0x1066 release, 16 bytes:  8 datagram handle, 12 flag
//   0x0C54 / 0x1067 delivery, 36 bytes: 8 MFID, 12 SAP, 16 datagram handle,
//                              20 source LLID, 24 LLID, 28 key reference,
//                              32 handler (entry number)
//   0x0C55 / 0x1068 confirm, 24 bytes:  8 SAP, 12 datagram handle, 16 status,
//                              20 handler (entry number)
// e.g. a send of SAP 32, MFID 0x90, handle 5, to LLID 0x123456, key 77,
// mode 3, from byte 8:
//   00000020 00000090 00000005 00123456 0000004D 00000003 0000 0000
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"

struct ByteStream;

using PdConfirmFn = void (*)(ByteStream* datagram, uint32_t status);
using PdReceiveFn = void (*)(ByteStream* datagram, uint32_t source_llid, uint32_t llid, uint32_t key_ref);
using PdLinkClientFn = void (*)(uint32_t value);

constexpr uint32_t PD_SERVICE_ENTRIES = 10;
constexpr uint32_t PD_LINK_CLIENTS = 2;

enum : uint16_t {
  PD_MSG_SEND = 0x1065,         // PD_SEND_BYTES
  PD_MSG_RELEASE = 0x1066,      // PD_RELEASE_BYTES
  PD_MSG_CP_DELIVERY = 0x1067,  // PD_DELIVERY_BYTES
  PD_MSG_CP_CONFIRM = 0x1068,   // PD_CONFIRM_BYTES
  PD_EVT_LINK_CLIENT_ADDED = 0x1069,
  PD_EVT_LINK_CLIENT_REMOVED = 0x106A,
  PD_EVT_LINK_ACQUIRE = 0x106B,
  PD_EVT_LINK_FLUSH = 0x106C,
  PD_EVT_LINK_COMMAND_0 = 0x106D,  // commands 0..3: 0x106D..0x1070
  PD_MSG_DELIVERY = 0x0C54,        // to a PERS endpoint, PD_DELIVERY_BYTES
  PD_MSG_CONFIRM = 0x0C55,         // to a PERS endpoint, PD_CONFIRM_BYTES
};

constexpr uint16_t PD_SEND_BYTES = 36;
constexpr uint32_t PD_SEND_AT_SAP = 8;
constexpr uint32_t PD_SEND_AT_MFID = 12;
constexpr uint32_t PD_SEND_AT_DATAGRAM = 16;
constexpr uint32_t PD_SEND_AT_DEST = 20;
constexpr uint32_t PD_SEND_AT_KEY = 24;
constexpr uint32_t PD_SEND_AT_MODE = 28;
constexpr uint32_t PD_SEND_AT_PREAMBLE = 32;
static_assert(PD_SEND_AT_SAP == sizeof(TaskMessage) && PD_SEND_AT_DATAGRAM == 16 && PD_SEND_AT_MODE == 28 &&
              PD_SEND_BYTES == PD_SEND_AT_PREAMBLE + 4);
constexpr uint16_t PD_RELEASE_BYTES = 16;
constexpr uint32_t PD_RELEASE_AT_DATAGRAM = 8;
constexpr uint32_t PD_RELEASE_AT_FLAG = 12;
static_assert(PD_RELEASE_AT_DATAGRAM == sizeof(TaskMessage) && PD_RELEASE_BYTES == PD_RELEASE_AT_FLAG + 4);
constexpr uint16_t PD_DELIVERY_BYTES = 36;
constexpr uint32_t PD_DELIVERY_AT_MFID = 8;
constexpr uint32_t PD_DELIVERY_AT_SAP = 12;
constexpr uint32_t PD_DELIVERY_AT_DATAGRAM = 16;
constexpr uint32_t PD_DELIVERY_AT_SOURCE = 20;
constexpr uint32_t PD_DELIVERY_AT_LLID = 24;
constexpr uint32_t PD_DELIVERY_AT_KEY = 28;
constexpr uint32_t PD_DELIVERY_AT_HANDLER = 32;
static_assert(PD_DELIVERY_AT_MFID == sizeof(TaskMessage) && PD_DELIVERY_AT_DATAGRAM == 16 &&
              PD_DELIVERY_BYTES == PD_DELIVERY_AT_HANDLER + 4);
constexpr uint16_t PD_CONFIRM_BYTES = 24;
constexpr uint32_t PD_CONFIRM_AT_SAP = 8;
constexpr uint32_t PD_CONFIRM_AT_DATAGRAM = 12;
constexpr uint32_t PD_CONFIRM_AT_STATUS = 16;
constexpr uint32_t PD_CONFIRM_AT_HANDLER = 20;
static_assert(PD_CONFIRM_AT_SAP == sizeof(TaskMessage) && PD_CONFIRM_BYTES == PD_CONFIRM_AT_HANDLER + 4);

// The four bodies as they travel (handles, no pointer).
struct PdSendWire {
  uint32_t sap, mfid, datagram, dest_llid, key_ref, mode;
  uint16_t preamble_ms;
};
struct PdReleaseWire {
  uint32_t datagram, flag;
};
struct PdDeliveryWire {
  uint32_t mfid, sap, datagram, source_llid, llid, key_ref, handler;
};
struct PdConfirmWire {
  uint32_t sap, datagram, status, handler;
};
// m: the message's bytes (its size); each writes from byte 8 (the head is
// the sender's). Each get: m holds the message's bytes (the caller checks).
inline void pd_SendPut(uint8_t* m, const PdSendWire& w) {
  sys_PutBe32(m + PD_SEND_AT_SAP, w.sap);
  sys_PutBe32(m + PD_SEND_AT_MFID, w.mfid);
  sys_PutBe32(m + PD_SEND_AT_DATAGRAM, w.datagram);
  sys_PutBe32(m + PD_SEND_AT_DEST, w.dest_llid);
  sys_PutBe32(m + PD_SEND_AT_KEY, w.key_ref);
  sys_PutBe32(m + PD_SEND_AT_MODE, w.mode);
  sys_PutBe16(m + PD_SEND_AT_PREAMBLE, w.preamble_ms);
  sys_PutBe16(m + PD_SEND_AT_PREAMBLE + 2, 0);
}
inline PdSendWire pd_SendGet(const uint8_t* m) {
  return {sys_GetBe32(m + PD_SEND_AT_SAP),  sys_GetBe32(m + PD_SEND_AT_MFID), sys_GetBe32(m + PD_SEND_AT_DATAGRAM),
          sys_GetBe32(m + PD_SEND_AT_DEST), sys_GetBe32(m + PD_SEND_AT_KEY),  sys_GetBe32(m + PD_SEND_AT_MODE),
          sys_GetBe16(m + PD_SEND_AT_PREAMBLE)};
}
inline void pd_ReleasePut(uint8_t* m, const PdReleaseWire& w) {
  sys_PutBe32(m + PD_RELEASE_AT_DATAGRAM, w.datagram);
  sys_PutBe32(m + PD_RELEASE_AT_FLAG, w.flag);
}
inline PdReleaseWire pd_ReleaseGet(const uint8_t* m) {
  return {sys_GetBe32(m + PD_RELEASE_AT_DATAGRAM), sys_GetBe32(m + PD_RELEASE_AT_FLAG)};
}
inline void pd_DeliveryPut(uint8_t* m, const PdDeliveryWire& w) {
  sys_PutBe32(m + PD_DELIVERY_AT_MFID, w.mfid);
  sys_PutBe32(m + PD_DELIVERY_AT_SAP, w.sap);
  sys_PutBe32(m + PD_DELIVERY_AT_DATAGRAM, w.datagram);
  sys_PutBe32(m + PD_DELIVERY_AT_SOURCE, w.source_llid);
  sys_PutBe32(m + PD_DELIVERY_AT_LLID, w.llid);
  sys_PutBe32(m + PD_DELIVERY_AT_KEY, w.key_ref);
  sys_PutBe32(m + PD_DELIVERY_AT_HANDLER, w.handler);
}
inline PdDeliveryWire pd_DeliveryGet(const uint8_t* m) {
  return {sys_GetBe32(m + PD_DELIVERY_AT_MFID),   sys_GetBe32(m + PD_DELIVERY_AT_SAP),
          sys_GetBe32(m + PD_DELIVERY_AT_DATAGRAM), sys_GetBe32(m + PD_DELIVERY_AT_SOURCE),
          sys_GetBe32(m + PD_DELIVERY_AT_LLID),   sys_GetBe32(m + PD_DELIVERY_AT_KEY),
          sys_GetBe32(m + PD_DELIVERY_AT_HANDLER)};
}
inline void pd_ConfirmPut(uint8_t* m, const PdConfirmWire& w) {
  sys_PutBe32(m + PD_CONFIRM_AT_SAP, w.sap);
  sys_PutBe32(m + PD_CONFIRM_AT_DATAGRAM, w.datagram);
  sys_PutBe32(m + PD_CONFIRM_AT_STATUS, w.status);
  sys_PutBe32(m + PD_CONFIRM_AT_HANDLER, w.handler);
}
inline PdConfirmWire pd_ConfirmGet(const uint8_t* m) {
  return {sys_GetBe32(m + PD_CONFIRM_AT_SAP), sys_GetBe32(m + PD_CONFIRM_AT_DATAGRAM),
          sys_GetBe32(m + PD_CONFIRM_AT_STATUS), sys_GetBe32(m + PD_CONFIRM_AT_HANDLER)};
}

// The host records the messages stand for, with the datagram and the handler
// resolved (the link's send queue keeps PdSendEntry; the registry's test view
// shows all four).
struct PdSendEntry {
  uint32_t sap;
  uint32_t mfid;
  ByteStream* datagram;
  uint32_t dest_llid;  // 0: none
  uint32_t key_ref;    // 0: clear
  uint32_t mode;       // delivery mode
  uint16_t preamble_ms;
};
struct PdReleaseBody {
  ByteStream* datagram;
  uint32_t flag;
};
struct CpDelivery {
  uint32_t mfid;
  uint32_t sap;
  ByteStream* datagram;
  uint32_t source_llid;
  uint32_t llid;
  uint32_t key_ref;
  PdReceiveFn handler;
};
struct CpConfirmation {
  uint32_t sap;
  ByteStream* datagram;
  uint32_t status;
  PdConfirmFn handler;
};

// The datagram handles (see above). Open: 0 when the table is full (logged).
// Take: the datagram, the handle closed; null for a handle that names
// nothing (logged). Peek: the datagram without closing (the test view).
constexpr uint32_t PD_DATAGRAM_HANDLES = 64;
uint32_t pd_DatagramHandleOpen(ByteStream* datagram);
ByteStream* pd_DatagramHandleTake(uint32_t handle);
ByteStream* pd_DatagramHandlePeek(uint32_t handle);
uint32_t pd_DatagramHandleCount();  // how many are open

struct DataServiceEntry {
  uint8_t in_use;
  uint32_t sap;
  uint32_t mfid;
  PdConfirmFn confirm;
  PdReceiveFn receive;  // may be empty
  uint32_t task;        // 11 (PERS) unless the registrant names another
  uint32_t state;       // 1: allowed while the gate is closed
};

enum PdServiceLogCode : uint32_t {
  PD_LOG_NO_CONFIRM_HANDLER = 5870,  // (sap, mfid)
  PD_LOG_NO_RECEIVE_HANDLER = 5871,  // (sap, mfid)
  PD_LOG_SHORT_MESSAGE = 5872,       // a 0x0C54/0x0C55 body too short (id, size)
  PD_LOG_HANDLE_UNKNOWN = 5873,      // a datagram handle that names nothing (handle, message id)
  PD_LOG_HANDLES_FULL = 5874,        // no free datagram handle (sap, mfid): the hand-over refused
  PD_LOG_HANDLER_GONE = 5875,        // a handler entry that no longer holds the message's pair (entry, sap)
};

// 1 when registered; 0 when the pair is registered or the table is full.
uint32_t pd_ServiceRegister(uint32_t sap, uint32_t mfid, uint32_t task, PdConfirmFn confirm, PdReceiveFn receive);
void pd_ServiceUnregister(uint32_t sap, uint32_t mfid);
void pd_ServiceStateSet(uint32_t sap, uint32_t mfid, uint32_t state);
void pd_ServiceGateSet(uint8_t gate);
void pd_ServiceSend(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t mode, uint32_t dest_llid,
                    uint32_t key_ref);
void pd_ServiceConfirm(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t status);
void pd_ServiceDeliver(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t source_llid, uint32_t llid,
                       uint32_t key_ref);
void pd_DatagramRelease(ByteStream* datagram, uint32_t flag);

// The link client.
uint32_t pd_LinkClientRegister(uint32_t id, PdLinkClientFn on_state, PdLinkClientFn on_event, PdLinkClientFn on_flush);
void pd_LinkClientUnregister(uint32_t id);
void pd_LinkAcquire(uint32_t id);
void pd_LinkFlush(uint32_t id);
void pd_LinkCommand(uint32_t id, uint32_t command);
// The link's events for the holder, posted to the PERS task.
void pd_LinkStateNotify(uint32_t value);
void pd_ServiceLinkEventPost(uint32_t value);
void pd_LinkFlushNotify(uint32_t value);

// The endpoint task's handling of 0x0C54/0x1067 (delivery) and 0x0C55/0x1068
// (confirm): calls the named entry's handler.
void pd_ServiceDeliveryMessage(TaskMessage* m);
void pd_ServiceConfirmMessage(TaskMessage* m);

// The notice of every message the registry sends (task, id, and its body's
// host record: PdSendEntry, PdReleaseBody, CpDelivery or CpConfirmation, with
// the datagram and handler resolved): at start-up the registry's own, which
// does nothing (pd_ServiceNoticeOwn); a test that watches the registry puts
// its own here (null: the own again); the one in place before is returned.
using PdServiceNoticeFn = void (*)(uint32_t task, uint16_t id, const void* body, uint32_t size);
PdServiceNoticeFn pd_ServiceNoticeOwn();
PdServiceNoticeFn pd_ServiceNoticeTestSet(PdServiceNoticeFn notice);
// Test view: the entry of a pair (null: not registered) and the link holder.
const DataServiceEntry* pd_ServiceEntryGet(uint32_t sap, uint32_t mfid);
uint32_t pd_LinkHolderGet();
void pd_ServiceReset();
