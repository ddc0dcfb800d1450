// Stun/kill and device list console commands, served on the PERS task
// through the sidata table:
//
//   519        prints "Stun/Kill Status\nSupported: %c\nStunned:   %c\n
//              Cycles:    %u\n": whether the kill flag store is valid,
//              whether its kill flag is set, and its kill/revive cycles
//   520 KEY    STUN writes the kill flag set, REVIVE clear, KILL marks the
//              store (only a valid one), ERASE erases the store's region;
//              NO_STUN, TX_STUN, FULL_STUN set the inhibit state 0, 1, 2.
//              Prints "Operation succeeded" or "Operation failed"
//   600        prints the device list: "Device Mac Type  Present", then
//              "\r%6u %3u %5s Y" per device (index, platform variant, kind):
//              the attached devices (none on this radio) and the radio
//              itself, "Torso"; at most six
// The replies themselves are empty and final.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "test_console/command_parser.h"

enum LineInhibitLogCode : uint32_t {
  CCTM_LOG_LINE_ENTRY = 2690,  // a handler called without command or reply, or for another id (id, own id)
};

constexpr uint32_t CCTM_DEVICES_MAX = 6;

void cctm_Cmd519(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd520(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd600(ConsoleCommand* c, ConsoleReply* reply);
