// Data bridge between a byte device and a P25 data service: octets of the
// datagrams received for its SAP are written to the attached device, and
// octets handed in by a send message (0x180a) followed by those waiting in
// the device go out as one datagram through the location service's data link
// (loc_PostLinkRequest). It is the P25 counterpart of the in-band tone data
// modem and takes the same CP messages (0x1816 open/close, 0x1817 attach,
// 0x180a send) when the operating mode routes them here (pd_BridgeOpen,
// pd_BridgeSetDevice and pd_BridgeSend below).
//
// Configuration: pd_BridgeConfigure reads codeplug instance 1 (it must be
// open): 0x10928 the delivery selection (0 unconfirmed, 1 confirmed; any
// other value stops the radio), 0x10929 the SAP, 0x1092A the destination
// LLID. The location reporting service posts the configure to the CP task
// once at its start (when the codeplug is open); the three setters are the
// location service's too.
//
// Endpoint: an open registers (SAP, MFID 0) for the CP task and remembers
// it; a close, or the next open, removes only that registration. A pair
// another service holds (SNDCP registers SAP 0, the factory rows' SAP) is
// never removed: the registration is refused, written to the fault log, and
// the bridge opens without an endpoint, refusing every send as when closed
// (0x0C0A, value 0) until an open registers it. Datagrams go out for the
// pair the bridge registered, so their confirmations come back to it.
//
// A request in block form (block word bit 13: a session slot's text or
// status) is a whole frame: its datagram is its octets alone, and the
// device's octets (the serial command port's) are neither read nor
// discarded for it.
//
// At most one datagram is outstanding: the next is formed only when the
// link confirms the one being sent. A send message while one is outstanding
// is answered as a send while closed (0x0C0A, event 0x0C24) and sends
// nothing, so the outstanding datagram is never lost. A close forgets it:
// with the endpoint gone its confirmation cannot come back.
//
// Ownership: the datagram being sent is the bridge's; it travels with the
// link request and is freed when its confirmation comes back. A received
// datagram is returned with pd_DatagramRelease. The attached buffer and
// device stay the attacher's and must live until the next attach.
//
// The send message is the data request of calls/slots/request_messages.h:
// its requester code (the request slot) is the port byte, its octets the
// message's. PERS reports, answers to that request slot
// (pers/status/request_answers.h): 0x0C0B on a send, 0x0C09 when the last
// datagram is confirmed and the device is empty, 0x0C08 (value
// PD_BRIDGE_NOT_SERVED) when the link could not deliver a datagram (a
// non-zero confirmation status; nothing more is sent for that send),
// 0x0C0A (value 0) on a refused send, 0x0C0E when a send was withdrawn
// (pd_BridgeWithdraw);
// events 0x0C24 (send ended or refused), 0x0C26 (received octets go to the
// device), 0x0C4D / 0x0C4E (opened / closed).
//
// CP task only.
#pragma once

#include <cstdint>

#include "cp/upcalls.h"  // the CP task's handlers of the bridge's messages

struct ByteStream;
struct TaskMessage;

constexpr uint32_t PD_BRIDGE_FIELD_DELIVERY = 0x10928;
constexpr uint32_t PD_BRIDGE_FIELD_SAP = 0x10929;
constexpr uint32_t PD_BRIDGE_FIELD_DESTINATION = 0x1092A;

// Delivery modes of the data service send.
constexpr uint32_t PD_BRIDGE_MODE_UNCONFIRMED = 0;
constexpr uint32_t PD_BRIDGE_MODE_CONFIRMED = 3;

enum : uint16_t {
  PD_BRIDGE_MSG_FAILED = 0x0C08,
  PD_BRIDGE_MSG_DONE = 0x0C09,
  PD_BRIDGE_MSG_REFUSED = 0x0C0A,
  PD_BRIDGE_MSG_SENT = 0x0C0B,
  PD_BRIDGE_MSG_WITHDRAWN = 0x0C0E,
  PD_BRIDGE_EVT_SEND_ENDED = 0x0C24,
  PD_BRIDGE_EVT_RECEIVED = 0x0C26,
  PD_BRIDGE_EVT_OPENED = 0x0C4D,
  PD_BRIDGE_EVT_CLOSED = 0x0C4E,
};

// The value of 0x0C08: the request was not served.
constexpr uint32_t PD_BRIDGE_NOT_SERVED = 0x100;

// Log line codes (log_Error line, aux1, aux2).
enum PdBridgeLogCode : uint32_t {
  PD_LOG_BRIDGE_REGISTER = 5985,  // the endpoint registration was refused (sap, 0)
  // What the bridge cannot take: a confirmation of a datagram it is not
  // sending (status, 0), received octets dropped with no buffer or device
  // attached (octets, 1), a send message too short for its body (size, 2).
  PD_LOG_BRIDGE_DATAGRAM = 5986,
};

// The withdrawal of a send (a session slot's cancel), for the send message of
// that port byte. While its datagram still waits for the link (queued for
// the link's grant, or in the packet data link's send queue) it is taken
// back and freed and the send ends withdrawn: 0x0C0E to the port and event
// 0x0C24; nothing of it reaches the air. A datagram already taken by the
// link runs to its end, answered as usual (0x0C09 or 0x0C08). Another
// port's send, or none outstanding: nothing. The link's request may still
// be on its way to it (posted on the CP task by the send): a first miss
// looks once more after it.
void pd_BridgeWithdraw(uint8_t port);
// Any task: posts pd_BridgeWithdraw to the CP task.
void pd_BridgeWithdrawPost(uint8_t port);

void pd_BridgeConfigure();
void pd_BridgeSetDestination(uint32_t llid);
void pd_BridgeSetMode(uint16_t mode);
void pd_BridgeSetSap(uint16_t sap);

// The endpoint's handlers (registered on the CP task for (SAP, MFID 0)).
void pd_BridgeReceive(ByteStream* datagram, uint32_t source_llid, uint32_t llid, uint32_t key_ref);
void pd_BridgeConfirm(ByteStream* datagram, uint32_t status);

/// Tests ///

struct PdBridgeView {
  uint8_t active;
  uint8_t registered;  // the bridge holds its endpoint
  uint16_t sap;
  uint32_t mode;
  uint32_t dest_llid;
  uint8_t port;
  const ByteStream* sending;  // null when none is outstanding
};
PdBridgeView pd_BridgeView();
// Frees the outstanding datagram and returns every setting to its start.
void pd_BridgeTestReset();
// Tests, on a machine just powered up: the same without freeing (the
// datagram was on the previous machine's heap).
void pd_BridgeTestPowerUp();
