// The UDP loopback test of console command 550: the whole IP path of the
// radio without a bearer. A network interface whose link reflects every
// packet back into the stack (source and destination addresses, and for an
// unfragmented packet the two ports, exchanged) carries one 400-byte UDP
// datagram from a socket of the socket layer; the test passes when the same
// bytes come back from the peer it was sent to.
//
// Tasks: the command and the test's steps run on the PERS task; the reset of
// the socket layer and interfaces at the start, the reflection and the
// clean-up at the end run on the CP task, where the stack lives. Every
// socket call-back copies its record and posts it to the PERS task.
//
// Steps (state): create (1), bind to port 32 (3), connect to 192.37.4.23
// port 65 (6), send (7), each after a 100 ms pause; the 3000 ms time-out
// runs from the send. An unexpected call-back (state, socket, tag or
// status) is logged and fails the test. The result is a console reply of
// its own for command id 190.
//
// The start resets the socket layer (every other client and socket is
// dropped; see net_sockets.h for how their owners are answered) and the end
// stops the stack timers: the radio's IP services stay out of use until the
// next start.
#pragma once

#include <cstdint>

#include "test_console/command_parser.h"

constexpr uint32_t NET_LOOPBACK_CMD_ID = 190;
constexpr uint16_t NET_LOOPBACK_PAYLOAD = 400;
constexpr uint32_t NET_LOOPBACK_ADDRESS = 0xC0250405;  // 192.37.4.5
constexpr uint32_t NET_LOOPBACK_NETMASK = 0xFFFFFF00;
constexpr uint32_t NET_LOOPBACK_GATEWAY = 0xC0250400;
constexpr uint16_t NET_LOOPBACK_MTU = 1500;
constexpr uint16_t NET_LOOPBACK_LOCAL_PORT = 32;
constexpr uint32_t NET_LOOPBACK_PEER = 0xC0250417;  // 192.37.4.23
constexpr uint16_t NET_LOOPBACK_PEER_PORT = 65;
constexpr uint32_t NET_LOOPBACK_PAUSE_MS = 100;
constexpr uint32_t NET_LOOPBACK_TIMEOUT_MS = 3000;

constexpr char NET_LOOPBACK_PASSED[] = "\r\nUDP Loopback - Test Successful\r\n";
constexpr char NET_LOOPBACK_FAILED[] = "\r\nUDP Loopback Test Unsuccessful\r\n";
constexpr char NET_LOOPBACK_TCP_TEXT[] = "TCP loopback not yet implemented";

enum NetLoopbackState : uint32_t {
  NET_LOOPBACK_IDLE = 0,
  NET_LOOPBACK_CREATE = 1,
  NET_LOOPBACK_BIND = 3,
  NET_LOOPBACK_CONNECT = 6,
  NET_LOOPBACK_SENT = 7,
};

enum NetLoopbackLogCode : uint32_t {
  NET_LOOPBACK_LOG_UNEXPECTED = 141,  // a call-back the test did not expect (call-back number, state)
  NET_LOOPBACK_LOG_SHORT_COPY = 142,  // a reflected packet copied short or malformed (copied, length)
};

enum NetLoopbackFatal : uint32_t {
  NET_LOOPBACK_FATAL_PAYLOAD = 0x6E6C0001,  // the payload could not be made or filled (copied, 400)
  NET_LOOPBACK_FATAL_MEMORY = 0x6E6C0002,   // the payload outside data memory
};

// Console command 550 (parameter 1: the UDP test; 2: the TCP text; anything
// else status 3). A start while a test runs is answered with status 4.
void cctm_Cmd550(ConsoleCommand* command, ConsoleReply* reply);
// Starts the UDP test (PERS task).
void net_LoopbackStart();
// The test's state, for tests.
uint32_t net_LoopbackState();
// Test support: with false the link loses what it is handed (the reflector
// disconnected); true again by default.
void net_LoopbackTestReflect(bool on);
// Test support: idle, as at power-on (timers of an earlier heap forgotten).
void net_LoopbackTestReset();
