// SNDCP console: a device on the serial command protocol's port drives the
// SNDCP engine as a user of its own (S1: connect, establish and release a
// context, send and receive user data) and subscribes to the engine's trace
// (S2). Answers and events go back to the port as text lines starting with
// "S1:" or "S2:", each followed by the protocol's idle marker.
//
// S1 (category 2), by type, data after the protocol's group and type digits:
//   0 Connect      "S1:Connect:SUCCESS\r" or "S1:Connect:FAILED\r"
//   1 Disconnect   "S1:Disconnect:SUCCESS\r"
//   2 ConActReq    "VVAA" + "ddd.ddd.ddd.ddd": version selector 00 (SNDCP
//                  version 1) or 01 (version 2), two-digit AddrType, the
//                  IPv4 address (each group kept to its low 8 bits);
//                  answered by "S1:ConActReq:SUCCESS 1500 010.001.002.003"
//                  or "S1:ConActReq:FAILED <reason mod 10>" and the line end
//   3 ConDeactReq  answered by "S1:ConDeactReq:SUCCESS\r"
//   4 TxDataReq    hex digit pairs (either case; an odd last digit is
//                  ignored); answered by "S1:TxDataReq:SUCCESS\r" or
//                  "S1:TxDataReq:FAILED <result mod 10>" and the line end
//   received data: "S1:RxData " + upper-case hex digits + line end
// A literal ending in "\r" goes out with its terminating zero byte after
// the CR; the other lines end with the port's line end (CR, or CR LF).
//
// S2 (category 3): one decimal digit, the value; types 0..5 switch the trace
// categories (0 contexts, 1 engine state, 2 user connection, 3 transmit and
// receive data, 4 control PDUs, 5 sent and received user data); every trace
// line comes back as "S2:" + its text(s) + line end.
//
// Handlers return 0 (accepted) or 3 (bad type, data or value; nothing is
// requested). Types 2..4 need the console's own registration: without one
// they are parsed and answered but request nothing, so a user id that now
// belongs to another user is never used.
//
// Tasks: everything on PERS; the engine's call-backs post their records to
// PERS again. The port is the serial command session the last command came
// on; a session that has gone meanwhile gets nothing.
#pragma once

#include <cstdint>

#include "serial_cmd/scp_session.h"

uint32_t sndcp_ConsoleS1Command(ScpSession* session, uint32_t type, uint16_t length, const char* data);
uint32_t sndcp_ConsoleS2Command(ScpSession* session, uint32_t type, uint16_t length, const char* data);

// The packet data service's test interface, the serial command protocol's
// extension groups 2 and 3: the two handlers above.
uint32_t pd_TestRequest(ScpSession* session, uint32_t type, uint16_t length, const char* data);
uint32_t pd_TestOptions(ScpSession* session, uint32_t type, uint16_t length, const char* data);

// Test support: commands accepted and refused, and the console's user
// (registered, id); forgetting it all (a fresh start).
struct SndcpConsoleView {
  uint32_t accepted;
  uint32_t refused;
  bool registered;
  uint8_t clId;
};
SndcpConsoleView sndcp_ConsoleTestView();
void sndcp_ConsoleTestReset();
