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
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/core/cp_task.h"  // CpDelivery, CpConfirmation (0x1067, 0x1068)

struct ByteStream;

using PdConfirmFn = CpConfirmFn;   // (datagram, status)
using PdReceiveFn = CpDeliveryFn;  // (datagram, source LLID, LLID, key reference)
using PdLinkClientFn = void (*)(uint32_t value);

constexpr uint32_t PD_SERVICE_ENTRIES = 10;
constexpr uint32_t PD_LINK_CLIENTS = 2;

enum : uint16_t {
  PD_MSG_SEND = 0x1065,         // body PdSendEntry
  PD_MSG_RELEASE = 0x1066,      // body PdReleaseBody
  PD_MSG_CP_DELIVERY = 0x1067,  // body CpDelivery
  PD_MSG_CP_CONFIRM = 0x1068,   // body CpConfirmation
  PD_EVT_LINK_CLIENT_ADDED = 0x1069,
  PD_EVT_LINK_CLIENT_REMOVED = 0x106A,
  PD_EVT_LINK_ACQUIRE = 0x106B,
  PD_EVT_LINK_FLUSH = 0x106C,
  PD_EVT_LINK_COMMAND_0 = 0x106D,  // commands 0..3: 0x106D..0x1070
  PD_MSG_DELIVERY = 0x0C54,        // to a PERS endpoint, body CpDelivery
  PD_MSG_CONFIRM = 0x0C55,         // to a PERS endpoint, body CpConfirmation
};

// Body of 0x1065 (host words; the datagram pointer travels as it is).
struct PdSendEntry {
  uint32_t sap;
  uint32_t mfid;
  ByteStream* datagram;
  uint32_t dest_llid;  // 0: none
  uint32_t key_ref;    // 0: clear
  uint32_t mode;       // delivery mode
  uint16_t preamble_ms;
};
// Body of 0x1066.
struct PdReleaseBody {
  ByteStream* datagram;
  uint32_t flag;
};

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

// The PERS task's handling of 0x0C54 (delivery) and 0x0C55 (confirm): calls
// the carried handler.
void pd_ServiceDeliveryMessage(TaskMessage* m);
void pd_ServiceConfirmMessage(TaskMessage* m);

// Test view: every message the registry sends (task, id, body as sent), the
// entry of a pair (null: not registered) and the link holder.
using PdServiceTap = void (*)(uint32_t task, uint16_t id, const void* body, uint32_t size);
void pd_ServiceTap(PdServiceTap tap);
const DataServiceEntry* pd_ServiceEntryGet(uint32_t sap, uint32_t mfid);
uint32_t pd_LinkHolderGet();
void pd_ServiceReset();
