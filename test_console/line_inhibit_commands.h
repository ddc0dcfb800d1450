// Control line, stun/kill and device list console commands, served on the
// PERS task through the sidata table:
//
//   374        prints the 18 help lines
//   374 L      answers the state of control line L as one integer
//   374 L S    switches line L on (S not 0) or off; empty reply
//              A line id not in the table, or a line whose operation this
//              board lacks, answers status 3. The lines with operations
//              here are the RF FPGA's: 41 receiver enable, 42 transmitter
//              enable, 43 transmit inhibit; the board models none of the
//              others (analog supply, synthesizer, DSP and MMI resets, codec
//              power-downs, Bluetooth clock).
//   513 N      hands N to the trunking services' channel selection control
//              (N 78 with the control's completion call-back); 0 selects
//              nothing; empty reply, not waiting for the selection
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

void cctm_Cmd374(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd513(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd519(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd520(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd600(ConsoleCommand* c, ConsoleReply* reply);
