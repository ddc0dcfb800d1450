// Link session service: the serial command protocol's data link sessions on
// top of the link client. It serves PERS requests 0x2833 (open), 0x2834
// (send) and 0x2835 (close) for one codeplug record at a time (the current
// record; 20 = none), reports every step in PERS message 0x2C08 and relays
// every received frame as PERS message 0x0C49. Its session hooks open a call
// session (type 12) when a link asks for the channel, and the channel is
// claimed for the link (linkc_Request(1)) only once that session is granted.
//
// Reports (linksvc_Report, codes of link_messages.h): 0 created, 1 no free
// client entry, 2 record not valid, 5 closed, 6 close of another record,
// 7 data handed to the link, 8 end indication, 9 length differs from the
// frame length, 10 send refused or no link, 11 session granted and claim
// sent, 12 session closed, 13 session refused or ended.
//
// Ownership: a send request's bytes stay the sender's (at most 80 are copied
// into the service's send buffer). linksvc_RelayData runs on the CP task:
// it copies the frame into a heap block that travels in the 0x0C49 and is
// freed by its receiver (the test console's command 802).
//
// PERS task only, except linksvc_RelayData.
#pragma once

#include <cstdint>

#include "calls/call_requests.h"
#include "calls/datalink/link_client.h"
#include "core/msg.h"

constexpr uint16_t LINKSVC_NO_RECORD = 20;
constexpr uint32_t LINKSVC_NO_SESSION = CALL_NO_SESSION;
// The call session the link waits for: priority, requester node and port,
// no waiting; on no particular channel.
constexpr uint32_t LINKSVC_SESSION_PRIORITY = 12;
constexpr uint32_t LINKSVC_SESSION_NODE = 3;
constexpr uint32_t LINKSVC_SESSION_PORT = 2;

enum : uint32_t {
  LINKSVC_LOG_RECORD_HELD = 8850,    // created while another record is current (current, new)
  LINKSVC_LOG_CLOSED_OTHER = 8851,   // closed a record that is not the current one (current, closed)
  LINKSVC_LOG_SESSION_HELD = 8852,   // a session open while one is held (handle, 0)
  LINKSVC_LOG_NO_SESSION = 8853,     // a session close with none held (0, 0)
  LINKSVC_LOG_CLOSE_FAILED = 8854,   // the call request service refused the close (handle, 0)
  LINKSVC_LOG_SHORT = 8855,          // a request shorter than its layout (id, size)
  LINKSVC_LOG_RELAY_LONG = 8856,     // a received frame longer than one 0x0C49 holds (length, kept)
};

void linksvc_Open(TaskMessage* m);
void linksvc_Send(TaskMessage* m);
void linksvc_Close(TaskMessage* m);
void linksvc_Report(uint16_t record, uint8_t code);
// The links' receive call-back (CP task).
void linksvc_RelayData(uint32_t length, const uint8_t* bytes);
// The client events of the service's links.
void linksvc_OnClientEvent(uint32_t handle, uint32_t event);
// The session hooks and the session operations.
void linksvc_OpenSession();
void linksvc_CloseSession();
void linksvc_SessionGranted(uint32_t h, uint32_t node, uint32_t port);
void linksvc_SessionLost(uint32_t h, uint32_t reason, uint32_t node, uint32_t port);
extern const LinkSessionHooks linksvc_SessionHooks;
extern const SessionOps linksvc_SessionOps;

// Test support.
uint16_t linksvc_CurrentRecord();
uint32_t linksvc_SessionHandle();
void linksvc_TestReset();
