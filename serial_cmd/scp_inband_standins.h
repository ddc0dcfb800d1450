// The serial command protocol's services the in-band data service uses: the
// command mode, the session and its port, event reports and the session
// request. Until the protocol is built these are stand-ins that record their
// calls in scp_InbandFake and answer from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScpSession;
struct ScpSessionOps;

uint8_t scp_IsCommandModeActive();
ScpSession* scp_GetSession();  // null when the protocol is not running
void scp_WritePort(ScpSession* session, const char* data, uint16_t length);
void scp_SendEventReport(uint32_t code, uint32_t a, uint32_t b);
// The protocol's session operation table, and a session request with it.
const ScpSessionOps* scp_SessionOps();
void scp_SessionRequest(const ScpSessionOps* ops, uint16_t* buffer, uint16_t word_a, uint16_t word_b);
// Runs fn after the protocol's 20 ms deferral (nothing while the protocol is
// not active); the stand-in keeps fn in scp_InbandFake for a test to run.
void scp_PostDeferredEvent(void (*fn)());

// The short data bridge's notices: a frame of `length` bytes went into the
// data modem buffer; the port busy flag (0 when a short data send ended).
void scp_DataPathNotify(uint32_t length);
void scp_DataPathBusySet(uint32_t value);

struct ScpInbandFake {
  std::vector<std::string> calls;
  uint8_t command_mode;
  ScpSession* session;
  std::vector<uint8_t> written;  // every byte written to the port
  void (*deferred)();            // the last scp_PostDeferredEvent function
};
ScpInbandFake* scp_InbandFake();

// ---- Report lines of the trunking status reports ----
// One message of the protocol (type character, length, payload) and the
// idle marker "."; stand-ins that record each in scp_ReportFake: the type
// followed by the payload, and "." for the marker.
void scp_SendMessage(ScpSession* session, char type, uint16_t length, const char* text);
void scp_SendIdleMarker(ScpSession* session);
struct ScpReportFake {
  std::vector<std::string> lines;
};
ScpReportFake* scp_ReportFake();
