// CoAP engine: the interfaces to the network, the receive path, the list of
// interactions (a request being served, a notification being delivered) and
// the work step that drives them one at a time: serving, sending, waiting
// for an acknowledgement, retransmitting with back-off, giving up.
//
// Server only: every response a peer sends is refused. Everything runs on
// the PERS task and takes no locks; the transmit call-back may hand the
// datagram to another task but must not call back into the engine.
//
// Ownership: an interaction owns its request and its response; observers and
// resources are not the interaction's and outlive it (an interaction whose
// resource or observer goes has its pointer cleared). coap_HandleDatagram
// reads the datagram only during the call. coap_NewServerInteraction takes
// the request in every case (kept or freed).
//
// Retransmission of a CON response or notification: first deadline
// 1000..1500 ms after the send, then 2000..3000 ms, then 4000..6000 ms; when
// that passes the exchange is given up (three transmissions in all). A
// deadline equal to now has not passed.
//
// Refusals (RFC 7252 and the block-wise and observe extensions): a request
// of any method code the resource does not take gets 4.05; an option of the
// engine's with a value outside its length range, or repeated where it may
// appear once, counts as unrecognised (critical: 4.02 on CON, elective:
// ignored); a Block1 or Block2 with the reserved SZX 7 gets 4.00; a body
// past 1024 bytes gets 4.13 with Size1 1024; a CON message with a format
// error behind a readable 4-byte head gets RST; an Accept other than 42
// gets 4.06 (checked when the request is served, after the method).
//
// Answered requests are remembered (coap_config.h: COAP_ANSWERED_MAX entries,
// EXCHANGE_LIFETIME for CON, NON_LIFETIME for NON): a CON request retried
// after its interaction is gone gets the same answer bytes again and a NON
// one is dropped, so a retry never runs a handler twice.
#pragma once

#include <cstdint>

#include "device_api/coap/coap_message.h"

struct CoapResource;
struct CoapObserver;

constexpr uint32_t COAP_INTERFACE_SLOTS = 5;
constexpr uint32_t COAP_LINGER_MS = 1000;          // a NON or ACK response kept after its send
constexpr uint32_t COAP_ACK_TIMEOUT_MS = 1000;     // first ACK deadline: 1000..1500 ms
constexpr uint8_t COAP_MAX_RETRANSMISSIONS = 2;    // three transmissions in all

using CoapTransmit = bool (*)(uint8_t interface_id, const CoapDatagram* datagram);
using CoapReceive = void (*)(uint8_t interface_id, const CoapDatagram* datagram);

struct CoapInterface {
  uint8_t id;             // for the device API the socket index
  CoapEndpoint local;     // sender of every outgoing datagram
  CoapReceive receive;    // coap_HandleDatagram
  CoapTransmit transmit;  // true when the datagram was accepted for sending
  uint8_t in_use;
};

enum : uint8_t { COAP_ROLE_SERVER = 1, COAP_ROLE_NOTIFICATION = 2 };

enum : uint8_t {
  COAP_STATE_NEW = 1,        // server: request received, handler not run yet
  COAP_STATE_POSTPONED = 2,  // server: handler not ready, polled every 1000 ms
  COAP_STATE_RESPONDED = 3,  // server: response sent, waiting for ACK or lingering
  COAP_STATE_NOTIFY = 4,     // notification ready to send
  COAP_STATE_NOTIFIED = 5,   // notification sent, waiting for ACK or lingering
};

enum : uint8_t { COAP_RESPONSE_OPEN = 0, COAP_RESPONSE_ACKED = 1, COAP_RESPONSE_RESET = 2 };

enum CoapRespStatus : uint32_t {
  RESP_STATUS_UNKNOWN = 0,
  RESP_STATUS_DONE = 1,
  RESP_STATUS_WAIT_ACK = 2,
  RESP_STATUS_LINGER = 3,
  RESP_STATUS_RESET = 4,
  RESP_STATUS_RETRY = 5,
  RESP_STATUS_TIMEOUT = 6,
};

struct CoapInteraction {
  CoapInteraction* next;
  uint8_t role;
  uint8_t state;
  CoapResource* resource;    // null once deleted
  CoapObserver* observer;    // notification: null once removed
  CoapEndpoint endpoint;     // the peer
  uint8_t interface_id;
  uint8_t update_pending;    // the resource changed while the notification was in flight
  uint8_t retransmissions;
  uint64_t ack_deadline;     // ms
  uint64_t sleep_until;      // ms
  CoapMessage* request;      // server role; owned
  uint8_t acknowledged;      // the request was acknowledged (empty or piggy-backed ACK)
  CoapMessage* response;     // owned
  uint8_t response_flag;     // COAP_RESPONSE_*
};

// ---- Interfaces --------------------------------------------------------------------------

// The first free slot with its receive entry set, or null; the caller fills
// it and sets in_use.
CoapInterface* coap_AllocInterface();
CoapInterface* coap_FindInterface(uint8_t id);

// ---- Receive and work ----------------------------------------------------------------------

void coap_HandleDatagram(uint8_t interface_id, const CoapDatagram* datagram);
void coap_DoWork();
// True while an interaction is in state 1 or 4.
bool coap_HasPendingWork();
// Both start at 1; a zero argument changes nothing.
[[nodiscard]] CoapResult coap_SetLimits(uint16_t per_endpoint, uint16_t total);
uint16_t coap_LimitPerEndpoint();
uint16_t coap_LimitTotal();

// Datagrams the receive path refused before any interaction (wrap at 2^32).
struct CoapCounters {
  uint32_t unparsable;     // under 4 bytes or not version 1: dropped
  uint32_t format_resets;  // a CON message with a format error: answered RST
  uint32_t format_drops;   // a NON, ACK or RST message with a format error: dropped
  uint32_t too_large;      // requests with a body past the largest taken: answered 4.13
};
const CoapCounters* coap_GetCounters();

// ---- Interactions ----------------------------------------------------------------------------

CoapResult coap_NewServerInteraction(CoapMessage* request, CoapResource* resource, uint8_t interface_id,
                                     const CoapDatagram* datagram);
// A new zeroed interaction appended to the list.
CoapInteraction* coap_NewInteraction(uint8_t role, uint8_t state, const CoapEndpoint* endpoint,
                                     uint8_t interface_id);
[[nodiscard]] CoapResult coap_SendResponse(CoapInteraction* ia, uint8_t next_state);
// Sends the response again; on success one more retransmission and a new deadline.
[[nodiscard]] CoapResult coap_Retransmit(CoapInteraction* ia);
CoapRespStatus CheckRespStatus(CoapInteraction* ia);
void coap_SetAckDeadline(CoapInteraction* ia, uint8_t n);
void coap_SleepFor(CoapInteraction* ia, uint32_t ms);
void coap_RequeueInteraction(CoapInteraction* ia);
void coap_DeleteInteraction(CoapInteraction* ia);
CoapInteraction* coap_FindInteractionByMid(uint8_t flag, uint16_t message_id, const CoapEndpoint* endpoint);
// The first notification interaction of observer, or null.
CoapInteraction* coap_FindNotification(const CoapObserver* observer);
// Clears resource and observer of every interaction that names resource.
void coap_ForgetResource(const CoapResource* resource);
// Clears the observer of every interaction that names it.
void coap_ForgetObserver(const CoapObserver* observer);

// ---- Header-only answers (built on the stack) ----------------------------------------------

[[nodiscard]] CoapResult coap_SendEmptyAck(uint8_t interface_id, const CoapEndpoint* to, uint16_t message_id);
[[nodiscard]] CoapResult coap_SendReset(uint8_t interface_id, const CoapEndpoint* to, uint16_t message_id);
[[nodiscard]] CoapResult coap_SendEmpty(uint8_t interface_id, const CoapEndpoint* to, uint32_t type, uint32_t code,
                                        uint16_t message_id, uint64_t token, uint8_t token_length);

// Information words of the engine's consistency stops (sys_Fatal(code, value)).
enum : uint32_t {
  COAP_FATAL_NO_RESPONSE = 15140,  // a status check without response: role, state
  COAP_FATAL_NO_REQUEST = 15141,   // a server step without request: state, 0
  COAP_FATAL_STATE = 15142,        // a step in a state its role does not have: role, state
};
