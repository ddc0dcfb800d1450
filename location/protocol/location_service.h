// The location protocol service: registers the radio with a location server
// over UDP, answers the server's requests, keeps up to five triggered
// (periodic) report requests across restarts, sends the reports the report
// engine (location/report/loc_report.h) hands to its sink, and de-registers
// at power-down. Every message is one XML document (loc_messages.h builds
// them, loc_xml_read.h reads them) carried EXI-encoded in one UDP datagram
// (exi_bridge.h).
//
// Registration: state 0 idle, 1 registering, 2 registered. While not
// registered a REG request goes out at each attempt; the retry timer waits
// 30 s after each of the first five attempts and 300 s after later ones. A
// Location-Protocol-Report with result 0 and an application "nHOURS" (n
// 1..9) registers the radio: the report sink is installed and the refresh
// timer repeats every n hours (DEREG, then a new REG). Codes 3 and 4 ask for
// an immediate attempt. At a bearer's end, at an explicit de-registration and
// after the power-down report a DEREG goes out first.
//
// Server configuration (codeplug instance 1, table 0x45, record 0, read at
// every bearer up): 0x14522 server address (4 bytes, fewer: none), 0x14523
// server port (0: none), 0x14524 local port, 0x14525 reply to sender (1: the
// source of each received datagram becomes the address answers go to).
//
// Triggered requests: a table of five 28-byte records, stored big-endian as
// persistent variable 77 (140 bytes):
//   offset size field
//   0      1    flags: 0x01 active, 0x04 speed, 0x08 heading, 0x10 time,
//               0x20 accuracy requested
//   1      3    zero
//   4      4    request id
//   8      2    interval in seconds (5..3600)
//   10     2    zero
//   12     4    trigger distance
//   16     4    requester IPv4 address
//   20     2    requester UDP port
//   22     2    zero
//   24     4    trigger mask: 0x10 periodic, 0x40 distance, 0x01 emergency
// Example: an active periodic request id 0x1234 every 5 s from 10.0.0.9
// port 5000 starts 01 00 00 00 00 00 12 34 00 05 00 00 00 00 00 00 0a 00 00
// 09 13 88 00 00 00 00 00 10.
//
// Received datagrams are taken at 4..1024 bytes on the bound socket only.
//
// Tasks: the protocol, the table, the send slot and the UDP endpoint belong
// to the PERS task. The socket layer's call-backs (CP task), the bearer
// manager's client operations and the timers only copy what they carry and
// post to the PERS task, so nothing here is shared between tasks.
//
// Ownership: a document handed to loc_SendDocument is freed by it in every
// case; a received datagram's copy is a heap block freed after its handling.
#pragma once

#include <cstdint>

#include "drivers/upcalls.h"  // GpsFix
#include "location/report/loc_report.h"
#include "packet_data/bearer/bearer_manager.h"
#include "pers/services/location_relay.h"

constexpr uint32_t LOC_FIELD_SERVER_ADDRESS = 0x14522;
constexpr uint32_t LOC_FIELD_SERVER_PORT = 0x14523;
constexpr uint32_t LOC_FIELD_LOCAL_PORT = 0x14524;
constexpr uint32_t LOC_FIELD_REPLY_TO_SENDER = 0x14525;

constexpr uint16_t LOC_TRIGGERED_NV_INDEX = 77;
constexpr uint32_t LOC_TRIGGERED_RECORDS = 5;
constexpr uint32_t LOC_TRIGGERED_RECORD_BYTES = 28;
constexpr uint32_t LOC_TRIGGERED_TABLE_BYTES = LOC_TRIGGERED_RECORDS * LOC_TRIGGERED_RECORD_BYTES;

constexpr uint32_t LOC_SEND_TIMEOUT_MS = 2500;
constexpr uint32_t LOC_SEND_TIMEOUT_POWER_DOWN_MS = 1250;
constexpr uint32_t LOC_RETRY_SHORT_MS = 30000;
constexpr uint32_t LOC_RETRY_LONG_MS = 300000;
constexpr uint16_t LOC_RETRY_SHORT_ATTEMPTS = 5;
constexpr uint32_t LOC_HOUR_MS = 3600000;
constexpr uint32_t LOC_DATAGRAM_MIN = 4;
constexpr uint32_t LOC_DATAGRAM_MAX = 1024;
constexpr uint32_t LOC_SEND_BUFFER_BYTES = 1400;
constexpr uint16_t LOC_SERVICE_NONE = 0xFFFF;
constexpr uint16_t LOC_INTERVAL_MIN = 5;
constexpr uint16_t LOC_INTERVAL_MAX = 3600;
constexpr uint32_t LOC_CODE_POWER_DOWN = 1;      // the request-id of the power-down report
constexpr uint32_t LOC_CODE_REPORT_NOW = 0xFF;   // a report-now: no request-id
constexpr uint32_t LOC_CODE_CHANNEL_CHANGE = 46;

enum LocRegState : uint16_t {
  LOC_REG_IDLE = 0,
  LOC_REG_REGISTERING = 1,
  LOC_REG_REGISTERED = 2,
};

enum LocTriggeredFlag : uint8_t {
  LOC_TRIGGERED_ACTIVE = 0x01,
  LOC_TRIGGERED_SPEED = 0x04,
  LOC_TRIGGERED_HEADING = 0x08,
  LOC_TRIGGERED_TIME = 0x10,
  LOC_TRIGGERED_ACCURACY = 0x20,
};

enum LocUdpState : uint32_t {
  LOC_UDP_CLOSED = 0,
  LOC_UDP_SOCKET_REQUESTED = 1,
  LOC_UDP_BIND_REQUESTED = 3,
  LOC_UDP_BOUND = 4,
};

enum LocProtocolLogLine : uint32_t {
  LOC_LOG_RESULT_CODE = 13310,     // a Location-Protocol-Report with another result code (code, 0)
  LOC_LOG_NOT_READY = 13311,       // a send while the endpoint is neither closed nor bound (state, 0)
  LOC_LOG_ENCODE = 13312,          // a document that did not encode (result, 0)
  LOC_LOG_NOT_BOUND = 13313,       // a datagram while the endpoint is not bound (state, length)
  LOC_LOG_NO_BLOCK = 13314,        // a datagram without its copy (length, 0)
  LOC_LOG_SINK_REFUSED = 13315,    // the report engine refused the sink at a registration
};

enum LocProtocolFatal : uint32_t {
  LOC_FATAL_NO_DOCUMENT = 0x6C700001,   // a send without a document
  LOC_FATAL_SEND_PENDING = 0x6C700002,  // a send while one waits for its completion (timer running)
  LOC_FATAL_SOCKET = 0x6C700003,        // a socket result with a failure (status, state)
  LOC_FATAL_BIND = 0x6C700004,          // a bind that failed or took another port (status, port)
  LOC_FATAL_FIX_STATUS = 0x6C700006,    // a fix status above 3 (status, 0)
  LOC_FATAL_CLIENTS = 0x6C700007,       // no network client to be had
};

struct LocServerConfig {
  uint32_t address;      // IPv4, first octet most significant
  uint16_t serverPort;
  uint16_t localPort;
  uint8_t replyToSender;
  bool complete;         // the database was open, the address whole and the port not 0
};

// One triggered request (its stored form: the table above).
struct LocTriggeredRequest {
  uint8_t flags;       // LocTriggeredFlag
  uint32_t requestId;
  uint16_t interval;   // seconds
  uint32_t distance;
  uint32_t address;
  uint16_t port;
  uint32_t triggers;   // LocReportTrigger bits
};

// libxml2's document (xmlDoc), named here so that the service's users need
// not see the XML library.
struct _xmlDoc;

// 1 sent, 0 not sent.
using LocSendDone = void (*)(uint8_t result);

// The service (PERS task).
bool loc_ProtocolStart(uint16_t network);
void loc_ProtocolStop(uint32_t ignored);
void loc_ProtocolChanged();
bool loc_ReportConfigPrepare(LocReportConfig* out, uint16_t network);
bool loc_TriggersMerge(LocReportConfig* cfg);
bool loc_AnyTriggerActive(uint32_t mask);
void loc_ReportSinkSend(const LocReportTriggers* triggers, const GpsFix* fix);
void loc_ReportNow(uint32_t value, uint8_t port, LocationQueryDoneFn done);
void loc_Deregister(uint32_t ignored);
// The client operations given to the bearer manager (any task: they post).
void loc_BearerChanged(const PdBearerUpInfo* info);
void loc_BearerGoingDown(const uint32_t* kind);
void loc_BearerReset();

// The steps, for the PERS task's own callers, the fuzz target and the tests.
void loc_RegistrationStart();
void loc_RegistrationAttempt();
void loc_Reregister();
void loc_DeregisterDone(uint8_t result);
void loc_ServerConfigLoad(LocServerConfig* out);
void loc_SendProtocolRequest(uint64_t applicationId, LocSendDone done);
void loc_SendDocument(uint32_t address, uint16_t port, struct _xmlDoc** slot, LocSendDone done);
void loc_SendTriggeredReports(uint32_t mask, const GpsFix* fix);
void loc_SendUnsolicitedReport(uint32_t code, const GpsFix* fix);
// A datagram's copy (a heap block this call frees; null is logged) from
// address and port.
void loc_HandleDatagram(uint32_t address, uint16_t port, uint8_t* block, uint32_t length);
void loc_TriggeredLoad();
void loc_TriggeredSave();
// The stored form of the table, one encode and decode pair.
void loc_TriggeredEncode(const LocTriggeredRequest (&table)[LOC_TRIGGERED_RECORDS],
                         uint8_t (&out)[LOC_TRIGGERED_TABLE_BYTES]);
void loc_TriggeredDecode(const uint8_t (&in)[LOC_TRIGGERED_TABLE_BYTES],
                         LocTriggeredRequest (&table)[LOC_TRIGGERED_RECORDS]);

// The UDP endpoint (PERS task).
void loc_UdpOpen(uint16_t localPort);
bool loc_UdpIsReady();
bool loc_UdpSend(uint32_t address, uint16_t port, const uint8_t* data, uint32_t length, LocSendDone done,
                 uint32_t timeoutMs);
void loc_UdpClose();

// Test support.
struct LocProtocolView {
  uint16_t regState;
  uint16_t attempts;
  uint16_t service;
  uint8_t deregistering, powerDown, linkReleasePending, handlersRegistered, skip;
  bool loaded, withoutFix;
  bool retryRunning, refreshRunning;
  uint32_t retryRemainingMs, refreshRemainingMs;
  uint32_t sendTimeoutMs;
  uint32_t sendAddress;
  uint16_t sendPort;
  uint32_t udpState;
  uint8_t udpClient, udpSocket;
  uint16_t localPort;
  bool sendPending;
  LocTriggeredRequest table[LOC_TRIGGERED_RECORDS];
  uint32_t handledRoots;  // received documents that reached a handler
};
LocProtocolView loc_ProtocolTestView();
// Forgets the service as at power-on (its timers were an earlier heap's).
void loc_ProtocolTestReset();
